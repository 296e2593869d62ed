#pragma once
// ASCII characters in text where a digit or letter of another script must not count: stored forms, file
// keys, colour codes.
#include <QtCore/QChar>

namespace ascii {

inline bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The value of a hexadecimal digit of either case; -1 for any other character.
inline int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace ascii
