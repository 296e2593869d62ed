#pragma once
// The pen table, custom pens derived from it, how ink colours adapt to dark
// pages, and the live tool state of one open sketchpad that its tool dock,
// viewport, page canvases and page-object overlays share, with the tool
// preferences JSON kept in the document.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <array>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "base/ordered_map.h"

struct PenTool {
  QString id;  // a custom pen's is its base pen's id, "#" and a suffix
  QString label;
  // Sizes in 1/794 of the page width.
  double minSize;
  double maxSize;
  double defaultSize;
  std::array<double, 3> presets;
  double defaultOpacity;
  bool opacityAdjustable;
  // The share of the full width a stroke keeps at zero pressure; at 1 or
  // more the pen records no pressures.
  double pressureFactor;
  // A brush texture, the nib "chisel", or "taper"; none for a plain pen.
  std::optional<QString> style;

  // The brush texture of the pen's strokes, if any.
  std::optional<QString> texture() const;
};

namespace sketch_model {

// The twelve built-in pens: four writing pens, then eight art pens.
const QList<PenTool>& builtInPens();
inline constexpr int kWritingPens = 4;
// The colours new slots take, in order.
const std::array<QRgb, 18>& pickerPalette();

// The built-in pen of exactly this id, else the fountain pen.
PenTool penToolById(const QString& id);
// The built-in pen named by the id's part before its first "#", as id/label.
PenTool derivedPen(const QString& id, const QString& label);

}  // namespace sketch_model

// The page canvas that holds the ink selection.
class InkSelectionOwner {
 public:
  virtual void clearSelection() = 0;

 protected:
  ~InkSelectionOwner() = default;
};

// A page object to flash after the attachments list located it.
struct LocateRequest {
  QString objectId;
  int sequence = 0;
  friend bool operator==(const LocateRequest&, const LocateRequest&) = default;
};

class SketchToolController {
 public:
  static constexpr int kMinSlots = 3;
  static constexpr int kMaxSlots = 10;

  SketchToolController();

  // Listeners hear every change, after it.
  Subscription listen(std::function<void()> listener) { return changed_.listen(std::move(listener)); }
  // Runs the change, then notifies.
  void update(const std::function<void()>& change);

  // "pen", "eraser", "shape" or "lasso". Entering eraser mode from another
  // mode clears eraserUsed.
  const QString& mode() const { return mode_; }
  void setMode(const QString& mode);

  QList<PenTool> allPens() const;
  // The pen of that id among allPens, else the fountain pen.
  PenTool resolvePen(const QString& id) const;
  PenTool pen() const { return resolvePen(penId); }
  double penSize() const;
  double penOpacity() const;

  // Whether a paper colour text is set and dark.
  static bool isDarkPage(const std::optional<QString>& paper);
  // Near black or near white.
  static bool isPrimaryInk(const QColor& color);
  // Black and white inks swap with the page's darkness; coloured inks stay.
  static QColor pageInk(const QColor& color, bool darkPage);

  // The tool's colour as drawn; without darkPage on the active page.
  QColor colorFor(const QString& toolKey, std::optional<bool> darkPage = std::nullopt) const;
  QColor color() const { return colorFor(_toolKey()); }
  QColor colorOnPage(bool darkPage) const { return colorFor(_toolKey(), darkPage); }
  QColor slotColor(int index) const;
  // The first slot showing the current colour, -1 when none does.
  int activeSlot() const;

  void pickSlot(int index);
  // The new slot's index; with all slots taken, the active slot and no change.
  int addColorSlot();
  void removeColorSlot(int index);
  void recolorActiveSlot(const QColor& color);

  void selectPen(const QString& id);
  void selectShape(const QString& kind);
  void toggleEraser();
  // Back and forth between the two most recent pens.
  void swapPenTool();
  void enterLasso(std::optional<QString> action = std::nullopt);
  void exitLasso();
  void setCustomPens(const QStringList& ids);
  void removePen(const QString& id);

  QString toPrefsJson() const;
  // All or nothing: text of the wrong shape anywhere leaves every value as it
  // was. Listeners hear once either way, unless the text is no JSON object.
  void applyPrefsJson(const QString& text);

  QString penId = QStringLiteral("fountain");
  QString shape = QStringLiteral("line");  // drawn in shape mode
  OrderedMap<QString, double> sizes;
  OrderedMap<QString, double> opacities;
  double shapeSize = 2.5;                         // 1 to 12
  QString eraserMode = QStringLiteral("stroke");  // or "pixel"
  double eraserSize = 6;                          // 6 to 60
  // The dock's colour slots (Qt reserves the word `slots`); replaced by a new
  // list on every change.
  QList<QColor> colorSlots;
  // As picked, before adapting to the page.
  OrderedMap<QString, QColor> toolColors;
  // Whether the active page is dark; installed by the sketchpad.
  std::function<std::optional<bool>()> activePageDark;
  QList<PenTool> customPens;
  std::array<QString, 2> penHistory{QStringLiteral("fountain"),
                                    QStringLiteral("marker")};  // most recent first
  std::optional<QString> lastStrokePen;
  bool eraserUsed = false;
  bool inkToShape = false;
  bool neatInk = false;
  QString modeBeforeLasso = QStringLiteral("pen");
  std::optional<QString> lassoAction;  // "text": convert the selection to text
  std::optional<int> lastPointer;
  bool fingerMode = false;
  bool drawingEnabled = true;
  bool viewOnly = false;
  int touchCount = 0;
  int fingersOnPages = 0;  // fingers resting on page canvases
  std::function<void()> cancelStroke;
  InkSelectionOwner* selectionOwner = nullptr;
  // A page object or selection gesture holds the pointer.
  bool claimed = false;
  Observable<std::optional<LocateRequest>> locate;
  std::function<bool(int pointerId)> isPalm;
  // A touch landing now is a resting hand: a pen is down or was used a moment ago.
  std::function<bool()> palmNow;
  std::optional<QString> recordingId;
  qint64 recordingStartMs = 0;
  bool replayInk = true;

 private:
  // "shape" in shape mode, else the pen's id.
  QString _toolKey() const;
  bool _activeDark() const;
  // Marks the pen as the most recent in the history.
  void _remember(const QString& id);

  QString mode_ = QStringLiteral("pen");
  Notifier changed_;
};
