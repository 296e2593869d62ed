/*
 * Turns text keys into file names and back, working on UTF-8 bytes. Encoding and decoding are
 * inverse for a key of valid text, while boundedFsKey builds on the encoder and gives up reversal
 * once a name grows too long.
 */
#include "platform/fs_keys.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>

#include "base/ascii.h"
#include "base/utf8.h"

namespace fs_keys {

namespace {

bool passesUnchanged(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_';
}

}  // namespace

QString encodeFsKey(const QString& key) {
  // Dots pass unchanged below, so these two keys need their escapes written here; decodeFsKey
  // undoes them like any other.
  if (key == QLatin1String(".")) return QStringLiteral("%2E");
  if (key == QLatin1String("..")) return QStringLiteral("%2E%2E");
  static const char digits[] = "0123456789ABCDEF";
  const QByteArray bytes = key.toUtf8();
  QString out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    if (passesUnchanged(c)) {
      out += QLatin1Char(c);
    } else {
      // Unsigned, since a negative char would shift to a negative index into digits.
      const auto byte = static_cast<unsigned char>(c);
      out += u'%';
      out += QLatin1Char(digits[byte >> 4]);
      out += QLatin1Char(digits[byte & 0xF]);
    }
  }
  return out;
}

std::optional<QString> decodeFsKey(const QString& name) {
  QByteArray bytes;
  bytes.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c == u'%') {
      if (i + 2 >= name.size()) return std::nullopt;
      const int high = ascii::hexValue(name[i + 1]);
      const int low = ascii::hexValue(name[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // "%2E" gives 2 * 16 + 14 = 46, the dot.
      bytes += char(high * 16 + low);
      i += 2;
    } else if (c.unicode() <= 0xFF) {
      bytes += char(c.unicode());
    } else {
      return std::nullopt;
    }
  }
  return utf8::decodeStrict(bytes);
}

QString boundedFsKey(const QString& key) {
  const QString name = encodeFsKey(key);
  if (name.size() <= kMaxNameLength) return name;
  const QString hash =
      QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
  // A prefix to know the file by, cut before an escape it would split.
  qsizetype keep = kMaxNameLength - 1 - hash.size() - 32;
  // With a 64-digit hash keep is 158: an escape starting at 156 would end at 159, so the cut moves
  // back to 156.
  const qsizetype escape = name.lastIndexOf(u'%', keep - 1);
  if (escape >= 0 && escape + 3 > keep) keep = escape;
  return name.left(keep) + u'~' + hash;
}

// Ask before decoding: decodeFsKey takes "~" as a plain byte and may return prefix and hash as a
// key.
bool isBoundedName(const QString& name) { return name.contains(u'~'); }

}  // namespace fs_keys
