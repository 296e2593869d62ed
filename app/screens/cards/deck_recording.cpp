/*
 * Records one clip at a time onto a card side. A held session means that a recording runs:
 * toggling starts it, the ticker counts its seconds, and stopping takes it out of the member,
 * stores the bytes as media and adds an entry to the card, which is then saved through a hook.
 */
#include "screens/cards/deck_recording.h"

#include <QtCore/QPointer>
#include <utility>

#include "audio/audio_recorder_io.h"
#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "ui/view.h"

DeckRecording::DeckRecording(ui::View& screen, QString deckId, CardDeck& deck, Hooks hooks)
    : screen_(screen), deckId_(std::move(deckId)), deck_(deck), hooks_(std::move(hooks)) {
  ticker_.setCallback([this] { tick(); });
}

DeckRecording::~DeckRecording() {
  ticker_.stop();
  if (session_) session_->cancel();
}

QCoro::Task<> DeckRecording::toggle(QString cardId, bool back) {
  if (session_) {
    controlsOpen_.set(!controlsOpen_.value());
    hooks_.changed();
    co_return;
  }
  if (RecordingCenter::state.value()) {
    hooks_.say(QStringLiteral("A recording is already running — stop it first."));
    co_return;
  }
  QPointer<ui::View> self = screen_.guard();
  // The session stays in a local until it has started, so a failed start leaves the members
  // untouched.
  auto session = std::make_unique<AudioRecorderSession>();
  bool started = true;
  try {
    co_await session->start();
  } catch (const std::exception&) {
    started = false;
  }
  // The screen closed during the start: a session that did start is cancelled here, since no
  // member holds it.
  if (!self) {
    if (started) session->cancel();
    co_return;
  }
  if (!started) {
    hooks_.say(QStringLiteral("Could not access the microphone — check your microphone permissions."));
    co_return;
  }
  session_ = std::move(session);
  cardId_ = cardId;
  back_ = back;
  secs_ = 0;
  paused_ = false;
  controlsOpen_.set(false);
  hooks_.changed();
  notify();
  hooks_.restartFade();
  ticker_.startPeriodic(1000);
}

void DeckRecording::tick() {
  // The ticker runs on during a pause, but its ticks do not count: paused at 20 s for 10 s, the
  // clip goes on from 20.
  if (!session_ || paused_) return;
  ++secs_;
  hooks_.changed();
  notify();
  if (secs_ >= kMaxSecs) uncaught::launch(stop(true));
}

void DeckRecording::togglePause() {
  if (!session_) return;
  if (paused_)
    session_->resume();
  else
    session_->pause();
  paused_ = !paused_;
  hooks_.changed();
  notify();
}

QCoro::Task<> DeckRecording::stop(bool save) {
  // Session and card are taken out before the first wait, so a second call meanwhile finds no
  // session and returns below. Side and seconds are copied because a new recording may overwrite
  // them during the waits.
  std::unique_ptr<AudioRecorderSession> session = std::move(session_);
  const std::optional<QString> cardId = std::exchange(cardId_, std::nullopt);
  const bool back = back_;
  const int secs = secs_;
  ticker_.stop();
  paused_ = false;
  if (!session) co_return;
  QPointer<ui::View> self = screen_.guard();
  notify();
  hooks_.restartFade();
  if (!save) {
    session->cancel();
    co_return;
  }
  const std::optional<QByteArray> bytes = co_await session->stop();
  if (!bytes || bytes->isEmpty()) {
    if (self) hooks_.changed();
    co_return;
  }
  const QString id = QStringLiteral("rec-") + repo::newId();
  co_await MediaStore::put(id, *bytes);
  // The upload is not awaited; the entry on the card needs only the local copy stored above.
  uncaught::launch(Repo::uploadMedia(id, deckId_));
  if (!self || !cardId) co_return;
  // The stored audio stays even when its card went meanwhile.
  CardData* card = deck_.find(*cardId);
  // The card is looked up after the waits, because the deck may have changed during them.
  if (!card) co_return;
  QList<SketchRecording>& audio = card->extras.side(back).audio;
  SketchRecording rec;
  rec.id = id;
  rec.title = QStringLiteral("Audio %1").arg(audio.size() + 1);
  rec.at = Clock::nowMs();
  // The length comes from the counted ticks, in whole seconds: 12 ticks give 12000 ms.
  rec.dur = qint64(secs) * 1000;
  rec.mime = QStringLiteral("audio/mp4");
  rec.len = bytes->size();
  audio.append(rec);
  co_await hooks_.store(*cardId);
}

void DeckRecording::notify() {
  activeState_.set(bool(session_));
  if (!session_) controlsOpen_.set(false);
  ticks_.set(ticks_.value() + 1);
}
