/*
 * Turns a deck's levels into coloured buttons and reports a press as the index of its level.
 * sync() replaces the buttons with new ones in level order, so a button's place in buttons_ is the
 * index it passes to onRate. It then requests a layout, where layoutChildren() centres the buttons
 * or shrinks them to fit.
 */
#include "screens/cards/rating_row.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <algorithm>

#include "kit/glass_buttons.h"
#include "screens/cards/deck_settings.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

class RatingButton : public ui::Button {
 public:
  // The base is initialised first, so it reads label before label_ moves it out. label_ stays
  // without the check mark, for the accessible name and for measuring.
  RatingButton(QString label, QColor colour, bool current, QWidget* parent)
      : ui::Button(Variant::Text, current ? QStringLiteral("✓ ") + label : label, {}, parent),
        label_(std::move(label)),
        colour_(colour),
        current_(current) {
    setAccessibleName(label_);
  }
  QSize sizeHint() const override {
    // The check mark is not in the measured text, so the current level gets 18 px more.
    return {int(QFontMetricsF(labelFont()).horizontalAdvance(label_)) + (current_ ? 46 : 28), 40};
  }

 protected:
  // A stadium in the rating's colour with a white label; the current rating is ringed.
  std::optional<ui::ButtonStyle> ownStyle() const override {
    ui::ButtonStyle s;
    s.background = colour_;
    s.disabledBackground = ui::atOpacity(colour_, 0.4);
    if (current_) s.side = ui::BorderSide{ui::Theme::of(this).colors.onSurface, 2.5};
    s.foreground = Qt::white;
    s.disabledForeground = Qt::white;
    s.overlay = QColor(255, 255, 255, 40);
    s.label = glass_buttons::textOf(labelFont());
    s.inset = QMarginsF(1, 1, 1, 1);
    s.height = 38;
    s.horizontalPadding = 10;
    return s;
  }

 private:
  QFont labelFont() const {
    QFont f = ui::fontOf(this, 14, QFont::DemiBold);
    return f;
  }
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
  // Deleted later, as onRate may lead back here while the pressed button's handler still runs.
  // Clearing the list keeps the old buttons out of the layout.
  for (ui::Pressable* b : buttons_) b->deleteLater();
  buttons_.clear();
  levels_ = levels;
  const int n = int(levels.size());
  const QColor primary = ui::Theme::of(this).colors.primary;
  for (int i = 0; i < n; ++i) {
    const bool current = levels[i].key == currentKey;
    auto* b = new RatingButton(levels[i].label, deck_settings::difficultyColor(i, n, primary), current, this);
    b->setToolTip(tooltipOf(levels[i], current));
    // A click leaves the keys with the session, so that Space turns the next card rather than rating it.
    b->setFocusPolicy(Qt::TabFocus);
    b->setEnabled(enabled);
    b->onPressed = [this, i] {
      if (onRate) onRate(i);
    };
    // A child added to a parent already on screen stays hidden until shown.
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
  // Widths of 60, 70 and 80 with two gaps make 226: in a width of 400 the row starts at 87; in 200
  // the scale is 184 / 226 and it starts at 8.
  double x = (width() - total * scale) / 2;
  for (ui::Pressable* b : buttons_) {
    const double w = b->sizeHint().width() * scale;
    b->setGeometry(QRectF(x, (height() - 40) / 2.0, w, 40).toRect());
    x += w + gap * scale;
  }
}
