#pragma once
// File-safe keys: any text as a file name made of 0-9, a-z, "-", ".", "_"
// and "%" escapes of the other UTF-8 bytes.
#include <QtCore/QString>
#include <optional>

namespace fs_keys {

// Upper-case letters are escaped too, so names never differ only by case.
// The keys "." and ".." are written "%2E" and "%2E%2E": as names they would
// denote a directory.
QString encodeFsKey(const QString& key);
// The key of a name, or none when the name holds a broken "%" escape, a
// character beyond one byte, or bytes that are not UTF-8.
std::optional<QString> decodeFsKey(const QString& name);

// The longest file name a file system takes.
constexpr qsizetype kMaxNameLength = 255;
// The file name of a key: encodeFsKey's when it fits kMaxNameLength, else
// its first characters, "~" and the SHA-256 of the key in hex. No key
// encodes to a name with "~", so a bounded name is never another key's.
// Such a name does not give its key back: the store keeps the key beside it.
QString boundedFsKey(const QString& key);
bool isBoundedName(const QString& name);

}  // namespace fs_keys
