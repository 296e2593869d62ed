#pragma once
// The review session of a deck: one card at a time, question first, turned
// over by a tap or a key, rated with a button or a digit key, changed by a
// swipe or the arrow keys; an optional session clock; a summary at the end.
// A rating is written to this account's review schedule before the run
// moves on, once per press.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <optional>

#include "base/clock.h"
#include "screens/cards/card_data.h"
#include "ui/animation.h"
#include "ui/view.h"

class CardMiniPlayer;
class PlayFace;
class RatingRow;
namespace ui {
class Button;
class Pressable;
}  // namespace ui

class PlayScreen : public ui::View {
 public:
  static constexpr qint64 kSwipeMs = 240;
  static constexpr qint64 kFlipMs = 420;

  PlayScreen(QString deckId, QList<CardData> cards, DeckSettings settings, bool practiceAll,
             std::optional<QString> startCardId, QWidget* parent = nullptr);
  ~PlayScreen() override;

  const QList<CardData*>& queue() const { return _queue; }
  const QList<CardData>& cards() const { return cards_; }
  int index() const { return _index; }
  bool flipped() const { return _flipped; }
  bool done() const { return _done; }
  bool paused() const { return _paused; }
  bool busy() const { return _busy || _rating; }
  int ratedCount() const { return _ratedCount; }
  int elapsed() const { return _elapsed; }
  double dragDx() const { return _dragDx; }
  CardData* _card() const { return _done || _queue.isEmpty() ? nullptr : _queue[_index]; }
  QString _clockLabel() const;
  bool _timerExpired() const;
  QString counterText() const;
  QString summaryText() const;
  QString title() const;
  PlayFace* face() const { return face_; }
  RatingRow* ratingRow() const { return ratings_; }
  // The compact player of the shown card's playing recording; none while none plays.
  CardMiniPlayer* player() const { return player_; }
  // The shown card's recording that the card player holds.
  std::optional<SketchRecording> _activeRec() const;

  void _restart();
  QCoro::Task<> _rate(int levelIndex);
  void _advance();
  void _retreat();
  void _flip();
  void _setPaused(bool paused);
  void _onDragUpdate(double dx);
  void _onDragEnd(double velocity);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Presses on a face's text: a click flips, a sideways drag swipes, any other drag selects.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _animateDrag(double from, double to, std::function<void()> onDone);
  void _springBack();
  void close(const QVariant& result);
  void sync();
  // `content` when the card or its state changed, not only its movement.
  void syncFace(bool content = false);
  void syncPlayer();
  void _onAudioChanged();
  void pointerDown(QPointF at);
  // True once the press became a swipe.
  bool pointerMove(QPointF at);
  void pointerUp(bool flip);
  // A click on the card: resumes a paused run, else turns the card.
  void clicked();

  QString deckId_;
  QList<CardData> cards_;
  DeckSettings settings_;
  bool practiceAll_;
  std::optional<QString> startCardId_;

  QList<CardData*> _queue;
  int _index = 0;
  bool _flipped = false;
  bool _done = false;
  int _ratedCount = 0;
  Timer _clock;
  // A click on the face's text turns the card once no second click made it a double-click.
  Timer clickOnText_;
  int _elapsed = 0;
  bool _paused = false;
  bool _busy = false;
  bool _rating = false;  // a rating's write is under way; further presses are ignored
  double _dragDx = 0;
  double _cardWidth = 400;
  ui::AnimationController _swipeCtl{kSwipeMs};
  double swipeFrom_ = 0, swipeTo_ = 0;
  std::function<void()> swipeDone_;
  ui::AnimationController flipCtl_{kFlipMs};

  std::optional<QPointF> pressAt_;
  QPointF pressOrigin_;
  double pressDx_ = 0;
  bool dragged_ = false;
  qint64 lastMoveMs_ = 0;
  double velocity_ = 0;

  ui::Pressable* back_;
  ui::Pressable* pause_;
  ui::Pressable* show_;
  PlayFace* face_ = nullptr;
  RatingRow* ratings_;
  CardMiniPlayer* player_ = nullptr;
  ui::Button* backToDeck_;
  ui::Button* runAgain_;
};
