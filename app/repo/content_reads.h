#pragma once
// Reads of documents through the core that touch nothing of the repository's own state, so that they
// may run on any thread: the core takes its own lock. Each gives what the repository's reader of the
// same name gives (Repo::docKind, Repo::loadTasks, ...); a search of every document runs them on a worker,
// where the decode of a parked document holds no frame back.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "tasks/task_sort.h"

namespace content_reads {

QStringList docIds();
std::optional<QString> docKind(const QString& id);
// The title as Repo::docTitleOf gives it while the repository is ready.
QString docTitle(const QString& id);
bool isTrashed(const QString& id);
bool isArchived(const QString& id);
QStringList folderChildren(const QString& folderId);
QString noteText(const QString& id);
// The rows in manual order (repo_tasks.cpp).
QList<TaskRow> loadTasks(const QString& listId);
// The cards in deck order (repo_cards.cpp).
QStringList cardIds(const QString& deckId);
std::optional<QString> cardFront(const QString& deckId, const QString& cardId);
std::optional<QString> cardBack(const QString& deckId, const QString& cardId);
int sketchPageCount(const QString& id);
std::optional<QString> sketchPageSettings(const QString& id, int page);
QString sketchPageText(const QString& id, int page);

}  // namespace content_reads
