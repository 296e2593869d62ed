/*
 * Reads and writes the two stored JSON texts of a deck, its settings and the media of a card, and
 * works out from the settings when a card is due. Reading goes from text to a parsed value, then
 * member by member into the structs; writing streams the same members back. Settings are read as a
 * whole or not at all: one unusable member gives the defaults. Card media is read so that nothing
 * stored is lost on the way back: entries the readers cannot take are kept beside the readable
 * ones, and a card with an unreadable side keeps its whole text.
 */
#include "screens/cards/model/card_data.h"

#include <algorithm>
#include <cmath>

namespace {

using stored_json::MemberReader;
using stored_json::Object;
using stored_json::Value;
using stored_json::Writer;

// Clamps rather than wraps, so a stored 5,000,000,000 becomes INT_MAX instead of an unrelated
// number; the fallback is for an absent value only.
int truncated(std::optional<qint64> value, int fallback) {
  return value ? int(std::clamp<qint64>(*value, INT_MIN, INT_MAX)) : fallback;
}

}  // namespace

// ---- levels ----

Difficulty Difficulty::copyWith(std::optional<int> days_, std::optional<QString> label_,
                                std::optional<int> seen_) const {
  Difficulty next = *this;
  if (days_) next.days = *days_;
  if (label_) next.label = *label_;
  if (seen_) next.seen = *seen_;
  return next;
}

void Difficulty::toJson(Writer& out) const {
  out.beginObject();
  out.key(u"key").string(key);
  out.key(u"label").string(label);
  out.key(u"days").integer(days);
  out.key(u"seen").integer(seen);
  out.endObject();
}

// Absent members take their fallbacks. The flag is raised but never lowered here, so one flag can
// gather the outcome of a whole list of levels, and a caller that does not care may pass null.
Difficulty Difficulty::fromJson(const Object& members, bool* failed) {
  MemberReader in(members);
  Difficulty level;
  level.key = in.text(u"key").value_or(QStringLiteral("custom"));
  level.label = in.text(u"label").value_or(QStringLiteral("Custom"));
  level.days = truncated(in.integer(u"days"), 1);
  level.seen = truncated(in.integer(u"seen"), 1);
  if (in.failed() && failed) *failed = true;
  return level;
}

QList<Difficulty> DeckSettings::defaultLevels() {
  // The values of each row follow the order of the struct's fields: key, label, days, seen. The
  // last two are both int, so swapping those fields would still compile and exchange the numbers.
  return {{QStringLiteral("very_hard"), QStringLiteral("Very Hard"), 0, 2},
          {QStringLiteral("hard"), QStringLiteral("Hard"), 0, 1},
          {QStringLiteral("good"), QStringLiteral("Good"), 1, 1},
          {QStringLiteral("easy"), QStringLiteral("Easy"), 3, 1},
          {QStringLiteral("very_easy"), QStringLiteral("Very Easy"), 7, 1}};
}

// ---- deck settings ----

DeckSettings DeckSettings::parse(QStringView text) {
  if (text.isEmpty()) return defaults();
  const std::optional<Value> root = stored_json::parse(text);
  const Object* members = root ? root->asObject() : nullptr;
  if (!members) return defaults();
  DeckSettings out;
  bool failed = false;
  if (const Value* levels = stored_json::memberOf(*members, u"levels"); levels && !levels->isNull()) {
    const stored_json::Array* items = levels->asArray();
    // Leaving here drops the whole text, not just the levels, so a deck does not end up with half
    // of its stored settings.
    if (!items) return defaults();
    QList<Difficulty> read;
    for (const Value& item : *items) {
      const Object* level = item.asObject();
      if (!level) return defaults();
      read.append(Difficulty::fromJson(*level, &failed));
    }
    // A stored empty list leaves the default levels in place, so that a deck read from text has
    // levels to rate with.
    if (!read.isEmpty()) out.levels = read;
  }
  // Fallbacks come from the freshly made `out`, so the defaults are stated once, in the struct.
  MemberReader in(*members);
  out.timerMode = in.text(u"timerMode").value_or(out.timerMode);
  out.timerSecs = truncated(in.integer(u"timerSecs"), out.timerSecs);
  out.playOrder = in.text(u"playOrder").value_or(out.playOrder);
  // A share outside the range is pulled to its edge instead of failing the read: 5 becomes 15, 95
  // becomes 85.
  out.frontPct = std::clamp(in.number(u"frontPct").value_or(out.frontPct), kMinFrontPct, kMaxFrontPct);
  // Checked only after every member was asked for, because the reader and the levels collect their
  // failures along the way.
  if (failed || in.failed()) return defaults();
  return out;
}

QString DeckSettings::encode() const {
  Writer out;
  out.beginObject();
  out.key(u"levels").beginArray();
  for (const Difficulty& level : levels) level.toJson(out);
  out.endArray();
  out.key(u"timerMode").string(timerMode);
  out.key(u"timerSecs").integer(timerSecs);
  out.key(u"playOrder").string(playOrder);
  out.key(u"frontPct").numberPointZero(frontPct);
  out.endObject();
  return out.text();
}

// The pointer leads into `levels`, so it is good only until that list is changed.
const Difficulty* DeckSettings::level(const QString& key) const {
  const int at = levelIndex(key);
  return at < 0 ? nullptr : &levels[at];
}

int DeckSettings::levelIndex(const QString& key) const {
  for (int i = 0; i < levels.size(); ++i)
    if (levels[i].key == key) return i;
  return -1;
}

// A card is due at once when it has no level, when its level is no longer in the deck, or when the
// level has 0 days; the stored due time counts only for the rest. A level that was removed
// therefore brings its cards back instead of hiding them.
bool DeckSettings::isDue(const QString& levelKey, double dueMs, double nowMs) const {
  if (levelKey.isEmpty()) return true;
  const Difficulty* found = level(levelKey);
  if (!found || found->days == 0) return true;
  return dueMs <= nowMs;
}

CardLevel DeckSettings::levelAfter(const std::optional<QString>& key, double nowMs) const {
  const Difficulty* found = key ? level(*key) : nullptr;
  if (!found) return {};
  // The product is taken in double, since kDayMs is one, so many days do not overflow an int. A
  // 3-day level adds 259,200,000 ms to nowMs; a 0-day level stores 0 rather than nowMs.
  return {found->key, found->days == 0 ? 0 : nowMs + found->days * card_data::kDayMs};
}

// ---- card media ----

std::optional<QString> CardSide::imageName(const QString& mediaId) const {
  for (const auto& [id, name] : imageNames)
    if (id == mediaId) return name;
  return std::nullopt;
}

// Replaces the name in place, so an id appears once in the list and keeps its position; a new id
// goes to the end.
void CardSide::setImageName(const QString& mediaId, const QString& name) {
  for (auto& [id, n] : imageNames)
    if (id == mediaId) {
      n = name;
      return;
    }
  imageNames.emplace_back(mediaId, name);
}

void CardSide::write(Writer& out) const {
  out.beginObject();
  if (!images.isEmpty()) {
    out.key(u"images").beginArray();
    for (const QString& id : images) out.string(id);
    out.endArray();
    // Only names of images still on the side, in image order.
    bool named = false;
    // The object is opened at the first name found, so a side whose images have no names gets no
    // empty "imageNames" member.
    for (const QString& id : images) {
      const std::optional<QString> name = imageName(id);
      if (!name) continue;
      if (!named) out.key(u"imageNames").beginObject();
      named = true;
      out.key(id).string(*name);
    }
    if (named) out.endObject();
  }
  if (!audio.isEmpty() || !keptAudio.empty()) {
    out.key(u"audio").beginArray();
    // Readable recordings come first and kept ones after them, so a kept entry that stood between
    // two readable ones moves to the end when the side is written.
    for (const SketchRecording& rec : audio) rec.write(out);
    for (const Value& kept : keptAudio) out.value(kept);
    out.endArray();
  }
  if (!files.entries.isEmpty() && keptFiles.empty()) {
    out.key(u"files").raw(TaskCellMedia::encode(files));
  } else if (!keptFiles.empty()) {
    out.key(u"files").beginArray();
    // With kept entries the encoded list cannot go out as it is, because both kinds belong in one
    // array. It is parsed again and its entries are copied one by one, with the kept ones after
    // them.
    if (const std::optional<Value> read = stored_json::parse(TaskCellMedia::encode(files));
        read && read->asArray())
      for (const Value& entry : *read->asArray()) out.value(entry);
    for (const Value& kept : keptFiles) out.value(kept);
    out.endArray();
  }
  for (const auto& [key, kept] : keptMembers) out.key(key).value(kept);
  out.endObject();
}

// Unlike the level reader, this one needs a non-null `failed`. On failure the side returned is
// only partly filled, and CardExtras::parse throws it away in favour of the original text.
CardSide CardSide::fromMap(const Value& value, bool* failed) {
  CardSide side;
  const Object* members = value.asObject();
  if (!members) return side;
  if (const Value* images = stored_json::memberOf(*members, u"images"); images && !images->isNull()) {
    const stored_json::Array* items = images->asArray();
    if (!items) {
      *failed = true;
      return side;
    }
    for (const Value& item : *items) {
      const QString* id = item.asString();
      // One id that is not a string fails the side, whereas an unreadable recording below is
      // merely set aside: there is a kept list for recordings but none for images.
      if (!id) {
        *failed = true;
        return side;
      }
      side.images.append(*id);
    }
  }
  if (const Value* audio = stored_json::memberOf(*members, u"audio"); audio && !audio->isNull()) {
    const stored_json::Array* items = audio->asArray();
    if (!items) {
      *failed = true;
      return side;
    }
    for (const Value& item : *items) {
      if (std::optional<SketchRecording> rec = SketchRecording::fromMap(item).recording)
        side.audio.append(std::move(*rec));
      else
        side.keptAudio.push_back(item);
    }
  }
  if (const Value* files = stored_json::memberOf(*members, u"files"); files && files->asArray()) {
    // One entry at a time, so that an entry the list's reader stops at loses none after it.
    for (const Value& item : *files->asArray()) {
      Writer out;
      // The list's reader takes the text of an array, so each entry is wrapped in one of its own.
      // If nothing comes back, the entry as stored goes to the kept ones.
      out.beginArray().value(item).endArray();
      const TaskCellMedia read = TaskCellMedia::parse(out.text());
      if (read.entries.isEmpty())
        side.keptFiles.push_back(item);
      else
        side.files.entries.append(read.entries);
    }
  } else if (files && !files->isNull()) {
    // Something other than a list is kept whole as a member, under its own name.
    side.keptMembers.emplace_back(QStringLiteral("files"), *files);
  }
  for (const auto& [key, member] : *members) {
    // The four names excluded are those handled separately in this method; a new member that gets
    // its own reading must be added here, or it would be written twice.
    if (key != u"images" && key != u"imageNames" && key != u"audio" && key != u"files")
      side.keptMembers.emplace_back(key, member);
  }
  if (const Value* names = stored_json::memberOf(*members, u"imageNames"); names && names->asObject()) {
    // Going through setImageName leaves one name per id if the object repeats one: the last wins.
    // Names that are not strings are passed over.
    for (const auto& [id, name] : *names->asObject())
      if (const QString* text = name.asString()) side.setImageName(id, *text);
  }
  return side;
}

// Empty text, text that is not JSON and JSON that is not an object give empty extras. Only an
// object with an unreadable side is remembered word for word.
CardExtras CardExtras::parse(QStringView text) {
  if (text.isEmpty()) return {};
  const std::optional<Value> root = stored_json::parse(text);
  const Object* members = root ? root->asObject() : nullptr;
  if (!members) return {};
  CardExtras out;
  out.swapped = MemberReader(*members).isTrue(u"swapped");
  bool failed = false;
  if (const Value* front = stored_json::memberOf(*members, u"front"))
    out.front = CardSide::fromMap(*front, &failed);
  if (const Value* back = stored_json::memberOf(*members, u"back"))
    out.back = CardSide::fromMap(*back, &failed);
  if (!failed) return out;
  // A fresh object, so that neither the half-read sides nor the swapped flag stand next to the
  // remembered text.
  CardExtras unread;
  unread.unread = text.toString();
  return unread;
}

QString CardExtras::encode() const {
  // Comes before everything else: while `unread` is set, changes made to the sides do not reach
  // the stored text.
  if (!unread.isEmpty()) return unread;
  Writer out;
  out.beginObject();
  if (swapped) out.key(u"swapped").boolean(true);
  // A side with nothing to show is still written if it holds kept entries; testing isEmpty() alone
  // would drop them at the next save.
  if (!front.isEmpty() || front.holdsKept()) {
    out.key(u"front");
    front.write(out);
  }
  if (!back.isEmpty() || back.holdsKept()) {
    out.key(u"back");
    back.write(out);
  }
  out.endObject();
  return out.text();
}
