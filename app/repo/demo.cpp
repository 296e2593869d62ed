/*
 * Turns demo tiles into JSON and back, downloads the published file and keeps its text for later
 * reads. A fetch parses the text first, then stores it in memory and in KV and moves the latest
 * stamp forward; the update flag compares that stamp with the seen one. Documents and media ids
 * are read from the same text by separate functions. The media registry is filled by
 * registerDemoMedia(), and it gives the Drive file ids that fetchDemoMediaBytes() downloads.
 */
#include "repo/demo.h"

#include <QtCore/QUrl>
#include <cmath>

#include "base/doc_kinds.h"
#include "base/service_resets.h"
#include "base/stored_json.h"
#include "drive/drive_storage.h"
#include "platform/http_io.h"
#include "platform/kv_io.h"
#include "platform/url_ids.h"

namespace {

namespace sj = stored_json;

const QString kCacheKey = QStringLiteral("qen:demoCache");
const QString kFileIdKey = QStringLiteral("qen:demoFileId");
const QString kFolderKey = QStringLiteral("qen:demoFolderId");
const QString kLatestKey = QStringLiteral("qen:demoLatestTs");
const QString kSeenKey = QStringLiteral("qen:demoSeenTs");
const QString kApiKeyKey = QStringLiteral("qen:googleApiKey");

// Text of the last successful fetch in this run; until there is one, cachedDemoJson() reads the
// copy in KV.
std::optional<QString> cachedJson;
// Pairs of media id and Drive file id. registerDemoMedia() keeps each media id unique.
demo::NamedTexts mediaFiles;

std::optional<QString> nonEmpty(const QString& key) {
  const std::optional<QString> value = KV::get(key);
  if (!value || value->isEmpty()) return std::nullopt;
  return value;
}

// A missing or unreadable stamp counts as 0, so it is older than any real one.
qint64 stamp(const QString& key) {
  bool ok = false;
  const qint64 value = KV::get(key).value_or(QString()).toLongLong(&ok);
  return ok ? value : 0;
}

// Needed after every change to either stamp. The comparison is strict: latest 200 and seen 100
// give true, and once seen is 200 too the flag falls.
void recompute() { demo::demoUpdateAvailable().set(stamp(kLatestKey) > stamp(kSeenKey)); }

// ---- writing ----

void writeTexts(sj::Writer& w, const QString& key, const QStringList& texts) {
  // An empty list writes no key, and Reader::texts() turns a missing key back into an empty list.
  if (texts.isEmpty()) return;
  w.key(key).beginArray();
  for (const QString& text : texts) w.string(text);
  w.endArray();
}

// Members that hold their default are left out, and Reader::preview() puts the same defaults back.
// A default changed on one side must change on the other. Child previews are written by recursion,
// in the same form.
void writePreview(sj::Writer& w, const DocPreview& p) {
  w.beginObject();
  w.key(u"id").string(p.summary.id).key(u"kind").string(p.summary.kind).key(u"title").string(p.summary.title);
  if (!p.color.isEmpty()) w.key(u"color").string(p.color);
  // A negative badge means none, so 0 is still written; the reader fills in -1 when the key is
  // absent.
  if (p.badge >= 0) w.key(u"badge").integer(p.badge);
  if (p.note) w.key(u"note").string(*p.note);
  if (!p.tasks.isEmpty()) {
    w.key(u"tasks").beginArray();
    for (const TaskLine& line : p.tasks) {
      w.beginObject().key(u"t").string(line.text);
      if (line.done) w.key(u"d").boolean(true);
      if (line.sub) w.key(u"s").boolean(true);
      if (line.count > 0) w.key(u"n").integer(line.count);
      if (line.ghost) w.key(u"g").boolean(true);
      w.endObject();
    }
    w.endArray();
  }
  writeTexts(w, QStringLiteral("cards"), p.cards);
  writeTexts(w, QStringLiteral("cardBacks"), p.cardBacks);
  writeTexts(w, QStringLiteral("strokes"), p.strokes.texts());
  if (p.sketchSettings) w.key(u"sketchSettings").string(*p.sketchSettings);
  if (!p.sketchText.isEmpty()) w.key(u"sketchText").string(p.sketchText);
  if (p.sketchPaper != QStringLiteral("plain")) w.key(u"sketchPaper").string(p.sketchPaper);
  writeTexts(w, QStringLiteral("children"), p.children);
  if (!p.childPreviews.isEmpty()) {
    w.key(u"childPreviews").beginArray();
    for (const DocPreview& child : p.childPreviews) writePreview(w, child);
    w.endArray();
  }
  w.endObject();
}

// ---- reading: a value of the wrong kind under a known key fails the file ----

struct Reader {
  // Once false it stays false. Reading carries on with defaults, and demoTilesFromJson() then
  // throws the whole result away.
  bool ok = true;

  // An explicit null is treated like a missing key, so it gives the default and doesn't fail the
  // file.
  const sj::Value* at(const sj::Value& object, QStringView key) {
    const sj::Value* value = object.member(key);
    return value && !value->isNull() ? value : nullptr;
  }
  std::optional<QString> text(const sj::Value& object, QStringView key) {
    const sj::Value* value = at(object, key);
    if (!value) return std::nullopt;
    if (!value->asString()) {
      ok = false;
      return std::nullopt;
    }
    return *value->asString();
  }
  std::optional<double> number(const sj::Value& object, QStringView key) {
    const sj::Value* value = at(object, key);
    if (!value) return std::nullopt;
    if (!value->asNumber()) {
      ok = false;
      return std::nullopt;
    }
    return *value->asNumber();
  }
  const sj::Array* list(const sj::Value& object, QStringView key) {
    const sj::Value* value = at(object, key);
    if (!value) return nullptr;
    // For a value that is not an array this returns null as well, so callers need just one check.
    if (!value->asArray()) ok = false;
    return value->asArray();
  }
  QStringList texts(const sj::Value& object, QStringView key) {
    QStringList out;
    // Items that are not strings are skipped without clearing ok; only a wrong kind for the list
    // itself fails the file.
    if (const sj::Array* items = list(object, key))
      for (const sj::Value& item : *items)
        if (item.asString()) out.append(*item.asString());
    return out;
  }
  // Flags are lenient: anything but a true boolean reads as false and leaves ok alone.
  static bool isTrue(const sj::Value& object, QStringView key) {
    const sj::Value* value = object.member(key);
    return value && value->asBool() && *value->asBool();
  }
  static int truncated(double value) {
    if (!std::isfinite(value)) return 0;
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    // So 3.9 gives 3, -2.7 gives -2 and 1e12 gives INT_MAX.
    return int(std::clamp(std::trunc(value), double(INT_MIN), double(INT_MAX)));
  }

  TaskLine line(const sj::Value& object) {
    TaskLine out;
    out.text = text(object, u"t").value_or(QString());
    out.done = isTrue(object, u"d");
    out.sub = isTrue(object, u"s");
    out.count = truncated(number(object, u"n").value_or(0));
    out.ghost = isTrue(object, u"g");
    return out;
  }

  DocPreview preview(const sj::Value& object) {
    DocPreview p;
    p.summary.id = text(object, u"id").value_or(QStringLiteral("demo"));
    p.summary.kind = text(object, u"kind").value_or(doc_kinds::kNote);
    p.summary.title = text(object, u"title").value_or(QString());
    p.color = text(object, u"color").value_or(QString());
    p.badge = truncated(number(object, u"badge").value_or(-1));
    p.note = text(object, u"note");
    if (const sj::Array* lines = list(object, u"tasks"))
      for (const sj::Value& item : *lines)
        if (item.asObject()) p.tasks.append(line(item));
    p.cards = texts(object, u"cards");
    p.cardBacks = texts(object, u"cardBacks");
    p.strokes = texts(object, u"strokes");
    p.sketchSettings = text(object, u"sketchSettings");
    p.sketchText = text(object, u"sketchText").value_or(QString());
    p.sketchPaper = text(object, u"sketchPaper").value_or(QStringLiteral("plain"));
    p.children = texts(object, u"children");
    // Children go through the same Reader, so a wrong kind at any depth fails the whole file.
    if (const sj::Array* kids = list(object, u"childPreviews"))
      for (const sj::Value& item : *kids)
        if (item.asObject()) p.childPreviews.append(preview(item));
    return p;
  }
};

// The text members of one object member of the file, in their order.
demo::NamedTexts namedTexts(const QString& text, QStringView key) {
  demo::NamedTexts out;
  const std::optional<sj::Value> root = sj::parse(text);
  // Unparsable text, a missing member or one that is not an object all end as an empty list.
  const sj::Value* value = root ? root->member(key) : nullptr;
  if (const sj::Object* members = value ? value->asObject() : nullptr)
    for (const auto& [name, member] : *members)
      if (member.asString()) out.append({name, *member.asString()});
  return out;
}

QUrl filesUrl(const QString& fileId, const QString& key) {
  // alt=media asks Drive for the file's content instead of its metadata. The key is
  // percent-encoded so that its characters can't break up the query.
  return QUrl(DriveStorage::apiHost() + QStringLiteral("/drive/v3/files/") +
              url_ids::segment(url_ids::IdKind::driveFile, fileId) + QStringLiteral("?alt=media&key=") +
              http_io::percentEncoded(key));
}

}  // namespace

QString demo::builtInFileId() { return QStringLiteral(QEN_DEMO_FILE_ID); }

// A saved id takes precedence over the built-in one, and an empty saved id counts as unset.
QString demo::demoFileId() { return nonEmpty(kFileIdKey).value_or(builtInFileId()); }
void demo::saveDemoFileId(const QString& id) { KV::set(kFileIdKey, id); }
std::optional<QString> demo::loadDemoFolderId() { return nonEmpty(kFolderKey); }
void demo::saveDemoFolderId(const QString& id) { KV::set(kFolderKey, id); }
std::optional<QString> demo::apiKey() { return nonEmpty(kApiKeyKey); }

QString demo::demoTilesToJson(const QList<DocPreview>& previews,
                              const QList<std::pair<QString, QByteArray>>& docs, const NamedTexts& media,
                              qint64 ts) {
  sj::Writer w;
  // The version follows the richest section present: 3 with media, even without docs, 2 with docs
  // alone and 1 for tiles only.
  w.beginObject().key(u"v").integer(!media.isEmpty() ? 3 : !docs.isEmpty() ? 2 : 1).key(u"ts").integer(ts);
  w.key(u"tiles").beginArray();
  for (const DocPreview& p : previews) writePreview(w, p);
  w.endArray();
  if (!docs.isEmpty()) {
    w.key(u"docs").beginObject();
    // JSON strings can't carry arbitrary bytes, so updates travel as Base64, which is plain ASCII;
    // demoDocsFromJson() reverses this.
    for (const auto& [id, bytes] : docs) w.key(id).string(QString::fromLatin1(bytes.toBase64()));
    w.endObject();
  }
  if (!media.isEmpty()) {
    w.key(u"media").beginObject();
    for (const auto& [id, file] : media) w.key(id).string(file);
    w.endObject();
  }
  w.endObject();
  return w.text();
}

// None means the text is not a usable demo file, while an empty list means a valid file without
// tiles. Entries that are not objects are skipped.
std::optional<QList<DocPreview>> demo::demoTilesFromJson(const QString& text) {
  const std::optional<sj::Value> root = sj::parse(text);
  if (!root || !root->asObject()) return std::nullopt;
  const sj::Value* tiles = root->member(u"tiles");
  if (!tiles || !tiles->asArray()) return std::nullopt;
  Reader reader;
  QList<DocPreview> out;
  for (const sj::Value& item : *tiles->asArray())
    if (item.asObject()) out.append(reader.preview(item));
  if (!reader.ok) return std::nullopt;
  return out;
}

QList<std::pair<QString, QByteArray>> demo::demoDocsFromJson(const QString& text) {
  QList<std::pair<QString, QByteArray>> out;
  for (const auto& [id, base64] : namedTexts(text, u"docs"))
    out.append({id, QByteArray::fromBase64(base64.toLatin1())});
  return out;
}

demo::NamedTexts demo::demoMediaFromJson(const QString& text) { return namedTexts(text, u"media"); }

qint64 demo::demoTsFromJson(const QString& text) {
  const std::optional<sj::Value> root = sj::parse(text);
  const double* ts = root && root->member(u"ts") ? root->member(u"ts")->asNumber() : nullptr;
  // Without a finite number the stamp is 0, the same value stamp() gives for a missing one.
  return ts && std::isfinite(*ts) ? qint64(std::trunc(*ts)) : 0;
}

QCoro::Task<std::optional<QList<DocPreview>>> demo::fetchPublishedDemoTiles() {
  const QString fileId = demoFileId();
  const std::optional<QString> key = apiKey();
  // Without a file id or a key no request is sent.
  if (fileId.isEmpty() || !key) co_return std::nullopt;
  QString text;
  try {
    const HttpResponse response = co_await http_io::send("GET", filesUrl(fileId, *key));
    if (response.status < 200 || response.status > 299) co_return std::nullopt;
    text = response.text();
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  std::optional<QList<DocPreview>> tiles = demoTilesFromJson(text);
  // Checked before anything is stored, so a broken or empty download leaves the earlier cache in
  // place.
  if (!tiles || tiles->isEmpty()) co_return std::nullopt;
  // The whole text is kept, not just the tiles, so that documents and media ids can be read from
  // it later.
  cachedJson = text;
  KV::set(kCacheKey, text);
  // The latest stamp only moves forward here: with 200 stored, a file stamped 150 is still cached
  // and returned but doesn't touch the flag.
  if (const qint64 ts = demoTsFromJson(text); ts > stamp(kLatestKey)) {
    KV::set(kLatestKey, QString::number(ts));
    recompute();
  }
  co_return tiles;
}

std::optional<QString> demo::cachedDemoJson() {
  if (cachedJson) return cachedJson;
  return KV::get(kCacheKey);
}

std::optional<QList<DocPreview>> demo::cachedDemoTiles() {
  const std::optional<QString> text = cachedDemoJson();
  return text ? demoTilesFromJson(*text) : std::nullopt;
}

void demo::markDemoSeen() {
  // Copies the latest stamp instead of taking the current time, so the flag clears now and rises
  // again only for a file with a higher stamp.
  KV::set(kSeenKey, QString::number(stamp(kLatestKey)));
  recompute();
}

// Sets both stamps to the same value, so a demo published from here is not announced as an update.
void demo::markDemoPublished(qint64 ts) {
  KV::set(kLatestKey, QString::number(ts));
  KV::set(kSeenKey, QString::number(ts));
  recompute();
}

Observable<bool>& demo::demoUpdateAvailable() {
  static Observable<bool> available{false};
  static bool computed = false;
  // The stored stamps are first read on the first call; after that recompute() keeps the value
  // current.
  if (!computed) {
    computed = true;
    available.set(stamp(kLatestKey) > stamp(kSeenKey));
  }
  return available;
}

void demo::registerDemoMedia(const NamedTexts& media) {
  for (const auto& [id, file] : media) {
    // The old entry goes first, so registering an id again replaces its file and moves it to the
    // end: (a,1), (b,2) plus (a,3) gives (b,2), (a,3).
    mediaFiles.removeIf([&](const auto& entry) { return entry.first == id; });
    mediaFiles.append({id, file});
  }
}

std::optional<QString> demo::demoMediaFileId(const QString& mediaId) {
  for (const auto& [id, file] : mediaFiles)
    if (id == mediaId) return file;
  return std::nullopt;
}

bool demo::demoHasMedia() { return !mediaFiles.isEmpty(); }

// Empties the registry as it hands out the ids, so a second call returns nothing and
// demoMediaFileId() finds no file until media is registered again.
QStringList demo::takeDemoMediaIds() {
  QStringList ids;
  for (const auto& entry : mediaFiles) ids.append(entry.first);
  mediaFiles.clear();
  return ids;
}

// Expects the Drive file id, not the media id. A missing key, a failed request, a status outside
// 200 to 299 and an empty body all give none.
QCoro::Task<std::optional<QByteArray>> demo::fetchDemoMediaBytes(QString fileId) {
  const std::optional<QString> key = apiKey();
  if (!key) co_return std::nullopt;
  try {
    const HttpResponse response = co_await http_io::send("GET", filesUrl(fileId, *key));
    if (response.status < 200 || response.status > 299 || response.body.isEmpty()) co_return std::nullopt;
    co_return response.body;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Clears only what is held in memory. The KV entries stay, so the flag is worked out again from
// the stored stamps.
void demo::resetForTests() {
  cachedJson.reset();
  mediaFiles.clear();
  recompute();
}

namespace {
// The constant exists for its initialiser, which registers the reset while the program's statics
// are set up.
[[maybe_unused]] const bool joinedDemoResets = ServiceResets::join("demo", &demo::resetForTests);
}  // namespace
