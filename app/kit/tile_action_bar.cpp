/*
 * Lays out and paints a bar whose cancel button stands at the left, whose action buttons pack from
 * the right, and whose count is drawn in the space between them. The size and gap come from one
 * pure function of the action count and width. Painting reads the buttons' geometry, so the
 * count's room follows from the last layout.
 */
#include "kit/tile_action_bar.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "kit/tile_buttons.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

const QColor kBarGold(0xFFDAA227);
const QColor kBarInk(0, 0, 0, 222);
constexpr double kFullButton = 44;
constexpr double kLeastButton = 32;
constexpr double kFullGap = 6;
constexpr double kCancelAndCount = 78;
constexpr double kBarEnd = 4;

TileIconButton* barButton(char16_t icon, const QString& label, QWidget* parent) {
  auto* button = new TileIconButton(icon, label, parent);
  button->setIconColor(kBarInk);
  return button;
}

}  // namespace

TileActionBar::TileActionBar(std::vector<TileAction> actions, int count, std::function<void()> onCancel,
                             QWidget* parent, const QString& cancelLabel)
    : View(parent), actions_(std::move(actions)), count_(count) {
  cancel_ = barButton(icons::close, cancelLabel, this);
  cancel_->onPressed = std::move(onCancel);
  // This walks the member, since the parameter has been moved from. Each action adds one button,
  // so buttons_[i] belongs to actions_[i], which the lookup by label relies on.
  for (const TileAction& action : actions_) {
    TileIconButton* button = barButton(action.icon, action.label, this);
    button->onPressed = action.onPressed;
    button->setEnabled(bool(action.onPressed));
    buttons_.push_back(button);
  }
}

void TileActionBar::setCount(int count) {
  if (count == count_) return;
  count_ = count;
  update();
}

TileIconButton* TileActionBar::button(const QString& label) const {
  for (qsizetype i = 0; i < qsizetype(actions_.size()); ++i)
    if (actions_[i].label == label) return buttons_[i];
  return nullptr;
}

void TileActionBar::layoutChildren() {
  const doc_tile::BarMetrics m = doc_tile::actionBarMetrics(int(actions_.size()), width());
  const int s = int(m.buttonSize);
  const int top = (height() - s) / 2;
  cancel_->setGeometry(0, top, std::max(s, 44), s);
  cancel_->setIconSize(m.buttonSize / 2);
  // x keeps the fractional size and each position is rounded by itself, so errors don't add up.
  // Three actions at width 200 get 39.33 px each: drawn 39 wide at 157, 117 and 78.
  double x = width() - kBarEnd;
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    x -= m.buttonSize;
    (*it)->setGeometry(int(std::round(x)), top, s, s);
    (*it)->setIconSize(m.buttonSize / 2);
    x -= m.gap;
  }
}

void TileActionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBarGold);
  p.drawRoundedRect(QRectF(rect()), 14, 14);
  p.setPen(kBarInk);
  p.setFont(ui::fontOf(this, 16, QFont::DemiBold));
  const double left = cancel_->geometry().right() + 4;
  // In that layout the count runs from 47 to 74. Where the buttons reach further left, the room is
  // held at 0, never negative.
  const double right = buttons_.empty() ? width() - kBarEnd : buttons_.front()->x() - 4;
  const QFontMetricsF fm(p.font());
  p.drawText(QRectF(left, 0, std::max(0.0, right - left), height()), Qt::AlignVCenter | Qt::TextSingleLine,
             fm.elidedText(QString::number(count_), Qt::ElideRight, std::max(0.0, right - left)));
}

doc_tile::BarMetrics doc_tile::actionBarMetrics(int n, double width) {
  if (n <= 0) return {kFullButton, 0};
  if (width >= kFullButton * n + kCancelAndCount + kFullGap * (n - 1) + kBarEnd)
    return {kFullButton, kFullGap};
  // Three actions need 226 px with full gaps and 214 with none. Width 220 gives gaps of 3, width
  // 190 gives buttons of 36, and below 178 they stay at 32 and move into the count's room.
  const double tight = kFullButton * n + kCancelAndCount + kBarEnd;
  if (width < tight)
    return {std::clamp((width - kCancelAndCount - kBarEnd) / n, kLeastButton, kFullButton), 0};
  if (n == 1) return {kFullButton, 0};
  return {kFullButton, std::clamp((width - tight) / (n - 1), 0.0, kFullGap)};
}
