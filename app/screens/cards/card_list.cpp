/*
 * Shows a deck as a scrolling column but builds row widgets only near the viewport. placeRows()
 * does the work: it walks all cards, adds up heights that are real, remembered or estimated,
 * creates and drops rows, and sizes the content. New cards, padding, footer, layout and scrolling
 * lead to it, with placing_ barring re-entry. A drag moves one row freely through dragId_,
 * dragStartY_ and dragDy_, and its end reports the new position through onReorder without changing
 * cards_.
 */
#include "screens/cards/card_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QtGui/QPainter>

#include "kit/scroll_behavior.h"
#include "ui/scroll_view.h"

namespace {

// The rows' surface; under a dragged row it paints the row's shadow, which
// grows with the lift.
class ListContent : public QWidget {
 public:
  explicit ListContent(QWidget* parent) : QWidget(parent) {}
  QSize sizeHint() const override { return {width(), extent}; }
  int extent = 0;
  QRectF lifted;  // the dragged row's box; empty for none
  double lift = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (lifted.isEmpty() || lift <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Four boxes from the widest to the narrowest overlap, so the shadow is darkest next to the
    // row. At full lift they spread by 12, 9, 6 and 3, all shifted down by 6.
    for (int i = 4; i >= 1; --i) {
      const double spread = i * 3 * lift;
      p.setBrush(QColor(0, 0, 0, int(16 * lift)));
      p.drawRoundedRect(lifted.adjusted(-spread, -spread + 6 * lift, spread, spread + 6 * lift), 14 + spread,
                        14 + spread);
    }
  }
};

}  // namespace

CardList::CardList(QWidget* parent)
    : ui::View(parent),
      scroll_(new ui::ScrollView(ui::ScrollAxis::Vertical, this)),
      content_(new ListContent(nullptr)) {
  scroll_->setPhysics(DocPagePhysics::topLevel());
  // Fingers pan the list; the mouse holds and drags rows, and its wheel scrolls.
  scroll_->setDragDevices({ui::PointerDevice::Touch});
  scroll_->setContent(content_);
  keep(scroll_->changes().listen([this] {
    if (!placing_) placeRows();
  }));
  keep(lift_.listen([this] { syncShadow(); }));
}

double CardList::lift() const { return lift_.value(); }

void CardList::syncShadow() {
  auto* content = static_cast<ListContent*>(content_);
  // liftedId_ outlasts dragId_, which lets the shadow fade at the right row after the drag has
  // ended. A row no longer built gives an empty box and no shadow.
  const CardRow* row = rows_.value(liftedId_);
  content->lifted = row ? QRectF(row->geometry()) : QRectF();
  content->lift = lift_.value();
  content->update();
}

void CardList::setCards(const QList<CardData>& cards) {
  cards_ = cards;
  // The built rows are few and the cards many: each row looks for its card rather than hashing every id.
  const auto shown = [this](const QString& id) {
    return std::any_of(cards_.cbegin(), cards_.cend(), [&](const CardData& card) { return card.id == id; });
  };
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (!shown(it.key())) {
      // Deleted later rather than at once, as the call may have come from one of the row's own
      // handlers.
      it.value()->deleteLater();
      it.value()->hide();
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  for (const CardData& card : std::as_const(cards_))
    if (CardRow* row = rows_.value(card.id)) row->setInputs(inputsFor(card));
  placeRows();
}

void CardList::setPadding(double top, double bottom) {
  topPad_ = top;
  bottomPad_ = bottom;
  placeRows();
}

// Only stores the set and forgets outdated heights; the rows are placed again by a later call such
// as setCards().
void CardList::setCollapsed(QSet<QString> collapsed) {
  // A row that changed its kind is measured again.
  for (const QString& id : collapsed_)
    if (!collapsed.contains(id)) measured_.remove(id);
  for (const QString& id : collapsed)
    if (!collapsed_.contains(id)) measured_.remove(id);
  collapsed_ = std::move(collapsed);
}

void CardList::setFooter(QWidget* footer) {
  // Without this, passing the current footer again would delete the very widget about to be shown.
  // The list owns its footer, and null removes it.
  if (footer == footer_) return;
  delete footer_;
  footer_ = footer;
  if (footer_) {
    footer_->setParent(content_);
    footer_->show();
  }
  placeRows();
}

void CardList::layoutChildren() {
  scroll_->setGeometry(rect());
  placeRows();
}

// A built row knows its height, a dropped one left it in measured_, and a card not yet seen gets
// an estimate. Offsets are therefore approximate until the rows before them have been built.
double CardList::heightOf(const CardData& card) const {
  if (const CardRow* row = rows_.value(card.id)) return row->preferredHeight();
  if (const auto it = measured_.find(card.id); it != measured_.end()) return it.value();
  return collapsed_.contains(card.id) ? kCollapsedEstimate : kEstimate;
}

double CardList::offsetOf(int index) const {
  double y = topPad_;
  for (int i = 0; i < index && i < cards_.size(); ++i) y += heightOf(cards_.at(i)) + kGap;
  return y;
}

void CardList::placeRows() {
  if (placing_) return;
  placing_ = true;
  const double viewTop = scroll_->pixels() - kBuildMargin;
  const double viewBottom = scroll_->pixels() + height() + kBuildMargin;
  const int w = std::max(0, width() - 24);
  double y = topPad_;
  QSet<QString> keepIds;
  for (const CardData& card : std::as_const(cards_)) {
    double h = heightOf(card);
    const bool near = y + h >= viewTop && y <= viewBottom;
    CardRow* row = rows_.value(card.id);
    // The dragged row is kept however far the list scrolls; dropping it would destroy the widget
    // that is receiving the drag.
    if (near || (dragId_ && *dragId_ == card.id)) {
      if (!row) {
        const QString id = card.id;
        CardRowCallbacks cb = callbacksFor(id);
        cb.onHeightChanged = [this] { requestLayout(); };
        cb.onDragStart = [this, id](QPointF at) { dragStart(id, at); };
        cb.onDragMove = [this](QPointF at) { dragMove(at); };
        cb.onDragEnd = [this](bool moved) { dragEnd(moved); };
        row = new CardRow(inputsFor(card), std::move(cb), content_);
        rows_.insert(id, row);
        row->resize(w, row->preferredHeight());
        row->show();
      }
      h = row->preferredHeight();
      measured_.insert(card.id, int(h));
      // The dragged row follows the pointer, while y still advances by its height, so its old
      // place stays open among the others.
      const double top = dragId_ && *dragId_ == card.id ? dragStartY_ + dragDy_ : y;
      row->setGeometry(12, int(top), w, int(h));
      keepIds.insert(card.id);
    }
    y += h + kGap;
  }
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (!keepIds.contains(it.key())) {
      it.value()->hide();
      it.value()->deleteLater();
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  if (footer_) {
    const QSize hint = footer_->sizeHint();
    footer_->setGeometry(12 + (w - hint.width()) / 2, int(y), hint.width(), hint.height());
    y += hint.height() + kGap;
  }
  if (dragId_)
    if (CardRow* row = rows_.value(*dragId_)) row->raise();
  if (lift_.value() > 0) syncShadow();
  auto* content = static_cast<ListContent*>(content_);
  content->extent = int(std::ceil(y - kGap + bottomPad_));
  // Never shorter than the viewport. Resizing may make the scroll view report a change, which is
  // why placing_ is cleared only afterwards.
  content_->resize(width(), std::max(content->extent, height()));
  placing_ = false;
}

void CardList::reveal(int index, bool animate) {
  if (index < 0 || index >= cards_.size()) return;
  // Puts the card's top 30 percent down the viewport where the content allows. With an offset of
  // 1000 and a height of 600 the target is 820; if the content is only 1200 high, it is held to
  // 600.
  const double target = offsetOf(index) - 0.3 * height();
  const double max = std::max(0.0, content_->height() - double(height()));
  const double clamped = std::clamp(target, 0.0, max);
  if (animate)
    scroll_->animateTo(clamped, 250, ui::curves::easeOutCubic);
  else
    scroll_->jumpTo(clamped);
}

void CardList::dragStart(const QString& id, QPointF global) {
  CardRow* row = rows_.value(id);
  if (!row) return;
  dragId_ = id;
  dragStartY_ = row->y();
  dragDy_ = 0;
  row->setProperty("pressGlobalY", global.y());
  row->raise();
  liftedId_ = id;
  lift_.forward();
}

void CardList::dragMove(QPointF global) {
  if (!dragId_) return;
  CardRow* row = rows_.value(*dragId_);
  if (!row) return;
  // Measured from the press point in global coordinates, which don't shift as the row moves. A row
  // from 200, pressed at 500 and now at 540, sits at 240.
  dragDy_ = global.y() - row->property("pressGlobalY").toDouble();
  row->move(row->x(), int(dragStartY_ + dragDy_));
  syncShadow();
}

void CardList::dragEnd(bool moved) {
  if (!dragId_) return;
  // Cleared before placeRows() runs, so that the row goes back into the column instead of staying
  // at its dragged position.
  const QString id = *std::exchange(dragId_, std::nullopt);
  lift_.reverse();
  int from = -1;
  for (int i = 0; i < cards_.size(); ++i)
    if (cards_.at(i).id == id) from = i;
  // The card may have been removed by setCards() during the drag.
  if (from < 0) return;
  if (!moved) {
    placeRows();
    if (onHoldWithoutDrag) onHoldWithoutDrag(id);
    return;
  }
  const double centre = dragStartY_ + dragDy_ + heightOf(cards_.at(from)) / 2;
  // Counts the other cards whose middle lies above the dragged row's, giving an index in the list
  // without that card. Take three cards of 100 with gaps of 10 and no padding: the first, dragged
  // down by 130, has its centre at 180, past 160 but not 270, so it goes from 0 to 1.
  int to = 0;
  double y = topPad_;
  for (int i = 0; i < cards_.size(); ++i) {
    const double h = heightOf(cards_.at(i));
    if (i != from) {
      if (y + h / 2 < centre) ++to;
    }
    y += h + kGap;
  }
  dragDy_ = 0;
  placeRows();
  // Called even when the card ends where it began, with from equal to to.
  if (onReorder) onReorder(from, to);
}
