#pragma once
// The screen of one flashcard deck: the header with undo, redo and find, the
// list of card rows, and the bottom bar. It shows the deck's model (the
// cards and settings as last loaded, the undo history, the selection and
// folds) with one text controller per card side, and composes its parts:
// the saves of the typed card texts, find in the deck, the AI's work on it, the media of the card sides and
// recording onto a side. Every change is written through the repository and
// followed by a reload. Operations and undo live in
// flashcards_screen_ops.cpp, the review start and the deck's settings in
// flashcards_screen_play.cpp.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/clock.h"
#include "base/observable.h"
#include "screens/cards/card_composer.h"
#include "screens/cards/card_data.h"
#include "screens/cards/card_row.h"
#include "screens/cards/card_text_controllers.h"
#include "screens/cards/card_text_saves.h"
#include "screens/cards/deck_ai_writes.h"
#include "screens/cards/deck_find.h"
#include "screens/cards/deck_media.h"
#include "screens/cards/deck_recording.h"
#include "screens/cards/model/card_deck.h"
#include "screens/cards/model/card_selection.h"
#include "screens/cards/model/deck_history.h"
#include "screens/cards/selection_fade.h"
#include "screens/panes/open_doc.h"
#include "theme/slide_over_route.h"
#include "ui/view.h"

class CardList;
class DeckBottomBar;
class DeckSelectBar;
class DocHeaderBar;
class DocHeaderButton;
class EscapeLayer;
class FindableTextController;

class FlashcardsScreen : public ui::View {
 public:
  static constexpr qint64 kLayoutSaveMs = 800;
  static constexpr double kWideList = 700;

  explicit FlashcardsScreen(const DocScreenArgs& args, QWidget* parent = nullptr);
  explicit FlashcardsScreen(QString docId, std::optional<RevealTarget> reveal = std::nullopt,
                            QWidget* parent = nullptr);
  ~FlashcardsScreen() override;

  // One side of an undo entry: it replays what it captured when the entry was made.
  using Step = std::function<QCoro::Task<>()>;

  const QString& docId() const { return docId_; }
  bool isLoaded() const { return _loaded; }
  const QList<CardData>& cards() const { return _deck.cards(); }
  const DeckSettings& settings() const { return _settings; }
  std::optional<QString> activeId() const { return _activeId; }
  bool activeBack() const { return _activeBack; }
  bool multi() const { return _selection.active(); }
  QStringList selected() const { return _selection.ids(); }
  const QSet<QString>& collapsed() const { return _folds.ids(); }
  bool allCollapsed() const { return _folds.all(); }
  bool wide() const { return _wide; }
  // The content offset that stays in view while the list's viewport shrinks; none while nothing is edited.
  std::optional<double> editAnchor() const { return _editAnchor; }
  std::optional<QString> pendingNewId() const { return _deck.heldId(); }
  qsizetype undoCount() const { return _history.undoCount(); }
  qsizetype redoCount() const { return _history.redoCount(); }
  Observable<int>& revision() { return _revision; }
  FindableTextController* controller(const QString& cardId, bool back) const {
    return _controllers.get(cardId, back);
  }
  // The parts the screen is made of.
  CardTextSaves& texts() { return *texts_; }
  DeckFind& find() { return *find_; }
  DeckAiWrites& ai() { return *ai_; }
  DeckMedia& media() { return *media_; }
  AttachmentsDialog* attachmentsDialog() const { return media_->dialog(); }
  DeckRecording& recorder() { return *recorder_; }
  CardList* list() const { return list_; }
  DeckBottomBar* bottomBar() const { return bar_; }
  DeckSelectBar* selectBar() const { return selectBar_; }
  DocHeaderBar* header() const { return header_; }
  QString emptyText() const;
  bool viewOnly() const;

  // ---- state and persistence ----
  QCoro::Task<> _load();
  void _saveLayoutDebounced();
  QCoro::Task<> _saveSettings();
  int _dueCount() const;
  void _toast(const QString& text);

  // ---- operations and undo ----
  void _record(Step redo, Step undo);
  QCoro::Task<> _undo();
  QCoro::Task<> _redo();
  QCoro::Task<> _addCard();
  QCoro::Task<> _deleteCard(CardData card);
  QCoro::Task<> _swapCard(CardData card);
  QCoro::Task<> _setCardLevel(CardData card, std::optional<QString> key);
  QCoro::Task<> _reorder(int from, int to);
  QCoro::Task<> _saveExtras(CardData card, bool record = true);
  QCoro::Task<> _restoreCards(QList<CardSnapshot> snapshots, QStringList order);
  QCoro::Task<> _restoreExtras(QString cardId, QString media);
  QCoro::Task<bool> _cardExists(QString cardId);
  QCoro::Task<> _applySequence(QStringList order);
  void _toggleCollapsed(const QString& cardId);
  void _toggleAllCollapsed();
  QCoro::Task<> _toggleOrder();

  // ---- selection and focus ----
  void _tapCard(const QString& cardId);
  void _longPressCard(const QString& cardId);
  void _fieldFocus(const QString& cardId, bool back);
  void _fieldEditing(const QString& cardId, bool back, bool editing);
  void _restartSelectFade() { _selectFade.restart(); }
  SelectionFade& selectFade() { return _selectFade; }
  std::optional<std::pair<QString, bool>> editingField() const { return _editingField; }
  void _clearMulti();
  void _selectAll();
  QCoro::Task<> _multiDelete();
  QCoro::Task<> _multiDuplicate();
  QCoro::Task<> _multiMoveCopy();

  // ---- review and deck settings ----
  QCoro::Task<> _play();
  QCoro::Task<> _openSrsSettings();
  QCoro::Task<> _openTimerConfig();
  QCoro::Task<> _openDeckSettingsMenu();

  // Writes what waits on a timer (card texts, the front share) at once.
  void flushPending();

 protected:
  void layoutChildren() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Delete asks to delete the selected cards.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCoro::Task<> _deferredInitialLoad();
  void _onDocUpdates();
  void rebuild();
  void syncAddHint(int shownCount);
  void _captureEditAnchor(const QString& cardId);
  CardRowInputs inputsFor(const CardData& card) const;
  CardRowCallbacks callbacksFor(const QString& cardId);
  void buildHeader();
  void buildBar();
  void syncHistoryButtons();

  QString docId_;
  std::optional<RevealTarget> reveal_;

  CardDeck _deck;
  DeckSettings _settings;
  bool _loaded = false;
  bool _revealStarted = false;
  Observable<int> _revision{0};
  CardTextControllers _controllers;
  Timer _layoutTimer;
  DeckHistory _history;
  std::optional<QString> _activeId;
  bool _activeBack = false;
  CardSelection _selection;
  CardFolds _folds;
  bool _addHint = false;
  bool _wide = false;
  std::optional<double> _editAnchor;
  std::optional<QString> _editAnchorId;
  bool _busyComposing = false;
  std::optional<std::pair<QString, bool>> _editingField;  // card id, back
  SelectionFade _selectFade;

  bool shownOnce_ = false;
  EntranceHold entrance_;
  DocHeaderBar* header_ = nullptr;
  DocHeaderButton* undo_ = nullptr;
  DocHeaderButton* redo_ = nullptr;
  CardList* list_ = nullptr;
  DeckBottomBar* bar_ = nullptr;
  QWidget* barFade_ = nullptr;  // the bar over the bottom fade of the document chrome
  DeckSelectBar* selectBar_ = nullptr;
  EscapeLayer* multiLayer_ = nullptr;
  EscapeLayer* audioLayer_ = nullptr;
  Subscription docUpdatesSub_;
  Subscription heldEditsSub_;
  Subscription audioSub_;
  Subscription historySub_;
  std::unique_ptr<CardTextSaves> texts_;
  std::unique_ptr<DeckFind> find_;
  std::unique_ptr<DeckAiWrites> ai_;
  std::unique_ptr<DeckMedia> media_;
  std::unique_ptr<DeckRecording> recorder_;
};

namespace card_ops {
// Where the composer's outcome puts the new card among n old cards.
int placementIndex(ComposerOutcome outcome, int count, int anchorIndex);
}  // namespace card_ops
