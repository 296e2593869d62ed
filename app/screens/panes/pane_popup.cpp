/*
 * Pushes a card as a popup route on the navigator around a widget and places it below the top
 * inset published through the PanePopupClearance scope. The card is made in buildPage, its close
 * callback pops the route with the result, and applyTransition works out its rectangle anew from
 * the place rule on each step.
 */
#include "screens/panes/pane_popup.h"

#include <algorithm>
#include <cmath>

#include "screens/panes/pane_controls.h"
#include "ui/curves.h"
#include "ui/navigator.h"
#include "ui/scope.h"

CardRoute::CardRoute(std::function<ui::PopupCard*()> builder, Place place)
    : PopupRoute([] { return nullptr; }, QColor(0, 0, 0, 138), true),
      card_(std::move(builder)),
      place_(std::move(place)) {}

QRect CardRoute::centred(const QRect& area, QSize hint) {
  // A 500x300 card in a 400x600 area is cut to 352x300.
  const QSize size = hint.boundedTo(area.size() - QSize(48, 48));
  return QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

QWidget* CardRoute::buildPage() {
  ui::PopupCard* card = card_();
  card->onClose = [this](const QVariant& result) {
    // Pops only while this route is on top, so a late close cannot take another route away.
    if (navigator() && navigator()->top() == this) navigator()->pop(result);
  };
  // Placed again when the pane's floated controls come or go.
  if (auto* clearance = ui::Scope<PanePopupClearance>::maybeOf(navigator())) {
    QPointer<ui::PopupCard> page(card);
    clearance_ = clearance->listen([this, page](const PanePopupClearance&) {
      if (page && navigator()) applyTransition(page, navigator()->rect(), animation().value(), 0);
    });
  }
  return card;
}

void CardRoute::applyTransition(QWidget* page, const QRect& area, double value, double) {
  // A clearance of 40.2 lowers the top by 41; the bottom edge caps it.
  QRect free = area;
  if (const auto* clearance = navigator() ? ui::Scope<PanePopupClearance>::maybeOf(navigator()) : nullptr)
    free.setTop(std::min(area.bottom(), area.top() + int(std::ceil(clearance->value().top))));
  const QRect at = place_(free, page->sizeHint());
  // The card slides up, from 24 pixels below its place at value 0.
  page->setGeometry(at.translated(0, int(std::lround(24 * (1 - ui::curves::easeOutCubic(value))))));
}

namespace pane_popup {

ui::RouteFuture show(QWidget* context, std::function<ui::PopupCard*()> card, CardRoute::Place place) {
  ui::Navigator* navigator = context ? ui::Navigator::maybeOf(context) : nullptr;
  if (!navigator) {
    // Already completed, so a caller can wait on it as usual.
    auto none = std::make_shared<ui::RouteFuture::State>();
    ui::RouteFuture::complete(none, {});
    return ui::RouteFuture(none);
  }
  return navigator->push(std::make_unique<CardRoute>(std::move(card), std::move(place)));
}

}  // namespace pane_popup
