/*
 * Checks that encodeFsKey turns a key into one plain file name and that decodeFsKey gives the key
 * back. A table runs every key in both directions; the other tests cover names that decoding reads
 * although encoding would not write them, and names it answers with nullopt.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "platform/fs_keys.h"

namespace {

using fs_keys::decodeFsKey;
using fs_keys::encodeFsKey;

struct FsKeyCase {
  const char* why;
  QString key;
  QString name;
};

TEST(FsKeys, EncodeAndDecodeRoundTrip) {
  const FsKeyCase cases[] = {
      {"decimal ids stay as they are", "1767225600000123", "1767225600000123"},
      {"lower case, minus, dot, underscore pass", "a-b.c_d", "a-b.c_d"},
      {"capitals and spaces are escaped", "Doc 1", "%44oc%201"},
      {"e-mail: @ escaped, dots kept", "qen-docs@ann.lee@example.com", "qen-docs%40ann.lee%40example.com"},
      {"accents as UTF-8 bytes", QString::fromUtf8("café"), "caf%C3%A9"},
      {"emoji as four bytes", QString::fromUtf8("😀"), "%F0%9F%98%80"},
      {"slash and percent escaped", "a/b%c", "a%2Fb%25c"},
      {"a lone dot would name the directory", ".", "%2E"},
      {"two dots would name the parent", "..", "%2E%2E"},
      {"three dots are a plain name", "...", "..."},
      {"# can never start a name", "#w1-x", "%23w1-x"},
  };
  // In "Doc 1" the D is byte 0x44 and the space 0x20, which gives "%44oc%201". Escaping capitals
  // keeps "Doc" and "doc" apart on a file system that ignores case.
  for (const auto& c : cases) {
    EXPECT_EQ(encodeFsKey(c.key), c.name) << c.why;
    EXPECT_EQ(decodeFsKey(c.name), c.key) << c.why;
  }
}

TEST(FsKeys, DecodeAcceptsEitherHexCaseAndPlainCharacters) {
  EXPECT_EQ(decodeFsKey("%c3%a9"), QString::fromUtf8("é"));
  EXPECT_EQ(decodeFsKey("ABC"), "ABC");  // not written by encode, still read
}

// Two kinds of fault give nullopt: a percent sign without two hexadecimal digits, and escapes that
// parse but whose bytes are not valid UTF-8.
TEST(FsKeys, DecodeRefusesBrokenNames) {
  const char* const broken[] = {
      "abc%",    // "%" at the end
      "abc%4",   // one digit
      "%G1",     // not hexadecimal
      "%C3",     // cut-off UTF-8 sequence
      "%FF",     // never valid in UTF-8
      "%C0%AF",  // overlong encoding of "/"
  };
  for (const char* name : broken) EXPECT_EQ(decodeFsKey(QString::fromLatin1(name)), std::nullopt) << name;
  EXPECT_EQ(decodeFsKey(QString::fromUtf8("ü")), std::nullopt);  // a lone byte 0xFC
  EXPECT_EQ(decodeFsKey(QString::fromUtf8("€")), std::nullopt);  // beyond one byte
}

}  // namespace
