#include "screens/cards/card_list.h"

#include <algorithm>
#include <cmath>

#include "kit/scroll_behavior.h"
#include "ui/scroll_view.h"

namespace {

class ListContent : public QWidget {
 public:
  explicit ListContent(QWidget* parent) : QWidget(parent) {}
  QSize sizeHint() const override { return {width(), extent}; }
  int extent = 0;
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
}

void CardList::setCards(const QList<CardData>& cards) {
  cards_ = cards;
  QSet<QString> ids;
  for (const CardData& card : cards_) ids.insert(card.id);
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (!ids.contains(it.key())) {
      it.value()->deleteLater();
      it.value()->hide();
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  for (const CardData& card : cards_)
    if (CardRow* row = rows_.value(card.id)) row->setInputs(inputsFor(card));
  placeRows();
}

void CardList::setPadding(double top, double bottom) {
  topPad_ = top;
  bottomPad_ = bottom;
  placeRows();
}

void CardList::setCollapsed(QSet<QString> collapsed) {
  // A row that changed its kind is measured again.
  for (const QString& id : collapsed_)
    if (!collapsed.contains(id)) measured_.remove(id);
  for (const QString& id : collapsed)
    if (!collapsed_.contains(id)) measured_.remove(id);
  collapsed_ = std::move(collapsed);
}

void CardList::layoutChildren() {
  scroll_->setGeometry(rect());
  placeRows();
}

double CardList::heightOf(const CardData& card) const {
  if (const CardRow* row = rows_.value(card.id)) return row->preferredHeight();
  if (const auto it = measured_.find(card.id); it != measured_.end()) return it.value();
  return collapsed_.contains(card.id) ? kCollapsedEstimate : kEstimate;
}

double CardList::offsetOf(int index) const {
  double y = topPad_;
  for (int i = 0; i < index && i < cards_.size(); ++i) y += heightOf(cards_[i]) + kGap;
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
  for (const CardData& card : cards_) {
    double h = heightOf(card);
    const bool near = y + h >= viewTop && y <= viewBottom;
    CardRow* row = rows_.value(card.id);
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
  if (dragId_)
    if (CardRow* row = rows_.value(*dragId_)) row->raise();
  auto* content = static_cast<ListContent*>(content_);
  content->extent = int(std::ceil(y - kGap + bottomPad_));
  content_->resize(width(), std::max(content->extent, height()));
  placing_ = false;
}

void CardList::reveal(int index, bool animate) {
  if (index < 0 || index >= cards_.size()) return;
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
}

void CardList::dragMove(QPointF global) {
  if (!dragId_) return;
  CardRow* row = rows_.value(*dragId_);
  if (!row) return;
  dragDy_ = global.y() - row->property("pressGlobalY").toDouble();
  row->move(row->x(), int(dragStartY_ + dragDy_));
}

void CardList::dragEnd(bool moved) {
  if (!dragId_) return;
  const QString id = *std::exchange(dragId_, std::nullopt);
  int from = -1;
  for (int i = 0; i < cards_.size(); ++i)
    if (cards_[i].id == id) from = i;
  if (from < 0) return;
  if (!moved) {
    placeRows();
    if (onHoldWithoutDrag) onHoldWithoutDrag(id);
    return;
  }
  const double centre = dragStartY_ + dragDy_ + heightOf(cards_[from]) / 2;
  int to = 0;
  double y = topPad_;
  for (int i = 0; i < cards_.size(); ++i) {
    const double h = heightOf(cards_[i]);
    if (i != from) {
      if (y + h / 2 < centre) ++to;
    }
    y += h + kGap;
  }
  dragDy_ = 0;
  placeRows();
  if (onReorder) onReorder(from, to);
}
