/*
 * Tracks the active card, the field being edited and the offset the list keeps in view. Focus and
 * editing events from the fields set this state, while taps, long presses and the fade clear it;
 * hooks_.changed then has the rows redrawn. The selection comes first: while it is active, a tap
 * toggles cards, field focus is ignored and there is no anchor.
 */
#include "screens/cards/deck_focus.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include "screens/cards/card_list.h"
#include "screens/cards/card_row.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_header.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/view.h"

DeckFocus::DeckFocus(ui::View& screen, CardSelection& selection, CardList& list, Hooks hooks)
    : screen_(screen), selection_(selection), list_(list), hooks_(std::move(hooks)) {
  fade_.selected = [this] { return anchor(); };
  fade_.heldFor = [this](const QString& id) { return hooks_.held(id); };
  // A screen over the deck holds the fade.
  fade_.busy = [this] {
    const ui::Route* route = ui::Navigator::routeOf(&screen_);
    return route && !route->isCurrent();
  };
  fade_.onFade = [this] {
    activeId_.reset();
    hooks_.changed();
  };
}

// The fade's callbacks hold this object, so a pending fade must not fire after it is gone.
DeckFocus::~DeckFocus() { fade_._cancel(); }

std::optional<QString> DeckFocus::anchor() const { return selection_.active() ? std::nullopt : activeId_; }

void DeckFocus::tap(const QString& cardId) {
  if (selection_.active()) {
    selection_.toggle(cardId);
    hooks_.changed();
    return;
  }
  // A tap outside the side editors ends the edit and the card's activity.
  if (typing()) QApplication::focusWidget()->clearFocus();
  if (!activeId_) return;
  activeId_.reset();
  hooks_.changed();
  fade_.restart();
}

bool DeckFocus::typing() const {
  QWidget* focus = QApplication::focusWidget();
  // With no focused widget the casts give null, so field is false and isAncestorOf is not asked.
  const bool field = qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                     qobject_cast<QPlainTextEdit*>(focus);
  return field && screen_.isAncestorOf(focus);
}

void DeckFocus::longPress(const QString& cardId) {
  if (hooks_.viewOnly()) return;
  if (QWidget* focus = QApplication::focusWidget(); focus && screen_.isAncestorOf(focus)) focus->clearFocus();
  // The screen takes the keys (Delete deletes the picked cards).
  screen_.setFocus(Qt::OtherFocusReason);
  selection_.enter(cardId);
  activeId_.reset();
  hooks_.changed();
}

void DeckFocus::fieldFocused(const QString& cardId, bool back) {
  if (selection_.active()) return;
  captureEditAnchor(cardId);
  // Focus on the same field again refreshes the anchor but neither redraws the rows nor restarts
  // the fade.
  if (activeId_ == cardId && activeBack_ == back) return;
  activeId_ = cardId;
  activeBack_ = back;
  hooks_.changed();
  fade_.restart();
}

void DeckFocus::fieldEditing(const QString& cardId, bool back, bool editing) {
  fade_.editing(cardId, editing);
  if (editing) {
    captureEditAnchor(cardId);
  } else if (editAnchorId_ == cardId) {
    // Cleared only by the card that owns it. When editing moves from card A to card B and B's
    // start arrives first, the late end of A leaves B's anchor alone.
    editAnchorId_.reset();
    editAnchor_.reset();
  }
  // The side belongs to the comparison, so the end of a card's front does not clear its back.
  const std::pair<QString, bool> field{cardId, back};
  if (editing && editingField_ != field)
    editingField_ = field;
  else if (!editing && editingField_ == field)
    editingField_.reset();
}

void DeckFocus::activate(const QString& cardId) {
  activeId_ = cardId;
  activeBack_ = false;
  hooks_.changed();
  fade_.restart();
}

void DeckFocus::forget(const QString& cardId) {
  if (activeId_ == cardId) activeId_.reset();
}

// The edited card's bottom edge, 8 above the bottom bar, in the list's content offsets.
void DeckFocus::captureEditAnchor(const QString& cardId) {
  editAnchorId_ = cardId;
  // A row that is absent or hidden has no usable position, so the old offset is dropped.
  editAnchor_.reset();
  const CardRow* row = list_.rowOf(cardId);
  if (!row || !row->isVisible()) return;
  // A row at 300 that is 120 high, over a footer of 50, gives 300 + 120 + 50 + 8 = 478.
  editAnchor_ = row->y() + row->height() + doc_header::docFooterExtent(&screen_) + 8;
}
