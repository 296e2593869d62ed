// Well-formed UTF-8, as every string of an update and every text argument of
// the library must be.
#include <gtest/gtest.h>

#include <string>

#include "crdt/utf8.h"

namespace crdt {
namespace {

struct Utf8CodecCase {
  const char* name;
  std::string bytes;
  bool valid;
};

// The update decoder and the wire codec both check text with this function.
TEST(Utf8, checkFollowsTheStandard) {
  const Utf8CodecCase cases[] = {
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
  };
  for (const auto& c : cases) EXPECT_EQ(isUtf8(c.bytes), c.valid) << c.name;
}

}  // namespace
}  // namespace crdt
