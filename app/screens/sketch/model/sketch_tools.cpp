/*
 * Turns the screen's modes into what the shared tool controller allows, and carries tool settings
 * between that controller and storage. The last JSON adopted or sent is the baseline writePrefs
 * compares with, so adoptStoredPrefs belongs before the first write.
 */
#include "screens/sketch/model/sketch_tools.h"

#include "base/uncaught.h"
#include "ink/ink.h"
#include "repo/repo_notes.h"
#include "sketch_model/sketch_prefs.h"

SketchTools::SketchTools(SketchToolController& tools, QString docId, std::function<bool()> viewOnly)
    : tools_(tools), docId_(std::move(docId)), viewOnly_(std::move(viewOnly)) {}

void SketchTools::setToolsOn(bool on) {
  _toolsOn = on;
  if (on) _textMode = false;
}

void SketchTools::setTextMode(bool on) {
  _textMode = on;
  if (on) _toolsOn = false;
}

bool SketchTools::syncDrawing(bool overviewOpen) {
  tools_.viewOnly = viewOnly_();
  const bool enabled = !tools_.viewOnly && _toolsOn && !overviewOpen && !_textMode;
  const bool changed = tools_.drawingEnabled != enabled;
  tools_.drawingEnabled = enabled;
  // Runs on each call with drawing off, not just on the change, so a selection made in between
  // goes too.
  if (!enabled && tools_.selectionOwner) tools_.selectionOwner->clearSelection();
  return changed;
}

void SketchTools::adoptStoredPrefs(const QString& json) {
  if (!json.isEmpty()) tools_.applyPrefsJson(json);
  // The baseline is the controller's own output rather than the text read, so a mere difference in
  // formatting is no edit.
  _savedToolPrefs = tools_.toPrefsJson();
}

void SketchTools::writePrefs() {
  const QString json = tools_.toPrefsJson();
  if (viewOnly_() || json == _savedToolPrefs) return;
  // Set before the write is launched, so a second call with the same preferences launches nothing.
  _savedToolPrefs = json;
  uncaught::launch(Repo::sketchSetToolPrefs(docId_, json));
}

void SketchTools::loadPalette() {
  const SketchPalette palette = SketchPalette::load();
  QList<QColor> slotColors;
  for (const QString& c : palette.colors) slotColors << ink::colorOf(c);
  if (slotColors.size() >= SketchToolController::kMinSlots) tools_.colorSlots = slotColors;
  tools_.setCustomPens(palette.penIds);
}

void SketchTools::savePalette() const {
  SketchPalette palette;
  palette.colors.clear();
  for (const QColor& c : tools_.colorSlots) palette.colors << ink::hexOf(c);
  for (const PenTool& pen : tools_.customPens) palette.penIds << pen.id;
  palette.save();
}
