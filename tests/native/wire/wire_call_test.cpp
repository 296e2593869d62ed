// The wire function template and the fault guard on operations of this test's own, called the way the
// dispatcher calls them.

#include "wire/wire_call.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "wire/fault_hook.h"

namespace qen::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the message into a fresh argument vector and runs the wire function on it, handing the result
// back as the application would.
template <WireFunction Function>
Bytes run(const Bytes& message, std::int32_t vector_length, std::int32_t data_length) {
  std::uint8_t* vector = new_bytes(vector_length);
  std::copy(message.begin(), message.end(), vector);
  const BridgeResult result = Function(vector, vector_length, data_length);
  Bytes bytes(result.ptr, result.ptr + result.len);
  free_bytes(result.ptr, result.len);
  return bytes;
}

template <WireFunction Function>
Bytes run(const Bytes& message) {
  const auto length = static_cast<std::int32_t>(message.size());
  return run<Function>(message, length, length);
}

std::string fault_message(const Bytes& result) {
  EXPECT_GE(result.size(), 5u);
  EXPECT_EQ(result[0], kActionFault);
  WireReader reader(result.data() + 1, result.size() - 1);
  std::string message = reader.read_text();
  EXPECT_EQ(reader.position(), result.size() - 1);
  return message;
}

struct Seen {
  std::string text;
  std::uint32_t number = 0;
  double time = 0;
  bool flag = false;
  api::Bytes bytes;
  api::U32List positions;
  int calls = 0;
} seen;

void record(const api::Text& text, api::U32 number, api::F64 time, api::Bool flag, const api::Bytes& bytes,
            const api::U32List& positions) {
  seen = {text, number, time, flag, bytes, positions, seen.calls + 1};
}

api::Text greet(const api::Text& name) {
  ++seen.calls;
  return "Hi" + name;
}

void nothing() { ++seen.calls; }

void fails() { throw std::runtime_error("broken invariant"); }

void fails_without_text() { throw 42; }

Bytes message_of_every_argument_type() {
  ByteBuffer buffer;
  WireWriter writer(buffer);
  writer.write_text("doc");
  writer.write_u32(7);
  writer.write_f64(1234.5);
  writer.write_bool(true);
  writer.write_bytes({0, 0, 1});
  writer.write_u32_list({3, 1, 2});
  return Bytes(buffer.data(), buffer.data() + buffer.size());
}

class WireCall : public ::testing::Test {
 protected:
  void SetUp() override { seen = {}; }
};

TEST_F(WireCall, DecodesArgumentsInDeclarationOrder) {
  EXPECT_EQ(run<wire_call<&record>>(message_of_every_argument_type()), Bytes{kActionSuccess});
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.text, "doc");
  EXPECT_EQ(seen.number, 7u);
  EXPECT_EQ(seen.time, 1234.5);
  EXPECT_TRUE(seen.flag);
  EXPECT_EQ(seen.bytes, (api::Bytes{0, 0, 1}));
  EXPECT_EQ(seen.positions, (api::U32List{3, 1, 2}));
}

TEST_F(WireCall, EncodesTheResultAfterActionZero) {
  const Bytes message = {1, 0, 0, 0, '!'};
  EXPECT_EQ(run<wire_call<&greet>>(message), (Bytes{0, 3, 0, 0, 0, 'H', 'i', '!'}));
}

struct LengthCase {
  const char* name;
  Bytes message;
  std::int32_t vector_length;
  std::int32_t data_length;
  bool runs;
};

// The read position after the last argument must equal the data length, and no read may pass the vector.
TEST_F(WireCall, ArgumentsMustEndExactlyAtTheDataLength) {
  const Bytes text_a = {1, 0, 0, 0, 'a'};
  const LengthCase cases[] = {
      {"no arguments, 8-byte vector, data length 0", {}, 8, 0, true},
      {"no arguments, data length 1", {}, 8, 1, false},
      {"no arguments, empty vector", {}, 0, 0, true},
      {"text then one extra byte", {1, 0, 0, 0, 'a', 'x'}, 6, 6, false},
      {"text ending before the data length", text_a, 8, 6, false},
      {"text running past the data length inside the vector", text_a, 8, 3, false},
      {"text exactly at the data length, spare vector bytes", text_a, 8, 5, true},
      {"data length beyond the vector", text_a, 5, 6, false},
      {"negative data length", text_a, 5, -1, false},
  };
  for (const auto& c : cases) {
    seen = {};
    const bool no_arguments = c.message.empty();
    const Bytes result = no_arguments ? run<wire_call<&nothing>>(c.message, c.vector_length, c.data_length)
                                      : run<wire_call<&greet>>(c.message, c.vector_length, c.data_length);
    EXPECT_EQ(seen.calls, c.runs ? 1 : 0) << c.name;
    ASSERT_FALSE(result.empty()) << c.name;
    EXPECT_EQ(result[0], c.runs ? kActionSuccess : kActionFault) << c.name;
    if (!c.runs) {
      EXPECT_NE(fault_message(result).find("data length"), std::string::npos) << c.name;
    }
  }
}

TEST_F(WireCall, ANothingResultIsTheSingleByteZero) { EXPECT_EQ(run<wire_call<&nothing>>({}), Bytes{0}); }

TEST_F(WireCall, DecodingFailuresNeverRunTheOperation) {
  const Bytes short_vector = {5, 0, 0, 0, 'a', 'b', 'c'};
  const Bytes not_utf8 = {2, 0, 0, 0, 0xC3, 0x28};
  const Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF};
  for (const Bytes& message : {short_vector, not_utf8, negative}) {
    const Bytes result = run<wire_call<&greet>>(message);
    EXPECT_EQ(result[0], kActionFault);
    EXPECT_FALSE(fault_message(result).empty());
  }
  EXPECT_EQ(seen.calls, 0);
}

TEST_F(WireCall, NegativeVectorLengthIsAFault) {
  const BridgeResult result = wire_call<&nothing>(nullptr, -4, 0);
  ASSERT_GT(result.len, 0);
  EXPECT_EQ(result.ptr[0], kActionFault);
  free_bytes(result.ptr, result.len);
  EXPECT_EQ(seen.calls, 0);
}

// One test, because installing the hook cannot be undone within a process:
// a test that ran after another had installed it would see traces from the start.
TEST_F(WireCall, FaultMessageGainsTheThrowersTraceOnceTheHookIsInstalled) {
  EXPECT_EQ(fault_message(run<wire_call<&fails>>({})), "broken invariant");
  EXPECT_EQ(fault_message(run<wire_call<&fails_without_text>>({})), kFaultPlaceholder);

  fault_hook::install();
  const std::string message = fault_message(run<wire_call<&fails>>({}));
  EXPECT_EQ(message.rfind("broken invariant\nstack backtrace:\n  0: ", 0), 0u) << message;
  EXPECT_EQ(fault_message(run<wire_call<&fails_without_text>>({})).rfind(kFaultPlaceholder, 0), 0u);

  // A throw that the code catches itself leaves its record behind; a later fault must not carry it.
  try {
    throw std::logic_error("caught inside");
  } catch (const std::logic_error&) {
  }
  const Bytes decoding_fault = run<wire_call<&greet>>({0xFF, 0xFF, 0xFF, 0xFF});
  const std::string decoding_message = fault_message(decoding_fault);
  EXPECT_EQ(decoding_message.rfind("negative length prefix", 0), 0u);
  EXPECT_NE(decoding_message.find("stack backtrace"), std::string::npos);
  // The trace was taken with its fault.
  EXPECT_EQ(fault_hook::take_trace(nullptr), "");

  // A trace recorded for another exception is not attached.
  try {
    throw std::logic_error("caught inside");
  } catch (const std::logic_error&) {
  }
  std::runtime_error unrelated("never thrown");
  EXPECT_EQ(fault_hook::take_trace(&unrelated), "");
}

}  // namespace
}  // namespace qen::wire
