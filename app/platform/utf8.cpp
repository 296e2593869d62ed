/*
 * Decodes a whole byte sequence as UTF-8 and gives nothing if the decoder met an error, rather
 * than text with replacement characters.
 */
#include "platform/utf8.h"

#include <QtCore/QStringDecoder>

namespace utf8 {

std::optional<QString> decodeStrict(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace utf8
