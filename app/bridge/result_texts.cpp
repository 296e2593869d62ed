/*
 * Turns result bytes into text, with a small cache where a hash picks the slot and comparing the
 * bytes decides a hit.
 */
#include "bridge/result_texts.h"

#include <QtCore/QHashFunctions>
#include <utility>

#include "base/utf8.h"
#include "bridge/bridge_errors.h"

QString resultText(QByteArrayView bytes) {
  auto text = utf8::decodeStrict(bytes);
  if (!text) throw NativeDecodeError(QStringLiteral("result text is not valid UTF-8"));
  return std::move(*text);
}

const QString& RecentTexts::shared(QByteArrayView bytes) {
  Slot& slot = slots_[qHashBits(bytes.data(), size_t(bytes.size())) % slots_.size()];
  // An unused slot has empty bytes too; testing text first tells it from a cached empty text.
  if (!slot.text || slot.bytes != bytes) slot = {bytes, resultText(bytes)};
  return *slot.text;
}
