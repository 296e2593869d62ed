#include <gtest/gtest.h>

#include "base/utf8.h"

namespace {

// A byte past ASCII anywhere in a text, in the words read eight at a time or in the bytes after them,
// sends the text through the decoder: read when it is UTF-8, refused when it is not.
TEST(Utf8Decode, EveryByteOfATextCountsWhereverItStands) {
  for (int length = 1; length <= 20; ++length) {
    for (int at = 0; at < length; ++at) {
      QByteArray ascii(length, 'a');
      EXPECT_EQ(utf8::decodeStrict(ascii), QString(length, u'a'));
      QByteArray broken = ascii;
      broken[at] = char(0xFF);
      EXPECT_FALSE(utf8::decodeStrict(broken)) << length << " " << at;
      QByteArray accented = ascii;
      accented.replace(at, 1, "\xC3\xA9");
      QString expected(length, u'a');
      expected[at] = QChar(0xE9);
      EXPECT_EQ(utf8::decodeStrict(accented), expected) << length << " " << at;
    }
  }
  EXPECT_EQ(utf8::decodeStrict(QByteArray()), QString());
}

}  // namespace
