#pragma once
// ASCII characters in text where a digit or letter of another script must not count: stored forms, file
// keys, colour codes.
#include <QtCore/QChar>
#include <QtCore/QString>

namespace ascii {

inline bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// n in decimal, with a leading zero below ten: "07", "42", "123".
inline QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The value of a hexadecimal digit of either case; -1 for any other character.
inline int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

}  // namespace ascii
