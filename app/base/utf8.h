#pragma once
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <optional>

namespace utf8 {

// The text of bytes that are valid UTF-8, or none; a leading byte-order mark
// is kept as U+FEFF.
std::optional<QString> decodeStrict(QByteArrayView bytes);

// The UTF-8 of text, with U+FFFD for every unpaired surrogate.
QByteArray encode(QStringView text);

}  // namespace utf8
