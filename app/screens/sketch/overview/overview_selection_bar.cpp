/*
 * Puts a close button at the left, the action buttons against the right edge and the count painted
 * between them. The buttons and the count are fixed in the constructor, so another selection needs
 * a new bar. Painting reads the buttons' geometry and so relies on layoutChildren() having placed
 * them.
 */
#include "screens/sketch/overview/overview_selection_bar.h"

#include <QtGui/QPainter>

#include "kit/glass_buttons.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr char16_t kCloseGlyph = icons::close;
constexpr int kButton = 40;

BarChipButton* glyphButton(char16_t glyph, const QString& tip, QWidget* parent) {
  auto* button = new BarChipButton(QString(QChar(glyph)), tip, false, parent);
  QFont font(icons::family());
  font.setPixelSize(20);
  button->font = font;
  button->size = QSize(kButton, kButton);
  return button;
}

}  // namespace

OverviewSelectionBar::OverviewSelectionBar(std::vector<Action> actions, int count,
                                           std::function<void()> onClose, QWidget* parent)
    : ui::View(parent), count_(count) {
  close_ = glyphButton(kCloseGlyph, QStringLiteral("Cancel"), this);
  close_->onPressed = std::move(onClose);
  for (Action& action : actions) {
    BarChipButton* button = glyphButton(action.look.glyph, action.look.label, this);
    // Only the callback is moved out of the action; its look stays intact for the next line.
    if (action.look.enabled) button->onPressed = std::move(action.onPressed);
    button->setEnabled(action.look.enabled);
    buttons_.push_back(button);
  }
}

void OverviewSelectionBar::layoutChildren() {
  const int top = (height() - kButton) / 2;
  close_->setGeometry(2, top, kButton, kButton);
  int x = width() - 2;
  // Placed from the last to the first, so that they read in list order from left to right: in a
  // bar 320 wide the last button starts at 278 and the one before it at 234.
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    x -= kButton;
    (*it)->setGeometry(x, top, kButton, kButton);
    x -= 4;
  }
}

void OverviewSelectionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.setPen(Qt::NoPen);
  p.setBrush(colors.secondaryContainer.isValid() ? colors.secondaryContainer : colors.surfaceVariant);
  p.drawRoundedRect(QRectF(rect()), 14, 14);
  p.setFont(ui::fontOf(this, 16, QFont::DemiBold));
  p.setPen(colors.onSecondaryContainer.isValid() ? colors.onSecondaryContainer : colors.onSurface);
  const double left = close_->geometry().right() + 8;
  const double right = buttons_.empty() ? width() - 4 : buttons_.front()->x() - 4;
  // The width is held at 0 when a narrow bar leaves no room between the buttons.
  p.drawText(QRectF(left, 0, std::max(0.0, right - left), height()), Qt::AlignVCenter | Qt::TextSingleLine,
             QString::number(count_));
}
