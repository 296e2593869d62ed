#include "base/utf8.h"

#include <QtCore/QStringDecoder>
#include <algorithm>

namespace utf8 {

std::optional<QString> decodeStrict(QByteArrayView bytes) {
  // Most texts of a document are ASCII, which Latin-1 reads alike at a fraction of the decoder's cost.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
    return QString::fromLatin1(bytes.data(), bytes.size());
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
