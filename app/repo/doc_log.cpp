#include "repo/doc_log.h"

#include "repo/record_log.h"

namespace doc_log {

namespace {

const QByteArray kMagic = QByteArrayLiteral("qen-doc-log 1\n");
// The records' check only: the key is the same everywhere, so that a log
// reads on any installation and after the settings are lost.
const QByteArray kCheckKey = QByteArrayLiteral("qen-doc-log");

}  // namespace

QByteArray header() { return kMagic; }

QByteArray record(const QByteArray& update) { return record_log::record(update, kCheckKey); }

Read read(const QByteArray& log) {
  Read out;
  if (!log.startsWith(kMagic)) return out;
  const qsizetype end = record_log::read(log, kMagic.size(), kCheckKey, [&](QByteArrayView payload) {
    out.updates.append(payload.toByteArray());
    return true;
  });
  out.whole = end == log.size();
  return out;
}

}  // namespace doc_log
