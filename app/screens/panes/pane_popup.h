#pragma once
// A popup card on the pane's own navigator, over a shaded barrier: placed by
// a rule of the pane's area and the card's size, and closed by the card with
// its result (the barrier closes it with none). It keeps below the pane's
// floated window controls.
#include <functional>
#include <memory>

#include "ui/popups.h"
#include "ui/route.h"

class CardRoute : public ui::PopupRoute {
 public:
  using Place = std::function<QRect(const QRect& area, QSize hint)>;
  CardRoute(std::function<ui::PopupCard*()> builder, Place place);

  // Centred, at most the area less 24 on each side.
  static QRect centred(const QRect& area, QSize hint);

  QWidget* buildPage() override;
  void applyTransition(QWidget* page, const QRect& area, double value, double secondary) override;

 private:
  std::function<ui::PopupCard*()> card_;
  Place place_;
  Subscription clearance_;
};

namespace pane_popup {
// Pushes the card on the navigator of `context`; an empty result when there is none.
ui::RouteFuture show(QWidget* context, std::function<ui::PopupCard*()> card,
                     CardRoute::Place place = CardRoute::centred);
}  // namespace pane_popup
