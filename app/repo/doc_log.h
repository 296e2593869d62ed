#pragma once
// The log kept beside a document's file: the updates saved since the file
// was last written whole, one record each, so that a save while input goes
// on writes only what changed. A load applies the file, then the records up
// to the first one a crash cut short.
#include <QtCore/QByteArray>
#include <QtCore/QList>

namespace doc_log {

QByteArray header();
QByteArray record(const QByteArray& update);

struct Read {
  QList<QByteArray> updates;
  // The header and every record were read: more records may follow them.
  bool whole = false;
};

// The updates of a log; none when it does not begin with the header.
Read read(const QByteArray& log);

}  // namespace doc_log
