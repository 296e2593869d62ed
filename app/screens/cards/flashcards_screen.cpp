/*
 * Builds the deck screen and connects its parts, which share the deck, the text controllers, the
 * selection and the undo history. A load reads cards and settings into that shared state, and
 * rebuild() then pushes it to the list, the bars and the Escape layers. The list asks back for the
 * inputs and callbacks of its rows, and the callbacks lead to the part that does the work. Parts
 * report through hooks that end in another rebuild() or a reload. Nothing is drawn from the deck
 * until the first load has finished, and text or layout changes still waiting are flushed before
 * the screen goes.
 */
#include "screens/cards/flashcards_screen.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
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
#include "ui/scroll_view.h"

FlashcardsScreen::FlashcardsScreen(const DocScreenArgs& args, QWidget* parent)
    : FlashcardsScreen(args.doc.id, args.reveal, parent) {}

FlashcardsScreen::FlashcardsScreen(QString docId, std::optional<RevealTarget> reveal, QWidget* parent)
    : ui::View(parent), docId_(std::move(docId)), reveal_(std::move(reveal)) {
  // The list comes before the parts because the focus and find parts are constructed with a
  // reference to it.
  list_ = new CardList(this);
  buildParts();
  // A shrinking list (a smaller window) keeps the edited card's bottom edge in view.
  new EditAnchorController(list_->scroll(), [this] { return focus_->editAnchor(); });
  // Text controllers are made with the first row of their card, not at load.
  list_->inputsFor = [this](const CardData& card) {
    // Both controllers must exist before inputsFor() runs, since it only looks them up for the
    // row.
    _controllers.ensure(card.id, false, card.front);
    _controllers.ensure(card.id, true, card.back);
    return inputsFor(card);
  };
  list_->callbacksFor = [this](const QString& id) { return callbacksFor(id); };
  list_->onReorder = [this](int from, int to) {
    focus_->deactivate();
    uncaught::launch(edits_->reorder(from, to));
  };
  list_->onHoldWithoutDrag = [this](const QString& id) { focus_->longPress(id); };
  // Hidden until the first rebuild() after a load.
  list_->hide();
  buildHeader();
  buildBar();
  // Both Escape layers are only registered here; rebuild() switches them on while there is a
  // selection to end or a recording to stop.
  multiLayer_ = new EscapeLayer(this, escape_stack::kSelectionPriority, QStringLiteral("card multi-select"),
                                [this] { multi_->end(); });
  audioLayer_ = new EscapeLayer(this, escape_stack::kBarPriority, QStringLiteral("card audio player"),
                                [] { CardAudio::stop(); });
  // A click beside the text fields gives the screen the keys (Delete in multi-select mode).
  setFocusPolicy(Qt::ClickFocus);
  audioSub_ = CardAudio::activeRecId.listen([this](const auto&) { rebuild(); });
  // Changes from a sync and from another pane alike; this screen's own writes read back unchanged.
  docUpdatesSub_ =
      Repo::changes.listen(docId_, doc_change::kAnyKind, [this](DocChangeFlags) { _onDocUpdates(); });
  // Card text still in its save pause goes to the repository before the program ends.
  heldEditsSub_ = Repo::writeHeldEdits.listen([this] { flushPending(); });
  historySub_ = _history.listen([this] { syncHistoryButtons(); });
  // Presses on the list hold the fade until they are released.
  qApp->installEventFilter(this);
  uncaught::launch(_deferredInitialLoad());
}

FlashcardsScreen::~FlashcardsScreen() {
  // The filter and the subscriptions go first, so no event or change reaches the parts while they
  // are being taken down.
  qApp->removeEventFilter(this);
  docUpdatesSub_.cancel();
  audioSub_.cancel();
  // A recording that was never stopped is dropped; a playing card recording plays on in the background.
  recorder_.reset();
  // Asks media_ what is playing, so it has to run while that part is still alive. The next screen
  // on the same document claims the recording with takeBack().
  CardAudio::handOff(docId_, media_->playing());
  // Unlike a plain timer stop, the screen writes what the user typed or dragged before it goes.
  flushPending();
  entrance_.dispose();
}

// Each part hears from the screen through its hooks; the parts built later may use the earlier ones.
void FlashcardsScreen::buildParts() {
  // The hooks capture the screen and look parts up only when called, so one may name a part that
  // is built further down, as the record hook does with recorder_. The recording test given to the
  // focus part also checks for null, because recorder_ is made after focus_ and dropped early in
  // the destructor.
  const auto reload = [this] { return _load(); };
  const auto say = [this](const QString& text) { _toast(text); };
  const auto changed = [this] { rebuild(); };
  const auto flush = [this] { flushPending(); };
  settings_ = std::make_unique<DeckSettingsEdits>(*this, docId_, changed);
  // The card being recorded never fades.
  DeckFocus::Hooks focusHooks{changed,
                              [this](const QString& id) { return recorder_ && recorder_->cardId() == id; },
                              [this] { return viewOnly(); }};
  focus_ = std::make_unique<DeckFocus>(*this, _selection, *list_, std::move(focusHooks));
  // A reference to the live settings, not a snapshot. A reload assigns into the same object, so
  // DeckReview, which keeps the reference, reads the new values without being told.
  const DeckSettings& settings = settings_->settings();
  texts_ = std::make_unique<CardTextSaves>(*this, docId_, _deck, _controllers, _history);
  find_ = std::make_unique<DeckFind>(_deck, _controllers, *list_, changed, say);
  DeckEdits::Hooks editHooks{flush, reload, changed,
                             [this](const QString& cardId) { focus_->forget(cardId); }};
  edits_ = std::make_unique<DeckEdits>(*this, docId_, _deck, settings, _controllers, *find_, _history,
                                       _revision, std::move(editHooks));
  multi_ = std::make_unique<DeckMultiSelect>(*this, docId_, _deck, _selection, *edits_,
                                             DeckMultiSelect::Hooks{reload, changed, say});
  DeckAiWrites::Hooks aiHooks;
  aiHooks.flush = flush;
  aiHooks.reload = reload;
  aiHooks.endMulti = [this] { multi_->end(); };
  ai_ = std::make_unique<DeckAiWrites>(*this, docId_, _deck, _selection, _history, std::move(aiHooks));
  DeckMedia::Hooks mediaHooks;
  mediaHooks.save = [this](CardData card) { return edits_->saveExtras(std::move(card)); };
  mediaHooks.changed = changed;
  mediaHooks.say = say;
  mediaHooks.record = [this](const QString& cardId, bool back) {
    uncaught::launch(recorder_->toggle(cardId, back));
  };
  // A hold counts as a press for the fade, just like a mouse press on the list in eventFilter(),
  // so each hold(true) needs its hold(false).
  mediaHooks.hold = [this](bool held) {
    if (held)
      focus_->fade().pointerDown();
    else
      focus_->fade().pointerUp();
  };
  media_ = std::make_unique<DeckMedia>(*this, docId_, _deck, std::move(mediaHooks));
  DeckRecording::Hooks recordingHooks;
  recordingHooks.changed = changed;
  recordingHooks.say = say;
  recordingHooks.restartFade = [this] { focus_->fade().restart(); };
  // The recorder leaves storing to media_, while media_ starts recordings through recorder_; the
  // hooks let the two call each other without either owning the other.
  recordingHooks.store = [this](QString cardId) { return media_->store(std::move(cardId)); };
  recorder_ = std::make_unique<DeckRecording>(*this, docId_, _deck, std::move(recordingHooks));
  DeckAdding::Hooks addHooks;
  addHooks.reload = reload;
  addHooks.flush = flush;
  addHooks.anchor = [this] { return focus_->anchor(); };
  addHooks.sideBySide = [this] { return _wide; };
  // The add hint stays only while the deck's first card is being made.
  addHooks.began = [this] {
    if (!_deck.isEmpty()) _addHint = false;
  };
  // The index is capped at the last card: in a deck of 3, a card placed at 5 reveals index 2.
  addHooks.placed = [this](const QString& cardId, int at) {
    focus_->activate(cardId);
    // The first card of a deck and one put at the top show with the list at its top.
    list_->reveal(at <= 0 || _deck.size() <= 1 ? 0 : std::min(at, int(_deck.size()) - 1), true);
  };
  adding_ = std::make_unique<DeckAdding>(*this, docId_, _deck, settings, _controllers, *texts_, *edits_, *ai_,
                                         *media_, *recorder_, _revision, std::move(addHooks));
  DeckReview::Hooks reviewHooks;
  // In a view-only deck the anchor is not used, and an empty result makes the review start at the
  // first due card.
  reviewHooks.startCard = [this] { return viewOnly() ? std::nullopt : focus_->anchor(); };
  reviewHooks.flush = flush;
  reviewHooks.reload = reload;
  review_ = std::make_unique<DeckReview>(*this, docId_, _deck, settings, *recorder_, *find_,
                                         std::move(reviewHooks));
}

// Runs before the program ends, before the screen is destroyed, and wherever a part calls its
// flush hook so that the repository has the current text first.
void FlashcardsScreen::flushPending() {
  texts_->flush();
  settings_->flush();
}

// Installed on the application, so it sees events for all of its objects, including ones that are
// not widgets; the cast and the ancestor test narrow them to the list and its descendants. It only
// watches: the event goes on to its target whatever happens here.
bool FlashcardsScreen::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->isWidgetType() && (widget == list_ || list_->isAncestorOf(widget))) {
      if (type == QEvent::MouseButtonPress)
        focus_->fade().pointerDown();
      else
        focus_->fade().pointerUp();
    }
  }
  return ui::View::eventFilter(watched, event);
}

void FlashcardsScreen::keyPressEvent(QKeyEvent* event) {
  // Delete is taken only with cards selected and no modifier held. In other cases the base class
  // gets the key, and the event is not accepted here.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && _selection.active() &&
      _selection.count() > 0) {
    uncaught::launch(multi_->remove());
    return event->accept();
  }
  ui::View::keyPressEvent(event);
}

bool FlashcardsScreen::viewOnly() const { return Repo::isViewOnly(docId_); }

void FlashcardsScreen::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  // Show events come again each time the screen is hidden and shown, but the entrance is set up
  // only on the first.
  if (!shownOnce_) {
    shownOnce_ = true;
    entrance_.didChangeDependencies(this);
  }
}

void FlashcardsScreen::buildHeader() {
  DocHeaderConfig h;
  h.docId = docId_;
  // A view-only deck gets no undo or redo button, which is why syncHistoryButtons() tests both
  // pointers.
  if (!viewOnly()) {
    undo_ = doc_header::docHistoryButton([this] { uncaught::launch(edits_->undo()); }, false);
    redo_ = doc_header::docHistoryButton([this] { uncaught::launch(edits_->redo()); }, true);
    h.actions = {undo_, redo_};
  }
  h.searchHint = QStringLiteral("Search cards…");
  h.onSearchChanged = [this](const QString& text) { find_->setQuery(text); };
  h.onFindNext = [this](const QString& text) { find_->next(text); };
  h.onFindPrev = [this](const QString& text) { find_->prev(text); };
  header_ = new DocHeaderBar(std::move(h), this);
  syncHistoryButtons();
}

void FlashcardsScreen::syncHistoryButtons() {
  if (undo_) undo_->setEnabled(_history.canUndo());
  if (redo_) redo_->setEnabled(_history.canRedo());
}

void FlashcardsScreen::buildBar() {
  DeckBarActions a;
  a.onAi = [this] { uncaught::launch(ai_->deckMenu()); };
  a.onCollapseAll = [this] { _toggleAllCollapsed(); };
  a.onToggleOrder = [this] { uncaught::launch(settings_->toggleOrder()); };
  a.onAdd = [this] { uncaught::launch(adding_->add()); };
  a.onClock = [this] { uncaught::launch(settings_->openClock()); };
  a.onPlay = [this] { uncaught::launch(review_->start()); };
  a.onSettings = [this] { uncaught::launch(settings_->openMenu()); };
  bar_ = new DeckBottomBar(std::move(a), this);
  // Over the scene, the bar's chips read on the fade of the document chrome, as the sketchpad's do.
  barFade_ = new FloatingChromeFade(bar_, false, this);
  // In a tile window the bar is glass, as the other documents' bars are, and it rides on the keyboard.
  doc_header::docFooterBar(bar_, barFade_);
  barFade_->hide();
  // An action with an empty function shows as a disabled button. The view-only test for these
  // entries is made once, while the bar is being built, not at each press.
  QList<DeckSelectAction> actions{
      {QStringLiteral("Select all"), [this] { multi_->selectAll(); }},
      {QStringLiteral("AI on selected"),
       viewOnly() ? std::function<void()>()
                  : [this] { uncaught::launch(ai_->cardsMenu(_deck.among(_selection.ids()))); }},
      {QStringLiteral("Duplicate"),
       viewOnly() ? std::function<void()>() : [this] { uncaught::launch(multi_->duplicate()); }},
      {QStringLiteral("Move / Copy to deck"), [this] { uncaught::launch(multi_->moveOrCopy()); }},
      {QStringLiteral("Delete"), [this] { uncaught::launch(multi_->remove()); }},
  };
  selectBar_ = new DeckSelectBar(
      std::move(actions), [this] { multi_->end(); }, this);
  selectBar_->hide();
}

void FlashcardsScreen::layoutChildren() {
  const double headerH = doc_header::docHeaderExtent(this);
  const double footerH = doc_header::docFooterExtent(this);
  // The list fills the whole screen and runs under the floating bars. The padding is what lets the
  // first and last cards scroll clear of them.
  list_->setGeometry(rect());
  list_->setPadding(headerH + CardList::kTopPad, footerH + scroll_room::endScrollRoom(height()));
  const bool wide = width() - 24 >= kWideList;
  header_->setGeometry(0, 0, width(), int(doc_header::kBarHeight));
  header_->raise();
  selectBar_->setGeometry(8, 0, width() - 16, DeckSelectBar::kHeight);
  selectBar_->raise();
  barFade_->setGeometry(0, height() - DeckBottomBar::kHeight, width(), DeckBottomBar::kHeight);
  barFade_->raise();
  // Rows take their side-by-side layout from _wide, so they are rebuilt only when the width
  // crosses the threshold, not at each step of a resize.
  if (wide != _wide) {
    _wide = wide;
    rebuild();
  }
}

QString FlashcardsScreen::emptyText() const {
  // The query is tested first, so that a search without matches in a full deck does not claim the
  // deck has no cards.
  if (!find_->query().isEmpty()) return QStringLiteral("No matching cards.");
  return QStringLiteral("No cards yet — click + below, or let AI create some (✨).");
}

// ---- loading ----

QCoro::Task<> FlashcardsScreen::_deferredInitialLoad() {
  QPointer<View> self = guard();
  // A QCoro task runs at once up to its first suspension, so this wait puts the load off until
  // control is back in the event loop and the constructor is done. The screen can be closed during
  // any wait, hence the guard test after each.
  co_await Clock::delay(0);
  if (!self) co_return;
  co_await _load();
  if (!self) co_return;
  CardAudio::takeBack(docId_);
  entrance_.entranceReady();
  // Whether the deck is empty is known only after the load above. The hint flag is set before
  // add() because the began hook clears it only when the deck already has a card.
  if (open_doc::takeJustCreated(docId_) && _deck.isEmpty() && !viewOnly()) {
    _addHint = true;
    uncaught::launch(adding_->add());
  }
  uncaught::launch(Repo::ensureDocMediaUploaded(docId_));
}

QCoro::Task<> FlashcardsScreen::_load() {
  QPointer<View> self = guard();
  // Both reads finish before anything is replaced. From the reset onward there is no further wait,
  // so cards, settings and texts change together and no redraw can see new cards with old
  // settings.
  QList<CardData> cards = co_await card_data::loadDeckCards(docId_);
  if (!self) co_return;
  DeckSettings settings = DeckSettings::parse(co_await Repo::deckSettings(docId_));
  if (!self) co_return;
  _deck.reset(std::move(cards));
  // Raised after the reset, so that whoever notices the new number finds the new cards.
  _revision.set(_revision.value() + 1);
  settings_->take(std::move(settings));
  _loaded = true;
  for (const CardData& card : _deck.cards()) {
    texts_->refresh(card.id, false, card.front);
    texts_->refresh(card.id, true, card.back);
  }
  // Rows make the controllers of their own cards, but the held card gets its pair here so that
  // both sides are there to refresh.
  if (const CardData* held = _deck.held()) {
    for (const bool back : {false, true}) {
      _controllers.ensure(held->id, back, held->text(back));
      texts_->refresh(held->id, back, held->text(back));
    }
  }
  rebuild();
  // Only the first load jumps to the requested card; later reloads, such as those after a sync,
  // must not pull the list back to it. It follows rebuild() so that the list already has its
  // cards.
  if (!_revealStarted) {
    _revealStarted = true;
    if (reveal_ && reveal_->cardId) find_->reveal(*reveal_->cardId);
  }
}

void FlashcardsScreen::_onDocUpdates() {
  if (!_loaded) return;
  // A reload would put the stored text under the caret of the field being typed in.
  if (focus_->typing()) return;
  uncaught::launch(_load());
}

// Measured against the clock at the time of the call, so the number on the bar changes with a
// rebuild and not by itself as cards fall due.
int FlashcardsScreen::_dueCount() const { return _deck.dueCount(settings(), repo::nowMs()); }

void FlashcardsScreen::_toast(const QString& text) {
  doc_header::DocToastOptions options;
  // The bottom bar is hidden during multi-select, so the toast need not keep above it then.
  options.aboveBar = !_selection.active();
  options.durationMs = 4000;
  doc_header::showDocToast(this, text, options);
}

// ---- building ----

void FlashcardsScreen::rebuild() {
  // Resizes and audio changes can call this before the first load, when an empty list would
  // wrongly read as an empty deck. Afterwards it may be called at any time, since it derives
  // everything from current state and passes it on in one go.
  if (!_loaded) return;
  list_->show();
  list_->setCollapsed(_folds.ids());
  // Only the cards that match the search go to the list, while the due count and hasCards below
  // still describe the whole deck.
  const QList<CardData> shown = find_->shown();
  syncAddHint(int(shown.size()));
  list_->setCards(shown);
  DeckBarState s;
  s.viewOnly = viewOnly();
  s.allCollapsed = _folds.all();
  s.playOrder = settings().playOrder;
  s.timerMode = settings().timerMode;
  s.timerSecs = settings().timerSecs;
  s.dueCount = _dueCount();
  s.hasCards = !_deck.isEmpty();
  bar_->sync(s);
  // The header and bottom bar give way to the selection bar together, and the Escape layer follows
  // the same flag, so Escape ends multi-select only while it is on.
  const bool multi = _selection.active();
  barFade_->setVisible(!multi);
  header_->setVisible(!multi);
  selectBar_->setVisible(multi);
  selectBar_->setCount(int(_selection.count()));
  multiLayer_->setActive(multi);
  bool playingHere = false;
  for (const CardData& card : shown) playingHere = playingHere || DeckMedia::playingOf(card).has_value();
  audioLayer_->setActive(playingHere);
  syncHistoryButtons();
  update();
}

// A fresh deck's first card shows where the next one comes from.
void FlashcardsScreen::syncAddHint(int shownCount) {
  const bool wanted = _addHint && shownCount == 1;
  // Called on each rebuild, so it returns when the footer already matches and the hint is not made
  // anew each time. With the flag set, one shown card brings the hint and a second takes it away.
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
  in.frontPct = settings().frontPct;
  in.settings = settings();
  const std::optional<QString> activeId = focus_->activeId();
  const bool isActive = activeId && *activeId == card.id;
  in.viewOnly = viewOnly();
  in.multi = _selection.active();
  // Multi-select and view-only suppress the active state of the row without clearing it in focus_.
  in.active = isActive && !in.multi && !in.viewOnly;
  in.selected = _selection.contains(card.id);
  in.collapsed = _folds.contains(card.id);
  in.frontCtl = controller(card.id, false);
  in.backCtl = controller(card.id, true);
  if (isActive && !in.multi) in.activeSide = focus_->activeBack();
  // Dragging reports row positions, and reorder() receives them as they are. Under a search, row 1
  // could be the eighth card of the deck, so dragging is allowed only with an empty query.
  in.canDrag = !in.viewOnly && find_->query().isEmpty();
  in.activeRecId = CardAudio::activeRecId.value();
  const DeckRecording& recording = *recorder_;
  // There is one recorder for the screen, so its state is passed only to the row it belongs to;
  // the others get false and 0 seconds.
  in.recordingHere = recording.active() && recording.cardId() == card.id;
  in.recControlsOpen = in.recordingHere && recording.controlsOpen();
  in.recPaused = in.recordingHere && recording.paused();
  in.recSecs = in.recordingHere ? recording.secs() : 0;
  in.located = find_->locatedId() == card.id;
  return in;
}

CardRowCallbacks FlashcardsScreen::callbacksFor(const QString& id) {
  CardRowCallbacks cb;
  // The callbacks keep the card's id, not the card, because a reload replaces the deck's cards.
  // Those that need the card find it again when called and do nothing if it has gone.
  cb.onTap = [this, id] { focus_->tap(id); };
  cb.onLongPress = [this, id] { focus_->longPress(id); };
  cb.onFieldFocused = [this, id](bool back) { focus_->fieldFocused(id, back); };
  cb.onFieldEditing = [this, id](bool back, bool editing) { focus_->fieldEditing(id, back, editing); };
  cb.onTextChanged = [this, id](bool back) { texts_->changed(id, back); };
  cb.onCollapse = [this, id] { _toggleCollapsed(id); };
  cb.onSwap = [this, id] {
    if (const CardData* card = _deck.find(id)) uncaught::launch(edits_->swap(*card));
  };
  // Left empty in a view-only deck, as are the two audio editing callbacks below.
  if (!viewOnly())
    cb.onAi = [this, id] {
      if (const CardData* card = _deck.find(id)) uncaught::launch(ai_->cardsMenu({*card}));
    };
  cb.onDelete = [this, id] {
    if (const CardData* card = _deck.find(id)) uncaught::launch(edits_->remove(*card));
  };
  cb.onSetLevel = [this, id](std::optional<QString> key) {
    if (const CardData* card = _deck.find(id)) uncaught::launch(edits_->setLevel(*card, std::move(key)));
  };
  cb.onOpenEntry = [this, id](bool back, const QString& key) {
    uncaught::launch(media_->open(id, back, key));
  };
  cb.onAttach = [this, id](bool back) { uncaught::launch(media_->open(id, back)); };
  cb.onRecord = [this, id](bool back) { uncaught::launch(recorder_->toggle(id, back)); };
  cb.onRecPause = [this] { recorder_->togglePause(); };
  cb.onRecStop = [this] { return recorder_->stop(true); };
  cb.onToggleAudio = [this](const SketchRecording& rec) { uncaught::launch(CardAudio::toggle(this, rec)); };
  if (!viewOnly()) {
    cb.onRemoveRecording = [this, id](bool back, const SketchRecording& rec) {
      uncaught::launch(media_->removeAudio(id, back, rec));
    };
    // An edit may be saved after the row went.
    cb.onAudioChanged = [self = QPointer<FlashcardsScreen>(this), id](const SketchRecording& rec) {
      if (self) uncaught::launch(self->media_->storeAudio(id, rec));
    };
  }
  // The share belongs to the deck's settings, so dragging the divider in one row moves it in the
  // others as well.
  cb.onFrontShare = [this](double percent) { settings_->setFrontShare(percent); };
  return cb;
}

// ---- folds ----

void FlashcardsScreen::_toggleCollapsed(const QString& cardId) {
  _folds.toggle(cardId);
  rebuild();
}

void FlashcardsScreen::_toggleAllCollapsed() {
  // Passes the ids of the whole deck, so cards hidden by a search are included.
  _folds.toggleAll(_deck.ids());
  rebuild();
}
