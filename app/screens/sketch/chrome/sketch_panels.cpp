/*
 * Supplies the parts that sketch panels are built from: helpers that size, scroll, pop out and
 * remove a panel, a small paper preview, and a set of painted controls. A panel wrapped by
 * holdScrolled() is still addressed by its own pointer; the other scroll helpers find the scroll
 * view through its parent and act on that. The segmented control reports a press and waits for
 * setSelected() to move its highlight, while the slider moves its knob first and then reports.
 * Setting either from outside does not call back.
 */
#include "screens/sketch/chrome/sketch_panels.h"

#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "kit/pop_out.h"
#include "screens/sketch/chrome/dock_controls.h"
#include "ui/drag_gestures.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/scroll_view.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace sketch_panels {

QFont iconFont(int pixels) { return icons::font(pixels); }

// Hides at once but deletes later, when control is back in the event loop, so a panel can be
// retired from a handler of one of its own controls. Null is accepted.
void retire(QWidget* panel) {
  if (!panel) return;
  panel->hide();
  panel->deleteLater();
}

// The wide card is used when asked for and when it fits completely; otherwise the width is the
// available one, capped at kNarrowCard.
int cardWidth(int available, bool wide) {
  if (wide && available >= kWideCard) return kWideCard;
  return std::min(available, kNarrowCard);
}

// Draws in a box starting at the origin and does not clip, so the caller moves the painter and
// sets the clip, as PaperTile does. Kind 0 leaves the sheet bare.
void paintPaperThumb(QPainter& p, const QSizeF& size, int kind, const QColor& lines) {
  if (kind == 0) return;
  const double W = size.width(), H = size.height();
  QList<double> cols, rows;
  // Lines stand 9 apart, and half of the remainder goes before the first, which centres the
  // pattern. A width of 100 leaves 1, so they run from 5 to 95 with 5 free on both sides; a height
  // of 45 leaves 0 and gives five rows from 4.5 to 40.5.
  for (double x = std::fmod(W, 9) / 2 + 4.5; x < W; x += 9) cols << x;
  for (double y = std::fmod(H, 9) / 2 + 4.5; y < H; y += 9) rows << y;
  auto pen = [&](double opacity, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
    QColor c = lines;
    // Replaces whatever alpha the line colour came with, so the strength of the preview depends on
    // the kind alone.
    c.setAlphaF(opacity);
    return QPen(c, width, Qt::SolidLine, cap);
  };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  auto rowLines = [&] {
    for (double y : rows) p.drawLine(QPointF(0, y), QPointF(W, y));
  };
  auto colLines = [&] {
    for (double x : cols) p.drawLine(QPointF(x, 0), QPointF(x, H));
  };
  if (kind == 1) {
    p.setPen(pen(0.42, 1));
    rowLines();
  } else if (kind == 2) {
    p.setPen(pen(0.42, 1));
    rowLines();
    colLines();
  } else if (kind == 5) {
    p.setPen(pen(0.24, 1));
    colLines();
    // The rows come after the fainter columns, so they stay unbroken where the two cross.
    p.setPen(pen(0.6, 1.3));
    rowLines();
  } else if (kind == 4) {
    p.setPen(pen(0.75, 1));
    for (double x : cols)
      for (double y : rows) {
        p.drawLine(QPointF(x - 2, y), QPointF(x + 2, y));
        p.drawLine(QPointF(x, y - 2), QPointF(x, y + 2));
      }
  } else {
    // Kind 3, like a number not handled above, becomes dots: the pen width is the dot's diameter
    // and the round cap makes it round.
    p.setPen(pen(0.75, 2.2, Qt::RoundCap));
    for (double x : cols)
      for (double y : rows) p.drawPoint(QPointF(x, y));
  }
  p.restore();
}

void holdScrolled(QWidget* panel, QWidget* screen) {
  auto* scroll = new ui::ScrollView(ui::ScrollAxis::Vertical, screen);
  // The mouse turns the wheel; a finger or a pen drags the panel along.
  scroll->setDragDevices({ui::PointerDevice::Touch, ui::PointerDevice::Stylus});
  scroll->setContent(panel);
  scroll->show();
}

namespace {

// Gives the scroll view when it is the panel's direct parent, else the panel itself, so the
// helpers below also work for a panel that was never wrapped. Null stays null.
QWidget* scrollOf(QWidget* panel) {
  return panel && dynamic_cast<ui::ScrollView*>(panel->parentWidget()) ? panel->parentWidget() : panel;
}

}  // namespace

void placeScrolled(QWidget* panel, const QRect& box) {
  QWidget* scroll = scrollOf(panel);
  if (!scroll) return;
  scroll->setGeometry(box);
  scroll->raise();
}

// Retiring the scroll view takes the panel with it, since a Qt parent deletes its children.
void retireScrolled(QWidget* panel) { retire(scrollOf(panel)); }

// Deletes immediately, unlike retireScrolled(), so it must not run inside a handler of the panel,
// and the caller's pointer is dead afterwards. Null does nothing.
void deleteScrolled(QWidget* panel) { delete scrollOf(panel); }

void popOut(QWidget* panel) {
  if (QWidget* shown = scrollOf(panel)) PopOutEffect::grow(shown);
}

}  // namespace sketch_panels

namespace {

using sketch_panels::iconFont;

}  // namespace

// Each segment gets its own pressable child that carries a copy of the callback and its index. A
// press leaves selected_ alone, and pressing the selected segment reports it again.
SketchSeg::SketchSeg(QList<Item> items, int selected, std::function<void(int)> onChanged, QWidget* parent)
    : ui::View(parent), items_(std::move(items)), selected_(selected) {
  for (int i = 0; i < items_.size(); ++i) {
    auto* hit = new ui::Pressable(this);
    hit->setAccessibleName(items_[i].label);
    hit->setCursor(Qt::PointingHandCursor);
    hit->onPressed = [onChanged, i] {
      if (onChanged) onChanged(i);
    };
    hits_ << hit;
  }
}

void SketchSeg::setSelected(int index) {
  if (index == selected_) return;
  selected_ = index;
  update();
}

// Shared by layout and painting, so the area that takes a press matches the segment drawn. With a
// width of 306 and three items, 300 remain inside the 3 wide rim and the middle segment starts at
// 103.
QRectF SketchSeg::segmentRect(int index) const {
  const double inner = std::max(0.0, width() - 6.0);
  const double w = items_.isEmpty() ? 0 : inner / double(items_.size());
  return QRectF(3 + index * w, 3, w, height() - 6);
}

void SketchSeg::layoutChildren() {
  for (int i = 0; i < hits_.size(); ++i) hits_[i]->setGeometry(segmentRect(i).toAlignedRect());
}

void SketchSeg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF track = QRectF(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(colors.onSurface, 0.08));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // An index outside the items draws no highlight, which leaves the control with nothing selected.
  if (selected_ >= 0 && selected_ < items_.size()) {
    const QRectF h = segmentRect(selected_);
    p.setBrush(ui::withAlpha(Qt::black, 0.18));
    p.drawRoundedRect(h.translated(0, 1), h.height() / 2, h.height() / 2);
    p.setBrush(colors.surface);
    p.drawRoundedRect(h, h.height() / 2, h.height() / 2);
  }
  for (int i = 0; i < items_.size(); ++i) {
    const bool on = i == selected_;
    const QRectF box = segmentRect(i);
    const QColor muted = ui::withAlpha(colors.onSurface, 0.6);
    const QFont text = ui::fontOf(this, 13, on ? QFont::DemiBold : QFont::Medium);
    const QFontMetricsF m(text);
    // 15 for the icon and 6 for the gap, or nothing for an item without an icon.
    const double iconW = items_[i].icon ? 15 + 6 : 0;
    const double labelW = std::min(m.horizontalAdvance(items_[i].label), box.width() - iconW - 8);
    // Icon and label are centred as one block: in a segment 100 wide, 21 for the icon and 50 for
    // the label start 14.5 from its left edge.
    double x = box.center().x() - (iconW + labelW) / 2;
    if (items_[i].icon) {
      p.setFont(iconFont(15));
      p.setPen(on ? colors.primary : muted);
      p.drawText(QRectF(x, box.top(), 15, box.height()), Qt::AlignCenter, QString(QChar(*items_[i].icon)));
      x += iconW;
    }
    p.setFont(text);
    p.setPen(on ? colors.onSurface : muted);
    p.drawText(QRectF(x, box.top(), labelW, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               m.elidedText(items_[i].label, Qt::ElideRight, labelW));
  }
}

SketchPanelHeaderRow::SketchPanelHeaderRow(QString title, QString tooltip, QWidget* parent)
    : ui::Pressable(parent), title_(std::move(title)) {
  setToolTip(tooltip);
  setAccessibleName(title_);
  setCursor(Qt::PointingHandCursor);
}

void SketchPanelHeaderRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& colors = ui::Theme::of(this).colors;
  p.setFont(iconFont(18));
  p.setPen(colors.onSurface);
  p.drawText(QRectF(8, 0, 28, height()), Qt::AlignCenter, QString(QChar(icons::back)));
  p.setFont(ui::fontOf(this, 16, QFont::DemiBold));
  // The title starts past the arrow's box and stops 40 short of the right edge.
  p.drawText(QRectF(40, 0, width() - 80, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

SketchPanelCloseButton::SketchPanelCloseButton(QWidget* parent)
    : ui::Button(Variant::Text, {}, icons::text(icons::close), parent) {
  setToolTip(QStringLiteral("Close"));
  setAccessibleName(QStringLiteral("Close"));
  setCursor(Qt::PointingHandCursor);
}

// A round state layer in the on-surface colour behind the glyph.
std::optional<ui::ButtonStyle> SketchPanelCloseButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  ui::ButtonStyle s = theme.looks.panelIcon.style();
  // The button's text is a glyph, so the style must name the icon family for it to show as an
  // icon.
  s.foreground = theme.colors.onSurface;
  s.iconFamily = icons::family();
  return s;
}

SketchNavRow::SketchNavRow(char16_t icon, QString label, std::function<void()> onTap, QString value,
                           QWidget* parent)
    : ui::Pressable(parent), icon_(icon), label_(std::move(label)), value_(std::move(value)) {
  onPressed = std::move(onTap);
  setAccessibleName(label_);
  setCursor(Qt::PointingHandCursor);
}

void SketchNavRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QColor ink = danger_ ? colors.error : colors.onSurface;
  // The tint follows the strength of the state layer, up to 0.08 at full strength, and is skipped
  // at zero.
  if (const double layer = stateLayer(); layer > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withAlpha(colors.onSurface, 0.08 * layer));
    p.drawRect(rect());
  }
  p.setFont(iconFont(18));
  p.setPen(ink);
  p.drawText(QRectF(14, 0, 24, height()), Qt::AlignCenter, QString(QChar(icon_)));
  p.setFont(ui::fontOf(this, 14));
  p.drawText(QRectF(48, 0, width() - 48, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
  // A danger row ends here, as does one without a chevron, so a value is shown solely next to a
  // chevron.
  if (danger_ || !chevron_) return;
  const QColor muted = ui::withAlpha(colors.onSurface, 0.6);
  p.setFont(iconFont(17));
  p.setPen(muted);
  p.drawText(QRectF(width() - 34, 0, 20, height()), Qt::AlignCenter, QString(QChar(icons::forward)));
  if (value_.isEmpty()) return;
  const QFont font = ui::fontOf(this, 13);
  p.setFont(font);
  // The text is cut at 104 inside a box of 106 that ends 4 before the chevron's box.
  const QString shown = QFontMetricsF(font).elidedText(value_, Qt::ElideRight, 104);
  p.drawText(QRectF(width() - 34 - 110, 0, 106, height()), Qt::AlignVCenter | Qt::AlignRight, shown);
}

SketchPanelSlider::SketchPanelSlider(double min, double max, double value,
                                     std::function<void(double)> onChanged,
                                     std::function<void(double)> onChangeEnd, QWidget* parent)
    : ui::View(parent),
      min_(min),
      max_(max),
      value_(value),
      onChanged_(std::move(onChanged)),
      onChangeEnd_(std::move(onChangeEnd)) {
  setCursor(Qt::PointingHandCursor);
  auto* detector = new ui::GestureDetector(this);
  auto* drag = detector->add(std::make_unique<ui::HorizontalDragGestureRecognizer>());
  drag->startBehavior = ui::DragStartBehavior::Down;
  // Global positions are mapped into the slider, so the knob keeps following a pointer that has
  // left it.
  drag->onStart = [this](const ui::DragStartDetails& d) { report(mapFromGlobal(d.globalPosition).x()); };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) { report(mapFromGlobal(d.globalPosition).x()); };
  // A drag reports many changes but ends once, with the last value that was taken.
  drag->onEnd = [this](const ui::DragEndDetails&) {
    if (onChangeEnd_) onChangeEnd_(value_);
  };
  // A tap jumps to the point and commits straight away, as there is no drag whose end would do it.
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& e) {
    report(e.localPosition(this).x());
    if (onChangeEnd_) onChangeEnd_(value_);
  };
}

// The value is left as it is, so the knob may move although the value did not change.
void SketchPanelSlider::setRange(double min, double max) {
  min_ = min;
  max_ = max;
  update();
}

void SketchPanelSlider::setValue(double value) {
  if (value == value_) return;
  value_ = value;
  update();
}

// The track runs 10 in from each end, where the knob's centre can reach.
double SketchPanelSlider::xOf(double value) const {
  // A width of 220 gives a track of 200, so a value a quarter of the way along sits at 10 + 50 =
  // 60. report() removes the same 10 and 20 to go back from a position to a value.
  return 10 + (width() - 20) * dock::sliderFraction(value, min_, max_);
}

void SketchPanelSlider::report(double x) {
  if (!isEnabled()) return;
  // No value for this position means the move is ignored: nothing is stored, repainted or
  // reported.
  const std::optional<double> v = dock::sliderValueAt(x - 10, width() - 20, false, min_, max_);
  if (!v) return;
  value_ = *v;
  update();
  // The callback comes last, so a setValue() made in response is not overwritten; with the same
  // value it does nothing.
  if (onChanged_) onChanged_(value_);
}

void SketchPanelSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const double mid = height() / 2.0;
  const double k = xOf(value_);
  const QColor accent = isEnabled() ? colors.primary : ui::withAlpha(colors.onSurface, 0.3);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(colors.onSurface, 0.16));
  p.drawRoundedRect(QRectF(10, mid - 1.5, std::max(0, width() - 20), 3), 1.5, 1.5);
  p.setBrush(accent);
  // The lower bound keeps the filled part from getting a negative width when the knob stands left
  // of the track's start.
  p.drawRoundedRect(QRectF(10, mid - 1.5, std::max(0.0, k - 10), 3), 1.5, 1.5);
  p.drawEllipse(QPointF(k, mid), 8, 8);
}
