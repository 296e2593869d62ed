/*
 * Runs a review: it walks a queue of cards, turns and slides them, saves ratings and keeps the
 * clock. _restart builds the queue and resets the run; keys, mouse and rating buttons then lead to
 * _flip, _advance, _retreat and _rate, and sync or syncFace carries the new state into the child
 * views. _busy is set during a slide from one card to another and _rating during a save, while
 * _paused and _done shut out further actions. The queue points into cards_, so that list must keep
 * its storage for as long as a run uses it.
 */
#include "screens/cards/play_screen.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QStyleHints>
#include <QtWidgets/QLabel>
#include <cmath>

#include "base/uncaught.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/cards/card_audio.h"
#include "screens/cards/card_mini_player.h"
#include "screens/cards/deck_settings.h"
#include "screens/cards/play_face.h"
#include "screens/cards/play_queue.h"
#include "screens/cards/rating_row.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/doc_menus.h"
#include "screens/panes/players/sketch_audio.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/pressable.h"
#include "ui/scrollbar.h"
#include "ui/sliced_text_view.h"
#include "ui/theme.h"

namespace {

constexpr int kHeader = 52;
constexpr int kFaceTop = 96;
// A drag must pass this share of the card's width to change cards, 88 pixels on a card 400 wide; a
// flick faster than kFlickSpeed does it over a shorter way.
constexpr double kSwipeShare = 0.22;
constexpr double kFlickSpeed = 450;  // px per second

// The pause and resume button of the clock chip.
class PauseButton : public ui::Button {
 public:
  explicit PauseButton(QWidget* parent) : ui::Button(Variant::Text, {}, {}, parent) {
    // The painter reads `paused` each time it draws, so sync only has to set the field. Both
    // shapes fit a box of 14 by 14: the bars lie at 1.5 to 5.5 and 8.5 to 12.5, even about the
    // middle.
    setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      const QPointF o = box.topLeft();
      if (paused) {
        QPainterPath tri;
        tri.moveTo(o + QPointF(3, 0));
        tri.lineTo(o + QPointF(14, 7));
        tri.lineTo(o + QPointF(3, 14));
        tri.closeSubpath();
        p.drawPath(tri);
      } else {
        p.drawRoundedRect(QRectF(o + QPointF(1.5, 0), QSizeF(4, 14)), 1, 1);
        p.drawRoundedRect(QRectF(o + QPointF(8.5, 0), QSizeF(4, 14)), 1, 1);
      }
    });
  }
  bool paused = false;

 protected:
  // A faint 30-pixel disc.
  std::optional<ui::ButtonStyle> ownStyle() const override {
    const auto& colors = ui::Theme::of(this).colors;
    ui::ButtonStyle s;
    s.background = ui::atOpacity(colors.onSurface, 0.06);
    // The same as the enabled background, so the disc stays when the run is over and only the icon
    // fades.
    s.disabledBackground = s.background;
    s.overlay = ui::atOpacity(colors.onSurface, 0.06);
    s.foreground = colors.onSurface;
    s.disabledForeground = ui::atOpacity(colors.onSurface, 0.35);
    s.height = 30;
    s.iconSize = 14;
    // 8 + 14 + 8 makes a width of 30, equal to the height.
    s.horizontalPadding = 8;
    return s;
  }
};

}  // namespace

PlayScreen::PlayScreen(QString deckId, QList<CardData> cards, DeckSettings settings, bool practiceAll,
                       std::optional<QString> startCardId, QWidget* parent)
    : ui::View(parent),
      deckId_(std::move(deckId)),
      cards_(std::move(cards)),
      settings_(std::move(settings)),
      practiceAll_(practiceAll),
      startCardId_(std::move(startCardId)) {
  setFocusPolicy(Qt::StrongFocus);
  // Runs once the double-click interval has passed without a second click. The small selection a
  // click may have left is cleared before the card turns.
  clickOnText_.setCallback([this] {
    for (const bool second : {false, true}) face_->body(second)->clearSelection();
    clicked();
  });
  // The timer goes on ticking during a pause, but those ticks are not counted, so _elapsed holds
  // only the seconds of active review.
  _clock.setCallback([this] {
    if (_done || _paused) return;
    ++_elapsed;
    update();
  });
  // Maps the animation's 0 to 1 onto the way from swipeFrom_ to swipeTo_: from -100 to -460, an
  // eased value of 0.5 gives -280.
  keep(_swipeCtl.listen([this] {
    const double t = ui::curves::easeOutCubic(_swipeCtl.value());
    _dragDx = swipeFrom_ + (swipeTo_ - swipeFrom_) * t;
    syncFace();
  }));
  keep(_swipeCtl.listenStatus([this](ui::AnimationStatus status) {
    if (status != ui::AnimationStatus::Completed) return;
    // The callback is taken out before it runs, because it may start the next slide and store a
    // new one in swipeDone_; clearing the member afterwards would lose that one.
    if (auto done = std::exchange(swipeDone_, nullptr)) done();
  }));
  keep(flipCtl_.listen([this] { syncFace(); }));
  back_ = doc_header::docHeaderButton(icons::close, QStringLiteral("Back"), [this] { close({}); });
  back_->setParent(this);
  show_ = doc_header::docHeaderButton(icons::locate, QStringLiteral("Show this card in the deck"), [this] {
    // _card() may give null, and then the button does nothing. Otherwise the card's id becomes the
    // result that close hands to the navigator.
    if (CardData* card = _card()) close(card->id);
  });
  show_->setParent(this);
  auto* pause = new PauseButton(this);
  pause->onPressed = [this] { _setPaused(!_paused); };
  pause_ = pause;
  face_ = new PlayFace(this);
  face_->deckId = deckId_;
  face_->onToggleAudio = [this](const SketchRecording& rec) {
    uncaught::launch(CardAudio::toggle(this, rec, deckId_));
  };
  for (const bool second : {false, true}) {
    // The text widgets receive their own mouse events, so eventFilter watches them to make swipes
    // and clicks on the text work too.
    face_->body(second)->textLabel()->installEventFilter(this);
    face_->body(second)->longText()->installEventFilter(this);
  }
  keep(CardAudio::activeRecId.listen([this](const std::optional<QString>&) { _onAudioChanged(); }));
  ratings_ = new RatingRow(this);
  ratings_->onRate = [this](int i) { uncaught::launch(_rate(i)); };
  backToDeck_ = new ui::Button(ui::Button::Variant::Outlined, QStringLiteral("Back to deck"), {}, this);
  backToDeck_->setAccessibleName(QStringLiteral("Back to deck"));
  backToDeck_->onPressed = [this] { close({}); };
  runAgain_ =
      new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Run again"), QStringLiteral("↻"), this);
  runAgain_->setAccessibleName(QStringLiteral("Run again"));
  runAgain_->onPressed = [this] { _restart(); };
  // Clicked, the buttons leave the keys with the session (Space, the arrows and the digits).
  for (QWidget* button : std::initializer_list<QWidget*>{back_, show_, pause_, backToDeck_, runAgain_})
    button->setFocusPolicy(Qt::TabFocus);
  // Comes last, because it ends in sync, which uses the child views created above.
  _restart();
}

PlayScreen::~PlayScreen() {
  _clock.stop();
  // The audio is reached through static members and is not owned by the screen, so closing the
  // screen has to stop it explicitly.
  CardAudio::stop();
}

void PlayScreen::showEvent(QShowEvent* event) {
  ui::View::showEvent(event);
  setFocus();
}

void PlayScreen::close(const QVariant& result) {
  // Without a navigator above the screen, closing does nothing.
  if (ui::Navigator* nav = ui::Navigator::maybeOf(this)) nav->pop(result);
}

QString PlayScreen::title() const {
  const QString t = Repo::docTitleOf(deckId_).trimmed();
  return t.isEmpty() ? QStringLiteral("Flashcards") : t;
}

// ---- the run ----

void PlayScreen::_restart() {
  // Any order other than "ordered" shuffles, an unknown value included.
  const bool shuffle = settings_.playOrder != QStringLiteral("ordered");
  _queue = practiceAll_
               ? play_screen::practiceQueue(cards_, shuffle, startCardId_)
               : play_screen::buildSessionQueue(cards_, settings_, shuffle, startCardId_, repo::nowMs());
  _index = 0;
  _ratedCount = 0;
  _flipped = false;
  // With no cards to play the run is over at once, and the summary says that nothing is due.
  _done = _queue.isEmpty();
  _elapsed = 0;
  _paused = false;
  _dragDx = 0;
  _busy = false;
  // Stopped first, so that a clock from the last run does not go on when the new queue is empty.
  _clock.stop();
  flipCtl_.setValue(0);
  if (settings_.timerMode != QStringLiteral("off") && !_queue.isEmpty()) _clock.startPeriodic(1000);
  sync();
  // A new run takes the keys back from the summary's buttons.
  if (isVisible()) setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> PlayScreen::_rate(int levelIndex) {
  // Refuses a rating during a slide, during another save, while paused and after the end, so a key
  // pressed twice does not save twice. The index is checked as well before it is used on the
  // levels.
  if (_busy || _rating || _done || _paused) co_return;
  if (levelIndex < 0 || levelIndex >= settings_.levels.size()) co_return;
  CardData* card = _card();
  if (!card) co_return;
  const CardLevel next = settings_.levelAfter(settings_.levels[levelIndex].key, repo::nowMs());
  // The screen may be closed while the save is under way; the guard tells whether it still exists
  // afterwards.
  QPointer<View> self = guard();
  _rating = true;
  std::exception_ptr failure;
  try {
    auto writing = Repo::cardReviewLevel(deckId_, card->id, next.key, next.dueMs);
    co_await std::move(writing);
  } catch (...) {
    // Kept for later, because reporting it needs the screen, and whether that still exists is
    // checked first.
    failure = std::current_exception();
  }
  // From here on members may be used. Had the screen gone, `card` would dangle as well, since it
  // points into cards_.
  if (!self) co_return;
  _rating = false;
  if (failure) {
    // The card stays, so that it can be rated again or passed over.
    qDebug().noquote() << QStringLiteral("review: rating not saved: ") + uncaught::errorText(failure);
    doc_header::showDocToast(this,
                             QStringLiteral("Couldn't save this rating. Rate the card again, or go on."));
    co_return;
  }
  // The card in memory changes only after the save succeeded, so a failed save leaves its old
  // level and badge on show.
  card->level = next.key;
  card->dueMs = next.dueMs;
  // Counts saved ratings and not different cards: one that comes up twice and is rated twice adds
  // two.
  ++_ratedCount;
  _advance();
}

// Slides the card out to the left, swaps it while it is out of sight and slides the next one in
// from the right. _busy stays set through both slides, so no other move can start between them.
void PlayScreen::_advance() {
  if (_busy || _done) return;
  _busy = true;
  CardAudio::stop();
  // Starts at _dragDx, so a card let go in mid-drag goes on from where it is. The 1.15 takes it
  // past its own width, to -460 for a card 400 wide, so that the tilted corners are gone too.
  _animateDrag(_dragDx, -1.15 * _cardWidth, [this] {
    if (_index + 1 < _queue.size()) {
      ++_index;
      _flipped = false;
      // Set without an animation, so that the next card comes in with its question up instead of
      // turning on the way.
      flipCtl_.setValue(0);
      sync();
      _animateDrag(1.15 * _cardWidth, 0, [this] {
        _busy = false;
        sync();
      });
    } else {
      // After the last card _index stays where it is and the summary takes over.
      _done = true;
      _dragDx = 0;
      _busy = false;
      _clock.stop();
      sync();
    }
  });
}

// The mirror of _advance: out to the right, and the earlier card in from the left. The check keeps
// _index from going below 0. A rating already saved is not undone by going back.
void PlayScreen::_retreat() {
  if (_busy || _done || _index == 0) return;
  _busy = true;
  CardAudio::stop();
  _animateDrag(_dragDx, 1.15 * _cardWidth, [this] {
    --_index;
    _flipped = false;
    flipCtl_.setValue(0);
    sync();
    _animateDrag(-1.15 * _cardWidth, 0, [this] {
      _busy = false;
      sync();
    });
  });
}

// The end points and the callback are stored before the animation starts, because its listeners
// read them. A call during a running slide replaces the callback, and the replaced one does not
// run.
void PlayScreen::_animateDrag(double from, double to, std::function<void()> onDone) {
  swipeFrom_ = from;
  swipeTo_ = to;
  swipeDone_ = std::move(onDone);
  _swipeCtl.forward(0);
}

// _busy is not set here, so the card can be caught again or sent on while it springs back.
void PlayScreen::_springBack() { _animateDrag(_dragDx, 0, nullptr); }

void PlayScreen::_flip() {
  if (_busy || _paused || _done) return;
  // _flipped is the side aimed at, while flipCtl_ holds how far the turn has come; a second flip
  // during a turn therefore changes the target.
  _flipped = !_flipped;
  flipCtl_.animateTo(_flipped ? 1 : 0, kFlipMs, ui::curves::easeInOutCubic);
  sync();
}

void PlayScreen::_setPaused(bool paused) {
  if (paused == _paused) return;
  // A pause silences the recording, and resuming does not start it again.
  if (paused) CardAudio::stop();
  _paused = paused;
  sync();
}

void PlayScreen::_onDragUpdate(double dx) {
  if (_busy || _paused) return;
  _dragDx += dx;
  syncFace();
}

void PlayScreen::_onDragEnd(double v) {
  if (_busy || _paused) return;
  // With a card 400 wide, a drag to -90 moves on, and so does one to -40 let go at -500 pixels per
  // second. The left is tested first, so a card pulled to the right but flicked left still moves
  // on. On the first card a swipe to the right springs back.
  if (_dragDx < -kSwipeShare * _cardWidth || v < -kFlickSpeed)
    _advance();
  else if ((_dragDx > kSwipeShare * _cardWidth || v > kFlickSpeed) && _index > 0)
    _retreat();
  else
    _springBack();
}

// ---- clock ----

QString PlayScreen::_clockLabel() const {
  if (settings_.timerMode == QStringLiteral("stopwatch")) return sketch_audio::formatClock(_elapsed);
  // With 60 seconds set, 59 elapsed leaves 1 to show and 60 gives "Time's up", the same second at
  // which _timerExpired turns true.
  const int remaining = settings_.timerSecs - _elapsed;
  if (remaining < 1) return QStringLiteral("Time's up");
  return sketch_audio::formatClock(remaining);
}

bool PlayScreen::_timerExpired() const {
  // Expiry only turns the clock to the error colour in paintEvent; the run goes on and ratings
  // still count.
  return settings_.timerMode == QStringLiteral("timer") && _elapsed >= settings_.timerSecs;
}

QString PlayScreen::counterText() const {
  // An empty queue would read "1 / 0", but such a run is done from the start and paintEvent
  // returns before it draws the counter.
  return QStringLiteral("%1 / %2").arg(_index + 1).arg(_queue.size());
}

QString PlayScreen::summaryText() const {
  if (_queue.isEmpty()) return {};
  QString line = QStringLiteral("You reviewed %1 card").arg(_ratedCount);
  // 1 gives "card"; 0 and 2 give "cards".
  if (_ratedCount != 1) line += u's';
  if (settings_.timerMode != QStringLiteral("off"))
    line += QStringLiteral(" in ") + sketch_audio::formatClock(_elapsed);
  return line + u'.';
}

// ---- views ----

void PlayScreen::sync() {
  // The full refresh after a change of state. Movement alone goes through syncFace, which spares
  // the buttons and the layout the work of every animation step.
  const bool clock = settings_.timerMode != QStringLiteral("off");
  pause_->setVisible(clock);
  pause_->setEnabled(!_done);
  static_cast<PauseButton*>(pause_)->paused = _paused;
  pause_->setToolTip(_paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  pause_->setAccessibleName(pause_->toolTip());
  show_->setEnabled(!_done && !_queue.isEmpty());
  face_->setVisible(!_done);
  ratings_->setVisible(!_done);
  backToDeck_->setVisible(_done);
  runAgain_->setVisible(_done);
  if (CardData* card = _card()) ratings_->sync(settings_.levels, card->level, !_paused);
  syncFace(true);
  syncPlayer();
  requestLayout();
  update();
}

void PlayScreen::syncFace(bool content) {
  CardData* card = _card();
  if (!card) return;
  const bool swapped = card->extras.swapped;
  const auto faceOf = [&](bool second) {
    // True when exactly one of the two holds: a normal card has its front as the question and its
    // back as the answer, a swapped one the other way round.
    const bool back = swapped != second;
    PlayFaceContent c;
    c.sideLabel = back ? QStringLiteral("BACK") : QStringLiteral("FRONT");
    c.text = card->text(back);
    // A side of nothing but spaces counts as empty and gets the placeholder.
    c.placeholder = c.text.trimmed().isEmpty();
    if (c.placeholder) c.text = second ? QStringLiteral("(no answer)") : QStringLiteral("(no question)");
    c.second = second;
    c.media = card->extras.side(back);
    return c;
  };
  face_->first = faceOf(false);
  face_->secondFace = faceOf(true);
  face_->paused = _paused;
  face_->playingRecId = CardAudio::activeRecId.value();
  face_->flip = flipCtl_.value();
  face_->dragDx = _dragDx;
  const int at = settings_.levelIndex(card->level);
  // A negative index means that the card's level is not among the deck's levels, so there is
  // nothing to name. The badge also goes while the review is paused.
  face_->badge = at < 0 || _paused
                     ? std::nullopt
                     : std::optional<QString>(QStringLiteral("Rated: ") + settings_.levels[at].label);
  // Without a level the colour keeps its last value, so it does not by itself count as a change in
  // PlayFaceBody::set.
  if (at >= 0)
    face_->badgeColour =
        deck_settings::difficultyColor(at, int(settings_.levels.size()), ui::Theme::of(this).colors.primary);
  face_->sync(content);
}

std::optional<SketchRecording> PlayScreen::_activeRec() const {
  // The active id need not belong to this card. Both sides are searched, and without a match there
  // is no recording for the mini player to follow.
  const std::optional<QString> id = CardAudio::activeRecId.value();
  CardData* card = _card();
  if (!id || !card) return std::nullopt;
  for (const bool back : {false, true})
    for (const SketchRecording& rec : card->extras.side(back).audio)
      if (rec.id == *id) return rec;
  return std::nullopt;
}

void PlayScreen::_onAudioChanged() {
  syncFace(true);
  syncPlayer();
  // The player may have come or gone, and layoutChildren takes its height from the card's.
  requestLayout();
}

void PlayScreen::syncPlayer() { card_mini_player::follow(player_, _activeRec(), deckId_, {}, this); }

void PlayScreen::layoutChildren() {
  back_->setGeometry(8, 8, 36, 36);
  show_->setGeometry(width() - 44, 8, 36, 36);
  pause_->setGeometry(width() - 84, 11, 30, 30);
  // Laid out from the bottom up. With ratingsTop at 560 the face may reach 552; a player 60 high
  // lowers that to 484 and takes 492 to 552, which leaves 8 pixels above it and below it.
  const int ratingsTop = height() - RatingRow::kHeight - 16;
  int faceBottom = ratingsTop - 8;
  if (player_) {
    const int w = std::min(width() - 32, 560);
    const int h = player_->heightForWidth(w);
    faceBottom -= h + 8;
    player_->setGeometry((width() - w) / 2, faceBottom + 8, w, h);
  }
  face_->setGeometry(0, kFaceTop, width(), std::max(0, faceBottom - kFaceTop));
  // Kept for the slides and the swipe threshold, so both follow the size of the last layout.
  _cardWidth = face_->width();
  ratings_->setGeometry(0, ratingsTop, width(), RatingRow::kHeight);
  const QSize b(160, 40);
  // The two buttons stand 12 pixels apart about the middle: in a width of 400 they start at 34 and
  // 206.
  backToDeck_->setGeometry(width() / 2 - b.width() - 6, height() / 2 + 50, b.width(), b.height());
  runAgain_->setGeometry(width() / 2 + 6, height() / 2 + 50, b.width(), b.height());
}

void PlayScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  p.fillRect(rect(), colors.background);
  QFont heading = ui::fontOf(this, 17, QFont::DemiBold);
  p.setFont(heading);
  p.setPen(colors.onSurface);
  // The title ends where the clock begins. From the right edge, the clock text spans 160 to 88,
  // the pause button 84 to 54 and the show button 44 to 8.
  const int right = settings_.timerMode != QStringLiteral("off") ? width() - 160 : width() - 52;
  p.drawText(QRectF(52, 8, std::max(0, right - 52), 36), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(heading).elidedText(title(), Qt::ElideRight, std::max(0, right - 52)));
  if (settings_.timerMode != QStringLiteral("off")) {
    QFont f = ui::fontOf(this, 14, QFont::DemiBold);
    p.setFont(f);
    QColor ink = _timerExpired() ? colors.error : colors.onSurface;
    if (_paused) ink = ui::atOpacity(ink, 0.5);
    p.setPen(ink);
    p.drawText(QRectF(width() - 160, 8, 72, 36), Qt::AlignVCenter | Qt::AlignRight, _clockLabel());
  }
  if (_done) {
    QFont big = ui::fontOf(this, 44);
    // The colour emoji faces first; without them, any face that has the glyph draws it.
    big.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                     QStringLiteral("Apple Color Emoji")});
    p.setFont(big);
    const QRectF mid(0, height() / 2.0 - 110, width(), 56);
    p.drawText(mid, Qt::AlignCenter, _queue.isEmpty() ? QStringLiteral("😎") : QStringLiteral("🎉"));
    QFont head = ui::fontOf(this, 20, QFont::DemiBold);
    p.setFont(head);
    p.setPen(colors.onSurface);
    p.drawText(QRectF(0, height() / 2.0 - 50, width(), 30), Qt::AlignCenter,
               _queue.isEmpty() ? QStringLiteral("No cards due — all caught up!")
                                : QStringLiteral("Session complete!"));
    QFont body = ui::fontOf(this, 14);
    p.setFont(body);
    p.setPen(ui::atOpacity(colors.onSurface, 0.7));
    p.drawText(QRectF(0, height() / 2.0 - 14, width(), 24), Qt::AlignCenter, summaryText());
    return;
  }
  const QRectF bar(16, kHeader + 4, width() - 32, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::atOpacity(colors.onSurface, 0.1));
  p.drawRoundedRect(bar, 2, 2);
  p.setBrush(colors.primary);
  // Counts the cards already passed: of four cards the first shows an empty bar and the last three
  // quarters. The summary replaces the bar before it could fill.
  const double progress = _queue.isEmpty() ? 0 : double(_index) / _queue.size();
  p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * progress, bar.height()), 2, 2);
  QFont small = ui::fontOf(this, 13);
  p.setFont(small);
  p.setPen(ui::atOpacity(colors.onSurface, 0.6));
  const QRectF line(20, kHeader + 14, width() - 40, 20);
  p.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, counterText());
  p.drawText(line, Qt::AlignVCenter | Qt::AlignRight,
             settings_.playOrder == QStringLiteral("ordered") ? QStringLiteral("In order")
                                                              : QStringLiteral("Shuffled"));
}

// ---- input ----

void PlayScreen::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // The face's text is selected with the mouse only, so its copy key comes here.
  if (event->matches(QKeySequence::Copy)) {
    const QString selected = face_->shownBody()->selectedText();
    if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected);
    return event->accept();
  }
  if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close({});
    return event->accept();
  }
  // Copy and Escape are handled above this line, so they also work on the summary and when a key
  // is held down. Everything below needs a running review and a fresh press, so holding Space does
  // not keep turning the card.
  if (_done || event->isAutoRepeat()) return event->ignore();
  const bool mainEnter =
      key == Qt::Key_Return || (key == Qt::Key_Enter && !(event->modifiers() & Qt::KeypadModifier));
  if (key == Qt::Key_Space || mainEnter) {
    if (_paused)
      _setPaused(false);
    else
      _flip();
    return event->accept();
  }
  // While paused, Space and Enter above resume the review; the arrows and digits go unhandled.
  if (_paused) return event->ignore();
  if (key == Qt::Key_Right) {
    _advance();
    return event->accept();
  }
  if (key == Qt::Key_Left) {
    _retreat();
    return event->accept();
  }
  bool ok = false;
  // The typed text is tried first and the key code second, for presses whose text is no number.
  // "3" gives n = 3 and rates with level 2, counted from 0; 0 and digits beyond the number of
  // levels fall through to ignore().
  int n = event->text().toInt(&ok);
  if (!ok && key >= Qt::Key_0 && key <= Qt::Key_9) {
    n = key - Qt::Key_0;
    ok = true;
  }
  if (ok && n >= 1 && n <= settings_.levels.size()) {
    uncaught::launch(_rate(n - 1));
    return event->accept();
  }
  event->ignore();
}

void PlayScreen::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A press elsewhere leaves pressAt_ empty, so the moves and the release that follow do nothing.
  if (_done || !face_->geometry().contains(at)) return;
  // A press on a face's chip or scrollbar is theirs.
  for (QWidget* w = childAt(at); w && w != face_; w = w->parentWidget())
    if (dynamic_cast<ui::Pressable*>(w) || dynamic_cast<ui::Scrollbar*>(w)) return;
  pointerDown(event->position());
}

void PlayScreen::mouseMoveEvent(QMouseEvent* event) { pointerMove(event->position()); }

// Beside the text there is no double click to wait for, so the card turns at the release.
void PlayScreen::mouseReleaseEvent(QMouseEvent*) { pointerUp(true); }

void PlayScreen::pointerDown(QPointF at) {
  // pressAt_ follows the pointer once a drag begins, to give the distance of each step;
  // pressOrigin_ stays, to tell a click from a movement.
  pressAt_ = at;
  pressOrigin_ = at;
  dragged_ = false;
  velocity_ = 0;
  lastMoveMs_ = Clock::monotonicMs();
}

bool PlayScreen::pointerMove(QPointF at) {
  if (!pressAt_) return false;
  const double dx = at.x() - pressAt_->x();
  // Below 8 pixels pressAt_ is left alone, so the first step of a drag includes the way so far:
  // positions 5, 9 and 12 give no step, then 9, then 3.
  if (!dragged_ && std::abs(dx) < 8) return false;
  dragged_ = true;
  const qint64 now = Clock::monotonicMs();
  // The speed of the latest step only: 9 pixels in 16 ms make about 562 per second. Two events in
  // the same millisecond keep the earlier value, which avoids a division by zero.
  if (now > lastMoveMs_) velocity_ = dx * 1000.0 / double(now - lastMoveMs_);
  lastMoveMs_ = now;
  _onDragUpdate(dx);
  pressAt_ = at;
  return true;
}

void PlayScreen::pointerUp(bool flip) {
  if (!pressAt_) return;
  // Cleared first, so that a second release finds no press. dragged_ stays set until the next
  // press.
  pressAt_.reset();
  if (dragged_) {
    _onDragEnd(velocity_);
    return;
  }
  if (flip) clicked();
}

void PlayScreen::clicked() {
  if (_paused)
    _setPaused(false);
  else
    _flip();
}

// A press on a face's text may start a swipe, a flip or a selection of the text.
bool PlayScreen::eventFilter(QObject* watched, QEvent* event) {
  // Finds the face whose text is watched. Positions are mapped to the screen's coordinates below,
  // so pointerDown and pointerMove treat presses on the text like any others.
  PlayFaceBody* body = nullptr;
  for (const bool second : {false, true}) {
    PlayFaceBody* face = face_ ? face_->body(second) : nullptr;
    if (face && (watched == face->textLabel() || watched == face->longText())) body = face;
  }
  if (!body) return ui::View::eventFilter(watched, event);
  auto* text = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton && !_done) pointerDown(text->mapTo(this, m->position()));
      return false;  // the text starts a selection too
    }
    case QEvent::MouseMove: {
      if (!pressAt_) return false;
      const QPointF at = text->mapTo(this, static_cast<QMouseEvent*>(event)->position());
      const QPointF moved = at - pressOrigin_;
      // Mostly vertical movement is taken as selecting text: (5, 9) ends the swipe and leaves the
      // mouse to the text, while (9, 5) goes on to pointerMove and becomes a swipe.
      if (!dragged_ && std::abs(moved.y()) >= 8 && std::abs(moved.y()) > std::abs(moved.x())) {
        pressAt_.reset();  // a selection
        return false;
      }
      if (!pointerMove(at)) return false;
      // Movement before the threshold may have begun a selection. It is cleared, and returning
      // true keeps the text from extending it during the swipe.
      body->clearSelection();
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!pressAt_) return false;
      const bool swiped = dragged_;
      const QPointF at = text->mapTo(this, static_cast<QMouseEvent*>(event)->position());
      // Less than 4 pixels from the press is a click. Between 4 and the 8 of a swipe the release
      // does neither, so a short selection survives without turning the card.
      const bool click = !swiped && QLineF(at, pressOrigin_).length() < 4;
      pointerUp(false);
      // Waits for the double-click interval, so that a second click can still select a word
      // instead of turning the card.
      if (click) clickOnText_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
      if (swiped) {
        // The text handles this release only after the filter returns, so the clearing is queued
        // to come after it.
        QMetaObject::invokeMethod(
            body,
            [guard = QPointer<PlayFaceBody>(body)] {
              if (guard) guard->clearSelection();
            },
            Qt::QueuedConnection);
      }
      return false;
    }
    case QEvent::MouseButtonDblClick:
      // A word selected: no turn, and the release that follows is no click.
      clickOnText_.stop();
      pressAt_.reset();
      return false;
    default:
      return false;
  }
}
