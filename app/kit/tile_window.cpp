/*
 * Paints the background of a tile window and its top bar, plus a shadow band. For the lucid key
 * the surface and the bar create child layers in their constructors, keep them at full size in
 * layoutChildren and paint nothing themselves; for other keys there are no layers and paintEvent
 * fills a flat colour. The shadow is a separate widget that follows another one through an event
 * filter.
 */
#include "kit/tile_window.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include "kit/backdrop.h"
#include "ui/scope.h"
#include "ui/theme.h"

std::optional<TileWindowScope> TileWindowScope::maybeOf(const QWidget* context) {
  const auto* scope = ui::Scope<TileWindowScope>::maybeOf(context);
  return scope ? std::optional(scope->value()) : std::nullopt;
}

void TileWindowScope::provide(QWidget* owner, const TileWindowScope& scope) {
  // Skips the work when the owner already sees an equal scope, be it its own or one from further
  // up.
  if (const auto existing = maybeOf(owner); existing && *existing == scope) return;
  ui::Scope<TileWindowScope>::provide(owner, scope);
}

namespace {

// A box filled with one colour over what lies below.
class Wash : public QWidget {
 public:
  Wash(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

}  // namespace

TileWindowSurface::TileWindowSurface(AppThemeKey key, std::optional<QColor> tile, QWidget* parent)
    : View(parent), key_(key), tile_(tile) {
  if (key_ != AppThemeKey::lucid) return;
  frost_ = new FrostedBackdrop(key_, 22, this);
  // Created after the frost because later siblings stack on top; the other way round the frost
  // would cover the wash.
  washLayer_ = new Wash(wash(), this);
}

QColor TileWindowSurface::wash() const {
  return tile_ ? ui::atOpacity(*tile_, 0.42) : ui::atOpacity(Qt::white, 0.06);
}

void TileWindowSurface::layoutChildren() {
  if (frost_) frost_->setGeometry(rect());
  if (washLayer_) washLayer_->setGeometry(rect());
}

void TileWindowSurface::paintEvent(QPaintEvent*) {
  if (!frost_) QPainter(this).fillRect(rect(), AppTheme::tileBodyColor(key_, tile_));
}

TileWindowBar::TileWindowBar(AppThemeKey key, QWidget* parent) : View(parent), key_(key) {
  if (key_ != AppThemeKey::lucid) return;
  frost_ =
      new TileFrost(key_, 34, new Wash(ui::atOpacity(AppTheme::tileBarColor(key_), 0.34), nullptr), this);
}

void TileWindowBar::layoutChildren() {
  if (frost_) frost_->setGeometry(rect());
}

void TileWindowBar::paintEvent(QPaintEvent*) {
  if (!frost_) QPainter(this).fillRect(rect(), AppTheme::tileBarColor(key_));
}

TileWindowBarShadow::TileWindowBarShadow(double strength, QWidget* parent)
    : QWidget(parent), strength_(strength) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TileWindowBarShadow::setStrength(double strength) {
  if (strength == strength_) return;
  strength_ = strength;
  update();
}

TileWindowBarShadow* TileWindowBarShadow::under(QWidget* child, double strength) {
  // The band becomes a sibling of the child, so the child needs its parent before this call, and
  // its x and y can be used unchanged. Raising the band keeps it above the child it shades.
  auto* band = new TileWindowBarShadow(strength, child->parentWidget());
  band->setGeometry(child->x(), child->y(), child->width(), kBandHeight);
  band->raise();
  band->show();
  child->installEventFilter(band);
  return band;
}

bool TileWindowBarShadow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
    const auto* child = static_cast<QWidget*>(watched);
    setGeometry(child->x(), child->y(), child->width(), kBandHeight);
  }
  // The base filter returns false, so the child still receives its own move and resize events.
  return QWidget::eventFilter(watched, event);
}

void TileWindowBarShadow::paintEvent(QPaintEvent*) {
  if (strength_ <= 0) return;
  // At full strength the top edge has an opacity of 0.5 in dark themes and 0.26 in light ones. The
  // stops scale along: at 30 % of the height a light theme is down to 0.13.
  const double scale = strength_ * (ui::Theme::of(this).dark ? 0.5 : 0.26);
  QLinearGradient g(0, 0, 0, height());
  for (const auto& [at, opacity] : {std::pair{0.0, 1.0}, {0.3, 0.5}, {0.65, 0.16}, {1.0, 0.0}})
    g.setColorAt(at, ui::atOpacity(Qt::black, opacity * scale));
  QPainter(this).fillRect(rect(), g);
}
