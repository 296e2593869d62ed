#pragma once
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <optional>

namespace utf8 {

// The text of bytes that are valid UTF-8, or none; a leading byte-order mark
// is kept as U+FEFF.
std::optional<QString> decodeStrict(QByteArrayView bytes);

}  // namespace utf8
