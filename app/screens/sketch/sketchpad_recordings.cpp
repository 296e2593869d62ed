// Recordings of a sketchpad: starting and stopping the app's one recording
// for it, with the running recording's id and time line handed to the tools
// so that every stroke drawn meanwhile is stamped; the recording list; the
// player bar over the pages, which goes to the ink written at what it plays;
// and write-along's hooks into the screen.
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/audio_player_io.h"
#include "audio/playback_center.h"
#include "audio/recording_center.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "ink/ink.h"
#include "kit/escape_stack.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/playback_bar.h"
#include "screens/panes/recording_controls.h"
#include "screens/panes/sketch_audio.h"
#include "screens/sketch/sketch_icons.h"
#include "screens/sketch/sketch_page_view.h"
#include "screens/sketch/sketch_write_along.h"
#include "screens/sketch/sketchpad_screen.h"
#include "ui/curves.h"
#include "ui/ui_idle.h"

bool SketchpadScreen::recording() const { return RecordingCenter::activeFor(docId_); }

// Built on the first call and shared from then on. The stop function checks recording() first
// because _toggleRecord is a toggle: called with nothing running, it would start a recording. It
// holds a QPointer, since shared controls can outlive the screen.
const std::shared_ptr<RecordingCenterControls>& SketchpadScreen::recControls() {
  if (!_recControls) {
    QPointer<SketchpadScreen> self(this);
    _recControls = std::make_shared<RecordingCenterControls>([self]() -> QCoro::Task<> {
      if (self && self->recording()) co_await self->_toggleRecord();
    });
  }
  return _recControls;
}

// ---- recording ----

QCoro::Task<> SketchpadScreen::_toggleRecord() {
  if (Repo::isViewOnly(docId_)) co_return;
  QPointer<View> self = guard();
  if (RecordingCenter::activeFor(docId_)) {
    // Read before stop(), because the running state is what names the recording whose chips may
    // have to go.
    const QString recId = RecordingCenter::state.value()->recId;
    QCoro::Task<std::optional<SketchRecording>> stop = RecordingCenter::stop();
    const std::optional<SketchRecording> saved = co_await std::move(stop);
    if (!self) co_return;
    co_await _reloadRecordings();
    if (!self) co_return;
    // Chips pinned while recording go with an empty recording.
    if (!saved && !recId.isEmpty()) {
      QCoro::Task<bool> drop = _dropChips(recId);
      co_await std::move(drop);
      if (!self) co_return;
    }
    // The recorder's own notice outranks the fallback text. A recording saved without a notice
    // ends with no toast.
    std::optional<QString> message = RecordingCenter::lastStopNotice();
    if (!message && !saved) message = QStringLiteral("Recording was empty");
    if (message) _toast(*message);
    co_return;
  }
  QCoro::Task<std::optional<QString>> start = RecordingCenter::start(docId_, doc_kinds::kSketchpad);
  const std::optional<QString> refused = co_await std::move(start);
  if (!self) co_return;
  if (refused) {
    _toast(*refused);
    co_return;
  }
  _syncRecordingToTools();
}

// activeFor asks about this sketchpad, so a recording that runs for another document counts as
// none here. The id is then cleared, and strokes drawn on these pages do not carry a foreign
// recording's id.
void SketchpadScreen::_syncRecordingToTools() {
  if (RecordingCenter::activeFor(docId_)) {
    _tools->recordingId = RecordingCenter::state.value()->recId;
    _tools->recordingStartMs = RecordingCenter::stampStartMs();
  } else {
    _tools->recordingId.reset();
  }
}

void SketchpadScreen::_onRecordingState() {
  _syncRecordingToTools();
  // The attachments window shows this sketchpad's running recording on its live card.
  if (_attsOpen) _rebuildAttachments();
  // Whichever document it belonged to, the list may have changed.
  if (!RecordingCenter::active()) uncaught::launch(_reloadRecordings());
}

// Just the sketchpad that is recording shows the notice, and the running state must still be set
// when it comes. What a stop leaves to say is shown by _toggleRecord.
void SketchpadScreen::_onRecNotice() {
  const std::optional<QString>& notice = RecordingCenter::notice.value();
  const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
  if (notice && running && running->docId == docId_) _toast(*notice);
}

QCoro::Task<> SketchpadScreen::_saveRecordings() {
  QPointer<View> self = guard();
  QCoro::Task<> write = Repo::sketchSetRecordings(docId_, SketchRecordings::encodeList(_recordings));
  co_await std::move(write);
  if (!self) co_return;
  // _playing is renewed before the bar is synced, because a bar built there copies *_playing into
  // its config.
  _syncPlaybackRec();
  _syncPlayerBar();
  _rebuildAttachments();  // an open window lists the recordings as they now are
}

// The bar shows the stored title and edits.
void SketchpadScreen::_syncPlaybackRec() {
  if (!_playing) return;
  for (const SketchRecording& r : std::as_const(_recordings)) {
    if (r.id != _playing->id) continue;
    _playing = r;
    return;
  }
}

// An entry with the same id is replaced in place, so the list keeps its order; an unknown id is
// appended. _playing is a copy and not a reference into the list, so it is updated apart. Nothing
// is written here: the callers follow with _saveRecordings.
void SketchpadScreen::_storeRecording(const SketchRecording& recording) {
  bool found = false;
  for (SketchRecording& r : _recordings) {
    if (r.id != recording.id) continue;
    r = recording;
    found = true;
  }
  if (!found) _recordings.append(recording);
  if (_playing && _playing->id == recording.id) _playing = recording;
}

QCoro::Task<bool> SketchpadScreen::_dropChips(QString id) {
  QPointer<View> self = guard();
  bool changed = false;
  // Comparing sizes spares a write for pages without the chip: with chips on pages 0 and 3 of 5,
  // two pages are stored. _pages.size() is read anew on each pass because the list can change
  // during the await, and s is not used after it.
  for (int page = 0; page < _pages.size(); ++page) {
    PageSettings& s = _pages[page];
    const qsizetype before = s.audio.size();
    s.audio.removeIf([&](const PageAudio& chip) { return chip.id == id; });
    if (s.audio.size() == before) continue;
    changed = true;
    QCoro::Task<> write = Repo::sketchSetPageSettings(docId_, page, s.toJson());
    co_await std::move(write);
    if (!self) co_return changed;
  }
  if (changed) view_->refresh();
  co_return changed;
}

// "lecture.v2.m4a" gives "lecture.v2", since the pattern is tied to the end of the name. "take 1.
// intro" stays whole, as a space follows its dot. ".mp3" leaves nothing and becomes "Audio".
QString SketchpadScreen::audioFileTitle(const QString& name) {
  QString title = name;
  // The extension: a final dot and letters and digits.
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]+$"));
  title.remove(extension);
  title = title.trimmed();
  return title.isEmpty() ? QStringLiteral("Audio") : title;
}

QCoro::Task<> SketchpadScreen::_insertAudioFile(audio_tools_io::DeviceFile file) {
  QPointer<View> self = guard();
  setMediaBusy(true);
  // A failure is kept and thrown again at the end, so that the busy state is cleared on that way
  // out too.
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<QString>> checking = audio_tools_io::audioFileRefusal(file.bytes);
    const std::optional<QString> refusal = co_await std::move(checking);
    if (refusal) {
      if (self) _toast(*refusal);
    } else {
      // The bytes are put into the media store under the new id before the list names it. The
      // upload is started on its own, so adding the recording does not wait for it.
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
        // Seconds become whole milliseconds: 12.3456 gives 12346. A negative length gives 0, and
        // so does NaN, because std::max returns its first argument when the comparison is false.
        r.dur = std::llround(std::max(0.0, seconds) * 1000);
        r.mime = file.mime;
        r.len = file.bytes.size();
        _recordings.append(r);
        co_await _saveRecordings();
        if (self) _toast(QStringLiteral("Audio added — pin it to a page from the recordings list"));
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) setMediaBusy(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SketchpadScreen::_deleteRecording(SketchRecording recording) {
  QPointer<View> self = guard();
  QCoro::Task<bool> ask = _confirmDelete(QStringLiteral("Delete \"%1\"?").arg(recording.title),
                                         QStringLiteral("The audio and its pinned chips will be removed."));
  const bool confirmed = co_await std::move(ask);
  if (!self || !confirmed) co_return;
  // The list is stored first, then the chips go page by page, and the player closes last. The
  // recording is a copy, so its id outlasts the entry removed here.
  _recordings.removeIf([&](const SketchRecording& r) { return r.id == recording.id; });
  QCoro::Task<> write = Repo::sketchSetRecordings(docId_, SketchRecordings::encodeList(_recordings));
  co_await std::move(write);
  if (!self) co_return;
  QCoro::Task<bool> drop = _dropChips(recording.id);
  co_await std::move(drop);
  if (!self) co_return;
  if (_playing && _playing->id == recording.id) _closePlayback();
  _syncPlayerBar();
  _rebuildAttachments();
}

// ---- playback ----

// The bar goes first, then its player; the player stays readable until the bar is freed.
void SketchpadScreen::_retirePlayer() {
  // Both members are emptied before the objects are taken down, so a layout that runs meanwhile
  // finds no bar. The bar's own onClose leads here, hence deleteLater and not delete.
  std::unique_ptr<AudioPlayerController> player = std::move(_player);
  if (player) player->dispose();
  if (!playerBar_) return;
  PlaybackBar* bar = std::exchange(playerBar_, nullptr);
  bar->hide();
  requestLayout();
  // The bar was given a raw pointer to the player. The lambda's capture owns the player until the
  // bar's connections go, so the memory lasts as long as that pointer. Without a bar the player is
  // freed on return.
  if (player) {
    std::shared_ptr<AudioPlayerController> held(std::move(player));
    QObject::connect(bar, &QObject::destroyed, [held] {});
  }
  bar->deleteLater();
}

QCoro::Task<> SketchpadScreen::_openPlayback(SketchRecording recording) {
  QPointer<View> self = guard();
  // Opening and closing both raise the number. If A opens as 1 and B as 2 while A still loads, A
  // returns to find 2, and its player is disposed instead of replacing B's.
  const int generation = ++_playbackGen;
  PlaybackCenter::stop();
  _retirePlayer();
  _syncPlayerBar();
  QPointer<SketchpadScreen> screen(this);
  const std::function<void(const QString&)> message = [screen](const QString& text) {
    if (screen) screen->_toast(text);
  };
  QCoro::Task<std::unique_ptr<AudioPlayerController>> load =
      sketch_audio::loadRecordingPlayer(recording, docId_, message, true);
  std::unique_ptr<AudioPlayerController> player = co_await std::move(load);
  if (!player) co_return;
  // A later open or a close won.
  if (!self || _playbackGen != generation) {
    player->dispose();
    co_return;
  }
  _playing = std::move(recording);
  _player = std::move(player);
  _syncPlayerBar();
}

// The player loads the recording's new audio.
QCoro::Task<> SketchpadScreen::_replaceRecording(SketchRecording recording) {
  QPointer<View> self = guard();
  // During the save the old bar stays, as its id and controller still match. _openPlayback then
  // brings a new controller, which makes _syncPlayerBar build a new bar although the id is the
  // same.
  _storeRecording(recording);
  co_await _saveRecordings();
  if (!self) co_return;
  QCoro::Task<> reopen = _openPlayback(std::move(recording));
  co_await std::move(reopen);
}

void SketchpadScreen::_closePlayback() {
  ++_playbackGen;
  _retirePlayer();
  _playing.reset();
  _syncPlayerBar();
}

void SketchpadScreen::_syncPlayerBar() {
  if (!playerLayer_) {
    playerLayer_ = new EscapeLayer(this, escape_stack::kBarPriority, QStringLiteral("audio playback bar"),
                                   [this] { _closePlayback(); });
  }
  // While a recording loads, _playing can still hold the earlier one; the empty _player is what
  // hides the bar then.
  const bool shown = _playing && _player;
  playerLayer_->setActive(shown);
  if (!shown) {
    if (playerBar_) {
      PlaybackBar* bar = std::exchange(playerBar_, nullptr);
      bar->hide();
      bar->deleteLater();
      requestLayout();
    }
    return;
  }
  const QString id = _playing->id;
  // The pin mark is about the active page alone. With 3 pages and _activePage at 5, the clamp
  // looks at page 2.
  bool pinned = false;
  if (!_pages.isEmpty())
    for (const PageAudio& chip : _pages[std::clamp(_activePage, 0, int(_pages.size()) - 1)].audio)
      pinned = pinned || chip.id == id;
  // The bar is kept while both id and controller match, and just its pin mark is renewed. The
  // controller is compared because an edited recording keeps its id but gets a new player.
  if (playerBar_ && playerBar_->recording().id == id && playerBar_->controller() == _player.get()) {
    playerBar_->setPinned(pinned);
    return;
  }
  if (playerBar_) {
    PlaybackBar* stale = std::exchange(playerBar_, nullptr);
    stale->hide();
    stale->deleteLater();
  }
  const bool viewOnly = Repo::isViewOnly(docId_);
  QPointer<SketchpadScreen> self(this);
  PlaybackBarConfig config;
  config.recording = *_playing;
  config.controller = _player.get();
  config.docId = docId_;
  config.onClose = [self] {
    if (self) self->_closePlayback();
  };
  config.onChanged = [self](const SketchRecording& r) {
    if (!self) return;
    self->_storeRecording(r);
    uncaught::launch(self->_saveRecordings());
  };
  // The edit may end after the bar went: the new audio is stored only while the sketchpad is open.
  if (!viewOnly) {
    config.onEdited = [self](const SketchRecording& r) {
      if (self) uncaught::launch(self->_replaceRecording(r));
    };
    config.onPin = [self, id] {
      if (self) uncaught::launch(self->_attachRecording(id));
    };
    config.pinned = pinned;
  }
  config.onLocate = [self] {
    if (self) uncaught::launch(self->_trackInk());
  };
  config.locateGlyph = [](QPainter& p, const QRectF& box, const QColor& color) {
    sketch_icons::paintInkWriting(p, box, color);
  };
  playerBar_ = new PlaybackBar(std::move(config), this);
  playerBar_->onResize = [self] {
    if (self) self->requestLayout();
  };
  playerBar_->show();
  layoutChildren();
}

// At the bottom of the area between the header and the bottom bar.
void SketchpadScreen::_layoutPlayerBar() {
  if (!playerBar_) return;
  const int w = int(sketch_audio::audioWindowWidth(this, width()));
  const int h = int(std::round(playerBar_->preferredHeight()));
  const int bottom = height() - int(doc_header::kBarHeight) - 8;
  playerBar_->setGeometry((width() - w) / 2, bottom - h, w, h);
  playerBar_->raise();
}

// ---- following the ink ----

QCoro::Task<> SketchpadScreen::_trackInk() {
  QPointer<View> self = guard();
  // The position published as playing now comes first, then the open bar's recording at its
  // player's position, turned from seconds to milliseconds. With neither, nothing happens.
  const std::optional<SketchPlayback::Position> position = SketchPlayback::current.value();
  const QString recId = position ? position->recId : _playing ? _playing->id : QString();
  if (recId.isEmpty()) co_return;
  const qint64 t = position ? position->ms : _player ? std::llround(_player->position.value() * 1000) : 0;
  struct Found {
    int page = 0;
    double top = 0;
  };
  // Starting at -1 lets a stroke at 0 ms count. With strokes at 1000, 4000 and 9000 ms, t = 5000
  // ends at 4000, while t = 500 finds no best and falls back to 1000. The comparisons are strict,
  // so of equal times the first one read wins.
  qint64 bestTime = -1, earliestTime = std::numeric_limits<qint64>::max();
  std::optional<Found> best, earliest;
  for (int page = 0; page < _pageCount; ++page) {
    co_await UiIdle::yieldSlice();
    if (!self) co_return;
    QCoro::Task<QStringList> read = Repo::sketchStrokes(docId_, page);
    const QStringList texts = co_await std::move(read);
    if (!self) co_return;
    for (const QString& text : texts) {
      // Only strokes that name the recording are parsed.
      if (!text.contains(recId)) continue;
      const std::optional<InkStroke> stroke = InkStroke::tryParse(text);
      // The id may also occur elsewhere in a stroke's text, so the parsed rec decides.
      if (!stroke || stroke->rec != recId || !stroke->rt || stroke->pts.isEmpty()) continue;
      double top = stroke->pts.first().y();
      for (const QPointF& p : stroke->pts) top = std::min(top, p.y());
      const qint64 at = *stroke->rt;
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
    _toast(QStringLiteral("No ink was written during this recording"));
    co_return;
  }
  _revealOnPage(target->page, target->top);
}

void SketchpadScreen::_revealOnPage(int page, double y) {
  if (_prefs.scrollDir == u"horizontal") {
    _scrollToPage(page);
    return;
  }
  const sketch_layout::Layout layout = view_->pageLayout();
  const int row = _prefs.viewMode == u"spread" ? page / 2 : page;
  // y counts in page widths. With a row offset of 2400, y = 0.5, a page width of 800 and a view
  // 600 high, the goal is 2400 + 400 - 200 = 2600, which puts the ink a third of the way down.
  revealTo_ = std::clamp(layout.rowOffset(row) + y * layout.pageWidthAt() - view_->height() / 3.0, 0.0,
                         layout.vMaxExtent());
  revealFrom_ = view_->vScroll();
  if (!revealSub_.active()) {
    revealSub_ = reveal_.listen([this] {
      if (view_)
        view_->jumpToOffsets(view_->hScroll(), revealFrom_ + (revealTo_ - revealFrom_) * reveal_.value());
    });
  }
  reveal_.setValue(0);
  reveal_.animateTo(1, 380, ui::curves::easeOutCubic);
}

// ---- write-along ----

SketchWriteAlongHooks SketchpadScreen::_writeAlongHooks() {
  // The lambdas with a spelled-out return type hand out references to the live members instead of
  // copies. view is a plain pointer read once, so view_ must exist before this is called.
  SketchWriteAlongHooks hooks;
  hooks.host = this;
  hooks.view = view_;
  hooks.prefs = [this]() -> const SketchPrefs& { return _prefs; };
  hooks.viewOnly = [this] { return Repo::isViewOnly(docId_); };
  hooks.overviewOpen = [this] { return _overviewOpen; };
  hooks.pages = [this]() -> const QList<PageSettings>& { return _pages; };
  hooks.pageApis = [this]() -> const QHash<int, PageCanvasApi*>& { return _pageApis; };
  hooks.topInset = [] { return double(doc_header::kBarHeight); };
  hooks.bottomInset = [] { return double(doc_header::kBarHeight); };
  hooks.drawingEnabled = [this] { return _tools->drawingEnabled; };
  return hooks;
}
