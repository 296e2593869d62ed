#pragma once
// The media pipeline's records in the settings store: each one whole JSON
// value under one per-account key, read leniently (a malformed value reads
// as empty, entries of the wrong shape are dropped) and written back whole.
#include <QtCore/QString>
#include <optional>

#include "base/ordered_map.h"

// An upload whose owning document had not yet been seen referencing it.
struct UploadNote {
  QString owner;
  qint64 at = 0;  // epoch ms
};
using UploadJournal = OrderedMap<QString, UploadNote>;

// A file a copied document needs, to be produced from its source.
struct MediaCopyEntry {
  QString from;
  QString owner;
  qint64 at = 0;
  std::optional<QString> backupKey;
};
using MediaCopyQueue = OrderedMap<QString, MediaCopyEntry>;

// A media file (or "tile:" + document id) to delete.
struct MediaDeleteEntry {
  std::optional<QString> owner;
  qint64 at = 0;
  bool local = false;
};
using MediaDeleteQueue = OrderedMap<QString, MediaDeleteEntry>;

// Document id to media ids or file names.
using IdListMap = OrderedMap<QString, OrderedSet<QString>>;

struct MediaTidySummary {
  qint64 at = 0;
  qint64 version = 1;
  qint64 merged = 0;
  qint64 removed = 0;
  qint64 bytes = 0;
};

namespace media_records {

OrderedSet<QString> readIds(const QString& key);
void writeIds(const QString& key, const OrderedSet<QString>& ids);

UploadJournal readJournal(const QString& key);
void writeJournal(const QString& key, const UploadJournal& journal);

MediaCopyQueue readCopies(const QString& key);
void writeCopies(const QString& key, const MediaCopyQueue& queue);

MediaDeleteQueue readDeletes(const QString& key);
void writeDeletes(const QString& key, const MediaDeleteQueue& queue);

IdListMap readIdLists(const QString& key);
void writeIdLists(const QString& key, const IdListMap& map);

// None when absent, malformed, or any count or the time is missing or not an integer.
std::optional<MediaTidySummary> readTidy(const QString& key);
void writeTidy(const QString& key, const MediaTidySummary& summary);

}  // namespace media_records
