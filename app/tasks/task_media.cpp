/*
 * Converts a media list between its stored JSON text and typed entries, and supplies the MIME,
 * label and size helpers that go with it. TaskCellMedia::parse walks the array, lets
 * task_media::kindOf choose a type from the keys present and hands the element to that type's
 * fromMap; encode goes the other way in the same order. Reading has two kinds of refusal: an empty
 * result alone skips the element, while an empty result with the failed flag set ends the list
 * there.
 */
#include "tasks/task_media.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using stored_json::Value;

// Callers of the public fromMap methods may leave the flag out, so a null pointer is accepted
// here.
void setFailed(bool* failed) {
  if (failed) *failed = true;
}

// An element that is no map returns nothing with the flag left alone, so parse steps over it and
// goes on. Otherwise the flag is passed on to the chosen fromMap, which decides between a skip and
// a failure.
std::optional<MediaEntry> readEntry(const Value& element, bool* failed) {
  const stored_json::Object* map = element.asObject();
  if (!map) return std::nullopt;
  switch (task_media::kindOf(*map)) {
    case MediaKind::link:
      if (auto link = DocLink::fromMap(element, failed)) return MediaEntry(std::move(*link));
      return std::nullopt;
    case MediaKind::recording:
      if (auto recording = MediaRecording::fromMap(element, failed)) return MediaEntry(std::move(*recording));
      return std::nullopt;
    case MediaKind::att:
      if (auto att = TaskAtt::fromMap(element, failed)) return MediaEntry(std::move(*att));
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// ---- entries ----

stored_json::Object TaskAtt::toMap() const {
  // Unset optionals leave out their key instead of writing a null. encode writes the same members
  // in the same sequence by hand, so a new member has to be added there as well as here and in
  // fromMap.
  stored_json::Object map;
  map.emplace_back(QStringLiteral("id"), Value(id));
  map.emplace_back(QStringLiteral("name"), Value(name));
  map.emplace_back(QStringLiteral("mime"), Value(mime));
  // Goes through double, which holds whole numbers exactly up to 2^53; encode writes the integer
  // directly instead.
  if (len) map.emplace_back(QStringLiteral("len"), Value(double(*len)));
  if (sk) map.emplace_back(QStringLiteral("sk"), Value(*sk));
  if (ar) map.emplace_back(QStringLiteral("ar"), Value(*ar));
  if (nl) map.emplace_back(QStringLiteral("nl"), Value(double(*nl)));
  if (media) map.emplace_back(QStringLiteral("media"), Value(*media));
  return map;
}

std::optional<TaskAtt> TaskAtt::fromMap(const stored_json::Value& value, bool* failed) {
  const stored_json::Object* map = value.asObject();
  if (!map) return std::nullopt;
  stored_json::MemberReader read(*map);
  // A missing "id" is a skip, not a failure, so the flag stays as it was.
  if (!read.has(u"id")) return std::nullopt;
  TaskAtt att;
  const std::optional<QString> id = read.text(u"id");
  att.name = read.text(u"name").value_or(att.name);
  att.mime = read.text(u"mime").value_or(att.mime);
  att.sk = read.text(u"sk");
  att.len = read.integer(u"len");
  att.nl = read.integer(u"nl");
  att.ar = read.number(u"ar");
  // The reader remembers a type error from the reads above, so one test covers them all. It has to
  // come before *id is used below, which relies on "id" being present and a text.
  if (read.failed()) {
    setFailed(failed);
    return std::nullopt;
  }
  att.id = *id;
  // "media" is optional in every form; a value that is no text is no media.
  const Value* media = stored_json::memberOf(*map, u"media");
  // Read past the MemberReader on purpose of the rule above: a wrong type here must not fail the
  // entry and cut the list short. An empty text is dropped too, so a set media is never empty
  // after reading.
  if (media && media->asString() && !media->asString()->isEmpty()) att.media = *media->asString();
  return att;
}

stored_json::Object DocLink::toMap() const {
  return {{QStringLiteral("docId"), Value(docId)},
          {QStringLiteral("kind"), Value(kind)},
          {QStringLiteral("title"), Value(title)}};
}

std::optional<DocLink> DocLink::fromMap(const stored_json::Value& value, bool* failed) {
  const stored_json::Object* map = value.asObject();
  if (!map) return std::nullopt;
  stored_json::MemberReader read(*map);
  if (!read.has(u"docId")) return std::nullopt;
  DocLink link;
  const std::optional<QString> docId = read.text(u"docId");
  // A missing kind keeps the struct's default, kNote, and a missing title becomes empty; neither
  // turns the link away.
  link.kind = read.text(u"kind").value_or(link.kind);
  link.title = read.text(u"title").value_or(QString());
  if (read.failed()) {
    setFailed(failed);
    return std::nullopt;
  }
  link.docId = *docId;
  return link;
}

QString MediaRecording::id() const { return stored_json::stringOr(stored_json::memberOf(map, u"id")); }

QString MediaRecording::title() const {
  return stored_json::stringOr(stored_json::memberOf(map, u"title"), QStringLiteral("Recording"));
}

std::optional<MediaRecording> MediaRecording::fromMap(const stored_json::Value& value, bool* failed) {
  const stored_json::Object* map = value.asObject();
  if (!map) return std::nullopt;
  stored_json::MemberReader read(*map);
  if (!read.has(u"id")) return std::nullopt;
  // The results are dropped: these reads serve to make the reader notice a member of the wrong
  // type. The entry itself is the untouched map, so keys not named here survive as well.
  read.text(u"id");
  read.text(u"title");
  read.text(u"mime");
  for (const QStringView name : {u"at", u"dur", u"len", u"line"}) read.number(name);
  if (read.failed()) {
    setFailed(failed);
    return std::nullopt;
  }
  return MediaRecording{*map};
}

// ---- the list ----

TaskCellMedia TaskCellMedia::parse(QStringView text) {
  TaskCellMedia out;
  if (text.isEmpty()) return out;
  const std::optional<Value> parsed = stored_json::parse(text);
  const stored_json::Array* elements = parsed ? parsed->asArray() : nullptr;
  // Empty text, text that does not parse and JSON that is no array all give an empty list.
  if (!elements) return out;
  for (const Value& element : *elements) {
    bool failed = false;
    std::optional<MediaEntry> entry = readEntry(element, &failed);
    // In [file, 5, link] the 5 is skipped and two entries remain; if the middle element were a
    // file with a wrongly typed "len", just the first would remain.
    if (failed) break;
    if (entry) out.entries.push_back(std::move(*entry));
  }
  return out;
}

QString TaskCellMedia::encode(const TaskCellMedia& media) {
  stored_json::Writer out;
  out.beginArray();
  for (const MediaEntry& entry : media.entries) {
    if (const auto* att = std::get_if<TaskAtt>(&entry)) {
      // Sizes and line counts are integers in the stored form.
      out.beginObject();
      out.key(u"id").string(att->id).key(u"name").string(att->name).key(u"mime").string(att->mime);
      if (att->len) out.key(u"len").integer(*att->len);
      if (att->sk) out.key(u"sk").string(*att->sk);
      if (att->ar) out.key(u"ar").number(*att->ar);
      if (att->nl) out.key(u"nl").integer(*att->nl);
      if (att->media) out.key(u"media").string(*att->media);
      out.endObject();
    } else if (const auto* link = std::get_if<DocLink>(&entry)) {
      out.value(Value(link->toMap()));
    } else {
      // With three alternatives in the variant, this branch can hold nothing but a recording. A
      // fourth type would make std::get throw here, and likewise in idOf and titleOf.
      out.value(Value(std::get<MediaRecording>(entry).map));
    }
  }
  out.endArray();
  return out.text();
}

QList<TaskAtt> TaskCellMedia::files() const {
  QList<TaskAtt> out;
  for (const MediaEntry& entry : entries) {
    if (const auto* att = std::get_if<TaskAtt>(&entry)) out.push_back(*att);
  }
  return out;
}

QString TaskCellMedia::idOf(const MediaEntry& entry) {
  if (const auto* att = std::get_if<TaskAtt>(&entry)) return att->id;
  if (const auto* link = std::get_if<DocLink>(&entry)) return link->docId;
  return std::get<MediaRecording>(entry).id();
}

QString TaskCellMedia::titleOf(const MediaEntry& entry) {
  if (const auto* att = std::get_if<TaskAtt>(&entry)) return att->name;
  if (const auto* link = std::get_if<DocLink>(&entry)) return link->title;
  return std::get<MediaRecording>(entry).title();
}

// ---- types and sizes ----

namespace task_media {

MediaKind kindOf(const stored_json::Object& map) {
  // Has to be tested first: DocLink::toMap writes a "title" too, so the next test would take a
  // link for a recording.
  if (stored_json::memberOf(map, u"docId")) return MediaKind::link;
  // Files store their label under "name", which is why "title" can tell a recording apart. A map
  // with neither "title" nor "dur" is read as a file, whatever its MIME type.
  if (stored_json::memberOf(map, u"title") || stored_json::memberOf(map, u"dur")) return MediaKind::recording;
  return MediaKind::att;
}

bool isAudioMime(QStringView mime) { return mime.startsWith(u"audio/", Qt::CaseInsensitive); }

bool isImageMime(QStringView mime) { return mime.startsWith(u"image/", Qt::CaseInsensitive); }

// A substring test, so "application/x-pdf" matches as well as "application/pdf".
bool isPdfMime(QStringView mime) { return mime.contains(u"pdf", Qt::CaseInsensitive); }

QString formatBytes(std::optional<qint64> bytes) {
  if (!bytes) return {};
  if (*bytes < 1024) return QString::number(*bytes) + QStringLiteral(" B");
  // Rounds to whole KB, halves upward: 1536 bytes is 1.5 and shows "2 KB". The unit is chosen
  // before rounding, so 1048575 bytes shows "1024 KB".
  if (*bytes < 1024 * 1024)
    return QString::number(std::llround(double(*bytes) / 1024)) + QStringLiteral(" KB");
  return QString::number(double(*bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

}  // namespace task_media
