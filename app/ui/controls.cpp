/*
 * Draws the theme-styled controls and turns presses, drags and keys into their values. Setters
 * store state and ask for a repaint, and for a new layout where the size may change; painting
 * looks the theme up afresh and derives its geometry from the widget's current size. Input takes a
 * longer path than the setters: activate() in Toggle and Chip, and the gesture and key handlers in
 * Slider, change the value first and then call onChanged, which the setters themselves do not.
 * Toggle and ProgressIndicator also read an animation controller while painting, so their picture
 * can lag behind or move without a change of value.
 */
#include "ui/controls.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/drag_gestures.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace ui {
namespace {

// Dims a colour by the theme's disabled opacity while the widget is disabled. Callers blend their
// colours first and pass the result through here last.
QColor enabledOr(const QWidget* w, QColor c) {
  return w->isEnabled() ? c : withOpacity(c, Theme::of(w).disabledOpacity);
}

// The two factors multiply: opacity 0.08 at strength 0.5 fills at 0.04. Zero strength paints
// nothing.
void paintStateLayer(QPainter& p, const QPainterPath& shape, QColor on, double opacity, double strength) {
  if (strength <= 0) return;
  p.fillPath(shape, withOpacity(on, opacity * strength));
}

// Leaves its own pen and an empty brush on the painter, so callers that draw afterwards must set
// theirs again. The stroke is centred on the shape's edge, half of it outside.
void paintFocusRing(QPainter& p, const QWidget* w, const QPainterPath& shape, const Theme& theme) {
  if (!w->hasFocus()) return;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(theme.colors.primary, theme.focusRingWidth));
  p.drawPath(shape);
}

QPainterPath roundedPath(QRectF r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

QFont glyphFont(QFont font, double size) {
  font.setPixelSize(qRound(size));
  return font;
}

// A glyph of the icon set is drawn from the icon font, any other in `font`.
QFont iconGlyphFont(const QString& glyph, const QFont& font, double size) {
  return icons::isGlyph(glyph) ? icons::font(size) : glyphFont(font, size);
}

}  // namespace

Button::Button(Variant variant, QString text, QString icon, QWidget* parent)
    : Pressable(parent), variant_(variant), text_(std::move(text)), icon_(std::move(icon)) {}

// The size hint measures the text, so a change needs a new layout as well as a repaint; an equal
// text costs neither.
void Button::setText(QString text) {
  if (text == text_) return;
  text_ = std::move(text);
  updateGeometry();
  update();
}

void Button::setIcon(QString icon) {
  if (icon == icon_) return;
  icon_ = std::move(icon);
  updateGeometry();
  update();
}

// Padding, height and icon size come from the style too, hence the new layout. There is no
// comparison with the old style, so each call lays out and repaints.
void Button::setStyle(std::optional<ButtonStyle> style) {
  own_ = std::move(style);
  updateGeometry();
  update();
}

// A painter counts as an icon in hasIcon(), so setting or clearing one can change the width.
void Button::setIconPainter(IconPainter paint) {
  iconPainter_ = std::move(paint);
  updateGeometry();
  update();
}

// A style of the button's own wins over the variant. Icon also ends at the text style here, but
// sizeHint() and paintButton() branch off for icon buttons before they ask for a look.
ButtonStyle Button::look() const {
  if (std::optional<ButtonStyle> own = ownStyle()) return *own;
  const Theme& theme = Theme::of(this);
  switch (variant_) {
    case Variant::Filled:
    case Variant::Tonal:
      return theme.filledButton;
    case Variant::Outlined:
      return theme.outlinedButton;
    case Variant::Text:
    case Variant::Icon:
      break;
  }
  return theme.textButton;
}

QFont Button::labelFont(const ButtonStyle& s, const Theme& theme) {
  return s.label ? s.label->font() : theme.text.labelLarge.font();
}

QSize Button::sizeHint() const {
  const Theme& theme = Theme::of(this);
  if (variant_ == Variant::Icon) {
    const IconButtonStyle& s = theme.iconButton;
    const QSizeF padded(s.iconSize + s.padding.left() + s.padding.right(),
                        s.iconSize + s.padding.top() + s.padding.bottom());
    // The larger of the two wins in each direction: a 24 pixel icon with 8 around it needs 40, and
    // a minimum of 48 makes it 48.
    return padded.expandedTo(s.minimumSize).toSize();
  }
  const ButtonStyle s = look();
  const QFontMetricsF fm(labelFont(s, theme));
  const double label = fm.horizontalAdvance(text_);
  const double icon = hasIcon() ? s.iconSize : 0;
  const double gap = hasIcon() && !text_.isEmpty() ? s.iconGap : 0;
  // Label 60, icon 18 and gap 8 take 86 side by side, but 60 with the icon above, where the gap
  // adds height instead of width. With paddings of 24 that makes 134 or 108.
  const double content = s.iconAbove ? std::max(label, icon) : label + icon + gap;
  const double width =
      std::max(content + s.horizontalPadding + s.endPadding.value_or(s.horizontalPadding), s.minWidth);
  // The inset is added after the minimum width, so that minimum holds for the visible shape and
  // not for the widget. Rounding up keeps a fractional label width from losing its last pixel.
  return QSize(int(std::ceil(width + s.inset.left() + s.inset.right())),
               int(std::ceil(s.height + s.inset.top() + s.inset.bottom())));
}

void Button::setForeground(QColor ink) {
  foreground_ = ink;
  update();
}

void Button::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintButton(p);
}

// Settles the colours first, then paints from the bottom up: shadow, fill, the shape's own border,
// the outline, state layer, focus ring and content. Later layers cover earlier ones, so the order
// matters.
void Button::paintButton(QPainter& p) {
  if (variant_ == Variant::Icon) return paintIcon(p);
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const bool own = ownStyle().has_value();
  const ButtonStyle s = look();
  const bool enabled = isEnabled();
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel inside the edges, a stroke one pixel wide fills whole pixels: with no inset, a
  // button 100 wide gets an outline from 0.5 to 99.5, and the stroke covers 0 to 1 and 99 to 100.
  const QRectF r = QRectF(rect()).marginsRemoved(s.inset).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = s.shape ? s.shape->outerPath(r, layoutDirection())
                                     : roundedPath(r, s.radius.value_or(std::min(r.height(), r.width()) / 2));
  // Text and outlined buttons keep this background as it is; an invalid one means that no fill is
  // painted.
  QColor fill = s.background;
  QColor ink = orRole(s.foreground, c.primary);
  std::optional<BorderSide> side = s.side;
  if (variant_ == Variant::Filled) {
    fill = orRole(s.background, c.primary);
    ink = orRole(s.foreground, c.onPrimary);
  }
  // The theme's filled style gives a tonal button its shape and sizes, not its colours.
  QColor overlay = s.overlay;
  if (variant_ == Variant::Tonal) {
    // A style of the button's own keeps its colours and takes the container's only where it names
    // none. Without one, the overlay is dropped as well, and the state layer below falls back to
    // the ink.
    fill = own ? orRole(s.background, c.secondaryContainer) : c.secondaryContainer;
    ink = own ? orRole(s.foreground, c.onSecondaryContainer) : c.onSecondaryContainer;
    if (!own) overlay = {};
  }
  // The default outline steps in only when the style names no side at all, so a style can still
  // switch it off with a side of BorderStyle::None, which the stroke below skips.
  if (variant_ == Variant::Outlined && !side) side = BorderSide{c.outline, 1};
  // Replaces the ink before the disabled step, so a custom ink is dimmed too unless the style
  // names a disabled foreground.
  if (foreground_) ink = *foreground_;
  if (!enabled) {
    // An invalid fill stays invalid, so a button without a background does not gain one by being
    // disabled.
    fill = fill.isValid() ? orRole(s.disabledBackground, withOpacity(fill, theme.disabledOpacity)) : fill;
    ink = orRole(s.disabledForeground, withOpacity(ink, theme.disabledOpacity));
    if (side) side->color = withOpacity(side->color, theme.disabledOpacity);
  }
  if (s.shadow.isValid() && s.shadow.alpha() > 0) p.fillPath(shape.translated(s.shadowOffset), s.shadow);
  if (fill.isValid()) p.fillPath(shape, fill);
  if (s.shape) s.shape->paint(p, r, layoutDirection());
  if (side && side->style != BorderStyle::None && side->width > 0)
    p.strokePath(shape, QPen(side->color, side->width));
  // An overlay colour is used with opacity 1, scaled by the state layer's strength alone; the ink
  // is scaled by the style's state layer opacity as well.
  if (overlay.isValid())
    paintStateLayer(p, shape, overlay, 1, stateLayer());
  else
    paintStateLayer(p, shape, ink, s.stateLayer, stateLayer());
  // keyboardFocus_ is not reset when focus leaves; the hasFocus() test in paintFocusRing() hides
  // the ring then.
  if (keyboardFocus_) paintFocusRing(p, this, shape, theme);
  paintContent(p, s, r, ink);
}

void Button::focusInEvent(QFocusEvent* event) {
  // Anything but a mouse press counts as keyboard focus, so a ring also shows after a shortcut or
  // a setFocus() call in code.
  keyboardFocus_ = event->reason() != Qt::MouseFocusReason;
  Pressable::focusInEvent(event);
}

// The icon and the label, centred together (or from the leading padding): side by side, or the icon above.
void Button::paintContent(QPainter& p, const ButtonStyle& s, const QRectF& r, const QColor& ink) {
  const QFont font = labelFont(s, Theme::of(this));
  const QFontMetricsF fm(font);
  const double gap = hasIcon() && !text_.isEmpty() ? s.iconGap : 0;
  const double lead = s.horizontalPadding, end = s.endPadding.value_or(s.horizontalPadding);
  // A button 100 wide with paddings of 24 has r 99 wide and 51 inside. The extra pixel below
  // restores the 52 that the size hint reserved for the label.
  const double inner = r.width() - lead - end;
  // A label longer than the room between the paddings ends in an ellipsis, or fades out. r is the outline's
  // box, half a pixel inside each edge, while the size hint gives the label the button's whole width.
  const double room = std::max(0.0, inner + 1 - (s.iconAbove || !hasIcon() ? 0 : s.iconSize + gap));
  // A label that may fade is shaped without a limit, so that its full width can be compared with
  // the room; otherwise the room is the limit.
  label_.set(text_, font, s.fadeOut ? std::nullopt : std::optional<double>(room));
  const bool fades = s.fadeOut && label_.width() > room;
  const double label = fades ? room : label_.width();
  QRectF iconBox;
  QRectF labelBox;
  Qt::Alignment align = Qt::AlignLeft;
  if (s.iconAbove) {
    const double labelHeight = text_.isEmpty() ? 0 : fm.height();
    // Centres icon, gap and label as one stack: 24 + 4 + 16 = 44 starts 22 above the middle. With
    // no text the gap and label height are 0, which centres the icon alone.
    const double top = r.center().y() - ((hasIcon() ? s.iconSize : 0) + gap + labelHeight) / 2;
    iconBox = QRectF(r.center().x() - s.iconSize / 2, top, s.iconSize, s.iconSize);
    const double labelTop = top + (hasIcon() ? s.iconSize : 0) + gap;
    // The fade runs across this box, so a fading label gets exactly the room from the leading
    // padding on; one that fits is centred over the full width.
    labelBox = fades ? QRectF(r.left() + lead, labelTop, room, labelHeight)
                     : QRectF(r.left(), labelTop, r.width(), labelHeight);
    if (!fades) align = Qt::AlignHCenter;
  } else {
    const double content = label + (hasIcon() ? s.iconSize : 0) + gap;
    // Half of the free space goes before the content: inner 100 and content 60 leave 20 on the
    // left. Unequal paddings shift the centre with them.
    const double x = r.left() + lead + (s.alignStart ? 0 : (inner - content) / 2);
    iconBox = QRectF(x, r.center().y() - s.iconSize / 2, s.iconSize, s.iconSize);
    const double labelLeft = hasIcon() ? iconBox.right() + gap : x;
    // A fading label's box stops at the end padding, where the ink must have run out. Otherwise
    // the box reaches the outline, and the left alignment places the text.
    labelBox = QRectF(labelLeft, r.top(), (fades ? r.right() - end : r.right()) - labelLeft, r.height());
  }
  p.setPen(ink);
  if (iconPainter_) {
    iconPainter_(p, iconBox, ink);
    // The callback may have changed the pen, which the label needs in the ink. Other painter
    // state, such as a transform or a clip, is not reset here, so the callback has to restore what
    // it changes.
    p.setPen(ink);
  } else if (!icon_.isEmpty()) {
    // A font family named by the style takes precedence over the icon set's font.
    const QFont iconFont = s.iconFamily.isEmpty() ? iconGlyphFont(icon_, font, s.iconSize)
                                                  : glyphFont(QFont(s.iconFamily), s.iconSize);
    glyph_.set(icon_, iconFont);
    p.setFont(iconFont);
    // Beside a label the glyph gets the button's full height, so a tall line is not squeezed into
    // the icon box; both boxes share the same vertical centre.
    glyph_.draw(p, s.iconAbove ? iconBox : QRectF(iconBox.left(), r.top(), s.iconSize, r.height()),
                Qt::AlignCenter);
  }
  p.setFont(font);
  if (!fades) {
    label_.draw(p, labelBox, align | Qt::AlignVCenter);
    return;
  }
  // Text is drawn with the pen's brush, so a gradient pen fades the letters themselves. In a box
  // 100 wide the ink is full up to 85 and gone at 100.
  QLinearGradient fade(labelBox.topLeft(), labelBox.topRight());
  fade.setColorAt(0, ink);
  fade.setColorAt(0.85, ink);
  fade.setColorAt(1, atOpacity(ink, 0));
  p.save();
  // The label was shaped wider than its box, so the clip cuts the rest. The save and restore
  // around it keep the clip from reaching whatever the caller paints next.
  p.setClipRect(labelBox);
  p.setPen(QPen(QBrush(fade), 1));
  label_.draw(p, labelBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
  p.restore();
}

// Icon buttons take their look straight from the theme's icon button style and have no fill or
// outline, just the state layer, the ring and the glyph.
void Button::paintIcon(QPainter& p) {
  const Theme& theme = Theme::of(this);
  const IconButtonStyle& s = theme.iconButton;
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  if (s.circular) {
    // The circle takes the shorter side: a button of 48 by 40 leaves 47 by 39 inside the half
    // pixels, so the diameter is 39.
    const double d = std::min(r.width(), r.height());
    shape.addEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
  } else {
    shape = roundedPath(r, theme.shapes.small);
  }
  // The first colour that is set wins: the icon button style's, the theme's icon colour, then the
  // surface variant role.
  const QColor ink = orRole(s.icon, orRole(theme.icon, theme.colors.onSurfaceVariant));
  if (s.overlay.isValid())
    paintStateLayer(p, shape, s.overlay, 1, stateLayer());
  else
    paintStateLayer(p, shape, ink, s.stateLayer, stateLayer());
  if (keyboardFocus_) paintFocusRing(p, this, shape, theme);
  p.setPen(isEnabled() ? ink : orRole(s.disabledIcon, withOpacity(ink, theme.disabledOpacity)));
  // An icon button built with just a text shows that text as its glyph.
  const QString glyph = icon_.isEmpty() ? text_ : icon_;
  p.setFont(iconGlyphFont(glyph, theme.text.labelLarge.font(), s.iconSize));
  p.drawText(r, Qt::AlignCenter, glyph);
}

Toggle::Toggle(Kind kind, QString label, QWidget* parent)
    : Pressable(parent), kind_(kind), label_(std::move(label)) {
  // The paint methods read this controller as t, where 0 looks off and 1 looks on.
  watch(progress_);
}

// checked_ flips at once while the picture follows progress_. An equal value returns early, so it
// does not start the animation again.
void Toggle::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  checked ? progress_.forward() : progress_.reverse();
}

void Toggle::activate() {
  // A radio button is turned off by its group, not by a second press.
  if (kind_ == Kind::Radio && checked_) return;
  // The state is set before the callback runs, so a handler that asks isChecked() gets the new
  // value. A press on a checked radio button returned above and reports nothing.
  setChecked(!checked_);
  if (onChanged) onChanged(checked_);
}

// Stands at the leading inset, centred vertically: a track 32 high in a widget 48 high starts at
// 8. Painting the control, halo, label and ring all start from this box.
QRectF Toggle::controlBox() const {
  const ToggleStyle& s = Theme::of(this).toggle;
  const QSizeF size = kind_ == Kind::Switch ? s.switchTrack : QSizeF(s.controlSize, s.controlSize);
  return QRectF(QPointF(s.leading, (height() - size.height()) / 2), size);
}

QSize Toggle::sizeHint() const {
  const Theme& theme = Theme::of(this);
  const ToggleStyle& s = theme.toggle;
  const QFontMetricsF fm(theme.text.bodyMedium.font());
  const double control = kind_ == Kind::Switch ? s.switchTrack.width() : s.controlSize;
  // The gap belongs to the label and goes with it. Leading 8 on both sides, control 20, gap 8 and
  // a label of 60.3 give 16 + 20 + 61 + 8 = 105.
  const double label = label_.isEmpty() ? 0 : std::ceil(fm.horizontalAdvance(label_)) + s.labelGap;
  return QSize(int(std::ceil(2 * s.leading + control + label)), int(std::ceil(s.height)));
}

void Toggle::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const ToggleStyle& s = theme.toggle;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = controlBox();
  const double t = progress_.value();
  if (stateLayer() > 0) {
    QPainterPath halo;
    const double h = box.height();
    // The halo follows the thumb: on a track of 52 by 32 its centre moves from 16 to 36.
    // paintSwitch() places the thumb by the same formula, so the two must change together.
    const QPointF centre = kind_ == Kind::Switch
                               ? QPointF(box.left() + h / 2 + (box.width() - h) * t, box.center().y())
                               : box.center();
    halo.addEllipse(centre, s.haloDiameter / 2, s.haloDiameter / 2);
    paintStateLayer(p, halo, theme.colors.primary, s.stateLayer, stateLayer());
  }
  switch (kind_) {
    case Kind::CheckBox:
      paintCheckBox(p, box, t);
      break;
    case Kind::Switch:
      paintSwitch(p, box, t);
      break;
    case Kind::Radio:
      paintRadio(p, box, t);
      break;
  }
  if (!label_.isEmpty()) {
    p.setPen(enabledOr(this, theme.colors.onSurface));
    p.setFont(theme.text.bodyMedium.font());
    p.drawText(QRectF(box.right() + s.labelGap, 0, width() - box.right() - s.labelGap, height()),
               Qt::AlignVCenter | Qt::AlignLeft, label_);
  }
  if (hasFocus()) {
    // The ring stands 3 pixels outside the control. Around a switch 32 high it is 38 high, and a
    // radius of 19 keeps its ends round.
    const QRectF ring = box.adjusted(-3, -3, 3, 3);
    paintFocusRing(p, this, roundedPath(ring, kind_ == Kind::Switch ? ring.height() / 2 : 6), theme);
  }
}

void Toggle::paintCheckBox(QPainter& p, QRectF box, double t) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const ToggleStyle& s = theme.toggle;
  const double side = s.checkBoxSize;
  // The square is centred in the control box, which may be larger than the drawn check box.
  const QRectF b(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  const double radius = theme.circularCheckBox ? side / 2 : s.checkBoxRadius;
  p.setPen(QPen(enabledOr(this, mix(c.onSurfaceVariant, c.primary, t)), s.strokeWidth));
  p.setBrush(t > 0 ? enabledOr(this, withOpacity(c.primary, t)) : Qt::transparent);
  p.drawRoundedRect(b, radius, radius);
  // At zero the tick has no length, and the round pen cap could still leave a dot.
  if (t <= 0) return;
  // The tick draws itself in as the box fills.
  QPainterPath tick;
  // Fractions of the box keep the tick's form at other sizes; in a box of 18 the corner lies at
  // 7.56, 12.96.
  tick.moveTo(b.left() + b.width() * 0.22, b.top() + b.height() * 0.52);
  tick.lineTo(b.left() + b.width() * 0.42, b.top() + b.height() * 0.72);
  tick.lineTo(b.left() + b.width() * 0.80, b.top() + b.height() * 0.30);
  p.setPen(QPen(c.onPrimary, s.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Cuts the tick by length rather than by curve parameter, so it grows evenly over both strokes.
  // At t = 0.5 the 20 steps cover the first half of its length.
  const double length = tick.length() * t;
  QPainterPath partial;
  partial.moveTo(tick.pointAtPercent(0));
  for (int i = 1; i <= 20; ++i) partial.lineTo(tick.pointAtPercent(tick.percentAtLength(length * i / 20)));
  p.drawPath(partial);
}

void Toggle::paintSwitch(QPainter& p, QRectF box, double t) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const ToggleStyle& s = theme.toggle;
  const double r = box.height() / 2;
  // The pen is centred on the outline, so moving in by half its width keeps the stroke within the
  // box: a stroke of 2 turns radius 16 into 15.
  const double inset = s.strokeWidth / 2;
  p.setPen(QPen(enabledOr(this, mix(c.outline, c.primary, t)), s.strokeWidth));
  p.setBrush(enabledOr(this, mix(c.surfaceVariant, c.primary, t)));
  p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), r - inset, r - inset);
  // The thumb's diameter grows along with the move: from 16 to 24 it is 20 halfway.
  const double thumb = s.switchThumbOff + (s.switchThumbOn - s.switchThumbOff) * t;
  const QPointF centre(box.left() + r + (box.width() - 2 * r) * t, box.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(enabledOr(this, mix(c.outline, c.onPrimary, t)));
  p.drawEllipse(centre, thumb / 2, thumb / 2);
}

void Toggle::paintRadio(QPainter& p, QRectF box, double t) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const ToggleStyle& s = theme.toggle;
  // One colour serves both the ring and the dot, so they change together; the dot then grows from
  // the centre as t rises.
  const QColor ring = enabledOr(this, mix(c.onSurfaceVariant, c.primary, t));
  p.setPen(QPen(ring, s.strokeWidth));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(box.center(), s.radioRadius, s.radioRadius);
  if (t <= 0) return;
  p.setPen(Qt::NoPen);
  p.setBrush(ring);
  p.drawEllipse(box.center(), s.radioDot * t, s.radioDot * t);
}

Chip::Chip(QString text, QWidget* parent) : Pressable(parent), text_(std::move(text)) {}

void Chip::setSelected(bool selected) {
  selected_ = selected;
  update();
}

// setSelected() alone stays silent; a press is what reports the new state, after it has been
// stored.
void Chip::activate() {
  setSelected(!selected_);
  if (onChanged) onChanged(selected_);
}

QSize Chip::sizeHint() const {
  const Theme& theme = Theme::of(this);
  const QFontMetricsF fm(theme.text.labelLarge.font());
  // The check mark is measured as part of the label. paintEvent() draws the same prefix, so a
  // change to one must be made in the other.
  const QString label = (selected_ ? QStringLiteral("✓ ") : QString()) + text_;
  return QSize(int(std::ceil(fm.horizontalAdvance(label) + 2 * theme.chip.horizontalPadding)),
               int(std::ceil(theme.chip.height)));
}

void Chip::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const ChipStyle& s = theme.chip;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = roundedPath(r, s.radius.value_or(theme.shapes.small));
  // A selected chip is filled and has no outline; an unselected one is outlined and has no fill.
  if (selected_)
    p.fillPath(shape, enabledOr(this, c.primaryContainer));
  else
    p.strokePath(shape, QPen(enabledOr(this, c.outline), 1));
  paintStateLayer(p, shape, c.onSurface, s.stateLayer, stateLayer());
  // Unlike a button's ring, this one also shows for focus that came from a click. The pen for the
  // label is set after it, since the ring leaves its own.
  paintFocusRing(p, this, shape, theme);
  p.setPen(enabledOr(this, selected_ ? c.onPrimaryContainer : c.onSurfaceVariant));
  p.setFont(theme.text.labelLarge.font());
  p.drawText(r, Qt::AlignCenter, (selected_ ? QStringLiteral("✓ ") : QString()) + text_);
}

Slider::Slider(QWidget* parent) : View(parent) {
  setFocusPolicy(Qt::StrongFocus);
  auto* detector = new GestureDetector(this);
  auto* drag = detector->add(std::make_unique<HorizontalDragGestureRecognizer>());
  drag->startBehavior = DragStartBehavior::Down;
  // Drag positions arrive in global coordinates and are mapped here, whereas the tap below asks
  // its event for the local position.
  drag->onStart = [this](const DragStartDetails& d) { setFromX(mapFromGlobal(d.globalPosition).x()); };
  drag->onUpdate = [this](const DragUpdateDetails& d) { setFromX(mapFromGlobal(d.globalPosition).x()); };
  auto* tap = detector->add(std::make_unique<TapGestureRecognizer>());
  tap->onTapUp = [this](const PointerEvent& e) { setFromX(e.localPosition(this).x()); };
}

QSize Slider::sizeHint() const { return Theme::of(this).slider.size.toSize(); }

// Shared by input and painting, so the pointer and the thumb agree on where a value lies. A widget
// narrower than its two insets gives a width of 0, not a negative one.
QRectF Slider::track() const {
  const SliderStyle& s = Theme::of(this).slider;
  return QRectF(s.inset, (height() - s.trackHeight) / 2, std::max(0.0, width() - 2 * s.inset), s.trackHeight);
}

void Slider::setFromX(double x) {
  const QRectF t = track();
  // With the track from 10 to 190, x = 100 gives 0.5. Positions beyond the ends are clamped by
  // setValue(), and a track without width gives 0 instead of dividing by it.
  setValue(t.width() > 0 ? (x - t.left()) / t.width() : 0);
  // Runs even when the value stayed the same, so dragging on past an end keeps reporting that end.
  if (onChanged) onChanged(value_);
}

void Slider::setValue(double value) {
  value = std::clamp(value, 0.0, 1.0);
  if (value == value_) return;
  value_ = value;
  update();
}

void Slider::keyPressEvent(QKeyEvent* event) {
  const double step = 0.05;
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    // Twenty steps cross the range, and the clamp shortens the last one: 0.98 goes to 1, not 1.03.
    setValue(value_ + (event->key() == Qt::Key_Right ? step : -step));
    if (onChanged) onChanged(value_);
    return event->accept();
  }
  View::keyPressEvent(event);
}

void Slider::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const SliderStyle& s = theme.slider;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF t = track();
  // The thumb's centre reaches both ends of the track, so the inset has to leave room for its
  // radius, or the widget's edge cuts it off.
  const double x = t.left() + t.width() * value_;
  const double radius = t.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(enabledOr(this, c.surfaceVariant));
  p.drawRoundedRect(t, radius, radius);
  p.setBrush(enabledOr(this, c.primary));
  p.drawRoundedRect(QRectF(t.left(), t.top(), x - t.left(), t.height()), radius, radius);
  if (hasFocus()) {
    p.setBrush(withOpacity(c.primary, theme.toggle.stateLayer));
    p.drawEllipse(QPointF(x, t.center().y()), s.focusHaloRadius, s.focusHaloRadius);
  }
  p.setBrush(enabledOr(this, c.primary));
  p.drawEllipse(QPointF(x, t.center().y()), s.thumbRadius, s.thumbRadius);
}

ProgressIndicator::ProgressIndicator(Shape shape, QWidget* parent) : View(parent), shape_(shape) {
  watch(sweep_);
}

void ProgressIndicator::setValue(std::optional<double> value) {
  if (value) value = std::clamp(*value, 0.0, 1.0);
  value_ = value;
  // Gaining or losing a value switches between a still and a running picture, so the sweep has to
  // be started or stopped here as well.
  syncAnimation();
  update();
}

void ProgressIndicator::setLinearStyle(double thickness, QColor track) {
  thickness_ = thickness;
  track_ = track;
  update();
}

void ProgressIndicator::setCircularStroke(double stroke) {
  circularStroke_ = stroke;
  update();
}

double ProgressIndicator::thickness() const {
  return thickness_.value_or(Theme::of(this).progress.linearThickness);
}

QSize ProgressIndicator::sizeHint() const {
  const ProgressStyle& s = Theme::of(this).progress;
  if (shape_ == Shape::Linear) return QSize(int(std::ceil(s.linearWidth)), int(std::ceil(thickness())));
  const int side = int(std::ceil(s.circularSize));
  return QSize(side, side);
}

void ProgressIndicator::syncAnimation() {
  // Only a visible indeterminate indicator asks for frames.
  if (!value_ && isVisible()) {
    // A running sweep is left alone, so setting no value twice does not make it jump back to its
    // start.
    if (!sweep_.isAnimating()) sweep_.repeat();
  } else {
    sweep_.stop();
  }
}

void ProgressIndicator::showEvent(QShowEvent* event) {
  View::showEvent(event);
  // Qt has updated isVisible() by the time it sends show and hide events, so the check sees the
  // new state.
  syncAnimation();
}

void ProgressIndicator::hideEvent(QHideEvent* event) {
  View::hideEvent(event);
  syncAnimation();
}

void ProgressIndicator::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const auto& c = theme.colors;
  const ProgressStyle& s = theme.progress;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double phase = sweep_.value();
  const QColor track = track_.value_or(orRole(s.track, c.surfaceVariant));
  if (shape_ == Shape::Linear) {
    const double thick = thickness();
    // Centres the bar in a taller widget: height 10 and thickness 4 leave 3 above and below.
    const double inset = (height() - thick) / 2.0;
    const double radius = thick / 2;
    const QRectF r = QRectF(rect()).adjusted(0, inset, 0, -inset);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(c.primary);
    if (value_) {
      p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * *value_, r.height()), radius, radius);
    } else {
      // A bar a third as wide as the track sweeps across it.
      const double w = r.width() / 3;
      // On a track 300 wide, the bar of 100 travels from -100 to 300, so it enters and leaves
      // completely; halfway it stands at 100. The intersection below cuts off what lies outside
      // the track.
      const double x = r.left() - w + (r.width() + w) * curves::easeInOut(phase);
      p.drawRoundedRect(QRectF(x, r.top(), w, r.height()).intersected(r), radius, radius);
    }
    return;
  }
  const double stroke = circularStroke_.value_or(s.circularStroke);
  // Taking off one stroke width keeps the pen inside the widget: 36 with a stroke of 4 gives a
  // circle of 32, whose outer edge spans 36.
  const double size = std::min(width(), height()) - stroke;
  const QRectF r((width() - size) / 2, (height() - size) / 2, size, size);
  p.setPen(QPen(track, stroke));
  p.drawEllipse(r);
  p.setPen(QPen(c.primary, stroke, Qt::SolidLine, Qt::RoundCap));
  if (value_) {
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at 90
    // degrees is the top and a negative span runs clockwise: 0.25 gives -1440, a quarter turn.
    p.drawArc(r, 90 * 16, -int(std::lround(360 * 16 * *value_)));
  } else {
    // Two full turns per sweep, while the arc grows from 40 degrees to 260 at the middle and
    // shrinks back. Both ends of the sweep show the same arc, so the repeat has no visible jump.
    const double head = phase * 360 * 2;
    const double span = 40 + 220 * std::sin(M_PI * phase);
    p.drawArc(r, int(std::lround(-head * 16)), -int(std::lround(span * 16)));
  }
}

}  // namespace ui
