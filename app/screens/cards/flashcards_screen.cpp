#include "screens/cards/flashcards_screen.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>
#include <utility>

#include "base/uncaught.h"
#include "kit/clipped_handles.h"
#include "kit/escape_stack.h"
#include "kit/floating_chrome.h"
#include "kit/glass_buttons.h"
#include "kit/scroll_room.h"
#include "repo/held_edits.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/cards/card_audio.h"
#include "screens/cards/card_list.h"
#include "screens/cards/deck_bottom_bar.h"
#include "screens/cards/deck_select_bar.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_menus.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/navigator.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace {

QString timerKey(const QString& cardId, bool back) {
  return cardId + (back ? QStringLiteral(":b") : QStringLiteral(":f"));
}

// Whether the application's keyboard focus is in a text field inside `screen`.
bool typingIn(const QWidget* screen) {
  QWidget* focus = QApplication::focusWidget();
  const bool field = qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                     qobject_cast<QPlainTextEdit*>(focus);
  return field && screen->isAncestorOf(focus);
}

}  // namespace

FlashcardsScreen::FlashcardsScreen(const DocScreenArgs& args, QWidget* parent)
    : FlashcardsScreen(args.doc.id, args.reveal, parent) {}

FlashcardsScreen::FlashcardsScreen(QString docId, std::optional<RevealTarget> reveal, QWidget* parent)
    : ui::View(parent), docId_(std::move(docId)), reveal_(std::move(reveal)) {
  _layoutTimer.setCallback([this] { uncaught::launch(_saveSettings()); });
  _locateTimer.setCallback([this] {
    _locatedId.reset();
    rebuild();
  });
  list_ = new CardList(this);
  // A shrinking list (a smaller window) keeps the edited card's bottom edge in view.
  new EditAnchorController(list_->scroll(), [this] { return _editAnchor; });
  // Text controllers are made with the first row of their card, not at load.
  list_->inputsFor = [this](const CardData& card) {
    ensureController(card.id, false, card.front);
    ensureController(card.id, true, card.back);
    return inputsFor(card);
  };
  list_->callbacksFor = [this](const QString& id) { return callbacksFor(id); };
  list_->onReorder = [this](int from, int to) {
    _activeId.reset();
    uncaught::launch(_reorder(from, to));
  };
  list_->onHoldWithoutDrag = [this](const QString& id) { _longPressCard(id); };
  list_->hide();
  buildHeader();
  buildBar();
  multiLayer_ = new EscapeLayer(this, escape_stack::kSelectionPriority, QStringLiteral("card multi-select"),
                                [this] { _clearMulti(); });
  audioLayer_ = new EscapeLayer(this, escape_stack::kBarPriority, QStringLiteral("card audio player"),
                                [] { CardAudio::stop(); });
  // A click beside the text fields gives the screen the keys (Delete in multi-select mode).
  setFocusPolicy(Qt::ClickFocus);
  _recTicker.setCallback([this] { _recTickOnce(); });
  audioSub_ = CardAudio::activeRecId.listen([this](const auto&) { rebuild(); });
  // Changes from a sync and from another pane alike; this screen's own writes read back unchanged.
  docUpdatesSub_ =
      Repo::changes.listen(docId_, doc_change::kAnyKind, [this](DocChangeFlags) { _onDocUpdates(); });
  // Card text still in its save pause goes to the repository before the program ends.
  heldEditsSub_ = Repo::writeHeldEdits.listen([this] { flushPending(); });
  _selectFade.selected = [this]() -> std::optional<QString> { return _multi ? std::nullopt : _activeId; };
  // The card being recorded never fades.
  _selectFade.heldFor = [this](const QString& id) { return _recCardId == id; };
  _selectFade.busy = [this] {
    const ui::Route* route = ui::Navigator::routeOf(this);
    return route && !route->isCurrent();
  };
  _selectFade.onFade = [this] {
    _activeId.reset();
    rebuild();
  };
  // Presses on the list hold the fade until they are released.
  qApp->installEventFilter(this);
  uncaught::launch(_deferredInitialLoad());
}

FlashcardsScreen::~FlashcardsScreen() {
  qApp->removeEventFilter(this);
  _selectFade._cancel();
  docUpdatesSub_.cancel();
  audioSub_.cancel();
  // A recording that was never stopped is dropped; a playing card recording plays on in the background.
  _recTicker.stop();
  if (_recSession) _recSession->cancel();
  CardAudio::handOff(docId_, _activeCardRec());
  // Unlike a plain timer stop, the screen writes what the user typed or dragged before it goes.
  flushPending();
  entrance_.dispose();
}

void FlashcardsScreen::flushPending() {
  for (auto& [key, timer] : _textTimers) {
    if (!timer->isActive()) continue;
    timer->stop();
    writeText(key.chopped(2), key.endsWith(QStringLiteral(":b")));
  }
  if (_layoutTimer.isActive()) {
    _layoutTimer.stop();
    uncaught::launch(_saveSettings());
  }
}

bool FlashcardsScreen::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->isWidgetType() && (widget == list_ || list_->isAncestorOf(widget))) {
      if (type == QEvent::MouseButtonPress)
        _selectFade.pointerDown();
      else
        _selectFade.pointerUp();
    }
  }
  return ui::View::eventFilter(watched, event);
}

void FlashcardsScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && _multi &&
      !_selected.isEmpty()) {
    uncaught::launch(_multiDelete());
    return event->accept();
  }
  ui::View::keyPressEvent(event);
}

bool FlashcardsScreen::viewOnly() const { return Repo::isViewOnly(docId_); }

void FlashcardsScreen::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  if (!shownOnce_) {
    shownOnce_ = true;
    entrance_.didChangeDependencies(this);
  }
}

void FlashcardsScreen::buildHeader() {
  DocHeaderConfig h;
  h.docId = docId_;
  if (!viewOnly()) {
    undo_ = doc_header::docHistoryButton([this] { uncaught::launch(_undo()); }, false);
    redo_ = doc_header::docHistoryButton([this] { uncaught::launch(_redo()); }, true);
    h.actions = {undo_, redo_};
  }
  h.searchHint = QStringLiteral("Search cards…");
  h.onSearchChanged = [this](const QString& text) { _setFindQuery(text); };
  h.onFindNext = [this](const QString& text) { _findCardNext(text); };
  h.onFindPrev = [this](const QString& text) { _findCardPrev(text); };
  header_ = new DocHeaderBar(std::move(h), this);
  syncHistoryButtons();
}

void FlashcardsScreen::syncHistoryButtons() {
  if (undo_) undo_->setEnabled(!_undoStack.isEmpty());
  if (redo_) redo_->setEnabled(!_redoStack.isEmpty());
}

void FlashcardsScreen::buildBar() {
  DeckBarActions a;
  a.onAi = [this] { uncaught::launch(_aiMenu()); };
  a.onCollapseAll = [this] { _toggleAllCollapsed(); };
  a.onToggleOrder = [this] { uncaught::launch(_toggleOrder()); };
  a.onAdd = [this] { uncaught::launch(_addCard()); };
  a.onClock = [this] { uncaught::launch(_openTimerConfig()); };
  a.onPlay = [this] { uncaught::launch(_play()); };
  a.onSettings = [this] { uncaught::launch(_openDeckSettingsMenu()); };
  bar_ = new DeckBottomBar(std::move(a), this);
  // Over the scene, the bar's chips read on the fade of the document chrome, as the sketchpad's do.
  barFade_ = new FloatingChromeFade(bar_, false, this);
  barFade_->hide();
  QList<DeckSelectAction> actions{
      {QStringLiteral("Select all"), [this] { _selectAll(); }},
      {QStringLiteral("AI on selected"),
       viewOnly() ? std::function<void()>() : [this] { uncaught::launch(_aiOnCards(_selectedInOrder())); }},
      {QStringLiteral("Duplicate"),
       viewOnly() ? std::function<void()>() : [this] { uncaught::launch(_multiDuplicate()); }},
      {QStringLiteral("Move / Copy to deck"), [this] { uncaught::launch(_multiMoveCopy()); }},
      {QStringLiteral("Delete"), [this] { uncaught::launch(_multiDelete()); }},
  };
  selectBar_ = new DeckSelectBar(
      std::move(actions), [this] { _clearMulti(); }, this);
  selectBar_->hide();
}

void FlashcardsScreen::layoutChildren() {
  const double headerH = doc_header::docHeaderExtent(this);
  const double footerH = doc_header::docFooterExtent(this);
  list_->setGeometry(rect());
  list_->setPadding(headerH + CardList::kTopPad, footerH + scroll_room::endScrollRoom(height()));
  const bool wide = width() - 24 >= kWideList;
  header_->setGeometry(0, 0, width(), int(doc_header::kBarHeight));
  header_->raise();
  selectBar_->setGeometry(8, 0, width() - 16, DeckSelectBar::kHeight);
  selectBar_->raise();
  barFade_->setGeometry(0, height() - DeckBottomBar::kHeight, width(), DeckBottomBar::kHeight);
  barFade_->raise();
  if (wide != _wide) {
    _wide = wide;
    rebuild();
  }
}

QString FlashcardsScreen::emptyText() const {
  if (!_findQuery.isEmpty()) return QStringLiteral("No matching cards.");
  return QStringLiteral("No cards yet — click + below, or let AI create some (✨).");
}

// ---- loading ----

QCoro::Task<> FlashcardsScreen::_deferredInitialLoad() {
  QPointer<View> self = guard();
  co_await Clock::delay(0);
  if (!self) co_return;
  co_await _load();
  if (!self) co_return;
  CardAudio::takeBack(docId_);
  entrance_.entranceReady();
  if (open_doc::takeJustCreated(docId_) && _cards.isEmpty() && !viewOnly()) {
    _addHint = true;
    uncaught::launch(_addCard());
  }
  uncaught::launch(Repo::ensureDocMediaUploaded(docId_));
}

QCoro::Task<> FlashcardsScreen::_load() {
  QPointer<View> self = guard();
  QList<CardData> cards = co_await card_data::loadDeckCards(docId_);
  if (!self) co_return;
  const DeckSettings settings = DeckSettings::parse(co_await Repo::deckSettings(docId_));
  if (!self) co_return;
  _pendingNew.reset();
  if (_pendingNewId) {
    for (qsizetype i = 0; i < cards.size(); ++i) {
      if (cards[i].id != *_pendingNewId) continue;
      _pendingNew = cards.takeAt(i);
      break;
    }
  }
  _cards = std::move(cards);
  _revision.set(_revision.value() + 1);
  // A front share still waiting for its save is the user's newest and stays.
  const double frontPct = _settings.frontPct;
  _settings = settings;
  if (_layoutTimer.isActive()) _settings.frontPct = frontPct;
  _loaded = true;
  for (const CardData& card : std::as_const(_cards)) {
    refreshController(card.id, false, card.front);
    refreshController(card.id, true, card.back);
  }
  if (_pendingNew) {
    for (const bool back : {false, true}) {
      ensureController(_pendingNew->id, back, _pendingNew->text(back));
      refreshController(_pendingNew->id, back, _pendingNew->text(back));
    }
  }
  rebuild();
  if (!_revealStarted) {
    _revealStarted = true;
    if (reveal_ && reveal_->cardId) {
      const QString id = *reveal_->cardId;
      for (int i = 0; i < _cards.size(); ++i)
        if (_cards.at(i).id == id) _revealCard(id, i, false);
    }
  }
}

FindableTextController* FlashcardsScreen::ensureController(const QString& cardId, bool back,
                                                           const QString& text) {
  auto& map = back ? _backCtl : _frontCtl;
  auto it = map.find(cardId);
  if (it != map.end()) return it->second.get();
  auto ctl = std::make_unique<FindableTextController>();
  ctl->setText(text);
  ctl->query = _findQuery;
  return map.emplace(cardId, std::move(ctl)).first->second.get();
}

void FlashcardsScreen::refreshController(const QString& cardId, bool back, const QString& text) {
  FindableTextController* ctl = controller(cardId, back);
  // Text still waiting for its save is the user's newest and stays.
  if (ctl && ctl->text() != text && !savePending(cardId, back)) ctl->setText(text);
}

bool FlashcardsScreen::savePending(const QString& cardId, bool back) const {
  const auto it = _textTimers.find(timerKey(cardId, back));
  return it != _textTimers.end() && it->second->isActive();
}

FindableTextController* FlashcardsScreen::controller(const QString& cardId, bool back) const {
  const auto& map = back ? _backCtl : _frontCtl;
  const auto it = map.find(cardId);
  return it == map.end() ? nullptr : it->second.get();
}

const CardData* FlashcardsScreen::cardOf(const QString& cardId) const {
  for (const CardData& card : std::as_const(_cards))
    if (card.id == cardId) return &card;
  if (_pendingNew && _pendingNew->id == cardId) return &*_pendingNew;
  return nullptr;
}

CardData* FlashcardsScreen::cardOf(const QString& cardId) {
  return const_cast<CardData*>(std::as_const(*this).cardOf(cardId));
}

void FlashcardsScreen::_onDocUpdates() {
  if (!_loaded) return;
  // A reload would put the stored text under the caret of the field being typed in.
  if (typingIn(this)) return;
  uncaught::launch(_load());
}

// ---- saving ----

void FlashcardsScreen::_saveTextDebounced(const QString& cardId, bool back) {
  if (viewOnly()) return;
  const QString key = timerKey(cardId, back);
  auto& timer = _textTimers[key];
  if (!timer) timer = std::make_unique<Timer>();
  timer->setCallback([this, cardId, back] { writeText(cardId, back); });
  timer->start(kTextSaveMs);
  Repo::noteHeldEdit();
}

void FlashcardsScreen::writeText(const QString& cardId, bool back) {
  CardData* card = cardOf(cardId);
  const FindableTextController* ctl = controller(cardId, back);
  if (!card) return;
  const QString text = ctl ? ctl->text() : QString();
  const QString old = card->text(back);
  if (text == old) return;
  _record([this, cardId, back, text]() { return _applyText(cardId, back, text); },
          [this, cardId, back, old]() { return _applyText(cardId, back, old); });
  card->text(back) = text;
  if (back)
    uncaught::launch(Repo::cardSetBack(docId_, cardId, text));
  else
    uncaught::launch(Repo::cardSetFront(docId_, cardId, text));
}

QCoro::Task<> FlashcardsScreen::_applyText(QString cardId, bool back, QString text) {
  QPointer<View> self = guard();
  const bool exists = co_await _cardExists(cardId);
  if (!self || !exists) co_return;
  for (CardData& card : _cards)
    if (card.id == cardId) card.text(back) = text;
  if (FindableTextController* ctl = controller(cardId, back); ctl && ctl->text() != text) ctl->setText(text);
  if (back)
    co_await Repo::cardSetBack(docId_, cardId, text);
  else
    co_await Repo::cardSetFront(docId_, cardId, text);
}

void FlashcardsScreen::_saveLayoutDebounced() {
  _layoutTimer.start(kLayoutSaveMs);
  Repo::noteHeldEdit();
}

QCoro::Task<> FlashcardsScreen::_saveSettings() {
  if (viewOnly()) co_return;
  co_await Repo::deckSetSettings(docId_, _settings.encode());
}

int FlashcardsScreen::_dueCount() const {
  const double now = repo::nowMs();
  int due = 0;
  for (const CardData& card : std::as_const(_cards))
    if (_settings.isDue(card.level, card.dueMs, now)) ++due;
  return due;
}

void FlashcardsScreen::_toast(const QString& text) {
  doc_header::DocToastOptions options;
  options.aboveBar = !_multi;
  options.durationMs = 4000;
  doc_header::showDocToast(this, text, options);
}

// ---- building ----

void FlashcardsScreen::rebuild() {
  if (!_loaded) return;
  list_->show();
  list_->setCollapsed(_collapsed);
  const QList<CardData> shown = _shown();
  syncAddHint(int(shown.size()));
  list_->setCards(shown);
  DeckBarState s;
  s.viewOnly = viewOnly();
  s.allCollapsed = _allCollapsed;
  s.playOrder = _settings.playOrder;
  s.timerMode = _settings.timerMode;
  s.timerSecs = _settings.timerSecs;
  s.dueCount = _dueCount();
  s.hasCards = !_cards.isEmpty();
  bar_->sync(s);
  barFade_->setVisible(!_multi);
  header_->setVisible(!_multi);
  selectBar_->setVisible(_multi);
  selectBar_->setCount(int(_selected.size()));
  multiLayer_->setActive(_multi);
  bool playingHere = false;
  for (const CardData& card : shown) playingHere = playingHere || _playingRecOf(card).has_value();
  audioLayer_->setActive(playingHere);
  syncHistoryButtons();
  update();
}

// A fresh deck's first card shows where the next one comes from.
void FlashcardsScreen::syncAddHint(int shownCount) {
  const bool wanted = _addHint && shownCount == 1;
  if (wanted == bool(list_->footer())) return;
  if (!wanted) {
    list_->setFooter(nullptr);
    return;
  }
  auto* hint = new AddButtonHint(QStringLiteral("Click "), QStringLiteral(" to add a new flashcard."));
  hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  list_->setFooter(hint);
}

CardRowInputs FlashcardsScreen::inputsFor(const CardData& card) const {
  CardRowInputs in;
  in.deckId = docId_;
  in.card = card;
  in.sideBySide = _wide;
  in.frontPct = _settings.frontPct;
  in.settings = _settings;
  const bool isActive = _activeId && *_activeId == card.id;
  in.viewOnly = viewOnly();
  in.active = isActive && !_multi && !in.viewOnly;
  in.multi = _multi;
  in.selected = _selected.contains(card.id);
  in.collapsed = _collapsed.contains(card.id);
  in.frontCtl = controller(card.id, false);
  in.backCtl = controller(card.id, true);
  if (isActive && !_multi) in.activeSide = _activeBack;
  in.canDrag = !in.viewOnly && _findQuery.isEmpty();
  in.activeRecId = CardAudio::activeRecId.value();
  in.recordingHere = _recSession && _recCardId == card.id;
  in.recControlsOpen = in.recordingHere && _recSlideOut.value();
  in.recPaused = in.recordingHere && _recPaused;
  in.recSecs = in.recordingHere ? _recSecs : 0;
  in.located = _locatedId == card.id;
  return in;
}

CardRowCallbacks FlashcardsScreen::callbacksFor(const QString& id) {
  CardRowCallbacks cb;
  cb.onTap = [this, id] { _tapCard(id); };
  cb.onLongPress = [this, id] { _longPressCard(id); };
  cb.onFieldFocused = [this, id](bool back) { _fieldFocus(id, back); };
  cb.onFieldEditing = [this, id](bool back, bool editing) { _fieldEditing(id, back, editing); };
  cb.onTextChanged = [this, id](bool back) { _saveTextDebounced(id, back); };
  cb.onCollapse = [this, id] { _toggleCollapsed(id); };
  cb.onSwap = [this, id] {
    if (const CardData* card = cardOf(id)) uncaught::launch(_swapCard(*card));
  };
  if (!viewOnly())
    cb.onAi = [this, id] {
      if (const CardData* card = cardOf(id)) uncaught::launch(_aiOnCards({*card}));
    };
  cb.onDelete = [this, id] {
    if (const CardData* card = cardOf(id)) uncaught::launch(_deleteCard(*card));
  };
  cb.onSetLevel = [this, id](std::optional<QString> key) {
    if (const CardData* card = cardOf(id)) uncaught::launch(_setCardLevel(*card, std::move(key)));
  };
  cb.onOpenEntry = [this, id](bool back, const QString& key) {
    uncaught::launch(_attachMedia(id, back, key));
  };
  cb.onAttach = [this, id](bool back) { uncaught::launch(_attachMedia(id, back)); };
  cb.onRecord = [this, id](bool back) { uncaught::launch(_toggleRecording(id, back)); };
  cb.onRecPause = [this] { _toggleRecPause(); };
  cb.onRecStop = [this] { return _stopRecording(true); };
  cb.onToggleAudio = [this](const SketchRecording& rec) { uncaught::launch(CardAudio::toggle(this, rec)); };
  if (!viewOnly()) {
    cb.onRemoveRecording = [this, id](bool back, const SketchRecording& rec) {
      uncaught::launch(_removeAudio(id, back, rec));
    };
    // An edit may be saved after the row went.
    cb.onAudioChanged = [self = QPointer<FlashcardsScreen>(this), id](const SketchRecording& rec) {
      if (self) uncaught::launch(self->_storeCardAudio(id, rec));
    };
  }
  cb.onFrontShare = [this](double percent) {
    _settings.frontPct = std::clamp(percent, DeckSettings::kMinFrontPct, DeckSettings::kMaxFrontPct);
    rebuild();
    _saveLayoutDebounced();
  };
  return cb;
}

// ---- selection and focus ----

void FlashcardsScreen::_tapCard(const QString& cardId) {
  if (_multi) {
    if (!_selected.removeOne(cardId)) _selected.append(cardId);
    if (_selected.isEmpty()) _multi = false;
    rebuild();
    return;
  }
  // A tap outside the side editors ends the edit and the card's activity.
  if (typingIn(this)) QApplication::focusWidget()->clearFocus();
  if (!_activeId) return;
  _activeId.reset();
  rebuild();
  _restartSelectFade();
}

void FlashcardsScreen::_longPressCard(const QString& cardId) {
  if (viewOnly()) return;
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) focus->clearFocus();
  setFocus(Qt::OtherFocusReason);
  _multi = true;
  _activeId.reset();
  if (!_selected.contains(cardId)) _selected.append(cardId);
  rebuild();
}

void FlashcardsScreen::_fieldFocus(const QString& cardId, bool back) {
  if (_multi) return;
  _captureEditAnchor(cardId);
  if (_activeId == cardId && _activeBack == back) return;
  _activeId = cardId;
  _activeBack = back;
  rebuild();
  _restartSelectFade();
}

void FlashcardsScreen::_fieldEditing(const QString& cardId, bool back, bool editing) {
  _selectFade.editing(cardId, editing);
  if (editing) {
    _captureEditAnchor(cardId);
  } else if (_editAnchorId == cardId) {
    _editAnchorId.reset();
    _editAnchor.reset();
  }
  const std::pair<QString, bool> field{cardId, back};
  if (editing && _editingField != field)
    _editingField = field;
  else if (!editing && _editingField == field)
    _editingField.reset();
}

// The edited card's bottom edge, 8 above the bottom bar, in the list's content offsets.
void FlashcardsScreen::_captureEditAnchor(const QString& cardId) {
  _editAnchorId = cardId;
  _editAnchor.reset();
  const CardRow* row = list_->rowOf(cardId);
  if (!row || !row->isVisible()) return;
  _editAnchor = row->y() + row->height() + doc_header::docFooterExtent(this) + 8;
}

void FlashcardsScreen::_clearMulti() {
  _multi = false;
  _selected.clear();
  rebuild();
}

void FlashcardsScreen::_selectAll() {
  for (const CardData& card : std::as_const(_cards))
    if (!_selected.contains(card.id)) _selected.append(card.id);
  rebuild();
}

void FlashcardsScreen::_toggleCollapsed(const QString& cardId) {
  if (!_collapsed.remove(cardId)) _collapsed.insert(cardId);
  rebuild();
}

void FlashcardsScreen::_toggleAllCollapsed() {
  _allCollapsed = !_allCollapsed;
  _collapsed.clear();
  if (_allCollapsed)
    for (const CardData& card : std::as_const(_cards)) _collapsed.insert(card.id);
  rebuild();
}
