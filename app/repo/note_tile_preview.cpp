/*
 * Turns the stored texts of a note into one flat list of markers for its tile. The three readers
 * append to the same list in turn, so the order of the calls in parse is the order of the markers.
 * Images and recordings are JSON arrays walked by eachObject, whose callback answers true to pass
 * over an item and false to end that part. Attachments come from the task cell parser instead, and
 * take their lines from a separate object keyed by entry id.
 */
#include "repo/note_tile_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/stored_json.h"
#include "tasks/task_media.h"

namespace {

using stored_json::Value;

// Truncated towards zero and held inside int: another device may store any
// number.
int truncated(double value) {
  // NaN passes through clamp unchanged, and converting it to int is undefined.
  if (std::isnan(value)) return 0;
  // The clamp must come before the conversion, which is undefined outside int's range: 1e12
  // becomes 2147483647, and -2.7 becomes -2.
  return int(std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
                        double(std::numeric_limits<int>::max())));
}

// Calls read with each object of the JSON array text, until it answers false
// (a wrong type). Text that is empty or no array gives nothing.
template <typename Read>
void eachObject(QStringView text, Read read) {
  if (text.isEmpty()) return;
  const auto parsed = stored_json::parse(text);
  const stored_json::Array* items = parsed ? parsed->asArray() : nullptr;
  if (!items) return;
  for (const Value& item : *items) {
    const stored_json::Object* object = item.asObject();
    // An item that is not an object is passed over without ending the walk.
    if (object && !read(*object)) return;
  }
}

void readImages(QStringView text, QList<NoteTileAtt>& out) {
  eachObject(text, [&](const stored_json::Object& object) {
    // Checked ahead of the other members, so an image without a text id is skipped and the images
    // after it are still read.
    const Value* id = stored_json::memberOf(object, u"id");
    if (!id || !id->asString()) return true;
    stored_json::MemberReader read(object);
    NoteTileAtt marker;
    marker.id = *id->asString();
    marker.line = truncated(read.number(u"line").value_or(0));
    // A missing count reads as 4; a stored 1 becomes 2 and a stored 100 becomes 40.
    marker.lines = std::clamp(truncated(read.number(u"lines").value_or(4)), 2, 40);
    marker.ar = std::clamp(read.number(u"ar").value_or(0.75), 0.05, 8.0);
    marker.wrap = read.isTrue(u"wrap");
    // Must stay ahead of the push, or a marker with a member of the wrong type would reach the
    // list.
    if (read.failed()) return false;
    out.push_back(std::move(marker));
    return true;
  });
}

void readAttachments(QStringView atts, QStringView attLines, QList<NoteTileAtt>& out) {
  if (attLines.isEmpty()) return;
  const auto linesParsed = stored_json::parse(attLines);
  const stored_json::Object* lineOf = linesParsed ? linesParsed->asObject() : nullptr;
  if (!lineOf) return;
  for (const MediaEntry& entry : TaskCellMedia::parse(atts).entries) {
    const Value* line = stored_json::memberOf(*lineOf, TaskCellMedia::idOf(entry));
    // An entry without a numeric line is not pinned to the text and gets no marker.
    if (!line || !line->asNumber()) continue;
    NoteTileAtt marker;
    marker.line = truncated(*line->asNumber());
    if (const auto* link = std::get_if<DocLink>(&entry)) {
      marker.title = link->title;
      marker.kind = QStringLiteral("link:") + link->kind;
      marker.docId = link->docId;
    } else if (const auto* att = std::get_if<TaskAtt>(&entry)) {
      if (task_media::isImageMime(att->mime)) continue;
      marker.title = att->name;
      marker.kind = task_media::isPdfMime(att->mime) ? QStringLiteral("pdf") : QStringLiteral("file");
    } else {
      // Only recordings may reach this branch: std::get throws for another alternative, so a new
      // entry type needs its own branch above.
      const auto& recording = std::get<MediaRecording>(entry);
      marker.title = recording.title();
      marker.dur = truncated(stored_json::numberOr(stored_json::memberOf(recording.map, u"dur"), 0));
      marker.kind = QStringLiteral("rec");
    }
    out.push_back(std::move(marker));
  }
}

void readRecordings(QStringView text, QList<NoteTileAtt>& out) {
  eachObject(text, [&](const stored_json::Object& object) {
    const Value* line = stored_json::memberOf(object, u"line");
    // Recordings without a line live only in the attachments panel.
    if (!line || !line->asNumber()) return true;
    stored_json::MemberReader read(object);
    NoteTileAtt marker;
    marker.line = truncated(*line->asNumber());
    marker.title = read.text(u"title").value_or(QStringLiteral("Recording"));
    marker.dur = truncated(read.number(u"dur").value_or(0));
    marker.kind = QStringLiteral("rec");
    if (read.failed()) return false;
    out.push_back(std::move(marker));
    return true;
  });
}

}  // namespace

QList<NoteTileAtt> NoteTileAtt::parse(QStringView images, QStringView recordings, QStringView atts,
                                      QStringView attLines) {
  QList<NoteTileAtt> out;
  readImages(images, out);
  readAttachments(atts, attLines, out);
  readRecordings(recordings, out);
  return out;
}
