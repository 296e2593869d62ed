// The C++ engine's side of the CRDT benchmarks: the same measurements and
// inputs as yjs_bench.mjs, one JSON line each (median of 5 after a warm-up).
// bench/crdt/compare runs both and prints the ratios.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "b4_trace.h"
#include "crdt/crdt.h"

namespace {

// Live heap bytes, counted by the replaced global allocation functions below
// (one thread, so a plain counter: no atomic operation in the measured code).
int64_t liveBytes = 0;

// An odd count, so the median is a measured value and not a mean of two. The warm-up comes on top:
// each measurement runs six times.
constexpr int runs = 5;
constexpr int n = 6000;

// The measurements named on the command line; none named: all of them.
std::vector<std::string> onlyNames;

// Names match whole, not by prefix: b1_1 does not also take b1_10 or b1_11.
bool wanted(const char* name) {
  return onlyNames.empty() || std::find(onlyNames.begin(), onlyNames.end(), name) != onlyNames.end();
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty; with
// five values it returns index 2, the third smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void printMs(const char* name, double ms) {
  std::printf("{\"bench\":\"%s\",\"median_ms\":%.3f,\"runs\":%d}\n", name, ms, runs);
  // Flushed so that each result is out before the next measurement starts, and before a later
  // abort could lose it.
  std::fflush(stdout);
}

// Runs `run` once to warm up and `runs` times measured; `prepare` is not timed.
template <class Prepare, class Run>
void timeIt(const char* name, Prepare prepare, Run run) {
  // Returns before `prepare`, so a measurement that was not asked for costs nothing and leaves
  // whatever `run` would have filled untouched.
  if (!wanted(name)) return;
  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {
    // A new input for every round, because some runs consume theirs (benchArrayOps moves the
    // values out). It lives to the end of the loop body, so its destruction falls after the clock
    // was read.
    auto input = prepare();
    auto start = std::chrono::steady_clock::now();
    run(input);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Round 0 is the warm-up and is dropped; rounds 1 to 5 are kept.
    if (i > 0) times.push_back(ms);
  }
  printMs(name, median(times));
}

// yjs_bench.mjs's generator: 32-bit xorshift seeded with 0x9e3779b9.
struct Random {
  // The state must never be zero, since xorshift would then return zero for ever. From a nonzero
  // seed it never gets there.
  uint32_t x = 0x9e3779b9;
  // The shifts rely on uint32_t dropping the bits above 32; a wider type would give another
  // sequence.
  uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  // Both ends are included: between(2, 10) is 2 + next() % 9. One number is drawn even when lo
  // equals hi, and that counts for the sequence.
  uint32_t between(uint32_t lo, uint32_t hi) { return lo + next() % (hi - lo + 1); }
  // Draws the length first and then one number per letter, so word(1, 1) uses two draws. Another
  // order or number of draws changes every input made after it. The letters are ASCII, which lets
  // callers use size() as the length in characters.
  std::string word(uint32_t min, uint32_t max) {
    uint32_t len = between(min, max);
    std::string s;
    for (uint32_t i = 0; i < len; ++i) s += static_cast<char>('a' + between(0, 25));
    return s;
  }
  // A whole number from 0 to 2^31 - 1, held as a double.
  double number() { return between(0, 0x7fffffff); }
  bool coin() { return next() % 2 == 1; }
};

// Replays the trace into a new document with client id 1, one transaction per patch. With
// `capture` off the commits are made with Capture::none, so the difference between b4_apply and
// b4_apply_capture is the cost of capturing updates.
std::unique_ptr<crdt::Doc> replayB4(const std::vector<crdt::test::B4Patch>& patches, bool capture,
                                    size_t* updateBytes = nullptr) {
  auto doc = std::make_unique<crdt::Doc>(1);
  for (const auto& p : patches) {
    auto txn = doc->write(capture ? crdt::Capture::update : crdt::Capture::none);
    crdt::Text text = txn.text("text");
    // The deletion goes first and the insertion follows at the same position, so a patch with both
    // replaces text. An edit that fails ends the program, as figures from a partial replay would
    // mean nothing.
    if (p.deleted > 0 && !text.remove(txn, p.position, p.deleted)) std::abort();
    if (!p.inserted.empty() && !text.insert(txn, p.position, p.inserted)) std::abort();
    crdt::Bytes u = txn.commit();
    if (updateBytes) *updateBytes += u.size();
  }
  return doc;
}

// Prints the live heap bytes of a fresh document that applies `update` and reads its text, the
// median of `runs` after a warm-up.
void printDecodedMemory(const char* name, const crdt::Bytes& update) {
  std::vector<double> sizes;
  for (int i = 0; i <= runs; ++i) {
    // Read anew each round, so memory held outside the round, such as the growing `sizes`, cancels
    // out of the difference.
    int64_t before = liveBytes;
    auto fresh = std::make_unique<crdt::Doc>(2);
    if (!fresh->applyUpdate(update)) std::abort();
    {
      // The inner scope ends the read transaction and frees the string before the bytes are
      // counted, while `fresh` is still alive. What remains is the document with whatever it keeps
      // after a read.
      auto txn = fresh->read();
      txn.text("text").toString(txn);
    }
    if (i > 0) sizes.push_back(static_cast<double>(liveBytes - before));
  }
  std::printf("{\"bench\":\"%s\",\"bytes\":%.0f,\"runs\":%d}\n", name, median(sizes), runs);
}

// Patches of the trace that make a short note: a few hundred characters.
constexpr size_t smallNotePatches = 400;

void benchB4(const std::string& tracePath) {
  auto trace = crdt::test::loadB4Trace(tracePath);
  if (!trace) {
    // A missing trace is reported on stderr and skipped, so stdout keeps only result lines and the
    // other benchmarks still run.
    std::fprintf(stderr, "B4 trace %s not found; skipping B4\n", tracePath.c_str());
    return;
  }
  const auto& patches = trace->patches;
  // There is nothing to prepare, so the input is a dummy 0. The time includes destroying the
  // document, as the returned pointer is dropped inside the run.
  timeIt(
      "b4_apply", [&] { return 0; }, [&](int) { replayB4(patches, false); });
  timeIt(
      "b4_apply_capture", [&] { return 0; }, [&](int) { replayB4(patches, true); });
  // Made whatever names were chosen, because the decode, memory and size measurements below need
  // `update` even when b4_encode is not taken.
  auto doc = replayB4(patches, false);
  crdt::Bytes update = doc->encodeStateAsUpdate();
  timeIt(
      "b4_encode", [&] { return 0; }, [&](int) { update = doc->encodeStateAsUpdate(); });
  timeIt(
      "b4_decode_read", [&] { return 0; },
      [&](int) {
        crdt::Doc fresh(2);
        if (!fresh.applyUpdate(update)) std::abort();
        auto txn = fresh.read();
        // Reading the text is part of the timing. The check compares lengths only, not the
        // contents.
        if (txn.text("text").toString(txn).size() != trace->endContent.size()) std::abort();
      });
  if (wanted("b4_memory")) printDecodedMemory("b4_memory", update);
  if (wanted("small_note_memory")) {
    // Takes the first 400 patches as they stand, so the trace must hold at least that many.
    std::vector<crdt::test::B4Patch> first(patches.begin(), patches.begin() + smallNotePatches);
    // The replayed document lives until the end of this statement, but it was allocated before
    // printDecodedMemory takes its starting count and so is not in the result.
    printDecodedMemory("small_note_memory", replayB4(first, false)->encodeStateAsUpdate());
  }
  if (wanted("b4_v1_size")) std::printf("{\"bench\":\"b4_v1_size\",\"bytes\":%zu}\n", update.size());
}

// A mutant of yrs's B4 update whose structs make the merge rules walk long runs of neighbours.
void benchMutantImport(const std::string& path) {
  if (!wanted("b4_mutant_import")) return;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "%s not found; skipping b4_mutant_import\n", path.c_str());
    return;
  }
  crdt::Bytes update;
  // `c` is an int so that a byte 0xFF stays distinct from EOF; as a char it could end the read
  // early.
  for (int c; (c = std::fgetc(f)) != EOF;) update.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  timeIt(
      "b4_mutant_import", [&] { return 0; },
      [&](int) {
        crdt::Doc fresh(2);
        if (!fresh.applyUpdate(update)) std::abort();
      });
}

// B1: one replica, every edit its own transaction with its update captured.
using TextEdit = std::function<void(crdt::WriteTransaction&, crdt::Text&)>;

// `makeEdits` is the untimed prepare step. The timed part covers creating the document, every
// transaction with its commit, and destroying the document.
void benchTextEdits(const char* name, const std::function<std::vector<TextEdit>()>& makeEdits) {
  timeIt(name, makeEdits, [](std::vector<TextEdit>& edits) {
    crdt::Doc doc(1);
    for (auto& edit : edits) {
      auto txn = doc.write(crdt::Capture::update);
      crdt::Text t = txn.text("text");
      edit(txn, t);
      txn.commit();
    }
  });
}

// One text edit: an insert when `insert` is not empty, else a delete of `count`.
struct TextOp {
  uint32_t index;
  std::string insert;
  // Read only when `insert` is empty.
  uint32_t count = 0;
};

// The two calls are reduced to a bool with ok() so that one check serves both. A failed edit
// aborts, as it would mean the index bookkeeping of the generators is off.
void applyTextOp(crdt::WriteTransaction& txn, crdt::Text& text, const TextOp& op) {
  bool ok = op.insert.empty() ? text.remove(txn, op.index, op.count).ok()
                              : text.insert(txn, op.index, op.insert).ok();
  if (!ok) std::abort();
}

// Follows the text's length by itself, so all positions are known before the timing starts. If the
// first word has 5 letters, it goes to index 0 and the second may go anywhere from 0 to 5, the end
// included.
std::vector<TextOp> randomInserts(Random& r, uint32_t minWord, uint32_t maxWord) {
  std::vector<TextOp> ops;
  uint32_t length = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t index = r.between(0, length);
    std::string insert = r.word(minWord, maxWord);
    // The size has to be taken before the string is moved into the list.
    length += static_cast<uint32_t>(insert.size());
    ops.push_back({index, std::move(insert)});
  }
  return ops;
}

std::vector<TextOp> randomEdits(Random& r) {
  std::vector<TextOp> ops;
  uint32_t length = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t index = r.between(0, length);
    // At the end of the text there is nothing to delete, so it inserts, and the coin is not
    // tossed. The first step is such a case, with index and length both 0.
    if (index == length || r.coin()) {
      std::string insert = r.word(2, 10);
      length += static_cast<uint32_t>(insert.size());
      ops.push_back({index, std::move(insert)});
    } else {
      // The count is capped by what follows the index: with length 5 and index 3 it is 1 or 2,
      // never past the end.
      uint32_t count = r.between(1, std::min<uint32_t>(9, length - index));
      length -= count;
      ops.push_back({index, {}, count});
    }
  }
  return ops;
}

// Every op its own transaction with its update captured, as benchTextEdits.
void benchTextOps(const char* name, std::vector<TextOp> (*makeOps)(Random&)) {
  timeIt(
      name,
      [&] {
        // Seeded anew for each round, so all rounds measure the same operations.
        Random r;
        return makeOps(r);
      },
      [](const std::vector<TextOp>& ops) {
        crdt::Doc doc(1);
        for (const TextOp& op : ops) {
          auto txn = doc.write(crdt::Capture::update);
          crdt::Text t = txn.text("text");
          applyTextOp(txn, t, op);
          txn.commit();
        }
      });
}

// An array insert of one or more numbers at an index.
struct ArrayOp {
  uint32_t index;
  std::vector<crdt::Any> values;
};

void benchArrayOps(const char* name, std::vector<ArrayOp> (*makeOps)(Random&)) {
  timeIt(
      name,
      [&] {
        Random r;
        return makeOps(r);
      },
      [](std::vector<ArrayOp>& ops) {
        crdt::Doc doc(1);
        for (ArrayOp& op : ops) {
          auto txn = doc.write(crdt::Capture::update);
          crdt::Array a = txn.array("array");
          // Moves the values out, which is why the operations are taken by non-const reference and
          // can serve one round only.
          if (!a.insert(txn, op.index, std::move(op.values))) std::abort();
          txn.commit();
        }
      });
}

std::vector<crdt::Any> numbers(Random& r) {
  std::vector<crdt::Any> values;
  for (int i = 0; i < n; ++i) values.emplace_back(r.number());
  return values;
}

void benchB1Arrays() {
  benchArrayOps("b1_8", [](Random& r) {
    std::vector<ArrayOp> ops;
    auto values = numbers(r);
    // Each number is appended at the end, in 6000 transactions; b1_9 below inserts the same
    // numbers in a single one.
    for (int i = 0; i < n; ++i) ops.push_back({static_cast<uint32_t>(i), {values[i]}});
    return ops;
  });
  benchArrayOps("b1_9", [](Random& r) { return std::vector<ArrayOp>{{0, numbers(r)}}; });
  benchArrayOps("b1_10", [](Random& r) {
    std::vector<ArrayOp> ops;
    for (crdt::Any& v : numbers(r)) ops.push_back({0, {std::move(v)}});
    return ops;
  });
  benchArrayOps("b1_11", [](Random& r) {
    std::vector<ArrayOp> ops;
    for (int i = 0; i < n; ++i) {
      // Before step i the array holds i elements, so i itself is a valid index and means the end.
      uint32_t index = r.between(0, static_cast<uint32_t>(i));
      ops.push_back({index, {r.number()}});
    }
    return ops;
  });
}

void benchB1() {
  benchTextEdits("b1_1", [] {
    std::vector<TextEdit> e;
    Random r;
    for (int i = 0; i < n; ++i) {
      std::string c = r.word(1, 1);
      // Index i is the current end of the text, so this is plain typing, one character per
      // transaction.
      e.push_back([c, i](auto& txn, auto& t) { (void)t.insert(txn, i, c); });
    }
    return e;
  });
  benchTextEdits("b1_2", [] {
    Random r;
    std::string s;
    for (int i = 0; i < n; ++i) s += r.word(1, 1);
    return std::vector<TextEdit>{[s](auto& txn, auto& t) { (void)t.insert(txn, 0, s); }};
  });
  benchTextEdits("b1_3", [] {
    std::vector<TextEdit> e;
    Random r;
    for (int i = 0; i < n; ++i) {
      std::string c = r.word(1, 1);
      // Always index 0, so the text grows at its front.
      e.push_back([c](auto& txn, auto& t) { (void)t.insert(txn, 0, c); });
    }
    return e;
  });
  benchTextEdits("b1_4", [] {
    std::vector<TextEdit> e;
    Random r;
    for (int i = 0; i < n; ++i) {
      uint32_t pos = r.between(0, i);
      std::string c = r.word(1, 1);
      e.push_back([c, pos](auto& txn, auto& t) { (void)t.insert(txn, pos, c); });
    }
    return e;
  });
  benchTextOps("b1_5", [](Random& r) { return randomInserts(r, 2, 10); });
  benchTextEdits("b1_6", [] {
    Random r;
    std::string s;
    for (int i = 0; i < n; ++i) s += r.word(1, 1);
    // Two transactions: the first inserts all 6000 characters, the second removes them all.
    return std::vector<TextEdit>{[s](auto& txn, auto& t) { (void)t.insert(txn, 0, s); },
                                 [s](auto& txn, auto& t) { (void)t.remove(txn, 0, s.size()); }};
  });
  benchTextOps("b1_7", randomEdits);
  benchB1Arrays();
}

// B2: two replicas of one 100-character text each edit in one transaction, then
// exchange updates. The receivers capture what applying makes, as the Yjs side's
// update listeners do, and replica 1 applies replica 2's own update and that echo.
constexpr uint32_t b2Initial = 100;

enum class B2Kind { chars, words, mixed };

// Makes one replica's steps, 6000 operations, or 12,000 for `mixed`, where each insert is followed
// by a second insert or a delete at the same index. Positions count from the 100 shared characters
// and this replica's own edits alone, so the list is valid only before the other replica's update
// arrives.
std::vector<TextOp> b2Steps(Random& r, B2Kind kind) {
  std::vector<TextOp> ops;
  uint32_t length = b2Initial;
  for (int i = 0; i < n; ++i) {
    uint32_t index = r.between(0, length);
    std::string insert = kind == B2Kind::chars ? r.word(1, 1) : r.word(3, 9);
    length += static_cast<uint32_t>(insert.size());
    ops.push_back({index, std::move(insert)});
    if (kind != B2Kind::mixed) continue;
    if (index == length || r.coin()) {
      std::string second = r.word(2, 10);
      length += static_cast<uint32_t>(second.size());
      ops.push_back({index, std::move(second)});
    } else {
      uint32_t count = r.between(1, std::min<uint32_t>(9, length - index));
      length -= count;
      ops.push_back({index, {}, count});
    }
  }
  return ops;
}

struct B2Input {
  std::unique_ptr<crdt::Doc> doc1;
  std::unique_ptr<crdt::Doc> doc2;
  std::vector<TextOp> ops1;
  std::vector<TextOp> ops2;
};

crdt::Bytes editInOneTransaction(crdt::Doc& doc, const std::vector<TextOp>& ops) {
  auto txn = doc.write(crdt::Capture::update);
  crdt::Text t = txn.text("text");
  for (const TextOp& op : ops) applyTextOp(txn, t, op);
  return txn.commit();
}

crdt::Bytes applyCapturing(crdt::Doc& doc, const crdt::Bytes& update) {
  auto txn = doc.write(crdt::Capture::update);
  if (!txn.applyUpdate(update)) std::abort();
  return txn.commit();
}

void benchB2(const char* name, std::pair<std::vector<TextOp>, std::vector<TextOp>> (*makeOps)(Random&)) {
  // Needed besides the check in timeIt: if that skipped the run, `last` would hold null documents
  // and the comparison at the end would dereference them.
  if (!wanted(name)) return;
  B2Input last;
  timeIt(
      name,
      [&] {
        Random r;
        std::string initial = r.word(b2Initial, b2Initial);
        auto [ops1, ops2] = makeOps(r);
        B2Input in{std::make_unique<crdt::Doc>(1), std::make_unique<crdt::Doc>(2), std::move(ops1),
                   std::move(ops2)};
        {
          auto txn = in.doc1->write();
          if (!txn.text("text").insert(txn, 0, initial)) std::abort();
        }
        // Replica 2 gets the starting text as replica 1's update and does not insert it itself;
        // otherwise the two copies would be separate inserts and the merged text would hold both.
        if (!in.doc2->applyUpdate(in.doc1->encodeStateAsUpdate())) std::abort();
        return in;
      },
      [&](B2Input& in) {
        // Both replicas edit before either sees the other's update, so all the edits are
        // concurrent and the merge has conflicts to settle.
        crdt::Bytes u1 = editInOneTransaction(*in.doc1, in.ops1);
        crdt::Bytes u2 = editInOneTransaction(*in.doc2, in.ops2);
        crdt::Bytes echo = applyCapturing(*in.doc2, u1);
        applyCapturing(*in.doc1, u2);
        applyCapturing(*in.doc1, echo);
        std::swap(last, in);  // the previous run's documents end outside the timing
      });
  // Checks the last round's replicas, outside the timing: after the exchange both must hold the
  // same text.
  auto r1 = last.doc1->read();
  auto r2 = last.doc2->read();
  if (r1.text("text").toString(r1) != r2.text("text").toString(r2)) {
    std::fprintf(stderr, "%s diverged\n", name);
    std::abort();
  }
}

void benchB2All() {
  benchB2("b2_1", [](Random& r) {
    std::string first = r.word(n, n);
    std::string second = r.word(n, n);
    return std::pair{std::vector<TextOp>{{0, std::move(first)}}, std::vector<TextOp>{{0, std::move(second)}}};
  });
  benchB2("b2_2", [](Random& r) {
    // Made in a statement of its own, so replica 1's steps are drawn from the generator before
    // replica 2's.
    auto first = b2Steps(r, B2Kind::chars);
    return std::pair{std::move(first), b2Steps(r, B2Kind::chars)};
  });
  benchB2("b2_3", [](Random& r) {
    auto first = b2Steps(r, B2Kind::words);
    return std::pair{std::move(first), b2Steps(r, B2Kind::words)};
  });
  benchB2("b2_4", [](Random& r) {
    auto first = b2Steps(r, B2Kind::mixed);
    return std::pair{std::move(first), b2Steps(r, B2Kind::mixed)};
  });
}

// B3: R replicas each set a map key once; a fresh replica applies all updates.
void benchB3() {
  // The root of 6000 is about 77.46, so this is 77 * 20 = 1540 replicas.
  const int replicas = static_cast<int>(std::floor(std::sqrt(n))) * 20;
  auto updatesOf = [&](const std::function<void(crdt::WriteTransaction&, int)>& edit) {
    std::vector<crdt::Bytes> updates;
    for (int i = 0; i < replicas; ++i) {
      // Client ids run from 1 to 1540, one per replica. They must differ, since a CRDT tells
      // operations apart by client.
      crdt::Doc doc(static_cast<crdt::ClientId>(i + 1));
      auto txn = doc.write(crdt::Capture::update);
      edit(txn, i);
      updates.push_back(txn.commit());
    }
    return updates;
  };
  auto applyAll = [](std::vector<crdt::Bytes>& updates) {
    // The receiver's id, 2^30, lies far above those of the replicas, so it cannot clash with them.
    crdt::Doc doc(static_cast<crdt::ClientId>(1u << 30));
    for (auto& u : updates)
      if (!doc.applyUpdate(u)) std::abort();
  };
  timeIt(
      "b3_1", [&] { return updatesOf([](auto& txn, int i) { txn.map("map").set(txn, "v", i); }); }, applyAll);
  timeIt(
      "b3_2",
      [&] {
        return updatesOf([](auto& txn, int i) {
          txn.map("map").set(txn, "v", crdt::Any::Map{{"name", std::to_string(i)}, {"address", "here"}});
        });
      },
      applyAll);
  timeIt(
      "b3_3",
      [&] {
        return updatesOf([&](auto& txn, int i) {
          std::string s;
          // The replica's number written 1540 times: 3080 characters for replica 12, and 6160 for
          // replica 1539.
          for (int k = 0; k < replicas; ++k) s += std::to_string(i);
          txn.map("map").set(txn, "v", s);
        });
      },
      applyAll);
  timeIt(
      "b3_4",
      [&] {
        // Each replica inserts into its own empty array, so all 1540 elements compete for the same
        // place.
        return updatesOf(
            [](auto& txn, int i) { (void)txn.array("array").insert(txn, 0, {std::to_string(i)}); });
      },
      applyAll);
}

}  // namespace

// Puts a 16-byte header with the requested size before the block, so that delete knows what to
// subtract. 16 bytes rather than the 8 of a size_t keep the alignment malloc gave. Only the
// requested size is counted, not the header. The array forms of new and delete reach these
// functions through their library defaults.
void* operator new(size_t size) {
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = size;
  liveBytes += static_cast<int64_t>(size);
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  liveBytes -= static_cast<int64_t>(*reinterpret_cast<size_t*>(base));
  std::free(base);
}
// The size passed in is not needed, as the header holds it.
void operator delete(void* p, size_t) noexcept { operator delete(p); }
// The same for aligned allocations, the size kept in the room before the block.
void* operator new(size_t size, std::align_val_t align) {
  // The room is a full alignment unit, so the block behind it stays aligned, and at least 16
  // bytes, so the size fits.
  auto room = static_cast<size_t>(align) < 16 ? 16 : static_cast<size_t>(align);
  // Rounded up because aligned_alloc wants a multiple of the alignment: 100 bytes aligned to 64
  // give (64 + 100 + 63) / 64 * 64 = 192.
  void* p = std::aligned_alloc(room, (room + size + room - 1) / room * room);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = size;
  liveBytes += static_cast<int64_t>(size);
  return static_cast<char*>(p) + room;
}
void operator delete(void* p, std::align_val_t align) noexcept {
  if (!p) return;
  // Must be worked out exactly as in the aligned new, or the header and the start of the
  // allocation would be looked for in the wrong place.
  auto room = static_cast<size_t>(align) < 16 ? 16 : static_cast<size_t>(align);
  char* base = static_cast<char*>(p) - room;
  liveBytes -= static_cast<int64_t>(*reinterpret_cast<size_t*>(base));
  std::free(base);
}
void operator delete(void* p, size_t, std::align_val_t align) noexcept { operator delete(p, align); }

// Arguments name the measurements to take (b4_encode b4_decode_read, say); without them, all are taken.
int main(int argc, char** argv) {
  // Set before any benchmark runs, since wanted() reads it.
  onlyNames.assign(argv + 1, argv + argc);
  const char* trace = std::getenv("QEN_B4_TRACE");
  // The environment variable takes precedence over the path built in.
  benchB4(trace ? trace : QEN_B4_TRACE_DEFAULT);
  const char* mutant = std::getenv("QEN_B4_MUTANT");
  benchMutantImport(mutant ? mutant : QEN_B4_MUTANT_DEFAULT);
  benchB1();
  benchB2All();
  benchB3();
  return 0;
}
