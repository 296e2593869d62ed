/*
 * Draws and runs two drawer controls, a row of theme swatches with the chosen theme's name under
 * it and a stepper with minus and plus ends. The picker paints the swatches and handles their taps
 * and tooltips; the ThemeSwatch children hold the tooltip text and present the selection to
 * assistive technology. A tap calls `onPick` and changes nothing by itself: the selection, the
 * sliding name and its fade move when setCurrent() is called. Swatch size has its own animation,
 * started in layoutChildren(), and painting and hit testing both read it through swatchRect().
 */
#include "kit/drawer_controls.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <map>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QToolTip>

#include "kit/text_metrics.h"
#include "ui/curves.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace drawer_controls {

// The colour schemes of the themes, built once.
const ui::ColorRoles& _schemeOf(AppThemeKey key) {
  // Map nodes don't move, so a returned reference stays valid when other themes are added.
  static std::map<AppThemeKey, ui::ColorRoles> schemes;
  auto it = schemes.find(key);
  if (it == schemes.end()) it = schemes.emplace(key, AppTheme::data(key)->colors).first;
  return it->second;
}

}  // namespace drawer_controls

namespace {

// Shared by measuring and painting, so the widths used to place the name match the drawn text.
QFont nameFont(const ui::Theme& theme) {
  ui::TextStyle s = theme.text.bodyMedium;
  s.pixelSize = 13;
  s.lineHeight = 1.25;
  s.weight = 600;
  return s.font();
}

// A miniature page: a bar and a disc on top, two tiles with three lines each below. Each measure
// is a fraction of `size`, so the scene scales with its swatch. At 100 wide the margin is 13, the
// gap 6 and a tile 34, so the tiles span 13 to 47 and 53 to 87.
void paintScene(QPainter& p, AppThemeKey key, const QSizeF& size) {
  const ui::ColorRoles& c = drawer_controls::_schemeOf(key);
  const double W = size.width(), H = size.height();
  const QColor a = ui::atOpacity(c.onSurface, AppThemeKeyMeta::isDark(key) ? 0.42 : 0.26);
  const QColor b = c.primary;
  AppTheme::paintBackground(key, p, size);
  const double ax = 0.13 * W, by = 0.15 * H, cy = 0.065 * H;
  p.setPen(Qt::NoPen);
  p.setBrush(a);
  p.drawRoundedRect(QRectF(ax, by, 0.26 * W, cy), cy / 2, cy / 2);
  p.setBrush(b);
  p.drawEllipse(QPointF(W - ax - cy, by + cy / 2), 1.15 * cy, 1.15 * cy);
  const double g = 0.06 * W, f = (W - 2 * ax - g) / 2;
  // Line lengths as fractions of the tile's width. The longest, 0.64, after the 0.18 inset leaves
  // 0.18 free on the right.
  const double widths[2][3] = {{0.5, 0.64, 0.4}, {0.64, 0.36, 0.56}};
  for (int i = 0; i < 2; ++i) {
    const QRectF tile(ax + i * (g + f), 0.32 * H, f, 0.54 * H);
    AppTheme::tileDecoration(key, 0.2 * f, std::nullopt).paint(p, tile);
    for (int line = 0; line < 3; ++line) {
      // Set again after the tile decoration, which paints with the same painter.
      p.setPen(Qt::NoPen);
      // Just the first tile's first line takes the primary colour.
      p.setBrush(i == 0 && line == 0 ? b : a);
      p.drawRoundedRect(QRectF(tile.left() + 0.18 * f, 0.32 * H + 0.2 * 0.54 * H + line * 2.3 * cy,
                               widths[i][line] * f, cy),
                        cy / 2, cy / 2);
    }
  }
}

}  // namespace

namespace {

// A swatch to assistive technology: a button with its selected state, its painting not exposed.
class SwatchAccessible : public QAccessibleWidget {
 public:
  explicit SwatchAccessible(ThemeSwatch* swatch) : QAccessibleWidget(swatch, QAccessible::Button) {}
  // Reads the selection live, so setSelected() has to store the new value before it announces the
  // change.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = static_cast<const ThemeSwatch*>(widget())->selected();
    return state;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

// Qt tries factories with each class name up an object's meta-object chain, so "QWidget" comes up
// for ordinary widgets too. The cast picks out the swatches, and null leaves the others to the
// remaining factories.
QAccessibleInterface* swatchAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("QWidget")) return nullptr;
  auto* swatch = dynamic_cast<ThemeSwatch*>(object);
  return swatch ? new SwatchAccessible(swatch) : nullptr;
}

}  // namespace

ThemeSwatch::ThemeSwatch(std::optional<AppThemeKey> entry, QWidget* parent) : QWidget(parent), entry_(entry) {
  // The factory is global to the application; the static makes the first swatch install it and
  // later ones skip it.
  static const bool installed = [] {
    QAccessible::installFactory(&swatchAccessible);
    return true;
  }();
  (void)installed;
  // The picker paints the swatch and takes its taps.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setToolTip(tooltipOf(entry));
  setAccessibleName(DrawerThemePicker::nameOf(entry) + QStringLiteral(" theme"));
}

void ThemeSwatch::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  QAccessible::State changed;
  // In this event the flag marks which state changed, not its new value, so it is true for
  // deselecting as well.
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

QString ThemeSwatch::tooltipOf(std::optional<AppThemeKey> entry) {
  return entry ? DrawerThemePicker::nameOf(entry)
               : QStringLiteral("Standard — light or dark, like your device");
}

namespace {

// Between two sizes, side by side.
QSizeF lerpSize(const QSizeF& a, const QSizeF& b, double t) { return a + (b - a) * t; }

}  // namespace

// Swatches, entries() and swatchRect() share one index.
DrawerThemePicker::DrawerThemePicker(AppThemeKey current, QWidget* parent) : View(parent), current_(current) {
  watch(slide_);
  watch(nameFade_);
  // Each step of the size animation lays the swatches out again.
  keep(resize_.listen([this] { requestLayout(); }));
  for (size_t i = 0; i < swatches_.size(); ++i) swatches_[i] = new ThemeSwatch(entries()[i], this);
  swatches_[size_t(selectedIndex(current_))]->setSelected(true);
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& e) {
    // Taps in the gaps or on the name hit no swatch. Tapping the current theme still calls
    // `onPick`.
    for (int i = 0; i < int(entries().size()); ++i)
      if (swatchRect(i).contains(e.localPosition(this)) && onPick) onPick(entries()[size_t(i)]);
  };
}

// The empty entry is the Standard one, which covers both the light and the dark standard theme.
const std::array<DrawerThemePicker::Entry, 4>& DrawerThemePicker::entries() {
  static const std::array<Entry, 4> list = {std::nullopt, AppThemeKey::lucid, AppThemeKey::cyberObsidian,
                                            AppThemeKey::playfulCorporate};
  return list;
}

QString DrawerThemePicker::nameOf(Entry entry) {
  const QString label = entry ? AppThemeKeyMeta::label(*entry) : QString();
  return label.isEmpty() ? QStringLiteral("Standard") : label;
}

// Either standard key matches the empty entry, and a key that is not listed falls back to 0, so
// the result is always a valid index.
int DrawerThemePicker::selectedIndex(AppThemeKey current) {
  for (int i = 0; i < int(entries().size()); ++i) {
    const Entry& e = entries()[size_t(i)];
    const bool match =
        e ? *e == current : current == AppThemeKey::standardDark || current == AppThemeKey::standardLight;
    if (match) return i;
  }
  return 0;
}

// Four swatches and three gaps fill the width. The height is rounded to whole pixels: a width of
// 60 gives 43.2, so 43.
QSizeF DrawerThemePicker::swatchSize(double width) {
  const double w = (width - 3 * kGap) / 4;
  return QSizeF(w, std::round(0.72 * w));
}

// Centres the name under its swatch but keeps it inside the row: under the first swatch, 60 wide,
// a name of 90 would start at -15 and is moved to 0. The inner max keeps the upper bound from
// dropping below 0, which std::clamp requires; a name wider than the row starts at 0.
double DrawerThemePicker::nameLeft(int index, double swatchWidth, double nameWidth, double width) {
  const double centre = index * (swatchWidth + kGap) + swatchWidth / 2;
  return std::clamp(centre - nameWidth / 2, 0.0, std::max(0.0, width - nameWidth));
}

void DrawerThemePicker::paintPreview(QPainter& p, Entry entry, const QSizeF& size) {
  if (entry) return paintScene(p, *entry, size);
  // Standard: the light scene, and the dark one in the lower-right triangle.
  paintScene(p, AppThemeKey::standardLight, size);
  p.save();
  QPainterPath triangle;
  triangle.addPolygon(
      QPolygonF({QPointF(size.width(), 0), QPointF(size.width(), size.height()), QPointF(0, size.height())}));
  p.setClipPath(triangle);
  // Painted at the same full size as the light scene, so the shapes line up across the diagonal.
  paintScene(p, AppThemeKey::standardDark, size);
  p.restore();
}

// The old name and its position are taken before `current_` changes, as both derive from it.
void DrawerThemePicker::setCurrent(AppThemeKey current) {
  if (current == current_) return;
  const double w = swatchSize(contentWidth()).width();
  const double nameWidth = QFontMetricsF(nameFont(ui::Theme::of(this)))
                               .horizontalAdvance(nameOf(entries()[size_t(selectedIndex(current_))]));
  nameFrom_ = nameLeft(selectedIndex(current_), w, nameWidth, contentWidth());
  const QString oldName = nameOf(entries()[size_t(selectedIndex(current_))]);
  current_ = current;
  for (int i = 0; i < int(swatches_.size()); ++i)
    swatches_[size_t(i)]->setSelected(i == selectedIndex(current_));
  slide_.forward(0);
  // Going between standard light and dark keeps the name "Standard", so there is nothing to fade.
  if (oldName != shownName()) {
    oldName_ = oldName;
    nameFade_.forward(0);
  }
  update();
}

QString DrawerThemePicker::shownName() const { return nameOf(entries()[size_t(selectedIndex(current_))]); }

std::optional<QString> DrawerThemePicker::fadingName() const {
  // `oldName_` is kept after the fade ends, so the animation decides whether it still counts.
  if (!nameFade_.isAnimating()) return std::nullopt;
  return oldName_;
}

double DrawerThemePicker::nameOpacity() const { return nameFade_.isAnimating() ? nameFade_.value() : 1; }

// Until the first layout the size follows the width directly; after that it is the last target, or
// a point on the way there.
QSizeF DrawerThemePicker::shownSwatchSize() const {
  if (!sizeTo_) return swatchSize(contentWidth());
  if (!resize_.isAnimating() || !sizeFrom_) return *sizeTo_;
  return lerpSize(*sizeFrom_, *sizeTo_, ui::curves::easeOut(resize_.value()));
}

void DrawerThemePicker::layoutChildren() {
  const QSizeF target = swatchSize(contentWidth());
  // The first layout takes its size at once; later changes of width animate.
  if (!sizeTo_) {
    sizeTo_ = target;
  } else if (target != *sizeTo_) {
    // Read before `sizeTo_` changes, so a new width during an animation carries on from the size
    // on screen. Layouts caused by the animation find the target unchanged and don't restart it.
    sizeFrom_ = shownSwatchSize();
    sizeTo_ = target;
    resize_.forward(0);
  }
  for (int i = 0; i < int(swatches_.size()); ++i)
    swatches_[size_t(i)]->setGeometry(swatchRect(i).toAlignedRect());
  update();
}

bool DrawerThemePicker::event(QEvent* e) {
  // Swatches are transparent to the mouse, so the picker gets the event and shows the text of the
  // swatch under the pointer.
  if (e->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(e);
    for (int i = 0; i < int(swatches_.size()); ++i) {
      if (!swatchRect(i).contains(help->pos())) continue;
      QToolTip::showText(help->globalPos(), swatches_[size_t(i)]->toolTip(), this);
      return true;
    }
    QToolTip::hideText();
    // Ignoring it lets Qt offer the event to the parent widget.
    e->ignore();
    return true;
  }
  return View::event(e);
}

double DrawerThemePicker::contentWidth() const {
  return std::max(0.0, width() - kPadding.left() - kPadding.right());
}

QRectF DrawerThemePicker::swatchRect(int index) const {
  const QSizeF s = shownSwatchSize();
  return QRectF(kPadding.left() + index * (s.width() + kGap), kPadding.top(), s.width(), s.height());
}

// Works from a fixed content width of 280, not the current one. The 6 is the space between swatch
// and name that paintEvent() uses too.
QSize DrawerThemePicker::sizeHint() const {
  const double W = 280;
  const QSizeF s = swatchSize(W);
  const QFontMetricsF fm(nameFont(ui::Theme::of(this)));
  return QSize(int(W + kPadding.left() + kPadding.right()),
               int(std::ceil(kPadding.top() + s.height() + 6 + fm.height() + kPadding.bottom())));
}

void DrawerThemePicker::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int selected = selectedIndex(current_);
  for (int i = 0; i < int(entries().size()); ++i) {
    const QRectF r = swatchRect(i);
    QPainterPath outer;
    outer.addRoundedRect(r, 16, 16);
    if (i == selected) p.strokePath(outer, QPen(theme.colors.primary, 2));
    // All previews are inset by 2 px, not just the ringed one, so selecting a swatch doesn't
    // change its preview's size.
    const QRectF inner = r.adjusted(2, 2, -2, -2);
    QPainterPath clip;
    clip.addRoundedRect(inner, 12, 12);
    p.save();
    // Set before the translation because the path is in the picker's coordinates; paintPreview()
    // then draws from the origin.
    p.setClipPath(clip);
    p.translate(inner.topLeft());
    paintPreview(p, entries()[size_t(i)], inner.size());
    p.restore();
    p.strokePath(clip, QPen(ui::atOpacity(theme.colors.onSurface, 0.12), 1));
  }
  const QFont font = nameFont(theme);
  const QFontMetricsF metrics(font);
  const QString name = shownName();
  const double nameWidth = metrics.horizontalAdvance(name);
  // Recomputed on each paint from the shown swatch size, so the name follows its swatch during a
  // resize.
  nameTo_ = nameLeft(selected, shownSwatchSize().width(), nameWidth, contentWidth());
  // At rest this is 1, which puts the name exactly at `nameTo_`.
  const double t = slide_.isAnimating() ? ui::curves::easeOutCubic(slide_.value()) : 1;
  const double x = nameFrom_ + (nameTo_ - nameFrom_) * t;
  // The going name and the new one share a centre.
  const double centre = kPadding.left() + x + nameWidth / 2;
  // drawText() with a point places the baseline, hence the ascent on top of the 6 px space.
  const double baseline = swatchRect(0).bottom() + 6 + metrics.ascent();
  p.setFont(font);
  p.setPen(theme.colors.onSurface);
  if (const std::optional<QString> going = fadingName()) {
    // The two opacities add up to 1: when the new name is at 0.3, the old one is at 0.7.
    p.setOpacity(1 - nameOpacity());
    p.drawText(QPointF(centre - metrics.horizontalAdvance(*going) / 2, baseline), *going);
  }
  p.setOpacity(nameOpacity());
  p.drawText(QPointF(centre - nameWidth / 2, baseline), name);
}

// The outer 36 px on each side are the buttons. A tap between them, or on a side without a
// callback, does nothing.
DrawerStepper::DrawerStepper(QString label, QString value, QWidget* parent)
    : View(parent), label_(std::move(label)), value_(std::move(value)) {
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTapUp = [this](const ui::PointerEvent& e) {
    const double x = e.localPosition(this).x();
    if (x < 36 && onDecrease) onDecrease();
    if (x >= width() - 36 && onIncrease) onIncrease();
  };
}

bool DrawerStepper::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return View::event(e);
  const auto* help = static_cast<QHelpEvent*>(e);
  const double x = help->pos().x();
  if (x < 36)
    QToolTip::showText(help->globalPos(), decreaseTooltip(), this);
  else if (x >= width() - 36)
    QToolTip::showText(help->globalPos(), increaseTooltip(), this);
  else
    QToolTip::hideText();
  return true;
}

// A repaint is enough, because the box width depends on the text scale and not on the text.
void DrawerStepper::setValue(QString value) {
  value_ = std::move(value);
  update();
}

// At scale 1 the product is 52 and the minimum of 54 applies; at 1.5 it is 78.
double DrawerStepper::valueBoxWidth(double textScale) { return std::max(54.0, 4 * 13 * textScale); }

// Button, divider, value box, divider, button: 36 + 1 + 54 + 1 + 36 = 128 at scale 1.
QSize DrawerStepper::sizeHint() const {
  return QSize(int(std::ceil(36 + 1 + valueBoxWidth(textScale) + 1 + 36)), 32);
}

QColor DrawerStepper::iconColor(bool hasAction) const {
  return ui::atOpacity(ui::Theme::of(this).colors.onSurface, hasAction ? 0.85 : 0.28);
}

void DrawerStepper::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const auto& c = theme.colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  pill.addRoundedRect(QRectF(0, 0, width(), 32), 16, 16);
  p.fillPath(pill, ui::atOpacity(c.onSurface, theme.dark ? 0.10 : 0.07));
  const double box = valueBoxWidth(textScale);
  p.setPen(QPen(ui::atOpacity(c.onSurface, 0.12), 1));
  // Half-pixel positions centre each 1 px line on one pixel column, so antialiasing doesn't smear
  // it over two.
  for (const double x : {36.5, 36 + 1 + box + 0.5}) p.drawLine(QPointF(x, 9), QPointF(x, 23));
  const auto icon = [&](double centreX, bool plus, bool enabled) {
    p.setPen(QPen(iconColor(enabled), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(centreX - 6, 16), QPointF(centreX + 6, 16));
    if (plus) p.drawLine(QPointF(centreX, 10), QPointF(centreX, 22));
  };
  icon(18, false, bool(onDecrease));
  // Counted from the left, while the tap zone is counted from the right edge. The two meet at the
  // hinted width: at 128 the zone starts at 92 and the plus is centred at 110.
  icon(36 + 1 + box + 1 + 18, true, bool(onIncrease));
  ui::TextStyle s = theme.text.bodyMedium;
  s.pixelSize = 13 * textScale;
  s.lineHeight = 1.0;
  s.weight = 500;
  s.letterSpacing = 0;
  QFont font = s.font();
  // Puts the middle of the glyphs' ink, not of the line box, on 16, the pill's centre line: an ink
  // centre of 7 would put the top at 9.
  const double top = 16 - text_metrics::textInkCentre(s);
  p.setFont(font);
  p.setPen(ui::atOpacity(c.onSurface, 0.85));
  p.drawText(QRectF(37, top, box, 32), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, value_);
}
