// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "screens/note/note_recordings.h"

#include <QPointer>

#include "audio/audio_player_io.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "recording/recording_center.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/note/note_attachments.h"
#include "screens/note/note_attachments_panel.h"
#include "screens/note/note_body_writes.h"
#include "screens/note/note_bottom_bar.h"
#include "screens/note/note_context.h"
#include "screens/note/note_document.h"
#include "screens/note/note_item_layout.h"
#include "screens/panes/players/recording_controls.h"
#include "ui/popups.h"
#include "ui/view.h"

// The centre is asked on each call and no flag is kept here, so code that resumes after a wait
// must ask again. The other methods read through state.value() once this has returned true.
bool NoteRecordings::recording() const { return RecordingCenter::activeFor(c_.docId); }

std::optional<QString> NoteRecordings::liveRecId() const {
  if (!recording()) return std::nullopt;
  return RecordingCenter::state.value()->recId;
}

// Built on the first call and shared from then on. A holder may keep the controls longer than the
// screen lives, so the callback tests self before it touches this. It also tests recording(),
// because toggleRecord() would start a new recording if this note's had already ended.
const std::shared_ptr<RecordingCenterControls>& NoteRecordings::recControls() {
  if (!recControls_) {
    QPointer<QWidget> self(c_.screen);
    recControls_ = std::make_shared<RecordingCenterControls>([this, self]() -> QCoro::Task<> {
      if (self && recording()) co_await toggleRecord();
    });
  }
  return recControls_;
}

QCoro::Task<> NoteRecordings::toggleRecord() {
  QPointer<QWidget> self(c_.screen);
  if (!recording()) {
    if (c_.viewOnly()) co_return;
    const std::optional<QString> refused = co_await RecordingCenter::start(c_.docId, doc_kinds::kNote);
    if (!self) co_return;
    if (refused) c_.toast(*refused);
    c_.panel->rebuild();
    c_.screen->requestLayout();
    co_return;
  }
  // Taken before the stop, because the id is needed afterwards to find the entry and the centre's
  // state may be empty by then.
  const QString recId = RecordingCenter::state.value()->recId;
  // The centre reads the stored list when it attaches the recording: a pin of
  // the running recording and the line it reserved must be stored by then.
  co_await c_.document->flushAll();
  // The stop goes ahead even if the screen went away during the flush; self is tested before the
  // note's members are used again.
  const std::optional<SketchRecording> saved = co_await RecordingCenter::stop();
  if (!self) co_return;
  co_await reloadRecordings(recId);
  if (!self) co_return;
  if (!saved) {
    // Nothing was captured: the placeholder and its reserved line go.
    for (qsizetype i = 0; i < c_.lines.recordings.size(); ++i) {
      if (c_.lines.recordings[i].id != recId) continue;
      const std::optional<qint64> line = c_.lines.recordings[i].line;
      // The line and the entry go in one edit, so the text and the list stay in step. The index is
      // stale after removeAt, so the loop has to end here.
      c_.lines.attachmentEdit([&] {
        if (line) c_.lines.removeReservedLines(int(*line), 1);
        c_.lines.recordings.removeAt(i);
      });
      writeRecordingsNow();
      break;
    }
  }
  if (const std::optional<QString>& notice = RecordingCenter::lastStopNotice())
    c_.toast(*notice);
  else if (!saved)
    c_.toast(QStringLiteral("Recording was empty"));
}

QCoro::Task<> NoteRecordings::toggleLivePin(QString recId) {
  if (c_.viewOnly()) co_return;
  bool found = false;
  for (const SketchRecording& r : c_.lines.recordings) found = found || r.id == recId;
  // A running recording may have no entry in the list yet, and the pin is kept in an entry's line,
  // so a placeholder with its id is added first.
  if (!found) {
    SketchRecording placeholder;
    placeholder.id = recId;
    placeholder.title = QStringLiteral("Recording");
    placeholder.at = Clock::nowMs();
    placeholder.dur = 0;
    placeholder.mime = RecordingCenter::active() ? QStringLiteral("audio/mp4") : QString();
    c_.lines.recordings.append(placeholder);
  }
  c_.atts->togglePin(recId);
  bool pinned = false;
  for (qsizetype i = 0; i < c_.lines.recordings.size(); ++i) {
    if (c_.lines.recordings[i].id != recId) continue;
    pinned = c_.lines.recordings[i].line.has_value();
    if (!pinned) c_.lines.recordings.removeAt(i);
    break;
  }
  writeRecordingsNow();
  c_.attsChanged();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
}

void NoteRecordings::writeRecordingsNow() {
  if (c_.viewOnly()) return;
  c_.lines.recsDirty = true;
  // The text carries the reserved line, so it is written with the list.
  c_.writes->writeNow();
}

// One stop can lead here twice, from toggleRecord() and from onRecordingState(), so the merge must
// bear repeating: an entry with the same id is overwritten, not added again. Without an ended id
// or unwritten changes it goes straight to the load.
QCoro::Task<> NoteRecordings::reloadRecordings(std::optional<QString> endedRecId) {
  QPointer<QWidget> self(c_.screen);
  if (endedRecId && c_.lines.recsDirty) {
    // Unwritten local changes would replace the stored list: the recording
    // the centre just attached is taken into them first.
    const QString stored = co_await Repo::noteRecordings(c_.docId);
    if (!self) co_return;
    for (const SketchRecording& r : SketchRecordings::parseList(stored).items) {
      if (r.id != *endedRecId) continue;
      bool replaced = false;
      for (SketchRecording& local : c_.lines.recordings) {
        if (local.id != r.id) continue;
        // The stored copy wins, except that a local pin survives when the stored one has no line:
        // local 7 and stored none gives 7, local 7 and stored 3 gives 3.
        const std::optional<qint64> line = local.line;
        local = r;
        if (!local.line) local.line = line;
        replaced = true;
      }
      if (!replaced) c_.lines.recordings.append(r);
    }
  }
  co_await c_.document->loadItems(true);
}

// Once a recording has ended the state no longer names it, so the id kept in runningRecId_ tells
// that it was this note's. It is cleared as it is handed on, so a later change doesn't report the
// same end twice.
void NoteRecordings::onRecordingState() {
  const auto& s = RecordingCenter::state.value();
  std::optional<QString> ended;
  if (s && s->docId == c_.docId) {
    runningRecId_ = s->recId;
  } else if (runningRecId_) {
    ended = runningRecId_;
    runningRecId_.reset();
  }
  // Another note's recording ending also leads here, with ended empty. Until the first load is
  // done nothing is reloaded.
  if (c_.loaded && !s) uncaught::launch(reloadRecordings(ended));
  if (c_.bar) c_.bar->syncRecording();
  c_.panel->rebuild();
  c_.screen->requestLayout();
  if (c_.loaded) c_.items->queueItemsLayout();
}

void NoteRecordings::onRecNotice() {
  const std::optional<QString>& notice = RecordingCenter::notice.value();
  if (notice && recording()) c_.toast(*notice);
}

NotePlayerHooks NoteRecordings::playerHooks() {
  NotePlayerHooks hooks;
  hooks.host = c_.screen;
  hooks.docId = c_.docId;
  hooks.viewOnly = [this] { return c_.viewOnly(); };
  hooks.toast = [this](const QString& text) { c_.toast(text); };
  hooks.pinned = [this](const QString& id) {
    bool pinned = false;
    for (const SketchRecording& r : c_.lines.recordings)
      if (r.id == id) pinned = r.line.has_value();
    return pinned;
  };
  hooks.playingChanged = [this] { c_.attsChanged(); };
  hooks.rebuildPanel = [this] { c_.panel->rebuild(); };
  hooks.closePanel = [this] {
    // Without the test, toggle() would open a closed panel.
    if (c_.panel->isOpen()) c_.panel->toggle();
  };
  hooks.relayout = [this] { c_.screen->requestLayout(); };
  hooks.store = [this](const SketchRecording& r, bool reopen) { store(r, reopen); };
  hooks.togglePin = [this](const QString& id) { c_.atts->togglePin(id); };
  return hooks;
}

void NoteRecordings::rename(const QString& id, const QString& title) {
  if (c_.viewOnly()) return;
  bool changed = false;
  for (SketchRecording& r : c_.lines.recordings) {
    if (r.id != id || r.title == title) continue;
    r.title = title;
    changed = true;
  }
  // Told before the early return, so the player hears the title even when the list already had it.
  c_.player->retitle(id, title);
  if (!changed) return;
  c_.lines.recsDirty = true;
  // No line moved, so the items are written without the text, unlike in remove().
  c_.document->writeItems();
  c_.attsChanged();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
}

void NoteRecordings::store(const SketchRecording& recording, bool reopen) {
  if (c_.viewOnly()) return;
  std::optional<SketchRecording> stored;
  for (SketchRecording& r : c_.lines.recordings) {
    if (r.id != recording.id) continue;
    const std::optional<qint64> line = r.line;
    r = recording;
    r.line = line;
    stored = r;
  }
  // An id that is not in the list, for example one deleted meanwhile, ends here with nothing
  // written.
  if (!stored) return;
  c_.lines.recsDirty = true;
  c_.document->writeItems();
  c_.attsChanged();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
  c_.player->restored(*stored, reopen);
}

// The id is taken by value because it is used again after the dialog, when a caller's reference
// could be gone.
QCoro::Task<> NoteRecordings::remove(QString id) {
  if (c_.viewOnly()) co_return;
  const QPointer<QWidget> self(c_.screen);
  QString title;
  for (const SketchRecording& r : c_.lines.recordings)
    if (r.id == id) title = r.title;
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Delete")};
  auto ask = ui::showDialog(c_.screen, QStringLiteral("Delete \"") + title + QStringLiteral("\"?"),
                            QStringLiteral("The audio and its inline chip will be removed."), actions);
  const QVariant answer = co_await std::move(ask);
  // Index 1 is Delete in the actions above; Cancel, or a dialog closed without an answer, leaves
  // the note as it was.
  if (!self || !answer.isValid() || answer.toInt() != 1) co_return;
  std::optional<qint64> line;
  for (const SketchRecording& r : c_.lines.recordings)
    if (r.id == id && r.line) line = r.line;
  c_.lines.attachmentEdit([&] {
    c_.lines.recordings.removeIf([&id](const SketchRecording& r) { return r.id == id; });
    if (line) c_.lines.removeReservedLines(int(*line), 1);
  });
  c_.lines.recsDirty = true;
  // The reserved line went with it: the text is written with the list.
  c_.writes->writeNow();
  if (c_.player->playing() && c_.player->playing()->id == id) c_.player->close();
  c_.attsChanged();
  c_.panel->rebuild();
  c_.items->queueItemsLayout();
}

void NoteRecordings::openPin(const QString& id) {
  for (const SketchRecording& r : c_.lines.recordings) {
    if (r.id != id) continue;
    // The player gets its own copy of the entry, so the list may change while it loads.
    uncaught::launch(c_.player->open(r, true));
    return;
  }
}

void NoteRecordings::start() {
  RecordingCenter::docVisible(c_.docId, true);
  // A recording may already be running when the note opens; with its id kept here, its end is
  // recognised later.
  if (recording()) runningRecId_ = RecordingCenter::state.value()->recId;
  recStateSub_ =
      RecordingCenter::state.listen([this](const std::optional<ActiveRecording>&) { onRecordingState(); });
  recNoticeSub_ = RecordingCenter::notice.listen([this](const std::optional<QString>&) { onRecNotice(); });
  // Runs on each tick of the clock, so it leaves at once for another note's recording and lays out
  // items just when there are chips.
  recElapsedSub_ = RecordingCenter::elapsedMs.listen([this](qint64) {
    if (!recording()) return;
    if (c_.bar) c_.bar->attachChip()->update();
    if (c_.loaded && c_.lines.hasChips()) c_.items->layoutItems();
  });
}

void NoteRecordings::stop() {
  // The callbacks hold this, so they are cancelled before the note goes.
  recStateSub_.cancel();
  recNoticeSub_.cancel();
  recElapsedSub_.cancel();
  RecordingCenter::docVisible(c_.docId, false);
}
