/*
 * Converts recordings and their originals to and from stored JSON, keeping what it cannot read.
 * parseList reads entry by entry through SketchRecording::fromMap; one entry of the wrong kind
 * empties the list and saves the whole text in unreadText. encodeList then merges the listed
 * recordings into that text instead of writing the list alone. The reader and readableEntry must
 * agree on which members have which type, or a merged list would fail to read again.
 */
#include "audio/sketch_recordings.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <algorithm>

#include "base/media_companions.h"

namespace {

using stored_json::Value;

// A stored entry without the members whose JSON type the reader refuses, so
// that it reads again; everything else of it stays as it was.
Value readableEntry(const stored_json::Object& members) {
  // These names mirror the typed reads in SketchRecording::fromMap; a member read there through
  // text or integer belongs here too. The members segs, orig and media are left out because a
  // wrong type in them does not make the entry unreadable.
  static const QStringList texts{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("mime")};
  static const QStringList numbers{QStringLiteral("at"), QStringLiteral("dur"), QStringLiteral("len"),
                                   QStringLiteral("line")};
  stored_json::Object kept;
  for (const auto& [name, value] : members) {
    // A null member is kept, as it does not count as a wrong type. An "id" of 5 is removed, after
    // which the entry reads as one without an id and is passed over instead of blocking the list.
    const bool wrong = !value.isNull() && ((texts.contains(name) && !value.asString()) ||
                                           (numbers.contains(name) && !value.asNumber()));
    if (!wrong) kept.emplace_back(name, value);
  }
  return Value(std::move(kept));
}

}  // namespace

void RecordingOriginal::write(stored_json::Writer& out) const {
  out.beginObject();
  out.key(u"mime").string(mime);
  out.key(u"len").integer(len);
  out.key(u"dur").integer(dur);
  if (segs) audio_edit::segsToJson(out.key(u"segs"), *segs);
  out.endObject();
}

QString RecordingOriginal::toJson() const {
  stored_json::Writer out;
  write(out);
  return out.text();
}

std::optional<RecordingOriginal> RecordingOriginal::fromMap(const Value& value) {
  const stored_json::Object* members = value.asObject();
  if (!members) return std::nullopt;
  stored_json::MemberReader m(*members);
  const auto mime = m.text(u"mime");
  const auto len = m.integer(u"len");
  const auto dur = m.integer(u"dur");
  // The reader's failed state is not asked for here: a missing and a mistyped member both give no
  // original, and the recording around it still reads.
  if (!mime || !len || !dur) return std::nullopt;
  RecordingOriginal orig{*mime, *len, *dur};
  if (const Value* segs = stored_json::memberOf(*members, u"segs"))
    orig.segs = audio_edit::segsFromJson(*segs);
  return orig;
}

// Follows the current audio, so a recording whose media id changes looks for its transcript under
// another id, while origMediaId stays tied to the fixed id.
QString SketchRecording::transcriptId() const { return media_refs::kTranscriptPrefix + currentMediaId(); }

QString SketchRecording::origMediaId() const { return media_refs::kOriginalPrefix + id; }

QString SketchRecording::currentMediaId() const { return media ? *media : id; }

void SketchRecording::write(stored_json::Writer& out) const {
  out.beginObject();
  out.key(u"id").string(id);
  out.key(u"title").string(title);
  out.key(u"at").integer(at);
  out.key(u"dur").integer(dur);
  out.key(u"mime").string(mime);
  // Unset optional members are left out rather than written as null.
  if (len) out.key(u"len").integer(*len);
  if (line) out.key(u"line").integer(*line);
  if (segs) audio_edit::segsToJson(out.key(u"segs"), *segs);
  if (orig) orig->write(out.key(u"orig"));
  if (media) out.key(u"media").string(*media);
  out.endObject();
}

QString SketchRecording::toJson() const {
  stored_json::Writer out;
  write(out);
  return out.text();
}

SketchRecordingRead SketchRecording::fromMap(const Value& value) {
  const stored_json::Object* members = value.asObject();
  if (!members) return {};
  stored_json::MemberReader m(*members);
  const auto id = m.text(u"id");
  // Without an id there is no recording, but a mistyped one must still be reported, so that
  // parseList keeps the text.
  if (!id) return {std::nullopt, m.failed()};
  SketchRecording r;
  r.id = *id;
  // Absent members leave the defaults of the struct in place, such as the title "Recording".
  if (auto title = m.text(u"title")) r.title = *title;
  if (auto mime = m.text(u"mime")) r.mime = *mime;
  if (auto at = m.integer(u"at")) r.at = *at;
  if (auto dur = m.integer(u"dur")) r.dur = *dur;
  r.len = m.integer(u"len");
  r.line = m.integer(u"line");
  // Checked once after all typed reads, so a single mistyped member among them refuses the whole
  // entry. The members below are read outside the reader and cannot cause a refusal.
  if (m.failed()) return {std::nullopt, true};
  if (const Value* segs = stored_json::memberOf(*members, u"segs")) r.segs = audio_edit::segsFromJson(*segs);
  if (const Value* orig = stored_json::memberOf(*members, u"orig"))
    r.orig = RecordingOriginal::fromMap(*orig);
  if (const Value* media = stored_json::memberOf(*members, u"media"))
    if (const QString* text = media->asString(); text && !text->isEmpty()) r.media = *text;
  return {std::move(r), false};
}

SketchRecordings SketchRecordings::parseList(QStringView text) {
  SketchRecordings list;
  if (text.isEmpty()) return list;
  const std::optional<Value> decoded = stored_json::parse(text);
  const stored_json::Array* entries = decoded ? decoded->asArray() : nullptr;
  if (!entries) return list;
  for (const Value& entry : *entries) {
    SketchRecordingRead read = SketchRecording::fromMap(entry);
    if (read.wrongKind) {
      // Recordings already read are dropped too, so that items is either the full list or empty
      // with the text kept.
      list.items.clear();
      list.unreadText = text.toString();
      return list;
    }
    // An entry that gave no recording without being of the wrong kind is skipped, and the rest of
    // the list still reads.
    if (read.recording) list.items.append(std::move(*read.recording));
  }
  return list;
}

QString SketchRecordings::encodeList(const QList<SketchRecording>& items) {
  stored_json::Writer out;
  out.beginArray();
  for (const SketchRecording& r : items) r.write(out);
  out.endArray();
  return out.text();
}

QString SketchRecordings::encodeList() const {
  if (!unreadText) return encodeList(items);
  // Only an array with an unreadable entry is kept, so the text parses. Its
  // entries are written back without their unreadable members, so that the
  // list reads again with them and the listed recordings.
  const std::optional<Value> stored = stored_json::parse(*unreadText);
  const stored_json::Array* entries = stored ? stored->asArray() : nullptr;
  if (!entries) return encodeList(items);
  // Ids of listed recordings already put out, so that each is written once even if stored twice.
  QSet<QString> written;
  stored_json::Writer out;
  out.beginArray();
  for (const Value& entry : *entries) {
    const stored_json::Object* members = entry.asObject();
    if (!members) continue;  // dropped by any read
    const Value* id = entry.member(u"id");
    const QString* idText = id ? id->asString() : nullptr;
    const auto listed =
        !idText ? items.end()
                : std::find_if(items.begin(), items.end(), [&](const auto& r) { return r.id == *idText; });
    // With stored entries A (unreadable) and B, and B and C listed, A is written without its bad
    // members, the listed B takes the place of the stored one, and C follows from the loop below.
    if (listed == items.end()) {
      out.value(readableEntry(*members));
    } else if (!written.contains(listed->id)) {
      listed->write(out);
      written.insert(listed->id);
    }
  }
  for (const SketchRecording& r : items)
    if (!written.contains(r.id)) {
      r.write(out);
      written.insert(r.id);
    }
  out.endArray();
  return out.text();
}
