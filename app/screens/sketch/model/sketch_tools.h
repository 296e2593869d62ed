#pragma once
// The sketchpad's tools as its screen drives them: whether the tools or text
// mode are on, whether the pen may draw, and the tool preferences stored with
// the document and the palette kept for every sketchpad. The controller it
// drives is shared with the pages and the tool dock.
#include <QtCore/QString>
#include <functional>

#include "sketch_model/sketch_model_tools.h"

class SketchTools {
 public:
  // `viewOnly` answers whether the document may only be read now (its share can change while it is open).
  SketchTools(SketchToolController& tools, QString docId, std::function<bool()> viewOnly);
  SketchTools(const SketchTools&) = delete;
  SketchTools& operator=(const SketchTools&) = delete;

  bool toolsOn() const { return _toolsOn; }
  bool textMode() const { return _textMode; }
  // The tools and text mode exclude each other: turning one on turns the other off.
  void setToolsOn(bool on);
  void setTextMode(bool on);
  // The pen draws with the tools on, outside text mode and the overview, in a document that may be
  // written; a lasso selection goes when it stops. True when that changed.
  bool syncDrawing(bool overviewOpen);

  // The document's tool preferences as read (empty for none): applied, and kept as what is stored.
  void adoptStoredPrefs(const QString& json);
  // Writes the tool preferences when they differ from what is stored; never for a read-only document.
  void writePrefs();
  // The colour slots and custom pens shared by every sketchpad.
  void loadPalette();
  void savePalette() const;

 private:
  SketchToolController& tools_;
  QString docId_;
  std::function<bool()> viewOnly_;
  bool _toolsOn = false;
  bool _textMode = false;
  QString _savedToolPrefs;
};
