/*
 * Draws the surfaces of a page: background, cards, section headers, icon boxes, result boxes and
 * the segmented tab strip. A PagePalette made from the theme key, or from a window's tile colour,
 * is handed to the background, cards and tabs, which keep their own copy; other colours are read
 * from the theme while painting. Where a GlimmerStyle is present, the headers, tabs and result
 * hairline take its colours instead. In the tab strip, SegmentedDrag turns finger movement into a
 * thumb position and a target tab, and the strip reports the choice through onSelect while its
 * owner sets the selection.
 */
#include "kit/page_card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "kit/backdrop.h"
#include "platform/prefs_io.h"
#include "ui/drag_gestures.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace {

// The value is 0xAARRGGBB. fromRgba keeps the alpha byte, which the QColor constructor taking a
// QRgb would ignore.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

QPainterPath rounded(const QRectF& r, double radius) {
  QPainterPath p;
  p.addRoundedRect(r, radius, radius);
  return p;
}

// A pen is centred on the outline, so a width of i * 2 reaches i px to each side. A blur of 10
// gives 5 strokes, 10 px down to 2 px wide, which overlap and so grow denser towards the outline.
// At least one step is kept, which also avoids dividing by zero.
void paintShadows(QPainter& p, const QPainterPath& shape, const std::vector<GlassShadow>& shadows) {
  // A soft shadow as a few widening translucent outlines.
  for (const GlassShadow& s : shadows) {
    const int steps = std::max(1, int(s.blurRadius / 2));
    for (int i = steps; i >= 1; --i) {
      p.save();
      p.translate(s.offset);
      p.setPen(QPen(ui::withOpacity(s.color, 1.0 / steps), i * 2.0));
      p.setBrush(Qt::NoBrush);
      p.drawPath(shape);
      p.restore();
    }
  }
}

// Ink is picked for the card colour, and the muted ink is that ink at 62 %. pageOpacity thins only
// the page colour, so that a backdrop can show through it.
PagePalette make(quint32 page, quint32 card, QColor hairline, std::vector<GlassShadow> shadows, bool glass,
                 std::optional<double> pageOpacity = std::nullopt) {
  PagePalette p;
  p.page = pageOpacity ? ui::atOpacity(argb(page), *pageOpacity) : argb(page);
  p.card = argb(card);
  p.hairline = hairline;
  p.shadows = std::move(shadows);
  p.glass = glass;
  p.ink = AppTheme::onTileSurface(p.card);
  p.muted = ui::atOpacity(p.ink, 0.62);
  return p;
}

}  // namespace

namespace page_card {

PagePalette pagePalette(AppThemeKey key) {
  switch (key) {
    case AppThemeKey::lucid:
      return make(0xFF13110E, 0xFF221F1A, ui::atOpacity(Qt::white, 0.12), {}, true, 0.5);
    case AppThemeKey::cyberObsidian:
      return make(0xFF09090B, 0xFF131316, argb(0xFF26262C), {}, false);
    case AppThemeKey::playfulCorporate:
      return make(0xFFF3F4F1, 0xFFFFFFFF, argb(0xFFDFE0DC), {}, false);
    case AppThemeKey::standardDark:
      return make(0xFF121212, 0xFF262626, ui::atOpacity(Qt::white, 0.06),
                  {{argb(0x33000000), QPointF(0, 2), 10}}, false);
    case AppThemeKey::standardLight:
      return make(0xFFF1F3F4, 0xFFFFFFFF, argb(0xFFE0E3E7), {{argb(0x0F000000), QPointF(0, 3), 12}}, false);
  }
  // Reached only by a key value outside the enumerators, which gets a default palette.
  return {};
}

PagePalette windowPagePalette(AppThemeKey key, std::optional<QColor> tile) {
  if (!tile) return pagePalette(key);
  PagePalette p;
  p.page = AppTheme::effectiveTileFill(key, tile);
  p.ink = AppTheme::onTileSurface(p.page);
  // On a light tile the card is the page under 65 % white: a channel of 200 becomes about 236. On
  // a dark tile the card equals the page, and only the hairline sets it apart.
  p.card = AppTheme::isLightTile(p.page) ? ui::alphaBlend(ui::atOpacity(Qt::white, 0.65), p.page) : p.page;
  p.hairline = ui::atOpacity(p.ink, 0.12);
  p.muted = ui::atOpacity(p.ink, 0.62);
  return p;
}

QMarginsF pageListPadding(double width) {
  // The list column stays at most 760 px wide and is centred: a width of 1000 gives sides of 120.
  // Below 784 the sides stay at 12 and the column shrinks.
  const double side = std::max(12.0, (width - 760) / 2);
  return QMarginsF(side, 12, side, 32);
}

// White at about 17 %, 8 %, 4 % and 11 %: brightest at the start, faintest at three quarters, with
// a slight gleam at the end.
ui::LinearGradient glassGradient() {
  ui::LinearGradient g;
  g.stops = {{0, argb(0x2BFFFFFF)}, {0.4, argb(0x14FFFFFF)}, {0.75, argb(0x0BFFFFFF)}, {1, argb(0x1CFFFFFF)}};
  return g;
}

}  // namespace page_card

PagePill::PagePill(QString text, QColor ink, QColor fill, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), ink_(ink), fill_(fill) {}

namespace {
QFont pillFont(const ui::Theme& theme) {
  ui::TextStyle s = theme.text.labelSmall;
  s.pixelSize = 11;
  s.weight = 700;
  return s.font();
}
}  // namespace

QSize PagePill::sizeHint() const {
  const QFontMetricsF fm(pillFont(ui::Theme::of(this)));
  // The 14 and 4 are the insets of 7 and 2 px per side that paintEvent takes off again, so they
  // must change together. Rounding up keeps a fractional text width from being elided or cut.
  return QSize(int(std::ceil(fm.horizontalAdvance(text_) + 14)), int(std::ceil(fm.height() + 4)));
}

void PagePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(rounded(rect(), 6), fill_);
  p.setPen(ink_);
  p.setFont(pillFont(ui::Theme::of(this)));
  p.drawText(QRectF(rect()).adjusted(7, 2, -7, -2), Qt::AlignCenter, text_);
}

namespace {

// A box filled with one colour.
class Fill : public QWidget {
 public:
  Fill(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

}  // namespace

PageBackground::PageBackground(AppThemeKey key, PagePalette palette, QWidget* child, QWidget* parent)
    : View(parent), palette_(std::move(palette)), child_(child) {
  // Glass: the frosted backdrop under the translucent page colour.
  if (palette_.glass) {
    frost_ = new FrostedBackdrop(key, 22, this);
    // Child widgets are painted over their parent, so the page colour needs a widget of its own
    // above the frost. The order of creation sets the stacking: frost, colour, then the content.
    fill_ = new Fill(palette_.page, this);
  }
  if (child_) {
    child_->setParent(this);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    child_->show();
  }
}

void PageBackground::layoutChildren() {
  if (frost_) frost_->setGeometry(rect());
  if (fill_) fill_->setGeometry(rect());
  if (child_) child_->setGeometry(rect());
}

void PageBackground::paintEvent(QPaintEvent*) {
  // With frost the Fill child lays down the colour; painting it here as well would put it under
  // the frost.
  if (!frost_) QPainter(this).fillRect(rect(), palette_.page);
}

PageCard::PageCard(PagePalette palette, QWidget* child, QMarginsF padding, QWidget* parent)
    : Pressable(parent), palette_(std::move(palette)), child_(child), padding_(padding) {
  auto* press = (new ui::GestureDetector(this))->add(std::make_unique<ui::LongPressGestureRecognizer>());
  // The callback is looked up when the press happens, so the owner can set or replace it after
  // construction.
  press->onLongPressStart = [this](const ui::PointerEvent&) {
    if (onLongPress) onLongPress();
  };
  if (child_) {
    child_->setParent(this);
    child_->show();
  }
}

QSize PageCard::sizeHint() const {
  const QSize inner = child_ ? child_->sizeHint() : QSize();
  return QSize(int(inner.width() + padding_.left() + padding_.right()),
               int(inner.height() + padding_.top() + padding_.bottom()));
}

void PageCard::layoutChildren() {
  if (child_) child_->setGeometry(QRectF(rect()).marginsRemoved(padding_).toRect());
}

void PageCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel centres the 1 px hairline on a pixel row, so it is neither blurred over two
  // rows nor cut at the widget's edge.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = rounded(r, kRadius);
  // Shadows come first because their strokes also run inwards, and the card colour then covers
  // that part. The hairline comes last so that neither the fill nor the press tint dulls it.
  paintShadows(p, shape, palette_.shadows);
  if (palette_.glass) {
    ui::BoxDecoration glass;
    glass.gradient = page_card::glassGradient();
    glass.radius = ui::BorderRadius::circular(kRadius);
    glass.paint(p, r);
  } else {
    p.fillPath(shape, palette_.card);
  }
  if (stateLayer() > 0) p.fillPath(shape, ui::withOpacity(palette_.ink, 0.12 * stateLayer()));
  p.strokePath(shape, QPen(palette_.hairline, 1));
}

PageSectionHeader::PageSectionHeader(QString title, std::optional<int> count, QWidget* trailing,
                                     QWidget* parent)
    : View(parent), title_(std::move(title)), count_(count), trailing_(trailing) {
  if (trailing_) {
    trailing_->setParent(this);
    trailing_->show();
  }
}

QString PageSectionHeader::shownTitle() const { return GlimmerStyle::of(this) ? title_.toUpper() : title_; }

QSize PageSectionHeader::sizeHint() const {
  const QFontMetricsF fm(ui::Theme::of(this).text.labelLarge.font());
  // 18 px above and 8 px below the line make up the 26 that layoutChildren and paintEvent subtract
  // from the height. A font height of 16 is raised to 20, giving 46 in all.
  return QSize(320, int(std::ceil(18 + std::max(fm.height(), 20.0) + 8)));
}

void PageSectionHeader::layoutChildren() {
  if (!trailing_) return;
  const QSize s = trailing_->sizeHint();
  trailing_->setGeometry(width() - 4 - s.width(), 18, s.width(), height() - 26);
}

void PageSectionHeader::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const GlimmerStyle* style = GlimmerStyle::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Reads the geometry set by layoutChildren, so the title ends 4 px before the trailing widget.
  const double right = trailing_ ? trailing_->geometry().left() : width() - 4;
  const QRectF line(4, 18, std::max(0.0, right - 4), height() - 26);
  QFont font;
  QColor ink;
  if (style) {
    const ui::TextStyle label = style->label();
    font = label.font();
    ink = label.color.isValid() ? label.color : style->textMuted;
  } else {
    ui::TextStyle s = theme.text.labelLarge;
    s.pixelSize = 13;
    s.weight = 700;
    s.letterSpacing = 0.2;
    font = s.font();
    ink = theme.colors.onSurface;
  }
  const QFontMetricsF fm(font);
  const QString title = fm.elidedText(shownTitle(), Qt::ElideRight, line.width());
  p.setFont(font);
  p.setPen(ink);
  p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, title);
  if (!count_) return;
  // Measured on the elided title, so that the count follows the text actually drawn.
  const double x = line.left() + fm.horizontalAdvance(title);
  const QString number = QString::number(*count_);
  if (style) {
    p.setPen(style->accent);
    p.drawText(QRectF(x + 10, line.top(), 80, line.height()), Qt::AlignLeft | Qt::AlignVCenter, number);
    return;
  }
  ui::TextStyle s = theme.text.labelSmall;
  s.pixelSize = 11.5;
  s.weight = 700;
  const QFont pill = s.font();
  const QFontMetricsF pm(pill);
  const QRectF box(x + 8, line.center().y() - (pm.height() + 2) / 2, pm.horizontalAdvance(number) + 14,
                   pm.height() + 2);
  p.fillPath(rounded(box, 99), ui::atOpacity(theme.colors.onSurface, 0.08));
  p.setFont(pill);
  p.setPen(ui::variantInk(theme.colors));
  p.drawText(box, Qt::AlignCenter, number);
}

PageIconBox::PageIconBox(QString icon, QColor color, double size, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), color_(color), size_(size) {}

QSize PageIconBox::sizeHint() const { return QSizeF(size_, size_).toSize(); }

void PageIconBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, size_, size_);
  // Corner and symbol scale with the box: at size 40 the radius is 10.8, a glyph of the icon font
  // is drawn at 20 and any other string, as plain text, at 19 px.
  p.fillPath(rounded(box, 0.27 * size_), ui::atOpacity(color_, 0.13));
  QFont font = ui::Theme::of(this).text.labelLarge.font();
  font.setPixelSize(qRound(0.48 * size_));
  p.setFont(icons::isGlyph(icon_) ? icons::font(0.5 * size_) : font);
  p.setPen(color_);
  p.drawText(box, Qt::AlignCenter, icon_);
}

ResultBox::ResultBox(AppThemeKey key, QWidget* child, bool blur, QWidget* parent)
    : View(parent), key_(key), child_(child) {
  if (blur) frost_ = new TileFrost(key, 22, nullptr, this);
  if (child_) {
    child_->setParent(this);
    child_->show();
  }
}

// The constructor does not ask this itself; it takes its blur argument as given.
bool ResultBox::blurs(AppThemeKey key) {
  return key == AppThemeKey::lucid || Prefs::bgImage().value().has_value();
}

QColor ResultBox::hairline(const ui::Theme& theme) {
  if (const GlimmerStyle* style = GlimmerStyle::of(theme)) return style->edge;
  return theme.dark ? ui::atOpacity(Qt::white, 0.12) : ui::atOpacity(Qt::black, 0.08);
}

QColor ResultBox::veil(const ui::Theme& theme) { return ui::atOpacity(Qt::white, theme.dark ? 0.07 : 0.66); }

ui::BoxDecoration ResultBox::decoration() const {
  const ui::Theme& theme = ui::Theme::of(this);
  ui::BoxDecoration d;
  d.radius = ui::BorderRadius::circular(kRadius);
  d.border = ui::BorderSide{hairlineColor.value_or(hairline(theme)), 1};
  // Order of choice: an own gradient wins, then an own fill, then the glass gradient in the lucid
  // theme, and last the veil. The hairline is chosen independently of these.
  const bool glass = !fill && !gradient && key_ == AppThemeKey::lucid;
  if (gradient)
    d.gradient = gradient;
  else if (glass)
    d.gradient = page_card::glassGradient();
  else
    d.color = fill.value_or(veil(theme));
  return d;
}

void ResultBox::layoutChildren() {
  if (frost_) frost_->setGeometry(rect());
  if (child_) child_->setGeometry(rect());
  if (frost_) {
    // Only the part under the rounded box is seen.
    frost_->setMask(
        QRegion(rect(), QRegion::Rectangle)
            .intersected(QRegion(QPainterPath(rounded(rect(), kRadius)).toFillPolygon().toPolygon())));
  }
}

void ResultBox::paintEvent(QPaintEvent*) {
  const ui::BoxDecoration look = decoration();
  const qreal ratio = devicePixelRatioF();
  // The box is drawn into an image that is reused until its size in device pixels or its look
  // changes. Comparing the whole decoration catches a new fill, gradient, hairline or theme
  // without a separate call to invalidate the image.
  if (picture_.isNull() || picture_.size() != size() * ratio || !(look == pictureLook_)) {
    pictureLook_ = look;
    picture_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    // From here the painter works in logical units: a 300 x 100 box at ratio 1.5 has 450 x 150
    // pixels but is still drawn as 300 x 100.
    picture_.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the corners outside the clip are never painted.
    picture_.fill(Qt::transparent);
    QPainter into(&picture_);
    into.setRenderHint(QPainter::Antialiasing);
    into.setClipPath(rounded(rect(), kRadius));
    look.paint(into, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
  QPainter(this).drawImage(QPointF(0, 0), picture_);
}

// Rounds to the closest segment: at a width of 100, x = 149 gives 1 and 150 gives 2. The inner max
// keeps the upper bound from falling below 0 when there are no segments, which std::clamp does not
// allow.
int SegmentedDrag::nearest(double x) const {
  if (w_ <= 0) return selected_;
  return std::clamp(int(std::lround(x / w_)), 0, std::max(0, count_ - 1));
}

// The position is the thumb's left edge in px from the first segment. An empty position means that
// no drag is running.
void SegmentedDrag::start() { position_ = selected_ * w_; }

// Returns true when the move changes the closest segment. With three segments of 100 px the
// position stays within 0 to 200, and going from 140 to 155 crosses from 1 to 2.
bool SegmentedDrag::update(double dx) {
  if (!position_) return false;
  const double last = std::max(0, count_ - 1);
  const double next = std::clamp(*position_ + dx, 0.0, w_ * last);
  const bool click = nearest(next) != nearest(*position_);
  position_ = next;
  return click;
}

std::optional<int> SegmentedDrag::end(double velocity) {
  if (!position_ || w_ <= 0) {
    position_.reset();
    return std::nullopt;
  }
  int target = nearest(*position_);
  // A fling goes to the next boundary in its direction, however near another one is. At 140 with
  // width 100, a fling to the right gives 2 and one to the left gives 1; from exactly 100 they
  // give 2 and 0. A slow release takes the closest.
  if (std::abs(velocity) > kFlingVelocity) {
    const double p = *position_ / w_;
    target = velocity > 0 ? int(std::floor(p)) + 1 : int(std::ceil(p)) - 1;
    target = std::clamp(target, 0, std::max(0, count_ - 1));
  }
  position_.reset();
  // Landing on the selected segment is no choice, so the caller only slides the thumb back.
  if (target == selected_) return std::nullopt;
  return target;
}

PageSegmentedTabs::PageSegmentedTabs(PagePalette palette, std::vector<Tab> tabs, int selected,
                                     QWidget* parent)
    : View(parent), palette_(std::move(palette)), tabs_(std::move(tabs)), selected_(selected) {
  watch(thumb_);
  auto* detector = new ui::GestureDetector(this);
  auto* tap = detector->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& e) {
    const double w = segmentWidth();
    if (w <= 0 || !onSelect) return;
    // With three segments of 100 px, a tap at x = 250 gives (250 - 3) / 100, so index 2. The clamp
    // assigns taps on the 3 px rim to the end tabs. A positive width implies at least one tab, so
    // the upper bound is valid.
    const int index =
        std::clamp(int((e.localPosition(this).x() - inner().left()) / w), 0, int(tabs_.size()) - 1);
    onSelect(index);
  };
  if (tabs_.size() < 2) return;
  auto* drag = detector->add(std::make_unique<ui::HorizontalDragGestureRecognizer>());
  drag->startBehavior = ui::DragStartBehavior::Down;
  drag->onStart = [this](const ui::DragStartDetails&) {
    // Segment width and selection are fixed for the whole drag; a change of either meanwhile takes
    // effect only after it.
    drag_.emplace(int(tabs_.size()), selected_, segmentWidth());
    drag_->start();
    update();
  };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) {
    if (!drag_) return;
    if (drag_->update(d.primaryDelta) && onHaptic) onHaptic();
    update();
  };
  drag->onEnd = [this](const ui::DragEndDetails& d) {
    if (!drag_) return;
    // Must be read before end(), which clears the position.
    const double from = *drag_->position();
    const auto target = drag_->end(d.primaryVelocity);
    // Once the drag is gone, thumbLeft() falls through to the animation started below. selected_
    // is not touched here: unless the owner answers onSelect with setSelected(), the thumb returns
    // to the old tab when the animation is over.
    drag_.reset();
    thumbFrom_ = from;
    thumbTo_ = (target ? *target : selected_) * segmentWidth();
    thumb_.forward(0);
    if (target && onSelect) onSelect(*target);
  };
  drag->onCancel = [this] {
    drag_.reset();
    update();
  };
}

void PageSegmentedTabs::setSelected(int selected) {
  if (selected == selected_) return;
  // Has to come before selected_ changes, since a resting thumb's place is computed from it. In
  // mid-animation this picks up the current place, so the thumb does not jump.
  thumbFrom_ = thumbLeft();
  selected_ = selected;
  thumbTo_ = selected * segmentWidth();
  thumb_.forward(0);
}

QSize PageSegmentedTabs::sizeHint() const { return QSize(320, GlimmerStyle::of(this) ? 44 : 40); }

QRectF PageSegmentedTabs::inner() const { return QRectF(rect()).adjusted(3, 3, -3, -3); }

double PageSegmentedTabs::segmentWidth() const { return tabs_.empty() ? 0 : inner().width() / tabs_.size(); }

// The offset is relative to inner().left(). A running drag takes precedence over the animation,
// and that over the resting place. Halfway through, the easing gives 0.875, so a slide from 0 to
// 100 is already at 87.5.
double PageSegmentedTabs::thumbLeft() const {
  if (drag_ && drag_->position()) return *drag_->position();
  if (thumb_.isAnimating()) {
    const double t = ui::curves::easeOutCubic(thumb_.value());
    return thumbFrom_ + (thumbTo_ - thumbFrom_) * t;
  }
  return selected_ * segmentWidth();
}

QString PageSegmentedTabs::labelOf(int index) const {
  const Tab& tab = tabs_.at(size_t(index));
  // A negative count means that none is shown; a count of 0 is still printed.
  if (tab.count < 0) return tab.label;
  const QString separator = GlimmerStyle::of(this) ? QStringLiteral(" · ") : QStringLiteral("  ");
  return tab.label + separator + QString::number(tab.count);
}

void PageSegmentedTabs::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const GlimmerStyle* style = GlimmerStyle::of(this);
  const bool dim = palette_.glass || theme.dark;
  const auto& c = theme.colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double r = track.height() / 2;
  p.setBrush(style ? style->surface : ui::atOpacity(c.onSurface, 0.09));
  p.setPen(QPen(style ? style->edge : ui::atOpacity(c.onSurface, 0.08), 1));
  p.drawRoundedRect(track, r, r);
  const QRectF in = inner();
  const double w = segmentWidth();
  const QRectF thumb(in.left() + thumbLeft(), in.top(), w, in.height());
  if (style) {
    p.setPen(Qt::NoPen);
    p.setBrush(ui::alphaBlend(ui::atOpacity(style->text, 0.94), style->surface));
  } else {
    // On glass the thumb is translucent white. On other dark themes the white is blended into the
    // card colour, which gives a lighter tone of the card; on light themes the card colour is used
    // as it is.
    const QColor fill = palette_.glass ? ui::atOpacity(Qt::white, 0.30)
                        : dim          ? ui::alphaBlend(ui::atOpacity(Qt::white, 0.20), palette_.card)
                                       : palette_.card;
    paintShadows(p, rounded(thumb, in.height() / 2), {{ui::atOpacity(Qt::black, 0.22), QPointF(0, 1), 6}});
    p.setBrush(fill);
    p.setPen(dim ? QPen(ui::atOpacity(Qt::white, 0.30), 1) : Qt::NoPen);
  }
  p.drawRoundedRect(thumb, in.height() / 2, in.height() / 2);
  // While dragging, the emphasis follows the thumb and changes tab at the same point where
  // update() reports a click, before any selection is made.
  const int highlighted = drag_ && drag_->position() ? drag_->nearest(*drag_->position()) : selected_;
  for (int i = 0; i < int(tabs_.size()); ++i) {
    ui::TextStyle s = theme.text.bodyMedium;
    s.pixelSize = 14;
    s.lineHeight = 1.2;
    const bool on = i == highlighted;
    s.weight = on ? 700 : (style ? 600 : 500);
    QColor ink;
    if (on)
      ink = style ? style->surface : palette_.ink;
    else if (style)
      ink = style->textMuted;
    else
      ink = ui::atOpacity(ui::variantInk(c), dim ? 0.7 : 1.0);
    const QFont font = s.font();
    const QRectF cell(in.left() + i * w, in.top(), w, in.height());
    p.setFont(font);
    p.setPen(ink);
    // Labels are elided 8 px short of their cell, so that neighbours do not touch.
    p.drawText(cell, Qt::AlignCenter,
               QFontMetricsF(font).elidedText(labelOf(i), Qt::ElideRight, cell.width() - 8));
  }
}
