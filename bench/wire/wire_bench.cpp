// The cost of the bridge around an operation: one call through a wire function (vector in, decode,
// check, release, encode, exact result out), and decoding and encoding throughput of large values.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "wire/wire_call.h"

namespace {

using namespace qen;
using namespace qen::wire;

// The result depends on both arguments, so neither decoded value can go unused. For the message
// below the sum is 16 + 1734234567890, which gives "A title".
api::Text title(const api::Text& doc_id, api::F64 now) { return doc_id.size() + now > 0 ? "A title" : ""; }

void BM_WireCallTextAndTimeToText(benchmark::State& state) {
  ByteBuffer message;
  WireWriter writer(message);
  writer.write_text("1734234567890123");
  writer.write_f64(1734234567890.0);
  const auto length = static_cast<std::int32_t>(message.size());
  for (auto _ : state) {
    // wire_call releases the vector it is given, so each pass needs a new one and the loop frees
    // only the result.
    std::uint8_t* vector = new_bytes(length);
    std::copy(message.data(), message.data() + length, vector);
    const BridgeResult result = wire_call<&title>(vector, length, length);
    benchmark::DoNotOptimize(result.ptr[0]);
    free_bytes(result.ptr, result.len);
  }
}
BENCHMARK(BM_WireCallTextAndTimeToText);

std::string sample_text(std::size_t bytes, bool multibyte) {
  // The multibyte unit is 23 bytes and mixes sequences of one to four bytes. A hex escape runs on
  // through any hex digits after it, so the letter that follows one must not be a to f.
  const std::string unit =
      multibyte ? "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC \xF0\x9F\x98\x80 " : "hello world ";
  // Only whole units are appended, so no character is cut and the text may fall short of the
  // request: 204800 bytes of the 12-byte unit give 17066 copies, 204792 bytes.
  std::string text;
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

void decode_text(benchmark::State& state, bool multibyte) {
  ByteBuffer message;
  WireWriter writer(message);
  writer.write_text(sample_text(static_cast<std::size_t>(state.range(0)), multibyte));
  for (auto _ : state) {
    WireReader reader(message.data(), message.size());
    benchmark::DoNotOptimize(reader.read_text());
  }
  // Counts the encoded message as it stands, not the size asked for in Arg.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void BM_DecodeAsciiText(benchmark::State& state) { decode_text(state, false); }
void BM_DecodeMultibyteText(benchmark::State& state) { decode_text(state, true); }
BENCHMARK(BM_DecodeAsciiText)->Arg(200 << 10)->Arg(4 << 20);
BENCHMARK(BM_DecodeMultibyteText)->Arg(200 << 10)->Arg(4 << 20);

void BM_EncodeOptBytesResult(benchmark::State& state) {
  // Built before the loop, so that filling the value is not timed.
  const api::OptBytes update = api::Bytes(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    ByteBuffer envelope;
    WireWriter writer(envelope);
    writer.write_u8(kActionSuccess);
    writer.write_opt_bytes(update);
    // take_exact hands the buffer over to the caller, so each pass must free it or the benchmark
    // grows by one envelope per iteration.
    auto [bytes, length] = envelope.take_exact();
    benchmark::DoNotOptimize(bytes);
    free_bytes(bytes, length);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeOptBytesResult)->Arg(1 << 20)->Arg(16 << 20);

void BM_EncodeTextListResult(benchmark::State& state) {
  const api::TextList strokes(static_cast<std::size_t>(state.range(0)), std::string(300, 'p'));
  for (auto _ : state) {
    ByteBuffer envelope;
    WireWriter writer(envelope);
    writer.write_text_list(strokes);
    auto [bytes, length] = envelope.take_exact();
    benchmark::DoNotOptimize(bytes);
    free_bytes(bytes, length);
  }
  // An item is one 300-byte string, so the rate is strings per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeTextListResult)->Arg(500)->Arg(5000);

// Whole calls through the built qenlib as the application makes them: vector, dispatch, read, free.
class Qenlib {
 public:
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails at load and
  // not in the middle of a timed loop.
  Qenlib() : handle_(dlopen(QEN_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) std::abort();
    // decltype only takes the type from the declaration, so this program need not link against the
    // function itself.
    vec_new_ = reinterpret_cast<decltype(&bridge_vec_u8_new)>(dlsym(handle_, "bridge_vec_u8_new"));
    dispatch_ = reinterpret_cast<decltype(&bridge_dispatch_sync)>(dlsym(handle_, "bridge_dispatch_sync"));
    free_result_ = reinterpret_cast<decltype(&bridge_free_result)>(dlsym(handle_, "bridge_free_result"));
  }
  ~Qenlib() { dlclose(handle_); }

  // Returns the result's length.
  std::int32_t call(std::int32_t id, const ByteBuffer& message) {
    const auto length = static_cast<std::int32_t>(message.size());
    std::uint8_t* vector = vec_new_(length);
    std::copy(message.data(), message.data() + length, vector);
    const BridgeResult result = dispatch_(id, vector, length, length);
    // An empty result or another first byte stops the program, so a failed setup call cannot leave
    // a benchmark timing error replies.
    if (result.len < 1 || result.ptr[0] != kActionSuccess) std::abort();
    const std::int32_t result_length = result.len;
    // The library allocated the result, so its own function frees it, not this program's
    // free_bytes.
    free_result_(result);
    return result_length;
  }

 private:
  void* handle_;
  decltype(&bridge_vec_u8_new) vec_new_;
  decltype(&bridge_dispatch_sync) dispatch_;
  decltype(&bridge_free_result) free_result_;
};

// Writes the id, then the values in argument order. The C++ type of each value selects its
// encoding, which is why callers spell out api::U32(0) or 1.0.
ByteBuffer message_of(const std::string& doc_id, const auto&... values) {
  ByteBuffer message;
  WireWriter writer(message);
  writer.write_text(doc_id);
  (write_value(writer, values), ...);
  return message;
}

// These numbers must match the ones the loaded library dispatches on; the compiler cannot check
// them.
constexpr std::int32_t kCreateDoc = 20;
constexpr std::int32_t kDocTitle = 30;
constexpr std::int32_t kSketchAddPage = 54;
constexpr std::int32_t kSketchAddStroke = 55;
constexpr std::int32_t kSketchStrokes = 73;

void BM_QenlibDocTitle(benchmark::State& state) {
  Qenlib qen;
  qen.call(kCreateDoc, message_of("bench-title", api::Text("note"), 1.0));
  const ByteBuffer message = message_of("bench-title");
  for (auto _ : state) benchmark::DoNotOptimize(qen.call(kDocTitle, message));
}
BENCHMARK(BM_QenlibDocTitle);

void BM_QenlibSketchStrokes(benchmark::State& state) {
  Qenlib qen;
  // The count in the id gives the 500 and 5000 runs separate documents.
  const std::string id = "bench-strokes-" + std::to_string(state.range(0));
  qen.call(kCreateDoc, message_of(id, api::Text("sketchpad"), 1.0));
  qen.call(kSketchAddPage, message_of(id, 1.0));
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    qen.call(kSketchAddStroke, message_of(id, api::U32(0), std::string(300, 'p'), 1.0));
  }
  const ByteBuffer message = message_of(id, api::U32(0));
  std::int64_t bytes = 0;
  // Sums the lengths actually returned, success byte included, while the setup calls above stay
  // outside the timing.
  for (auto _ : state) bytes += qen.call(kSketchStrokes, message);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_QenlibSketchStrokes)->Arg(500)->Arg(5000);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
