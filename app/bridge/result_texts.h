#pragma once
// Texts read out of a result buffer: strict UTF-8, anything else a NativeDecodeError. A result of many
// texts shares the short ones that repeat from row to row (field names, flags, choices).
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <array>
#include <optional>

QString resultText(QByteArrayView bytes);

// The short texts decoded last, one per slot chosen by their bytes: a name or flag that comes back row
// after row is decoded once and shared, while the many texts that come once (orders, amounts) only
// take a slot over, with no table that grows by each of them.
class RecentTexts {
 public:
  // Texts shorter than a task id (16 digits) are looked up; longer ones mostly do not repeat.
  static constexpr qsizetype kSharedBytes = 15;

  QString text(QByteArrayView bytes) {
    return bytes.size() > kSharedBytes ? resultText(bytes) : shared(bytes);
  }

 private:
  const QString& shared(QByteArrayView bytes);

  struct Slot {
    QByteArrayView bytes;
    std::optional<QString> text;
  };
  std::array<Slot, 256> slots_;
};
