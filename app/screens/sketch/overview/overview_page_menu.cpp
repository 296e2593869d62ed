/*
 * Shows a page's menu as a popup card beside its anchor and turns the row pressed into the result
 * of a future. A pressed row closes the card with its id, and the callback given to the overlay
 * closes it without a value. Both ways end in the card's onClose, which removes the overlay entry
 * and completes the future. The card's size hint comes from its rows, and show() needs it to
 * choose the position.
 */
#include "screens/sketch/overview/overview_page_menu.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <algorithm>
#include <memory>

#include "ui/icons.h"
#include "ui/overlay.h"
#include "ui/theme.h"

namespace {

constexpr int kIcon = 18;
constexpr int kIconGap = 10;
constexpr int kSide = 14;

QFont rowFont(const QWidget* w) { return ui::fontOf(w, 14); }

class PageMenuCard : public ui::PopupCard {
 public:
  explicit PageMenuCard(const std::vector<overview_model::MenuItem>& items)
      : ui::PopupCard(nullptr, &ui::Theme::popupMenu) {
    for (const overview_model::MenuItem& item : items) {
      auto* row = new OverviewMenuRow(item, this);
      // The id is captured by value, because item refers to the caller's list, which need not live
      // as long as the card.
      row->onPressed = [this, id = item.id] { close(id); };
      rows_.push_back(row);
    }
  }
  QSize sizeHint() const override {
    const QMarginsF pad = surface().padding;
    int w = int(surface().width);
    // The theme's width is a minimum: one long label widens the card, and layoutChildren() gives
    // every row that common width.
    for (const OverviewMenuRow* row : rows_) w = std::max(w, row->sizeHint().width());
    return {w + int(pad.left() + pad.right()),
            int(rows_.size()) * OverviewMenuRow::kHeight + int(pad.top() + pad.bottom())};
  }

 protected:
  void layoutChildren() override {
    const QMarginsF pad = surface().padding;
    for (size_t i = 0; i < rows_.size(); ++i)
      rows_[i]->setGeometry(int(pad.left()), int(pad.top()) + int(i) * OverviewMenuRow::kHeight,
                            width() - int(pad.left() + pad.right()), OverviewMenuRow::kHeight);
  }

 private:
  std::vector<OverviewMenuRow*> rows_;
};

}  // namespace

OverviewMenuRow::OverviewMenuRow(overview_model::MenuItem item, QWidget* parent)
    : ui::Pressable(parent), item_(std::move(item)) {
  setAccessibleName(item_.label);
}

QSize OverviewMenuRow::sizeHint() const {
  const int text = QFontMetrics(rowFont(this)).horizontalAdvance(item_.label);
  return {kSide + kIcon + kIconGap + text + kSide, kHeight};
}

void OverviewMenuRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const QColor ink = item_.destructive ? colors.error : colors.onSurface;
  if (stateLayer() > 0) p.fillRect(rect(), ui::atOpacity(colors.onSurface, 0.08 * stateLayer()));
  QFont glyph(icons::family());
  glyph.setPixelSize(kIcon);
  p.setFont(glyph);
  p.setPen(ink);
  const QRectF icon(kSide, (height() - kIcon) / 2.0, kIcon, kIcon);
  p.drawText(icon, Qt::AlignCenter, QString(QChar(item_.glyph)));
  p.setFont(rowFont(this));
  p.drawText(QRectF(icon.right() + kIconGap, 0, width() - icon.right() - kIconGap - kSide, height()),
             Qt::AlignVCenter | Qt::AlignLeft, item_.label);
}

namespace overview_page_menu {

ui::RouteFuture show(QWidget* anchor, const std::vector<overview_model::MenuItem>& items) {
  auto result = std::make_shared<ui::RouteFuture::State>();
  auto* card = new PageMenuCard(items);
  QPointer<PageMenuCard> live(card);
  // Held weakly in onClose below, so that the card's own callback does not keep the overlay entry
  // alive.
  const std::weak_ptr<ui::OverlayEntry> entry =
      ui::Overlay::of(anchor).insertModal(card, Qt::transparent, [live] {
        if (live) live->close();
      });
  card->onClose = [result, entry](const QVariant& value) {
    if (const auto mounted = entry.lock()) mounted->remove();
    // A second close finds the future done and leaves the first result in place.
    if (!result->done) ui::RouteFuture::complete(result, value);
  };
  // Below the button, or above it when the window has no room there.
  const QWidget* window = anchor->window();
  const QSize size = card->sizeHint();
  QPoint at = anchor->mapTo(window, QPoint(0, anchor->height()));
  // In a window 600 high, a card of 160 under a button spanning 500 to 530 would end at 690, so it
  // goes above, at 500 - 160 = 340.
  if (at.y() + size.height() > window->height()) at.setY(anchor->mapTo(window, QPoint()).y() - size.height());
  // The inner max keeps the upper bound from falling below 0 when the card is wider than the
  // window; std::clamp is undefined for reversed bounds.
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - size.width())));
  at.setY(std::max(0, at.y()));
  card->setGeometry(QRect(at, size));
  return ui::RouteFuture(result);
}

}  // namespace overview_page_menu
