// The cost of the bridge around an operation: one call through a wire function (vector in, decode,
// check, release, encode, exact result out), and decoding and encoding throughput of large values.

#include <benchmark/benchmark.h>

#include <string>

#include "wire/wire_call.h"

namespace {

using namespace qen;
using namespace qen::wire;

api::Text title(const api::Text& doc_id, api::F64 now) { return doc_id.size() + now > 0 ? "A title" : ""; }

void BM_WireCallTextAndTimeToText(benchmark::State& state) {
  ByteBuffer message;
  WireWriter writer(message);
  writer.write_text("1734234567890123");
  writer.write_f64(1734234567890.0);
  const auto length = static_cast<std::int32_t>(message.size());
  for (auto _ : state) {
    std::uint8_t* vector = new_bytes(length);
    std::copy(message.data(), message.data() + length, vector);
    const BridgeResult result = wire_call<&title>(vector, length, length);
    benchmark::DoNotOptimize(result.ptr[0]);
    free_bytes(result.ptr, result.len);
  }
}
BENCHMARK(BM_WireCallTextAndTimeToText);

std::string sample_text(std::size_t bytes, bool multibyte) {
  const std::string unit =
      multibyte ? "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC \xF0\x9F\x98\x80 " : "hello world ";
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void BM_DecodeAsciiText(benchmark::State& state) { decode_text(state, false); }
void BM_DecodeMultibyteText(benchmark::State& state) { decode_text(state, true); }
BENCHMARK(BM_DecodeAsciiText)->Arg(200 << 10)->Arg(4 << 20);
BENCHMARK(BM_DecodeMultibyteText)->Arg(200 << 10)->Arg(4 << 20);

void BM_EncodeOptBytesResult(benchmark::State& state) {
  const api::OptBytes update = api::Bytes(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    ByteBuffer envelope;
    WireWriter writer(envelope);
    writer.write_u8(kActionSuccess);
    writer.write_opt_bytes(update);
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
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeTextListResult)->Arg(500)->Arg(5000);

}  // namespace

BENCHMARK_MAIN();
