/*
 * Builds log records and reads them back. Both directions share the sizes and macOf below, so
 * changing one of these makes logs already written unreadable.
 */
#include "repo/record_log.h"

#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QtEndian>

namespace record_log {

namespace {

constexpr qsizetype kLengthSize = 4;
constexpr auto kMacAlgorithm = QCryptographicHash::Blake2b_256;
// Must equal the digest length of the algorithm above: 256 bits are 32 bytes.
constexpr qsizetype kMacSize = 32;

QByteArray macOf(QByteArrayView payload, const QByteArray& key) {
  QMessageAuthenticationCode mac(kMacAlgorithm, key);
  mac.addData(payload.data(), payload.size());
  return mac.result();
}

}  // namespace

QByteArray record(QByteArrayView payload, const QByteArray& key) {
  QByteArray out(kLengthSize, Qt::Uninitialized);
  qToLittleEndian(quint32(payload.size()), out.data());
  out.reserve(kLengthSize + payload.size() + kMacSize);
  out += payload;
  out += macOf(payload, key);
  return out;
}

qsizetype read(const QByteArray& log, qsizetype at, const QByteArray& key,
               const std::function<bool(QByteArrayView payload)>& take) {
  while (log.size() - at >= kLengthSize) {
    const quint32 length = qFromLittleEndian<quint32>(log.constData() + at);
    // Checked before slicing, which must stay inside the log. A payload of 10 bytes needs 4 + 10 +
    // 32 = 46 bytes from at.
    if (length > kRecordLimit || log.size() - at - kLengthSize < qsizetype(length) + kMacSize) break;
    const QByteArrayView payload = QByteArrayView(log).sliced(at + kLengthSize, length);
    if (macOf(payload, key) != QByteArrayView(log).sliced(at + kLengthSize + length, kMacSize)) break;
    // A refused record is not stepped over: the returned offset stays at its start.
    if (!take(payload)) break;
    at += kLengthSize + length + kMacSize;
  }
  return at;
}

}  // namespace record_log
