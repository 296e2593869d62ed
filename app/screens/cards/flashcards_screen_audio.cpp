// The deck screen's card audio: recording a clip straight onto a card side
// (at most 60 s of unpaused time) and which card holds the playing recording.
#include <QtCore/QPointer>
#include <utility>

#include "audio/recording_center.h"
#include "base/uncaught.h"
#include "platform/media_store_io.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/cards/card_audio.h"
#include "screens/cards/flashcards_screen.h"

// While this screen records, a call only opens or closes the slide-out, whichever card it names;
// stopping goes through _stopRecording. The recording fields are set only once the microphone has
// started.
QCoro::Task<> FlashcardsScreen::_toggleRecording(QString cardId, bool back) {
  if (_recSession) {
    _recSlideOut.set(!_recSlideOut.value());
    rebuild();
    co_return;
  }
  if (RecordingCenter::state.value()) {
    _toast(QStringLiteral("A recording is already running — stop it first."));
    co_return;
  }
  QPointer<View> self = guard();
  auto session = std::make_unique<AudioRecorderSession>();
  // A flag carries the failure out of the handler, because the screen must be checked before a
  // message can be shown on it.
  bool started = true;
  try {
    co_await session->start();
  } catch (const std::exception&) {
    started = false;
  }
  // The screen went while the microphone was starting. The session belongs to this call alone, so
  // it is cancelled here rather than left running.
  if (!self) {
    if (started) session->cancel();
    co_return;
  }
  if (!started) {
    _toast(QStringLiteral("Could not access the microphone — check your microphone permissions."));
    co_return;
  }
  _recSession = std::move(session);
  _recCardId = cardId;
  _recBack = back;
  _recSecs = 0;
  _recPaused = false;
  _recSlideOut.set(false);
  rebuild();
  _recChanged();
  _restartSelectFade();
  _recTicker.startPeriodic(1000);
}

void FlashcardsScreen::_recTickOnce() {
  // The ticker keeps firing during a pause, but paused seconds are not counted and so do not use
  // up the limit.
  if (!_recSession || _recPaused) return;
  ++_recSecs;
  rebuild();
  _recChanged();
  if (_recSecs >= kMaxRecSecs) uncaught::launch(_stopRecording(true));
}

void FlashcardsScreen::_toggleRecPause() {
  if (!_recSession) return;
  if (_recPaused)
    _recSession->resume();
  else
    _recSession->pause();
  _recPaused = !_recPaused;
  rebuild();
  _recChanged();
}

QCoro::Task<> FlashcardsScreen::_stopRecording(bool save) {
  // Taking the session out of the member before any wait makes a second stop find nothing and end
  // early, and lets _recChanged report that recording is over.
  std::unique_ptr<AudioRecorderSession> session = std::move(_recSession);
  const std::optional<QString> cardId = std::exchange(_recCardId, std::nullopt);
  // Side and length are copied now, since a new recording may overwrite the fields during the
  // waits below.
  const bool back = _recBack;
  const int secs = _recSecs;
  _recTicker.stop();
  _recPaused = false;
  if (!session) co_return;
  QPointer<View> self = guard();
  _recChanged();
  _restartSelectFade();
  if (!save) {
    session->cancel();
    co_return;
  }
  const std::optional<QByteArray> bytes = co_await session->stop();
  if (!bytes || bytes->isEmpty()) {
    if (self) rebuild();
    co_return;
  }
  const QString id = QStringLiteral("rec-") + repo::newId();
  // The clip is stored locally before its upload is launched; the upload is not waited for.
  co_await MediaStore::put(id, *bytes);
  uncaught::launch(Repo::uploadMedia(id, docId_));
  if (!self || !cardId) co_return;
  // The stored audio stays even when its card went meanwhile.
  CardData* card = _deck.find(*cardId);
  if (!card) co_return;
  // Titles count the clips on this side: with one there already, the new one is "Audio 2". Its
  // length is kept in milliseconds, so 12 counted seconds become 12000.
  QList<SketchRecording>& audio = card->extras.side(back).audio;
  SketchRecording rec;
  rec.id = id;
  rec.title = QStringLiteral("Audio %1").arg(audio.size() + 1);
  rec.at = Clock::nowMs();
  rec.dur = qint64(secs) * 1000;
  rec.mime = QStringLiteral("audio/mp4");
  rec.len = bytes->size();
  audio.append(rec);
  co_await media_->store(*cardId);
}

void FlashcardsScreen::_recChanged() {
  _recActive.set(bool(_recSession));
  if (!_recSession) _recSlideOut.set(false);
  // The number changes on every call, so a pause or a passing second is noticeable even when the
  // active flag stays the same.
  _recTick.set(_recTick.value() + 1);
}
