#pragma once
// Reads of documents through the core that touch nothing of the repository's own state, so that they
// may run on any thread: the core takes its own lock. Each but docPlaces gives what the repository's
// reader of the same name gives (Repo::loadTasks, ...); a search of every document runs them on a worker,
// where the decode of a parked document holds no frame back.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "tasks/task_sort.h"

namespace content_reads {

// A document's kind, hidden flags and children as the core holds them.
struct DocPlace {
  QString id;
  QString kind;  // empty when the core knows none
  bool archived = false;
  bool trashed = false;
  QStringList children;
};
// Every document's place, in the core's order of its ids, in one read that decodes no parked document.
QList<DocPlace> docPlaces();
// The title as Repo::docTitleOf gives it while the repository is ready.
QString docTitle(const QString& id);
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
