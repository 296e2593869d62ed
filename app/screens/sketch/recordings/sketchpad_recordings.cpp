/*
 * Keeps the sketchpad's recordings in list_, a copy of the stored list that is edited in memory
 * and written back whole. Changes pass from there to the player, through follow() and sync(), and
 * to the screen, through the changed hook. The app-wide RecordingCenter reports by subscription,
 * which stamps the drawing tools and reads the list again once nothing records. Most of the work
 * is coroutines, so the host pointer is checked after a wait before members are touched: the
 * object may have gone with its host.
 */
#include "screens/sketch/recordings/sketchpad_recordings.h"

#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "base/clock.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "ink/ink.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo/repo.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/sketch/recordings/sketchpad_playback.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/ui_idle.h"
#include "ui/view.h"

SketchpadRecordings::SketchpadRecordings(ui::View* host, QString docId, SketchToolController& tools,
                                         SketchpadPlayback& playback, SketchpadRecordingsHooks hooks)
    : host_(host), docId_(std::move(docId)), tools_(tools), playback_(playback), hooks_(std::move(hooks)) {
  stateSub_ = RecordingCenter::state.listen([this](const auto&) { onRecordingState(); });
  noticeSub_ = RecordingCenter::notice.listen([this](const auto&) { onRecNotice(); });
}

SketchpadRecordings::~SketchpadRecordings() {
  // The listeners capture this, so they must end before the object does.
  stateSub_.cancel();
  noticeSub_.cancel();
}

bool SketchpadRecordings::recording() const { return RecordingCenter::activeFor(docId_); }

const std::shared_ptr<RecordingCenterControls>& SketchpadRecordings::controls() {
  if (!controls_) {
    const QPointer<ui::View> self = host_;
    controls_ = std::make_shared<RecordingCenterControls>([this, self]() -> QCoro::Task<> {
      // Checked first because toggleRecord() would start a new recording if none were running.
      if (self && recording()) co_await toggleRecord();
    });
  }
  return controls_;
}

QCoro::Task<> SketchpadRecordings::toggleRecord() {
  if (Repo::isViewOnly(docId_)) co_return;
  const QPointer<ui::View> self = host_;
  if (RecordingCenter::activeFor(docId_)) {
    // Copied before the stop, since the running state that holds the id ends with it. The id is
    // needed afterwards to find the chips of an empty recording.
    const QString recId = RecordingCenter::state.value()->recId;
    QCoro::Task<std::optional<SketchRecording>> stop = RecordingCenter::stop();
    const std::optional<SketchRecording> saved = co_await std::move(stop);
    if (!self) co_return;
    co_await reload();
    if (!self) co_return;
    // Chips pinned while recording go with an empty recording.
    if (!saved && !recId.isEmpty()) {
      QCoro::Task<bool> drop = hooks_.dropChips(recId);
      co_await std::move(drop);
      if (!self) co_return;
    }
    // The centre's own notice wins over the message about an empty recording. A recording saved
    // without a notice ends silently.
    std::optional<QString> message = RecordingCenter::lastStopNotice();
    if (!message && !saved) message = QStringLiteral("Recording was empty");
    if (message) hooks_.toast(*message);
    co_return;
  }
  QCoro::Task<std::optional<QString>> start = RecordingCenter::start(docId_, doc_kinds::kSketchpad);
  const std::optional<QString> refused = co_await std::move(start);
  if (!self) co_return;
  if (refused) {
    hooks_.toast(*refused);
    co_return;
  }
  stampTools();
}

// Clearing the id is what ends the stamping state here; recordingStartMs keeps its last value
// until the next recording sets it.
void SketchpadRecordings::stampTools() {
  if (RecordingCenter::activeFor(docId_)) {
    tools_.recordingId = RecordingCenter::state.value()->recId;
    tools_.recordingStartMs = RecordingCenter::stampStartMs();
  } else {
    tools_.recordingId.reset();
  }
}

void SketchpadRecordings::onRecordingState() {
  stampTools();
  // The attachments window shows this sketchpad's running recording on its live card.
  hooks_.changed();
  // Whichever document it belonged to, the list may have changed.
  if (!RecordingCenter::active()) uncaught::launch(reload());
}

void SketchpadRecordings::onRecNotice() {
  const std::optional<QString>& notice = RecordingCenter::notice.value();
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  // The centre serves the whole app, so a notice is shown only by the sketchpad whose recording is
  // running.
  if (notice && running && running->docId == docId_) hooks_.toast(*notice);
}

// ---- the list ----

QCoro::Task<> SketchpadRecordings::reload() {
  const QPointer<ui::View> self = host_;
  const QString text = co_await Repo::sketchRecordings(docId_);
  if (!self) co_return;
  list_ = SketchRecordings::parseList(text).items;
  playback_.follow(list_);
  playback_.sync();
  hooks_.changed();
}

// The list is encoded before the first wait, so what is written is the list as it stood at the
// call.
QCoro::Task<> SketchpadRecordings::save() {
  const QPointer<ui::View> self = host_;
  QCoro::Task<> write = Repo::sketchSetRecordings(docId_, SketchRecordings::encodeList(list_));
  co_await std::move(write);
  if (!self) co_return;
  playback_.follow(list_);
  playback_.sync();
  hooks_.changed();
}

// Changes memory only; save() must follow for the change to be stored. The loop does not stop at a
// match, so all entries with the id are replaced.
void SketchpadRecordings::store(const SketchRecording& recording) {
  bool found = false;
  for (SketchRecording& r : list_) {
    if (r.id != recording.id) continue;
    r = recording;
    found = true;
  }
  if (!found) list_.append(recording);
  playback_.update(recording);
}

QCoro::Task<> SketchpadRecordings::replace(SketchRecording recording) {
  const QPointer<ui::View> self = host_;
  store(recording);
  co_await save();
  if (!self) co_return;
  // Opening again is what loads the new audio: the player running so far was made from the old
  // one. It comes after the write, so a failed write does not reach it.
  QCoro::Task<> reopen = playback_.open(std::move(recording));
  co_await std::move(reopen);
}

// The screen shows the new title at once while the write goes on in the background.
void SketchpadRecordings::rename(const QString& recId, const QString& title) {
  for (SketchRecording& one : list_)
    if (one.id == recId) one.title = title;
  hooks_.changed();
  uncaught::launch(Repo::sketchSetRecordings(docId_, SketchRecordings::encodeList(list_)));
}

QCoro::Task<> SketchpadRecordings::restore(QString encoded) {
  list_ = SketchRecordings::parseList(encoded).items;
  // The undo text is written back exactly as given, not encoded anew from the parsed list.
  QCoro::Task<> write = Repo::sketchSetRecordings(docId_, encoded);
  co_await std::move(write);
}

// Only the last extension goes: "talk.final.mp3" gives "talk.final", "notes" stays as it is, and
// ".mp3" leaves nothing and so becomes "Audio".
QString SketchpadRecordings::audioFileTitle(const QString& name) {
  QString title = name;
  // The extension: a final dot and letters and digits.
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]+$"));
  title.remove(extension);
  title = title.trimmed();
  return title.isEmpty() ? QStringLiteral("Audio") : title;
}

QCoro::Task<> SketchpadRecordings::insertAudioFile(audio_tools_io::DeviceFile file) {
  const QPointer<ui::View> self = host_;
  hooks_.setBusy(true);
  // The exception is kept and thrown again at the end, so that the busy ring is switched off on
  // failure as well as on success.
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<QString>> checking = audio_tools_io::audioFileRefusal(file.bytes);
    const std::optional<QString> refusal = co_await std::move(checking);
    if (refusal) {
      if (self) hooks_.toast(*refusal);
    } else {
      // One id serves as both the media key and the recording id. The audio is put in the local
      // store before the list names it, while the upload runs on its own and is not waited for.
      const QString id = QStringLiteral("rec-") + repo::newId();
      QCoro::Task<> put = MediaStore::put(id, file.bytes);
      co_await std::move(put);
      uncaught::launch(Repo::uploadMedia(id, docId_));
      QCoro::Task<double> probe = audio_tools_io::probeAudioDuration(file.bytes, file.mime);
      const double seconds = co_await std::move(probe);
      if (self) {
        SketchRecording r;
        r.id = id;
        r.title = audioFileTitle(file.name);
        r.at = Clock::nowMs();
        // Seconds to whole milliseconds: 2.5 becomes 2500. A negative length becomes 0, and so
        // does NaN, because std::max returns its first argument when the comparison fails.
        r.dur = std::llround(std::max(0.0, seconds) * 1000);
        r.mime = file.mime;
        r.len = file.bytes.size();
        list_.append(r);
        co_await save();
        if (self) hooks_.toast(QStringLiteral("Audio added — pin it to a page from the recordings list"));
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) hooks_.setBusy(false);
  if (failure) std::rethrow_exception(failure);
}

// Takes the recording by value, because its id is used after several waits and a reference into
// list_ could be gone by then.
QCoro::Task<> SketchpadRecordings::remove(SketchRecording recording) {
  const QPointer<ui::View> self = host_;
  QCoro::Task<bool> ask = hooks_.confirm(QStringLiteral("Delete \"%1\"?").arg(recording.title),
                                         QStringLiteral("The audio and its pinned chips will be removed."));
  const bool confirmed = co_await std::move(ask);
  if (!self || !confirmed) co_return;
  // Looked up by id only after the answer, as the list may have been read anew while the question
  // was open.
  list_.removeIf([&](const SketchRecording& r) { return r.id == recording.id; });
  QCoro::Task<> write = Repo::sketchSetRecordings(docId_, SketchRecordings::encodeList(list_));
  co_await std::move(write);
  if (!self) co_return;
  QCoro::Task<bool> drop = hooks_.dropChips(recording.id);
  co_await std::move(drop);
  if (!self) co_return;
  if (playback_.playing() && playback_.playing()->id == recording.id) playback_.close();
  playback_.sync();
  hooks_.changed();
}

// ---- following the ink ----

QCoro::Task<> SketchpadRecordings::trackInk() {
  const QPointer<ui::View> self = host_;
  const std::optional<SketchPlayback::Position> position = SketchPlayback::current.value();
  const std::optional<SketchRecording>& playing = playback_.playing();
  const AudioPlayerController* player = playback_.player();
  // A published playback position goes before the player of this sketchpad. Both are read before
  // the first wait, so the player pointer is not used after it and the time sought stays fixed
  // during the search.
  const QString recId = position ? position->recId : playing ? playing->id : QString();
  if (recId.isEmpty()) co_return;
  const qint64 t = position ? position->ms : player ? std::llround(player->position.value() * 1000) : 0;
  struct Found {
    int page = 0;
    double top = 0;
  };
  // Starting at -1 lets a stroke written at 0 ms count.
  qint64 bestTime = -1, earliestTime = std::numeric_limits<qint64>::max();
  std::optional<Found> best, earliest;
  const int pageCount = hooks_.pageCount();
  for (int page = 0; page < pageCount; ++page) {
    // Gives the UI a turn before each page, so a long sketchpad does not block it.
    co_await UiIdle::yieldSlice();
    if (!self) co_return;
    QCoro::Task<QStringList> read = Repo::sketchStrokes(docId_, page);
    const QStringList texts = co_await std::move(read);
    if (!self) co_return;
    for (const QString& text : texts) {
      // Only strokes that name the recording are parsed.
      if (!text.contains(recId)) continue;
      const std::optional<InkStroke> stroke = InkStroke::tryParse(text);
      // The text search may hit the id anywhere in the stroke, so the parsed field decides.
      // Strokes without a time or points are passed over.
      if (!stroke || stroke->rec != recId || !stroke->rt || stroke->pts.isEmpty()) continue;
      // The stroke's highest point, as y grows downwards.
      double top = stroke->pts.first().y();
      for (const QPointF& p : stroke->pts) top = std::min(top, p.y());
      const qint64 at = *stroke->rt;
      // Strict comparisons let the first stroke found win among equal times.
      if (at <= t && at > bestTime) {
        bestTime = at;
        best = Found{page, top};
      }
      if (at < earliestTime) {
        earliestTime = at;
        earliest = Found{page, top};
      }
    }
  }
  // Before all ink of the recording: its first stroke.
  const std::optional<Found> target = best ? best : earliest;
  if (!target) {
    hooks_.toast(QStringLiteral("No ink was written during this recording"));
    co_return;
  }
  hooks_.reveal(target->page, target->top);
}
