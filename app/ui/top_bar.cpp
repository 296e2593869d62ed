/*
 * Lays out and paints a bar with an optional leading button, a title and actions at the right end.
 * The leading button is no widget but a square that paintEvent draws and a tap recognizer tests,
 * both through leadingRect. Actions are child widgets placed by layoutChildren, and paintEvent
 * reads the first one's geometry to know where the title must end.
 */
#include "ui/top_bar.h"

#include <QPainter>
#include <cmath>

#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

namespace ui {

TopBar::TopBar(QString title, QWidget* parent) : View(parent), title_(std::move(title)) {
  auto* tap = (new GestureDetector(this))->add(std::make_unique<TapGestureRecognizer>());
  tap->onTapUp = [this](const PointerEvent& e) {
    if (onLeading && leadingRect().contains(e.localPosition(this))) onLeading();
  };
}

void TopBar::setTitle(QString title) {
  title_ = std::move(title);
  update();
}

void TopBar::setLeading(Leading leading) {
  leading_ = leading;
  requestLayout();
  update();
}

void TopBar::addAction(QWidget* action) {
  action->setParent(this);
  action->show();
  actions_.push_back(action);
  requestLayout();
}

QSize TopBar::sizeHint() const { return QSize(360, int(std::ceil(Theme::of(this).bar.height))); }

QRectF TopBar::leadingRect() const {
  if (leading_ == Leading::none) return {};
  // As wide as the bar is high, so at height 56 with a titleSpacing of 16 the title starts at 72.
  return QRectF(0, 0, height(), height());
}

double TopBar::titleLeft() const {
  const double spacing = Theme::of(this).bar.titleSpacing;
  return leading_ == Leading::none ? spacing : leadingRect().right() + spacing;
}

bool TopBar::hasGlyphFont() const {
  const QString& family = Theme::of(this).bar.glyphFamily;
  // Qt silently substitutes another font for a missing family, so the family it resolved is
  // compared with the one asked for.
  return !family.isEmpty() && QFontInfo(QFont(family)).family() == family;
}

QString TopBar::glyph() const {
  const BarStyle& s = Theme::of(this).bar;
  // The bar style's icon font when it is there, else plain symbols.
  const bool font = hasGlyphFont();
  switch (leading_) {
    case Leading::back:
      return font && !s.backGlyph.isNull() ? QString(s.backGlyph) : QStringLiteral("←");
    case Leading::close:
      return font && !s.closeGlyph.isNull() ? QString(s.closeGlyph) : QStringLiteral("✕");
    case Leading::drawer:
      return font && !s.drawerGlyph.isNull() ? QString(s.drawerGlyph) : QStringLiteral("☰");
    case Leading::none:
      break;
  }
  return {};
}

void TopBar::layoutChildren() {
  const BarStyle& s = Theme::of(this).bar;
  double x = width() - s.actionGap;
  // Works from the right edge backwards, so the action added last ends up rightmost and the first
  // one leftmost.
  for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) {
    const QSize hint = (*it)->sizeHint();
    x -= hint.width();
    (*it)->setGeometry(QRectF(x, (height() - hint.height()) / 2.0, hint.width(), hint.height()).toRect());
  }
}

void TopBar::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::of(this);
  const BarStyle& s = theme.bar;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), s.background.isValid() ? s.background : theme.colors.surface);
  const QColor ink = s.foreground.isValid() ? s.foreground : theme.colors.onSurface;
  if (leading_ != Leading::none) {
    QFont font = hasGlyphFont() ? QFont(s.glyphFamily) : theme.text.labelLarge.font();
    font.setPixelSize(qRound(leading_ == Leading::back ? s.backGlyphSize : s.iconSize));
    p.setFont(font);
    p.setPen(s.iconColor.isValid() ? s.iconColor : ink);
    p.drawText(leadingRect(), Qt::AlignCenter, glyph());
  }
  double right = width() - s.actionGap;
  // The first action is the leftmost, so its left edge bounds the title.
  if (!actions_.empty()) right = actions_.front()->geometry().left();
  p.setPen(ink);
  p.setFont(theme.text.titleLarge.font());
  // The width stops at 0 when the actions reach past the title's start; longer titles are cut with
  // an ellipsis.
  const QRectF titleBox(titleLeft(), 0, std::max(0.0, right - titleLeft()), height());
  p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(p.font()).elidedText(title_, Qt::ElideRight, titleBox.width()));
}

}  // namespace ui
