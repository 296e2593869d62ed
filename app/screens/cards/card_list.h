#pragma once
// The deck screen's list of card rows in a scroll view. It builds rows only
// for the cards near the viewport, placing the others by their measured
// height or, before they were built, by an estimate; a hold then a drag on a
// row moves it to another place in the list.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <functional>
#include <optional>

#include "screens/cards/card_row.h"
#include "ui/animation.h"
#include "ui/view.h"

namespace ui {
class ScrollView;
}

class CardList : public ui::View {
 public:
  static constexpr double kTopPad = 8;
  static constexpr double kGap = 10;
  static constexpr double kBuildMargin = 600;  // px beyond the viewport that keep their rows built
  static constexpr double kEstimate = 104;
  static constexpr double kCollapsedEstimate = 46;

  explicit CardList(QWidget* parent = nullptr);

  std::function<CardRowInputs(const CardData& card)> inputsFor;
  std::function<CardRowCallbacks(const QString& cardId)> callbacksFor;
  std::function<void(int from, int to)> onReorder;
  std::function<void(const QString& cardId)> onHoldWithoutDrag;

  // The cards to show, in order; built rows get their new inputs.
  void setCards(const QList<CardData>& cards);
  // Room above the first and below the last row (the header and the bottom bar).
  void setPadding(double top, double bottom);
  void setCollapsed(QSet<QString> collapsed);
  // A view under the last row (the add hint); none for nothing. The list takes it.
  void setFooter(QWidget* footer);
  QWidget* footer() const { return footer_; }
  const QList<CardData>& cards() const { return cards_; }
  CardRow* rowOf(const QString& cardId) const { return rows_.value(cardId); }
  int builtCount() const { return int(rows_.size()); }
  ui::ScrollView* scroll() const { return scroll_; }
  // The content offset of the card's row top.
  double offsetOf(int index) const;
  // Scrolls so the row of the card at index stands 30 % down the viewport.
  void reveal(int index, bool animate);
  std::optional<QString> dragging() const { return dragId_; }
  // How far the dragged row is lifted over its shadow, 0 to 1.
  double lift() const;

 protected:
  void layoutChildren() override;

 private:
  double heightOf(const CardData& card) const;
  void placeRows();
  void dragStart(const QString& id, QPointF global);
  void dragMove(QPointF global);
  void dragEnd(bool moved);
  void syncShadow();

  ui::ScrollView* scroll_;
  QWidget* content_;
  QList<CardData> cards_;
  QHash<QString, CardRow*> rows_;
  QHash<QString, int> measured_;
  QSet<QString> collapsed_;
  QWidget* footer_ = nullptr;
  double topPad_ = kTopPad;
  double bottomPad_ = 0;
  std::optional<QString> dragId_;
  double dragDy_ = 0;
  double dragStartY_ = 0;
  bool placing_ = false;
  ui::AnimationController lift_{150};
  QString liftedId_;  // the row the shadow lies under, also while it settles
};
