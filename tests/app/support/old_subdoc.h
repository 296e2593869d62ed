#pragma once
// What an earlier version let into a document and the core now refuses from elsewhere, as Yjs cannot read
// it: a sub-document whose options are null.
#include <QtCore/QByteArray>

// The update of one client (as a document made on this device exports), with a section of client 9 before
// its own: in root "a" (61), a sub-document of guid "g" (67) with null options (7e). Empty when the update
// holds another number of clients.
inline QByteArray withSubdocWithoutOptions(const QByteArray& update) {
  if (update.isEmpty() || update.at(0) != '\x01') return {};
  return QByteArray("\x02\x01\x09\x00\x09\x01\x01\x61\x01\x67\x7e", 11) + update.mid(1);
}
