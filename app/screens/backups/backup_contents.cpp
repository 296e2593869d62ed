/*
 * Turns a backup's flat list of entries into what a page shows, without touching widgets or stored
 * data. Folders refer to their children by id, so listing() first builds an id table, picks the
 * entries for the place and search, then splits and sorts them. A child id can name an entry the
 * backup does not hold; such ids are skipped in lists and counts alike. The remaining functions
 * word the entries, the path and the restore questions.
 */
#include "screens/backups/backup_contents.h"

#include <QtCore/QSet>
#include <algorithm>

#include "base/doc_kinds.h"
#include "screens/backups/backup_texts.h"

namespace backup_contents {

namespace {

// Depth first, each id once, so a folder inside itself still ends.
void addDescendants(const QString& id, const EntriesById& entries, QSet<QString>& seen, QStringList& into) {
  // An id without an entry has no children to follow, so that branch ends here; the caller filters
  // the id out.
  const auto it = entries.constFind(id);
  if (it == entries.cend()) return;
  for (const QString& child : it->children) {
    if (seen.contains(child)) continue;
    // Marked before going deeper: if A holds B and B holds A, the walk from A meets A again and
    // skips it.
    seen.insert(child);
    into.append(child);
    addDescendants(child, entries, seen, into);
  }
}

// A search covers all levels below the folder, or the whole backup at the top, while browsing
// shows a single level. Results come in backup or folder order; listing() sorts them.
QList<BackupEntry> shownEntries(const QList<BackupEntry>& entries, const EntriesById& ids,
                                const std::optional<BackupEntry>& folder, const QString& query) {
  QList<BackupEntry> shown;
  if (!query.isEmpty()) {
    if (!folder) {
      shown = entries;
    } else {
      // Starting with the folder's own id keeps it out of its own results, even when a descendant
      // lists it as a child.
      QSet<QString> seen{folder->id};
      QStringList descendants;
      addDescendants(folder->id, ids, seen, descendants);
      for (const QString& id : descendants)
        if (ids.contains(id)) shown.append(ids.value(id));
    }
    // Only the title is lowered here, so the query must arrive in lower case: "bud" finds
    // "Budget", but "Bud" would find nothing.
    shown.removeIf([&](const BackupEntry& entry) { return !entry.title.toLower().contains(query); });
    return shown;
  }
  if (folder) {
    for (const QString& id : folder->children)
      if (ids.contains(id)) shown.append(ids.value(id));
    return shown;
  }
  // Entries carry no parent, so the top level is whatever no entry names as a child. A file whose
  // folder is not in the backup therefore still shows up here.
  QSet<QString> children;
  for (const BackupEntry& entry : entries)
    for (const QString& child : entry.children) children.insert(child);
  for (const BackupEntry& entry : entries)
    if (!children.contains(entry.id)) shown.append(entry);
  return shown;
}

// Ignores case, and the stable sort keeps entries with equal titles in their earlier order. Digits
// compare as characters, so "File 10" comes before "File 2".
void sortByTitle(QList<BackupEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
    return a.title.toLower() < b.title.toLower();
  });
}

int heldChildren(const BackupEntry& folder, const EntriesById& entries) {
  return int(std::count_if(folder.children.cbegin(), folder.children.cend(),
                           [&](const QString& id) { return entries.contains(id); }));
}

}  // namespace

EntriesById byId(const QList<BackupEntry>& entries) {
  EntriesById ids;
  for (const BackupEntry& entry : entries) ids.insert(entry.id, entry);
  return ids;
}

// The head count is taken from the folder or the whole backup, not from the results, so typing a
// search does not change it.
Listing listing(const QList<BackupEntry>& entries, const std::optional<BackupEntry>& folder,
                const QString& query, const QString& typed) {
  const EntriesById ids = byId(entries);
  Listing result;
  for (const BackupEntry& entry : shownEntries(entries, ids, folder, query))
    (entry.kind == doc_kinds::kFolder ? result.folders : result.files).append(entry);
  sortByTitle(result.folders);
  sortByTitle(result.files);
  result.headCount = folder ? heldChildren(*folder, ids) : int(entries.size());
  if (!result.folders.isEmpty() || !result.files.isEmpty()) return result;
  // Tested before the folder, so a search that finds nothing inside a folder reports no matches
  // and does not call the folder empty.
  if (!query.isEmpty()) {
    result.emptyTitle = QStringLiteral("No matches");
    // Shows the typed text, which keeps the user's capitals, where query is lower-cased. Joining
    // the pieces leaves a percent sign in it as it is.
    result.emptyBody =
        QStringLiteral("No file or folder name here contains \u201C") + typed + QStringLiteral("\u201D.");
  } else if (folder) {
    result.emptyTitle = QStringLiteral("This folder was empty");
    result.emptyBody = QStringLiteral("It held no files when the backup was taken.");
  } else {
    result.emptyTitle = QStringLiteral("This backup is empty");
    result.emptyBody = QStringLiteral("It holds no files.");
  }
  return result;
}

QString kindLabel(const QString& kind) {
  if (kind == doc_kinds::kTaskList) return QStringLiteral("Task list");
  if (kind == doc_kinds::kFlashcards) return QStringLiteral("Flashcards");
  if (kind == doc_kinds::kFolder) return QStringLiteral("Folder");
  if (kind == doc_kinds::kSketchpad) return QStringLiteral("Sketchpad");
  // Any kind not named above is labelled as a note.
  return QStringLiteral("Note");
}

std::optional<QString> sizeLabel(const BackupEntry& entry, const EntriesById& entries) {
  if (entry.kind == doc_kinds::kFolder)
    return backup_ui::plural(heldChildren(entry, entries), QStringLiteral("item"));
  // With 5 tasks of which 2 are open this gives "2 open of 5", and with none open "All 5 done".
  // The zero total is tested first, or an empty list would read "All 0 done".
  if (entry.kind == doc_kinds::kTaskList) {
    if (entry.total == 0) return QStringLiteral("No tasks");
    if (entry.open == 0) return QStringLiteral("All %1 done").arg(entry.total);
    return QStringLiteral("%1 open of %2").arg(entry.open).arg(entry.total);
  }
  // For decks and sketchpads the open field holds the number of cards or pages.
  if (entry.kind == doc_kinds::kFlashcards) return backup_ui::plural(entry.open, QStringLiteral("card"));
  if (entry.kind == doc_kinds::kSketchpad) return backup_ui::plural(entry.open, QStringLiteral("page"));
  return std::nullopt;
}

// Size and edit time are each left out when there is none, so joining at the end avoids stray
// separators: a note without an edit time reads just "Note".
QString entryLine(const BackupEntry& entry, const EntriesById& entries, const QDateTime& now) {
  QStringList pieces{kindLabel(entry.kind)};
  if (const auto size = sizeLabel(entry, entries)) pieces.append(*size);
  if (const auto edited = backup_ui::fmtEdited(entry.updatedMs, now))
    pieces.append(QStringLiteral("Edited ") + *edited);
  return pieces.join(QStringLiteral(" \u00B7 "));
}

QString breadcrumb(const QStringList& path) {
  // A path of one folder gives nothing; with A and B the result starts at "Backup" and names both.
  if (path.size() < 2) return {};
  return (QStringList{QStringLiteral("Backup")} + path).join(QStringLiteral("  \u203A  "));
}

QString restoreTitle(const BackupEntry& entry) {
  return QStringLiteral("Restore \"") + entry.title + QStringLiteral("\"?");
}

QString restoreBody(const BackupEntry& entry) {
  if (entry.kind == doc_kinds::kFolder)
    return QStringLiteral(
        "The folder and everything inside it is restored from this backup. Files you edited since keep "
        "their newer content; nothing is deleted.");
  return QStringLiteral(
      "The file is restored from this backup. If you edited it since, your newer content is kept; nothing "
      "is deleted.");
}

QString restoreAllBody(const std::optional<QDateTime>& at) {
  return QStringLiteral("Everything in the backup from ") + backup_ui::fmtAt(at) +
         QStringLiteral(
             " is merged into your current files: anything missing comes back, and files you edited since "
             "keep their newer content. Nothing is deleted. Live-shared files are left untouched.");
}

}  // namespace backup_contents
