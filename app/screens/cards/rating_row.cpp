#include "screens/cards/rating_row.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "screens/cards/deck_settings.h"
#include "ui/pressable.h"
#include "ui/theme.h"

namespace {

class RatingButton : public ui::Pressable {
 public:
  RatingButton(QString label, QColor colour, bool current, QWidget* parent)
      : ui::Pressable(parent), label_(std::move(label)), colour_(colour), current_(current) {
    setAccessibleName(label_);
  }
  QSize sizeHint() const override {
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return {int(QFontMetricsF(f).horizontalAdvance(label_)) + (current_ ? 46 : 28), 40};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour_;
    if (!isEnabled()) fill = ui::atOpacity(fill, 0.4);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(current_ ? QPen(ui::Theme::of(this).colors.onSurface, 2.5) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (stateLayer() > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, int(40 * stateLayer())));
      p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, current_ ? QStringLiteral("✓ ") + label_ : label_);
  }

 private:
  QString label_;
  QColor colour_;
  bool current_;
};

}  // namespace

RatingRow::RatingRow(QWidget* parent) : ui::View(parent) {}

QString RatingRow::tooltipOf(const Difficulty& level, bool current) {
  const QString when = deck_settings::intervalLabel(level.days);
  return current ? QStringLiteral("Current rating · ") + when : when;
}

void RatingRow::sync(const QList<Difficulty>& levels, const QString& currentKey, bool enabled) {
  for (ui::Pressable* b : buttons_) b->deleteLater();
  buttons_.clear();
  levels_ = levels;
  const int n = int(levels.size());
  const QColor primary = ui::Theme::of(this).colors.primary;
  for (int i = 0; i < n; ++i) {
    const bool current = levels[i].key == currentKey;
    auto* b = new RatingButton(levels[i].label, deck_settings::difficultyColor(i, n, primary), current, this);
    b->setToolTip(tooltipOf(levels[i], current));
    b->setEnabled(enabled);
    b->onPressed = [this, i] {
      if (onRate) onRate(i);
    };
    b->show();
    buttons_.append(b);
  }
  requestLayout();
}

void RatingRow::layoutChildren() {
  const int gap = 8;
  int total = 0;
  for (ui::Pressable* b : buttons_) total += b->sizeHint().width();
  total += gap * std::max<qsizetype>(0, buttons_.size() - 1);
  // The row is scaled down as a whole when it does not fit.
  const double scale = total > width() - 16 && total > 0 ? double(width() - 16) / total : 1.0;
  double x = (width() - total * scale) / 2;
  for (ui::Pressable* b : buttons_) {
    const double w = b->sizeHint().width() * scale;
    b->setGeometry(QRectF(x, (height() - 40) / 2.0, w, 40).toRect());
    x += w + gap * scale;
  }
}
