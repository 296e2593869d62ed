#pragma once
// One card of the deck screen's list: its front and back, each a label over
// a text editor, and a footer with the difficulty pill, the due label and,
// on the active card, the card tools. The row keeps no card state: the deck
// screen hands it its inputs at every rebuild and hears every action back.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "screens/cards/card_data.h"
#include "ui/animation.h"
#include "ui/view.h"

class CardMiniPlayer;
class CardSideMedia;
class CardToolButton;
class RecordingButton;
class RecordingSlideOut;
class FindableTextController;
class TextEditor;
namespace ui {
class Pressable;
}

struct CardRowInputs {
  QString deckId;
  CardData card;
  bool sideBySide = false;
  double frontPct = 50;
  DeckSettings settings;
  bool active = false;
  bool multi = false;
  bool selected = false;
  bool collapsed = false;
  FindableTextController* frontCtl = nullptr;
  FindableTextController* backCtl = nullptr;
  std::optional<bool> activeSide;  // on the active card: false the front, true the back
  bool viewOnly = false;
  bool canDrag = false;                // a hold then a drag reorders; otherwise a hold is a long press
  std::optional<QString> activeRecId;  // the recording the card player holds
  bool recordingHere = false;          // this card is being recorded
  bool recControlsOpen = false;
  bool recPaused = false;
  int recSecs = 0;
  bool located = false;  // the card was just revealed: its row pulses once
};

struct CardRowCallbacks {
  std::function<void()> onTap;
  std::function<void()> onLongPress;
  std::function<void(bool back)> onFieldFocused;
  std::function<void(bool back, bool focus)> onFieldEditing;
  std::function<void(bool back)> onTextChanged;
  std::function<void()> onCollapse;
  std::function<void()> onSwap;
  std::function<void()> onAi;
  std::function<void()> onDelete;
  std::function<void(std::optional<QString> level)> onSetLevel;
  std::function<void(double percent)> onFrontShare;
  // The hold-and-drag of reordering, in global coordinates.
  std::function<void(QPointF)> onDragStart;
  std::function<void(QPointF)> onDragMove;
  std::function<void(bool moved)> onDragEnd;
  std::function<void()> onHeightChanged;
  // The media chips: a long press opens the side's attachments at the entry.
  std::function<void(bool back, const QString& entryKey)> onOpenEntry;
  std::function<void(bool back)> onAttach;
  std::function<void(bool back)> onRecord;
  std::function<void()> onRecPause;
  std::function<QCoro::Task<>()> onRecStop;
  std::function<void(const SketchRecording& recording)> onToggleAudio;
  std::function<void(bool back, const SketchRecording& recording)> onRemoveRecording;
  // The compact player saved an edit of a recording of this card; none in a view-only deck.
  std::function<void(const SketchRecording& recording)> onAudioChanged;
};

class CardRow : public ui::View {
 public:
  static constexpr double kPad = 10;
  static constexpr double kLabelHeight = 16;
  static constexpr double kFooterHeight = 32;
  static constexpr double kHandleWidth = 14;
  static constexpr double kHoldSlop = 18;

  CardRow(CardRowInputs inputs, CardRowCallbacks callbacks, QWidget* parent = nullptr);
  ~CardRow() override;

  void setInputs(CardRowInputs inputs);
  const CardRowInputs& inputs() const { return in_; }
  const QString& cardId() const { return in_.card.id; }
  // The height the row wants at its current width.
  int preferredHeight() const;
  bool editable() const { return !in_.multi && !in_.viewOnly; }

  TextEditor* editor(bool back) const { return back ? backEditor_ : frontEditor_; }
  ui::Pressable* levelPill() const { return levelPill_; }
  QString dueText() const;
  QString sideLabel(bool back) const;
  QList<CardToolButton*> tools() const;
  CardToolButton* mediaButton() const { return media_; }
  // The recording slide-out: shown in place of the tools while this card records and its controls are open.
  RecordingSlideOut* recSlideOut() const { return recSlide_; }
  RecordingButton* recPauseButton() const;
  RecordingButton* recStopButton() const;
  QRectF sideBox(bool back) const;
  CardSideMedia* media(bool back) const { return back ? backMedia_ : frontMedia_; }
  // Under the sides while one of the card's recordings plays; none otherwise.
  CardMiniPlayer* player() const { return player_; }
  // A hold on the row, also over its text: a reorder while dragging is allowed, else a long press.
  bool held() const { return held_; }
  // The locate pulse's strength now, 0 when it does not run.
  double pulseLevel() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A right click beside the text fields opens the card's menu.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void openCardMenu();
  TextEditor* makeEditor(bool back);
  void applyEditors();
  void syncTools();
  void openLevelMenu();
  void onHoldStart(QPointF global);
  void onHoldMove(QPointF global);
  void onHoldEnd();
  void syncMedia();
  void syncPlayer();
  double playerHeight() const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  double editorHeight(bool back) const;
  double mediaHeight(bool back) const;
  double sideWidth(bool back) const;

  CardRowInputs in_;
  CardRowCallbacks cb_;
  TextEditor* frontEditor_ = nullptr;
  TextEditor* backEditor_ = nullptr;
  FindableTextController* boundFront_ = nullptr;
  FindableTextController* boundBack_ = nullptr;
  double frontHeight_ = 22;
  double backHeight_ = 22;
  ui::Pressable* levelPill_ = nullptr;
  CardToolButton* swap_ = nullptr;
  CardToolButton* ai_ = nullptr;
  CardToolButton* collapse_ = nullptr;
  CardToolButton* delete_ = nullptr;
  CardToolButton* media_ = nullptr;
  RecordingSlideOut* recSlide_ = nullptr;
  CardSideMedia* frontMedia_ = nullptr;
  CardSideMedia* backMedia_ = nullptr;
  CardMiniPlayer* player_ = nullptr;
  ui::AnimationController pulse_;
  std::optional<QPointF> pressAt_;  // global
  QPointF holdAt_;                  // global
  bool held_ = false;
  bool holdTookPress_ = false;  // the press became a hold: its release is no tap
  bool moved_ = false;
  bool holdMoved_ = false;
  bool draggingShare_ = false;
  int lastHeight_ = -1;
};

namespace card_row {
// "Due now", "Due today", "Due tomorrow", "Due in N days", or "" for no due time.
QString dueLabel(const CardData& card, const DeckSettings& settings, double nowMs);
// The front share a drag on the divider handle at x reports, for a row of width w.
double frontShareAt(double x, double w);
}  // namespace card_row
