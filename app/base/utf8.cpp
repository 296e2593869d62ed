#include "base/utf8.h"

#include <QtCore/QStringDecoder>
#include <algorithm>
#include <cstring>

namespace {

// Eight bytes at a time: the texts of a long page run to megabytes.
bool allAscii(QByteArrayView bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  quint64 high = 0;
  for (; end - at >= 8; at += 8) {
    quint64 word;
    std::memcpy(&word, at, sizeof word);
    high |= word;
  }
  for (; at < end; ++at) high |= uchar(*at);
  return (high & 0x8080808080808080ull) == 0;
}

}  // namespace

namespace utf8 {

std::optional<QString> decodeStrict(QByteArrayView bytes) {
  // Most texts of a document are ASCII, which Latin-1 reads alike at a fraction of the decoder's cost.
  if (allAscii(bytes)) return QString::fromLatin1(bytes.data(), bytes.size());
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

QByteArray encode(QStringView text) {
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); })) return text.toUtf8();
  QString sound;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      sound += c;
      sound += text[++i];
    } else {
      // QString::toUtf8 would write "?" for an unpaired surrogate.
      sound += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
    }
  }
  return sound.toUtf8();
}

}  // namespace utf8
