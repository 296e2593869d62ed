/*
 * Turns page settings into JSON text and back, works out a page's measures and rule ink, and
 * applies one settings step to a text that has changed since. Reading collects the fields through
 * one shared error flag; when it is raised, the page keeps the whole text in unreadText and shows
 * defaults. Writing such a page merges its present values with that text, so that what was
 * readable in it is not lost. The measures take a scale or a pixel width and place grid rows,
 * ruled lines and margin line so that they fit together.
 */
#include "sketch_model/sketch_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QtCore/QStringList>

namespace {

using stored_json::Value;

constexpr int kPositionDecimals = 4;
constexpr int kCropDecimals = 3;
// Two opposite insets take at most 0.9 together, so some of the image remains.
constexpr double kMaxCrop = 0.45;

// Reads the members of one object by the kinds the page text allows; a member
// of another kind marks the whole text as unreadable.
class Members {
 public:
  // Keeps references, so the object and the flag must outlive this reader.
  Members(const stored_json::Object& members, bool& wrongKind) : members_(members), wrongKind_(wrongKind) {}

  const Value* find(QStringView key) const {
    const Value* value = stored_json::memberOf(members_, key);
    // A stored null reads like an absent member, with the fallback and no error.
    return value && !value->isNull() ? value : nullptr;
  }

  double number(QStringView key, double fallback) const {
    const Value* value = find(key);
    if (!value) return fallback;
    if (const double* number = value->asNumber()) return *number;
    // The flag is raised without stopping: reading goes on, and PageSettings::fromJson checks it
    // at the end.
    wrongKind_ = true;
    return fallback;
  }

  QString string(QStringView key, const QString& fallback) const {
    const auto text = optionalString(key);
    return text ? *text : fallback;
  }

  std::optional<QString> optionalString(QStringView key) const {
    const Value* value = find(key);
    if (!value) return std::nullopt;
    if (const QString* text = value->asString()) return *text;
    wrongKind_ = true;
    return std::nullopt;
  }

  // On only for JSON true; any other value is no error.
  bool flag(QStringView key) const {
    const Value* value = find(key);
    return value && value->asBool() && *value->asBool();
  }

  const stored_json::Array* array(QStringView key) const {
    const Value* value = find(key);
    if (!value) return nullptr;
    if (const auto* items = value->asArray()) return items;
    wrongKind_ = true;
    return nullptr;
  }

  // The id of a page-object entry; none skips the entry.
  std::optional<QString> id() const { return optionalString(u"id"); }

 private:
  const stored_json::Object& members_;
  bool& wrongKind_;
};

// Entries whose fromMap gives none are left out. They share the page's flag, so one member of the
// wrong kind in one entry marks the whole page.
template <typename T>
QList<T> entries(const Members& page, QStringView key, bool& wrongKind) {
  QList<T> list;
  if (const stored_json::Array* items = page.array(key))
    for (const Value& item : *items)
      if (auto entry = T::fromMap(item, wrongKind)) list.append(std::move(*entry));
  return list;
}

int truncatedPage(double page) {
  constexpr double kMax = std::numeric_limits<int>::max();
  // Clamped before the cast, since converting a double beyond the range of int is undefined: 2.9
  // gives 2, 1e12 gives 2147483647.
  return int(std::clamp(std::trunc(page), -kMax, kMax));
}

// The position and size of a page object, its defaults where absent.
template <typename Box>
void readBox(const Members& m, Box& box) {
  box.x = m.number(u"x", box.x);
  box.y = m.number(u"y", box.y);
  box.w = m.number(u"w", box.w);
  box.h = m.number(u"h", box.h);
}

Value rounded(double value, int decimals) { return Value(stored_json::roundTo(value, decimals)); }

void addMember(stored_json::Object& members, const char16_t* key, Value value) {
  members.emplace_back(QString::fromUtf16(key), std::move(value));
}

void addBox(stored_json::Object& members, const QString& id, double x, double y, double w, double h) {
  addMember(members, u"id", Value(id));
  addMember(members, u"x", rounded(x, kPositionDecimals));
  addMember(members, u"y", rounded(y, kPositionDecimals));
  addMember(members, u"w", rounded(w, kPositionDecimals));
  addMember(members, u"h", rounded(h, kPositionDecimals));
}

// What a stored member may hold; null always passes.
enum class Kind { any, number, string, array, numbers };

bool fits(const Value& value, Kind kind) {
  if (value.isNull()) return true;
  switch (kind) {
    case Kind::any:
      return true;
    case Kind::number:
      return value.asNumber();
    case Kind::string:
      return value.asString();
    case Kind::array:
      return value.asArray();
    case Kind::numbers: {
      const stored_json::Array* items = value.asArray();
      return items && std::all_of(items->begin(), items->end(), [](const Value& v) { return v.asNumber(); });
    }
  }
  return false;
}

using Kinds = std::vector<std::pair<QStringView, Kind>>;

// The kinds of the page's own members (flags take anything).
const Kinds kPageKinds = {
    {u"bg", Kind::string},     {u"lines", Kind::any},       {u"lineGap", Kind::number},
    {u"graph", Kind::any},     {u"graphGap", Kind::number}, {u"gstyle", Kind::string},
    {u"rule", Kind::string},   {u"margin", Kind::string},   {u"vline", Kind::any},
    {u"vlineX", Kind::number}, {u"size", Kind::string},     {u"landscape", Kind::any},
    {u"pdfId", Kind::string},  {u"pdfPage", Kind::number},  {u"pdfAspect", Kind::number},
    {u"images", Kind::array},  {u"audio", Kind::array},     {u"texts", Kind::array},
    {u"bm", Kind::any},
};
// front and n are not listed because fromMap accepts any kind there; repairedEntry keeps members
// it finds no kind for.
const Kinds kImageKinds = {{u"id", Kind::string}, {u"x", Kind::number}, {u"y", Kind::number},
                           {u"w", Kind::number},  {u"h", Kind::number}, {u"crop", Kind::numbers}};
const Kinds kTextBoxKinds = {{u"id", Kind::string}, {u"x", Kind::number}, {u"y", Kind::number},
                             {u"w", Kind::number},  {u"h", Kind::number}, {u"md", Kind::string}};
const Kinds kPinKinds = {{u"id", Kind::string}, {u"x", Kind::number}, {u"y", Kind::number}};

std::optional<Kind> kindOf(const Kinds& kinds, QStringView key) {
  for (const auto& [name, kind] : kinds)
    if (name == key) return kind;
  return std::nullopt;
}

// The members of an entry that read as what they should hold.
Value repairedEntry(const Value& entry, const Kinds& kinds) {
  const stored_json::Object* members = entry.asObject();
  // An entry that is no object stays, since fromMap skips it without raising the flag.
  if (!members) return entry;
  stored_json::Object kept;
  for (const auto& [key, value] : *members) {
    const auto kind = kindOf(kinds, key);
    if (!kind || fits(value, *kind)) kept.emplace_back(key, value);
  }
  return Value(std::move(kept));
}

QString entryId(const Value& entry) { return stored_json::stringOr(entry.member(u"id")); }

// The unreadable stored text with what the page holds now written over it:
// the page's values win where they differ from the defaults it was read as,
// the stored entries of its lists come first and stay, and values of the
// wrong kind are left out, so that the text reads again.
QString mergedInto(const QString& unread, const QString& current, const QString& defaults) {
  const auto stored = stored_json::parse(unread);
  const auto now = stored_json::parse(current);
  const stored_json::Object* old = stored ? stored->asObject() : nullptr;
  if (!old || !now || !now->asObject()) return current;
  const auto fresh = stored_json::parse(defaults);
  stored_json::Object merged = *now->asObject();
  const auto listKinds = [](QStringView key) -> const Kinds* {
    if (key == u"images") return &kImageKinds;
    if (key == u"audio") return &kPinKinds;
    if (key == u"texts") return &kTextBoxKinds;
    return nullptr;
  };
  for (const auto& [key, value] : *old) {
    const auto kind = kindOf(kPageKinds, key);
    // Members outside kPageKinds are dropped here, whereas repairedEntry keeps unknown ones inside
    // entries. A skipped member leaves the page's own value in merged, if it wrote one.
    if (!kind || value.isNull() || !fits(value, *kind)) continue;
    // Points into merged, so it is used up before setMember or emplace_back changes that object.
    const Value* mine = stored_json::memberOf(merged, key);
    if (const Kinds* entryKinds = listKinds(key)) {
      stored_json::Array entries;
      QStringList ids;
      for (const Value& entry : *value.asArray()) {
        entries.push_back(repairedEntry(entry, *entryKinds));
        ids << entryId(entry);
      }
      // Null when the page's list is empty, since toJson leaves empty lists out. For an id on both
      // sides the stored entry stays.
      if (mine)
        for (const Value& entry : *mine->asArray())
          if (!ids.contains(entryId(entry))) entries.push_back(entry);
      stored_json::setMember(merged, key, Value(std::move(entries)));
    } else if (!mine) {
      // The page wrote nothing for this key, as for an unset bg or a flag that is off, so the
      // stored value is taken.
      merged.emplace_back(key, value);
    } else if (const Value* initial = fresh->member(key);
               initial && stored_json::jsonText(*initial) == stored_json::jsonText(*mine)) {
      // With lineGap still at its default the stored gap returns; once changed on the page, the
      // two texts differ and the page's gap stays. A key that the fresh text lacks also keeps the
      // page's value.
      stored_json::setMember(merged, key, value);
    }
  }
  return stored_json::jsonText(Value(std::move(merged)));
}

}  // namespace

// An entry without a string id gives none; an id of another kind also raises the flag, while a
// missing one does not.
std::optional<PageImage> PageImage::fromMap(const Value& value, bool& wrongKind) {
  const stored_json::Object* object = value.asObject();
  if (!object) return std::nullopt;
  const Members m(*object, wrongKind);
  auto id = m.id();
  if (!id) return std::nullopt;
  PageImage image{.id = *id};
  readBox(m, image);
  image.front = m.flag(u"front");
  if (const stored_json::Array* crop = m.array(u"crop")) {
    std::array<double, 4> insets{};
    // Runs past the fourth number as well, so that a wrong kind anywhere in the list is found.
    for (size_t i = 0; i < crop->size(); ++i) {
      const double* inset = (*crop)[i].asNumber();
      if (!inset) {
        wrongKind = true;
        return std::nullopt;
      }
      if (i < insets.size()) insets[i] = std::clamp(*inset, 0.0, kMaxCrop);
    }
    // A list of another length is ignored without an error, leaving the default crop.
    if (crop->size() == insets.size()) image.crop = insets;
  }
  // A name of another kind is dropped without making the page unreadable.
  if (const Value* name = m.find(u"n"); name && name->asString()) image.name = *name->asString();
  return image;
}

Value PageImage::toMap() const {
  stored_json::Object members;
  addBox(members, id, x, y, w, h);
  if (front) addMember(members, u"front", Value(true));
  // One inset above zero writes all of them, since their place in the list tells them apart.
  if (std::any_of(crop.begin(), crop.end(), [](double inset) { return inset > 0; })) {
    stored_json::Array insets;
    for (double inset : crop) insets.push_back(rounded(inset, kCropDecimals));
    addMember(members, u"crop", Value(std::move(insets)));
  }
  if (name && !name->isEmpty()) addMember(members, u"n", Value(*name));
  return Value(std::move(members));
}

std::optional<PageTextBox> PageTextBox::fromMap(const Value& value, bool& wrongKind) {
  const stored_json::Object* object = value.asObject();
  if (!object) return std::nullopt;
  const Members m(*object, wrongKind);
  auto id = m.id();
  if (!id) return std::nullopt;
  PageTextBox box{.id = *id};
  readBox(m, box);
  box.md = m.string(u"md", box.md);
  return box;
}

Value PageTextBox::toMap() const {
  stored_json::Object members;
  addBox(members, id, x, y, w, h);
  if (!md.isEmpty()) addMember(members, u"md", Value(md));
  return Value(std::move(members));
}

std::optional<PageAudio> PageAudio::fromMap(const Value& value, bool& wrongKind) {
  const stored_json::Object* object = value.asObject();
  if (!object) return std::nullopt;
  const Members m(*object, wrongKind);
  auto id = m.id();
  if (!id) return std::nullopt;
  PageAudio pin{.id = *id};
  pin.x = m.number(u"x", pin.x);
  pin.y = m.number(u"y", pin.y);
  return pin;
}

QString PageSettings::toJson() const {
  if (unreadText) {
    // The copy without unreadText takes the plain path below; calling toJson on this object again
    // would recurse without end.
    PageSettings own = *this;
    own.unreadText.reset();
    return mergedInto(*unreadText, own.toJson(), PageSettings().toJson());
  }
  stored_json::Writer w;
  w.beginObject();
  if (bg) w.key(u"bg").string(*bg);
  if (lines) w.key(u"lines").boolean(true);
  // lineGap, graphGap, margin and vlineX are written even at their defaults, so mergedInto finds
  // those in a fresh page's text to compare with.
  w.key(u"lineGap").number(lineGap);
  if (graph) w.key(u"graph").boolean(true);
  w.key(u"graphGap").number(graphGap);
  if (graphStyle != u"lines") w.key(u"gstyle").string(graphStyle);
  if (rule != u"normal") w.key(u"rule").string(rule);
  w.key(u"margin").string(margin);
  if (vline) w.key(u"vline").boolean(true);
  w.key(u"vlineX").number(vlineX);
  if (size != u"a4") w.key(u"size").string(size);
  if (landscape) w.key(u"landscape").boolean(true);
  // pdfPage and pdfAspect go with the id: without it they are not written, and reading the text
  // back gives their defaults.
  if (pdfId) {
    w.key(u"pdfId").string(*pdfId);
    w.key(u"pdfPage").integer(pdfPage);
    w.key(u"pdfAspect").number(pdfAspect);
  }
  if (!images.isEmpty()) {
    w.key(u"images").beginArray();
    for (const PageImage& image : images) w.value(image.toMap());
    w.endArray();
  }
  if (!audio.isEmpty()) {
    w.key(u"audio").beginArray();
    for (const PageAudio& pin : audio) {
      w.beginObject().key(u"id").string(pin.id);
      w.key(u"x").number(stored_json::roundTo(pin.x, kPositionDecimals));
      w.key(u"y").number(stored_json::roundTo(pin.y, kPositionDecimals));
      w.endObject();
    }
    w.endArray();
  }
  if (!texts.isEmpty()) {
    w.key(u"texts").beginArray();
    for (const PageTextBox& box : texts) w.value(box.toMap());
    w.endArray();
  }
  if (bookmarked) w.key(u"bm").boolean(true);
  w.endObject();
  return w.text();
}

PageSettings PageSettings::fromJson(const std::optional<QString>& text, const QString& legacyPaper) {
  // legacyPaper counts when there is no text at all; a name other than lines or grid gives a page
  // with neither.
  if (!text || text->isEmpty()) return {.lines = legacyPaper == u"lines", .graph = legacyPaper == u"grid"};
  const auto document = stored_json::parse(*text);
  const stored_json::Object* object = document ? document->asObject() : nullptr;
  // Text that is no JSON object holds nothing a write could keep.
  if (!object) return {};
  bool wrongKind = false;
  const Members m(*object, wrongKind);
  PageSettings s;
  s.bg = m.optionalString(u"bg");
  s.lines = m.flag(u"lines");
  s.lineGap = m.number(u"lineGap", s.lineGap);
  s.graph = m.flag(u"graph");
  s.graphGap = m.number(u"graphGap", s.graphGap);
  s.graphStyle = m.string(u"gstyle", s.graphStyle);
  s.rule = m.string(u"rule", s.rule);
  s.margin = m.string(u"margin", s.margin);
  s.vline = m.flag(u"vline");
  s.vlineX = m.number(u"vlineX", s.vlineX);
  s.size = m.string(u"size", s.size);
  s.landscape = m.flag(u"landscape");
  s.pdfId = m.optionalString(u"pdfId");
  s.pdfPage = truncatedPage(m.number(u"pdfPage", s.pdfPage));
  s.pdfAspect = m.number(u"pdfAspect", s.pdfAspect);
  s.images = entries<PageImage>(m, u"images", wrongKind);
  s.audio = entries<PageAudio>(m, u"audio", wrongKind);
  s.texts = entries<PageTextBox>(m, u"texts", wrongKind);
  s.bookmarked = m.flag(u"bm");
  // One wrong member gives up all values read so far: the page shows its defaults, and the text
  // travels along for toJson to merge.
  if (wrongKind) return {.unreadText = *text};
  return s;
}

// Goes through the text, so the positions of page objects come back with 4 decimals and crops with
// 3, and a page with unreadText is merged on the way.
PageSettings PageSettings::copy() const { return fromJson(toJson()); }

PageSettings::Sheet PageSettings::_sheet(const QString& size) {
  if (size == u"letter") return {816, 1056};
  if (size == u"a5") return {559, 794};
  return {794, 1123};
}

double PageSettings::baseUnits() const {
  if (pdfId) return kPdfWidth;
  const Sheet sheet = _sheet(size);
  return landscape ? sheet.height : sheet.width;
}

double PageSettings::aspect() const {
  if (pdfId) return pdfAspect;
  const Sheet sheet = _sheet(size);
  // Height over width: 1123 / 794 is about 1.41 upright, 794 / 1123 about 0.71 turned.
  return landscape ? sheet.width / sheet.height : sheet.height / sheet.width;
}

double PageSettings::marginWidth() const {
  if (margin == u"narrow") return 24;
  if (margin == u"super") return 12;
  return 48;
}

namespace sketch_model {

double paperGridGap(const PageSettings& settings, double scale) {
  const double gap = settings.lineGap * scale;
  // Ruled rows then fall on every second grid line.
  return settings.lines ? gap / 2 : gap;
}

double paperRowStart(const PageSettings& settings, double scale, double gap) {
  // Also refuses NaN, and keeps zero out of fmod.
  if (!(gap > 0)) return 0;
  // The offset that puts a row on the margin width: 48 with gap 20 gives 8, then 28 and 48.
  double r = std::fmod(settings.marginWidth() * scale, gap);
  if (r < 0) r += gap;
  // A row on the top edge moves one gap down: 48 with gap 24 leaves 0 and gives 24.
  return r < 0.5 ? gap : r;
}

namespace {

// The grid step in pixels of a page `width` pixels wide.
double gridStep(const PageSettings& settings, double width) {
  // The whole lineGap even when ruled lines halve the grid; its multiples are still grid lines.
  return settings.lineGap * width / settings.baseUnits();
}

}  // namespace

double pageVlineX(const PageSettings& settings, double width) {
  const double x = settings.vlineX * width;
  if (!settings.graph) return x;
  const double step = gridStep(settings, width);
  // On a grid line, never the left edge.
  return step > 0 ? std::max(1.0, std::round(x / step)) * step : x;
}

// Mirrors before snapping, because the grid counts from the left edge: vlineX 0.12 at width 794
// gives 698.72 and lands on 680 at step 40, while mirroring the snapped 80 would give 714, between
// grid lines.
double pageVlineDrawX(const PageSettings& settings, double width, bool leftHanded) {
  if (!leftHanded) return pageVlineX(settings, width);
  const double x = (1 - settings.vlineX) * width;
  if (!settings.graph) return x;
  const double step = gridStep(settings, width);
  // width - 1 keeps the line on the page: vlineX 0.01 gives 786.06, rounds to 800 and ends at 793.
  return step > 0 ? std::min(width - 1, std::round(x / step) * step) : x;
}

namespace {

QString itemId(const Value& item) {
  const stored_json::Object* object = item.asObject();
  const Value* id = object ? stored_json::memberOf(*object, u"id") : nullptr;
  return id && id->asString() ? *id->asString() : QString();
}

const stored_json::Array* arrayOf(const Value* value) { return value ? value->asArray() : nullptr; }

// A list of objects with ids changed item by item: the items the step added, changed or removed are
// added, replaced or removed in the current list, and the others there stay, in their order.
std::optional<Value> itemsStepApplied(const Value* current, const Value* was, const Value* now) {
  // An absent list counts as empty; one that is present but no array gives none, and the caller
  // replaces the member whole.
  static const stored_json::Array none;
  const stored_json::Array* before = was ? arrayOf(was) : &none;
  const stored_json::Array* after = now ? arrayOf(now) : &none;
  const stored_json::Array* here = current ? arrayOf(current) : &none;
  if (!before || !after || !here) return std::nullopt;
  const auto find = [](const stored_json::Array& items, const QString& id) -> const Value* {
    for (const Value& item : items)
      if (itemId(item) == id) return &item;
    return nullptr;
  };
  // Items without ids cannot be matched, so such a step is not merged item by item.
  for (const stored_json::Array* list : {before, after})
    for (const Value& item : *list)
      if (itemId(item).isEmpty()) return std::nullopt;
  // With A, B before, A2, C after and A, B, D here, where A2 is A changed, the result is A2, D, C.
  stored_json::Array result;
  for (const Value& item : *here) {
    const QString id = itemId(item);
    const Value* old = find(*before, id);
    const Value* changed = find(*after, id);
    const bool untouched =
        old ? changed && stored_json::jsonText(*old) == stored_json::jsonText(*changed) : !changed;
    if (untouched)
      result.push_back(item);
    else if (changed)
      result.push_back(*changed);
    // else: the step removed it
  }
  for (const Value& item : *after) {
    const QString id = itemId(item);
    const Value* old = find(*before, id);
    // An item the step left alone but which is gone from the current list stays gone; one it
    // changed is added back.
    if (find(result, id) || (old && stored_json::jsonText(*old) == stored_json::jsonText(item))) continue;
    result.push_back(item);
  }
  return Value(std::move(result));
}

}  // namespace

// Applies the difference between from and to key by key: where both agree, current keeps its own
// value, even one changed since.
QString settingsStepApplied(const QString& current, const QString& from, const QString& to) {
  const auto objectOf = [](const QString& text) {
    const std::optional<Value> parsed = stored_json::parse(text);
    const stored_json::Object* object = parsed ? parsed->asObject() : nullptr;
    // Text that does not parse, or is no object, counts as having no members.
    return object ? *object : stored_json::Object{};
  };
  stored_json::Object result = objectOf(current);
  const stored_json::Object before = objectOf(from), after = objectOf(to);
  QStringList keys;
  for (const auto& [key, value] : before) keys << key;
  for (const auto& [key, value] : after) keys << key;
  keys.removeDuplicates();
  for (const QString& key : std::as_const(keys)) {
    if (key == u"audio") continue;  // recording pins are never a settings step's
    const Value* was = stored_json::memberOf(before, key);
    const Value* now = stored_json::memberOf(after, key);
    if (was && now && stored_json::jsonText(*was) == stored_json::jsonText(*now)) continue;
    std::optional<Value> merged;
    if (key == u"texts" || key == u"images")
      merged = itemsStepApplied(stored_json::memberOf(result, key), was, now);
    // Comes after the merge, which reads the list still in result. The new value goes to the end,
    // as members are found by key.
    std::erase_if(result, [&](const stored_json::Member& m) { return m.first == key; });
    // When to has no such list, items added by others still keep it alive; an emptied one is
    // dropped with its key.
    if (merged && (now || !merged->asArray()->empty()))
      result.emplace_back(key, std::move(*merged));
    else if (!merged && now)
      result.emplace_back(key, *now);
  }
  return stored_json::jsonText(Value(std::move(result)));
}

double luminance(const QColor& color) {
  // Undoes the sRGB curve, so that the weighted sum runs from 0 for black to 1 for white.
  auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

RuleInk pageRuleInk(const PageSettings& settings, const QColor& paper, bool marks) {
  const double l = luminance(paper);
  // White ink on dark paper, blue on light, black in between.
  RuleInk ink = l < 0.3     ? RuleInk{0.2, QColor(QRgb(0xFFFFFF))}
                : l >= 0.72 ? RuleInk{0.135, QColor(QRgb(0x3A6EA5))}
                            : RuleInk{0.17, QColor(QRgb(0x000000))};
  if (settings.rule == u"light") ink.alpha *= 0.6;
  if (settings.rule == u"bold") ink.alpha *= 1.9;
  if (marks) ink.alpha *= 2.6;
  // Of the products above, white ink for bold marks passes the bound: 0.2 * 1.9 * 2.6 = 0.988
  // becomes 0.95.
  ink.alpha = std::clamp(ink.alpha, 0.0, 0.95);
  return ink;
}

}  // namespace sketch_model
