/*
 * Talks to Drive's REST interface: it finds or creates the app's root folder, searches inside it,
 * and lists, uploads, downloads and deletes files. A search starts with _inFolders, which awaits
 * _folder; the first such call runs _root and fills the shared state of root id, layout, role
 * folders and stray roots. Requests take their token from _auth, and _check turns a refusal into a
 * DriveError whose text other methods search for known causes. _settled and _dropWhenDone maintain
 * the chains that keep operations with the same key in order.
 */
#include "drive/drive_storage.h"

#include <QtCore/QDateTime>
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/clock.h"
#include "base/off_thread.h"
#include "drive/drive_http.h"
#include "platform/url_ids.h"

namespace {

using drive_http::appProperty;
using drive_http::urlOf;
using drive_http::with;
using stored_json::memberText;

// The values of qenDir that _noteDir accepts. A folder with any other value is neither searched
// nor written to, and callers of _mediaFolder must use one of these words to get a folder other
// than the root.
const QStringList kRoleKeys{QStringLiteral("files"), QStringLiteral("trash"),  QStringLiteral("archive"),
                            QStringLiteral("media"), QStringLiteral("covers"), QStringLiteral("backups"),
                            QStringLiteral("system")};

// The reply parsed as JSON; a reply that is not JSON is an error of its own, not a DriveError: an
// upload whose reply is garbled did not find its file gone.
stored_json::Value replyJson(const HttpResponse& response) {
  auto value = stored_json::parse(response.text());
  if (!value) throw std::runtime_error("Drive reply is not JSON");
  return *value;
}

// The files of a listing reply. A reply without a list of them was not
// read, and must not pass for an empty folder.
const stored_json::Array& filesOf(const stored_json::Value& reply) {
  // The result refers into the given reply, so callers keep the parsed reply in a variable for as
  // long as they use the list.
  const stored_json::Value* files = reply.member(QStringLiteral("files"));
  if (!files || !files->asArray())
    throw DriveError(QStringLiteral("Drive listing: no list of files in the reply"));
  return *files->asArray();
}

// One page of a listing: its files and the token of the next page, none on the last one.
struct ListingPage {
  // Why the page could not be read, empty when it could. The failure travels as text out of the
  // pool thread, and pageOf throws it as a DriveError.
  QString error;
  stored_json::Array files;
  std::optional<QString> nextToken;
};

// Works on its argument alone and touches no shared state, which is what lets it run on another
// thread.
ListingPage readPage(const QString& text) {
  const std::optional<stored_json::Value> reply = stored_json::parse(text);
  if (!reply) return {QStringLiteral("Drive reply is not JSON"), {}, {}};
  ListingPage page;
  try {
    page.files = filesOf(*reply);
  } catch (const DriveError& error) {
    return {QString::fromUtf8(error.what()), {}, {}};
  }
  const stored_json::Value* token = reply->member(QStringLiteral("nextPageToken"));
  // A missing, null or empty token means the last page. A token of another type is an error,
  // because taking it for the end would pass off a cut listing as complete.
  if (token && !token->isNull()) {
    if (!token->asString()) return {QStringLiteral("Drive listing: the page token is not a text"), {}, {}};
    if (!token->asString()->isEmpty()) page.nextToken = *token->asString();
  }
  return page;
}

// A listing page of a thousand files is read on a pool thread, so that it does not hold the UI thread.
QCoro::Task<ListingPage> pageOf(const HttpResponse& response) {
  // The text is taken out before the switch of threads, so the worker never touches the response.
  const auto read = [text = response.text()] { return readPage(text); };
  QCoro::Task<ListingPage> reading = off_thread::run(read);
  ListingPage page = co_await std::move(reading);
  if (!page.error.isEmpty()) throw DriveError(page.error);
  co_return page;
}

// Oldest first. The times are compared as text, which works because Drive writes them in one fixed
// form; a missing time is "~", which sorts after digits. The id breaks ties, so the order does not
// depend on how Drive listed the files.
void sortByCreation(QList<ListedFile>& files) {
  std::stable_sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
    const QString createdA = drive_http::createdOf(a);
    const QString createdB = drive_http::createdOf(b);
    if (createdA != createdB) return createdA < createdB;
    return memberText(a, QStringLiteral("id")) < memberText(b, QStringLiteral("id"));
  });
}

}  // namespace

DriveStorage::DriveStorage(std::shared_ptr<DriveAuth> auth) : auth(std::move(auth)) {}

// Returns a reference, so assigning to it changes the host for all later requests; api and
// uploadApi read it anew on each call.
QString& DriveStorage::apiHost() {
  static QString host = QStringLiteral("https://www.googleapis.com");
  return host;
}

QString DriveStorage::api() { return apiHost() + QStringLiteral("/drive/v3"); }

QString DriveStorage::uploadApi() { return apiHost() + QStringLiteral("/upload/drive/v3"); }

// The token is read for each request, so a renewed one is used at once. Without a token the header
// is still sent, and the refusal comes back through _check.
HttpHeaders DriveStorage::_auth() const {
  return {{"Authorization", ("Bearer " + auth->accessToken.value_or(QString())).toUtf8()}};
}

// The wording matters to others: isNotFound looks for "Drive 404" at the start, and isStorageFull
// searches the reply's body, which is appended for that reason too.
void DriveStorage::_check(const HttpResponse& response) {
  if (response.status >= 200 && response.status <= 299) return;
  throw DriveError(QStringLiteral("Drive %1: ").arg(response.status) + response.text());
}

// One link of a chain: waits for the operation before it, then runs its own. Swallowing the error
// lets the next link start although this one failed.
QCoro::Task<> DriveStorage::_settled(SharedTask<> previous, std::function<QCoro::Task<>()> run) {
  co_await previous;
  try {
    co_await run();
  } catch (...) {
    // The error belongs to the operation's own caller.
  }
}

QCoro::Task<> DriveStorage::_dropWhenDone(std::shared_ptr<Chains> chains, QString key, ChainTail tail) {
  co_await tail.done;
  // The entry goes only if it is still this operation's own. If serial 7 ends while the map
  // already holds 8, removing it would let a newcomer start without waiting for 8.
  const auto it = chains->constFind(key);
  if (it != chains->cend() && it->serial == tail.serial) chains->remove(key);
}

QString DriveStorage::_quoted(const QString& value) {
  QString escaped = value;
  // Backslashes must be doubled first; in the other order the ones added before quotes would be
  // doubled too. The value it's becomes 'it\'s'.
  escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
  return u'\'' + escaped + u'\'';
}

// Gives the files of all pages or throws; a partial list is never returned, so callers may
// conclude from a file's absence.
QCoro::Task<QList<ListedFile>> DriveStorage::_listAll(QString q, QString fields) {
  http_io::Limits limits;
  limits.maxBodyBytes = kListingPageBytes;
  QList<ListedFile> files;
  // Holds each page token received. A token that comes back would make the loop run in circles, so
  // it ends the listing with an error.
  QSet<QString> seenTokens;
  std::optional<QString> pageToken;
  do {
    // Each finished page with a successor added one token, so the size equals the number of pages
    // read. The check comes before the request, which allows exactly kMaxListingPages pages.
    if (seenTokens.size() == kMaxListingPages)
      throw DriveError(QStringLiteral("Drive listing: more than %1 pages").arg(kMaxListingPages));
    // Once fields are named Drive returns nothing else, so nextPageToken has to be among them or
    // every listing would end after its first page.
    QString url = api() + QStringLiteral("/files?q=") + QString::fromLatin1(http_io::formComponent(q)) +
                  QStringLiteral("&fields=nextPageToken,files(") + fields + QStringLiteral(")&pageSize=1000");
    if (pageToken)
      url += QStringLiteral("&pageToken=") + QString::fromLatin1(http_io::formComponent(*pageToken));
    const HttpResponse response = co_await http_io::send("GET", urlOf(url), _auth(), {}, limits);
    _check(response);
    QCoro::Task<ListingPage> reading = pageOf(response);
    ListingPage page = co_await std::move(reading);
    for (stored_json::Value& file : page.files) files.append(std::move(file));
    pageToken = std::move(page.nextToken);
    if (pageToken && seenTokens.contains(*pageToken))
      throw DriveError(QStringLiteral("Drive listing: the page token came back again"));
    if (pageToken) seenTokens.insert(*pageToken);
  } while (pageToken);
  co_return files;
}

QCoro::Task<QString> DriveStorage::_folder() {
  // The quick way once the root is known. Until then callers go through the "root" key, so that
  // two of them do not search for or create the folder at the same time.
  if (_rootId) co_return QString(*_rootId);  // a copy: QCoro moves from lvalues
  co_return co_await _serial<QString>(QStringLiteral("root"), [this] { return _root(); });
}

QCoro::Task<QString> DriveStorage::_root() {
  // Asked again because an operation ahead in the chain may have found the root while this one
  // waited.
  if (_rootId) co_return QString(*_rootId);  // a copy: QCoro moves from lvalues
  // Takes folders directly under the user's Drive that carry the marker or one of two names. The
  // names are needed for folders that were never marked.
  QList<ListedFile> candidates = co_await _listAll(
      QStringLiteral("mimeType = '") + drive_http::kFolderMime +
          QStringLiteral(
              "' and 'root' in parents and trashed = false and (appProperties has { key='qenRoot' and "
              "value='1' } or name = 'Glimmerdown' or name = 'Marrowleaf')"),
      QStringLiteral("id,name,createdTime,appProperties"));
  if (candidates.isEmpty()) {
    stored_json::Writer body;
    body.beginObject()
        .key(QStringLiteral("name"))
        .string(QStringLiteral("Marrowleaf"))
        .key(QStringLiteral("mimeType"))
        .string(drive_http::kFolderMime);
    body.key(QStringLiteral("appProperties"))
        .beginObject()
        .key(QStringLiteral("qenRoot"))
        .string(QStringLiteral("1"))
        .key(QStringLiteral("qenLayout"))
        .string(QStringLiteral("2"));
    // Written in UTC and ISO form with milliseconds, like Drive's own creation times, since the
    // stray check below compares the two as text.
    body.key(QStringLiteral("qenRenamedAt"))
        .string(QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::UTC).toString(Qt::ISODateWithMs));
    body.endObject().endObject();
    const HttpResponse created =
        co_await http_io::send("POST", urlOf(api() + QStringLiteral("/files?fields=id")),
                               with(_auth(), "Content-Type", "application/json"), body.text().toUtf8());
    _check(created);
    // The new folder has no subfolders yet, so there is nothing to resolve and _mediaFolder falls
    // back to the root itself.
    layout = 2;
    _rootId = memberText(replyJson(created), QStringLiteral("id"));
    co_return QString(*_rootId);
  }
  // The oldest candidate becomes the root, so every run settles on the same one. From here the
  // list must not change, because root refers into it.
  sortByCreation(candidates);
  const ListedFile& root = candidates.front();
  const QString rootId = memberText(root, QStringLiteral("id"));
  bool layoutOk = false;
  // A root whose layout is missing or not a number counts as layout 1, for which no role folders
  // are looked up.
  const int rootLayout = appProperty(root, QStringLiteral("qenLayout")).toInt(&layoutOk);
  layout = layoutOk ? rootLayout : 1;
  const QString renamedAt = appProperty(root, QStringLiteral("qenRenamedAt"));
  // The other candidates are strays if they carry the marker, or if they have the older name and
  // were created after the root was renamed. A folder that merely shares a name is left out, so
  // its files are not taken for the app's.
  for (qsizetype i = 1; i < candidates.size(); ++i) {
    const ListedFile& other = candidates[i];
    const bool marked = appProperty(other, QStringLiteral("qenRoot")) == QStringLiteral("1");
    const bool renamedAway = !renamedAt.isEmpty() &&
                             memberText(other, QStringLiteral("name")) == QStringLiteral("Glimmerdown") &&
                             drive_http::createdOf(other) > renamedAt;
    if (marked || renamedAway) _strayRoots.insert(memberText(other, QStringLiteral("id")));
  }
  // The reply's status is not looked at and a failed request is swallowed, so the root is used
  // whether or not the mark was accepted.
  if (appProperty(root, QStringLiteral("qenRoot")) != QStringLiteral("1")) {
    try {
      co_await http_io::send(
          "PATCH",
          urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, rootId)),
          with(_auth(), "Content-Type", "application/json"), "{\"appProperties\":{\"qenRoot\":\"1\"}}");
    } catch (const std::exception&) {
      // Marking an older root is a courtesy for later searches.
    }
  }
  _rootId = rootId;
  if (layout >= 2) co_await _resolveDirs(rootId);
  co_return rootId;
}

QCoro::Task<> DriveStorage::_resolveDirs(QString rootId) {
  QList<ListedFile> folders =
      co_await _listAll(QStringLiteral("mimeType = '") + drive_http::kFolderMime + QStringLiteral("' and ") +
                            _quoted(rootId) + QStringLiteral(" in parents and trashed = false"),
                        QStringLiteral("id,createdTime,appProperties"));
  std::stable_sort(folders.begin(), folders.end(), [](const ListedFile& a, const ListedFile& b) {
    return drive_http::createdOf(a) < drive_http::createdOf(b);
  });
  for (const ListedFile& folder : folders) _noteDir(folder);
}

// Records a subfolder under its role and tells whether its id was new. Only one folder per role is
// written to, but duplicates go into _appDirs as well, so files in them are still found by
// searches.
bool DriveStorage::_noteDir(const ListedFile& folder) {
  const QString role = appProperty(folder, QStringLiteral("qenDir"));
  if (!kRoleKeys.contains(role)) return false;
  const QString id = memberText(folder, QStringLiteral("id"));
  // The smaller rank wins, which is the older folder, then the smaller id. A folder without a
  // creation time ranks as "~|" and its id, behind all that have one.
  const QString rank = drive_http::createdOf(folder) + u'|' + id;
  if (!_dirRank.contains(role) || rank < _dirRank.value(role)) {
    _dirIds.insert(role, id);
    _dirRank.insert(role, rank);
  }
  const bool added = !_appDirs.contains(id);
  _appDirs.insert(id);
  return added;
}

// Builds the clause that confines a search to the app's folders: the root, the role folders and,
// if asked for, the stray roots.
QCoro::Task<QString> DriveStorage::_inFolders(bool strays) {
  QStringList ids;
  // This await has to come first, because it fills _appDirs and _strayRoots, which are read next.
  ids.append(co_await _folder());
  ids.append(_appDirs.values());
  if (strays) ids.append(_strayRoots.values());
  QStringList terms;
  for (const QString& id : ids) terms.append(_quoted(id) + QStringLiteral(" in parents"));
  // Several terms need the parentheses, as callers append further conditions with "and", which
  // would otherwise bind to the last term alone. Two folders A and B give ('A' in parents or 'B'
  // in parents).
  if (terms.size() == 1) co_return terms[0];
  co_return u'(' + terms.join(QStringLiteral(" or ")) + u')';
}

QCoro::Task<std::optional<QString>> DriveStorage::_findFile(QString name) {
  const QString q = co_await _inFolders() + QStringLiteral(" and name = ") + _quoted(name) +
                    QStringLiteral(" and trashed = false");
  const HttpResponse response = co_await http_io::send(
      "GET",
      urlOf(api() + QStringLiteral("/files?q=") + QString::fromLatin1(http_io::formComponent(q)) +
            QStringLiteral("&fields=files(id)")),
      _auth());
  _check(response);
  const stored_json::Value reply = replyJson(response);
  const stored_json::Array& files = filesOf(reply);
  if (files.empty()) co_return std::nullopt;
  co_return memberText(files.front(), QStringLiteral("id"));
}

// Opens an upload session with the metadata, then sends the bytes in chunks to the address Drive
// names. The result is the id from the last reply, or nullopt when there are no bytes, since then
// no chunk is sent.
QCoro::Task<std::optional<QString>> DriveStorage::_uploadResumable(
    QByteArray method, QUrl url, QByteArray metadata, QByteArray bytes, QString mimeType,
    std::function<void(qint64, qint64)> onProgress) {
  const QByteArray type = mimeType.toUtf8();
  HttpHeaders headers = with(_auth(), "Content-Type", "application/json");
  headers.append({"X-Upload-Content-Type", type});
  headers.append({"X-Upload-Content-Length", QByteArray::number(bytes.size())});
  const HttpResponse opened = co_await http_io::send(method, url, headers, metadata);
  _check(opened);
  const QByteArray session = opened.header("Location");
  if (session.isEmpty()) throw DriveError(QStringLiteral("Drive resumable upload: no session URL"));
  // The chunks carry the document's bytes: they go to Drive's own host only.
  if (!http_io::sameOrigin(QUrl::fromEncoded(session), url))
    throw DriveError(QStringLiteral("Drive resumable upload: session URL refused: not on Drive"));

  std::optional<QString> fileId;
  const qint64 total = bytes.size();
  // Every chunk but the last has the full kChunkBytes. Drive wants such chunks in multiples of 256
  // KiB, so a new value has to remain one.
  for (qint64 first = 0; first < total; first += kChunkBytes) {
    const qint64 length = std::min(kChunkBytes, total - first);
    // Both ends of the range are inclusive. For 10 bytes in chunks of 4 the headers read 0-3/10,
    // 4-7/10 and 8-9/10.
    const QByteArray range = "bytes " + QByteArray::number(first) + '-' +
                             QByteArray::number(first + length - 1) + '/' + QByteArray::number(total);
    // No Authorization header here: the session address itself identifies the upload.
    const HttpHeaders chunkHeaders{{"Content-Type", type}, {"Content-Range", range}};
    const HttpResponse reply =
        co_await http_io::sendPart("PUT", QUrl::fromEncoded(session), chunkHeaders, bytes, first, length);
    // Drive answers 308 when a chunk has arrived and more are expected, which _check would treat
    // as an error.
    const bool passes = (reply.status >= 200 && reply.status <= 299) || reply.status == 308;
    if (!passes) throw DriveError(QStringLiteral("Drive upload %1: ").arg(reply.status) + reply.text());
    if (onProgress) onProgress(first + length, total);
    // Only the reply to the last chunk describes the finished file; the earlier ones have no JSON
    // to read.
    if (first + length == total) fileId = memberText(replyJson(reply), QStringLiteral("id"));
  }
  co_return fileId;
}

// Creates a file together with its content. Empty bytes end in the error below, because the upload
// then yields no id.
QCoro::Task<QString> DriveStorage::_createWith(QString parentId, QString name, QByteArray bytes,
                                               QString mimeType) {
  stored_json::Writer meta;
  meta.beginObject().key(QStringLiteral("name")).string(name);
  meta.key(QStringLiteral("parents")).beginArray().string(parentId).endArray();
  meta.key(QStringLiteral("mimeType")).string(mimeType).endObject();
  const std::optional<QString> id = co_await _uploadResumable(
      "POST", urlOf(uploadApi() + QStringLiteral("/files?uploadType=resumable&fields=id")),
      meta.text().toUtf8(), bytes, mimeType);
  if (!id || id->isEmpty())
    throw DriveError(QStringLiteral("Drive resumable upload: no file id for ") + name);
  co_return *id;
}

QCoro::Task<> DriveStorage::_uploadMedia(QString fileId, QByteArray bytes, std::optional<QString> moveTo) {
  const QString known = _parentIds.value(fileId);
  // A move needs the old parent for removeParents, so without a remembered one, or when the file
  // is already in place, just the content is sent.
  const bool moving = moveTo && !known.isEmpty() && known != *moveTo;
  const QString plain = uploadApi() + QStringLiteral("/files/") +
                        url_ids::segment(url_ids::IdKind::driveFile, fileId) +
                        QStringLiteral("?uploadType=media");
  const HttpHeaders headers = with(_auth(), "Content-Type", "application/octet-stream");
  if (!moving) {
    _check(co_await http_io::send("PATCH", urlOf(plain), headers, bytes));
    co_return;
  }
  const HttpResponse moved =
      co_await http_io::send("PATCH",
                             urlOf(plain + QStringLiteral("&addParents=") + http_io::percentEncoded(*moveTo) +
                                   QStringLiteral("&removeParents=") + http_io::percentEncoded(known)),
                             headers, bytes);
  // A 401 or 404 concerns the token or the file itself, and a plain upload would fail the same
  // way, so those go to _check. Other refusals, such as a 403, may be about the move alone.
  if (moved.status >= 400 && moved.status != 401 && moved.status != 404) {
    // The move was refused; the content still has to land.
    _parentIds.remove(fileId);
    _check(co_await http_io::send("PATCH", urlOf(plain), headers, bytes));
    co_return;
  }
  _check(moved);
  // Noted only after Drive accepted the move, so the remembered parent matches where the file is.
  _parentIds.insert(fileId, *moveTo);
}

QCoro::Task<QByteArray> DriveStorage::_downloadRanged(QString fileId, qint64 size,
                                                      std::function<void(qint64, qint64)> onProgress) {
  // Each range is received and copied into the buffer on the network thread:
  // megabytes a time, which would hold this thread for milliseconds.
  auto buffer = std::make_shared<QByteArray>(size, Qt::Uninitialized);
  // Counts the bytes that have landed. The buffer starts uninitialised, so it may be handed out
  // only when this reaches size; every other way out throws or returns the reply's own body.
  qint64 offset = 0;
  const QUrl url = urlOf(api() + QStringLiteral("/files/") +
                         url_ids::segment(url_ids::IdKind::driveFile, fileId) + QStringLiteral("?alt=media"));
  while (offset < size) {
    // The end is exclusive here but inclusive in the header: a size of 10 with chunks of 4 asks
    // for 0-3, 4-7 and 8-9.
    const qint64 end = std::min(offset + kChunkBytes, size);
    const QByteArray range = "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(end - 1);
    http_io::ReceivedPart part;
    try {
      auto receiving = http_io::receivePart(url, with(_auth(), "Range", range), buffer, offset);
      part = co_await std::move(receiving);
    } catch (const HttpReplyTooLarge&) {
      throw DriveError(QStringLiteral("Drive download ran past %1 bytes at %2").arg(size).arg(offset));
    }
    const HttpResponse& reply = part.response;
    // A 200 means the range was ignored and the whole file came, which is usable only for the
    // first request. Later it falls through to the error, as its bytes do not belong at this
    // offset.
    if (reply.status == 200 && offset == 0) co_return reply.body;
    if (reply.status != 206) throw DriveError(QStringLiteral("Drive download %1").arg(reply.status));
    if (part.landed < 0)
      throw DriveError(QStringLiteral("Drive download ran past %1 bytes at %2").arg(size).arg(offset));
    // A part shorter than asked is fine, since the next range starts where it ended. A part of
    // nothing would repeat the same request forever.
    if (part.landed == 0)
      throw DriveError(QStringLiteral("Drive download stalled at %1/%2").arg(offset).arg(size));
    offset += part.landed;
    if (onProgress) onProgress(offset, size);
  }
  QByteArray whole = std::move(*buffer);
  co_return whole;
}

QCoro::Task<QByteArray> DriveStorage::downloadFile(QString fileId, qint64 listedSize) {
  http_io::Limits limits;
  // The file may have grown since it was listed, but not without bound.
  if (listedSize >= 0) limits.maxBodyBytes = listedSize + listedSize / 4 + kDownloadSlackBytes;
  const HttpResponse reply = co_await http_io::send(
      "GET",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, fileId) +
            QStringLiteral("?alt=media")),
      _auth(), {}, limits);
  _check(reply);
  co_return reply.body;
}

QCoro::Task<> DriveStorage::deleteFilePermanently(QString fileId) {
  const HttpResponse reply = co_await http_io::send(
      "DELETE",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, fileId)),
      _auth());
  // A file already gone is the wanted outcome, so deleting twice is no error.
  if (reply.status == 404) co_return;
  _check(reply);
}

QCoro::Task<bool> DriveStorage::fileExists(QString fileId) {
  const HttpResponse reply = co_await http_io::send(
      "GET",
      urlOf(api() + QStringLiteral("/files/") + url_ids::segment(url_ids::IdKind::driveFile, fileId) +
            QStringLiteral("?fields=id,trashed")),
      _auth());
  if (reply.status == 404) co_return false;
  _check(reply);
  // A file in the trash counts as not existing. A reply without the trashed member counts as an
  // existing file.
  co_return !stored_json::boolOr(replyJson(reply).member(QStringLiteral("trashed")), false);
}

// Finds the reason Drive gives in the body of its refusal, which is part of the error's text.
bool DriveStorage::isStorageFull(const std::exception& error) {
  return QString::fromUtf8(error.what()).contains(QStringLiteral("storageQuotaExceeded"));
}

// The listed checksum with a letter for its kind, SHA-256 before MD5. _contentKey reads the letter
// to compute the matching digest. Without either checksum there is no key, and the content counts
// as unknown.
std::optional<QString> DriveStorage::_checksumKey(const ListedFile& file) {
  if (const QString sha = memberText(file, QStringLiteral("sha256Checksum")); !sha.isEmpty())
    return u's' + sha;
  if (const QString md5 = memberText(file, QStringLiteral("md5Checksum")); !md5.isEmpty()) return u'm' + md5;
  return std::nullopt;
}
