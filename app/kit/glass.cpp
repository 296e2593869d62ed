/*
 * Derives the look of frosted glass from a surface or tint and paints it. The panes work out their
 * style when shown and hand it to the base pane, which paints it unless a fading bar above has
 * lifted the glass. In that case the bar takes the areas from chromeGlass() and lays
 * GlassPaneFinish over its own blurred backdrop. The filter is one shared object. The functions in
 * the glass namespace estimate the resulting colours, so that chrome can choose readable ink.
 */
#include "kit/glass.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "kit/floating_chrome.h"
#include "kit/tile_window.h"
#include "theme/app_theme.h"
#include "ui/scope.h"

namespace {

struct GlassBarMarker {
  bool on = true;
};

QPainterPath pathOf(const ui::RoundedRect& r) { return r.path(); }

}  // namespace

GlassStyle GlassStyle::pane(const QColor& surface, bool tinted) {
  // Brightness steers the highlight and the rim in both cases, but the fill only when untinted.
  const bool light = AppTheme::isLightTile(surface);
  GlassStyle s;
  if (tinted)
    s.fill = ui::atOpacity(surface, 0.3);
  else
    s.fill = light ? ui::atOpacity(Qt::white, 0.32) : ui::atOpacity(QColor(0x2A, 0x2A, 0x2E), 0.40);
  s.highlight = ui::atOpacity(Qt::white, light ? 0.55 : 0.16);
  s.rim = ui::atOpacity(Qt::black, light ? 0.06 : 0.35);
  return s;
}

GlassStyle GlassStyle::of(const QWidget* context, std::optional<QColor> tint) {
  const auto window = TileWindowScope::maybeOf(context);
  // A tile colour taken over here counts as a tint, so the fill becomes that colour at 0.3. The
  // bar colour and the theme surface below only decide between the light and the dark look.
  if (!tint && window && window->tileColor) tint = window->tileColor;
  QColor surface;
  if (tint)
    surface = *tint;
  else if (window)
    surface = AppTheme::solidBarColor(window->themeKey);
  else
    surface = ui::Theme::of(context).colors.surface;
  return pane(surface, tint.has_value());
}

const std::shared_ptr<const GlassFilter>& GlassStyle::filter() {
  static const std::shared_ptr<const GlassFilter> shared = std::make_shared<const GlassFilter>(
      GlassFilter{14, ui::ColorMatrix::saturation(1.8, 0.2126, 0.7152, 0.0722)});
  return shared;
}

std::shared_ptr<const GlassFilter> GlassStyle::blurAt(double t) {
  if (t >= 1) return filter();
  auto partial = std::make_shared<GlassFilter>(*filter());
  partial->matrix.m[18] = t;
  return partial;
}

void GlassStyle::paintPane(QPainter& painter, const ui::RoundedRect& rect, double opacity) const {
  const auto faded = [&](const QColor& c) { return opacity < 1 ? ui::withOpacity(c, opacity) : c; };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(pathOf(rect), faded(fill));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(faded(highlight), 1.0));
  // A 1 px pen centred 0.6 inside covers 0.1 to 1.1 px from the edge. The 0.5 px rim, drawn after
  // it, covers 0 to 0.5 and so lies over the highlight's outer part.
  painter.drawPath(pathOf(rect.inflated(-0.6)));
  painter.setPen(QPen(faded(rim), 0.5));
  painter.drawPath(pathOf(rect.inflated(-0.25)));
  painter.restore();
}

void GlassPaneFinish::paint(QPainter& painter, const ui::RoundedRect& rect, const GlassStyle& style,
                            double opacity) {
  if (rect.rect.isEmpty() || opacity <= 0) return;
  // A pixel around the rectangle: the strokes' antialiasing reaches past its edges.
  const QRect box = rect.rect.toAlignedRect().adjusted(-1, -1, 1, 1);
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  // A left edge at 10.4 gives a box from 9 and an offset of 1.4. A move by whole pixels keeps that
  // offset and the cached images; a fractional move changes the antialiasing, so the images are
  // redrawn.
  const QPointF offset = rect.rect.topLeft() - QPointF(box.topLeft());
  const bool same = !steps_[0].isNull() && dpr == dpr_ && style == style_ && box.size() == box_ &&
                    offset == offset_ && rect.rect.size() == size_ && rect.radius == radius_;
  if (!same) {
    // Each step alone in its colour, so that drawing it at an opacity multiplies that colour's opacity.
    const ui::RoundedRect local{rect.rect.translated(-box.topLeft()), rect.radius};
    for (int i = 0; i < 3; ++i) {
      QImage& image = steps_[i];
      // Rounded up so that no device pixel is cut off: 101 wide at a ratio of 1.25 is 126.25, so
      // 127.
      image = QImage(QSize(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(dpr);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      if (i == 0) {
        p.fillPath(pathOf(local), style.fill);
      } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(i == 1 ? QPen(style.highlight, 1.0) : QPen(style.rim, 0.5));
        p.drawPath(pathOf(local.inflated(i == 1 ? -0.6 : -0.25)));
      }
    }
    box_ = box.size();
    offset_ = offset;
    size_ = rect.rect.size();
    radius_ = rect.radius;
    style_ = style;
    dpr_ = dpr;
    ++repaints_;
  }
  painter.save();
  // At 0.5 a fill of alpha 0.3 lands at 0.15. Opacity is not part of the cache check, so a fade
  // reuses the images from frame to frame.
  painter.setOpacity(painter.opacity() * std::min(1.0, opacity));
  for (const QImage& step : steps_) painter.drawImage(box.topLeft(), step);
  painter.restore();
}

ui::GlassPaneStyle GlassStyle::paneStyle() const {
  ui::GlassPaneStyle s;
  s.fill = fill;
  s.highlight = highlight;
  s.rim = rim;
  s.blurSigma = blur;
  s.matrix = filter()->matrix;
  s.radius = -1;
  return s;
}

bool GlassStyle::operator==(const GlassStyle& other) const {
  // Blur and shadow colour are left out, which is why setGlassStyle() compares blur on its own.
  return fill == other.fill && highlight == other.highlight && rim == other.rim;
}

std::size_t GlassStyle::hash() const {
  std::size_t h = ui::hashOf(fill);
  // The last two parts are constants, so styles that compare equal hash equal even when their blur
  // differs.
  for (std::size_t part :
       {ui::hashOf(highlight), ui::hashOf(rim), ui::hashOf(QColor(Qt::transparent)), ui::hashOf(14.0)})
    h = ui::hashCombine(h, part);
  return h;
}

ChromeFade* ChromeGlassClient::fade() {
  // Starts at the parent and stops at the first match, so with nested fades the inner one answers.
  for (QWidget* w = clientWidget()->parentWidget(); w; w = w->parentWidget())
    if (auto* found = dynamic_cast<ChromeFade*>(w)) return found;
  return nullptr;
}

bool ChromeGlassClient::chromeGlassLifted() {
  ChromeFade* f = fade();
  return f && f->isLifted();
}

GlassPaneView::GlassPaneView(QWidget* parent) : ui::GlassPane(parent) {}

void GlassPaneView::setGlassStyle(const GlassStyle& style) {
  if (style == glass_ && style.blur == glass_.blur) return;
  glass_ = style;
  setStyle(style.paneStyle());
}

std::vector<ChromeGlassClient::Area> GlassPaneView::chromeGlass() const {
  const QRectF r = rect();
  // Half the shorter side rounds the ends fully: 120 by 40 gives 20.
  const double radius = std::min(r.width(), r.height()) / 2;
  return {{ui::RoundedRect{r, ui::BorderRadius::circular(radius)}, glass_}};
}

void GlassPaneView::paintEvent(QPaintEvent* event) {
  // While its bar fades, the fade paints this glass at the fade's strength.
  if (chromeGlassLifted()) return;
  ui::GlassPane::paintEvent(event);
}

LiquidGlass::LiquidGlass(std::optional<QColor> tint, QWidget* parent) : GlassPaneView(parent), tint_(tint) {}

void LiquidGlass::restyle() {
  // Looks only at the tint and the theme, whereas GlassBackground also asks the tile window.
  setGlassStyle(GlassStyle::pane(tint_.value_or(ui::Theme::of(this).colors.surface), tint_.has_value()));
}

void LiquidGlass::showEvent(QShowEvent* event) {
  restyle();
  GlassPaneView::showEvent(event);
}

GlassBackground::GlassBackground(std::optional<QColor> tint, QWidget* parent)
    : GlassPaneView(parent), tint_(tint) {}

void GlassBackground::restyle() { setGlassStyle(GlassStyle::of(this, tint_)); }

void GlassBackground::showEvent(QShowEvent* event) {
  restyle();
  GlassPaneView::showEvent(event);
}

void GlassBarScope::mark(QWidget* owner, bool on) {
  ui::Scope<GlassBarMarker>::provide(owner, GlassBarMarker{on});
}

bool GlassBarScope::of(const QWidget* context) {
  const auto* scope = ui::Scope<GlassBarMarker>::maybeOf(context);
  return scope && scope->value().on;
}

namespace glass {

QColor pageColorOf(const QWidget* context) {
  const auto window = TileWindowScope::maybeOf(context);
  if (window && window->tileColor) return AppTheme::effectiveTileFill(window->themeKey, window->tileColor);
  return ui::Theme::of(context).colors.surface;
}

QColor glassBackdropOf(const QWidget* context, std::optional<QColor> tint) {
  // Blur and saturation are left out of this estimate. White at 0.32 over a page channel of 200
  // gives about 218.
  return ui::alphaBlend(GlassStyle::of(context, tint).fill, pageColorOf(context));
}

std::optional<QColor> inkOn(const QColor& color, ui::Brightness wanted) {
  const ui::Brightness actual = AppTheme::isLightTile(color) ? ui::Brightness::light : ui::Brightness::dark;
  // The normal ink is taken to suit the wanted brightness. A light colour where dark is wanted
  // gets black at 0.87 instead.
  if (actual == wanted) return std::nullopt;
  return wanted == ui::Brightness::dark ? ui::atOpacity(Qt::black, 0.87) : QColor(Qt::white);
}

}  // namespace glass
