// Speed of the document core on the sizes the application meets.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "note/page_stamp.h"
#include "qen/api.h"

namespace {

using namespace qen::api;

// Prose-like filler: ASCII words with a two-byte character now and then.
std::string filler(std::size_t bytes) {
  // The index works out to i / 3 modulo 7, so i = 0, 1, 2 give "lorem " and i = 3 moves on to
  // "ipsum ". Whole words are appended, so the result can run up to 11 bytes past the size asked
  // for and does not end inside the two-byte character.
  static const std::string kWords[] = {"lorem ",       "ipsum ",       "dolor ", "sit ",
                                       "am\xC3\xA9t ", "consectetur ", "\n"};
  std::string text;
  for (std::size_t i = 0; text.size() < bytes; ++i) text += kWords[(i * 7 + i / 3) % 7];
  return text;
}

// A stroke text of the ink model's compact JSON form, about 300 bytes.
std::string stroke_text(int n) {
  // 97 and 89 share no factor, so the starting points repeat only after 8,633 values of n and the
  // 5,000 strokes of one page all differ. Cutting to six characters keeps four decimals, as in
  // 0.1123, because the coordinates stay below 1.
  std::string text = "{\"c\":\"#1a2b3c\",\"w\":0.00213,\"o\":1,\"p\":[";
  for (int i = 0; i < 24; ++i) {
    if (i) text += ',';
    text += std::to_string(0.1 + (n % 97) * 0.001 + i * 0.0123).substr(0, 6);
    text += ',';
    text += std::to_string(0.2 + (n % 89) * 0.001 + i * 0.0071).substr(0, 6);
  }
  return text + "]}";
}

// One keystroke each: the whole text handed over, one character inserted at
// the cursor in the middle of a 200 KB note; 10,000 keystrokes per run.
void BM_NoteSetTextTyping(benchmark::State& state) {
  const std::string id = "bench-note";
  std::string text = filler(200 * 1024);
  create_doc(id, "note", 1);
  note_set_text(id, text, 2);
  // The filler comes to 204,801 bytes, so the cursor starts at 102,400, inside a "sit ". Were it
  // inside the two-byte character, the inserts would break the UTF-8.
  std::size_t cursor = text.size() / 2;
  double now = 3;
  for (auto _ : state) {
    state.PauseTiming();
    // The cursor moves along with the typed text. The insert shifts about 100 KB, which is why it
    // happens while the timer is paused.
    text.insert(cursor++, 1, "abcdefghij klmnop"[static_cast<std::size_t>(now) % 17]);
    state.ResumeTiming();
    note_set_text(id, text, now);
    now += 1;
  }
  // The id is fixed, so a repeated run needs the grown note gone to start from 200 KB again.
  doc_remove(id);
}
BENCHMARK(BM_NoteSetTextTyping)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

const std::string kPad = "bench-pad";

void make_sketchpad() {
  // The library may call a benchmark function several times to settle its iteration count, and two
  // benchmarks share this pad. The check keeps the 100,000 strokes from being added again.
  if (doc_exists(kPad)) return;
  create_doc(kPad, "sketchpad", 1);
  for (unsigned page = 0; page < 200; ++page) {
    sketch_add_page(kPad, 2);
    sketch_set_page_settings(kPad, page, "{\"paper\":\"lined\",\"size\":\"a4\"}", 3);
    for (int s = 0; s < 500; ++s) sketch_add_stroke(kPad, page, stroke_text(s), 4);
  }
}

void BM_ExportSketchpad200x500(benchmark::State& state) {
  make_sketchpad();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto update = doc_export(kPad);
    bytes = update->size();
    benchmark::DoNotOptimize(update);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["update_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportSketchpad200x500)->Unit(benchmark::kMillisecond);

void BM_ImportSketchpad200x500(benchmark::State& state) {
  make_sketchpad();
  const Bytes update = *doc_export(kPad);
  for (auto _ : state) {
    doc_import("bench-pad-copy", update);
    state.PauseTiming();
    // Without the removal, the next import would meet a document that already holds the update.
    doc_remove("bench-pad-copy");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * update.size()));
}
BENCHMARK(BM_ImportSketchpad200x500)->Unit(benchmark::kMillisecond);

void BM_PageStamp5000Strokes(benchmark::State& state) {
  const std::string id = "bench-stamp";
  if (!doc_exists(id)) {
    create_doc(id, "sketchpad", 1);
    sketch_add_page(id, 2);
    for (int s = 0; s < 5000; ++s) sketch_add_stroke(id, 0, stroke_text(s), 3);
  }
  for (auto _ : state) benchmark::DoNotOptimize(sketch_page_stamp(id, 0));
}
BENCHMARK(BM_PageStamp5000Strokes)->Unit(benchmark::kMicrosecond);

const std::string kLargePage = "bench-large-page";

void make_large_page() {
  if (doc_exists(kLargePage)) return;
  create_doc(kLargePage, "sketchpad", 1);
  sketch_add_page(kLargePage, 2);
  for (int s = 0; s < 20'000; ++s) sketch_add_stroke(kLargePage, 0, stroke_text(s), 3);
}

// A page of 20,000 strokes read as the application reads it, range after range of 512; its
// reference is the whole page in one read (BM_StrokesWhole20000), which copies the same texts.
void BM_StrokesInRanges20000(benchmark::State& state) {
  make_large_page();
  for (auto _ : state) {
    std::size_t read = 0;
    for (;;) {
      const auto range = sketch_strokes_range(kLargePage, 0, static_cast<U32>(read), 512);
      if (range.empty()) break;
      read += range.size();
    }
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_StrokesInRanges20000)->Unit(benchmark::kMillisecond);

void BM_StrokesWhole20000(benchmark::State& state) {
  make_large_page();
  for (auto _ : state) benchmark::DoNotOptimize(sketch_strokes(kLargePage, 0));
}
BENCHMARK(BM_StrokesWhole20000)->Unit(benchmark::kMillisecond);

// The hash alone over the same 5,000 texts: what a stamp that reads in place costs at least.
void BM_StrokeHashOnly5000(benchmark::State& state) {
  std::vector<std::string> strokes;
  for (int s = 0; s < 5000; ++s) strokes.push_back(stroke_text(s));
  for (auto _ : state) {
    qen::page_stamp::StrokeHash hash;
    for (const auto& stroke : strokes) hash.add(stroke);
    benchmark::DoNotOptimize(hash.stamp());
  }
}
BENCHMARK(BM_StrokeHashOnly5000)->Unit(benchmark::kMicrosecond);

void make_many_docs() {
  // Ids are created in rising order, so the last one being there means the whole set is.
  if (doc_exists("bench-many-9999")) return;
  for (int i = 0; i < 10'000; ++i) create_doc("bench-many-" + std::to_string(i), "note", i);
}

void BM_ListDocIds10000(benchmark::State& state) {
  make_many_docs();
  for (auto _ : state) benchmark::DoNotOptimize(list_doc_ids());
}
BENCHMARK(BM_ListDocIds10000)->Unit(benchmark::kMicrosecond);

void BM_DocExists10000(benchmark::State& state) {
  make_many_docs();
  std::vector<std::string> ids;  // half of them missing
  for (int i = 0; i < 20'000; ++i) ids.push_back("bench-many-" + std::to_string(i));
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc_exists(ids[at]));
    // 7919 shares no factor with 20,000, so the walk goes 0, 7919, 15838, 3757 and reaches each id
    // once before it repeats, mixing hits and misses.
    at = (at + 7919) % ids.size();
  }
}
BENCHMARK(BM_DocExists10000);

}  // namespace

BENCHMARK_MAIN();
