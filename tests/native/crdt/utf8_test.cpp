// Well-formed UTF-8, as every string of an update and every text argument of
// the library must be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crdt/crdt.h"
#include "crdt/utf8.h"
#include "state_vector.h"

namespace crdt {
namespace {

struct Utf8CodecCase {
  const char* name;
  std::string bytes;
  bool valid;
};

std::vector<Utf8CodecCase> utf8Cases() {
  return {
      {"empty", "", true},
      {"ascii", "plain text", true},
      {"two, three and four byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"largest code point", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation byte", "\x80", false},
      {"C3 28 from the examples", "\xC3\x28", false},
      {"truncated sequence at the end", "ab\xE2\x82", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte form", "\xE0\x80\xAF", false},
      {"surrogate D800", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
      {"NUL is a character", std::string("a\0b", 3), true},
      // Long ASCII runs are checked eight bytes at a time: a bad byte inside or after one must still count.
      {"bad byte after a long ASCII run", "abcdefghijklmnopq\x80", false},
      {"bad byte inside a word of ASCII", "abcdefghij\xFFlmnopqrstuvwxyz", false},
      {"character between long ASCII runs", "abcdefghijk\xC3\xA9lmnopqrstuvwxyz", true},
      {"character at the end of a word of ASCII", "abcdefgh\xC3\xA9", true},
  };
}

// The update decoder and the wire codec both check text with this function.
TEST(Utf8, checkFollowsTheStandard) {
  for (const auto& c : utf8Cases()) EXPECT_EQ(isUtf8(c.bytes), c.valid) << c.name;
}

// The UTF-16 code units of well-formed UTF-8: one per character, two for one of four bytes.
uint64_t utf16UnitsOf(const std::string& utf8) {
  uint64_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// An update whose text, of client 1, holds `bytes`; with `more`, client 2's text follows it, so
// that the decoder has input after the string to read ahead into.
Bytes updateWithString(const std::string& bytes, bool more) {
  Bytes u = {static_cast<uint8_t>(more ? 2 : 1)};
  auto section = [&](uint8_t client, const std::string& text) {
    const uint8_t header[] = {1, client, 0, 0x04, 1, 1, 't', static_cast<uint8_t>(text.size())};
    u.insert(u.end(), std::begin(header), std::end(header));
    u.insert(u.end(), text.begin(), text.end());
  };
  section(1, bytes);
  if (more) section(2, "text that follows");
  u.push_back(0);
  return u;
}

// The decoder checks a string where it lies in the input, the last few bytes with a look at the
// input after them: it refuses what the check refuses and counts clocks in UTF-16 units.
TEST(Utf8, theDecoderReadsStringsAsTheCheckDoes) {
  for (const auto& c : utf8Cases()) {
    if (c.bytes.empty()) continue;  // a struct of no length, refused as such
    for (bool more : {false, true}) {
      Doc doc(9);
      auto result = doc.applyUpdate(updateWithString(c.bytes, more));
      EXPECT_EQ(result.ok(), c.valid) << c.name << (more ? ", input after it" : "");
      if (!result) {
        EXPECT_EQ(result.error().code, ErrorCode::invalidUtf8) << c.name;
        continue;
      }
      StateMap sv = decodeStateVector(doc.encodeStateVector());
      EXPECT_EQ(sv[1], utf16UnitsOf(c.bytes)) << c.name << (more ? ", input after it" : "");
    }
  }
}

}  // namespace
}  // namespace crdt
