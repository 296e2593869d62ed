/*
 * Checks splice_of, which describes the change from an old text to a new one as a single edit: a
 * byte position, a number of bytes removed and the bytes inserted, or nothing when the texts are
 * equal. Fixed examples pin down which edit is chosen where several would do, and generated texts
 * check that no edit cuts a UTF-8 character and that replaying it gives the new text.
 */
#include "note/body_splice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qen::body_splice::splice_of;

struct SpliceCase {
  const char* why;
  std::string old_text;
  std::string new_text;
  std::size_t position;
  std::size_t removed;
  std::string inserted;
};

// The position refers to the old text, so the erase comes first and the insert goes to the same
// place.
std::string apply(const std::string& old_text, const qen::body_splice::Splice& s) {
  std::string out = old_text;
  out.erase(s.position, s.removed);
  out.insert(s.position, s.inserted);
  return out;
}

TEST(BodySplice, WorkedExamples) {
  // é and è are C3 A9 and C3 A8. A bytewise prefix would stop after C3, at position 1, so it must
  // step back to 0 and replace both bytes. For "abcabc" to "abc" the prefix takes all three bytes
  // of the new text, leaving nothing for a suffix, so the last three are removed.
  const SpliceCase cases[] = {
      {"suffix limited to what is left after the prefix", "hello world", "hello brave world", 6, 0, "brave "},
      {"two-byte character replaced by one byte", "caf\xC3\xA9", "cafe", 3, 2, "e"},
      {"common lead byte given back by the prefix", "\xC3\xA9", "\xC3\xA8", 0, 2, "\xC3\xA8"},
      {"common trailing byte given back by the suffix", "\xC3\xA9", "\xC4\xA9", 0, 2, "\xC4\xA9"},
      {"append goes after the longest prefix", "aa", "aaa", 2, 0, "a"},
      {"removal at the end of the longest prefix", "aaa", "aa", 2, 1, ""},
      {"repeated half removed at the end", "abcabc", "abc", 3, 3, ""},
      {"to empty", "abc", "", 0, 3, ""},
      {"from empty", "", "abc", 0, 0, "abc"},
  };
  for (const auto& c : cases) {
    const auto s = splice_of(c.old_text, c.new_text);
    ASSERT_TRUE(s) << c.why;
    EXPECT_EQ(s->position, c.position) << c.why;
    EXPECT_EQ(s->removed, c.removed) << c.why;
    EXPECT_EQ(std::string(s->inserted), c.inserted) << c.why;
    EXPECT_EQ(apply(c.old_text, *s), c.new_text) << c.why;
  }
}

TEST(BodySplice, EqualTextsGiveNothing) {
  EXPECT_FALSE(splice_of("", ""));
  EXPECT_FALSE(splice_of("caf\xC3\xA9", "caf\xC3\xA9"));
}

// UTF-8 continuation bytes have the form 10xxxxxx: A9 & C0 is 80, inside a character, while C3 &
// C0 is C0, a start. The end of the text counts as a boundary and is tested first, before the byte
// is read.
bool on_boundary(const std::string& text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Mixed one- to four-byte characters around the edit, where a byte-wise
// prefix or suffix would otherwise end inside a character.
TEST(BodySplice, NeverSplitsACharacterOfEitherText) {
  // The multibyte pieces come in pairs that differ only in their last byte, so a common prefix
  // tends to end inside a character.
  const std::string pieces[] = {
      "a", "\xC3\xA9", "\xC3\xA8", "\xE4\xB8\xAD", "\xE4\xB8\xAE", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81",
      ""};
  for (const auto& left : pieces)
    for (const auto& a : pieces)
      for (const auto& b : pieces)
        for (const auto& right : pieces) {
          // The changed piece stands on both sides of `right`, so one splice has to cover two
          // differences.
          const std::string old_text = left + a + right + a;
          const std::string new_text = left + b + right + b;
          const auto s = splice_of(old_text, new_text);
          if (old_text == new_text) {
            EXPECT_FALSE(s);
            continue;
          }
          ASSERT_TRUE(s);
          EXPECT_TRUE(on_boundary(old_text, s->position)) << old_text << " -> " << new_text;
          EXPECT_TRUE(on_boundary(old_text, s->position + s->removed)) << old_text << " -> " << new_text;
          EXPECT_TRUE(on_boundary(new_text, s->position + s->inserted.size()))
              << old_text << " -> " << new_text;
          EXPECT_EQ(apply(old_text, *s), new_text);
        }
}

// Long common runs on both sides of one changed byte, at every offset around
// the block size used to compare, over two-byte characters.
TEST(BodySplice, LongCommonRunsAroundTheChange) {
  // The prefix is left + 2 bytes long, so it reaches 64 bytes at left 62 and 128 at left 126.
  for (std::size_t left = 0; left <= 140; ++left) {
    for (std::size_t right : {0u, 1u, 63u, 64u, 65u, 130u}) {
      const std::string prefix = std::string(left, 'p') + "\xC3\xA9";
      const std::string suffix = "\xC3\xA9" + std::string(right, 's');
      const std::string new_text = prefix + "b" + suffix;
      const auto s = splice_of(prefix + "a" + suffix, new_text);
      ASSERT_TRUE(s);
      EXPECT_EQ(s->position, prefix.size()) << left << " " << right;
      EXPECT_EQ(s->removed, 1u) << left << " " << right;
      EXPECT_EQ(std::string(s->inserted), "b") << left << " " << right;
    }
  }
}

}  // namespace
