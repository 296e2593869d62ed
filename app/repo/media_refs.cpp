/*
 * Finds the media ids inside the stored JSON of notes, recordings, task cells, sketch pages and
 * cards, and rewrites them by a map from old to new ids. The collector's methods add to shared
 * sets over as many calls as needed; files() comes last, since it settles pins against the
 * recordings seen in all of them. The remap methods walk the same shapes and return new text only
 * when an id changed. A place that holds ids has to be known to both halves, or a copy keeps
 * pointing at the old media. The functions at the end pair file names, mint ids and build display
 * names.
 */
#include "repo/media_refs.h"

#include <functional>

#include "base/ascii.h"
#include "base/doc_kinds.h"

namespace {

using stored_json::Array;
using stored_json::Object;
using stored_json::Value;

// A non-empty text value, else none.
std::optional<QString> _str(const Value* value) {
  const QString* text = value ? value->asString() : nullptr;
  if (!text || text->isEmpty()) return std::nullopt;
  return *text;
}

std::optional<Object> _map(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const auto value = stored_json::parse(text);
  if (!value || !value->asObject()) return std::nullopt;
  return *value->asObject();
}

// Text that is empty, unreadable or not a list gives an empty list, so callers loop without a
// check of their own.
Array _list(const QString& text) {
  if (text.isEmpty()) return {};
  const auto value = stored_json::parse(text);
  if (!value || !value->asArray()) return {};
  return *value->asArray();
}

const Array& listOr(const Value* value) {
  // Static because the result is a reference: it must outlive the call when there is no list to
  // refer to.
  static const Array empty;
  return value && value->asArray() ? *value->asArray() : empty;
}

bool has(const Object& entry, QStringView key) { return stored_json::memberOf(entry, key) != nullptr; }

// Recordings and plain files share the same lists; the presence of either member, whatever its
// value, makes an entry a recording.
bool isRecordingEntry(const Object& entry) {
  return has(entry, QStringLiteral("title")) || has(entry, QStringLiteral("dur"));
}

// Applies edit to every object of the list; whether any changed.
bool editObjects(Array& list, const std::function<bool(Object&)>& edit) {
  bool changed = false;
  for (Value& element : list) {
    const Object* object = element.asObject();
    if (!object) continue;
    // The edit works on a copy that replaces the element only when something changed; elements
    // that are not objects keep their place untouched.
    Object copy = *object;
    if (!edit(copy)) continue;
    element = Value(std::move(copy));
    changed = true;
  }
  return changed;
}

// The same on the list held by parent[name], when it is one.
bool editMemberObjects(Object& parent, const QString& name, const std::function<bool(Object&)>& edit) {
  const Value* member = stored_json::memberOf(parent, name);
  if (!member || !member->asArray()) return false;
  // Also a copy: parent is written once, after the edits, and not at all when none of them changed
  // anything.
  Array list = *member->asArray();
  if (!editObjects(list, edit)) return false;
  stored_json::setMember(parent, name, Value(std::move(list)));
  return true;
}

bool remapIdAndMedia(Object& entry, const MediaIdMap& map) {
  // Both calls run before the result is formed. Joined directly with ||, a changed id would leave
  // media with its old value.
  const bool id = MediaRemap::_key(entry, QStringLiteral("id"), map);
  const bool media = MediaRemap::_key(entry, QStringLiteral("media"), map);
  return id || media;
}

// An entry with docId is a link to a document, so its ids are left alone, just as _cellEntries
// does not collect them.
bool remapUnlessLink(Object& entry, const MediaIdMap& map) {
  return !has(entry, QStringLiteral("docId")) && remapIdAndMedia(entry, map);
}

bool remapId(Object& entry, const MediaIdMap& map) {
  return MediaRemap::_key(entry, QStringLiteral("id"), map);
}

}  // namespace

// ---- collecting ----

void MediaRefCollector::_name(const QString& file, const QString& label) {
  // The first label for a file wins, so the order of the collecting calls decides the name of a
  // file used in several places.
  if (!names.contains(file)) names.set(file, label);
}

void MediaRefCollector::_file(const Value* value, const QString& label) {
  const auto id = _str(value);
  if (!id) return;
  ids.insert(*id);
  fileIds.insert(*id);
  _name(*id, label);
}

// The caller must have checked that element is an object. The file is named by media when there is
// one, else by id: id "r1" with media "m1" puts both in ids, "m1" and its transcript in fileIds,
// and "r1" in aliasIds.
void MediaRefCollector::_rec(const Value& element) {
  const Object& entry = *element.asObject();
  const auto id = _str(stored_json::memberOf(entry, u"id"));
  const auto media = _str(stored_json::memberOf(entry, u"media"));
  if (id) {
    ids.insert(*id);
    recIds.insert(*id);
  }
  if (media) ids.insert(*media);
  const auto file = media ? media : id;
  if (id && media && *id != *media) aliasIds.insert(*id);
  if (file) {
    fileIds.insert(*file);
    fileIds.insert(media_refs::kTranscriptPrefix + *file);
  }
  const Value* orig = stored_json::memberOf(entry, u"orig");
  // The original hangs on the entry's own id, not on media, and counts as a file only when orig is
  // an object.
  if (id && orig && orig->asObject()) fileIds.insert(media_refs::kOriginalPrefix + *id);
  const QString label = _str(stored_json::memberOf(entry, u"title")).value_or(QStringLiteral("Recording"));
  if (file) {
    _name(*file, label);
    _name(media_refs::kTranscriptPrefix + *file, label + QStringLiteral(" (transcript)"));
  }
  if (id) _name(media_refs::kOriginalPrefix + *id, label + QStringLiteral(" (original)"));
}

void MediaRefCollector::_cellEntries(const Array& list) {
  for (const Value& element : list) {
    const Object* entry = element.asObject();
    if (!entry || has(*entry, u"docId")) continue;
    if (isRecordingEntry(*entry)) {
      _rec(element);
      continue;
    }
    const auto id = _str(stored_json::memberOf(*entry, u"id"));
    const auto media = _str(stored_json::memberOf(*entry, u"media"));
    if (id) ids.insert(*id);
    if (media) ids.insert(*media);
    if (id && media && *id != *media) aliasIds.insert(*id);
    const auto file = media ? media : id;
    if (!file) continue;
    fileIds.insert(*file);
    const QString label = _str(stored_json::memberOf(*entry, u"name")).value_or(QStringLiteral("File"));
    _name(*file, label);
    const Value* mime = stored_json::memberOf(*entry, u"mime");
    // The type is compared in lower case, so "Audio/MP4" also gets a transcript. Leaving the loop
    // here keeps audio files out of bareIds.
    if (mime && mime->asString() && mime->asString()->toLower().startsWith(QStringLiteral("audio/"))) {
      fileIds.insert(media_refs::kTranscriptPrefix + *file);
      _name(media_refs::kTranscriptPrefix + *file, label + QStringLiteral(" (transcript)"));
      continue;
    }
    // Only an entry that is neither a link, a recording nor audio, and that names its file by id
    // alone, gets here with an id to note.
    if (!media && id) bareIds.insert(*id);
  }
}

void MediaRefCollector::noteImages(const QString& text) {
  for (const Value& element : _list(text)) {
    if (const Object* image = element.asObject())
      _file(stored_json::memberOf(*image, u"id"), QStringLiteral("image"));
  }
}

void MediaRefCollector::recordings(const QString& text) {
  for (const Value& element : _list(text)) {
    if (element.asObject()) _rec(element);
  }
}

void MediaRefCollector::taskCell(const QString& text) {
  // Plain text is turned away before parsing. Text such as "[x] call" passes this check but does
  // not parse as a list, and so adds nothing.
  if (media_refs::looksLikeCell(text)) _cellEntries(_list(text));
}

void MediaRefCollector::sketchPage(const QString& text) {
  const auto page = _map(text);
  if (!page) return;
  _file(stored_json::memberOf(*page, u"pdfId"), QStringLiteral("PDF"));
  for (const Value& element : listOr(stored_json::memberOf(*page, u"images"))) {
    if (const Object* image = element.asObject())
      _file(stored_json::memberOf(*image, u"id"), QStringLiteral("image"));
  }
  for (const Value& element : listOr(stored_json::memberOf(*page, u"audio"))) {
    const Object* pin = element.asObject();
    if (!pin) continue;
    const auto id = _str(stored_json::memberOf(*pin, u"id"));
    // A pin with the link: prefix points elsewhere and names no media of this page.
    if (!id || id->startsWith(QStringLiteral("link:"))) continue;
    if (isRecordingEntry(*pin)) {
      _rec(element);
      continue;
    }
    ids.insert(*id);
    // A bare pin does not tell whether its id is a file or the id of a recording kept under
    // another name. It is only noted here, and files() decides once everything is collected.
    pinIds.insert(*id);
  }
}

void MediaRefCollector::cardMedia(const QString& text) {
  const auto media = _map(text);
  if (!media) return;
  for (const QStringView sideName : {u"front", u"back"}) {
    const Value* side = stored_json::memberOf(*media, sideName);
    if (!side || !side->asObject()) continue;
    for (const Value& image : listOr(side->member(u"images"))) {
      const auto id = _str(&image);
      if (!id) continue;
      ids.insert(*id);
      fileIds.insert(*id);
      _name(*id, QStringLiteral("card image"));
    }
    for (const Value& element : listOr(side->member(u"audio"))) {
      if (element.asObject()) _rec(element);
    }
    _cellEntries(listOr(side->member(u"files")));
  }
}

OrderedSet<QString> MediaRefCollector::files() const {
  OrderedSet<QString> out = fileIds;
  for (const QString& pin : pinIds.values()) {
    // _rec has already added the right file for a known recording. With id "r1" and media "m1", a
    // pin on "r1" adds nothing, as no file "r1" need exist; an unknown pin counts as a file with a
    // transcript.
    if (recIds.contains(pin)) continue;
    out.insert(pin);
    out.insert(media_refs::kTranscriptPrefix + pin);
  }
  return out;
}

// ---- remapping ----

bool MediaRemap::_key(Object& entry, const QString& key, const MediaIdMap& map) {
  // Looks a value up once and does not follow chains: with a to b and b to c in the map, a becomes
  // b. A missing member, one that is not a text, an unmapped id or one mapped to itself reports no
  // change.
  const Value* value = stored_json::memberOf(entry, key);
  const QString* text = value ? value->asString() : nullptr;
  if (!text) return false;
  const auto it = map.constFind(*text);
  if (it == map.cend() || *it == *text) return false;
  stored_json::setMember(entry, key, Value(*it));
  return true;
}

std::optional<QString> MediaRemap::noteImages(const QString& text, const MediaIdMap& map) {
  Array list = _list(text);
  // None tells the caller to keep the stored text. Unreadable text ends here too, as an empty list
  // has nothing to edit, so it is not overwritten with "[]".
  if (!editObjects(list, [&](Object& image) { return remapId(image, map); })) return std::nullopt;
  return stored_json::jsonText(Value(std::move(list)));
}

std::optional<QString> MediaRemap::recordings(const QString& text, const MediaIdMap& map) {
  Array list = _list(text);
  if (!editObjects(list, [&](Object& entry) { return remapIdAndMedia(entry, map); })) return std::nullopt;
  return stored_json::jsonText(Value(std::move(list)));
}

std::optional<QString> MediaRemap::taskCell(const QString& text, const MediaIdMap& map) {
  if (!media_refs::looksLikeCell(text)) return std::nullopt;
  Array list = _list(text);
  if (!editObjects(list, [&](Object& entry) { return remapUnlessLink(entry, map); })) return std::nullopt;
  return stored_json::jsonText(Value(std::move(list)));
}

std::optional<QString> MediaRemap::sketchPage(const QString& text, const MediaIdMap& map) {
  auto page = _map(text);
  if (!page) return std::nullopt;
  bool changed = _key(*page, QStringLiteral("pdfId"), map);
  // |= calls the edit even when changed is already true, so a new pdfId does not keep the images
  // and pins from being remapped.
  changed |=
      editMemberObjects(*page, QStringLiteral("images"), [&](Object& image) { return remapId(image, map); });
  changed |= editMemberObjects(*page, QStringLiteral("audio"), [&](Object& pin) {
    // A bare pin has its id remapped alone, matching the collector, which reads no media from it.
    return isRecordingEntry(pin) ? remapIdAndMedia(pin, map) : remapId(pin, map);
  });
  if (!changed) return std::nullopt;
  return stored_json::jsonText(Value(std::move(*page)));
}

std::optional<QString> MediaRemap::cardMedia(const QString& text, const MediaIdMap& map) {
  auto media = _map(text);
  if (!media) return std::nullopt;
  bool changed = false;
  for (const QString& sideName : {QStringLiteral("front"), QStringLiteral("back")}) {
    const Value* sideValue = stored_json::memberOf(*media, sideName);
    if (!sideValue || !sideValue->asObject()) continue;
    Object side = *sideValue->asObject();
    bool sideChanged = false;
    // Card images are a list of plain id texts, not objects, so editMemberObjects would skip them
    // and the loop replaces the texts itself.
    if (const Value* images = stored_json::memberOf(side, u"images"); images && images->asArray()) {
      Array list = *images->asArray();
      bool imagesChanged = false;
      for (Value& image : list) {
        const QString* id = image.asString();
        if (!id) continue;
        const auto it = map.constFind(*id);
        if (it == map.cend() || *it == *id) continue;
        image = Value(*it);
        imagesChanged = true;
      }
      if (imagesChanged) stored_json::setMember(side, QStringLiteral("images"), Value(std::move(list)));
      sideChanged |= imagesChanged;
    }
    sideChanged |= editMemberObjects(side, QStringLiteral("audio"),
                                     [&](Object& entry) { return remapIdAndMedia(entry, map); });
    sideChanged |= editMemberObjects(side, QStringLiteral("files"),
                                     [&](Object& entry) { return remapUnlessLink(entry, map); });
    if (!sideChanged) continue;
    // The edited copy of the side goes back into the card only now, after its images, audio and
    // files are done.
    stored_json::setMember(*media, sideName, Value(std::move(side)));
    changed = true;
  }
  if (!changed) return std::nullopt;
  return stored_json::jsonText(Value(std::move(*media)));
}

// ---- names ----

namespace media_refs {

// Judged by the first character that is not a space; empty or blank text is no cell.
bool looksLikeCell(const QString& text) {
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    return c == u'[';
  }
  return false;
}

}  // namespace media_refs

OrderedMap<QString, QString> mediaFilePairs(const QList<QString>& fileNames, const MediaIdMap& map) {
  OrderedMap<QString, QString> pairs;
  for (const QString& name : fileNames) {
    // The whole name is tried first, as a media file is named by its id alone. Names the map does
    // not cover get no pair.
    if (const auto it = map.constFind(name); it != map.cend()) {
      pairs.set(name, *it);
      continue;
    }
    for (const QString& prefix : {media_refs::kTranscriptPrefix, media_refs::kOriginalPrefix}) {
      if (!name.startsWith(prefix)) continue;
      // Only the part after the prefix is looked up, and the prefix is put back in front of the
      // new id, so a transcript or an original follows its recording.
      const auto it = map.constFind(name.mid(prefix.size()));
      if (it == map.cend()) continue;
      pairs.set(name, prefix + *it);
      break;
    }
  }
  return pairs;
}

namespace media_refs {

// Gives start and length of the last run of at least 13 digits, searching from the end. In
// "rec-1700000000000-42" the run "42" is too short and is passed over, and the result is (4, 13).
std::optional<std::pair<qsizetype, qsizetype>> lastDigitRun(const QString& text) {
  qsizetype end = text.size();
  while (end > 0) {
    if (!ascii::isDigit(text[end - 1])) {
      --end;
      continue;
    }
    qsizetype start = end;
    while (start > 0 && ascii::isDigit(text[start - 1])) --start;
    if (end - start >= 13) return std::pair(start, end - start);
    end = start;
  }
  return std::nullopt;
}

}  // namespace media_refs

// Puts core in place of the digit run and keeps what surrounds it: "rec-1700000000000-42" with
// core "X" gives "rec-X-42". An id without such a run gets core appended, so "cover" becomes
// "cover-X". The result is only as unique as core.
QString mintLike(const QString& oldId, const QString& core) {
  const auto run = media_refs::lastDigitRun(oldId);
  if (!run) return oldId + u'-' + core;
  return oldId.left(run->first) + core + oldId.mid(run->first + run->second);
}

namespace {

QString cut(const QString& text, qsizetype max) {
  QString folded = text.simplified();
  if (folded.size() <= max) return folded;
  // One place is reserved for the ellipsis, so the result stays within max: a title of 30
  // characters cut to 24 keeps at most 23 of them. Spaces before the ellipsis are removed.
  QString kept = folded.left(max - 1);
  while (kept.endsWith(u' ')) kept.chop(1);
  return kept + QChar(0x2026);
}

bool blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

}  // namespace

QString mediaDriveName(const std::optional<QString>& folderTitle, const std::optional<QString>& label,
                       const QString& docTitle) {
  QStringList parts;
  if (!blank(folderTitle)) parts.append(cut(*folderTitle, 24));
  // The document's part is always there, with kUntitled for a blank title, while a blank folder or
  // label is left out along with its separator: no folder, "Trip" and "Recording" give "Trip ›
  // Recording".
  parts.append(docTitle.trimmed().isEmpty() ? doc_kinds::kUntitled : cut(docTitle, 32));
  if (!blank(label)) parts.append(cut(*label, 40));
  return parts.join(QStringLiteral(" \u203A "));
}
