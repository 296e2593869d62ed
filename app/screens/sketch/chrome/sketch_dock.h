#pragma once
// The tool dock of the sketchpad: one strip of five groups (the pen tray with
// its toggle and the eraser; the shapes; the lasso and handwriting to text;
// the ink-to-shape and neat-writing toggles; the colour dots) in a scrolling
// rail, and one panel at a time beside it (the pen's size, the eraser, the
// shapes, the palette). It lies in a floating dock that lays it out as a row
// or, at a side edge, as a column. Every control works on the sketchpad's live
// tool state, which the dock shares with every page canvas.
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QPainter>
#include <cmath>
#include <functional>
#include <optional>

#include "base/observable.h"
#include "ui/animation.h"
#include "ui/pressable.h"
#include "ui/theme.h"
#include "ui/view.h"

class DockButton;
class DockGroup;
class DockScroll;
class DockSlider;
class DockSegmented;
class PenInstrument;
class SketchToolController;

namespace sketch_dock {

inline constexpr double kPenCell = 26;
inline constexpr double kSeparator = 7;
inline constexpr double kClosedTray = 117;
inline constexpr double kPanelBeforeMeasure = 320;

// The visible length of the pen tray of n pens (the separator before the art pens included) when the
// rail has `available` along the dock's axis.
double trayLength(int pens, bool open, double available);
// The bar's length limit in a dock area: its height - 24 in a column, its width - 44 in a row, at least 120.
double barLimit(const QRectF& area, bool vertical);
// The tray order: the four writing pens, the custom pens, then the eight art pens.
QStringList trayPens(const SketchToolController& tools);
// Where the tray scrolls to show pen i wholly, centred; the offset unchanged when it is already shown.
double revealOffset(int index, int artStart, double offset, double viewport, double maxOffset);

}  // namespace sketch_dock

// One instrument of the tray (or the eraser): rises when selected, over 220 ms.
class DockPenCell : public ui::Pressable {
 public:
  // startLift: where it stood before this build; it rises or sinks from there.
  DockPenCell(QString penId, QColor color, bool selected, bool vertical, bool leftEdge, double startLift,
              QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  const QString& penId() const { return penId_; }
  PenInstrument* instrument() const { return instrument_; }
  // A custom pen's long press.
  std::function<void()> onLongPress;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;

 private:
  QString penId_;
  QColor color_;
  bool selected_;
  bool vertical_;
  bool leftEdge_;
  PenInstrument* instrument_ = nullptr;
  ui::AnimationController lift_{220};
};

// A run of views along one axis; `gap` before and after each, and a hairline separator before `separatorAt`.
class AxisStrip : public ui::View {
 public:
  AxisStrip(bool vertical, double gap, QWidget* parent = nullptr)
      : ui::View(parent), vertical_(vertical), gap_(gap) {}
  void setItems(QList<QWidget*> items, int separatorAt = -1) {
    items_ = std::move(items);
    separatorAt_ = separatorAt;
    for (QWidget* w : std::as_const(items_)) {
      w->setParent(this);
      w->show();
    }
    updateGeometry();
    requestLayout();
  }
  QSize sizeHint() const override {
    double along = 0, across = 0;
    for (int i = 0; i < items_.size(); ++i) {
      const QSize s = items_[i]->sizeHint();
      along += (vertical_ ? s.height() : s.width()) + 2 * gap_;
      if (i == separatorAt_) along += sketch_dock::kSeparator;
      across = std::max<double>(across, vertical_ ? s.width() : s.height());
    }
    return vertical_ ? QSize(int(std::ceil(across)), int(std::ceil(along)))
                     : QSize(int(std::ceil(along)), int(std::ceil(across)));
  }

 protected:
  void layoutChildren() override {
    double at = 0;
    for (int i = 0; i < items_.size(); ++i) {
      if (i == separatorAt_) at += sketch_dock::kSeparator;
      at += gap_;
      const QSize s = items_[i]->sizeHint();
      if (vertical_)
        items_[i]->setGeometry(int((width() - s.width()) / 2.0), int(std::round(at)), s.width(), s.height());
      else
        items_[i]->setGeometry(int(std::round(at)), int((height() - s.height()) / 2.0), s.width(),
                               s.height());
      at += (vertical_ ? s.height() : s.width()) + gap_;
    }
  }
  void paintEvent(QPaintEvent*) override {
    if (separatorAt_ < 0 || separatorAt_ >= items_.size()) return;
    QPainter p(this);
    const QRect next = items_[separatorAt_]->geometry();
    const QColor ink = ui::atOpacity(ui::Theme::of(this).colors.onSurface, 0.14);
    const double mid = (vertical_ ? next.top() : next.left()) - gap_ - sketch_dock::kSeparator / 2;
    if (vertical_)
      p.fillRect(QRectF((width() - 22) / 2.0, mid - 0.5, 22, 1), ink);
    else
      p.fillRect(QRectF(mid - 0.5, (height() - 22) / 2.0, 1, 22), ink);
  }

 private:
  bool vertical_;
  double gap_;
  QList<QWidget*> items_;
  int separatorAt_ = -1;
};

class SketchDock : public ui::View {
 public:
  // onPrefsChanged: after every change that must be saved.
  SketchDock(SketchToolController& tools, std::function<void()> onPrefsChanged, QWidget* parent = nullptr);
  ~SketchDock() override;

  // A column at the left or right edge, or a row.
  void setOrientation(bool vertical, bool leftEdge);
  // The area the floating dock may take, which bounds the bar.
  void setArea(const QRectF& area);
  bool vertical() const { return vertical_; }

  // "size", "shapes", "palette" or "eraser"; none without an open panel.
  const std::optional<QString>& panel() const { return panel_; }
  // Whether the open panel is shown in the current mode.
  bool panelShown() const;
  void closePanel();
  QSize sizeHint() const override;

  DockPenCell* penButton(const QString& penId) const;
  const QList<DockPenCell*>& trayCells() const { return pens_; }
  DockPenCell* eraserButton() const { return eraser_; }
  DockButton* trayToggle() const { return trayToggle_; }
  DockButton* shapesButton() const { return shapes_; }
  DockButton* lassoButton() const { return lasso_; }
  DockButton* handwritingButton() const { return handwriting_; }
  DockButton* inkToShapeButton() const { return inkToShape_; }
  DockButton* neatButton() const { return neat_; }
  DockButton* addColorButton() const { return addColor_; }
  QList<DockButton*> colorDots() const { return dots_; }
  DockScroll* tray() const { return tray_; }
  DockScroll* bar() const { return bar_; }
  // The open panel's buttons: the size presets, the shapes or the swatches.
  QList<DockButton*> panelButtons() const { return panelButtons_; }
  DockSlider* sizeSlider() const { return slider_; }
  DockSlider* opacitySlider() const { return opacity_; }
  DockSegmented* eraserModes() const { return eraserModes_; }
  QWidget* panelFrame() const { return panelFrame_; }
  bool pensOpen() const { return pensOpen_; }
  // Shows a toast for the handwriting lasso; none: nothing shown.
  std::function<void(const QString&)> toast;
  // After every rebuild: the panel may have opened or closed.
  std::function<void()> onPanelChanged;

 protected:
  void layoutChildren() override;

 private:
  void rebuild();
  void onTools();
  QString structureKey() const;
  void buildBar();
  void buildPanel();
  void togglePanel(const QString& id);
  void tapPen(const QString& penId);
  void tapDot(int slot);
  void save();
  void revealSelectedPen();
  QSizeF barSize() const;
  QSizeF panelSize() const;

  SketchToolController& tools_;
  std::function<void()> onPrefsChanged_;
  std::optional<QString> panel_;
  bool pensOpen_ = false;
  std::optional<QString> revealedPen_;
  QString liftedPen_;
  bool vertical_ = false;
  bool leftEdge_ = false;
  QRectF area_{0, 0, 1280, 800};
  QString builtKey_;

  DockScroll* bar_ = nullptr;
  DockScroll* tray_ = nullptr;
  QList<DockPenCell*> pens_;
  int artStart_ = 4;
  DockPenCell* eraser_ = nullptr;
  DockButton* trayToggle_ = nullptr;
  DockButton* shapes_ = nullptr;
  DockButton* lasso_ = nullptr;
  DockButton* handwriting_ = nullptr;
  DockButton* inkToShape_ = nullptr;
  DockButton* neat_ = nullptr;
  DockButton* addColor_ = nullptr;
  QList<DockButton*> dots_;

  QWidget* panelFrame_ = nullptr;
  QList<DockButton*> panelButtons_;
  DockSlider* slider_ = nullptr;
  DockSlider* opacity_ = nullptr;
  DockSegmented* eraserModes_ = nullptr;
  Subscription toolsSub_;
};
