/*
 * Builds the deck screen's bottom bar from a state struct and forwards presses to the given
 * actions. The add button and the play pill are made once in the constructor; the chips and the
 * three-zone bar around them are made anew by sync when a value they show has changed. A change of
 * due count or of having cards only updates the pill in place. The bar also paints a backing
 * beneath its chips.
 */
#include "screens/cards/deck_bottom_bar.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "kit/glass_buttons.h"
#include "kit/three_zone_bar.h"
#include "screens/panes/players/sketch_audio.h"
#include "ui/theme.h"

namespace {

// The filled play pill: the play triangle, and the due count when cards are due.
class PlayPill : public ui::Pressable {
 public:
  explicit PlayPill(QWidget* parent) : ui::Pressable(parent) {}
  int due = 0;
  // The triangle alone, or the triangle and the count.
  QSize sizeHint() const override {
    if (due <= 0) return {44, 36};
    // The count starts 30 pixels in and keeps 12 spare after it: a 30-wide number gives 34 + 30 +
    // 12 = 76, while a 9-wide one would give 55 and is raised to 64.
    return {std::max(64, 34 + QFontMetrics(countFont()).horizontalAdvance(QString::number(due)) + 12), 36};
  }
  QFont countFont() const { return ui::fontOf(this, 14, QFont::Bold); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    QColor fill = colors.primary;
    if (!isEnabled()) fill = ui::atOpacity(fill, 0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (stateLayer() > 0) {
      p.setBrush(ui::atOpacity(colors.onPrimary, 0.12 * stateLayer()));
      p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    // Alone, the triangle is centred: in the 44-wide pill it runs from 16 to 28. With a count it
    // starts at 14 to leave room for the number.
    const double x = due > 0 ? 14 : (width() - 12) / 2.0;
    QPainterPath tri;
    tri.moveTo(x, height() / 2.0 - 7);
    tri.lineTo(x + 12, height() / 2.0);
    tri.lineTo(x, height() / 2.0 + 7);
    tri.closeSubpath();
    p.setBrush(colors.onPrimary);
    p.drawPath(tri);
    if (due > 0) {
      p.setFont(countFont());
      p.setPen(colors.onPrimary);
      p.drawText(QRectF(x + 16, 0, width() - x - 20, height()), Qt::AlignVCenter | Qt::AlignLeft,
                 QString::number(due));
    }
  }
};

}  // namespace

namespace deck_bottom_bar {

// Any value other than "shuffle" reads as deck order.
QString orderLabel(const QString& playOrder) {
  return playOrder == QStringLiteral("shuffle") ? QStringLiteral("Shuffled — click for deck order")
                                                : QStringLiteral("Deck order — click to shuffle");
}

// Any mode other than "off" and "timer" reads as the stopwatch; timerSecs matters only for the
// timer.
QString clockLabel(const QString& timerMode, int timerSecs) {
  if (timerMode == QStringLiteral("off")) return QStringLiteral("Session clock: off");
  if (timerMode == QStringLiteral("timer"))
    return QStringLiteral("Timer: ") + sketch_audio::formatClock(timerSecs);
  return QStringLiteral("Stopwatch on");
}

QString playTooltip(int dueCount) {
  if (dueCount <= 0) return QStringLiteral("Play");
  return QStringLiteral("Play · %1 due").arg(dueCount);
}

}  // namespace deck_bottom_bar

DeckBottomBar::DeckBottomBar(DeckBarActions actions, QWidget* parent)
    : ui::View(parent), actions_(std::move(actions)) {
  add_ = new BarAddButton(QStringLiteral("Add card"), this);
  add_->setAccessibleName(QStringLiteral("Add card"));
  add_->onPressed = [this] {
    if (actions_.onAdd) actions_.onAdd();
  };
  auto* play = new PlayPill(this);
  play->onPressed = [this] {
    if (actions_.onPlay) actions_.onPlay();
  };
  // The header knows the pill only as a Pressable. sync casts it back to PlayPill, so play_ must
  // not be given another type.
  play_ = play;
}

// The label is the chip's accessible name and its entry in chipLabels(), even when `shown` draws a
// shorter text. Entries are added in call order, so left chips must be made before right ones.
BarChipButton* DeckBottomBar::chip(const QString& label, const QString& tooltip, bool active,
                                   std::function<void()> action, const std::optional<QString>& shown) {
  auto* c = new BarChipButton(shown.value_or(label), tooltip, active, this);
  c->setAccessibleName(label);
  c->onPressed = std::move(action);
  c->show();
  labels_.append(label);
  return c;
}

void DeckBottomBar::sync(const DeckBarState& s) {
  // Compared before state_ is overwritten. dueCount and hasCards are left out on purpose of the
  // rebuild test, since the pill takes them without a new bar; a new field that a chip shows has
  // to be added here. synced_ forces the first build, so bar_ exists whenever this is true.
  const bool same = synced_ && s.viewOnly == state_.viewOnly && s.allCollapsed == state_.allCollapsed &&
                    s.playOrder == state_.playOrder && s.timerMode == state_.timerMode &&
                    s.timerSecs == state_.timerSecs;
  state_ = s;
  synced_ = true;
  auto* play = static_cast<PlayPill*>(play_);
  play->due = s.dueCount;
  play->setToolTip(deck_bottom_bar::playTooltip(s.dueCount));
  play->setAccessibleName(QStringLiteral("Play"));
  play->setEnabled(s.hasCards);
  play->update();
  // A pill that widens or narrows for its count moves the chips beside it.
  if (same && play->size() != play->sizeHint()) bar_->requestLayout();
  if (!same) {
    // The add button and the play pill outlive the bar that holds them.
    add_->setParent(this);
    play_->setParent(this);
    // Deletion waits for the event loop, so a chip in the old bar can finish the press that led to
    // this sync.
    if (bar_) bar_->deleteLater();
    bar_ = nullptr;
    left_.clear();
    right_.clear();
    labels_.clear();
    // Wraps a copy of the action, so that a chip whose action was not set does nothing when
    // pressed.
    const auto call = [](const std::function<void()>& f) {
      return [f] {
        if (f) f();
      };
    };
    // A view-only deck keeps just the collapse chip and the play pill.
    if (!s.viewOnly)
      left_.push_back(chip(QStringLiteral("AI cards (Gemini)"), QStringLiteral("AI cards (Gemini)"), false,
                           call(actions_.onAi), QStringLiteral("✦ AI")));
    const QString collapse = s.allCollapsed ? QStringLiteral("Expand all") : QStringLiteral("Collapse all");
    left_.push_back(chip(collapse, collapse, false, call(actions_.onCollapseAll)));
    if (!s.viewOnly) {
      const QString order = deck_bottom_bar::orderLabel(s.playOrder);
      left_.push_back(
          chip(order, order, s.playOrder == QStringLiteral("shuffle"), call(actions_.onToggleOrder)));
      const QString clock = deck_bottom_bar::clockLabel(s.timerMode, s.timerSecs);
      right_.push_back(chip(clock, clock, s.timerMode != QStringLiteral("off"), call(actions_.onClock)));
    }
    right_.push_back(play_);
    if (!s.viewOnly)
      right_.push_back(chip(QStringLiteral("Deck settings"), QStringLiteral("Deck settings"), false,
                            call(actions_.onSettings)));
    ThreeZoneConfig config;
    for (QWidget* w : left_) config.left.append(ZoneItem{.widget = w});
    if (!s.viewOnly) config.centre = {ZoneItem{.widget = add_, .keep = true}};
    for (QWidget* w : right_) config.right.append(ZoneItem{.widget = w, .keep = w == play_});
    config.itemGap = kGap;
    bar_ = new ThreeZoneBar(std::move(config), this);
    bar_->show();
  }
  // In a view-only deck the add button is in no zone but still a child of this view, so it has to
  // be hidden. Otherwise this shows it again after setParent hid it.
  add_->setVisible(!s.viewOnly);
  requestLayout();
}

QStringList DeckBottomBar::chipLabels() const { return labels_; }

void DeckBottomBar::layoutChildren() {
  // At width 400 the bar gets 388 from x = 6; below 12 the width stops at zero instead of going
  // negative.
  if (bar_) bar_->setGeometry(QRect(kGap, 0, std::max(0, width() - 2 * kGap), height()));
}

void DeckBottomBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::Theme::of(this).colors.surface);
  for (const std::vector<QWidget*>* zone : {&left_, &right_})
    for (QWidget* item : *zone) {
      // The play pill sits in right_ but paints its own fill.
      if (item == play_ || !item->isVisible()) continue;
      // The items lie inside the inner bar, so their position is mapped to this view's coordinates
      // before drawing.
      const QRectF r =
          QRectF(QRect(item->mapTo(this, QPoint()), item->size())).adjusted(0.5, 0.5, -0.5, -0.5);
      // Half the shorter side gives round ends: an 80 x 36 chip, inset to 79 x 35, gets a radius
      // of 17.5.
      p.drawRoundedRect(r, std::min(r.height(), r.width()) / 2, std::min(r.height(), r.width()) / 2);
    }
}
