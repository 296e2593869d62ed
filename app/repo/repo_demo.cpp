// Demo sandbox documents: made from the published demo material, never
// saved, uploaded or listed, reset when their screen closes and removed
// with the demo screen. The publisher's folder becomes that material.
#include "repo/repo_demo.h"

#include <stdexcept>

#include "base/clock.h"
#include "base/doc_kinds.h"
#include "bridge/qen.h"
#include "drive/drive_storage.h"
#include "platform/media_store_io.h"
#include "repo/demo.h"
#include "repo/media_refs.h"
#include "repo/repo_internal.h"
#include "tasks/task_fields.h"

namespace {

using doc_kinds::kFlashcards;
using doc_kinds::kFolder;
using doc_kinds::kSketchpad;
using doc_kinds::kTaskList;

// Builds one document and, for a folder, its children first. An id that is already a sandbox
// document or exists is skipped, which also ends the recursion for a folder inside itself, as the
// id is marked before the children are visited. Both parameters are references, so the caller must
// keep them alive until the task ends.
QCoro::Task<> buildFromPreview(const DocPreview& preview, int& count) {
  const QString id = preview.summary.id;
  if (Repo::isDemoDoc(id) || qen::docExists(id)) co_return;
  try {
    // Marked first, so that no write below counts as an edit of the user's.
    Repo::_state._demoSandboxIds.insert(id);
    const double now = repo::nowMs();
    qen::createDoc(id, preview.summary.kind, now);
    qen::setDocTitle(id, preview.summary.title, now);
    if (!preview.color.isEmpty()) qen::setDocColor(id, preview.color, now);
    const QString& kind = preview.summary.kind;
    if (kind == kTaskList) {
      for (qsizetype i = 0; i < preview.tasks.size(); ++i) {
        const TaskLine& line = preview.tasks[i];
        // Skipped lines still use up their index: with a ghost at 1, the ids end in -t0 and -t2.
        if (line.ghost) continue;
        const QString taskId = id + QStringLiteral("-t") + QString::number(i);
        qen::taskAdd(id, taskId, line.text, now);
        qen::taskSetField(id, taskId, task_fields::kOrder, QString::number(double(i) * 60000 + now, 'g', 17),
                          now);
        if (line.sub) qen::taskSetField(id, taskId, task_fields::kSub, QStringLiteral("1"), now);
        if (line.done) qen::taskSetCompleted(id, taskId, true, now);
      }
    } else if (kind == kFlashcards) {
      // A card beyond the end of cardBacks gets an empty back.
      for (qsizetype i = 0; i < preview.cards.size(); ++i)
        qen::cardAdd(id, id + QStringLiteral("-c") + QString::number(i), preview.cards[i],
                     i < preview.cardBacks.size() ? preview.cardBacks[i] : QString(), now);
    } else if (kind == kSketchpad) {
      // The settings, text and strokes below go to page 0, so it has to exist first.
      if (qen::sketchPageCount(id) == 0) qen::sketchAddPage(id, now);
      if (preview.sketchSettings && !preview.sketchSettings->isEmpty())
        qen::sketchSetPageSettings(id, 0, *preview.sketchSettings, now);
      if (!preview.sketchText.isEmpty()) qen::sketchSetPageText(id, 0, preview.sketchText, now);
      for (const QString& stroke : preview.strokes.texts()) qen::sketchAddStroke(id, 0, stroke, now);
    } else if (kind == kFolder) {
      for (const DocPreview& child : preview.childPreviews) {
        co_await buildFromPreview(child, count);
        // A child whose build failed before it was created is not linked; one that existed
        // beforehand is.
        if (qen::docExists(child.summary.id)) qen::folderAddChild(id, child.summary.id, repo::nowMs());
      }
    } else if (preview.note && !preview.note->isEmpty()) {
      qen::noteSetText(id, *preview.note, now);
    }
    // Taken after the last write, so the snapshot holds the finished document. A build that throws
    // gets no snapshot and is not counted.
    if (const std::optional<QByteArray> bytes = qen::docExport(id))
      Repo::_state._demoPristine.insert(id, *bytes);
    ++count;
  } catch (const std::exception&) {
    // The document's build ends here; its id stays a sandbox id.
  }
}

using DocBytes = QList<std::pair<QString, QByteArray>>;

bool listable(const QString& id) { return qen::docExists(id) && !qen::isTrashed(id); }

// A folder's documents go in once each, so a folder listed twice or inside
// itself ends the walk.
void collect(const QString& id, DocBytes& docs, QSet<QString>& collected) {
  if (collected.contains(id)) return;
  // A document that cannot be exported is left out together with whatever lies below it.
  const std::optional<QByteArray> bytes = qen::docExport(id);
  if (!bytes) return;
  collected.insert(id);
  docs.append({id, *bytes});
  if (qen::docKind(id) != kFolder) return;
  for (const QString& child : qen::folderChildren(id))
    if (listable(child)) collect(child, docs, collected);
}

// An empty file and a failed read both count as absent, so the caller has a single case to handle.
QCoro::Task<std::optional<QByteArray>> localBytes(const QString& id) {
  try {
    std::optional<QByteArray> bytes = co_await MediaStore::get(id);
    if (bytes && bytes->isEmpty()) bytes.reset();
    co_return bytes;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

QCoro::Task<std::optional<DemoPublication>> Repo::publishDemoFromFolder(QString folderId,
                                                                        ConfirmPublish confirm) {
  if (!driveConnected()) throw std::runtime_error("Sign in to Google Drive first");
  QList<DocPreview> tiles;
  DocBytes docs;
  QSet<QString> collected;
  // The folder's direct children become the tiles, while docs also takes in what lies deeper. The
  // folder itself is in neither.
  for (const QString& child : qen::folderChildren(folderId)) {
    if (!listable(child)) continue;
    tiles.append(_preview(child));
    collect(child, docs, collected);
  }
  if (tiles.isEmpty()) throw std::runtime_error("That folder has no tiles");

  // Each file goes in once, however many documents refer to it; files with the original prefix are
  // not published.
  OrderedSet<QString> media;
  for (const auto& doc : docs)
    for (const QString& file : _docMediaRefs(doc.first).files().values())
      if (!file.startsWith(media_refs::kOriginalPrefix)) media.insert(file);
  // The list of names shown for confirmation is the same one handed to each upload. Without a
  // confirm callback, or on a refusal, the result is nullopt and nothing has been uploaded.
  PublishConsent consent{{QStringLiteral("demo.json")}};
  for (const QString& id : media.values()) consent.names.append(DriveStorage::_publicMediaName(id));
  if (!confirm) co_return std::nullopt;
  auto asking = confirm(consent.names);
  if (!co_await std::move(asking)) co_return std::nullopt;

  demo::NamedTexts published;
  int skipped = 0;
  for (const QString& id : media.values()) {
    const bool transcript = id.startsWith(media_refs::kTranscriptPrefix);
    std::optional<QByteArray> bytes = co_await localBytes(id);
    // Missing files are fetched from Drive, except transcripts, whose absence is not counted as
    // skipped either.
    if (!bytes && !transcript) {
      try {
        auto fetching = fetchMedia(id);
        co_await std::move(fetching);
      } catch (const std::exception&) {
      }
      // The store is read again whether or not the fetch threw, so its contents alone decide.
      bytes = co_await localBytes(id);
    }
    if (!bytes) {
      if (!transcript) ++skipped;
      continue;
    }
    try {
      auto publishing = _driveCall<QString>([id, data = *bytes, consent](DriveStorage& drive) {
        return drive.publishPublicMedia(id, data, consent);
      });
      const QString fileId = co_await std::move(publishing);
      published.append({id, fileId});
    } catch (...) {
      // One failed upload does not end the publication: the failure is reported to _driveFailed,
      // and anything that throws in turn is dropped here.
      const std::exception_ptr failure = std::current_exception();
      try {
        _driveFailed(failure);
      } catch (...) {
      }
      if (!transcript) ++skipped;
    }
  }

  // The JSON follows the media because it contains their file ids. If its upload throws, the ids
  // and the publication time below are not saved.
  const qint64 ts = Clock::nowMs();
  const QString json = demo::demoTilesToJson(tiles, docs, published, ts);
  auto writing = _driveCall<QString>(
      [json, consent](DriveStorage& drive) { return drive.publishPublicJson(json, consent); });
  const QString fileId = co_await std::move(writing);
  demo::saveDemoFileId(fileId);
  demo::saveDemoFolderId(folderId);
  demo::markDemoPublished(ts);
  // Transcripts are left out of both numbers: three images and a transcript published, with one
  // image missing, give mediaShared 3 and skipped 1.
  DemoPublication result{fileId, 0, skipped};
  for (const auto& entry : published)
    if (!entry.first.startsWith(media_refs::kTranscriptPrefix)) ++result.mediaShared;
  co_return result;
}

QCoro::Task<int> Repo::materializeDemoDocs(QList<std::pair<QString, QByteArray>> docs) {
  int count = 0;
  for (const auto& [id, bytes] : docs) {
    try {
      // A sandbox document may be imported again, but an id that belongs to one of the user's
      // documents is left alone.
      const bool sandboxed = isDemoDoc(id);
      if (!sandboxed && qen::docExists(id)) continue;
      if (bytes.isEmpty()) continue;
      qen::docImport(id, bytes);
      // The core drops an update it cannot read; what is left then is no document.
      if (!qen::docKind(id)) {
        if (!sandboxed) qen::docRemove(id);
        continue;
      }
      // Marked only once the import has proved readable. The imported bytes themselves serve as
      // the pristine state.
      _state._demoSandboxIds.insert(id);
      _state._demoPristine.insert(id, bytes);
      ++count;
    } catch (const std::exception&) {
      // A bad entry is skipped alone.
    }
  }
  co_return count;
}

QCoro::Task<int> Repo::materializeDemoFromPreviews(QList<DocPreview> previews) {
  int count = 0;
  // The previews are held by value in this coroutine, so the references passed on stay valid
  // across the awaits.
  for (const DocPreview& preview : previews) co_await buildFromPreview(preview, count);
  co_return count;
}

QCoro::Task<> Repo::disposeDemoDocs(QStringList mediaIds) {
  // A copy, so the loop does not depend on the shared set staying unchanged while documents are
  // removed.
  const QSet<QString> sandbox = _state._demoSandboxIds;
  for (const QString& id : sandbox) {
    try {
      if (qen::docExists(id)) qen::docRemove(id);
    } catch (const std::exception&) {
    }
    // The marks go even when the removal failed, so that no save or upload is left pending for a
    // demo document.
    _state._dirty.remove(id);
    _state._remoteDirty.remove(id);
  }
  _state._demoSandboxIds.clear();
  _state._demoPristine.clear();
  // Only media that no document of the user refers to is the demo's own.
  QSet<QString> used;
  // Runs after the removals, since the demo's own documents would otherwise count their media as
  // in use. Both file ids and other references are gathered, because a media id may appear as
  // either.
  for (const QString& doc : qen::listDocIds()) {
    const MediaRefCollector refs = _docMediaRefs(doc);
    for (const QString& file : refs.fileIds.values()) used.insert(file);
    for (const QString& ref : refs.ids.values()) used.insert(ref);
  }
  for (const QString& mediaId : mediaIds) {
    if (used.contains(mediaId)) continue;
    try {
      // A file that cannot be removed does not keep the rest from being tried.
      co_await MediaStore::remove(mediaId);
    } catch (...) {
    }
  }
}
