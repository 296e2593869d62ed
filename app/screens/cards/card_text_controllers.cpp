/*
 * Keeps one controller per card side in two maps, made on demand and carrying the current find
 * query.
 */
#include "screens/cards/card_text_controllers.h"

#include "text/controllers/styled_text_controller.h"

// Defined here, where the controller type is complete, since unique_ptr cannot delete a
// forward-declared one.
CardTextControllers::CardTextControllers() = default;
CardTextControllers::~CardTextControllers() = default;

FindableTextController* CardTextControllers::get(const QString& cardId, bool back) const {
  const auto& map = back ? back_ : front_;
  const auto it = map.find(cardId);
  return it == map.end() ? nullptr : it->second.get();
}

FindableTextController* CardTextControllers::ensure(const QString& cardId, bool back, const QString& text) {
  // The text counts only at creation; a controller already there keeps its own.
  if (FindableTextController* found = get(cardId, back)) return found;
  auto ctl = std::make_unique<FindableTextController>();
  ctl->setText(text);
  ctl->query = query_;
  auto& map = back ? back_ : front_;
  return map.emplace(cardId, std::move(ctl)).first->second.get();
}

void CardTextControllers::setQuery(const QString& query) {
  query_ = query;
  for (auto* map : {&front_, &back_})
    for (auto& [id, ctl] : *map) {
      if (ctl->query == query) continue;
      ctl->query = query;
      ctl->notifyListeners();
    }
}
