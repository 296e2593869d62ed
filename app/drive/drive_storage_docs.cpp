// Document files, tombstones and the two preference files on Drive, and the
// one listing of the app's folders that a sync pass works from.
#include <algorithm>

#include "base/clock.h"
#include "base/give_way.h"
#include "base/off_thread.h"
#include "drive/drive_http.h"
#include "drive/drive_storage.h"
#include "platform/url_ids.h"

namespace {

using drive_http::appProperty;
using drive_http::urlOf;
using stored_json::memberText;

// Gives an empty string when the file has no parents array, an empty one, or a first entry that is
// not text; listDocsMeta then records no parent for the file.
QString firstParent(const ListedFile& file) {
  const stored_json::Value* parents = file.member(QStringLiteral("parents"));
  if (!parents || !parents->asArray() || parents->asArray()->empty()) return {};
  const QString* first = parents->asArray()->front().asString();
  return first ? *first : QString();
}

// The inverse of docFileName. The prefix takes 4 characters and the suffix 5, so "doc-ab.crdt" (11
// characters) gives mid(4, 2), "ab". The two cannot overlap, so the length is never negative.
std::optional<QString> docIdOfName(const QString& name) {
  if (!name.startsWith(QStringLiteral("doc-")) || !name.endsWith(QStringLiteral(".crdt")))
    return std::nullopt;
  return name.mid(4, name.size() - 9);
}

QString docFileName(const QString& docId) { return QStringLiteral("doc-") + docId + QStringLiteral(".crdt"); }

// The metadata body for _createMeta. The kind becomes the app property "k", which listDocsMeta
// reads back; tombstones and preference files pass none.
QByteArray fileMeta(const QString& name, const QString& parentId, const std::optional<QString>& kind) {
  stored_json::Writer body;
  body.beginObject().key(QStringLiteral("name")).string(name);
  body.key(QStringLiteral("parents")).beginArray().string(parentId).endArray();
  if (kind)
    body.key(QStringLiteral("appProperties"))
        .beginObject()
        .key(QStringLiteral("k"))
        .string(*kind)
        .endObject();
  body.endObject();
  return body.text().toUtf8();
}

}  // namespace

// Lists, looks for role folders not known yet, and starts over when it finds one. Only a listing
// that turned up no new folder goes on to the move plan and the result. Along the way it refreshes
// the remembered file ids that later uploads rely on.
QCoro::Task<DocsListing> DriveStorage::listDocsMeta() {
  for (;;) {
    const QString scope = co_await _inFolders(true);
    const QList<ListedFile> files =
        co_await _listAll(scope + QStringLiteral(" and trashed = false"),
                          QStringLiteral("id,name,size,modifiedTime,createdTime,appProperties,parents"));
    const QString rootId = co_await _folder();
    bool newDir = false;
    Stopwatch slice;
    for (const ListedFile& file : files) {
      co_await giveWayAfter(slice, kSliceMs);
      const stored_json::Value* parents = file.member(QStringLiteral("parents"));
      // Checks all the parents, not just the first, because a role folder counts as soon as the
      // root is one of them.
      bool inRoot = false;
      if (parents && parents->asArray())
        for (const stored_json::Value& parent : *parents->asArray())
          inRoot = inRoot || stored_json::stringOr(&parent) == rootId;
      // No early exit here: one pass notes all new folders, so a single further listing can cover
      // them.
      if (inRoot && !appProperty(file, QStringLiteral("qenDir")).isEmpty() && _noteDir(file)) newDir = true;
    }
    if (newDir) {
      // Another device made role folders: follow it and list them too.
      layout = std::max(layout, 2);
      // The listing in hand was searched without the new folders, so it is dropped. The loop ends
      // because _noteDir returns true only for a folder not yet among the app's.
      continue;
    }
    QCoro::Task<> planning = _noteMisplaced(files);
    co_await std::move(planning);

    DocsListing listing;
    OrderedMap<QString, QList<ListedFile>> groups;
    for (const ListedFile& file : files) {
      co_await giveWayAfter(slice, kSliceMs);
      const QString parent = firstParent(file);
      // Recorded before the stray check, so files in stray roots are covered too. _uploadMedia
      // compares this parent with its target to decide on a move.
      if (!parent.isEmpty()) _parentIds.insert(memberText(file, QStringLiteral("id")), parent);
      const QString name = memberText(file, QStringLiteral("name"));
      const QString id = memberText(file, QStringLiteral("id"));
      const DriveFileStamp stamp{id, memberText(file, QStringLiteral("modifiedTime"))};
      // Documents in a stray root are reported apart and stay out of docs, dupes and the
      // remembered ids, so uploads do not go to them. A tombstone there counts like any other.
      if (_strayRoots.contains(parent)) {
        if (name.startsWith(QStringLiteral("tomb-"))) {
          listing.tombs.insert(name.mid(5));
        } else if (const auto docId = docIdOfName(name)) {
          QList<DriveFileStamp> found =
              listing.strays.find(*docId) ? *listing.strays.find(*docId) : QList<DriveFileStamp>();
          found.append(stamp);
          listing.strays.set(*docId, found);
        }
        continue;
      }
      if (name == u"tileprefs.json") {
        // When several files bear this name, the last one listed is remembered, and _putPrefs then
        // writes to that one.
        _tilePrefsFileId = id;
        listing.prefs = stamp;
      } else if (name == u"cardprefs.json") {
        _cardPrefsFileId = id;
        listing.cardPrefs = stamp;
      } else if (name.startsWith(QStringLiteral("tomb-"))) {
        listing.tombs.insert(name.mid(5));
      } else if (const auto docId = docIdOfName(name)) {
        // Only collected here, because the choice among several files of one document needs all of
        // them.
        QList<ListedFile> group = groups.find(*docId) ? *groups.find(*docId) : QList<ListedFile>();
        group.append(file);
        groups.set(*docId, group);
      }
    }
    for (const auto& [docId, group] : groups) {
      co_await giveWayAfter(slice, kSliceMs);
      QList<ListedFile> sorted = group;
      // The oldest file wins, and the smaller id on a tie, so the choice does not depend on reply
      // order. With files created at 100 and 200, the first is chosen and the second goes to
      // dupes.
      std::stable_sort(sorted.begin(), sorted.end(), [](const ListedFile& a, const ListedFile& b) {
        if (drive_http::createdOf(a) != drive_http::createdOf(b))
          return drive_http::createdOf(a) < drive_http::createdOf(b);
        return memberText(a, QStringLiteral("id")) < memberText(b, QStringLiteral("id"));
      });
      const ListedFile& chosen = sorted.front();
      if (sorted.size() > 1) {
        QStringList dropped;
        for (qsizetype i = 1; i < sorted.size(); ++i)
          dropped.append(memberText(sorted[i], QStringLiteral("id")));
        listing.dupes.set(docId, dropped);
      }
      const QString fileId = memberText(chosen, QStringLiteral("id"));
      // Lets the next putDoc write to the chosen file without searching by name.
      _docFileIds.insert(docId, fileId);
      const QString kind = appProperty(chosen, QStringLiteral("k"));
      // Tells an empty file from an unknown size: "0" gives 0, while text that is not a number, or
      // a negative one, gives -1.
      bool sized = false;
      const qint64 size = memberText(chosen, QStringLiteral("size")).toLongLong(&sized);
      listing.docs.set(docId, DriveDocEntry{fileId, kind.isEmpty() ? std::nullopt : std::optional(kind),
                                            memberText(chosen, QStringLiteral("modifiedTime")),
                                            sized && size >= 0 ? size : -1});
    }
    co_await off_thread::release(std::move(groups));
    co_return listing;
  }
}

// One chain per document: a second put waits for the first and finds its file, rather than both
// finding none and creating two. The lambda may hold references to the parameters because this
// coroutine's frame lives until the awaited chain is done.
QCoro::Task<> DriveStorage::putDoc(QString docId, QByteArray bytes, std::optional<QString> kind) {
  co_await _serial<void>(QStringLiteral("doc:") + docId,
                         [this, &docId, &bytes, &kind] { return _putDocOnce(docId, bytes, kind); });
}

// Tries the remembered file first, then a search by name, and creates a file only when both give
// nothing.
QCoro::Task<> DriveStorage::_putDocOnce(QString docId, QByteArray bytes, std::optional<QString> kind) {
  // Without a placeOf callback, or when it has no answer for the document, the role is "files".
  const QString role = (placeOf ? placeOf(docId) : std::nullopt).value_or(QStringLiteral("files"));
  std::optional<QString> target;
  // In layout 1 the target stays empty, so an upload to an existing file leaves it where it is.
  if (layout >= 2) target = co_await _parentFor(role);
  if (const auto known = _docFileIds.constFind(docId); known != _docFileIds.cend()) {
    const QString fileId = *known;
    // C++ forbids co_await inside a catch handler, so this flag carries the outcome to the search
    // below. Exceptions other than DriveError pass to the caller.
    bool gone = false;
    try {
      co_await _uploadMedia(fileId, bytes, target);
    } catch (const DriveError&) {
      // The remembered file was deleted or cannot be reached any more.
      gone = true;
    }
    if (!gone) co_return;
    _docFileIds.remove(docId);
  }
  const QString name = docFileName(docId);
  const std::optional<QString> found = co_await _findFile(name);
  if (found) {
    _docFileIds.insert(docId, *found);
    co_await _uploadMedia(*found, bytes, target);
    co_return;
  }
  // Still empty in layout 1, but a new file needs a parent in either layout.
  if (!target) target = co_await _parentFor(role);
  const QString fileId = co_await _createMeta(fileMeta(docFileName(docId), *target, kind));
  // Remembered before the content is sent: if that upload fails, the next put writes into this
  // file instead of creating another.
  _docFileIds.insert(docId, fileId);
  _parentIds.insert(fileId, *target);
  co_await _uploadMedia(fileId, bytes);
}

QCoro::Task<std::optional<QString>> DriveStorage::_findCoverOf(QString docId) {
  co_return co_await _findFile(QStringLiteral("cover-") + docId + QStringLiteral(".png"));
}

QCoro::Task<> DriveStorage::deleteDoc(const QString& docIdRef) {
  // Copied before the first co_await, since the caller's string may be gone when the coroutine
  // resumes.
  const QString docId = docIdRef;
  _docFileIds.remove(docId);
  std::optional<QString> cover;
  if (const auto known = _coverFileIds.constFind(docId); known != _coverFileIds.cend()) cover = *known;
  _coverFileIds.remove(docId);
  try {
    if (!cover) cover = co_await _findCoverOf(docId);
    if (cover) co_await deleteFilePermanently(*cover);
  } catch (const std::exception&) {
    // A cover left behind is only a picture; the document file must go.
  }
  const QString name = docFileName(docId);
  // Searched by name, as the remembered id was dropped above. Finding no file counts as deleted.
  const std::optional<QString> found = co_await _findFile(name);
  if (found) co_await deleteFilePermanently(*found);
}

// Downloads the documents one after another. A failed download ends the whole load, so the caller
// does not get a partial map.
QCoro::Task<DocBytesMap> DriveStorage::loadAll() {
  const QString q = co_await _inFolders() + QStringLiteral(" and trashed = false");
  const HttpResponse response = co_await http_io::send(
      "GET",
      urlOf(api() + QStringLiteral("/files?q=") + QString::fromLatin1(http_io::formComponent(q)) +
            QStringLiteral("&fields=files(id,name)&pageSize=1000")),
      _auth());
  _check(response);
  const auto reply = stored_json::parse(response.text());
  if (!reply) throw std::runtime_error("Drive reply is not JSON");
  DocBytesMap docs;
  const stored_json::Value* files = reply->member(QStringLiteral("files"));
  // A reply without the list raises an error, so it is not mistaken for an empty Drive; an empty
  // list gives an empty map.
  if (!files || !files->asArray())
    throw DriveError(QStringLiteral("Drive listing: no list of files in the reply"));
  const stored_json::Array listed = *files->asArray();
  for (const stored_json::Value& file : listed) {
    const auto docId = docIdOfName(memberText(file, QStringLiteral("name")));
    if (!docId) continue;
    const QString fileId = memberText(file, QStringLiteral("id"));
    _docFileIds.insert(*docId, fileId);
    docs.insert(*docId, co_await downloadFile(fileId));
  }
  co_return docs;
}

// Goes to the metadata address, not the upload one, so the document's content stays as it is.
QCoro::Task<> DriveStorage::setDocKindMeta(QString fileId, QString kind) {
  stored_json::Writer body;
  body.beginObject().key(QStringLiteral("appProperties")).beginObject().key(QStringLiteral("k")).string(kind);
  body.endObject().endObject();
  _check(co_await http_io::send(
      "PATCH",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, fileId)),
      drive_http::with(_auth(), "Content-Type", "application/json"), body.text().toUtf8()));
}

// A tombstone is a file without content whose name says it all. The chain makes the search and the
// creation one step per document, so repeated calls find the first call's file.
QCoro::Task<> DriveStorage::putTombstone(QString docId) {
  co_await _serial<void>(QStringLiteral("tomb:") + docId, [this, &docId]() -> QCoro::Task<> {
    const QString name = QStringLiteral("tomb-") + docId;
    const std::optional<QString> found = co_await _findFile(name);
    if (found) co_return;
    const QString parent = co_await _parentFor(QStringLiteral("system"));
    co_await _createMeta(fileMeta(name, parent, std::nullopt));
  });
}

QCoro::Task<> DriveStorage::removeTombstone(QString docId) {
  const auto found = co_await _findFile(QStringLiteral("tomb-") + docId);
  if (!found) co_return;
  const HttpResponse reply = co_await http_io::send(
      "DELETE",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, *found)),
      _auth());
  // 404 means the file went away after the search, which is the result wanted here.
  if (reply.status != 404) _check(reply);
}

QCoro::Task<QHash<QString, DocChecksum>> DriveStorage::_listChecksums() {
  // The name clause only narrows the search; docIdOfName below decides what is a document.
  const QString q = co_await _inFolders() + QStringLiteral(" and trashed = false and name contains ") +
                    _quoted(QStringLiteral("doc-"));
  QList<ListedFile> files = co_await _listAll(q, QStringLiteral("id,name,size,sha256Checksum,md5Checksum"));
  // Thousands of documents: turned into a map, and the listing freed, on a pool thread.
  auto collect = [files = std::move(files)] {
    QHash<QString, DocChecksum> out;
    for (const ListedFile& file : files) {
      const auto docId = docIdOfName(memberText(file, QStringLiteral("name")));
      if (!docId) continue;
      bool ok = false;
      qint64 size = memberText(file, QStringLiteral("size")).toLongLong(&ok);
      if (!ok) size = 0;
      // Keeps the largest file, and the first listed on a tie: with sizes 10, 30 and 30 the second
      // stays. A missing size counts as 0.
      if (const auto known = out.constFind(*docId); known != out.cend() && known->size >= size) continue;
      out.insert(*docId, DocChecksum{memberText(file, QStringLiteral("id")), _checksumKey(file), size});
    }
    return out;
  };
  // The lambda owns its files and captures no this, so the pool thread does not touch the
  // session's state.
  QCoro::Task<QHash<QString, DocChecksum>> collecting = off_thread::run(std::move(collect));
  QHash<QString, DocChecksum> sums = co_await std::move(collecting);
  co_return sums;
}

QCoro::Task<std::optional<QString>> DriveStorage::putTilePrefs(QString json) {
  co_return co_await _putPrefs(QStringLiteral("tileprefs.json"), _tilePrefsFileId, json);
}

QCoro::Task<std::optional<QString>> DriveStorage::putCardPrefs(QString json) {
  co_return co_await _putPrefs(QStringLiteral("cardprefs.json"), _cardPrefsFileId, json);
}

// fileId refers to the member that remembers this file, so a search or creation here spares the
// next call both.
QCoro::Task<std::optional<QString>> DriveStorage::_putPrefs(QString name, std::optional<QString>& fileId,
                                                            QString json) {
  std::optional<QString> id = fileId;
  if (!id) id = co_await _findFile(name);
  if (!id) {
    const QString parent = co_await _parentFor(QStringLiteral("system"));
    id = co_await _createMeta(fileMeta(name, parent, std::nullopt));
  }
  // Stored before the content is sent, so a retry after a failed upload reuses the file just
  // created.
  fileId = id;
  const HttpResponse reply = co_await http_io::send(
      "PATCH",
      urlOf(uploadApi() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, *id) +
            QStringLiteral("?uploadType=media&fields=modifiedTime")),
      drive_http::with(_auth(), "Content-Type", "application/json"), json.toUtf8());
  _check(reply);
  // The content is already stored at this point, so an unreadable reply yields no time rather than
  // an error.
  const auto parsed = stored_json::parse(reply.text());
  const QString modified = parsed ? memberText(*parsed, QStringLiteral("modifiedTime")) : QString();
  if (modified.isEmpty()) co_return std::nullopt;
  co_return modified;
}

// Covers the root and the role folders but not the stray roots, as _inFolders is called without
// strays.
QCoro::Task<QStringList> DriveStorage::listTrashedAppFiles() {
  const QString scope = co_await _inFolders();
  const QList<ListedFile> files =
      co_await _listAll(scope + QStringLiteral(" and trashed = true"), QStringLiteral("id"));
  QStringList ids;
  for (const ListedFile& file : files) ids.append(memberText(file, QStringLiteral("id")));
  co_return ids;
}
