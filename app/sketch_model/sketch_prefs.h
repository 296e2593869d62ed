#pragma once
// The sketchpad's preferences in the settings store, outside the documents:
// one sketchpad's view preferences with the global gesture toggles and the
// writing hand, the global colour slots and custom pens, and the paper and
// grid that new sketchpads start with. Readers never fail: missing keys and
// malformed values give the defaults.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include "sketch_model/sketch_model.h"

struct SketchPrefs {
  QString scrollDir = QStringLiteral("vertical");  // "vertical" or "horizontal"
  QString viewMode = QStringLiteral("single");     // "single" or "spread"
  bool fingerMode = false;                         // a finger draws like a pen
  QStringList colorSlots = defaultColors();
  int activeSlot = 0;
  double zoom = 1.0;
  bool zoomFit = true;  // the pages fit the view; zoom is used when false
  bool zoomLocked = false;
  bool replayInk = true;  // replay ink while a recording plays
  // Global, from their own keys.
  bool twoFingerUndo = true;
  bool threeFingerRedo = true;
  bool doubleTapEraser = true;
  bool holdPrevTool = true;
  bool writeAlong = true;
  bool leftHanded = false;

  // The writing hand of the sketchpad opened or saved last, for page drawing.
  static inline bool currentLeftHanded = false;

  static SketchPrefs load(const QString& docId);
  // Also sets currentLeftHanded.
  void save(const QString& docId) const;
  static QString _key(const QString& docId);
  static QStringList defaultColors();
};

struct SketchPalette {
  QStringList colors = SketchPrefs::defaultColors();  // 3 to 10 "#rrggbb" texts
  QStringList penIds;                                 // custom pens

  static SketchPalette load();
  void save() const;
};

struct SketchGridDefaults {
  std::optional<QString> bg;
  bool lines = false;
  double lineGap = 21;
  bool graph = false;
  double graphGap = 21;
  QString gstyle = QStringLiteral("lines");
  QString rule = QStringLiteral("normal");
  bool vline = false;
  double vlineX = 0.07;
  QString size = QStringLiteral("a4");
  bool landscape = false;

  // None when absent or unreadable.
  static std::optional<SketchGridDefaults> load();
  void save() const;
  static void clear();
  static SketchGridDefaults fromSettings(const PageSettings& page);
  // All eleven fields equal the page's; the margin is not compared.
  bool matches(const PageSettings& page) const;
  // The page with these fields set.
  void applyTo(PageSettings& page) const;
};
