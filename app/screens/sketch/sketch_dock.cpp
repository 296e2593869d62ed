/*
 * Shows the sketchpad's tool strip and the panel below it, both made from the shared tool state. A
 * press changes that state or the open panel; the state's notifications arrive in onTools(), which
 * rebuilds when structureKey() differs from the key of the last build. A rebuild makes the strip,
 * then the panel, and measures last, because the size is added up from the new controls. Pointers
 * to controls therefore hold until the next rebuild at most. While a page canvas owns a selection,
 * pens and colours restyle that selection and leave the tool as it is.
 */
#include "screens/sketch/sketch_dock.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "screens/sketch/page_canvas.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

// These distances are shared by sizeHint(), layoutChildren() and paintEvent(), which must agree on
// them as on the literal row height of 36; a change in one place alone shifts the controls against
// the frame and the title.
constexpr double kItemGap = 2;
constexpr double kGroupGap = 10;
constexpr double kPad = 6;
constexpr double kPanelGap = 6;

// The key is what the tool state stores as its shape and what selectShape() receives; the icon is
// a code point of the icon font.
struct ShapeKind {
  const char* key;
  const char* tooltip;
  char16_t icon;
};
// The panel shows the shapes in this order.
constexpr ShapeKind kShapes[] = {
    {"line", "Line", 0xE11C},         {"rect", "Rectangle", 0xE167},  {"oval", "Ellipse", 0xE076},
    {"triangle", "Triangle", 0xE192}, {"diamond", "Diamond", 0xE2D2}, {"star", "Star", 0xE176},
    {"arrow", "Arrow", 0xE490},
};

// A pen standing on its base: the body in the surface colour, the tip in the ink.
SketchDockButton::Painter instrument(QColor ink, bool eraser) {
  return [ink, eraser](QPainter& p, const QRectF& box, const SketchDockButton& b) {
    const auto& colors = ui::Theme::of(&b).colors;
    // An unselected pen starts 6 lower, so the selected one stands out. In a box 36 high the
    // selected body runs from 8 to 36 with its tip at 1, the others from 14 to 36 with the tip at
    // 7.
    const double lift = b.isSelected() ? 0 : 6;
    const QRectF body(box.center().x() - 6, box.top() + 8 + lift, 12, box.height() - 8 - lift);
    p.setPen(QPen(colors.outline, 1));
    p.setBrush(eraser ? QColor(0xFFF2B8C6) : colors.surfaceContainer);
    p.drawRoundedRect(body, 3, 3);
    // The eraser has no tip, so its ink goes unused and buildStrip() can pass a transparent one.
    if (eraser) return;
    QPainterPath tip;
    tip.moveTo(body.left(), body.top());
    tip.lineTo(body.center().x(), body.top() - 7);
    tip.lineTo(body.right(), body.top());
    tip.closeSubpath();
    p.setBrush(ink);
    p.drawPath(tip);
  };
}

SketchDockButton::Painter dot(QColor fill) {
  return [fill](QPainter& p, const QRectF& box, const SketchDockButton& b) {
    const auto& colors = ui::Theme::of(&b).colors;
    const QRectF circle = QRectF(box.center() - QPointF(13, 13), QSizeF(26, 26));
    // The selected dot gets a ring, and its fill shrinks to leave a gap inside it: 26 - 2 * 3.5 =
    // 19 across, against 26 - 2 * 1 = 24 for the others.
    if (b.isSelected()) {
      p.setPen(QPen(colors.primary, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    // A faint dark edge keeps a pale colour visible on a pale surface.
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.8));
    p.setBrush(fill);
    const double inset = b.isSelected() ? 3.5 : 1;
    p.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
  };
}

SketchDockButton::Painter sizeDot(double preset) {
  return [preset](QPainter& p, const QRectF& box, const SketchDockButton& b) {
    const auto& colors = ui::Theme::of(&b).colors;
    p.setPen(QPen(b.isSelected() ? colors.primary : colors.outlineVariant, 1));
    p.setBrush(b.isSelected() ? colors.primaryContainer : Qt::NoBrush);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    // The dot hints at the pen size within limits that fit the button: a preset of 1 gives 0.9 and
    // is raised to 2, 10 gives 9, and 30 gives 27 and is cut to 18.
    const double d = std::clamp(preset * 0.9, 2.0, 18.0);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.onSurface);
    p.drawEllipse(QRectF(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
  };
}

SketchDockButton::Painter label(QString text) {
  return [text](QPainter& p, const QRectF& box, const SketchDockButton& b) {
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(ui::Theme::of(&b).colors.onSurface);
    p.drawText(box, Qt::AlignCenter, text);
  };
}

}  // namespace

// The painter is called on every paint without a check, so it must not be empty. The size is the
// button's fixed size hint, from which the dock lays it out.
SketchDockButton::SketchDockButton(QString tooltip, Painter painter, QSize size, QWidget* parent)
    : ui::Pressable(parent), painter_(std::move(painter)), size_(size) {
  setTip(tooltip);
}

SketchDockButton::Painter SketchDockButton::glyph(char16_t codePoint, double pixels) {
  return [codePoint, pixels](QPainter& p, const QRectF& box, const SketchDockButton& b) {
    // The icon font must be registered with the application under this family name, or the code
    // points show no icon.
    QFont font(QStringLiteral("lucide"));
    font.setPixelSize(int(pixels));
    p.setFont(font);
    p.setPen(ui::Theme::of(&b).colors.onSurface);
    p.drawText(box, Qt::AlignCenter, QString(QChar(codePoint)));
  };
}

void SketchDockButton::setSelected(bool selected) {
  // Repeated calls with the same state cost no repaint; onTools() makes them for each preset while
  // the slider moves.
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void SketchDockButton::setTip(const QString& tooltip) {
  setToolTip(tooltip);
  // The button paints its face itself and has no text, so a screen reader needs the tooltip as its
  // name.
  setAccessibleName(tooltip);
}

void SketchDockButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF box = QRectF(rect());
  // Selection counts as a state layer of at least 0.6, so a selected button keeps a tint of 0.14 *
  // 0.6 = 0.084 alpha, and a stronger hover or press layer can still show over it.
  const double layer = std::max(stateLayer(), selected_ ? 0.6 : 0.0);
  if (layer > 0) {
    QColor fill = colors.primary;
    fill.setAlphaF(0.14 * layer);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, 10, 10);
  }
  // The painter comes last, over the tint, and may leave its own pen, brush and font behind.
  painter_(p, box, *this);
}

// The dock keeps a reference to the tools, which must outlive it, since the callbacks of its
// controls use them.
SketchDock::SketchDock(SketchToolController& tools, std::function<void()> onPrefsChanged, QWidget* parent)
    : ui::View(parent), tools_(tools), onPrefsChanged_(std::move(onPrefsChanged)) {
  toolsSub_ = tools_.listen([this] { onTools(); });
  rebuild();
}

// What the dock's controls are made from; sizes are left out, so that a moving slider is not rebuilt under
// the pointer.
QString SketchDock::structureKey() const {
  // Whatever decides which controls exist, or is captured in their callbacks and not read again,
  // belongs in this key; otherwise a change to it leaves stale controls standing.
  QStringList parts{tools_.mode(),
                    tools_.penId,
                    tools_.shape,
                    tools_.eraserMode,
                    tools_.lassoAction.value_or(QString()),
                    panel_.value_or(QString())};
  for (int i = 0; i < tools_.colorSlots.size(); ++i) parts << tools_.slotColor(i).name(QColor::HexArgb);
  for (const PenTool& pen : tools_.allPens()) parts << pen.id + tools_.colorFor(pen.id).name(QColor::HexArgb);
  return parts.join(u'|');
}

// A rebuild also sets every selection mark, so the second half is needed just for changes that the
// key leaves out.
void SketchDock::onTools() {
  if (structureKey() != builtKey_) {
    rebuild();
    return;
  }
  // Only values changed: the size presets follow the size.
  if (panel_ == u"size") {
    // The pen is still the one the panel was built for, as another pen id would have changed the
    // key. Buttons and presets therefore match by index.
    const PenTool pen = tools_.pen();
    for (int i = 0; i < panelButtons_.size() && i < int(pen.presets.size()); ++i)
      panelButtons_[i]->setSelected(std::abs(pen.presets[size_t(i)] - tools_.penSize()) < 0.01);
  }
}

// A control goes after the event that may be running inside it.
void SketchDock::retire(QWidget* w) {
  // Deletion waits for the event loop, so the old control is hidden now and does not show among
  // its successors.
  w->hide();
  w->deleteLater();
}

void SketchDock::save() {
  if (onPrefsChanged_) onPrefsChanged_();
}

// Returns null for a pen without a button on the strip, which holds the first writing pens and the
// custom ones.
SketchDockButton* SketchDock::penButton(const QString& penId) const {
  for (const auto& [id, button] : pens_)
    if (id == penId) return button;
  return nullptr;
}

void SketchDock::closePanel() {
  if (!panel_) return;
  // The panel is not part of the tool state and sends no notification, so the rebuild is called
  // here.
  panel_.reset();
  rebuild();
}

// Opening one panel replaces the other; asking for the open one closes it.
void SketchDock::togglePanel(const QString& id) {
  if (panel_ == id)
    panel_.reset();
  else
    panel_ = id;
  rebuild();
}

void SketchDock::tapPen(const QString& penId) {
  // The cast gives null both without an owner and for an owner that is not a page canvas; the tap
  // then works on the tool.
  if (auto* owner = dynamic_cast<PageCanvasApi*>(tools_.selectionOwner)) {
    const PenTool pen = tools_.resolvePen(penId);
    // A pen without a stored size or opacity gives null here, and its default is used.
    const double* size = tools_.sizes.find(pen.id);
    const double* opacity = tools_.opacities.find(pen.id);
    owner->restylePen(pen, size ? *size : pen.defaultSize, opacity ? *opacity : pen.defaultOpacity);
    return;
  }
  // A tap on the pen already in use opens or closes its size panel. Another pen, or the same pen
  // while a different mode is on, is selected first.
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
  // With the eraser on no dot is shown as selected, so a tap on the active slot picks the colour
  // again and does not open the palette.
  if (tools_.activeSlot() == slot && tools_.mode() != u"eraser") {
    togglePanel(QStringLiteral("palette"));
    return;
  }
  tools_.pickSlot(slot);
  save();
}

void SketchDock::rebuild() {
  // The key is stored with the state the controls are made from, so a later notification without a
  // structural change finds it equal and keeps them.
  builtKey_ = structureKey();
  buildStrip();
  buildPanel();
  updateGeometry();
  // This must follow both builds, since sizeHint() reads the strip, the panel title and the number
  // of panel buttons.
  if (parentWidget()) resize(sizeHint());
  requestLayout();
  update();
}

void SketchDock::buildStrip() {
  for (QWidget* w : std::as_const(strip_)) retire(w);
  strip_.clear();
  pens_.clear();
  dots_.clear();
  groupEnds_.clear();
  const QString mode = tools_.mode();
  // Of all pens only the first kWritingPens are shown, followed by the user's custom pens.
  const QList<PenTool> pens = tools_.allPens().mid(0, sketch_model::kWritingPens) + tools_.customPens;
  for (const PenTool& pen : pens) {
    const bool selected = mode == u"pen" && tools_.penId == pen.id;
    // A '#' in the id marks a pen that can be removed, and that hint takes precedence over the one
    // for the size.
    const QString tip = pen.id.contains(u'#') ? pen.label + QStringLiteral(" · click and hold to remove")
                        : selected            ? pen.label + QStringLiteral(" · click for size")
                                              : pen.label;
    auto* b = new SketchDockButton(tip, instrument(tools_.colorFor(pen.id), false), QSize(26, 36), this);
    b->setSelected(selected);
    // The callback outlives the loop's pen, so it gets its own copy of the id.
    const QString id = pen.id;
    b->onPressed = [this, id] { tapPen(id); };
    pens_.append({pen.id, b});
    strip_.append(b);
  }
  eraser_ = new SketchDockButton(
      mode == u"eraser" ? QStringLiteral("Eraser · click for options") : QStringLiteral("Eraser"),
      instrument(Qt::transparent, true), QSize(26, 36), this);
  eraser_->setSelected(mode == u"eraser");
  // The selection is cleared before the mode changes, so that it does not remain while erasing. A
  // press with the eraser already on toggles its options.
  eraser_->onPressed = [this] {
    if (tools_.selectionOwner) tools_.selectionOwner->clearSelection();
    if (tools_.mode() == u"eraser")
      togglePanel(QStringLiteral("eraser"));
    else
      tools_.update([this] { tools_.setMode(QStringLiteral("eraser")); });
  };
  strip_.append(eraser_);
  // Each entry is the number of controls up to the end of a group: three pens and the eraser give
  // 4, so layoutChildren() puts the wider gap after index 3.
  groupEnds_.append(int(strip_.size()));

  shapes_ = new SketchDockButton(QStringLiteral("Shapes"), SketchDockButton::glyph(0xE4B3), {34, 34}, this);
  shapes_->setSelected(mode == u"shape");
  // From another mode the last used shape is selected first, and the panel toggles in either case.
  // A rebuild on the way retires this very button, whose callback lives on until the deferred
  // deletion.
  shapes_->onPressed = [this] {
    if (tools_.mode() != u"shape") {
      if (tools_.selectionOwner) tools_.selectionOwner->clearSelection();
      tools_.selectShape(tools_.shape);
      save();
    }
    togglePanel(QStringLiteral("shapes"));
  };
  strip_.append(shapes_);
  groupEnds_.append(int(strip_.size()));

  lasso_ = new SketchDockButton(QStringLiteral("Lasso select · click outside to finish"),
                                SketchDockButton::glyph(0xE1CF), {34, 34}, this);
  // A lasso whose action is text does not light this button. The captured value stays correct
  // because the mode and the lasso action are both in structureKey().
  const bool lassoOn = mode == u"lasso" && tools_.lassoAction != u"text";
  lasso_->setSelected(lassoOn);
  lasso_->onPressed = [this, lassoOn] { lassoOn ? tools_.exitLasso() : tools_.enterLasso(); };
  strip_.append(lasso_);
  groupEnds_.append(int(strip_.size()));

  const int active = tools_.activeSlot();
  for (int i = 0; i < tools_.colorSlots.size(); ++i) {
    auto* d = new SketchDockButton(QStringLiteral("Colour %1").arg(i + 1), dot(tools_.slotColor(i)), {30, 34},
                                   this);
    d->setSelected(active == i && mode != u"eraser");
    d->onPressed = [this, i] { tapDot(i); };
    dots_.append(d);
    strip_.append(d);
  }
  // The old button has just been retired, so the pointer must be reset even when the slots are
  // full and no new one is made.
  addColor_ = nullptr;
  if (tools_.colorSlots.size() < SketchToolController::kMaxSlots) {
    addColor_ = new SketchDockButton(QStringLiteral("Add a colour"), SketchDockButton::glyph(0xE13D, 16),
                                     {34, 34}, this);
    addColor_->onPressed = [this] {
      tools_.addColorSlot();
      save();
      // The panel is set, not toggled, so that a palette already open stays open for the new slot.
      panel_ = QStringLiteral("palette");
      rebuild();
    };
    strip_.append(addColor_);
  }
  groupEnds_.append(int(strip_.size()));
  // Children made after their parent became visible stay hidden until they are shown.
  for (QWidget* w : strip_) w->show();
}

// Gives the limits, the current value and a setter in real units; the palette and a closed panel
// have no slider. Every setter goes through update(), so listeners hear of each step.
std::optional<SketchDock::SliderRange> SketchDock::sliderRange() const {
  if (panel_ == u"size") {
    const PenTool pen = tools_.pen();
    return SliderRange{pen.minSize, pen.maxSize, tools_.penSize(),
                       [this, id = pen.id](double v) { tools_.update([&] { tools_.sizes.set(id, v); }); }};
  }
  if (panel_ == u"eraser")
    return SliderRange{6, 60, tools_.eraserSize,
                       [this](double v) { tools_.update([&] { tools_.eraserSize = v; }); }};
  if (panel_ == u"shapes")
    return SliderRange{1, 12, tools_.shapeSize,
                       [this](double v) { tools_.update([&] { tools_.shapeSize = v; }); }};
  return std::nullopt;
}

void SketchDock::buildPanel() {
  for (QWidget* w : std::as_const(panelButtons_)) retire(w);
  panelButtons_.clear();
  if (slider_) retire(slider_);
  slider_ = nullptr;
  panelTitle_.clear();
  // A panel whose mode is gone stays chosen and comes back with its mode.
  const bool shown = panel_ && (*panel_ != u"eraser" || tools_.mode() == u"eraser");
  // The title stays empty here, which is how sizeHint() and paintEvent() know that there is no
  // panel to make room for or draw.
  if (!shown) return;
  if (panel_ == u"size") {
    const PenTool pen = tools_.pen();
    panelTitle_ = pen.label.toUpper();
    for (double preset : pen.presets) {
      auto* b = new SketchDockButton(QStringLiteral("Size %1").arg(preset, 0, 'f', 1), sizeDot(preset),
                                     {28, 28}, this);
      // Sizes are doubles that may come from the slider's arithmetic, so a preset counts as chosen
      // within 0.01, the same tolerance as in onTools().
      b->setSelected(std::abs(preset - tools_.penSize()) < 0.01);
      b->onPressed = [this, id = pen.id, preset] {
        tools_.update([&] { tools_.sizes.set(id, preset); });
        save();
      };
      panelButtons_.append(b);
    }
  } else if (panel_ == u"eraser") {
    panelTitle_ = QStringLiteral("ERASER");
    for (const auto& [key, text] : {std::pair{"stroke", "Stroke"}, std::pair{"pixel", "Pixel"}}) {
      auto* b =
          new SketchDockButton(QString::fromLatin1(text), label(QString::fromLatin1(text)), {64, 30}, this);
      b->setSelected(tools_.eraserMode == QLatin1String(key));
      b->onPressed = [this, k = QString::fromLatin1(key)] {
        tools_.update([&] { tools_.eraserMode = k; });
        save();
      };
      panelButtons_.append(b);
    }
  } else if (panel_ == u"shapes") {
    panelTitle_ = QStringLiteral("SHAPES");
    for (const ShapeKind& s : kShapes) {
      auto* b = new SketchDockButton(QString::fromLatin1(s.tooltip), SketchDockButton::glyph(s.icon),
                                     {34, 34}, this);
      // The stored shape remains while another tool is on, so the mode must match too.
      b->setSelected(tools_.mode() == u"shape" && tools_.shape == QLatin1String(s.key));
      b->onPressed = [this, k = QString::fromLatin1(s.key)] {
        if (tools_.selectionOwner) tools_.selectionOwner->clearSelection();
        tools_.selectShape(k);
        save();
      };
      panelButtons_.append(b);
    }
  } else if (panel_ == u"palette") {
    panelTitle_ = QStringLiteral("COLOUR");
    // In shape mode the shared shape colour is marked, in other modes that of the current pen.
    const QString key = tools_.mode() == u"shape" ? QStringLiteral("shape") : tools_.penId;
    for (QRgb c : sketch_model::pickerPalette()) {
      auto* b = new SketchDockButton(QColor::fromRgba(c).name(), dot(QColor::fromRgba(c)), {30, 30}, this);
      b->setSelected(tools_.colorFor(key).rgba() == c);
      b->onPressed = [this, c] {
        tools_.recolorActiveSlot(QColor::fromRgba(c));
        save();
      };
      panelButtons_.append(b);
    }
  }
  if (const std::optional<SliderRange> range = sliderRange()) {
    slider_ = new ui::Slider(this);
    slider_->setAccessibleName(QStringLiteral("Size"));
    // The slider works from 0 to 1. For the eraser's 6 to 60 the span is 54: a size of 33 shows as
    // 27 / 54 = 0.5, and 0.5 goes back as 6 + 0.5 * 54 = 33. An empty span gives 0 and avoids a
    // division by zero.
    const double span = range->max - range->min;
    slider_->setValue(span > 0 ? std::clamp((range->value - range->min) / span, 0.0, 1.0) : 0);
    // The callback is attached after the first setValue(), so filling in the value cannot write it
    // back to the tools.
    slider_->onChanged = [set = range->set, min = range->min, span](double t) { set(min + t * span); };
    slider_->show();
  }
  for (QWidget* w : panelButtons_) w->show();
}

QSize SketchDock::sizeHint() const {
  double w = 2 * kPad;
  for (QWidget* item : strip_) w += item->sizeHint().width() + kItemGap;
  // Gaps lie between groups: four groups add 3 * 10 = 30. The lower limit covers a strip without
  // groups.
  w += kGroupGap * std::max<qsizetype>(0, groupEnds_.size() - 1);
  double h = 36 + 2 * kPad;
  // The strip alone is 36 + 12 = 48 high. A panel adds 6 + 18 + 36 + 6 for 114 in all, and more
  // than eight buttons reserve a second row for 150.
  if (!panelTitle_.isEmpty()) h += kPanelGap + 18 + 36 + (panelButtons_.size() > 8 ? 36 : 0) + kPad;
  return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void SketchDock::layoutChildren() {
  double x = kPad;
  for (int i = 0; i < strip_.size(); ++i) {
    const QSize s = strip_[i]->sizeHint();
    // Controls are centred in the 36 high row: one 34 high sits at y = 6 + 1 = 7, a pen of 36 at
    // 6.
    strip_[i]->setGeometry(int(x), int(kPad + (36 - s.height()) / 2.0), s.width(), s.height());
    x += s.width() + kItemGap;
    if (groupEnds_.contains(i + 1) && i + 1 < strip_.size()) x += kGroupGap;
  }
  // The panel: its title, then its buttons flowing in rows, then the slider filling the rest of the row.
  double px = kPad + 8, py = 36 + 2 * kPad + kPanelGap + 18;
  for (SketchDockButton* b : panelButtons_) {
    const QSize s = b->sizeHint();
    if (px + s.width() > width() - kPad) {
      px = kPad + 8;
      py += 36;
    }
    b->setGeometry(int(px), int(py + (34 - s.height()) / 2.0), s.width(), s.height());
    px += s.width() + 4;
  }
  if (slider_) {
    // The slider is at least 120 wide and moves to the next row if that does not fit. At a dock
    // width of 400 and px = 300 just 86 remain, and 300 + 120 passes 394, so it wraps.
    const int sw = std::max(120, int(width() - px - kPad - 8));
    if (px + sw > width() - kPad) {
      px = kPad + 8;
      py += 36;
    }
    slider_->setGeometry(int(px), int(py), sw, 34);
  }
}

void SketchDock::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(QPen(colors.outlineVariant, 1));
  p.setBrush(colors.surface);
  // The half pixel inset keeps the one pixel outline whole inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  if (panelTitle_.isEmpty()) return;
  // The line runs at 36 + 12 + 3 = 51, halfway through the gap; the title takes 53 to 71, just
  // above the buttons at 72.
  const double top = 36 + 2 * kPad + kPanelGap / 2;
  p.setPen(QPen(QColor(colors.onSurface.red(), colors.onSurface.green(), colors.onSurface.blue(), 20), 1));
  p.drawLine(QPointF(kPad, top), QPointF(width() - kPad, top));
  QFont font = p.font();
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  p.setPen(colors.onSurfaceVariant);
  p.drawText(QRectF(kPad + 8, top + 2, width() - 2 * kPad, 18), Qt::AlignLeft | Qt::AlignVCenter,
             panelTitle_);
}
