// The media references of a document as the repository reads them from the
// core, the memo of them, their rewriting, and the readable names of media
// files on Drive.
#include "base/doc_kinds.h"
#include "bridge/qen.h"
#include "repo/media_refs.h"
#include "repo/repo_internal.h"

namespace {

using doc_kinds::kFlashcards;
using doc_kinds::kSketchpad;
const QString kAtts = QStringLiteral("atts");
const QString kRefImages = QStringLiteral("images");

// Kinds outside these two, the sketchpad and the flashcards get no branch of their own below, so
// just their atts property is looked at.
bool hasNoteTexts(const QString& kind) { return kind == doc_kinds::kNote || kind == doc_kinds::kTaskList; }

// A document whose kind the core cannot tell is handled as a note.
QString kindOf(const QString& id) { return qen::docKind(id).value_or(doc_kinds::kNote); }

}  // namespace

// Reads straight from the core, past the memo. The places visited here and in _remapDocMedia must
// stay the same: a place read here but not rewritten there would keep an old id after a merge and
// go on referencing a file queued for deletion.
MediaRefCollector Repo::_docMediaRefs(const QString& id) {
  MediaRefCollector refs;
  const QString kind = kindOf(id);
  if (kind != kFlashcards) refs.taskCell(qen::noteProp(id, kAtts));
  if (kind == kSketchpad) {
    refs.recordings(qen::sketchRecordings(id));
    const quint32 pages = qen::sketchPageCount(id);
    for (quint32 page = 0; page < pages; ++page)
      refs.sketchPage(qen::sketchPageSettings(id, page).value_or(QString()));
  } else if (hasNoteTexts(kind)) {
    refs.noteImages(qen::noteProp(id, kRefImages));
    refs.recordings(qen::noteRecordings(id));
    const QStringList columns = qen::tasklistColumns(id);
    // Without columns there are no cells to read, so the task ids are not even asked for.
    if (!columns.isEmpty()) {
      for (const QString& task : qen::taskIds(id)) {
        for (const QString& column : columns)
          refs.taskCell(qen::taskField(id, task, column).value_or(QString()));
      }
    }
  } else if (kind == kFlashcards) {
    for (const QString& card : qen::cardIds(id)) refs.cardMedia(qen::cardMedia(id, card));
  }
  return refs;
}

// The memo holds while the document's updated time is unchanged. A writer that keeps the old time,
// as _markRemoved does, leaves the memo standing, which is right there because the removal marks
// are not among the places _docMediaRefs reads. A write that changes references must carry a new
// time.
MediaRefCollector Repo::_refsOf(const QString& id) {
  const double updated = qen::docUpdatedMs(id);
  const auto it = _state._media.refsMemo.constFind(id);
  if (it != _state._media.refsMemo.cend() && it->first == updated) return it->second;
  MediaRefCollector refs = _docMediaRefs(id);
  _state._media.refsMemo.insert(id, {updated, refs});
  return refs;
}

void Repo::_remapDocMedia(const QString& id, const MediaIdMap& map) {
  if (map.isEmpty()) return;
  // One time serves all writes of this call, so the rewritten fields of a document agree on when
  // they changed.
  const double now = repo::nowMs();
  const QString kind = kindOf(id);
  if (kind != kFlashcards) {
    // A remap that hands back no value means no write, so fields without a replaced id keep their
    // stored value and time.
    if (const auto atts = MediaRemap::taskCell(qen::noteProp(id, kAtts), map))
      qen::noteSetProp(id, kAtts, *atts, now);
  }
  if (kind == kSketchpad) {
    if (const auto recs = MediaRemap::recordings(qen::sketchRecordings(id), map))
      qen::sketchSetRecordings(id, *recs, now);
    const quint32 pages = qen::sketchPageCount(id);
    for (quint32 page = 0; page < pages; ++page) {
      const auto settings = qen::sketchPageSettings(id, page);
      // A page without settings is skipped rather than written as an empty string.
      if (!settings) continue;
      if (const auto changed = MediaRemap::sketchPage(*settings, map))
        qen::sketchSetPageSettings(id, page, *changed, now);
    }
  } else if (hasNoteTexts(kind)) {
    if (const auto images = MediaRemap::noteImages(qen::noteProp(id, kRefImages), map))
      qen::noteSetProp(id, kRefImages, *images, now);
    if (const auto recs = MediaRemap::recordings(qen::noteRecordings(id), map))
      qen::noteSetRecordings(id, *recs, now);
    const QStringList columns = qen::tasklistColumns(id);
    for (const QString& task : columns.isEmpty() ? QStringList() : qen::taskIds(id)) {
      for (const QString& column : columns) {
        const auto field = qen::taskField(id, task, column);
        if (!field) continue;
        if (const auto changed = MediaRemap::taskCell(*field, map))
          qen::taskSetField(id, task, column, *changed, now);
      }
    }
  } else if (kind == kFlashcards) {
    for (const QString& card : qen::cardIds(id)) {
      if (const auto changed = MediaRemap::cardMedia(qen::cardMedia(id, card), map))
        qen::cardSetMedia(id, card, *changed, now);
    }
  }
}

std::optional<QString> Repo::_driveName(const QString& mediaId, const std::optional<QString>& owner,
                                        const QHash<QString, QString>* folderOf) {
  if (!owner || !qen::docExists(*owner)) return std::nullopt;
  std::optional<QString> folder;
  if (folderOf) {
    // When the caller passes a map, a miss means the document has no folder; parentFolderOf is not
    // asked as a second source.
    if (const auto it = folderOf->constFind(*owner); it != folderOf->cend()) folder = *it;
  } else {
    folder = parentFolderOf(*owner);
  }
  std::optional<QString> folderTitle;
  if (folder && qen::docExists(*folder)) folderTitle = qen::docTitle(*folder);
  const MediaRefCollector refs = _refsOf(*owner);
  // The label points into refs, so that local copy has to live until the name is built.
  const QString* label = refs.names.find(mediaId);
  return mediaDriveName(folderTitle, label ? std::optional(*label) : std::nullopt, qen::docTitle(*owner));
}
