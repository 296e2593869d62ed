#pragma once
// The screen of one flashcard deck: the header with undo, redo and find, the
// list of card rows, and the bottom bar. It shows the deck's model (the
// cards as last loaded, the undo history, the selection and folds) with one
// text controller per card side, and is a shell over its parts: the deck's
// settings, the active card and the edited field, the saves of the typed card texts, find in the deck, the
// changes to one card and undo, adding a card through the composer, multi-select's operations, the AI's work
// on the deck, the media of the card sides, recording onto a side, and the start of a review. The parts hear
// from the screen through their hooks only. Every change is written through the repository and followed by a
// reload.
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
#include "screens/cards/card_data.h"
#include "screens/cards/card_row.h"
#include "screens/cards/card_text_controllers.h"
#include "screens/cards/card_text_saves.h"
#include "screens/cards/deck_adding.h"
#include "screens/cards/deck_ai_writes.h"
#include "screens/cards/deck_edits.h"
#include "screens/cards/deck_find.h"
#include "screens/cards/deck_focus.h"
#include "screens/cards/deck_media.h"
#include "screens/cards/deck_multi_select.h"
#include "screens/cards/deck_recording.h"
#include "screens/cards/deck_review.h"
#include "screens/cards/deck_settings_edits.h"
#include "screens/cards/model/card_deck.h"
#include "screens/cards/model/card_selection.h"
#include "screens/cards/model/deck_history.h"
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
  static constexpr double kWideList = 700;

  explicit FlashcardsScreen(const DocScreenArgs& args, QWidget* parent = nullptr);
  explicit FlashcardsScreen(QString docId, std::optional<RevealTarget> reveal = std::nullopt,
                            QWidget* parent = nullptr);
  ~FlashcardsScreen() override;

  const QString& docId() const { return docId_; }
  bool isLoaded() const { return _loaded; }
  const QList<CardData>& cards() const { return _deck.cards(); }
  const DeckSettings& settings() const { return settings_->settings(); }
  bool multi() const { return _selection.active(); }
  QStringList selected() const { return _selection.ids(); }
  const QSet<QString>& collapsed() const { return _folds.ids(); }
  bool allCollapsed() const { return _folds.all(); }
  bool wide() const { return _wide; }
  std::optional<QString> pendingNewId() const { return _deck.heldId(); }
  qsizetype undoCount() const { return _history.undoCount(); }
  qsizetype redoCount() const { return _history.redoCount(); }
  Observable<int>& revision() { return _revision; }
  FindableTextController* controller(const QString& cardId, bool back) const {
    return _controllers.get(cardId, back);
  }
  // The parts the screen is made of.
  DeckSettingsEdits& deckSettings() { return *settings_; }
  DeckFocus& focus() { return *focus_; }
  CardTextSaves& texts() { return *texts_; }
  DeckEdits& edits() { return *edits_; }
  DeckAdding& adding() { return *adding_; }
  DeckMultiSelect& multiSelect() { return *multi_; }
  DeckReview& review() { return *review_; }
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

  QCoro::Task<> _load();
  int _dueCount() const;
  void _toast(const QString& text);
  void _toggleCollapsed(const QString& cardId);
  void _toggleAllCollapsed();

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
  CardRowInputs inputsFor(const CardData& card) const;
  CardRowCallbacks callbacksFor(const QString& cardId);
  void buildParts();
  void buildHeader();
  void buildBar();
  void syncHistoryButtons();

  QString docId_;
  std::optional<RevealTarget> reveal_;

  CardDeck _deck;
  bool _loaded = false;
  bool _revealStarted = false;
  Observable<int> _revision{0};
  CardTextControllers _controllers;
  DeckHistory _history;
  CardSelection _selection;
  CardFolds _folds;
  bool _addHint = false;
  bool _wide = false;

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
  std::unique_ptr<DeckSettingsEdits> settings_;
  std::unique_ptr<DeckFocus> focus_;
  std::unique_ptr<CardTextSaves> texts_;
  std::unique_ptr<DeckFind> find_;
  std::unique_ptr<DeckEdits> edits_;
  std::unique_ptr<DeckMultiSelect> multi_;
  std::unique_ptr<DeckAiWrites> ai_;
  std::unique_ptr<DeckMedia> media_;
  std::unique_ptr<DeckRecording> recorder_;
  std::unique_ptr<DeckAdding> adding_;
  std::unique_ptr<DeckReview> review_;
};
