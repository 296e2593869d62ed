/*
 * Supplies the built-in pens and picker colours, then runs the tool state of a sketchpad: mode,
 * current pen, sizes, opacities, colours and lasso. Pens are looked up by id, and a custom pen
 * borrows its base pen's values. A colour is stored as picked and adapted to the page's darkness
 * when it is read, so stored colours survive a change of page. Changes that listeners must hear
 * run inside update(), which notifies after them. Preferences are written as JSON and read back
 * into a scratch controller before they are taken over; setCustomPens must run first, because
 * entries for pens not in allPens() are dropped.
 */
#include "sketch_model/sketch_model_tools.h"

#include <algorithm>
#include <cmath>

#include "base/stored_json.h"
#include "ink/ink.h"
#include "sketch_model/sketch_model.h"

namespace {

using stored_json::Value;

// Cuts at the first "#", so "marker#a" gives "marker"; an id without "#" comes back whole.
QString baseIdOf(const QString& id) { return id.section(u'#', 0, 0); }

// Used to choose a first colour for the marker: greys fail on saturation, and near-black or
// near-white tints fail on lightness.
bool isChromatic(const QColor& color) {
  return color.hslSaturationF() >= 0.25 && color.lightnessF() >= 0.15 && color.lightnessF() <= 0.9;
}

// Thrown inside applyPrefsJson when a value has the wrong JSON type.
struct WrongKind {};

// The member's object, none when absent or null; WrongKind for any other type.
const stored_json::Object* objectMember(const stored_json::Object& prefs, QStringView key) {
  const Value* value = stored_json::memberOf(prefs, key);
  if (!value || value->isNull()) return nullptr;
  if (const auto* object = value->asObject()) return object;
  throw WrongKind();
}

// An absent or null member gives none, so the caller can keep its current value; any other type
// throws WrongKind and ends the whole read.
std::optional<double> numberMember(const stored_json::Object& prefs, QStringView key) {
  const Value* value = stored_json::memberOf(prefs, key);
  if (!value || value->isNull()) return std::nullopt;
  if (const double* number = value->asNumber()) return *number;
  throw WrongKind();
}

// The value as a number, none for null; WrongKind for any other type.
std::optional<double> numberValue(const Value& value) {
  if (value.isNull()) return std::nullopt;
  if (const double* number = value.asNumber()) return *number;
  throw WrongKind();
}

}  // namespace

std::optional<QString> PenTool::texture() const {
  if (!style || *style == u"chisel" || *style == u"taper") return std::nullopt;
  return style;
}

namespace sketch_model {

// The order carries meaning. The first entry is the fallback of penToolById and resolvePen, and
// the first kWritingPens entries are those setCustomPens counts as writing pens, so a new writing
// pen has to go among them and raise that constant. The list is built on the first call and lives
// until exit, so the reference stays valid.
const QList<PenTool>& builtInPens() {
  static const QList<PenTool> pens{
      {QStringLiteral("fountain"),
       QStringLiteral("Fountain pen"),
       1,
       9,
       3,
       {2, 3, 5},
       1.0,
       false,
       0.3,
       std::nullopt},
      {QStringLiteral("ballpoint"),
       QStringLiteral("Ballpoint"),
       1,
       8,
       2.5,
       {1.5, 2.5, 4},
       1.0,
       false,
       0.75,
       std::nullopt},
      {QStringLiteral("pencil"),
       QStringLiteral("Pencil"),
       1,
       6,
       2,
       {1.5, 2, 3.5},
       0.9,
       true,
       0.5,
       QStringLiteral("pencil")},
      {QStringLiteral("marker"),
       QStringLiteral("Marker"),
       6,
       28,
       14,
       {8, 14, 22},
       0.35,
       true,
       1.0,
       std::nullopt},
      {QStringLiteral("fineliner"),
       QStringLiteral("Fineliner"),
       0.5,
       5,
       1.2,
       {0.8, 1.2, 2},
       1.0,
       false,
       1.0,
       std::nullopt},
      {QStringLiteral("brushpen"),
       QStringLiteral("Brush pen"),
       2,
       18,
       6,
       {4, 6, 10},
       1.0,
       false,
       0.12,
       QStringLiteral("taper")},
      {QStringLiteral("calligraphy"),
       QStringLiteral("Calligraphy"),
       2,
       16,
       6,
       {4, 6, 10},
       1.0,
       false,
       0.85,
       QStringLiteral("chisel")},
      {QStringLiteral("graphite"),
       QStringLiteral("Sketch pencil"),
       1,
       10,
       2.5,
       {1.5, 2.5, 5},
       0.85,
       true,
       0.35,
       QStringLiteral("graphite")},
      {QStringLiteral("charcoal"),
       QStringLiteral("Charcoal"),
       4,
       30,
       10,
       {6, 10, 18},
       0.9,
       true,
       0.45,
       QStringLiteral("charcoal")},
      {QStringLiteral("crayon"),
       QStringLiteral("Crayon"),
       3,
       20,
       8,
       {5, 8, 14},
       1.0,
       true,
       0.7,
       QStringLiteral("crayon")},
      {QStringLiteral("watercolor"),
       QStringLiteral("Watercolor"),
       6,
       40,
       16,
       {10, 16, 28},
       0.35,
       true,
       0.5,
       QStringLiteral("watercolor")},
      {QStringLiteral("airbrush"),
       QStringLiteral("Airbrush"),
       8,
       60,
       24,
       {14, 24, 40},
       0.3,
       true,
       0.6,
       QStringLiteral("airbrush")},
  };
  return pens;
}

// The 18 distinct colours outnumber kMaxSlots, so addColorSlot, which stops at 10 slots, finds an
// unused one each time. Shrinking the palette below 10 would break that.
const std::array<QRgb, 18>& pickerPalette() {
  static constexpr std::array<QRgb, 18> palette{
      0xFF1A1A1A, 0xFF5F6368, 0xFFFFFFFF, 0xFFDC143C, 0xFFE53935, 0xFFFB8C00,
      0xFFFBC02D, 0xFF7CB342, 0xFF43A047, 0xFF00897B, 0xFF00ACC1, 0xFF0047AB,
      0xFF1E88E5, 0xFF3949AB, 0xFF8E24AA, 0xFFD81B60, 0xFFF06292, 0xFF6D4C41,
  };
  return palette;
}

PenTool penToolById(const QString& id) {
  for (const PenTool& pen : builtInPens())
    if (pen.id == id) return pen;
  return builtInPens().first();
}

// Only id and label are replaced. Size range, presets, opacity, pressure and style come from the
// base pen, so "marker#a" keeps the marker's range of 6 to 28; an unknown base yields the fountain
// pen's values.
PenTool derivedPen(const QString& id, const QString& label) {
  PenTool pen = penToolById(baseIdOf(id));
  pen.id = id;
  pen.label = label;
  return pen;
}

}  // namespace sketch_model

SketchToolController::SketchToolController()
    : colorSlots{QColor(0xFF1A1A1A), QColor(0xFF0047AB), QColor(0xFFDC143C)} {
  // Every built-in pen gets an entry here. applyPrefsJson relies on it, since it accepts a stored
  // opacity only for an id that already has a size.
  for (const PenTool& pen : sketch_model::builtInPens()) {
    sizes.set(pen.id, pen.defaultSize);
    opacities.set(pen.id, pen.defaultOpacity);
  }
}

// The change runs to its end before listeners are told, so they see no half-made state. Several
// assignments in one change cost one notification; a nested update() would send another.
void SketchToolController::update(const std::function<void()>& change) {
  change();
  changed_.notify();
}

// Does not notify by itself, so callers wrap it in update(). Setting "eraser" while already
// erasing leaves eraserUsed as it is.
void SketchToolController::setMode(const QString& mode) {
  if (mode == u"eraser" && mode_ != u"eraser") eraserUsed = false;
  mode_ = mode;
}

QList<PenTool> SketchToolController::allPens() const { return sketch_model::builtInPens() + customPens; }

// Unlike penToolById this also searches the custom pens, and it doesn't fall back to the base: an
// unknown "marker#x" resolves to the fountain pen, not the marker.
PenTool SketchToolController::resolvePen(const QString& id) const {
  for (const PenTool& pen : allPens())
    if (pen.id == id) return pen;
  return sketch_model::builtInPens().first();
}

// A pen without a stored size falls back to the default of whichever pen penId resolves to.
double SketchToolController::penSize() const {
  const double* size = sizes.find(penId);
  return size ? *size : pen().defaultSize;
}

double SketchToolController::penOpacity() const {
  const double* opacity = opacities.find(penId);
  return opacity ? *opacity : pen().defaultOpacity;
}

bool SketchToolController::isDarkPage(const std::optional<QString>& paper) {
  return paper && sketch_model::luminance(ink::colorOf(*paper)) < 0.5;
}

// The default ink 1A1A1A has no saturation and a lightness of about 0.10, so it counts. The grey
// 5F6368, at about 0.39, does not and keeps its colour on dark and light pages alike.
bool SketchToolController::isPrimaryInk(const QColor& color) {
  return color.hslSaturationF() < 0.2 && (color.lightnessF() < 0.18 || color.lightnessF() > 0.9);
}

// Only an ink that would vanish into the page is replaced: dark ink on a dark page turns white,
// light ink on a light page turns 1A1A1A. Pure black on a light page stays pure black.
QColor SketchToolController::pageInk(const QColor& color, bool darkPage) {
  if (!isPrimaryInk(color)) return color;
  const bool darkInk = color.lightnessF() < 0.5;
  if (darkInk && darkPage) return QColor(0xFFFFFFFF);
  if (!darkInk && !darkPage) return QColor(0xFF1A1A1A);
  return color;
}

// A tool with no picked colour gets white on a dark page and near black on a light one, the same
// pair that pageInk swaps between.
QColor SketchToolController::colorFor(const QString& toolKey, std::optional<bool> darkPage) const {
  const bool dark = darkPage.value_or(_activeDark());
  if (const QColor* picked = toolColors.find(toolKey)) return pageInk(*picked, dark);
  return dark ? QColor(0xFFFFFFFF) : QColor(0xFF1A1A1A);
}

// The index must be within colorSlots; it is not checked here.
QColor SketchToolController::slotColor(int index) const {
  return pageInk(colorSlots.at(index), _activeDark());
}

// Compares colours as shown, not as stored. On a dark page a 1A1A1A slot and a white slot both
// show white, so the earlier one is reported even if the other was picked.
int SketchToolController::activeSlot() const {
  const QRgb current = color().rgba();
  for (int i = 0; i < colorSlots.size(); ++i)
    if (slotColor(i).rgba() == current) return i;
  return -1;
}

void SketchToolController::pickSlot(int index) {
  if (index < 0 || index >= colorSlots.size()) return;
  update([&] {
    if (mode_ == u"eraser") setMode(QStringLiteral("pen"));
    // The slot's stored colour is kept, not slotColor(), so the ink can still adapt when another
    // page becomes active.
    toolColors.set(_toolKey(), colorSlots[index]);
  });
}

// Takes the first palette colour that no slot holds and gives it to the current tool. With the
// three starting slots, 1A1A1A is taken, so the first addition is 5F6368.
int SketchToolController::addColorSlot() {
  if (colorSlots.size() >= kMaxSlots) return activeSlot();
  QColor fresh(0xFF1A1A1A);
  for (const QRgb candidate : sketch_model::pickerPalette()) {
    const bool taken = std::any_of(colorSlots.begin(), colorSlots.end(),
                                   [&](const QColor& slot) { return slot.rgba() == candidate; });
    if (!taken) {
      fresh = QColor::fromRgba(candidate);
      break;
    }
  }
  update([&] {
    colorSlots = QList<QColor>(colorSlots) << fresh;
    if (mode_ == u"eraser") setMode(QStringLiteral("pen"));
    toolColors.set(_toolKey(), fresh);
  });
  return int(colorSlots.size()) - 1;
}

// Tool colours are left alone: a tool that drew with the removed colour goes on doing so, and
// activeSlot() may then be -1.
void SketchToolController::removeColorSlot(int index) {
  if (colorSlots.size() <= kMinSlots || index < 0 || index >= colorSlots.size()) return;
  update([&] {
    QList<QColor> rest = colorSlots;
    rest.removeAt(index);
    colorSlots = rest;
  });
}

void SketchToolController::recolorActiveSlot(const QColor& color) {
  update([&] {
    // Found before the tool's colour changes, because the match depends on that colour. When no
    // slot matches, the return leaves only the lambda, so listeners are still notified.
    const int active = activeSlot();
    if (active < 0) return;
    QList<QColor> recoloured = colorSlots;
    recoloured[active] = color;
    colorSlots = recoloured;
    if (mode_ == u"eraser") setMode(QStringLiteral("pen"));
    toolColors.set(_toolKey(), color);
  });
}

void SketchToolController::selectPen(const QString& id) {
  update([&] {
    setMode(QStringLiteral("pen"));
    penId = id;
    // A marker, built-in or custom, that has no colour yet takes the first chromatic slot rather
    // than the black default. With the starting slots that is 0047AB; a colour already set is
    // never overwritten.
    if (baseIdOf(id) == u"marker" && !toolColors.contains(id)) {
      const auto chromatic = std::find_if(colorSlots.begin(), colorSlots.end(), isChromatic);
      toolColors.set(id, chromatic != colorSlots.end() ? *chromatic : QColor(0xFFDC143C));
    }
    // Must stay last: toggleEraser and swapPenTool pass a reference to a penHistory entry as id,
    // and this call rewrites that array, after which id may name the other pen.
    _remember(id);
  });
}

void SketchToolController::selectShape(const QString& kind) {
  update([&] {
    setMode(QStringLiteral("shape"));
    shape = kind;
  });
}

// Leaving the eraser leads to the most recent pen, even when the eraser was entered from shape
// mode.
void SketchToolController::toggleEraser() {
  if (mode_ == u"eraser") {
    selectPen(penHistory[0]);
    return;
  }
  update([&] { setMode(QStringLiteral("eraser")); });
}

// With history pencil, marker and the pencil in use, this selects the marker and the history
// becomes marker, pencil, so the next call returns to the pencil. From another mode it first goes
// back to the most recent pen.
void SketchToolController::swapPenTool() {
  if (mode_ == u"pen" && penId == penHistory[0]) {
    selectPen(penHistory[1]);
    return;
  }
  selectPen(penHistory[0]);
}

void SketchToolController::enterLasso(std::optional<QString> action) {
  update([&] {
    // Entering again while in lasso mode, say with another action, must not record "lasso" here,
    // or exitLasso would have no mode to return to.
    if (mode_ != u"lasso") modeBeforeLasso = mode_;
    setMode(QStringLiteral("lasso"));
    lassoAction = std::move(action);
  });
}

// The selection and the action are cleared in any mode, but listeners are notified only if lasso
// mode is actually left. Returning to the eraser counts as entering it, so eraserUsed is cleared.
void SketchToolController::exitLasso() {
  if (selectionOwner) selectionOwner->clearSelection();
  lassoAction.reset();
  if (mode_ == u"lasso") update([&] { setMode(modeBeforeLasso); });
}

// Rebuilds the custom pens from ids, in order, skipping ids without "#" and repeats. Sizes and
// opacities already stored for an id are kept; only missing ones get the base pen's defaults.
void SketchToolController::setCustomPens(const QStringList& ids) {
  const QList<PenTool>& builtIn = sketch_model::builtInPens();
  QList<PenTool> pens;
  QStringList bases;  // the base pen's id of each pen in pens
  for (const QString& id : ids) {
    if (!id.contains(u'#')) continue;
    if (std::any_of(pens.begin(), pens.end(), [&](const PenTool& p) { return p.id == id; })) continue;
    if (std::any_of(builtIn.begin(), builtIn.end(), [&](const PenTool& p) { return p.id == id; })) continue;
    const PenTool base = sketch_model::penToolById(baseIdOf(id));
    const bool writingPen = std::any_of(builtIn.begin(), builtIn.begin() + sketch_model::kWritingPens,
                                        [&](const PenTool& p) { return p.id == base.id; });
    // Writing pens start at 2, since the built-in counts as the first: two marker ids become
    // "Marker 2" and "Marker 3". Art pens start at 1, so the first crayon is "Crayon 1". Numbers
    // follow the list's order and can shift when it is set again.
    const int number = 1 + int(writingPen) + int(bases.count(base.id));
    pens.append(sketch_model::derivedPen(id, base.label + u' ' + QString::number(number)));
    bases.append(base.id);
    if (!sizes.contains(id)) sizes.set(id, base.defaultSize);
    if (!opacities.contains(id)) opacities.set(id, base.defaultOpacity);
  }
  update([&] { customPens = pens; });
}

void SketchToolController::removePen(const QString& id) {
  // Built-in ids hold no "#", so built-in pens cannot be removed.
  if (!id.contains(u'#')) return;
  update([&] {
    customPens.removeIf([&](const PenTool& p) { return p.id == id; });
    sizes.remove(id);
    opacities.remove(id);
    toolColors.remove(id);
    // The history must not keep an id that no longer resolves, because toggleEraser and
    // swapPenTool select from it directly.
    for (QString& entry : penHistory)
      if (entry == id) entry = QStringLiteral("fountain");
    if (penId == id) {
      penId = QStringLiteral("fountain");
      if (mode_ == u"pen") _remember(penId);
    }
  });
}

QString SketchToolController::toPrefsJson() const {
  stored_json::Writer w;
  w.beginObject();
  w.key(u"penId").string(penId);
  w.key(u"penHistory").beginArray().string(penHistory[0]).string(penHistory[1]).endArray();
  w.key(u"slots").beginArray();
  for (const QColor& slot : colorSlots) w.string(ink::hexOf(slot));
  w.endArray();
  w.key(u"sizes").beginObject();
  for (const auto& [id, size] : sizes) w.key(id).number(size);
  w.endObject();
  w.key(u"opacities").beginObject();
  for (const auto& [id, opacity] : opacities) w.key(id).number(opacity);
  w.endObject();
  w.key(u"shapeSize").number(shapeSize);
  w.key(u"eraserMode").string(eraserMode);
  w.key(u"eraserSize").number(eraserSize);
  w.key(u"toolColors").beginObject();
  for (const auto& [key, color] : toolColors) w.key(key).string(ink::hexOf(color));
  w.endObject();
  w.endObject();
  return w.text();
}

// Stored values are checked against the pens known now. Sizes and opacities merge into the current
// ones, while a toolColors object replaces the whole set.
void SketchToolController::applyPrefsJson(const QString& text) {
  const auto decoded = stored_json::parse(text);
  const stored_json::Object* prefs = decoded ? decoded->asObject() : nullptr;
  if (!prefs) return;
  const QList<PenTool> pens = allPens();
  const auto isPen = [&](const QString& id) {
    return std::any_of(pens.begin(), pens.end(), [&](const PenTool& p) { return p.id == id; });
  };
  // A text naming one of the pens.
  const auto named = [&](const Value* value) -> std::optional<QString> {
    const QString* id = value ? value->asString() : nullptr;
    if (!id || !isPen(*id)) return std::nullopt;
    return *id;
  };
  // Read into a copy, so that a wrongly typed value changes nothing.
  SketchToolController next;
  next.penId = penId;
  next.penHistory = penHistory;
  next.sizes = sizes;
  next.opacities = opacities;
  next.shapeSize = shapeSize;
  next.eraserMode = eraserMode;
  next.eraserSize = eraserSize;
  next.toolColors = toolColors;
  try {
    if (auto id = named(stored_json::memberOf(*prefs, u"penId"))) next.penId = *id;

    const Value* history = stored_json::memberOf(*prefs, u"penHistory");
    const stored_json::Array* entries = history ? history->asArray() : nullptr;
    const auto second = entries && entries->size() > 1 ? named(&(*entries)[1]) : std::nullopt;
    // The current pen always comes first, whatever the stored first entry says. The second must be
    // a known, different pen: "marker" with a stored history of marker, marker becomes marker,
    // fountain, so swapPenTool still has two pens to alternate between.
    next.penHistory = {next.penId, second && *second != next.penId ? *second
                                   : next.penId == u"marker"       ? QStringLiteral("fountain")
                                                                   : QStringLiteral("marker")};

    if (const auto* stored = objectMember(*prefs, u"sizes")) {
      for (const auto& [id, value] : *stored) {
        // Read before the pen check, so a wrongly typed size rejects the whole text even under an
        // unknown id. A null size is skipped.
        const auto size = numberValue(value);
        if (!size || !isPen(id)) continue;
        const PenTool pen = resolvePen(id);
        // Held to the pen's own range: a stored 9 for the pencil becomes 6.
        next.sizes.set(id, std::clamp(*size, pen.minSize, pen.maxSize));
      }
    }
    if (const auto* stored = objectMember(*prefs, u"opacities")) {
      for (const auto& [id, value] : *stored) {
        const auto opacity = numberValue(value);
        if (opacity && next.sizes.contains(id)) next.opacities.set(id, std::clamp(*opacity, 0.1, 1.0));
      }
    }
    next.shapeSize = std::clamp(numberMember(*prefs, u"shapeSize").value_or(shapeSize), 1.0, 12.0);
    const QString mode = stored_json::stringOr(stored_json::memberOf(*prefs, u"eraserMode"));
    if (mode == u"pixel" || mode == u"stroke") next.eraserMode = mode;
    // 14 was once written for every sketchpad and means nothing chosen.
    const auto storedEraser = numberMember(*prefs, u"eraserSize");
    next.eraserSize = std::clamp(storedEraser && *storedEraser != 14 ? *storedEraser : eraserSize, 6.0, 60.0);

    if (const auto* colors = objectMember(*prefs, u"toolColors")) {
      next.toolColors.clear();
      for (const auto& [key, value] : *colors)
        if (const QString* hex = value.asString()) next.toolColors.set(key, ink::colorOf(*hex));
    } else if (const auto* legacy = objectMember(*prefs, u"toolSlots")) {
      for (const auto& [key, value] : *legacy) {
        const double* index = value.asNumber();
        if (!index) continue;
        const double n = std::trunc(*index);
        // Index 0 is skipped, leaving that tool's colour as it was; with three slots only 1 and 2
        // take effect, and 2.7 counts as 2. The range is checked as a double, before the cast, so
        // a huge number is never converted to int.
        if (n >= 1 && n < double(colorSlots.size())) next.toolColors.set(key, colorSlots[int(n)]);
      }
    }
  } catch (const WrongKind&) {
    changed_.notify();
    return;
  }
  // Everything is taken over in one change, so listeners never see new sizes beside old colours.
  update([&] {
    penId = next.penId;
    penHistory = next.penHistory;
    sizes = next.sizes;
    opacities = next.opacities;
    shapeSize = next.shapeSize;
    eraserMode = next.eraserMode;
    eraserSize = next.eraserSize;
    toolColors = next.toolColors;
  });
}

// Eraser and lasso modes also give the pen's id, so a colour set there goes to the pen. All shape
// kinds share the single "shape" colour.
QString SketchToolController::_toolKey() const { return mode_ == u"shape" ? QStringLiteral("shape") : penId; }

// With no callback installed, or no answer from it, the page counts as light.
bool SketchToolController::_activeDark() const { return activePageDark && activePageDark().value_or(false); }

// Selecting the most recent pen again changes nothing, so the second entry stays a different pen.
// From fountain, marker, choosing the pencil gives pencil, fountain. The new pair is built in full
// before it is assigned, so id may refer to an entry of the array.
void SketchToolController::_remember(const QString& id) {
  if (id != penHistory[0]) penHistory = {id, penHistory[0]};
}
