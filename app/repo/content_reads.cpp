#include "repo/content_reads.h"

#include "bridge/qen.h"

QStringList content_reads::docIds() { return qen::listDocIds(); }

std::optional<QString> content_reads::docKind(const QString& id) { return qen::docKind(id); }

QString content_reads::docTitle(const QString& id) { return qen::docTitle(id); }

bool content_reads::isTrashed(const QString& id) { return qen::isTrashed(id); }

bool content_reads::isArchived(const QString& id) { return qen::isArchived(id); }

QStringList content_reads::folderChildren(const QString& folderId) { return qen::folderChildren(folderId); }

QString content_reads::noteText(const QString& id) { return qen::noteText(id); }

std::optional<QString> content_reads::cardFront(const QString& deckId, const QString& cardId) {
  return qen::cardFront(deckId, cardId);
}

std::optional<QString> content_reads::cardBack(const QString& deckId, const QString& cardId) {
  return qen::cardBack(deckId, cardId);
}

int content_reads::sketchPageCount(const QString& id) { return int(qen::sketchPageCount(id)); }

std::optional<QString> content_reads::sketchPageSettings(const QString& id, int page) {
  return qen::sketchPageSettings(id, page);
}

QString content_reads::sketchPageText(const QString& id, int page) { return qen::sketchPageText(id, page); }
