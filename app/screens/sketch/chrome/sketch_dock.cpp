/*
 * Builds a tool dock of pens, eraser, shapes, lasso, ink switches and colours, plus one optional
 * panel beside the bar for the chosen tool's settings. The tool controller holds the state: a
 * press changes it, its listener calls onTools, and that either rebuilds the widgets or only moves
 * the sliders. A rebuild happens when structureKey differs from the key of the last build; changes
 * the key leaves out, such as area, edge and tray length, must call rebuild themselves. Scroll
 * offsets and the raised pen are carried from the old bar to the new one, so a rebuild looks
 * continuous. panelSize and layoutChildren repeat the same measurements and have to be changed
 * together.
 */
#include "screens/sketch/chrome/sketch_dock.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "platform/kv_io.h"
#include "screens/sketch/canvas/page_canvas.h"
#include "screens/sketch/chrome/dock_controls.h"
#include "screens/sketch/chrome/sketch_icons.h"
#include "screens/sketch/chrome/sketch_panels.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/after_frame.h"
#include "ui/curves.h"
#include "ui/drag_gestures.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace sketch_dock {

// Lengths are along the dock's axis. Closed, the tray takes its content or kClosedTray, whichever
// is shorter; open, it may grow to 55% of the available length. If that still cuts content off, a
// limit of 7.3 cells becomes floor(7.3) - 0.5 = 6.5 cells.
double trayLength(int pens, bool open, double available) {
  const double content = pens * kPenCell + kSeparator;
  const double closed = std::min(content, kClosedTray);
  double limit = std::min(content, std::max(closed, 0.55 * available));
  // The last pen shown is cut in half, so that the tray reads as scrolling.
  if (limit < content) limit = (std::floor(limit / kPenCell) - 0.5) * kPenCell;
  // Cutting back to a half cell can bring the limit below the closed length, so the larger one is
  // taken and opening never shrinks the tray.
  return open ? std::max(limit, closed) : closed;
}

// The longest the bar may get before it scrolls. A row in an area 1000 wide gets 956; an area 100
// wide would give 56 and is raised to the minimum of 120.
double barLimit(const QRectF& area, bool vertical) {
  return std::max(120.0, vertical ? area.height() - 24 : area.width() - 44);
}

// The order is the writing pens, the user's own pens, then the remaining built-in ones. buildBar
// derives artStart_ from this order, and revealSelectedPen looks up indices in it, so all three
// must agree.
QStringList trayPens(const SketchToolController& tools) {
  const QList<PenTool>& builtIn = sketch_model::builtInPens();
  QStringList ids;
  for (int i = 0; i < sketch_model::kWritingPens && i < builtIn.size(); ++i) ids << builtIn[i].id;
  for (const PenTool& pen : tools.customPens) ids << pen.id;
  for (int i = sketch_model::kWritingPens; i < builtIn.size(); ++i) ids << builtIn[i].id;
  return ids;
}

// Returns the offset unchanged while the cell is wholly in view, so a visible pen causes no jump.
// Otherwise the cell is centred as far as the ends of the tray allow. Cells from artStart on lie
// one separator further along.
double revealOffset(int index, int artStart, double offset, double viewport, double maxOffset) {
  const double at = index * kPenCell + (index >= artStart ? kSeparator : 0);
  if (at >= offset && at + kPenCell <= offset + viewport) return offset;
  // With a maxOffset below 0 the upper bound would fall under the lower one, which std::clamp does
  // not permit; hence the inner max.
  return std::clamp(at - (viewport - kPenCell) / 2, 0.0, std::max(0.0, maxOffset));
}

}  // namespace sketch_dock

namespace {

// Margin around the bar, and also the gap between bar and panel. sizeHint counts it twice along
// each axis, and layoutChildren places the widgets by the same sum.
constexpr double kAround = 3.5;

// The key is what selectShape receives and what tools_.shape is compared with; the tooltip is only
// shown. Both are read as Latin-1, so other characters would come out wrong.
struct ShapeKind {
  const char* key;
  const char* tooltip;
  char16_t icon;
};
constexpr ShapeKind kShapes[] = {
    {"line", "Line", icons::line},          {"rect", "Rectangle", icons::rectangle},
    {"oval", "Ellipse", icons::ellipse},    {"triangle", "Triangle", icons::triangle},
    {"diamond", "Diamond", icons::diamond}, {"star", "Star", icons::star},
    {"arrow", "Arrow", icons::arrow},
};

// The box around an open panel: a hairline on the side that touches the bar, the panel's caption, and
// every drag that starts on it kept from the floating dock and the page.
class PanelFrame : public ui::View {
 public:
  PanelFrame(bool vertical, bool leftEdge, QWidget* parent)
      : ui::View(parent), vertical_(vertical), left_(leftEdge) {
    // The recogniser's handler is deliberately empty: a drag it wins on the panel's background
    // moves nothing.
    auto* detector = new ui::GestureDetector(this);
    auto* swallow = detector->add(std::make_unique<ui::PanGestureRecognizer>());
    swallow->onUpdate = [](const ui::DragUpdateDetails&) {};
  }
  // Empty in a column, where paintEvent then draws no caption. layoutChildren sets titleBox only
  // for a row.
  QString title;
  QRectF titleBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const auto& colors = ui::Theme::of(this).colors;
    const QColor hair = ui::atOpacity(colors.onSurface, 0.08);
    // In a row the panel hangs below the bar, so the line is at its top. At the left edge the
    // panel is to the right of the bar and gets the line on its left side; at the right edge it is
    // the reverse.
    if (!vertical_)
      p.fillRect(QRectF(0, 0, width(), 1), hair);
    else if (left_)
      p.fillRect(QRectF(0, 0, 1, height()), hair);
    else
      p.fillRect(QRectF(width() - 1, 0, 1, height()), hair);
    if (!title.isEmpty()) dock::paintPanelTitle(p, this, titleBox, title, colors);
  }

 private:
  bool vertical_;
  bool left_;
};

// The selected dot gives up some of its fill to make room for a ring. With a diameter of 30 the
// fill is 28 across when unselected; selected, it shrinks to 25 inside a ring drawn at 28.
DockButton::Icon dotIcon(QColor fill, double diameter) {
  return [fill, diameter](QPainter& p, const QRectF& box, const QColor&, const DockButton& b) {
    const auto& colors = ui::Theme::of(&b).colors;
    const QRectF circle(box.center() - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter));
    if (b.isSelected()) {
      p.setPen(QPen(colors.primary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.16), 0.8));
    p.setBrush(fill);
    const double inset = b.isSelected() ? 2.5 : 1;
    p.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
  };
}

DockButton::Icon presetIcon(double preset) {
  return [preset](QPainter& p, const QRectF& box, const QColor&, const DockButton& b) {
    const ui::Theme& theme = ui::Theme::of(&b);
    const auto& colors = theme.colors;
    const QRectF circle = box.adjusted(0.5, 0.5, -0.5, -0.5);
    if (b.isSelected()) {
      p.setPen(QPen(ui::atOpacity(colors.primary, 0.6), 1));
      p.setBrush(dock::chipFill(colors, theme.dark));
    } else {
      p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.12), 1));
      p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(circle);
    // The sample dot is nine tenths of the preset, kept between 2 and 18 to stay visible and
    // inside the cell. A preset of 10 gives 9, one of 1 gives 2, and presets of 20 and above all
    // look alike.
    const double d = std::clamp(preset * 0.9, 2.0, 18.0);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.onSurface);
    p.drawEllipse(QRectF(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
  };
}

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

}  // namespace

// ---- one instrument of the tray ----

DockPenCell::DockPenCell(QString penId, QColor color, bool selected, bool vertical, bool leftEdge,
                         double startLift, QWidget* parent)
    : ui::Pressable(parent),
      penId_(std::move(penId)),
      color_(std::move(color)),
      selected_(selected),
      vertical_(vertical),
      leftEdge_(leftEdge) {
  setCursor(Qt::PointingHandCursor);
  // startLift is the height the pen had in the previous bar, not the one it should end at. The
  // cell is new after each rebuild, so starting there lets the animation below run from the old
  // state to the new one.
  instrument_ = new PenInstrument(penId_, color_, ui::curves::easeOutCubic(startLift), this);
  lift_.setValue(startLift);
  // The listener hands the eased value to the instrument and also repaints the cell, because in a
  // column the cell does the drawing itself.
  keep(lift_.listen([this] {
    instrument_->setLift(ui::curves::easeOutCubic(lift_.value()));
    update();
  }));
  auto* hold = (new ui::GestureDetector(this))->add(std::make_unique<ui::LongPressGestureRecognizer>());
  hold->onLongPressStart = [this](const ui::PointerEvent&) {
    if (onLongPress) onLongPress();
  };
  // The current pen rises out of the tray; the one before sinks back.
  if (selected && startLift < 1) lift_.forward();
  if (!selected && startLift > 0) lift_.reverse();
}

QSize DockPenCell::sizeHint() const { return vertical_ ? QSize(36, 26) : QSize(26, 36); }

void DockPenCell::layoutChildren() {
  // In a column the instrument is turned a quarter so that its tip points into the page.
  instrument_->setGeometry(0, 0, 26, 36);
  // The child is hidden in a column but still needed: paintEvent reads the current lift from it
  // while drawing the turned instrument.
  instrument_->setVisible(!vertical_);
}

void DockPenCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (stateLayer() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(ui::Theme::of(this).colors.onSurface, 0.08 * stateLayer()));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  if (!vertical_) return;
  // The origin goes to the cell's centre, the axes turn, and the last step backs off by half of 26
  // x 36. The upright instrument's box thus ends up centred in the 36 x 26 cell.
  p.translate(width() / 2.0, height() / 2.0);
  p.rotate(leftEdge_ ? 90 : -90);
  p.translate(-13, -18);
  // In the instrument's own upright coordinates the clip leaves 8 spare at the top and sides but
  // ends at y = 36, so whatever reaches below the box is cut off.
  p.setClipRect(QRectF(-8, -8, 42, 44));
  const auto& colors = ui::Theme::of(this).colors;
  // A theme without a valid container colour falls back to the plain surface; the light or dark
  // drawing of the instrument is chosen from this colour.
  const QColor surface = colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface;
  sketch_icons::paintInstrument(p, sketch_icons::kindOf(penId_), color_, instrument_->lift(),
                                !sketch_icons::isLightSurface(surface), false);
}

// ---- the dock ----

SketchDock::SketchDock(SketchToolController& tools, std::function<void()> onPrefsChanged, QWidget* parent)
    : ui::View(parent), tools_(tools), onPrefsChanged_(std::move(onPrefsChanged)) {
  // Any stored value other than "1", including none at all, leaves the tray closed.
  pensOpen_ = KV::get(QStringLiteral("sketch.pensOpen")) == QStringLiteral("1");
  // Must be set before the first rebuild: buildBar starts the cell named here at full lift, so the
  // current pen or eraser stands raised at once instead of rising as the dock appears.
  liftedPen_ = tools_.mode() == u"eraser" ? QStringLiteral("eraser") : tools_.penId;
  toolsSub_ = tools_.listen([this] { onTools(); });
  rebuild();
  revealSelectedPen();
}

// tools_ is held by reference and its listener captures this, so the controller has to outlive the
// dock and the subscription must end with it.
SketchDock::~SketchDock() { toolsSub_.cancel(); }

void SketchDock::setOrientation(bool vertical, bool leftEdge) {
  // The check for bar_ makes sure that a dock without a bar is built even when the orientation is
  // unchanged.
  if (vertical == vertical_ && leftEdge == leftEdge_ && bar_) return;
  vertical_ = vertical;
  leftEdge_ = leftEdge;
  rebuild();
}

// The maximum lengths of bar and tray are fixed when they are built, so a new area needs a rebuild
// and not just a new layout.
void SketchDock::setArea(const QRectF& area) {
  if (area == area_) return;
  area_ = area;
  rebuild();
}

// What the dock's controls are made from; sizes are left out, so that a moving slider is not rebuilt under
// the pointer.
QString SketchDock::structureKey() const {
  // Absent options and flags that are off still add an empty part, so each value keeps its place
  // in the key. For the selection only its presence counts; the press handlers read the owner
  // afresh.
  QStringList parts{tools_.mode(),
                    tools_.penId,
                    tools_.shape,
                    tools_.eraserMode,
                    tools_.lassoAction.value_or(QString()),
                    panel_.value_or(QString()),
                    tools_.inkToShape ? QStringLiteral("ink") : QString(),
                    tools_.neatInk ? QStringLiteral("neat") : QString(),
                    tools_.selectionOwner ? QStringLiteral("sel") : QString()};
  for (int i = 0; i < tools_.colorSlots.size(); ++i) parts << tools_.slotColor(i).name(QColor::HexArgb);
  for (const PenTool& pen : tools_.allPens()) parts << pen.id + tools_.colorFor(pen.id).name(QColor::HexArgb);
  // Shapes keep their colour under a key of their own, which the loop over the pens does not
  // cover.
  const QString key = tools_.mode() == u"shape" ? QStringLiteral("shape") : tools_.penId;
  parts << tools_.colorFor(key).name(QColor::HexArgb);
  return parts.join(u'|');
}

// Every change of the tools, whoever made it, shows in the dock.
void SketchDock::onTools() {
  if (structureKey() != builtKey_) {
    rebuild();
  } else {
    // Only values changed: the sliders and the presets follow.
    if (panel_ == u"size") {
      const PenTool pen = tools_.pen();
      // Bounded by both lists because a column builds no preset buttons. Sizes are doubles, so a
      // preset counts as chosen within 0.01 rather than on exact equality.
      for (int i = 0; i < panelButtons_.size() && i < int(pen.presets.size()); ++i)
        panelButtons_[i]->setSelected(std::abs(pen.presets[size_t(i)] - tools_.penSize()) < 0.01);
      if (slider_) slider_->setValue(std::clamp(tools_.penSize(), pen.minSize, pen.maxSize));
      if (opacity_) opacity_->setValue(std::clamp(tools_.penOpacity(), 0.1, 1.0));
    } else if (slider_ && panel_ == u"eraser") {
      slider_->setValue(std::clamp(tools_.eraserSize, 6.0, 60.0));
    } else if (slider_ && panel_ == u"shapes") {
      slider_->setValue(std::clamp(tools_.shapeSize, 1.0, 12.0));
    }
  }
  revealSelectedPen();
}

// Called after discrete choices and at the end of a slider drag. While a slider moves, only the
// controller is updated. The callback may be empty.
void SketchDock::save() {
  if (onPrefsChanged_) onPrefsChanged_();
}

DockPenCell* SketchDock::penButton(const QString& penId) const {
  for (DockPenCell* cell : pens_)
    if (cell->penId() == penId) return cell;
  return nullptr;
}

// Separates the panel that is chosen from one that can be shown now. The size panel needs pen mode
// and the eraser panel eraser mode; shapes and palette show in any mode.
bool SketchDock::panelShown() const {
  if (!panel_) return false;
  if (*panel_ == u"size") return tools_.mode() == u"pen";
  if (*panel_ == u"eraser") return tools_.mode() == u"eraser";
  return true;
}

void SketchDock::closePanel() {
  if (!panel_) return;
  panel_.reset();
  rebuild();
}

// There is one panel at a time: naming the open one closes it, naming another replaces it. With
// the palette open, a tap on the current pen leads straight to the size panel.
void SketchDock::togglePanel(const QString& id) {
  if (panel_ == id)
    panel_.reset();
  else
    panel_ = id;
  rebuild();
}

// A tap has three meanings, tried in order. With a canvas selection it restyles the selected ink
// and leaves the current pen alone; on the pen in use it toggles the size panel; otherwise it
// selects the pen.
void SketchDock::tapPen(const QString& penId) {
  if (auto* owner = dynamic_cast<PageCanvasApi*>(tools_.selectionOwner)) {
    const PenTool pen = tools_.resolvePen(penId);
    // find gives a null pointer for a pen whose size or opacity was never changed; the pen's
    // defaults then apply.
    const double* size = tools_.sizes.find(pen.id);
    const double* opacity = tools_.opacities.find(pen.id);
    owner->restylePen(pen, size ? *size : pen.defaultSize, opacity ? *opacity : pen.defaultOpacity);
    return;
  }
  if (tools_.mode() == u"pen" && tools_.penId == penId) {
    togglePanel(QStringLiteral("size"));
    return;
  }
  tools_.selectPen(penId);
  save();
}

void SketchDock::tapDot(int slot) {
  if (auto* owner = dynamic_cast<PageCanvasApi*>(tools_.selectionOwner)) {
    owner->restyleColor(tools_.slotColor(slot));
    return;
  }
  // In eraser mode no dot is shown as selected, so a tap on the active slot picks it again rather
  // than opening the palette.
  if (tools_.activeSlot() == slot && tools_.mode() != u"eraser") {
    togglePanel(QStringLiteral("palette"));
    return;
  }
  tools_.pickSlot(slot);
  save();
}

void SketchDock::revealSelectedPen() {
  // Each selected pen is revealed once. Without this check every change of the tools would pull
  // the tray back to the pen after the user had scrolled away.
  if (tools_.mode() != u"pen" || revealedPen_ == tools_.penId) return;
  revealedPen_ = tools_.penId;
  QPointer<SketchDock> self(this);
  // rebuild only requests a layout, so the tray's length and maximum offset are read a frame
  // later. By then the dock may have been destroyed, hence the QPointer, and the pen is looked up
  // again in the current list.
  ui::afterNextFrame().then([self](const QVariant&) {
    if (!self || !self->tray_) return;
    const QStringList ids = sketch_dock::trayPens(self->tools_);
    const int i = int(ids.indexOf(self->tools_.penId));
    if (i < 0) return;
    DockScroll* tray = self->tray_;
    const double viewport = self->vertical_ ? tray->height() : tray->width();
    tray->setOffset(
        sketch_dock::revealOffset(i, self->artStart_, tray->offset(), viewport, tray->maxOffset()));
  });
}

// The key is recorded first, so that later tool changes are compared with the state these widgets
// were made from. Bar and panel must both exist before updateGeometry, because sizeHint measures
// them. Pointers to cells, buttons or sliders do not stay valid across this call, and
// onPanelChanged fires on every rebuild, even if the panel stayed the same.
void SketchDock::rebuild() {
  builtKey_ = structureKey();
  buildBar();
  buildPanel();
  updateGeometry();
  requestLayout();
  update();
  if (onPanelChanged) onPanelChanged();
}

void SketchDock::buildBar() {
  // Both offsets are read before the old bar is retired; otherwise each rebuild would scroll bar
  // and tray back to the start.
  const double trayOffset = tray_ ? tray_->offset() : 0;
  const double barOffset = bar_ ? bar_->offset() : 0;
  sketch_panels::retire(bar_);
  pens_.clear();
  dots_.clear();
  const bool v = vertical_;
  const QString mode = tools_.mode();
  auto button = [](QString tip, DockButton::Icon icon, bool selected = false, bool active = false) {
    auto* b = new DockButton(std::move(tip), std::move(icon));
    b->setSelected(selected);
    b->setActive(active);
    return b;
  };

  // Group 1: the tray, its toggle, the eraser.
  const QStringList ids = sketch_dock::trayPens(tools_);
  // Index of the first pen after the writing and custom ones. With two custom pens it is
  // kWritingPens + 2. The tray's separator and revealOffset both use it.
  artStart_ = int(tools_.customPens.size()) + sketch_model::kWritingPens;
  QList<QWidget*> cells;
  for (const QString& id : ids) {
    const PenTool pen = tools_.resolvePen(id);
    const bool selected = mode == u"pen" && tools_.penId == id;
    // An id with '#' marks a pen of the user's own; only these get the long press that removes
    // them.
    const bool custom = id.contains(u'#');
    // The last argument still refers to the previous bar. On a change from pen A to pen B, A is
    // built unselected at lift 1 and sinks, while B is built selected at lift 0 and rises.
    auto* cell = new DockPenCell(id, tools_.colorFor(id), selected, v, leftEdge_, id == liftedPen_ ? 1 : 0);
    const QString tip = custom     ? pen.label + QStringLiteral(" · click and hold to remove")
                        : selected ? pen.label + QStringLiteral(" · click for size")
                                   : pen.label;
    cell->setToolTip(tip);
    cell->setAccessibleName(tip);
    cell->onPressed = [this, id] { tapPen(id); };
    if (custom)
      cell->onLongPress = [this, id] {
        tools_.removePen(id);
        save();
        rebuild();
      };
    pens_.append(cell);
    cells << cell;
  }
  auto* trayStrip = new AxisStrip(v, 0);
  // Without pens after artStart_ there is nothing to separate, and -1 is passed instead of an
  // index.
  trayStrip->setItems(cells, artStart_ < cells.size() ? artStart_ : -1);
  tray_ = new DockScroll(v, trayStrip);
  tray_->setMaxLength(sketch_dock::trayLength(int(ids.size()), pensOpen_, sketch_dock::barLimit(area_, v)));
  tray_->setOffset(trayOffset);

  const char16_t toggleGlyph =
      v ? (pensOpen_ ? icons::expandLess : icons::expandMore) : (pensOpen_ ? icons::back : icons::forward);
  trayToggle_ =
      new DockButton(pensOpen_ ? QStringLiteral("Show fewer pens") : QStringLiteral("Show all pens"),
                     [toggleGlyph](QPainter& p, const QRectF& box, const QColor&, const DockButton& b) {
                       QFont font(icons::family());
                       font.setPixelSize(15);
                       p.setFont(font);
                       p.setPen(ui::atOpacity(ui::Theme::of(&b).colors.onSurface, 0.6));
                       p.drawText(box, Qt::AlignCenter, QString(QChar(toggleGlyph)));
                     });
  trayToggle_->setPlain(true);
  trayToggle_->setCellSize(v ? QSize(36, 18) : QSize(18, 36));
  trayToggle_->onPressed = [this] {
    pensOpen_ = !pensOpen_;
    KV::set(QStringLiteral("sketch.pensOpen"), pensOpen_ ? QStringLiteral("1") : QStringLiteral("0"));
    // Forgetting the revealed pen lets revealSelectedPen run again for the same pen, which the new
    // tray length may have put out of view.
    revealedPen_.reset();
    rebuild();
    revealSelectedPen();
  };

  eraser_ = new DockPenCell(QStringLiteral("eraser"), Qt::transparent, mode == u"eraser", v, leftEdge_,
                            liftedPen_ == u"eraser" ? 1 : 0);
  // Updated only once all pen cells and the eraser are made, since they compare themselves with
  // the old value. In shape or lasso mode it becomes empty, and the next build starts with every
  // instrument down.
  liftedPen_ = mode == u"eraser" ? QStringLiteral("eraser") : mode == u"pen" ? tools_.penId : QString();
  const QString eraserTip =
      mode == u"eraser" ? QStringLiteral("Eraser · click for options") : QStringLiteral("Eraser");
  eraser_->setToolTip(eraserTip);
  eraser_->setAccessibleName(eraserTip);
  eraser_->onPressed = [this] {
    // The selection is dropped first, so that the eraser does not start with ink still selected. A
    // press while already erasing toggles the options instead.
    if (tools_.selectionOwner) tools_.selectionOwner->clearSelection();
    if (tools_.mode() == u"eraser")
      togglePanel(QStringLiteral("eraser"));
    else
      tools_.update([this] { tools_.setMode(QStringLiteral("eraser")); });
  };
  const DockGroup::Base base = !v          ? DockGroup::Base::Down
                               : leftEdge_ ? DockGroup::Base::Left
                                           : DockGroup::Base::Right;
  auto* group1 = new DockGroup(v, base);
  group1->setItems({tray_, trayToggle_, eraser_});

  // Group 2: shapes.
  shapes_ = button(QStringLiteral("Shapes"), DockButton::glyph(icons::shapes), mode == u"shape");
  // From another mode the press takes up the last used shape before toggling the panel, so one
  // press can both choose the tool and open its options.
  shapes_->onPressed = [this] {
    if (tools_.mode() != u"shape") {
      if (tools_.selectionOwner) tools_.selectionOwner->clearSelection();
      tools_.selectShape(tools_.shape);
      save();
    }
    togglePanel(QStringLiteral("shapes"));
  };
  auto* group2 = new DockGroup(v);
  group2->setItems({shapes_});

  // Group 3: the lasso and handwriting to text.
  const bool lassoOn = mode == u"lasso" && tools_.lassoAction != u"text";
  const bool textLasso = mode == u"lasso" && tools_.lassoAction == u"text";
  lasso_ = button(QStringLiteral("Lasso select · click outside to finish"), DockButton::glyph(icons::lasso),
                  lassoOn);
  // The captured flag is the state at build time. It cannot go stale, because mode and lassoAction
  // are part of structureKey and a change of either rebuilds the button.
  lasso_->onPressed = [this, lassoOn] { lassoOn ? tools_.exitLasso() : tools_.enterLasso(); };
  handwriting_ =
      button(QStringLiteral("Handwriting to text"), DockButton::glyph(icons::handwritingToText), textLasso);
  handwriting_->onPressed = [this, textLasso] {
    // An existing canvas selection is converted right away. Without one, the press ends a running
    // text lasso or starts a new one and tells the user what to circle.
    if (auto* owner = dynamic_cast<PageCanvasApi*>(tools_.selectionOwner)) {
      owner->convertToText();
    } else if (textLasso) {
      tools_.exitLasso();
    } else {
      tools_.enterLasso(QStringLiteral("text"));
      if (toast) toast(QStringLiteral("Circle the handwriting to turn into text"));
    }
  };
  auto* group3 = new DockGroup(v);
  group3->setItems({lasso_, handwriting_});

  // Group 4: ink to shape and neat writing.
  inkToShape_ = button(
      tools_.inkToShape ? QStringLiteral("Ink to shape: on · draw, then hold")
                        : QStringLiteral("Ink to shape"),
      [](QPainter& p, const QRectF& box, const QColor& color, const DockButton&) {
        dock::paintInkToShapeGlyph(p, QRectF(box.center() - QPointF(9.5, 9.5), QSizeF(19, 19)), color);
      },
      false, tools_.inkToShape);
  inkToShape_->onPressed = [this] {
    tools_.update([this] { tools_.inkToShape = !tools_.inkToShape; });
    // This switch and the one for neat writing are stored directly under their own keys and do not
    // go through save().
    KV::set(QStringLiteral("qen:sketch:inkToShape"),
            tools_.inkToShape ? QStringLiteral("1") : QStringLiteral("0"));
  };
  neat_ = button(tools_.neatInk ? QStringLiteral("Neat writing: on · words tidy as you finish them")
                                : QStringLiteral("Neat writing"),
                 DockButton::glyph(icons::neaten), false, tools_.neatInk);
  neat_->onPressed = [this] {
    tools_.update([this] { tools_.neatInk = !tools_.neatInk; });
    KV::set(QStringLiteral("qen:sketch:neatInk"), tools_.neatInk ? QStringLiteral("1") : QStringLiteral("0"));
  };
  auto* group4 = new DockGroup(v);
  group4->setItems({inkToShape_, neat_});

  // Group 5: the colour dots and "Add a colour".
  QList<QWidget*> colorItems;
  const int active = tools_.activeSlot();
  const int slotCount = int(tools_.colorSlots.size());
  for (int i = 0; i < slotCount; ++i) {
    auto* d = new DockButton(QStringLiteral("Colour %1").arg(i + 1), dotIcon(tools_.slotColor(i), 30));
    d->setPlain(true);
    d->setCellSize(v ? QSize(34, 30) : QSize(30, 34));
    d->setSelected(active == i && mode != u"eraser");
    d->onPressed = [this, i] { tapDot(i); };
    // The first three slots cannot be removed. With five slots, only the fourth and fifth take the
    // long press.
    if (slotCount >= 4 && i >= 3)
      d->setOnLongPress([this, i] {
        tools_.removeColorSlot(i);
        save();
        rebuild();
      });
    dots_.append(d);
    colorItems << d;
  }
  // Cleared first because the old button went with the old bar; it stays null once the slots are
  // full.
  addColor_ = nullptr;
  if (slotCount < SketchToolController::kMaxSlots) {
    addColor_ = button(QStringLiteral("Add a colour"), DockButton::glyph(icons::add, 16));
    addColor_->onPressed = [this] {
      tools_.addColorSlot();
      save();
      // Assigned rather than toggled, so that a palette already open stays open after a slot is
      // added.
      panel_ = QStringLiteral("palette");
      rebuild();
    };
    colorItems << addColor_;
  }
  auto* group5 = new DockGroup(v);
  group5->setItems(colorItems);

  auto* strip = new AxisStrip(v, DockGroup::kMargin);
  strip->setItems({group1, group2, group3, group4, group5});
  bar_ = new DockScroll(v, strip, this);
  bar_->setMaxLength(sketch_dock::barLimit(area_, v));
  bar_->setOffset(barOffset);
  // Qt does not show a child that is added to a parent already visible, so every rebuilt bar has
  // to be shown explicitly. The same holds for the panel frame.
  bar_->show();
}

// All panel pointers are cleared before the early return. While no panel shows they are null, and
// onTools, panelSize and layoutChildren rely on that.
void SketchDock::buildPanel() {
  for (DockButton* b : std::as_const(panelButtons_)) sketch_panels::retire(b);
  panelButtons_.clear();
  sketch_panels::retire(slider_);
  slider_ = nullptr;
  sketch_panels::retire(opacity_);
  opacity_ = nullptr;
  sketch_panels::retire(eraserModes_);
  eraserModes_ = nullptr;
  sketch_panels::retire(panelFrame_);
  panelFrame_ = nullptr;
  // A panel whose mode is gone stays chosen and comes back with its mode.
  if (!panelShown()) return;
  const bool v = vertical_;
  auto* frame = new PanelFrame(v, leftEdge_, this);
  panelFrame_ = frame;
  auto slider = [&](QString label, double value, double min, double max,
                    std::function<QString(double)> format, std::function<void(double)> set) {
    DockSlider::Params params;
    params.label = std::move(label);
    // A stored value outside the range, for example from a pen with other limits, is brought into
    // it for display; the stored value itself changes only when the slider moves.
    params.value = std::clamp(value, min, max);
    params.min = min;
    params.max = max;
    params.vertical = v;
    params.format = std::move(format);
    // Each step of a drag goes to the controller at once, while preferences are saved a single
    // time when the drag ends.
    params.onChanged = std::move(set);
    params.onChangeEnd = [this] { save(); };
    return new DockSlider(std::move(params), frame);
  };
  if (panel_ == u"size") {
    const PenTool pen = tools_.pen();
    frame->title = pen.label;
    // Presets exist only in a row; a column has just the upright sliders.
    if (!v)
      for (double preset : pen.presets) {
        auto* b =
            new DockButton(QStringLiteral("Size %1").arg(oneDecimal(preset)), presetIcon(preset), frame);
        b->setPlain(true);
        b->setCellSize({28, 28});
        b->setSelected(std::abs(preset - tools_.penSize()) < 0.01);
        // The pen's id is captured, so the button keeps setting the size of the pen the panel was
        // built for.
        b->onPressed = [this, id = pen.id, preset] {
          tools_.update([&] { tools_.sizes.set(id, preset); });
          save();
        };
        panelButtons_.append(b);
      }
    slider_ = slider(QStringLiteral("Size"), tools_.penSize(), pen.minSize, pen.maxSize, oneDecimal,
                     [this, id = pen.id](double x) { tools_.update([&] { tools_.sizes.set(id, x); }); });
    // For other pens opacity_ stays null, and the panel is measured without its row or column.
    if (pen.opacityAdjustable)
      opacity_ = slider(
          QStringLiteral("Opacity"), tools_.penOpacity(), 0.1, 1,
          [](double x) { return QString::number(std::lround(x * 100)) + u'%'; },
          [this, id = pen.id](double x) { tools_.update([&] { tools_.opacities.set(id, x); }); });
  } else if (panel_ == u"eraser") {
    frame->title = QStringLiteral("Eraser");
    eraserModes_ = new DockSegmented(
        v, tools_.eraserMode,
        [this](const QString& key) {
          tools_.update([&] { tools_.eraserMode = key; });
          save();
        },
        frame);
    slider_ = slider(
        QStringLiteral("Size"), tools_.eraserSize, 6, 60,
        [](double x) { return QString::number(std::lround(x)); },
        [this](double x) { tools_.update([&] { tools_.eraserSize = x; }); });
  } else if (panel_ == u"shapes") {
    frame->title = QStringLiteral("Shapes");
    for (const ShapeKind& s : kShapes) {
      auto* b = new DockButton(QString::fromLatin1(s.tooltip), DockButton::glyph(s.icon), frame);
      b->setSelected(tools_.mode() == u"shape" && tools_.shape == QLatin1String(s.key));
      b->onPressed = [this, k = QString::fromLatin1(s.key)] {
        if (tools_.selectionOwner) tools_.selectionOwner->clearSelection();
        tools_.selectShape(k);
        save();
      };
      panelButtons_.append(b);
    }
    slider_ = slider(QStringLiteral("Size"), tools_.shapeSize, 1, 12, oneDecimal,
                     [this](double x) { tools_.update([&] { tools_.shapeSize = x; }); });
  } else if (panel_ == u"palette") {
    const bool shape = tools_.mode() == u"shape";
    frame->title = QStringLiteral("Colour · ") + (shape ? QStringLiteral("Shapes") : tools_.pen().label);
    // The swatch is matched on the full value including alpha, so a colour that differs only in
    // transparency is not marked.
    const QRgb current = tools_.colorFor(shape ? QStringLiteral("shape") : tools_.penId).rgba();
    for (QRgb c : sketch_model::pickerPalette()) {
      auto* b = new DockButton(QColor::fromRgba(c).name(), dotIcon(QColor::fromRgba(c), 26), frame);
      b->setPlain(true);
      b->setCellSize({26, 26});
      b->setSelected(current == c);
      b->onPressed = [this, c] {
        // A swatch changes the colour of the active slot, not of a pen directly. closePanel comes
        // last because it rebuilds the dock and retires this very button.
        tools_.recolorActiveSlot(QColor::fromRgba(c));
        save();
        closePanel();
      };
      panelButtons_.append(b);
    }
  }
  // A row has space for the caption above its controls; a column is too narrow, and an empty title
  // makes the frame skip it.
  if (!v)
    frame->title = frame->title.toUpper();
  else
    frame->title.clear();
  frame->show();
  for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->show();
}

QSizeF SketchDock::barSize() const { return bar_ ? QSizeF(bar_->sizeHint()) : QSizeF(); }

// The open panel's size: as long as the bar along the dock's axis, and what its content needs across.
QSizeF SketchDock::panelSize() const {
  if (!panelFrame_) return {};
  const double along =
      bar_ ? (vertical_ ? barSize().height() : barSize().width()) : sketch_dock::kPanelBeforeMeasure;
  if (!vertical_) {
    // 10 of margin plus 16 of caption give 26, the y at which layoutChildren starts; the 8 at the
    // end is the bottom margin. A size panel with opacity is 26 + 34 + 34 + 8 = 102 high.
    double h = 10 + 16;
    const double inner = along - 28;
    if (panel_ == u"size") h += 34 + (opacity_ ? 34 : 0);
    if (panel_ == u"eraser") h += 34 + 4 + 30;
    if (panel_ == u"shapes") {
      // Adding one gap to the width accounts for the last cell having none after it. A panel 200
      // long has 172 inside: 176 / 38 gives 4 per row, so seven shapes need two rows. The lower
      // bound of 1 prevents a division by zero.
      const int perRow = std::max(1, int((inner + 4) / (34 + 4)));
      h += std::ceil(double(panelButtons_.size()) / perRow) * 38 + 30;
    }
    if (panel_ == u"palette") {
      const int perRow = std::max(1, int((along - 24 + 6) / (26 + 6)));
      h += std::ceil(double(panelButtons_.size()) / perRow) * 32;
    }
    return {along, h + 8};
  }
  // One slider of 44 with 8 on each side makes 60; opacity adds a gap of 6 and another 44. Shapes
  // need two cells of 34 with 8 between them, which is 76, and the palette two of 26 with 6
  // between, which is 58.
  double w = 8 + 44 + 8;
  if (panel_ == u"size" && opacity_) w += 6 + 44;
  if (panel_ == u"eraser") w = 92;
  if (panel_ == u"shapes") w = 8 + 76 + 8;
  if (panel_ == u"palette") w = 10 + 58 + 10;
  return {w, along};
}

// Rounded up so that fractions never cut off the edge. A row 400 long asks for a width of 407.
QSize SketchDock::sizeHint() const {
  const QSizeF bar = barSize();
  const QSizeF panel = panelSize();
  QSizeF s = vertical_ ? QSizeF(bar.width() + 2 * kAround + panel.width(), bar.height() + 2 * kAround)
                       : QSizeF(bar.width() + 2 * kAround, bar.height() + 2 * kAround + panel.height());
  return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

void SketchDock::layoutChildren() {
  if (!bar_) return;
  const QSizeF bar = barSize();
  const QSizeF panel = panelSize();
  // In a column the panel stands on the page side: before the bar at the right edge, after it at the left.
  const double barX = vertical_ && !leftEdge_ ? panel.width() + kAround : kAround;
  bar_->setGeometry(int(std::round(barX)), int(std::round(kAround)), int(bar.width()), int(bar.height()));
  if (!panelFrame_) return;
  QRectF frame = vertical_ ? QRectF(leftEdge_ ? kAround + bar.width() + kAround : 0, kAround, panel.width(),
                                    panel.height())
                           : QRectF(kAround, kAround + bar.height() + kAround, panel.width(), panel.height());
  panelFrame_->setGeometry(frame.toAlignedRect());
  // The cast holds because buildPanel is the only place that sets panelFrame_, and it makes a
  // PanelFrame.
  auto* f = static_cast<PanelFrame*>(panelFrame_);
  const double w = frame.width(), h = frame.height();
  if (!vertical_) {
    f->titleBox = QRectF(14, 10, w - 28, 16);
    double y = 26;
    if (panel_ == u"size") {
      // Each preset takes 28 plus a gap of 3. With three of them and w = 300, the slider runs from
      // 14 to 193 and the buttons from 196 to 286, which keeps the right margin of 14; the + 3 in
      // x drops the gap after the last one.
      const double presets = panelButtons_.size() * (28 + 3);
      if (slider_) slider_->setGeometry(QRectF(14, y + 2, w - 28 - presets, 30).toAlignedRect());
      double x = w - 14 - presets + 3;
      for (DockButton* b : std::as_const(panelButtons_)) {
        b->setGeometry(QRectF(x, y + 3, 28, 28).toAlignedRect());
        x += 31;
      }
      y += 34;
      if (opacity_) opacity_->setGeometry(QRectF(14, y + 2, w - 28, 30).toAlignedRect());
    } else if (panel_ == u"eraser") {
      if (eraserModes_) eraserModes_->setGeometry(QRectF(14, y, w - 28, 34).toAlignedRect());
      if (slider_) slider_->setGeometry(QRectF(14, y + 38, w - 28, 30).toAlignedRect());
    } else if (panel_ == u"shapes" || panel_ == u"palette") {
      const bool shapes = panel_ == u"shapes";
      const double cell = shapes ? 34 : 26, gap = shapes ? 4 : 6, left = shapes ? 14 : 12;
      double x = left;
      for (DockButton* b : std::as_const(panelButtons_)) {
        // Wraps where panelSize expects it to. The extra 0.5 keeps a cell that just reaches the
        // margin from slipping to a new row through rounding, which would make the panel too
        // short.
        if (x + cell > w - left + 0.5) {
          x = left;
          y += cell + gap;
        }
        b->setGeometry(QRectF(x, y, cell, cell).toAlignedRect());
        x += cell + gap;
      }
      // Steps past the last row, which the loop leaves open. Only shapes have a slider here; for
      // the palette slider_ is null.
      y += cell + gap;
      if (slider_) slider_->setGeometry(QRectF(14, y, w - 28, 30).toAlignedRect());
    }
    return;
  }
  // Columns: the sliders stand upright over the panel's length.
  if (panel_ == u"size") {
    if (slider_) slider_->setGeometry(QRectF(8, 8, 44, h - 16).toAlignedRect());
    if (opacity_) opacity_->setGeometry(QRectF(8 + 44 + 6, 8, 44, h - 16).toAlignedRect());
  } else if (panel_ == u"eraser") {
    if (eraserModes_) eraserModes_->setGeometry(QRectF(8, 8, w - 16, 64).toAlignedRect());
    // The mode switch is 64 high from y = 8, so the slider starts at 80. Its length of h - 88
    // leaves 8 free at the bottom.
    if (slider_) slider_->setGeometry(QRectF((w - 44) / 2, 8 + 64 + 8, 44, h - 16 - 72).toAlignedRect());
  } else {
    const bool shapes = panel_ == u"shapes";
    const double cell = shapes ? 34 : 26, gap = shapes ? 8 : 6, left = shapes ? 8 : 10;
    double y = 8;
    for (int i = 0; i < panelButtons_.size(); ++i) {
      // Two cells per line: even indices stand left, odd ones right, and each even index after 0
      // starts a new line. Seven shapes fill four lines, the last at y = 8 + 3 * 42 = 134.
      const double x = left + (i % 2) * (cell + gap);
      if (i > 0 && i % 2 == 0) y += cell + gap;
      panelButtons_[i]->setGeometry(QRectF(x, y, cell, cell).toAlignedRect());
    }
    y += cell + 6;
    // The slider takes what is left below the shapes, but at least 60 so that it can still be
    // dragged.
    if (slider_) slider_->setGeometry(QRectF((w - 44) / 2, y, 44, std::max(60.0, h - y - 8)).toAlignedRect());
  }
}
