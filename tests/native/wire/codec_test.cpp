/*
 * Pins the wire format byte for byte: little-endian numbers, a four-byte length or count ahead of
 * texts, byte strings and lists, and a presence byte ahead of optional values. The encoding tests
 * run a callback on a fresh WireWriter and compare the collected bytes with literals. The reading
 * tests hand bytes to a WireReader, whose position moves on with the reads, so they must follow
 * the order of the writes. Malformed input has to surface as a WireError. The last test covers the
 * ByteBuffer and the ownership of what it hands out.
 */
#include "wire/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qen::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes written(const std::function<void(WireWriter&)>& write) {
  ByteBuffer buffer;
  WireWriter writer(buffer);
  write(writer);
  // Copies the bytes out, since the buffer they lie in ends with this function.
  return Bytes(buffer.data(), buffer.data() + buffer.size());
}

struct EncodingCase {
  const char* name;
  std::function<void(WireWriter&)> write;
  Bytes bytes;
};

TEST(WireCodec, EncodesTheDocumentedExamples) {
  const EncodingCase cases[] = {
      {"text abc", [](WireWriter& w) { w.write_text("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
      {"empty text", [](WireWriter& w) { w.write_text(""); }, {0, 0, 0, 0}},
      {"absent optional text", [](WireWriter& w) { w.write_opt_text(std::nullopt); }, {0}},
      {"present empty optional text",
       [](WireWriter& w) { w.write_opt_text(std::string()); },
       {1, 0, 0, 0, 0}},
      {"f64 1.0", [](WireWriter& w) { w.write_f64(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"u32 7", [](WireWriter& w) { w.write_u32(7); }, {7, 0, 0, 0}},
      {"list of text a, bc",
       [](WireWriter& w) {
         // The count 2, then the texts with their own lengths: 4 + (4 + 1) + (4 + 2) = 15 bytes.
         w.write_text_list({"a", "bc"});
       },
       {2, 0, 0, 0, 1, 0, 0, 0, 'a', 2, 0, 0, 0, 'b', 'c'}},
      {"bool true", [](WireWriter& w) { w.write_bool(true); }, {1}},
      {"bool false", [](WireWriter& w) { w.write_bool(false); }, {0}},
      {"bytes",
       [](WireWriter& w) {
         w.write_bytes({0xFF, 0});
       },
       {2, 0, 0, 0, 0xFF, 0}},
      {"absent optional bytes", [](WireWriter& w) { w.write_opt_bytes(std::nullopt); }, {0}},
      {"present optional bytes", [](WireWriter& w) { w.write_opt_bytes(api::Bytes{9}); }, {1, 1, 0, 0, 0, 9}},
      {"list of u32",
       [](WireWriter& w) {
         // The count is of values, not bytes: 2 stands before 8 bytes of data.
         w.write_u32_list({1, 0x01020304});
       },
       {2, 0, 0, 0, 1, 0, 0, 0, 4, 3, 2, 1}},
      {"absent schedule", [](WireWriter& w) { w.write_opt_card_schedule(std::nullopt); }, {0}},
  };
  for (const auto& c : cases) EXPECT_EQ(written(c.write), c.bytes) << c.name;
}

TEST(WireCodec, WritesAScheduleAsFiveDoublesInOrder) {
  const api::CardSchedule schedule{1, 2.5, 3, 4, 5};
  const Bytes bytes = written([&](WireWriter& w) { w.write_opt_card_schedule(schedule); });
  // One presence byte and five doubles of eight bytes: 1 + 5 * 8 = 41.
  ASSERT_EQ(bytes.size(), 41u);
  EXPECT_EQ(bytes[0], 1);
  const double expected[] = {1, 2.5, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    double value;
    // The doubles start at offset 1 and so lie unaligned (field 1 at byte 9), hence memcpy and not
    // a pointer cast. The comparison takes the host to be little-endian like the wire.
    std::memcpy(&value, bytes.data() + 1 + 8 * i, 8);
    EXPECT_EQ(value, expected[i]) << "field " << i;
  }
  WireReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(reader.read_opt_card_schedule(), schedule);
}

TEST(WireCodec, ReadsEveryArgumentTypeBack) {
  const Bytes bytes = written([](WireWriter& w) {
    // The length prefix counts UTF-8 bytes, not characters: é takes two, so this text is written
    // with length 6.
    w.write_text("héllo");
    w.write_bytes({1, 2, 3});
    w.write_bool(true);
    w.write_u32(0xFFFFFFFF);
    w.write_f64(-0.5);
    w.write_u32_list({5, 6});
  });
  WireReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(reader.read_text(), "héllo");
  EXPECT_EQ(reader.read_bytes(), (api::Bytes{1, 2, 3}));
  EXPECT_TRUE(reader.read_bool());
  EXPECT_EQ(reader.read_u32(), 0xFFFFFFFFu);
  EXPECT_EQ(reader.read_f64(), -0.5);
  EXPECT_EQ(reader.read_u32_list(), (api::U32List{5, 6}));
  // Nothing may be left over: a read that took too few bytes at the end would show only here.
  EXPECT_EQ(reader.position(), bytes.size());
}

TEST(WireCodec, AnyNonZeroBoolByteIsTrue) {
  // A plain bool is read more leniently than the presence byte of an optional value, where 2 is an
  // error (see ReadFailuresAreWireErrors).
  const Bytes bytes = {2, 0, 0xFF};
  WireReader reader(bytes.data(), bytes.size());
  EXPECT_TRUE(reader.read_bool());
  EXPECT_FALSE(reader.read_bool());
  EXPECT_TRUE(reader.read_bool());
}

TEST(WireCodec, AcceptsEveryDoubleBitPattern) {
  // Read as little-endian this is 0xFFF8000000000001, a NaN with its sign bit and a payload bit
  // set. NaN equals nothing, itself included, so the check is isnan.
  const Bytes nan = {1, 0, 0, 0, 0, 0, 0xF8, 0xFF};
  WireReader reader(nan.data(), nan.size());
  EXPECT_TRUE(std::isnan(reader.read_f64()));
}

struct ReadFailure {
  const char* name;
  Bytes bytes;
  std::function<void(WireReader&)> read;
  // Only a part of the error text, so the wording around it can change without breaking the case.
  const char* message_part;
};

TEST(WireCodec, ReadFailuresAreWireErrors) {
  // Two kinds of shortage are told apart: "too short" when a fixed-size value lacks bytes, "past
  // the end" when an announced length or count exceeds what is left. A u32 list of count 2 with 6
  // bytes left is the second kind, as it needs 8.
  const ReadFailure cases[] = {
      {"length prefix -1", {0xFF, 0xFF, 0xFF, 0xFF}, [](WireReader& r) { r.read_text(); }, "negative length"},
      {"length 5 with 3 bytes left",
       {5, 0, 0, 0, 'a', 'b', 'c'},
       [](WireReader& r) { r.read_text(); },
       "past the end"},
      {"text not UTF-8", {2, 0, 0, 0, 0xC3, 0x28}, [](WireReader& r) { r.read_text(); }, "not UTF-8"},
      {"prefix cut short", {3, 0, 0}, [](WireReader& r) { r.read_text(); }, "too short"},
      {"bytes with negative length",
       {0, 0, 0, 0x80},
       [](WireReader& r) { r.read_bytes(); },
       "negative length"},
      {"bytes past the end", {2, 0, 0, 0, 1}, [](WireReader& r) { r.read_bytes(); }, "past the end"},
      {"bool from nothing", {}, [](WireReader& r) { r.read_bool(); }, "too short"},
      {"u32 from 3 bytes", {1, 2, 3}, [](WireReader& r) { r.read_u32(); }, "too short"},
      {"f64 from 7 bytes", {1, 2, 3, 4, 5, 6, 7}, [](WireReader& r) { r.read_f64(); }, "too short"},
      {"u32 list with negative count",
       {0xFE, 0xFF, 0xFF, 0xFF},
       [](WireReader& r) { r.read_u32_list(); },
       "negative length"},
      {"u32 list missing its last value",
       {2, 0, 0, 0, 1, 0, 0, 0, 2, 0},
       [](WireReader& r) { r.read_u32_list(); },
       "past the end"},
      // 2^31-1 values announced in 4 bytes: must fail before reserving 8 GiB.
      {"u32 list announcing far more than it holds",
       {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0},
       [](WireReader& r) { r.read_u32_list(); },
       "past the end"},
      {"text list announcing far more than it holds",
       {0xFF, 0xFF, 0xFF, 0x7F},
       [](WireReader& r) { r.read_text_list(); },
       "past the end"},
      {"presence byte 2", {2}, [](WireReader& r) { r.read_opt_text(); }, "presence byte"},
      {"schedule cut short",
       {1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
       [](WireReader& r) { r.read_opt_card_schedule(); },
       "too short"},
  };
  for (const auto& c : cases) {
    WireReader reader(c.bytes.data(), c.bytes.size());
    // Only WireError is caught; another exception type leaves the loop and fails the whole test.
    try {
      c.read(reader);
      ADD_FAILURE() << c.name << ": read succeeded";
    } catch (const WireError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

TEST(ByteBuffer, TakesExactAllocationsAndLeavesItselfEmpty) {
  ByteBuffer buffer;
  for (int i = 0; i < 100; ++i) buffer.push_back(static_cast<std::uint8_t>(i));
  // The caller now owns the allocation and must give it back through free_bytes with the same
  // length.
  auto [bytes, length] = buffer.take_exact();
  ASSERT_EQ(length, 100);
  EXPECT_EQ(bytes[99], 99);
  EXPECT_EQ(buffer.size(), 0u);
  free_bytes(bytes, length);

  // Taking from an empty buffer still yields a real pointer with length 0, which is freed like the
  // others.
  auto [empty, empty_length] = buffer.take_exact();
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(empty_length, 0);
  free_bytes(empty, empty_length);
}

}  // namespace
}  // namespace qen::wire
