// Recording into a note: starting and stopping the app's one recording for
// this note, pinning the running recording to a line before it exists, the
// centre's notices, and taking the finished recording into the note's list.
#include <QPointer>

#include "audio/recording_center.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "screens/note/note_bottom_bar.h"
#include "screens/note/note_screen.h"
#include "screens/panes/recording_controls.h"

bool NoteScreen::recording() const { return RecordingCenter::activeFor(docId_); }

std::optional<QString> NoteScreen::liveRecId() const {
  if (!recording()) return std::nullopt;
  return RecordingCenter::state.value()->recId;
}

LiveRecordingCard* NoteScreen::liveCard() const { return liveCard_.data(); }

const std::shared_ptr<RecordingCenterControls>& NoteScreen::recControls() {
  if (!recControls_) {
    QPointer<NoteScreen> self(this);
    recControls_ = std::make_shared<RecordingCenterControls>([self]() -> QCoro::Task<> {
      if (self && self->recording()) co_await self->toggleRecord();
    });
  }
  return recControls_;
}

QCoro::Task<> NoteScreen::toggleRecord() {
  QPointer<NoteScreen> self(this);
  if (!recording()) {
    if (viewOnly()) co_return;
    const std::optional<QString> refused = co_await RecordingCenter::start(docId_, doc_kinds::kNote);
    if (!self) co_return;
    if (refused) toast(*refused);
    rebuildPanel();
    requestLayout();
    co_return;
  }
  const QString recId = RecordingCenter::state.value()->recId;
  // The centre reads the stored list when it attaches the recording: a pin of
  // the running recording and the line it reserved must be stored by then.
  co_await flushAll();
  const std::optional<SketchRecording> saved = co_await RecordingCenter::stop();
  if (!self) co_return;
  co_await reloadRecordings(recId);
  if (!self) co_return;
  if (!saved) {
    // Nothing was captured: the placeholder and its reserved line go.
    for (qsizetype i = 0; i < lines_.recordings.size(); ++i) {
      if (lines_.recordings[i].id != recId) continue;
      const std::optional<qint64> line = lines_.recordings[i].line;
      lines_.attachmentEdit([&] {
        if (line) lines_.removeReservedLines(int(*line), 1);
        lines_.recordings.removeAt(i);
      });
      writeRecordingsNow();
      break;
    }
  }
  if (const std::optional<QString>& notice = RecordingCenter::lastStopNotice())
    toast(*notice);
  else if (!saved)
    toast(QStringLiteral("Recording was empty"));
}

QCoro::Task<> NoteScreen::toggleLivePin(QString recId) {
  if (viewOnly()) co_return;
  bool found = false;
  for (const SketchRecording& r : lines_.recordings) found = found || r.id == recId;
  if (!found) {
    SketchRecording placeholder;
    placeholder.id = recId;
    placeholder.title = QStringLiteral("Recording");
    placeholder.at = Clock::nowMs();
    placeholder.dur = 0;
    placeholder.mime = RecordingCenter::active() ? QStringLiteral("audio/mp4") : QString();
    lines_.recordings.append(placeholder);
  }
  togglePin(recId);
  bool pinned = false;
  for (qsizetype i = 0; i < lines_.recordings.size(); ++i) {
    if (lines_.recordings[i].id != recId) continue;
    pinned = lines_.recordings[i].line.has_value();
    if (!pinned) lines_.recordings.removeAt(i);
    break;
  }
  writeRecordingsNow();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  items_.queueItemsLayout();
}

void NoteScreen::writeRecordingsNow() {
  if (viewOnly()) return;
  lines_.recsDirty = true;
  // The text carries the reserved line, so it is written with the list.
  writes_.writeNow();
}

QCoro::Task<> NoteScreen::reloadRecordings(std::optional<QString> endedRecId) {
  QPointer<NoteScreen> self(this);
  if (endedRecId && lines_.recsDirty) {
    // Unwritten local changes would replace the stored list: the recording
    // the centre just attached is taken into them first.
    const QString stored = co_await Repo::noteRecordings(docId_);
    if (!self) co_return;
    for (const SketchRecording& r : SketchRecordings::parseList(stored).items) {
      if (r.id != *endedRecId) continue;
      bool replaced = false;
      for (SketchRecording& local : lines_.recordings) {
        if (local.id != r.id) continue;
        const std::optional<qint64> line = local.line;
        local = r;
        if (!local.line) local.line = line;
        replaced = true;
      }
      if (!replaced) lines_.recordings.append(r);
    }
  }
  co_await loadItems(true);
}

void NoteScreen::onRecordingState() {
  const auto& s = RecordingCenter::state.value();
  std::optional<QString> ended;
  if (s && s->docId == docId_) {
    runningRecId_ = s->recId;
  } else if (runningRecId_) {
    ended = runningRecId_;
    runningRecId_.reset();
  }
  if (loaded_ && !s) uncaught::launch(reloadRecordings(ended));
  if (bar_) bar_->syncRecording();
  rebuildPanel();
  requestLayout();
  if (loaded_) items_.queueItemsLayout();
}

void NoteScreen::onRecNotice() {
  const std::optional<QString>& notice = RecordingCenter::notice.value();
  if (notice && recording()) toast(*notice);
}
