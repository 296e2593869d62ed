/*
 * Turns the sketchpad preferences into JSON texts and 0/1 flags in the key-value store and back.
 * Loading starts from a default-constructed value, parses the stored object and checks its typed
 * members before the result is handed out, so a rejected object leaves no half-read values behind.
 * Saving writes the complete object anew. The gesture toggles and the writing hand sit under keys
 * of their own, so saving one sketchpad changes them for all sketchpads. Page settings pass into
 * and out of the grid defaults by a field-for-field copy.
 */
#include "sketch_model/sketch_prefs.h"

#include <algorithm>
#include <cmath>

#include "base/stored_json.h"
#include "platform/kv_io.h"

namespace {

// Document ids are appended to the same "qen:sketch:" prefix in _key(), so an id must differ from
// these three names and from the toggle names, or two kinds of value would share a key.
const QString kPalette = QStringLiteral("qen:sketch:palette");
const QString kGridDefaults = QStringLiteral("qen:sketch:gridDefaults");
const QString kLeftHanded = QStringLiteral("qen:sketch:leftHanded");

QString toggleKey(const char* name) { return QStringLiteral("qen:sketch:") + QLatin1String(name); }

// On unless the key holds exactly "0".
bool toggleOn(const char* name) { return KV::get(toggleKey(name)) != QStringLiteral("0"); }
// Off has to be written as "0" rather than by removing the key, because an absent key reads as on.
void setToggle(const char* name, bool on) {
  KV::set(toggleKey(name), on ? QStringLiteral("1") : QStringLiteral("0"));
}

// The object stored under the key; none when absent or not an object.
std::optional<stored_json::Value> storedObject(const QString& key) {
  const std::optional<QString> text = KV::get(key);
  if (!text) return std::nullopt;
  std::optional<stored_json::Value> parsed = stored_json::parse(*text);
  // Text that does not parse and JSON of another kind, such as a bare list, end the same way, so
  // callers dereference asObject() without a check of their own.
  if (!parsed || !parsed->asObject()) return std::nullopt;
  return parsed;
}

// The texts of a list member; none when it is absent, not a list, or holds
// something other than texts.
std::optional<QStringList> textsOf(const stored_json::Value* value, bool& wrongKind) {
  // Absent and null count as not stored and leave wrongKind alone. The flag is set here but not
  // cleared, so a caller can pass one flag through several lists and test it once.
  if (!value || value->isNull()) return std::nullopt;
  const stored_json::Array* array = value->asArray();
  if (!array) {
    wrongKind = true;
    return std::nullopt;
  }
  QStringList texts;
  // Entries that are not texts are passed over and shorten the result: ["#1A1A1A", 5, "#DC143C"]
  // gives two texts, which then fail the callers' size checks for colours.
  for (const stored_json::Value& entry : *array)
    if (const QString* text = entry.asString()) texts.append(*text);
  return texts;
}

void withGlobals(SketchPrefs& prefs) {
  prefs.twoFingerUndo = toggleOn("twoFingerUndo");
  prefs.threeFingerRedo = toggleOn("threeFingerRedo");
  prefs.doubleTapEraser = toggleOn("doubleTapEraser");
  prefs.holdPrevTool = toggleOn("holdPrevTool");
  prefs.writeAlong = toggleOn("writeAlong");
  // The opposite default to the toggles: an absent key does not equal "1", so the hand is right
  // unless "1" is stored.
  prefs.leftHanded = KV::get(kLeftHanded) == QStringLiteral("1");
}

}  // namespace

// Three entries, in step with the slot count that SketchPrefs::load() accepts and with the 0 to 2
// range of activeSlot.
QStringList SketchPrefs::defaultColors() {
  return {QStringLiteral("#1A1A1A"), QStringLiteral("#0047AB"), QStringLiteral("#DC143C")};
}

QString SketchPrefs::_key(const QString& docId) { return QStringLiteral("qen:sketch:") + docId; }

SketchPrefs SketchPrefs::load(const QString& docId) {
  SketchPrefs prefs;
  // The globals come first, so each early return below still carries them and currentLeftHanded is
  // already up to date.
  withGlobals(prefs);
  currentLeftHanded = prefs.leftHanded;
  const std::optional<stored_json::Value> stored = storedObject(_key(docId));
  if (!stored) return prefs;
  const stored_json::Object& object = *stored->asObject();
  stored_json::MemberReader read(object);
  bool wrongKind = false;
  // The typed members are read into locals before one is assigned; a failure found at the last of
  // them then leaves the per-document fields at their defaults.
  const std::optional<QStringList> storedSlots =
      textsOf(stored_json::memberOf(object, u"colorSlots"), wrongKind);
  const std::optional<QString> scrollDir = read.text(u"scrollDir");
  const std::optional<QString> viewMode = read.text(u"viewMode");
  const std::optional<double> activeSlot = read.number(u"activeSlot");
  const std::optional<double> zoom = read.number(u"zoom");
  // A wrong type in one typed key discards the whole object.
  if (read.failed() || wrongKind) return prefs;
  if (scrollDir) prefs.scrollDir = *scrollDir;
  if (viewMode) prefs.viewMode = *viewMode;
  // Read after the failure check, so a wrong type here cannot discard the rest of the object.
  prefs.fingerMode = read.isTrue(u"fingerMode");
  if (storedSlots && storedSlots->size() == 3) prefs.colorSlots = *storedSlots;
  // The clamp comes before the cast, so a huge number cannot overflow int; NaN and infinity keep
  // the default. 1.9 truncates to 1, -3 becomes 0 and 7 becomes 2.
  if (activeSlot && std::isfinite(*activeSlot))
    prefs.activeSlot = int(std::clamp(std::trunc(*activeSlot), 0.0, 2.0));
  if (zoom && std::isfinite(*zoom)) prefs.zoom = std::clamp(*zoom, 0.25, 4.0);
  const stored_json::Value* zoomFit = stored_json::memberOf(object, u"zoomFit");
  // On unless the member is the boolean false, so an absent member or a text counts as on. The
  // first asBool() tests the kind, the second the value. replayInk below follows the same rule.
  prefs.zoomFit = !(zoomFit && zoomFit->asBool() && !*zoomFit->asBool());
  prefs.zoomLocked = read.isTrue(u"zoomLocked");
  const stored_json::Value* replay = stored_json::memberOf(object, u"replayInk");
  prefs.replayInk = !(replay && replay->asBool() && !*replay->asBool());
  return prefs;
}

void SketchPrefs::save(const QString& docId) const {
  setToggle("twoFingerUndo", twoFingerUndo);
  setToggle("threeFingerRedo", threeFingerRedo);
  setToggle("doubleTapEraser", doubleTapEraser);
  setToggle("holdPrevTool", holdPrevTool);
  setToggle("writeAlong", writeAlong);
  KV::set(kLeftHanded, leftHanded ? QStringLiteral("1") : QStringLiteral("0"));
  currentLeftHanded = leftHanded;
  stored_json::Writer json;
  json.beginObject();
  json.key(u"scrollDir").string(scrollDir);
  json.key(u"viewMode").string(viewMode);
  json.key(u"fingerMode").boolean(fingerMode);
  json.key(u"colorSlots").beginArray();
  for (const QString& slot : colorSlots) json.string(slot);
  json.endArray();
  json.key(u"activeSlot").integer(activeSlot);
  json.key(u"zoom").numberPointZero(zoom);
  json.key(u"zoomFit").boolean(zoomFit);
  json.key(u"zoomLocked").boolean(zoomLocked);
  json.key(u"replayInk").boolean(replayInk);
  json.endObject();
  KV::set(_key(docId), json.text());
}

SketchPalette SketchPalette::load() {
  SketchPalette palette;
  const std::optional<stored_json::Value> stored = storedObject(kPalette);
  if (!stored) return palette;
  const stored_json::Object& object = *stored->asObject();
  bool wrongKind = false;
  const std::optional<QStringList> colors = textsOf(stored_json::memberOf(object, u"colors"), wrongKind);
  const std::optional<QStringList> pens = textsOf(stored_json::memberOf(object, u"pens"), wrongKind);
  if (wrongKind) return palette;
  // Two or eleven colours keep the default colours, while the pens are still taken. An empty pen
  // list is accepted.
  if (colors && colors->size() >= 3 && colors->size() <= 10) palette.colors = *colors;
  if (pens) palette.penIds = *pens;
  return palette;
}

void SketchPalette::save() const {
  stored_json::Writer json;
  json.beginObject().key(u"colors").beginArray();
  for (const QString& color : colors) json.string(color);
  json.endArray().key(u"pens").beginArray();
  for (const QString& pen : penIds) json.string(pen);
  json.endArray().endObject();
  KV::set(kPalette, json.text());
}

std::optional<SketchGridDefaults> SketchGridDefaults::load() {
  const std::optional<stored_json::Value> stored = storedObject(kGridDefaults);
  if (!stored) return std::nullopt;
  stored_json::MemberReader read(*stored->asObject());
  SketchGridDefaults defaults;
  // Assigned ahead of the failure check without effect on the result, since a failure returns none
  // and drops the whole object.
  defaults.bg = read.text(u"bg");
  const std::optional<QString> gstyle = read.text(u"gstyle");
  const std::optional<QString> rule = read.text(u"rule");
  const std::optional<QString> size = read.text(u"size");
  const std::optional<double> lineGap = read.number(u"lineGap");
  const std::optional<double> graphGap = read.number(u"graphGap");
  const std::optional<double> vlineX = read.number(u"vlineX");
  if (read.failed()) return std::nullopt;
  defaults.lines = read.isTrue(u"lines");
  defaults.graph = read.isTrue(u"graph");
  defaults.vline = read.isTrue(u"vline");
  defaults.landscape = read.isTrue(u"landscape");
  // Absent members keep the struct's defaults: with only lineGap 30 stored, graphGap stays 21.
  if (lineGap) defaults.lineGap = *lineGap;
  if (graphGap) defaults.graphGap = *graphGap;
  if (vlineX) defaults.vlineX = *vlineX;
  if (gstyle) defaults.gstyle = *gstyle;
  if (rule) defaults.rule = *rule;
  if (size) defaults.size = *size;
  return defaults;
}

void SketchGridDefaults::save() const {
  stored_json::Writer json;
  json.beginObject().key(u"bg");
  if (bg)
    json.string(*bg);
  else
    json.null();
  json.key(u"lines").boolean(lines);
  json.key(u"lineGap").number(lineGap);
  json.key(u"graph").boolean(graph);
  json.key(u"graphGap").number(graphGap);
  json.key(u"gstyle").string(gstyle);
  json.key(u"rule").string(rule);
  json.key(u"vline").boolean(vline);
  json.key(u"vlineX").number(vlineX);
  json.key(u"size").string(size);
  json.key(u"landscape").boolean(landscape);
  json.endObject();
  KV::set(kGridDefaults, json.text());
}

void SketchGridDefaults::clear() { KV::remove(kGridDefaults); }

// The page's graphStyle and gstyle here are the same field under two names. A new field has to be
// added here and in applyTo(), matches(), load() and save() alike.
SketchGridDefaults SketchGridDefaults::fromSettings(const PageSettings& page) {
  SketchGridDefaults d;
  d.bg = page.bg;
  d.lines = page.lines;
  d.lineGap = page.lineGap;
  d.graph = page.graph;
  d.graphGap = page.graphGap;
  d.gstyle = page.graphStyle;
  d.rule = page.rule;
  d.vline = page.vline;
  d.vlineX = page.vlineX;
  d.size = page.size;
  d.landscape = page.landscape;
  return d;
}

bool SketchGridDefaults::matches(const PageSettings& page) const {
  // Going through fromSettings() spares a second copy of the name mapping. The doubles are
  // compared exactly, so a gap of 21.001 does not match 21.
  const SketchGridDefaults p = fromSettings(page);
  return bg == p.bg && lines == p.lines && lineGap == p.lineGap && graph == p.graph &&
         graphGap == p.graphGap && gstyle == p.gstyle && rule == p.rule && vline == p.vline &&
         vlineX == p.vlineX && size == p.size && landscape == p.landscape;
}

void SketchGridDefaults::applyTo(PageSettings& page) const {
  // An absent bg is copied as well, so the page loses the one it had.
  page.bg = bg;
  page.lines = lines;
  page.lineGap = lineGap;
  page.graph = graph;
  page.graphGap = graphGap;
  page.graphStyle = gstyle;
  page.rule = rule;
  page.vline = vline;
  page.vlineX = vlineX;
  page.size = size;
  page.landscape = landscape;
}
