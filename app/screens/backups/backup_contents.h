#pragma once
// What one page of a backup's contents lists: the entries of the top level
// or of one folder, filtered by a search, split into folders and files and
// sorted by title, with the words of the head card, the empty states and
// each entry's lines.
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "backup/backup_format.h"

namespace backup_contents {

using EntriesById = QHash<QString, BackupEntry>;

struct Listing {
  QList<BackupEntry> folders;
  QList<BackupEntry> files;
  // Every entry of the backup at the top level; inside a folder, its children the backup holds.
  int headCount = 0;
  // Set when nothing is listed.
  QString emptyTitle;
  QString emptyBody;
};

// A later entry with the same id replaces an earlier one.
EntriesById byId(const QList<BackupEntry>& entries);

// query is the search's trimmed, lower-cased text ("" for no search); typed is
// the field's text, trimmed, for the no-match message.
Listing listing(const QList<BackupEntry>& entries, const std::optional<BackupEntry>& folder,
                const QString& query, const QString& typed);

// "Task list", "Flashcards", "Folder", "Sketchpad" or "Note".
QString kindLabel(const QString& kind);
// A folder's items, a task list's open tasks, a deck's cards, a sketchpad's pages; none for a note.
std::optional<QString> sizeLabel(const BackupEntry& entry, const EntriesById& entries);
// The muted line of an entry: kind, size and when it was edited.
QString entryLine(const BackupEntry& entry, const EntriesById& entries, const QDateTime& now);
// "Backup  ›  first  ›  second"; empty above the second level.
QString breadcrumb(const QStringList& path);

QString restoreTitle(const BackupEntry& entry);
QString restoreBody(const BackupEntry& entry);
QString restoreAllBody(const std::optional<QDateTime>& at);

}  // namespace backup_contents
