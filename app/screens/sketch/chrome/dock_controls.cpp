/*
 * Paints and drives the small controls of a dock: buttons, a value slider, an eraser-mode choice,
 * a rounded group and a scrolling rail. The arithmetic sits in free functions of the dock
 * namespace that touch no widget, and the views feed them their size and state at paint or input
 * time. Input goes out through callbacks: the slider and the mode choice report what was asked for
 * and leave their own state alone, so the owner decides what is shown next. The rail does keep its
 * own offset, and each change of it runs through one routine that moves the content and refreshes
 * an overlay child, which reads the rail's state back when it paints.
 */
#include "screens/sketch/chrome/dock_controls.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/drag_gestures.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace dock {

// The order of the tests is the precedence. A button that is both selected and active comes out as
// Selected, and one that is disabled comes out as Disabled whatever its other flags say.
ButtonLook buttonLook(bool selected, bool active, bool enabled) {
  if (!enabled) return ButtonLook::Disabled;
  if (selected) return ButtonLook::Selected;
  if (active) return ButtonLook::Active;
  return ButtonLook::Normal;
}

QColor buttonIconColor(const ui::ColorRoles& colors, ButtonLook look) {
  switch (look) {
    case ButtonLook::Disabled:
      return ui::atOpacity(colors.onSurface, 0.30);
    case ButtonLook::Selected:
    case ButtonLook::Active:
      return colors.primary;
    // Normal leaves the switch and shares the return below it, so the function also has a colour
    // to give after the switch.
    case ButtonLook::Normal:
      break;
  }
  return ui::atOpacity(colors.onSurface, 0.82);
}

QColor chipFill(const ui::ColorRoles& colors, bool dark) {
  // The panel colour is optional in a theme, and the plain surface stands in when it is not set.
  // The rail's end fades choose their base the same way, so keep the two in step.
  const QColor base = colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface;
  // The lift comes first and the accent tint goes over it. A dark theme gets 10 % white, which
  // stays a dark chip, while a light one gets 85 %, which is close to white.
  const QColor lifted = ui::alphaBlend(ui::atOpacity(Qt::white, dark ? 0.10 : 0.85), base);
  return ui::alphaBlend(ui::atOpacity(colors.primary, 0.07), lifted);
}

double sliderFraction(double value, double min, double max) {
  // Written as a negated comparison so that an equal or reversed range, and also a NaN bound,
  // gives 0 before the division below. For 5 in the range 0 to 20 the result is 0.25.
  if (!(max > min)) return 0;
  return std::clamp((value - min) / (max - min), 0.0, 1.0);
}

std::optional<double> sliderValueAt(double along, double length, bool vertical, double min, double max) {
  if (length <= 0) return std::nullopt;
  const double a = vertical ? length - along : along;
  // A pointer dragged past an end of the track is held at that end. With a vertical track 200
  // long, range 0 to 10, a pointer 50 from the top gives a = 150, t = 0.75 and the value 7.5.
  const double t = std::clamp(a / length, 0.0, 1.0);
  return min + (max - min) * t;
}

// The 9 is the knob's radius as the slider paints it, so the knob stays inside the track at both
// ends. On a track 200 long its centre runs from 9 to 191, and fraction 0.5 puts it at 100.
double sliderKnobAt(double length, double fraction) { return 9 + (length - 18) * fraction; }

RailEnds railEnds(double position, double minExtent, double maxExtent) {
  // Half a pixel of slack keeps a fade from showing for a rounding remainder: at position 0.4 from
  // the start there is no fade at the back, at 0.6 there is.
  return {std::max(0.0, position - minExtent) > 0.5, std::max(0.0, maxExtent - position) > 0.5};
}

std::optional<RimThumb> rimThumb(double origin, double boxLength, double viewport, double minExtent,
                                 double maxExtent, double position) {
  const double extent = maxExtent - minExtent;
  if (extent <= 0.5) return std::nullopt;
  // The track leaves 12 free at each end of the box, which is why the start below is offset by 12.
  const double track = boxLength - 24;
  if (track < 24) return std::nullopt;
  // The thumb takes the share of the track that the viewport takes of the whole content, but at
  // least 20. Since the track is at least 24 here, that minimum still fits inside it. A box and
  // viewport of 200 with an extent of 200 give a track of 176 and a thumb of 88.
  const double length = std::max(20.0, viewport * track / (viewport + extent));
  const double fraction = std::clamp((position - minExtent) / extent, 0.0, 1.0);
  // The thumb travels over the track minus its own length, so it ends flush with the track at the
  // last position. In the example of 88 in 176, half way gives 12 + 88 * 0.5 = 56, which centres
  // it in the box of 200.
  return RimThumb{origin + 12 + (track - length) * fraction, length};
}

void paintPanelTitle(QPainter& p, const QWidget* w, const QRectF& box, const QString& text,
                     const ui::ColorRoles& colors) {
  QFont font = ui::fontOf(w, 10, QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
  p.setFont(font);
  p.setPen(ui::variantInk(colors));
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text.toUpper());
}

void paintInkToShapeGlyph(QPainter& p, const QRectF& box, const QColor& color) {
  const double w = box.width(), h = box.height();
  // The shapes are given as fractions of the box, so they stretch with it, whereas the stroke
  // width of 1.6 stays the same at any size.
  auto at = [&](double x, double y) { return QPointF(box.left() + x * w, box.top() + y * h); };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath squiggle(at(0.06, 0.80));
  squiggle.cubicTo(at(0.14, 0.50), at(0.26, 0.98), at(0.34, 0.66));
  squiggle.cubicTo(at(0.40, 0.42), at(0.46, 0.70), at(0.50, 0.58));
  p.drawPath(squiggle);
  QPainterPath triangle(at(0.74, 0.34));
  triangle.lineTo(at(0.96, 0.86));
  triangle.lineTo(at(0.52, 0.86));
  triangle.closeSubpath();
  p.drawPath(triangle);
  const QPointF c = at(0.28, 0.22);
  // The radius follows the width alone, so the sparkle keeps equal arms in a box that is not
  // square.
  const double r = 0.17 * w;
  QPainterPath sparkle(c - QPointF(0, r));
  // Each quarter runs from one tip to the next with the centre as its control point. That pulls
  // the edges inwards and makes a four-pointed star instead of a disc.
  sparkle.quadTo(c, c + QPointF(r, 0));
  sparkle.quadTo(c, c + QPointF(0, r));
  sparkle.quadTo(c, c - QPointF(r, 0));
  sparkle.quadTo(c, c - QPointF(0, r));
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(sparkle);
  p.restore();
}

}  // namespace dock

namespace {

// Two soft shadows under a raised chip.
void paintRaised(QPainter& p, const QRectF& box, double radius) {
  // Both shadows are plain translucent shapes, so the caller has to paint the chip over them
  // afterwards. The second is narrower by 1.5 a side and reaches 4 below the box, which gives the
  // softer lower edge.
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 0x1F));
  p.drawRoundedRect(box.translated(0, 1), radius, radius);
  p.setBrush(QColor(0, 0, 0, 0x18));
  p.drawRoundedRect(box.adjusted(1.5, 2, -1.5, 4), radius, radius);
  p.restore();
}

}  // namespace

// ---- button ----

DockButton::DockButton(QString tooltip, Icon icon, QWidget* parent)
    : ui::Button(Variant::Text, {}, {}, parent), icon_(std::move(icon)) {
  setTooltip(tooltip);
  setCursor(Qt::PointingHandCursor);
  // The icon takes the whole cell; an active button marks it with a dot under the icon.
  setIconPainter([this](QPainter& p, const QRectF&, const QColor& ink) {
    // The rectangle handed in by the base button is ignored in favour of the whole widget, inset
    // by half a pixel. In a 34 x 34 cell the dot then covers y 27 to 31 and x 15 to 19, and the
    // icon is painted after it, on top.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!plain_ && state() == dock::ButtonLook::Active) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::Theme::of(this).colors.primary);
      p.drawEllipse(QRectF(box.center().x() - 2, box.bottom() - 2.5 - 4, 4, 4));
    }
    // The member is read at paint time, so replacing the icon later needs a repaint but no new
    // painter.
    if (icon_) icon_(p, box, ink, *this);
  });
}

DockButton::Icon DockButton::glyph(char16_t codePoint, double pixels) {
  // The captures are copies, so the returned painter can outlive this call and be given to several
  // buttons.
  return [codePoint, pixels](QPainter& p, const QRectF& box, const QColor& color, const DockButton&) {
    p.setFont(icons::font(pixels));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, icons::text(codePoint));
  };
}

void DockButton::setTooltip(const QString& tooltip) {
  // The button shows an icon and no text, so the tooltip doubles as the name that assistive tools
  // read.
  setToolTip(tooltip);
  setAccessibleName(tooltip);
}

// Selected and active are separate flags and setting one leaves the other as it is. A button that
// was both goes back to its active look once it is deselected.
void DockButton::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void DockButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  update();
}

// A disabled button keeps its tooltip but takes no clicks.
void DockButton::setButtonEnabled(bool enabled) { setEnabled(enabled); }

void DockButton::setOnLongPress(std::function<void()> onLongPress) {
  if (!onLongPress_) {
    auto* hold = (new ui::GestureDetector(this))->add(std::make_unique<ui::LongPressGestureRecognizer>());
    hold->onLongPressStart = [this](const ui::PointerEvent&) {
      // The member is looked up when the hold fires, so replacing one handler by another takes
      // effect without a second recognizer. An empty handler turns the hold off.
      if (onLongPress_ && isEnabled()) onLongPress_();
    };
  }
  onLongPress_ = std::move(onLongPress);
}

void DockButton::setIcon(Icon icon) {
  icon_ = std::move(icon);
  update();
}

std::optional<ui::ButtonStyle> DockButton::ownStyle() const {
  const ui::Theme& theme = ui::Theme::of(this);
  const auto& colors = theme.colors;
  const dock::ButtonLook look = state();
  ui::ButtonStyle s;
  // The colour of the state already includes the dimming for a disabled button, so both entries
  // get the same value.
  s.foreground = s.disabledForeground = dock::buttonIconColor(colors, look);
  s.radius = 10;
  s.height = size_.height();
  // The shorter side of the cell is used so that the icon area fits cells that are not square.
  s.iconSize = std::min(size_.width(), size_.height());
  s.horizontalPadding = 0;
  s.overlay = Qt::transparent;
  // A plain button leaves here with a transparent overlay and with no background, border or shadow
  // set. Anything added below this line does not reach it.
  if (plain_) return s;
  if (look == dock::ButtonLook::Selected) {
    s.background = dock::chipFill(colors, theme.dark);
    s.side = ui::BorderSide{ui::atOpacity(colors.onSurface, 0.08), 0.8};
    s.shadow = QColor(0, 0, 0, 0x1F);
    s.shadowOffset = QPointF(0, 1);
  } else if (look == dock::ButtonLook::Active) {
    s.background = ui::atOpacity(colors.primary, 0.14);
  }
  // The hover and press tint is kept off a disabled button, which retains the transparent overlay
  // set above.
  if (look != dock::ButtonLook::Disabled) s.overlay = ui::atOpacity(colors.onSurface, 0.10);
  return s;
}

// ---- slider ----

DockSlider::DockSlider(Params params, QWidget* parent) : ui::View(parent), params_(std::move(params)) {
  setAccessibleName(params_.label);
  setCursor(Qt::PointingHandCursor);
  auto* detector = new ui::GestureDetector(this);
  auto* drag = detector->add(std::make_unique<ui::PanGestureRecognizer>());
  drag->startBehavior = ui::DragStartBehavior::Down;
  // Drag details carry global positions, so they are mapped into this view before they are
  // measured against the track.
  drag->onStart = [this](const ui::DragStartDetails& d) { report(mapFromGlobal(d.globalPosition)); };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) { report(mapFromGlobal(d.globalPosition)); };
  drag->onEnd = [this](const ui::DragEndDetails&) {
    if (params_.onChangeEnd) params_.onChangeEnd();
  };
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  // A press reports at once, without waiting for the release, and a click then closes with the
  // same end callback as a drag. Owners can therefore treat both as one run of changes followed by
  // an end.
  tap->onTapDown = [this](const ui::PointerEvent& e) { report(e.localPosition(this)); };
  tap->onTapUp = [this](const ui::PointerEvent&) {
    if (params_.onChangeEnd) params_.onChangeEnd();
  };
}

void DockSlider::setValue(double value) {
  // Setting a value does not call back to the owner, so it may be called from inside onChanged
  // without starting a loop.
  if (value == params_.value) return;
  params_.value = value;
  update();
}

QSize DockSlider::sizeHint() const { return params_.vertical ? QSize(44, 160) : QSize(220, 30); }

QRectF DockSlider::trackBox() const {
  if (params_.vertical) {
    // The label line of 13 above and the value line of 15 below each get a gap of 2. At the hinted
    // height of 160 this leaves a track of 128.
    const double top = 13 + 2, bottom = 15 + 2;
    return QRectF((width() - 30) / 2.0, top, 30, std::max(0.0, height() - top - bottom));
  }
  // The left 44 hold the label and the right 36 the value, with a gap of 6 before it. At the
  // hinted width of 220 the track is 134 long. The text rectangles in paintEvent use the same
  // numbers and must change with these.
  const double left = 44, right = 6 + 36;
  return QRectF(left, (height() - 30) / 2.0, std::max(0.0, width() - left - right), 30);
}

void DockSlider::report(QPointF local) {
  const QRectF box = trackBox();
  const double length = params_.vertical ? box.height() : box.width();
  const double along = params_.vertical ? local.y() - box.top() : local.x() - box.left();
  const std::optional<double> v =
      dock::sliderValueAt(along, length, params_.vertical, params_.min, params_.max);
  // A view too small for a track has length 0, and the pointer is then ignored. The value is
  // passed on as computed, with no rounding to steps.
  if (v && params_.onChanged) params_.onChanged(*v);
}

void DockSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QRectF box = trackBox();
  const QFont labelFont = ui::fontOf(this, 10);
  const QFont valueFont = ui::fontOf(this, 11, QFont::Bold);
  // The text shows the value as it was set, while the knob's fraction is clamped. A value outside
  // the range therefore reads as its true number with the knob resting at the end.
  const QString value = params_.format ? params_.format(params_.value) : QString::number(params_.value);
  if (params_.vertical) {
    p.setFont(labelFont);
    p.setPen(ui::variantInk(colors));
    p.drawText(QRectF(0, 0, width(), 13), Qt::AlignCenter, params_.label);
    p.setFont(valueFont);
    p.setPen(ui::atOpacity(colors.onSurface, 0.85));
    p.drawText(QRectF(0, height() - 15, width(), 15), Qt::AlignCenter, value);
  } else {
    p.setFont(labelFont);
    p.setPen(ui::variantInk(colors));
    p.drawText(QRectF(0, 0, 44, height()), Qt::AlignLeft | Qt::AlignVCenter, params_.label);
    p.setFont(valueFont);
    p.setPen(ui::atOpacity(colors.onSurface, 0.85));
    p.drawText(QRectF(width() - 36, 0, 36, height()), Qt::AlignRight | Qt::AlignVCenter, value);
  }
  // The track, its fill and the knob, along the axis from the start (the bottom when vertical).
  const double length = params_.vertical ? box.height() : box.width();
  const double m = 15;
  const double f = dock::sliderFraction(params_.value, params_.min, params_.max);
  const double k = dock::sliderKnobAt(length, f);
  // Turns a stretch a to b along the axis into a rectangle 5 thick on the middle line of the track
  // box. In a column it is measured up from the bottom: on a length of 128, span(9, 40) starts 88
  // below the top and is 31 high.
  auto span = [&](double a, double b) {
    return params_.vertical ? QRectF(box.left() + m - 2.5, box.top() + length - b, 5, b - a)
                            : QRectF(box.left() + a, box.top() + m - 2.5, b - a, 5);
  };
  p.setPen(Qt::NoPen);
  p.setBrush(ui::atOpacity(colors.onSurface, 0.13));
  // On a track shorter than 18 the far end would fall before the near one. Holding it at 9 gives
  // an empty bar instead of a rectangle of negative length.
  p.drawRoundedRect(span(9, std::max(9.0, length - 9)), 2.5, 2.5);
  p.setBrush(colors.primary);
  p.drawRoundedRect(span(9, std::max(9.0, k)), 2.5, 2.5);
  const QPointF knob = params_.vertical ? QPointF(box.left() + m, box.top() + length - k)
                                        : QPointF(box.left() + k, box.top() + m);
  p.setBrush(QColor(0, 0, 0, 0x30));
  p.drawEllipse(knob + QPointF(0, 1.2), 9.4, 9.4);
  p.setBrush(Qt::white);
  p.setPen(QPen(QColor(0, 0, 0, 0x1F), 0.6));
  p.drawEllipse(knob, 9, 9);
}

// ---- eraser-mode choice ----

namespace {
// One option of the choice. The key is what gets reported and compared with the selection, the
// label is what the user reads.
struct EraserMode {
  const char* key;
  const char* label;
  char16_t glyph;
};
// The table sets the number and order of the options. The click areas, the boxes and the painting
// all go by its index.
constexpr EraserMode kEraserModes[] = {{"stroke", "Stroke", icons::eraser},
                                       {"pixel", "Pixel", icons::pixelEraser}};
}  // namespace

DockSegmented::DockSegmented(bool vertical, QString selected, std::function<void(const QString&)> onSelect,
                             QWidget* parent)
    : ui::View(parent), vertical_(vertical), selected_(std::move(selected)) {
  for (const EraserMode& mode : kEraserModes) {
    auto* hit = new ui::Pressable(this);
    hit->setCursor(Qt::PointingHandCursor);
    hit->setAccessibleName(QString::fromLatin1(mode.label));
    hit->setToolTip(QString::fromLatin1(mode.label));
    // The key is copied into the handler, which only passes it on. The highlighted option stays
    // the one given at construction.
    hit->onPressed = [onSelect, key = QString::fromLatin1(mode.key)] {
      if (onSelect) onSelect(key);
    };
    hits_.append(hit);
  }
}

// The column is two options of 30 plus the inset of 2 at each end that optionBox takes off.
QSize DockSegmented::sizeHint() const { return vertical_ ? QSize(76, 2 * 30 + 4) : QSize(200, 34); }

QRectF DockSegmented::optionBox(int index) const {
  const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
  const int n = int(std::size(kEraserModes));
  if (vertical_) {
    const double h = inner.height() / n;
    return QRectF(inner.left(), inner.top() + index * h, inner.width(), h);
  }
  const double w = inner.width() / n;
  return QRectF(inner.left() + index * w, inner.top(), w, inner.height());
}

void DockSegmented::layoutChildren() {
  // The click areas are grown outwards to whole pixels, so no gap opens between them. At a width
  // of 201 the options meet at 100.5 and both click areas cover the pixel column from 100 to 101.
  for (int i = 0; i < hits_.size(); ++i) hits_[i]->setGeometry(optionBox(i).toAlignedRect());
}

void DockSegmented::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  const auto& colors = theme.colors;
  p.setPen(Qt::NoPen);
  p.setBrush(ui::atOpacity(colors.onSurface, 0.055));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
  for (int i = 0; i < int(std::size(kEraserModes)); ++i) {
    const EraserMode& mode = kEraserModes[i];
    const QRectF box = optionBox(i);
    const bool on = selected_ == QLatin1String(mode.key);
    if (on) {
      paintRaised(p, box, 9);
      // The label of the option before leaves its text pen on the painter, so the pen has to be
      // cleared again or the chip would get an outline.
      p.setPen(Qt::NoPen);
      p.setBrush(dock::chipFill(colors, theme.dark));
      p.drawRoundedRect(box, 9, 9);
    }
    QFont glyphFont(icons::family());
    glyphFont.setPixelSize(14);
    const QFont labelFont = ui::fontOf(this, 12, QFont::DemiBold);
    const QString label = QString::fromLatin1(mode.label);
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label);
    // The glyph of 14, a gap of 5 and the label are centred as one piece. A label 31 wide makes 50
    // in total and starts 25 left of the centre, and the label itself follows at x + 19.
    const double x = box.center().x() - (14 + 5 + labelWidth) / 2;
    p.setFont(glyphFont);
    p.setPen(on ? colors.primary : ui::variantInk(colors));
    p.drawText(QRectF(x, box.top(), 14, box.height()), Qt::AlignCenter, QString(QChar(mode.glyph)));
    p.setFont(labelFont);
    p.setPen(on ? colors.primary : colors.onSurface);
    // The extra pixel leaves room for rounding of the measured text width.
    p.drawText(QRectF(x + 19, box.top(), labelWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               label);
  }
}

// ---- group ----

DockGroup::DockGroup(bool vertical, Base base, QWidget* parent)
    : ui::View(parent), vertical_(vertical), base_(base) {}

void DockGroup::setItems(QList<QWidget*> items) {
  items_ = std::move(items);
  for (QWidget* w : std::as_const(items_)) {
    w->setParent(this);
    // Giving a widget a new parent hides it in Qt, so it has to be shown again. This also shows
    // items the caller had hidden before, so one that should stay out has to be hidden after this
    // call.
    w->show();
  }
  updateGeometry();
  requestLayout();
}

// Both the size hint and the layout take their insets from here, which keeps them in agreement.
QMarginsF DockGroup::padding() const {
  QMarginsF m(2, 2, 2, 2);
  if (base_ == Base::Left) m.setLeft(0);
  if (base_ == Base::Right) m.setRight(0);
  if (base_ == Base::Down) m.setBottom(0);
  return m;
}

QSize DockGroup::sizeHint() const {
  const QMarginsF m = padding();
  double along = 0, across = 0;
  for (QWidget* w : items_) {
    // isHidden is true for items that were hidden explicitly, not for those whose group is merely
    // not on screen yet. A test for visibility would give an empty size before the first show.
    if (w->isHidden()) continue;
    const QSize s = w->sizeHint();
    along += vertical_ ? s.height() : s.width();
    across = std::max<double>(across, vertical_ ? s.width() : s.height());
  }
  // Three 34 x 34 buttons in a row add up to 102 x 34 and give 106 x 38. With the base below, the
  // bottom inset falls away and the height is 36.
  const QSizeF size = vertical_ ? QSizeF(across + m.left() + m.right(), along + m.top() + m.bottom())
                                : QSizeF(along + m.left() + m.right(), across + m.top() + m.bottom());
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

void DockGroup::layoutChildren() {
  const QMarginsF m = padding();
  double at = vertical_ ? m.top() : m.left();
  for (QWidget* w : std::as_const(items_)) {
    if (w->isHidden()) continue;
    const QSize s = w->sizeHint();
    if (vertical_) {
      // A base at the left or right pulls the items against that side, and otherwise they are
      // centred across the column. They get their hinted size and are not stretched to the group.
      const double x = base_ == Base::Left    ? m.left()
                       : base_ == Base::Right ? width() - m.right() - s.width()
                                              : (width() - s.width()) / 2.0;
      w->setGeometry(int(std::round(x)), int(std::round(at)), s.width(), s.height());
      at += s.height();
    } else {
      const double y =
          base_ == Base::Down ? height() - m.bottom() - s.height() : (height() - s.height()) / 2.0;
      w->setGeometry(int(std::round(at)), int(std::round(y)), s.width(), s.height());
      at += s.width();
    }
  }
}

void DockGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::atOpacity(ui::Theme::of(this).colors.onSurface, 0.055));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- rail ----

namespace {

// The end fades and the rim thumb, over the content and taking no pointers.
class RailOverlay : public QWidget {
 public:
  // As a child of the rail it paints over its sibling content once it is raised. Mouse events pass
  // through it, so the content below stays clickable.
  RailOverlay(DockScroll* rail, bool vertical) : QWidget(rail), rail_(rail), vertical_(vertical) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    const QColor base = colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface;
    const dock::RailEnds ends = rail_->ends();
    const double f = dock::kFadeLength;
    auto fade = [&](bool atStart) {
      // The strip lies against its end of the rail, and its gradient runs from the solid panel
      // colour at the outer edge to nothing 18 further in. At the far end both are mirrored.
      const QRectF strip = vertical_ ? QRectF(0, atStart ? 0 : height() - f, width(), f)
                                     : QRectF(atStart ? 0 : width() - f, 0, f, height());
      QLinearGradient g = vertical_
                              ? QLinearGradient(0, atStart ? 0 : height(), 0, atStart ? f : height() - f)
                              : QLinearGradient(atStart ? 0 : width(), 0, atStart ? f : width() - f, 0);
      g.setColorAt(0, base);
      g.setColorAt(1, ui::atOpacity(base, 0));
      p.fillRect(strip, g);
    };
    if (ends.back) fade(true);
    if (ends.forward) fade(false);
    if (!rail_->rimShown()) return;
    const double length = vertical_ ? height() : width();
    // The overlay covers the whole rail, so its length serves as both the box and the viewport,
    // with the origin at 0.
    if (const auto thumb = dock::rimThumb(0, length, length, 0, rail_->maxOffset(), rail_->offset())) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::atOpacity(colors.onSurface, 0.26));
      const QRectF r = vertical_ ? QRectF(width() - 4, thumb->start, 3.5, thumb->length)
                                 : QRectF(thumb->start, height() - 4, thumb->length, 3.5);
      p.drawRoundedRect(r, 1.75, 1.75);
    }
  }

 private:
  DockScroll* rail_;
  bool vertical_;
};

}  // namespace

DockScroll::DockScroll(bool vertical, QWidget* content, QWidget* parent)
    : ui::View(parent), vertical_(vertical), content_(content) {
  // The content must not be null, since the size and offset calculations read its size hint. It
  // becomes a child before the overlay is created, so the overlay starts out above it.
  content_->setParent(this);
  content_->show();
  fades_ = new RailOverlay(this, vertical_);
  // Ends the time the thumb stays up after a move. If the mouse is over the rail, the hover flag
  // still holds the thumb visible.
  hideTimer_.setCallback([this] {
    scrolling_ = false;
    fades_->update();
  });
  auto* detector = new ui::GestureDetector(this);
  detector->onScroll = [this](const ui::PointerEvent& e) {
    // When everything fits, the wheel event is declined. When there is something to scroll it
    // counts as handled, even with the rail already at its end.
    if (maxOffset() <= 0) return false;
    // A mouse wheel turns the rail along its axis whichever way the wheel goes.
    const double delta =
        std::abs(e.scrollDelta.y()) >= std::abs(e.scrollDelta.x()) ? e.scrollDelta.y() : e.scrollDelta.x();
    setOffset(offset_ + delta);
    return true;
  };
  auto* drag = detector->add(std::make_unique<ui::DragGestureRecognizer>(
      vertical_ ? ui::DragAxis::Vertical : ui::DragAxis::Horizontal));
  // Subtracted so that the content follows the pointer: dragging it 30 towards the start raises
  // the offset by 30.
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) { setOffset(offset_ - d.primaryDelta); };
}

double DockScroll::maxOffset() const {
  const QSize c = content_->sizeHint();
  // Worked out anew on each call from the content's hint and the rail's present size, so it
  // follows changes in either. Content of 300 in a rail of 200 can scroll by 100.
  return std::max(0, vertical_ ? c.height() - height() : c.width() - width());
}

void DockScroll::setOffset(double offset) {
  const double clamped = std::clamp(offset, 0.0, maxOffset());
  // Compared after clamping, so pushing on against an end does not count as a move and does not
  // prolong the thumb. With a limit of 100, asking for 130 moves to 100 and asking again changes
  // nothing.
  const bool moved = clamped != offset_;
  offset_ = clamped;
  if (moved) {
    scrolling_ = true;
    hideTimer_.start(dock::kRimHoldMs);
  }
  scrolled();
}

bool DockScroll::rimShown() const { return (scrolling_ || hovered_) && maxOffset() > 0.5; }

void DockScroll::setMaxLength(std::optional<double> length) {
  maxLength_ = length;
  updateGeometry();
  requestLayout();
}

QSize DockScroll::sizeHint() const {
  QSize s = content_->sizeHint();
  if (maxLength_) {
    // Rounded down so that the hint does not exceed the bound: 200.7 allows 200.
    const int limit = int(std::floor(*maxLength_));
    if (vertical_)
      s.setHeight(std::min(s.height(), limit));
    else
      s.setWidth(std::min(s.width(), limit));
  }
  return s;
}

// Brings everything that depends on the offset into line with it. The ends are updated before the
// overlay's repaint because the overlay reads them. The offset keeps its fraction and only the
// content's position is rounded, so small scroll steps add up.
void DockScroll::scrolled() {
  ends_ = dock::railEnds(offset_, 0, maxOffset());
  const QSize c = content_->sizeHint();
  if (vertical_)
    content_->setGeometry(0, int(std::round(-offset_)), width(), c.height());
  else
    content_->setGeometry(int(std::round(-offset_)), 0, c.width(), height());
  fades_->setGeometry(rect());
  // Raised each time so that the fades and the thumb stay above the content.
  fades_->raise();
  fades_->update();
}

void DockScroll::layoutChildren() {
  // A resize can lower the limit, so the offset is clamped again. If content of 300 sits at offset
  // 100 and the rail grows from 200 to 260, the offset drops to 40. This is not counted as
  // scrolling and does not bring up the thumb.
  offset_ = std::clamp(offset_, 0.0, maxOffset());
  scrolled();
}

// The rail has nothing of its own to draw, as the content and the overlay are child widgets that
// paint themselves.
void DockScroll::paintEvent(QPaintEvent*) {}

void DockScroll::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  // Whether the thumb shows depends on the hover flag, so the overlay has to be repainted when the
  // flag changes.
  fades_->update();
  ui::View::enterEvent(event);
}

void DockScroll::leaveEvent(QEvent* event) {
  hovered_ = false;
  fades_->update();
  ui::View::leaveEvent(event);
}
