// DriveStorage's files that are not documents: media files, covers and the
// published demo files.
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <algorithm>

#include "drive/drive_http.h"
#include "drive/drive_storage.h"
#include "platform/url_ids.h"

namespace {

using drive_http::appProperty;
using drive_http::jsonOf;
using drive_http::urlOf;
using drive_http::with;
using stored_json::memberText;

// The type that media uploads declare for their content. Nothing here derives a type from the
// media itself, so every media file goes up under this one.
const QByteArray kOctetStream = "application/octet-stream";

// A file id as one path segment: ids come from replies, which are outside input.
QString queryUrl(const QString& q, const QString& fields) {
  // The query is form-encoded because it carries quotes, spaces and ids. The field list goes in as
  // it stands, so callers must pass text that is already fit for a URL, such as files(id,size). No
  // page token is asked for or followed, so a caller sees one page of matches.
  return DriveStorage::api() + QStringLiteral("/files?q=") + QString::fromLatin1(http_io::formComponent(q)) +
         QStringLiteral("&fields=") + fields;
}

// The integer value of a size text or number; fallback when it is neither.
qint64 sizeOf(const ListedFile& file, qint64 fallback) {
  // Drive writes a size as text in its JSON, so that form is tried first. The text "1048576" gives
  // 1048576, while "12x" fails the conversion and gives the fallback.
  const stored_json::Value* size = file.member(u"size");
  if (!size) return fallback;
  if (const QString* text = size->asString()) {
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? value : fallback;
  }
  if (const double* number = size->asNumber()) return qint64(*number);
  return fallback;
}

// The creation time in milliseconds since the epoch. A missing or unreadable time gives nullopt
// rather than 0, which would pass for a real time in 1970.
std::optional<qint64> mediaCreatedMs(const ListedFile& file) {
  const QDateTime created = QDateTime::fromString(memberText(file, u"createdTime"), Qt::ISODateWithMs);
  if (!created.isValid()) return std::nullopt;
  return created.toMSecsSinceEpoch();
}

// Turns the empty text that the JSON helpers give for a missing member back into "not there", so
// that an absent owner is not taken for an owner with an empty id.
std::optional<QString> optionalText(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional(text);
}

// A reply that is not JSON throws in jsonOf; JSON without a files array gives an empty list. The
// values are copied out because the parsed reply dies with this call.
QList<ListedFile> filesOf(const HttpResponse& response) {
  const stored_json::Value reply = jsonOf(response);
  const stored_json::Value* files = reply.member(u"files");
  if (!files || !files->asArray()) return {};
  return QList<ListedFile>(files->asArray()->begin(), files->asArray()->end());
}

// Recognises the text that _check writes for a 404, "Drive 404: " and the body. Rewording that
// message would silently turn off the second attempt in _putMediaBlob. A chunk refused during an
// upload reads "Drive upload 404" and does not match.
bool isNotFound(const std::exception& error) {
  return QString::fromUtf8(error.what()).startsWith(QStringLiteral("Drive 404"));
}

}  // namespace

// ---- names and clauses ----

QString DriveStorage::_mediaName(const QString& mediaId) {
  // This name is also the key of _mediaFiles. Its prefix of 6 characters and suffix of 4 are cut
  // off by number in _findMediaFile and _mediaIdOfListed, so the three have to change together.
  return QStringLiteral("media-") + mediaId + QStringLiteral(".bin");
}

QString DriveStorage::_coverName(const QString& docId) {
  return QStringLiteral("cover-") + docId + QStringLiteral(".png");
}

// Besides naming the file on Drive, this is the text the user's consent is checked against in
// publishPublicMedia.
QString DriveStorage::_publicMediaName(const QString& mediaId) {
  return QStringLiteral("demo-media-") + mediaId + QStringLiteral(".bin");
}

// Matches a file by its name or by its qenMedia property, so a file stored under a name of its own
// is found too. The outer parentheses keep the "or" from splitting the "and" clauses that callers
// put around it.
QString DriveStorage::_mediaIs(const QString& mediaId) {
  return QStringLiteral("(name = ") + _quoted(_mediaName(mediaId)) +
         QStringLiteral(" or appProperties has { key='qenMedia' and value=") + _quoted(mediaId) +
         QStringLiteral(" })");
}

// Builds the JSON for creating a media file and for copying one. Without a name the file gets the
// standard one; with another name the qenMedia property still ties it to its id. Owner and parent
// are left out of the JSON when they are not given.
QByteArray DriveStorage::_mediaMeta(const QString& mediaId, const std::optional<QString>& owner,
                                    const std::optional<QString>& name,
                                    const std::optional<QString>& parent) {
  stored_json::Writer meta;
  meta.beginObject().key(u"name").string(name.value_or(_mediaName(mediaId)));
  meta.key(u"appProperties").beginObject().key(u"qenMedia").string(mediaId).key(u"qenKind").string(u"media");
  if (owner) meta.key(u"qenOwner").string(*owner);
  meta.endObject();
  if (parent) meta.key(u"parents").beginArray().string(*parent).endArray();
  meta.endObject();
  return meta.text().toUtf8();
}

// The property goes first, since a file may carry a free name. The name is read only when the
// property is missing, and a file that fits neither has no media id.
std::optional<QString> DriveStorage::_mediaIdOfListed(const ListedFile& file) {
  if (const QString property = appProperty(file, u"qenMedia"); !property.isEmpty()) return property;
  const QString name = memberText(file, u"name");
  // Prefix and suffix take 10 characters together. "media-a1.bin" has 12, so mid(6, 2) gives "a1";
  // "media-.bin" has just 10 and is refused, because its id would be empty.
  if (name.startsWith(QStringLiteral("media-")) && name.endsWith(QStringLiteral(".bin")) && name.size() > 10)
    return name.mid(6, name.size() - 10);
  return std::nullopt;
}

// The folder of a role, or the root when the layout is older than 2 or no folder has that role.
// _folder has to be awaited before layout and _dirIds are read, because the search for the root is
// what fills them.
QCoro::Task<QString> DriveStorage::_mediaFolder(QString role) {
  const QString root = co_await _folder();
  if (layout >= 2 && _dirIds.contains(role)) co_return _dirIds.value(role);
  co_return root;
}

// The digest in the form _checksumKey gives a listed file: a letter for the algorithm, then lower
// case hex. The letter 's' means SHA-256 and any other means MD5, so the two keys can be compared
// as plain text.
QString DriveStorage::_contentKey(const QByteArray& bytes, QChar kind) {
  const auto algorithm = kind == u's' ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
  return kind + QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

// ---- finding ----

QCoro::Task<std::optional<DriveMediaFile>> DriveStorage::_findMediaFile(QString fileName) {
  // Undoes _mediaName: "media-a1.bin" gives "a1". The argument must have that form, as nothing
  // checks it here.
  const QString mediaId = fileName.mid(6, fileName.size() - 10);
  const QString q = co_await _inFolders(true) + QStringLiteral(" and ") + _mediaIs(mediaId) +
                    QStringLiteral(" and trashed = false");
  const HttpResponse response = co_await http_io::send(
      "GET", urlOf(queryUrl(q, QStringLiteral("files(id,size,sha256Checksum,md5Checksum)"))), _auth());
  _check(response);
  // The largest file wins: an empty leftover must not hide a copy with content.
  std::optional<DriveMediaFile> best;
  for (const ListedFile& file : filesOf(response)) {
    // A missing or negative size counts as 0. Of files with equal size the first one listed stays,
    // since only a strictly larger one replaces it.
    const DriveMediaFile found{memberText(file, u"id"), std::max<qint64>(0, sizeOf(file, 0)),
                               _checksumKey(file)};
    if (!best || found.size > best->size) best = found;
  }
  co_return best;
}

// ---- media ----

QCoro::Task<> DriveStorage::putMediaBlob(QString mediaId, QByteArray bytes, std::optional<QString> name,
                                         std::function<void(qint64, qint64)> progress,
                                         std::optional<QString> owner) {
  // Uploads, copies, restores and deletions for one media id all use this key, because each of
  // them reads and then changes the same file and the same _mediaFiles entry. The lambda holds
  // copies of its arguments, so it does not depend on this call's parameters.
  auto serial = _serial<bool>(QStringLiteral("media:") + mediaId, [=, this] {
    return _putMediaBlob(mediaId, bytes, name, progress, owner, false);
  });
  co_await std::move(serial);
}

// Makes Drive hold these bytes under the media id, uploading only when it must. It starts from the
// remembered file or a lookup, skips the upload when size and checksum agree, replaces the content
// of an existing file, and otherwise creates one.
QCoro::Task<bool> DriveStorage::_putMediaBlob(QString mediaId, QByteArray bytes, std::optional<QString> name,
                                              std::function<void(qint64, qint64)> progress,
                                              std::optional<QString> owner, bool retried) {
  const QString fileKey = _mediaName(mediaId);
  std::optional<DriveMediaFile> known;
  if (_mediaFiles.contains(fileKey)) known = _mediaFiles.value(fileKey);
  // A remembered file of the same length whose content is not known is looked up again.
  if (!known || (known->size == bytes.size() && !known->key)) known = co_await _findMediaFile(fileKey);
  // Same length is not same content (an edited transcript): the checksums decide.
  if (known && known->size == bytes.size() && known->key &&
      *known->key == _contentKey(bytes, known->key->front())) {
    // The first letter of the known key chose the digest to compute, so a key starting with 's'
    // was compared with the SHA-256 of the bytes. Remembering the entry with its key spares the
    // next identical call the lookup.
    _mediaFiles.insert(fileKey, *known);
    co_return true;
  }
  std::optional<QString> fileId;
  bool gone = false;
  try {
    if (!known) {
      const QString parent = co_await _mediaFolder(QStringLiteral("media"));
      fileId = co_await _uploadResumable(
          "POST", urlOf(uploadApi() + QStringLiteral("/files?uploadType=resumable")),
          _mediaMeta(mediaId, owner, name, parent), bytes, QString::fromLatin1(kOctetStream), progress);
    } else {
      // Replacing the content keeps the file id, and the empty metadata object leaves name, owner
      // and folder as they are. The name and owner arguments therefore count only when a file is
      // created.
      co_await _uploadResumable("PATCH",
                                urlOf(uploadApi() + QStringLiteral("/files/") +
                                      url_ids::segment(url_ids::IdKind::driveFile, known->id) +
                                      QStringLiteral("?uploadType=resumable")),
                                "{}", bytes, QString::fromLatin1(kOctetStream), progress);
      fileId = known->id;
    }
  } catch (const DriveError& error) {
    // Another attempt is made only if an existing file was being replaced, it turned out to be
    // gone, and this is the first try. Every other error goes to the caller.
    if (!known || retried || !isNotFound(error)) throw;
    // Only a flag is set here because C++ does not allow co_await inside a catch block; the retry
    // follows after it.
    gone = true;
  }
  if (gone) {
    // Without this the second attempt would find the same dead id in _mediaFiles. Passing true for
    // retried limits the whole to one repetition.
    _mediaFiles.remove(fileKey);
    co_return co_await _putMediaBlob(mediaId, bytes, name, progress, owner, true);
  }
  // The new content's checksum is not known from the upload, so the entry has no key and a later
  // put of equal length looks the file up again. An upload of no bytes creates no id to remember,
  // as no chunk was answered.
  if (fileId && !fileId->isEmpty())
    _mediaFiles.insert(fileKey, DriveMediaFile{*fileId, bytes.size(), std::nullopt});
  co_return true;
}

// Asks Drive for the file each time instead of using _mediaFiles, since the download is cut into
// ranges by the size found here. A file of size 0 counts as no media.
QCoro::Task<std::optional<QByteArray>> DriveStorage::getMediaBlob(
    QString mediaId, std::function<void(qint64, qint64)> progress) {
  const auto found = co_await _findMediaFile(_mediaName(mediaId));
  if (!found || found->size <= 0) co_return std::nullopt;
  co_return co_await _downloadRanged(found->id, found->size, progress);
}

QCoro::Task<bool> DriveStorage::copyMediaBlob(QString sourceId, QString targetId, std::optional<QString> name,
                                              std::optional<QString> owner) {
  // The copy is queued under the target's id, as that is the file it writes.
  auto serial = _serial<bool>(QStringLiteral("media:") + targetId,
                              [=, this] { return _copyMediaBlob(sourceId, targetId, name, owner); });
  co_return co_await std::move(serial);
}

// The remembered file, or else a lookup. What the lookup finds is not remembered here; the callers
// do that once they know the final state of the file.
QCoro::Task<std::optional<DriveMediaFile>> DriveStorage::_knownMediaFile(QString mediaId) {
  const QString fileKey = _mediaName(mediaId);
  if (_mediaFiles.contains(fileKey)) co_return _mediaFiles.value(fileKey);
  co_return co_await _findMediaFile(fileKey);
}

// Copies within Drive, so the bytes never pass through this machine. The result tells whether the
// target holds content: without a usable source it is true only if the target already had some.
QCoro::Task<bool> DriveStorage::_copyMediaBlob(QString sourceId, QString targetId,
                                               std::optional<QString> name, std::optional<QString> owner) {
  std::optional<DriveMediaFile> target = co_await _knownMediaFile(targetId);
  const std::optional<DriveMediaFile> source = co_await _knownMediaFile(sourceId);
  if (!source || source->size <= 0) co_return target && target->size > 0;
  // A target as large as the source is taken to be the finished copy and is kept.
  if (!target || target->size != source->size) {
    // The old target has to go first, because _findMediaFile prefers the largest file: an old one
    // of 900 bytes would hide a new copy of 500.
    if (target) co_await deleteFilePermanently(target->id);
    const QString parent = co_await _mediaFolder(QStringLiteral("media"));
    const HttpResponse copied = co_await http_io::send(
        "POST",
        urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, source->id) +
              QStringLiteral("/copy?fields=id")),
        with(_auth(), "Content-Type", "application/json"), _mediaMeta(targetId, owner, name, parent));
    _check(copied);
    const QString id = memberText(jsonOf(copied), u"id");
    // The copy was made but its id is not known, so the entry is dropped and the next use looks
    // the file up.
    if (id.isEmpty()) {
      _mediaFiles.remove(_mediaName(targetId));
      co_return true;
    }
    // A copy has the bytes of its source, so size and checksum are taken over without asking
    // Drive.
    target = DriveMediaFile{id, source->size, source->key};
  }
  _mediaFiles.insert(_mediaName(targetId), *target);
  co_return true;
}

QCoro::Task<> DriveStorage::restoreMediaFromBackup(QString blobFileId, QString mediaId,
                                                   std::optional<QString> owner) {
  auto serial = _serial<bool>(QStringLiteral("media:") + mediaId,
                              [=, this] { return _restoreMediaFromBackup(blobFileId, mediaId, owner); });
  co_await std::move(serial);
}

// Brings a media file back from its backup by copying it into the media folder. The backup file
// stays where it is.
QCoro::Task<bool> DriveStorage::_restoreMediaFromBackup(QString blobFileId, QString mediaId,
                                                        std::optional<QString> owner) {
  const std::optional<DriveMediaFile> target = co_await _knownMediaFile(mediaId);
  // A target with any content is left alone, so restoring never overwrites media and may be
  // repeated.
  if (target && target->size >= 1) co_return true;
  // An empty target left beside the copy could be found first and hide it.
  if (target) co_await deleteFilePermanently(target->id);
  const QString parent = co_await _mediaFolder(QStringLiteral("media"));
  const HttpResponse copied = co_await http_io::send(
      "POST",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, blobFileId) +
            QStringLiteral("/copy?fields=id,size")),
      with(_auth(), "Content-Type", "application/json"), _mediaMeta(mediaId, owner, std::nullopt, parent));
  _check(copied);
  const stored_json::Value reply = jsonOf(copied);
  // A reply without a size counts as 1 byte. With 0 the fresh copy would pass for an empty
  // leftover, and the next restore would delete it.
  _mediaFiles.insert(_mediaName(mediaId),
                     DriveMediaFile{memberText(reply, u"id"), sizeOf(reply, 1), std::nullopt});
  co_return true;
}

// Lists every copy with its owner, not just the largest that _findMediaFile would pick. A copy
// without the qenOwner property has no owner here.
QCoro::Task<QList<DriveMediaCopy>> DriveStorage::mediaCopiesOf(QString mediaId) {
  const QString q = co_await _inFolders(true) + QStringLiteral(" and ") + _mediaIs(mediaId) +
                    QStringLiteral(" and trashed = false");
  QList<DriveMediaCopy> copies;
  for (const ListedFile& file : co_await _listAll(q, QStringLiteral("id,appProperties"))) {
    copies.append(DriveMediaCopy{memberText(file, u"id"), optionalText(appProperty(file, u"qenOwner"))});
  }
  co_return copies;
}

QCoro::Task<> DriveStorage::deleteMediaCopies(QString mediaId, QStringList fileIds) {
  auto serial = _serial<bool>(QStringLiteral("media:") + mediaId,
                              [=, this] { return _deleteMediaCopies(mediaId, fileIds); });
  co_await std::move(serial);
}

QCoro::Task<bool> DriveStorage::_deleteMediaCopies(QString mediaId, QStringList fileIds) {
  // A file already gone is no error in deleteFilePermanently, so a deletion that stopped halfway
  // can be run again with the same ids.
  for (const QString& id : fileIds) co_await deleteFilePermanently(id);
  // The remembered file may be one of those just deleted, so the next use has to look for what is
  // left.
  _mediaFiles.remove(_mediaName(mediaId));
  co_return true;
}

QCoro::Task<QSet<QString>> DriveStorage::listOwnedMedia(QString docId) {
  const QString q = co_await _inFolders(true) +
                    QStringLiteral(" and appProperties has { key='qenOwner' and value=") + _quoted(docId) +
                    QStringLiteral(" } and trashed = false");
  // A set, because several copies of the same media may be listed for one document.
  QSet<QString> ids;
  for (const ListedFile& file : co_await _listAll(q, QStringLiteral("id,name,appProperties"))) {
    if (const auto id = _mediaIdOfListed(file)) ids.insert(*id);
  }
  co_return ids;
}

QCoro::Task<QList<DriveListedMedia>> DriveStorage::listMediaFiles() {
  const QString q = co_await _inFolders(true) +
                    QStringLiteral(
                        " and trashed = false and (name contains 'media-' or appProperties has { "
                        "key='qenKind' and value='media' })");
  QList<DriveListedMedia> files;
  for (const ListedFile& file : co_await _listAll(
           q, QStringLiteral("id,name,size,createdTime,appProperties,sha256Checksum,md5Checksum"))) {
    const auto id = _mediaIdOfListed(file);
    // The search is looser than the naming rule: a file called "media-list.txt" without a qenMedia
    // property can match the query but yields no id.
    if (!id) continue;
    files.append(DriveListedMedia{mediaCreatedMs(file), memberText(file, u"id"), *id, _checksumKey(file),
                                  optionalText(appProperty(file, u"qenOwner")), sizeOf(file, 0)});
  }
  co_return files;
}

// Reduces the listing to one file for each media id, by the rule of _findMediaFile: the largest
// wins and the first stays on a tie. Of copies with 0 and 700 bytes, the one with 700 is reported.
QCoro::Task<QHash<QString, DriveMediaChecksum>> DriveStorage::listMediaChecksums() {
  QHash<QString, DriveMediaChecksum> largest;
  for (const DriveListedMedia& file : co_await listMediaFiles()) {
    const auto known = largest.constFind(file.id);
    if (known == largest.cend() || file.size > known->size)
      largest.insert(file.id, DriveMediaChecksum{file.fileId, file.key, file.size});
  }
  co_return largest;
}

// ---- covers ----

QCoro::Task<std::optional<QString>> DriveStorage::_findCover(QString docId) {
  // Stray roots are left out of this search, unlike those for media. The inner parentheses keep
  // the "or" between name and property apart from the folder clause.
  const QString q = co_await _inFolders(false) + QStringLiteral(" and (name = ") +
                    _quoted(_coverName(docId)) +
                    QStringLiteral(" or appProperties has { key='qenCover' and value=") + _quoted(docId) +
                    QStringLiteral(" }) and trashed = false");
  const HttpResponse response =
      co_await http_io::send("GET", urlOf(queryUrl(q, QStringLiteral("files(id)"))), _auth());
  _check(response);
  const QList<ListedFile> files = filesOf(response);
  if (files.isEmpty()) co_return std::nullopt;
  co_return memberText(files.front(), u"id");
}

QCoro::Task<std::optional<QByteArray>> DriveStorage::getCover(QString docId) {
  std::optional<QString> id;
  if (_coverFileIds.contains(docId)) {
    id = _coverFileIds.value(docId);
  } else {
    id = co_await _findCover(docId);
  }
  // Finding no cover is not remembered, so a cover stored later from elsewhere is found by the
  // next call.
  if (!id) co_return std::nullopt;
  _coverFileIds.insert(docId, *id);
  const HttpResponse reply = co_await http_io::send(
      "GET",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, *id) +
            QStringLiteral("?alt=media")),
      _auth());
  // This has to come before _check, which would throw for a 404.
  if (reply.status == 404) co_return std::nullopt;
  _check(reply);
  // _putCover creates the file first and fills it afterwards, so a file without content is a cover
  // that never arrived.
  if (reply.body.isEmpty()) co_return std::nullopt;
  co_return reply.body;
}

QCoro::Task<> DriveStorage::putCover(QString docId, QByteArray png) {
  auto serial = _serial<bool>(QStringLiteral("cover:") + docId, [=, this] { return _putCover(docId, png); });
  co_await std::move(serial);
}

// Tries the remembered file first and falls back to a search, then to creating the file. The last
// upload stands outside the try block, so an error that persists there reaches the caller.
QCoro::Task<bool> DriveStorage::_putCover(QString docId, QByteArray png) {
  if (_coverFileIds.contains(docId)) {
    bool stale = false;
    try {
      co_await _uploadMedia(_coverFileIds.value(docId), png);
      co_return true;
    } catch (const DriveError&) {
      // Any DriveError counts as a sign that the remembered id is out of date, not just a 404.
      stale = true;
    }
    if (stale) _coverFileIds.remove(docId);
  }
  std::optional<QString> id = co_await _findCover(docId);
  if (!id) {
    stored_json::Writer body;
    body.beginObject().key(u"name").string(_coverName(docId));
    body.key(u"parents").beginArray().string(co_await _mediaFolder(QStringLiteral("covers"))).endArray();
    body.key(u"appProperties").beginObject().key(u"qenCover").string(docId).endObject().endObject();
    const HttpResponse created =
        co_await http_io::send("POST", urlOf(api() + QStringLiteral("/files?fields=id")),
                               with(_auth(), "Content-Type", "application/json"), body.text().toUtf8());
    _check(created);
    id = memberText(jsonOf(created), u"id");
  }
  // The id is remembered before the upload, so if that fails the next call fills this same file.
  _coverFileIds.insert(docId, *id);
  co_await _uploadMedia(*id, png);
  co_return true;
}

// ---- published demo files ----

QCoro::Task<> DriveStorage::_grantAnyone(QString fileId) {
  // Makes the file readable by everybody without signing in. Both publishing methods call it last,
  // when the content is in place.
  _check(co_await http_io::send(
      "POST",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, fileId) +
            QStringLiteral("/permissions")),
      with(_auth(), "Content-Type", "application/json"), "{\"role\":\"reader\",\"type\":\"anyone\"}"));
}

// The consent is checked before the first request, so a refusal leaves Drive untouched. An
// existing file gets new content under its old id, so whoever refers to that id keeps reading the
// current version.
QCoro::Task<QString> DriveStorage::publishPublicJson(QString json, PublishConsent consent) {
  if (!consent.covers(QStringLiteral("demo.json")))
    throw DriveError(QStringLiteral("publishing demo.json was not confirmed"));
  std::optional<QString> id = co_await _findFile(QStringLiteral("demo.json"));
  if (!id) {
    stored_json::Writer body;
    body.beginObject().key(u"name").string(u"demo.json");
    body.key(u"parents")
        .beginArray()
        .string(co_await _mediaFolder(QStringLiteral("system")))
        .endArray()
        .endObject();
    const HttpResponse created =
        co_await http_io::send("POST", urlOf(api() + QStringLiteral("/files?fields=id")),
                               with(_auth(), "Content-Type", "application/json"), body.text().toUtf8());
    _check(created);
    id = memberText(jsonOf(created), u"id");
  }
  _check(co_await http_io::send(
      "PATCH",
      urlOf(uploadApi() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, *id) +
            QStringLiteral("?uploadType=media")),
      with(_auth(), "Content-Type", "application/json"), json.toUtf8()));
  co_await _grantAnyone(*id);
  co_return *id;
}

// Uploads only when no file of that name exists or its size differs from the bytes given. The
// first file listed is the one used, and its id stays the same when its content is replaced.
QCoro::Task<QString> DriveStorage::publishPublicMedia(QString mediaId, QByteArray bytes,
                                                      PublishConsent consent) {
  const QString name = _publicMediaName(mediaId);
  if (!consent.covers(name))
    throw DriveError(QStringLiteral("publishing ") + name + QStringLiteral(" was not confirmed"));
  const QString q = co_await _inFolders(true) + QStringLiteral(" and name = ") + _quoted(name) +
                    QStringLiteral(" and trashed = false");
  const HttpResponse response =
      co_await http_io::send("GET", urlOf(queryUrl(q, QStringLiteral("files(id,size)"))), _auth());
  _check(response);
  const QList<ListedFile> found = filesOf(response);
  std::optional<QString> id;
  if (!found.isEmpty()) id = memberText(found.front(), u"id");
  const qint64 size = found.isEmpty() ? 0 : sizeOf(found.front(), 0);
  if (!id || size != bytes.size()) {
    if (!id) {
      stored_json::Writer meta;
      meta.beginObject().key(u"name").string(name);
      meta.key(u"parents")
          .beginArray()
          .string(co_await _mediaFolder(QStringLiteral("media")))
          .endArray()
          .endObject();
      id = co_await _uploadResumable(
          "POST", urlOf(uploadApi() + QStringLiteral("/files?uploadType=resumable&fields=id")),
          meta.text().toUtf8(), bytes, QString::fromLatin1(kOctetStream));
      // With no bytes to send there is no chunk and so no reply with an id. Stopping here keeps
      // the grant below from running on an empty id.
      if (!id || id->isEmpty())
        throw DriveError(QStringLiteral("Drive resumable upload: no file id for ") + name);
    } else {
      co_await _uploadResumable(
          "PATCH",
          urlOf(uploadApi() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, *id) +
                QStringLiteral("?uploadType=resumable")),
          "{}", bytes, QString::fromLatin1(kOctetStream));
    }
  }
  // Runs even when the upload was skipped, which completes an earlier publication that stopped
  // between upload and grant.
  co_await _grantAnyone(*id);
  co_return *id;
}
