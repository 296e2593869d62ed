/*
 * Converts a note's images and its map of attachment lines to and from the JSON text kept in the
 * note's properties. Reading is lenient about missing members and numbers out of range, which get
 * defaults or are clamped, but a single value of the wrong type empties the result. An empty list
 * or map is written as empty text, which the parsers take back as empty.
 */
#include "screens/note/note_image.h"

#include <algorithm>
#include <cmath>

void NoteImage::write(stored_json::Writer& out) const {
  out.beginObject();
  out.key(u"id").string(id);
  out.key(u"line").integer(line);
  out.key(u"lines").integer(lines);
  out.key(u"ar").numberPointZero(ar);
  out.key(u"name").string(name);
  out.key(u"mime").string(mime);
  if (len) out.key(u"len").integer(*len);
  if (wrap) out.key(u"wrap").boolean(true);
  out.endObject();
}

std::optional<NoteImage> NoteImage::fromMap(const stored_json::Value& value, bool* failed) {
  const stored_json::Object* map = value.asObject();
  if (!map) return std::nullopt;
  stored_json::MemberReader read(*map);
  const std::optional<QString> id = read.text(u"id");
  NoteImage image;
  if (id) image.id = *id;
  // Clamped while still 64 bits wide, so that narrowing to int cannot change the number.
  image.line = int(std::clamp<qint64>(read.integer(u"line").value_or(0), -1'000'000'000, 1'000'000'000));
  image.lines = int(std::clamp<qint64>(read.integer(u"lines").value_or(4), kMinLines, kMaxLines));
  const std::optional<double> ar = read.number(u"ar");
  // A missing or non-finite ratio becomes 0.75; a stored 0 is raised to 0.05, so the height worked
  // out from it stays above zero.
  image.ar = std::clamp(ar && std::isfinite(*ar) ? *ar : 0.75, 0.05, 8.0);
  if (const std::optional<QString> name = read.text(u"name")) image.name = *name;
  if (const std::optional<QString> mime = read.text(u"mime")) image.mime = *mime;
  image.len = read.integer(u"len");
  image.wrap = read.isTrue(u"wrap");
  // Checked before the missing id: an element with both problems must spoil the whole list, not
  // just be skipped.
  if (read.failed()) {
    *failed = true;
    return std::nullopt;
  }
  if (!id) return std::nullopt;
  return image;
}

QString NoteImage::encodeList(const QList<NoteImage>& images) {
  if (images.isEmpty()) return {};
  stored_json::Writer out;
  out.beginArray();
  for (const NoteImage& image : images) image.write(out);
  out.endArray();
  return out.text();
}

QList<NoteImage> NoteImage::parseList(QStringView text) {
  if (text.isEmpty()) return {};
  const std::optional<stored_json::Value> value = stored_json::parse(text);
  const stored_json::Array* array = value ? value->asArray() : nullptr;
  if (!array) return {};
  QList<NoteImage> images;
  bool failed = false;
  for (const stored_json::Value& element : *array) {
    std::optional<NoteImage> image = NoteImage::fromMap(element, &failed);
    // One member of the wrong type makes the whole list unreadable.
    if (failed) return {};
    if (image) images.append(std::move(*image));
  }
  return images;
}

std::optional<int> AttLines::lineOf(const QString& id) const {
  for (const auto& [key, line] : items)
    if (key == id) return line;
  return std::nullopt;
}

// A known id keeps its place in the order when its line changes; no line removes the entry, and
// does nothing for an unknown id.
void AttLines::set(const QString& id, std::optional<int> line) {
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (items[i].first != id) continue;
    if (line)
      items[i].second = *line;
    else
      items.removeAt(i);
    return;
  }
  if (line) items.append({id, *line});
}

QString AttLines::encode() const {
  if (items.isEmpty()) return {};
  stored_json::Writer out;
  out.beginObject();
  for (const auto& [key, line] : items) out.key(key).integer(line);
  out.endObject();
  return out.text();
}

AttLines AttLines::parse(QStringView text) {
  if (text.isEmpty()) return {};
  const std::optional<stored_json::Value> value = stored_json::parse(text);
  const stored_json::Object* map = value ? value->asObject() : nullptr;
  if (!map) return {};
  AttLines lines;
  for (const auto& [key, member] : *map) {
    const double* number = member.asNumber();
    // 3.0 passes and 2.5 does not; the bound of 1e9 keeps the cast to int below in range.
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number || std::abs(*number) > 1e9)
      return {};
    lines.set(key, int(*number));
  }
  return lines;
}
