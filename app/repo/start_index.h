#pragma once
// The start-up index of a document store: for each stored document, the
// summary that the core keeps beside its bytes (state vector, meta map,
// children), so that start-up reads the document in without decoding it.
// An entry counts only for the exact bytes it was made from, and a file only
// when it carries the mark of this installation's key; anything else reads as
// no entry, and the document is decoded.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>
#include <utility>

namespace start_index {

struct Entry {
  qint64 size = 0;
  quint64 digest = 0;
  QByteArray summary;
  bool operator==(const Entry&) const = default;
};

using Entries = QHash<QString, Entry>;

// xxHash64 of the bytes, seed 0: fast enough to run over every stored byte
// at start-up.
quint64 digestOf(const QByteArray& bytes);

Entry entryOf(const QByteArray& bytes, const QByteArray& summary);

// Whether the entry was made from exactly these bytes.
bool describes(const Entry& entry, const QByteArray& bytes);

// The file of the entries, marked with a keyed hash of its content.
QByteArray encode(const Entries& entries, const QByteArray& key);

// The entries of a file that encode() made with the same key; none for any
// other file.
Entries decode(const QByteArray& file, const QByteArray& key);

// The heads kept beside a document's file: the document's entry alone, in a
// file of its own marked as the index's is.
QByteArray headsFile(const QString& id, const Entry& entry, const QByteArray& key);
// The heads files of each of these entries, by id.
QList<std::pair<QString, QByteArray>> headsFiles(const Entries& entries, const QByteArray& key);
// The entry of id in a file that headsFile made with the same key; none for
// any other file.
std::optional<Entry> entryOfHeads(const QByteArray& file, const QString& id, const QByteArray& key);

// The log kept beside a file: the changes since that file was written, one
// record each, appended as they are made, so that a run that ends before the
// next whole file loses none of them. The log begins with the mark of the file
// it follows (logHeader of the empty file when there is none).
QByteArray logHeader(const QByteArray& file);
// The record of id's entry, or of its removal when entry is null.
QByteArray logRecord(const QString& id, const Entry* entry, const QByteArray& key);

// Applies to entries the records of a log that follows file, up to the first
// one that is cut short or not marked with the key. Gives the length of the
// log that was read: the header and the records taken; 0 when the log does
// not follow file.
qsizetype applyLog(Entries& entries, const QByteArray& file, const QByteArray& log, const QByteArray& key);

}  // namespace start_index
