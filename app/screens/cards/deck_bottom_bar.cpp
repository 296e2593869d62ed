#include "screens/cards/deck_bottom_bar.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "kit/glass_buttons.h"
#include "screens/panes/sketch_audio.h"
#include "ui/theme.h"

namespace {

// The filled play pill: the play triangle, and the due count when cards are due.
class PlayPill : public ui::Pressable {
 public:
  explicit PlayPill(QWidget* parent) : ui::Pressable(parent) {}
  int due = 0;
  QSize sizeHint() const override { return {due > 0 ? 64 : 44, 36}; }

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
    const double x = due > 0 ? 14 : (width() - 12) / 2.0;
    QPainterPath tri;
    tri.moveTo(x, height() / 2.0 - 7);
    tri.lineTo(x + 12, height() / 2.0);
    tri.lineTo(x, height() / 2.0 + 7);
    tri.closeSubpath();
    p.setBrush(colors.onPrimary);
    p.drawPath(tri);
    if (due > 0) {
      QFont f;
      f.setPixelSize(14);
      f.setWeight(QFont::Bold);
      p.setFont(f);
      p.setPen(colors.onPrimary);
      p.drawText(QRectF(x + 16, 0, width() - x - 20, height()), Qt::AlignVCenter | Qt::AlignLeft,
                 QString::number(due));
    }
  }
};

int widthOf(const QWidget* w) { return w->sizeHint().width(); }

}  // namespace

namespace deck_bottom_bar {

QString orderLabel(const QString& playOrder) {
  return playOrder == QStringLiteral("shuffle") ? QStringLiteral("Shuffled — tap for deck order")
                                                : QStringLiteral("Deck order — tap to shuffle");
}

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

Zones layoutZones(int w, const std::vector<int>& leftWidths, int centreWidth,
                  const std::vector<int>& rightWidths, int gap) {
  Zones z;
  int x = gap;
  for (const int width : leftWidths) {
    z.left.push_back(x);
    x += width + gap;
  }
  const int leftEnd = x;
  int r = w - gap;
  std::vector<int> right(rightWidths.size());
  for (size_t i = rightWidths.size(); i-- > 0;) {
    r -= rightWidths[i];
    right[i] = r;
    r -= gap;
  }
  z.right = right;
  const int rightStart = r + gap;
  const int centred = (w - centreWidth) / 2;
  z.centre = std::clamp(centred, leftEnd, std::max(leftEnd, rightStart - gap - centreWidth));
  return z;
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
  play_ = play;
}

BarChipButton* DeckBottomBar::chip(const QString& label, const QString& tooltip, bool active,
                                   std::function<void()> action) {
  auto* c = new BarChipButton(label, tooltip, active, this);
  c->setAccessibleName(label);
  c->onPressed = std::move(action);
  c->show();
  labels_.append(label);
  return c;
}

void DeckBottomBar::sync(const DeckBarState& s) {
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
  play->resize(play->sizeHint());
  play->update();
  add_->setVisible(!s.viewOnly);
  if (!same) {
    for (QWidget* w : left_) w->deleteLater();
    for (QWidget* w : right_)
      if (w != play_) w->deleteLater();
    left_.clear();
    right_.clear();
    labels_.clear();
    const auto call = [](const std::function<void()>& f) {
      return [f] {
        if (f) f();
      };
    };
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
  }
  requestLayout();
}

QStringList DeckBottomBar::chipLabels() const { return labels_; }

void DeckBottomBar::layoutChildren() {
  std::vector<int> lw, rw;
  for (QWidget* w : left_) lw.push_back(widthOf(w));
  for (QWidget* w : right_) rw.push_back(widthOf(w));
  const auto z = deck_bottom_bar::layoutZones(width(), lw, widthOf(add_), rw, kGap);
  for (size_t i = 0; i < left_.size(); ++i) {
    const QSize size = left_[i]->sizeHint();
    left_[i]->setGeometry(z.left[i], (height() - size.height()) / 2, size.width(), size.height());
  }
  for (size_t i = 0; i < right_.size(); ++i) {
    const QSize size = right_[i]->sizeHint();
    right_[i]->setGeometry(z.right[i], (height() - size.height()) / 2, size.width(), size.height());
  }
  const QSize add = add_->sizeHint();
  add_->setGeometry(z.centre, (height() - add.height()) / 2, add.width(), add.height());
}
