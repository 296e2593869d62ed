/*
 * Keeps Drive files in memory and answers the files, upload and permission requests of the Drive
 * API from them. handle runs a test's intercept first, sorts out resumable chunks and anonymous
 * reads, checks the token, and then picks an operation by path, method and upload type. Those
 * operations work on files_, with metadata replies built by fileJson and times from nextStamp. A
 * resumable upload lives in sessions_ until its last byte arrives and only then touches files_.
 * Listing queries are turned by QueryParser into a predicate that is run over the files.
 */
#include "fake_drive.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <algorithm>
#include <stdexcept>

#include "base/stored_json.h"

namespace {

const QString kFolderMime = QStringLiteral("application/vnd.google-apps.folder");
const QString kFilesPath = QStringLiteral("/drive/v3/files");
const QString kUploadPath = QStringLiteral("/upload/drive/v3/files");

using Predicate = std::function<bool(const FakeDrive::File&)>;

// The query language of files.list, as far as the application uses it:
// terms joined by "and" and "or" (and before or), parentheses and "not".
class QueryParser {
 public:
  explicit QueryParser(const QString& text) : text_(text) {}

  // The whole text must be used up: a stray ")" after a valid term fails. An empty query fails
  // too, since unit finds no field name.
  Predicate parse() {
    Predicate whole = orExpr();
    if (!atEnd()) fail();
    return whole;
  }

 private:
  // list catches this exception and turns it into a 400 reply.
  [[noreturn]] static void fail() { throw std::invalid_argument("Invalid Value"); }

  void skipSpace() {
    while (at_ < text_.size() && text_[at_].isSpace()) ++at_;
  }
  bool atEnd() {
    skipSpace();
    return at_ >= text_.size();
  }
  // The next word or symbol, without taking it.
  QString peek() {
    skipSpace();
    if (at_ >= text_.size()) return {};
    // Words are read whole, so "order" is not mistaken for "or". Other characters come back one at
    // a time, and an empty result means the end of the text.
    if (text_[at_].isLetter()) {
      qsizetype end = at_;
      while (end < text_.size() && (text_[end].isLetterOrNumber() || text_[end] == u'_')) ++end;
      return text_.mid(at_, end - at_);
    }
    // Tested before the single character, or "!" would be taken alone and the comparison refused.
    if (text_.mid(at_, 2) == u"!=") return QStringLiteral("!=");
    return text_.mid(at_, 1);
  }
  QString take() {
    const QString next = peek();
    // peek has already moved past the spaces, so at_ stands on the token and its length is enough
    // to step over it.
    at_ += next.size();
    return next;
  }
  void expect(const QString& word) {
    if (take() != word) fail();
  }
  // Reads characters directly instead of through take, because spaces inside the quotes belong to
  // the value.
  QString string() {
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != u'\'') fail();
    ++at_;
    QString value;
    while (at_ < text_.size() && text_[at_] != u'\'') {
      // The character after a backslash is taken as it is, so 'it\'s' yields it's and the inner
      // quote doesn't end the string.
      if (text_[at_] == u'\\') ++at_;
      if (at_ >= text_.size()) fail();
      value += text_[at_++];
    }
    // The text ended before the closing quote.
    if (at_ >= text_.size()) fail();
    ++at_;
    return value;
  }

  // Precedence comes from the nesting: each side of "or" is a complete andExpr, so "a or b and c"
  // means a or (b and c).
  Predicate orExpr() {
    Predicate left = andExpr();
    while (peek() == u"or") {
      take();
      Predicate right = andExpr();
      // The captures must be copies: the locals are gone when the predicate runs, and left is
      // overwritten by this very assignment.
      left = [left, right](const FakeDrive::File& f) { return left(f) || right(f); };
    }
    return left;
  }
  Predicate andExpr() {
    Predicate left = unit();
    while (peek() == u"and") {
      take();
      Predicate right = unit();
      left = [left, right](const FakeDrive::File& f) { return left(f) && right(f); };
    }
    return left;
  }
  // Reads one term: a group in parentheses, a negation, or a single test on a file.
  Predicate unit() {
    const QString next = peek();
    if (next == u"(") {
      take();
      Predicate inner = orExpr();
      expect(QStringLiteral(")"));
      return inner;
    }
    if (next == u"not") {
      take();
      // Calls unit, not orExpr, so "not" covers just the next term: "not a and b" means (not a)
      // and b.
      Predicate inner = unit();
      return [inner](const FakeDrive::File& f) { return !inner(f); };
    }
    if (next == u"'") {
      // The quote was only peeked at, so string still finds it. The form is 'id' in parents.
      const QString id = string();
      expect(QStringLiteral("in"));
      expect(QStringLiteral("parents"));
      return [id](const FakeDrive::File& f) { return f.parents.contains(id); };
    }
    const QString field = take();
    if (field == u"trashed") {
      expect(QStringLiteral("="));
      const QString value = take();
      if (value != u"true" && value != u"false") fail();
      const bool wanted = value == u"true";
      return [wanted](const FakeDrive::File& f) { return f.trashed == wanted; };
    }
    if (field == u"appProperties") {
      expect(QStringLiteral("has"));
      expect(QStringLiteral("{"));
      expect(QStringLiteral("key"));
      expect(QStringLiteral("="));
      const QString key = string();
      expect(QStringLiteral("and"));
      expect(QStringLiteral("value"));
      expect(QStringLiteral("="));
      const QString value = string();
      expect(QStringLiteral("}"));
      // Key and value must match as a pair; a file with the same key and another value is left
      // out.
      return [key, value](const FakeDrive::File& f) { return f.appProperties.contains({key, value}); };
    }
    if (field != u"name" && field != u"mimeType") fail();
    const QString op = take();
    const QString value = string();
    const bool byName = field == u"name";
    // Both fields share the operators below; byName picks which one is read.
    const auto of = [byName](const FakeDrive::File& f) { return byName ? f.name : f.mimeType; };
    if (op == u"=") return [of, value](const FakeDrive::File& f) { return of(f) == value; };
    if (op == u"!=") return [of, value](const FakeDrive::File& f) { return of(f) != value; };
    // "contains" is accepted for names alone and is case-sensitive; with mimeType it falls through
    // to the failure.
    if (op == u"contains" && byName)
      return [of, value](const FakeDrive::File& f) { return of(f).contains(value); };
    fail();
  }

  QString text_;
  qsizetype at_ = 0;
};

// The member names inside "files(...)" of a list's field list.
QStringList listFields(const QString& fields) {
  const qsizetype open = fields.indexOf(QStringLiteral("files("));
  // Without a "files(" part the list stays empty, and the listed files come out as empty objects.
  if (open < 0) return {};
  const qsizetype close = fields.indexOf(u')', open);
  // 6 is the length of "files(". In "nextPageToken,files(id,name)" open is 14 and close 27, so 7
  // characters from 20 are taken: "id,name".
  return fields.mid(open + 6, close - open - 6).split(u',', Qt::SkipEmptyParts);
}

// The texts are quoted as JSON, since a message can hold an id from the request path. They are
// filled in by one arg call, so a "%3" inside the message isn't taken for a placeholder.
FakeResponse error(int status, const QString& reason, const QString& message) {
  return FakeResponse::json(
      status, QStringLiteral("{\"error\":{\"code\":%1,\"message\":%2,\"errors\":[{\"reason\":%3}]}}")
                  .arg(status)
                  .arg(stored_json::quote(message), stored_json::quote(reason)));
}

QStringList stringsOf(const stored_json::Value* value) {
  QStringList out;
  if (value && value->asArray())
    for (const stored_json::Value& item : *value->asArray()) out.append(stored_json::stringOr(&item));
  return out;
}

// Merges into the properties already there: a null value removes its key, and keys not mentioned
// stay. a=1, b=2 changed by {"a":null,"c":"3"} leaves b=2, c=3.
void setProperties(FakeDrive::File& file, const stored_json::Value* properties) {
  if (!properties || !properties->asObject()) return;
  for (const auto& [key, value] : *properties->asObject()) {
    // Dropping the old pair first keeps a single pair per key.
    file.appProperties.removeIf([&](const auto& pair) { return pair.first == key; });
    if (!value.isNull()) file.appProperties.append({key, stored_json::stringOr(&value)});
  }
}

}  // namespace

FakeDrive::FakeDrive() : http([this](const FakeRequest& request) { return handle(request); }) {}

QString FakeDrive::nextId() { return QStringLiteral("f%1").arg(++nextId_); }

QString FakeDrive::nextStamp() {
  // Whole-millisecond steps from a fixed start, so that every change sorts
  // after the one before, as Drive's own times do.
  if (!wallMs)
    return QDateTime::fromMSecsSinceEpoch(stampStartMs + ++stamps_, Qt::UTC).toString(Qt::ISODateWithMs);
  // Stays strictly rising even when the clock stands still or goes back: if the last stamp was
  // 5000 and the clock still reads 5000, the next is 5001.
  lastWallStamp_ = std::max(wallMs(), lastWallStamp_ + 1);
  return QDateTime::fromMSecsSinceEpoch(lastWallStamp_, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Returns the error reply when the new content doesn't fit, or nothing when it does. A replaced
// file's old size is given back first: with a quota of 100 and files of 60 and 30, the second may
// grow to 40 but not to 41. A negative quota means no limit.
std::optional<FakeResponse> FakeDrive::overQuota(const File* replaced, qint64 newSize) const {
  if (quotaBytes < 0) return std::nullopt;
  qint64 used = 0;
  // Trashed files are still in files_ and count as well.
  for (const File& f : files_) used += f.content.size();
  if (replaced) used -= replaced->content.size();
  if (used + newSize <= quotaBytes) return std::nullopt;
  return error(403, QStringLiteral("storageQuotaExceeded"),
               QStringLiteral("The user's Drive storage quota has been exceeded."));
}

// Sets no times; callers that want them fill them in beforehand, and fileJson leaves out the ones
// that are empty.
QString FakeDrive::add(File file) {
  if (file.id.isEmpty()) file.id = nextId();
  if (file.mimeType.isEmpty()) file.mimeType = QStringLiteral("application/octet-stream");
  files_.append(file);
  return file.id;
}

// The pointer leads into files_, so adding or removing a file can invalidate it. Look the file up
// again after such a change.
FakeDrive::File* FakeDrive::file(const QString& id) {
  for (File& f : files_)
    if (f.id == id) return &f;
  return nullptr;
}

QStringList FakeDrive::idsNamed(const QString& name) const {
  QStringList ids;
  for (const File& f : files_)
    if (f.name == name) ids.append(f.id);
  return ids;
}

QList<FakeRequest> FakeDrive::requestsTo(const QByteArray& method, const QString& prefix) const {
  QList<FakeRequest> found;
  for (const FakeRequest& request : http.requests)
    if (request.method == method && request.path.startsWith(prefix)) found.append(request);
  return found;
}

FakeResponse FakeDrive::handle(const FakeRequest& request) {
  if (intercept)
    if (auto own = intercept(request)) return *own;
  // Must come before the token check: a chunk is recognised by the upload_id of its session and
  // needs no Authorization header.
  if (request.method == "PUT" && request.path == kUploadPath) return chunk(request);
  const QByteArray bearer = request.header("Authorization");
  if (bearer.isEmpty() && request.method == "GET") {
    // An anonymous read with an API key sees only what anyone may read.
    const std::optional<QString> key = request.queryValue(QStringLiteral("key"));
    if (!key || !acceptedApiKeys.contains(*key))
      return error(403, QStringLiteral("forbidden"), QStringLiteral("API key not valid"));
    File* target = file(request.path.mid(kFilesPath.size() + 1));
    // grant writes this "type:role" text. A private file gets the same reply as a missing one.
    if (!target || !target->permissions.contains(u"anyone:reader"))
      return error(404, QStringLiteral("notFound"), QStringLiteral("File not found"));
    // An anonymous read returns the content even without alt=media.
    return getMedia(*target, request);
  }
  // 7 is the length of "Bearer ".
  if (!bearer.startsWith("Bearer ") || !acceptedTokens.contains(QString::fromUtf8(bearer.mid(7))))
    return error(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));

  const bool upload = request.path.startsWith(kUploadPath);
  const QString root = upload ? kUploadPath : kFilesPath;
  if (!request.path.startsWith(root))
    return error(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
  // Skips the slash after the root; the bare collection path gives an empty id.
  const QString id = request.path.mid(root.size() + 1);
  if (id.isEmpty()) {
    if (request.method == "GET" && !upload) return list(request);
    if (request.method == "POST" && upload) return openSession(request, std::nullopt);
    if (request.method == "POST") return create(request);
    return error(400, QStringLiteral("badRequest"), QStringLiteral("Bad Request"));
  }
  // Splits an action from the file id: "f1/copy" looks up "f1" and then compares "/copy".
  const qsizetype slash = id.indexOf(u'/');
  File* target = file(slash < 0 ? id : id.left(slash));
  if (!target) return error(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + id);
  if (slash >= 0 && request.method == "POST" && id.mid(slash) == u"/copy") return copy(*target, request);
  if (slash >= 0 && request.method == "POST" && id.mid(slash) == u"/permissions")
    return grant(*target, request);
  // From here on id holds no slash and is exactly the id of target.
  if (slash >= 0) return error(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
  const QString uploadType = request.queryValue(QStringLiteral("uploadType")).value_or(QString());
  if (upload && request.method == "PATCH" && uploadType == u"resumable") return openSession(request, id);
  if (upload && request.method == "PATCH" && uploadType == u"media") return updateMedia(*target, request);
  if (request.method == "GET" && request.queryValue(QStringLiteral("alt")) == u"media")
    return getMedia(*target, request);
  if (request.method == "GET") return getMeta(*target, request);
  if (request.method == "PATCH") return updateMeta(*target, request);
  if (request.method == "DELETE") {
    // Removes the file for good, unlike a PATCH that sets trashed. target must not be used after
    // this.
    files_.removeIf([&](const File& f) { return f.id == id; });
    return FakeResponse{204, {}, {}, false};
  }
  return error(400, QStringLiteral("badRequest"), QStringLiteral("Bad Request"));
}

FakeResponse FakeDrive::list(const FakeRequest& request) const {
  Predicate matches = [](const File&) { return true; };
  try {
    // The parser can go right away, because the predicates hold their own copies of the strings.
    if (auto q = request.queryValue(QStringLiteral("q"))) matches = QueryParser(*q).parse();
  } catch (const std::invalid_argument&) {
    return error(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));
  }
  const qsizetype pageSize = std::min<qsizetype>(
      1000, request.queryValue(QStringLiteral("pageSize")).value_or(QStringLiteral("100")).toInt());
  // Tokens have the form "page-N", where N is how many matches to skip; 5 is the length of
  // "page-".
  const qsizetype start =
      request.queryValue(QStringLiteral("pageToken")).value_or(QStringLiteral("page-0")).mid(5).toInt();
  const QStringList fields = listFields(request.queryValue(QStringLiteral("fields")).value_or(QString()));
  QStringList page;
  qsizetype seen = 0;
  bool more = false;
  for (const File& f : files_) {
    if (!matches(f)) continue;
    // Only matching files are counted, so N means the same on each page as long as the query and
    // the files stay unchanged.
    if (seen++ < start) continue;
    // A full page ends the loop only when one more match turns up. With 100 matches and a page
    // size of 100 there is thus no token, with 101 there is "page-100".
    if (page.size() == pageSize) {
      more = true;
      break;
    }
    page.append(fileJson(f, fields));
  }
  QString body = QStringLiteral("{");
  if (more) body += QStringLiteral("\"nextPageToken\":\"page-%1\",").arg(start + pageSize);
  body += QStringLiteral("\"files\":[") + page.join(u',') + QStringLiteral("]}");
  return FakeResponse::json(200, body);
}

FakeResponse FakeDrive::getMeta(const File& file, const FakeRequest& request) const {
  const QString fields =
      request.queryValue(QStringLiteral("fields")).value_or(QStringLiteral("id,name,mimeType"));
  return FakeResponse::json(200, fileJson(file, fields.split(u',')));
}

FakeResponse FakeDrive::getMedia(const File& file, const FakeRequest& request) const {
  const QByteArray range = request.header("Range");
  // With ignoreRange set, the fake acts like a server without range support: status 200 and the
  // whole content.
  if (range.isEmpty() || ignoreRange)
    return FakeResponse{200, {{"Content-Type", "application/octet-stream"}}, file.content, false};
  // 6 is the length of "bytes=". The header is read as "bytes=first-last" with both ends given.
  const QList<QByteArray> bounds = range.mid(6).split('-');
  const qint64 first = bounds.value(0).toLongLong();
  // The end is cut to the last byte: for 10 bytes, "bytes=4-99" gives bytes 4 to 9 and "bytes
  // 4-9/10".
  qint64 last = std::min<qint64>(bounds.value(1).toLongLong(), file.content.size() - 1);
  if (first >= file.content.size())
    return error(416, QStringLiteral("rangeNotSatisfiable"), QStringLiteral("Range"));
  // A cap makes the reply shorter than asked: in the example above, a rangeCap of 3 sends bytes 4
  // to 6. Content-Range is built from the bytes sent, so the client can see where to go on.
  if (rangeCap >= 0) last = std::min(last, first + rangeCap - 1);
  const QByteArray body = file.content.mid(first, last - first + 1);
  const QByteArray contentRange = "bytes " + QByteArray::number(first) + '-' +
                                  QByteArray::number(first + body.size() - 1) + '/' +
                                  QByteArray::number(file.content.size());
  return FakeResponse{206, {{"Content-Range", contentRange}}, body, false};
}

// Creates a file from metadata alone, with empty content; folders are made this way too.
FakeResponse FakeDrive::create(const FakeRequest& request) {
  const auto meta = stored_json::parse(QString::fromUtf8(request.body));
  if (!meta || !meta->asObject())
    return error(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
  File made;
  made.name = stored_json::stringOr(meta->member(u"name"));
  made.mimeType = stored_json::stringOr(meta->member(u"mimeType"));
  made.parents = stringsOf(meta->member(u"parents"));
  // A file created without a parent lands in "root", so that queries on that parent find it.
  if (made.parents.isEmpty()) made.parents = {QStringLiteral("root")};
  setProperties(made, meta->member(u"appProperties"));
  made.createdTime = made.modifiedTime = nextStamp();
  const QString id = add(made);
  return FakeResponse::json(200, QStringLiteral("{\"id\":\"%1\"}").arg(id));
}

// Only records what is to come. Without a fileId the pending metadata becomes a new file at the
// last chunk; with one, just that file's content and time are replaced.
FakeResponse FakeDrive::openSession(const FakeRequest& request, std::optional<QString> fileId) {
  const auto meta = stored_json::parse(QString::fromUtf8(request.body));
  if (!meta || !meta->asObject())
    return error(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
  Session session;
  session.fileId = fileId;
  // Fixed here for the whole session; chunk compares the total of each Content-Range with it.
  session.total = request.header("X-Upload-Content-Length").toLongLong();
  session.pending.name = stored_json::stringOr(meta->member(u"name"));
  // The type in the metadata wins; the header is the fallback.
  session.pending.mimeType = stored_json::stringOr(
      meta->member(u"mimeType"), QString::fromUtf8(request.header("X-Upload-Content-Type")));
  session.pending.parents = stringsOf(meta->member(u"parents"));
  setProperties(session.pending, meta->member(u"appProperties"));
  const QString uploadId = QStringLiteral("session-%1").arg(++nextSession_);
  sessions_.insert(uploadId, session);
  // The address leads back to kUploadPath with the upload_id, by which chunk finds the session.
  const QByteArray location =
      (host() + kUploadPath + QStringLiteral("?uploadType=resumable&upload_id=") + uploadId).toUtf8();
  return FakeResponse{200, {{"Location", location}}, {}, false};
}

FakeResponse FakeDrive::chunk(const FakeRequest& request) {
  const auto it = sessions_.find(request.queryValue(QStringLiteral("upload_id")).value_or(QString()));
  if (it == sessions_.end())
    return error(404, QStringLiteral("notFound"), QStringLiteral("No such upload session"));
  Session& session = *it;
  const QByteArray range = request.header("Content-Range");  // "bytes a-b/total"
  // For "bytes 0-99/300" dash is 7 and slash 10, which gives first 0, last 99 and total 300.
  const qsizetype dash = range.indexOf('-');
  const qsizetype slash = range.indexOf('/');
  const qint64 first = range.mid(6, dash - 6).toLongLong();
  const qint64 last = range.mid(dash + 1, slash - dash - 1).toLongLong();
  // Chunks must join without a gap or overlap: after 100 bytes the next must start at 100. The
  // range must also match the body's length and the announced total.
  if (first != session.received.size() || last - first + 1 != request.body.size() ||
      range.mid(slash + 1).toLongLong() != session.total)
    return error(400, QStringLiteral("badContentRange"), QStringLiteral("Bad Content-Range"));
  // Weighs the announced total, not the bytes so far, so an upload that is too large is refused at
  // its first chunk.
  if (auto full = overQuota(session.fileId ? file(*session.fileId) : nullptr, session.total)) return *full;
  session.received += request.body;
  if (session.received.size() < session.total)
    return FakeResponse{
        // Names the last byte held: after 100 bytes it is "bytes=0-99", and the client goes on at
        // 100.
        308, {{"Range", "bytes=0-" + QByteArray::number(session.received.size() - 1)}}, {}, false};
  File* done = nullptr;
  if (session.fileId) {
    done = file(*session.fileId);
    done->content = session.received;
    done->modifiedTime = nextStamp();
  } else {
    session.pending.content = session.received;
    session.pending.createdTime = session.pending.modifiedTime = nextStamp();
    // The pointer is looked up after the append, which may have moved the list's storage.
    done = file(add(session.pending));
  }
  // session refers into the entry erased here, so it must not be read below. done points into
  // files_ and stays valid.
  sessions_.erase(it);
  return FakeResponse::json(200, fileJson(*done, {QStringLiteral("id"), QStringLiteral("name")}));
}

FakeResponse FakeDrive::updateMedia(File& file, const FakeRequest& request) {
  const auto add = request.queryValue(QStringLiteral("addParents"));
  const auto remove = request.queryValue(QStringLiteral("removeParents"));
  // refuseMovesWith is both switch and status code: zero allows moves. The check stands before the
  // changes, so a refused request leaves the file as it was.
  if ((add || remove) && refuseMovesWith)
    return error(refuseMovesWith, QStringLiteral("cannotMoveFile"),
                 QStringLiteral("The move is not allowed"));
  // Also before the first write, so that a full quota leaves the old content in place.
  if (auto full = overQuota(&file, request.body.size())) return *full;
  file.content = request.body;
  file.modifiedTime = nextStamp();
  // Removal goes first, so a parent named in both parameters is still there at the end.
  if (remove) file.parents.removeAll(*remove);
  if (add && !file.parents.contains(*add)) file.parents.append(*add);
  const auto fields = request.queryValue(QStringLiteral("fields"));
  return FakeResponse::json(
      200, fileJson(file, fields ? fields->split(u',')
                                 : QStringList{QStringLiteral("id"), QStringLiteral("name")}));
}

FakeResponse FakeDrive::updateMeta(File& file, const FakeRequest& request) {
  const auto meta = stored_json::parse(QString::fromUtf8(request.body));
  const auto add = request.queryValue(QStringLiteral("addParents"));
  const auto remove = request.queryValue(QStringLiteral("removeParents"));
  if ((add || remove) && refuseMovesWith)
    return error(refuseMovesWith, QStringLiteral("cannotMoveFile"),
                 QStringLiteral("The move is not allowed"));
  // A plain move may come without a JSON body; parents and time are then updated all the same.
  if (meta) {
    setProperties(file, meta->member(u"appProperties"));
    // Only members present in the body are changed; a missing name must not clear the old one.
    if (const stored_json::Value* name = meta->member(u"name")) file.name = stored_json::stringOr(name);
    if (const stored_json::Value* trashed = meta->member(u"trashed"))
      file.trashed = stored_json::boolOr(trashed, false);
  }
  if (remove) file.parents.removeAll(*remove);
  if (add && !file.parents.contains(*add)) file.parents.append(*add);
  file.modifiedTime = nextStamp();
  return FakeResponse::json(200, fileJson(file, {QStringLiteral("id")}));
}

FakeResponse FakeDrive::copy(const File& source, const FakeRequest& request) {
  const auto meta = stored_json::parse(QString::fromUtf8(request.body));
  if (!meta || !meta->asObject())
    return error(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
  File made;
  made.name = stored_json::stringOr(meta->member(u"name"), source.name);
  made.mimeType = source.mimeType;
  made.parents = stringsOf(meta->member(u"parents"));
  // Without parents in the request the copy goes beside its source.
  if (made.parents.isEmpty()) made.parents = source.parents;
  made.content = source.content;
  made.createdTime = made.modifiedTime = nextStamp();
  // Properties come from the request alone; the source's properties and permissions are not
  // carried over.
  setProperties(made, meta->member(u"appProperties"));
  const QString id = add(made);
  const QString fields = request.queryValue(QStringLiteral("fields")).value_or(QStringLiteral("id"));
  // Looks up the new file by id. source refers into files_ and must not be read after add, which
  // may move the list's storage.
  return FakeResponse::json(200, fileJson(*file(id), fields.split(u',')));
}

FakeResponse FakeDrive::grant(File& file, const FakeRequest& request) {
  const auto body = stored_json::parse(QString::fromUtf8(request.body));
  if (!body || !body->asObject())
    return error(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
  // Stored as "type:role", for example "anyone:reader", the entry handle looks for on an anonymous
  // read.
  file.permissions.append(stored_json::stringOr(body->member(u"type")) + u':' +
                          stored_json::stringOr(body->member(u"role")));
  return FakeResponse::json(200, QStringLiteral("{\"id\":\"anyoneWithLink\"}"));
}

// Hashes the content once and reuses the result until the content changes, so that repeated
// listings don't hash it again.
const FakeDrive::File::Checksums& FakeDrive::checksumsOf(const File& file) {
  const File::Checksums* known = file.checksums.get();
  // Compares buffers, not bytes. QByteArray shares its data, and the cached copy in of keeps the
  // buffer alive, so its address can't be reused for other content; writing to file.content while
  // it is shared moves it to a new buffer, which fails this test.
  if (known && known->of.constData() == file.content.constData() && known->of.size() == file.content.size())
    return *known;
  file.checksums = std::make_shared<const File::Checksums>(File::Checksums{
      file.content,
      QString::fromLatin1(QCryptographicHash::hash(file.content, QCryptographicHash::Sha256).toHex()),
      QString::fromLatin1(QCryptographicHash::hash(file.content, QCryptographicHash::Md5).toHex())});
  return *file.checksums;
}

// Writes the requested fields in the order asked. Unknown names are skipped without an error, and
// so are fields that don't apply, such as the size of a folder.
QString FakeDrive::fileJson(const File& file, const QStringList& fields) const {
  stored_json::Writer out;
  out.beginObject();
  const bool folder = file.mimeType == kFolderMime;
  for (const QString& field : fields) {
    if (field == u"id") out.key(field).string(file.id);
    if (field == u"name") out.key(field).string(file.name);
    if (field == u"mimeType") out.key(field).string(file.mimeType);
    // The size goes out as a JSON string, as Drive does with 64-bit numbers.
    if (field == u"size" && !folder) out.key(field).string(QString::number(file.content.size()));
    if (field == u"createdTime" && !file.createdTime.isEmpty()) out.key(field).string(file.createdTime);
    if (field == u"modifiedTime") {
      // A file that has only a creation time reports it as its modification time as well.
      const QString modified = file.modifiedTime.isEmpty() ? file.createdTime : file.modifiedTime;
      if (!modified.isEmpty()) out.key(field).string(modified);
    }
    if (field == u"trashed") out.key(field).boolean(file.trashed);
    if (field == u"parents") {
      out.key(field).beginArray();
      for (const QString& parent : file.parents) out.string(parent);
      out.endArray();
    }
    if (field == u"appProperties" && !file.appProperties.isEmpty()) {
      out.key(field).beginObject();
      for (const auto& [key, value] : file.appProperties) out.key(key).string(value);
      out.endObject();
    }
    if (field == u"sha256Checksum" && !folder) out.key(field).string(checksumsOf(file).sha256);
    if (field == u"md5Checksum" && !folder) out.key(field).string(checksumsOf(file).md5);
  }
  out.endObject();
  return out.text();
}
