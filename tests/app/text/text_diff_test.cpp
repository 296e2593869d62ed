// Where two texts part, at the edges of the blocks they are compared in and
// away from them, from either end.
#include <gtest/gtest.h>

#include "text/text_diff.h"

namespace {

// `length` letters, with `other` at each of `at` instead.
QString diffLetters(qsizetype length, std::initializer_list<qsizetype> at = {}, QChar other = u'#') {
  QString text;
  for (qsizetype k = 0; k < length; ++k) text += QChar(char16_t(u'a' + k % 26));
  for (const qsizetype k : at) text[k] = other;
  return text;
}

TEST(TextDiff, CommonStartAndEnd) {
  const struct {
    const char* what;
    QString a, b;
    qsizetype prefix, suffix;
  } cases[] = {
      {"both empty", QString(), QString(), 0, 0},
      {"one empty", diffLetters(300), QString(), 0, 0},
      {"the same", diffLetters(1000), diffLetters(1000), 1000, 1000},
      {"first unit", diffLetters(600, {0}), diffLetters(600), 0, 599},
      {"last unit", diffLetters(600, {599}), diffLetters(600), 599, 0},
      {"last of a block", diffLetters(600, {255}), diffLetters(600), 255, 344},
      {"first of the next", diffLetters(600, {256}), diffLetters(600), 256, 343},
      {"far in", diffLetters(5000, {3210}), diffLetters(5000), 3210, 1789},
      {"a start of the other", diffLetters(700), diffLetters(1300), 700, 0},
      {"a letter inserted", diffLetters(900), diffLetters(400) + u'!' + diffLetters(900).mid(400), 400, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_diff::commonPrefix(c.a, c.b), c.prefix);
    EXPECT_EQ(text_diff::commonPrefix(c.b, c.a), c.prefix);
    EXPECT_EQ(text_diff::commonSuffix(c.a, c.b), c.suffix);
    EXPECT_EQ(text_diff::commonSuffix(c.b, c.a), c.suffix);
  }
}

}  // namespace
