#pragma once
// The framing of the store's append-only logs: each record is its payload's
// length (4 bytes, little-endian), the payload, and a keyed hash of the
// payload, so that a reader takes every record up to the first one a crash
// cut short or damaged, and nothing after it.
#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <functional>

namespace record_log {

// Far above any record's length; a larger one is damage, not a record.
inline constexpr qsizetype kRecordLimit = 64 * 1024 * 1024;

QByteArray record(QByteArrayView payload, const QByteArray& key);

// Hands take the payload of each record of log from at on, up to the first
// one that is cut short, not marked with the key, or that take refuses.
// Gives the offset after the last record taken.
qsizetype read(const QByteArray& log, qsizetype at, const QByteArray& key,
               const std::function<bool(QByteArrayView payload)>& take);

}  // namespace record_log
