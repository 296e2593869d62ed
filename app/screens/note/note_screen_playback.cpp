// GCC 12 warns, wrongly, that copying an empty std::optional of a struct with a
// QString reads the unset struct (optimiser false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The note screen's recordings as the player sees them: opened from a chip or
// the attachments panel, renamed, changed and deleted from the player bar.
#include <QPointer>

#include "audio/audio_player_io.h"
#include "base/uncaught.h"
#include "screens/note/note_screen.h"
#include "ui/popups.h"

// The player reaches the note through these callbacks. They capture the bare screen pointer, so
// they must not outlive the screen.
NotePlayerHooks NoteScreen::playbackHooks() {
  NotePlayerHooks hooks;
  hooks.host = this;
  hooks.docId = docId_;
  hooks.viewOnly = [this] { return viewOnly(); };
  hooks.toast = [this](const QString& text) { toast(text); };
  // The list is searched on each call, so a pin changed during playback is seen. An unknown id
  // counts as not pinned.
  hooks.pinned = [this](const QString& id) {
    bool pinned = false;
    for (const SketchRecording& r : lines_.recordings)
      if (r.id == id) pinned = r.line.has_value();
    return pinned;
  };
  hooks.playingChanged = [this] { attRev_.set(attRev_.value() + 1); };
  hooks.rebuildPanel = [this] { rebuildPanel(); };
  // The check keeps a request to close from opening a closed panel.
  hooks.closePanel = [this] {
    if (panelOpen_) toggleAttachmentsPanel();
  };
  hooks.relayout = [this] { requestLayout(); };
  hooks.store = [this](const SketchRecording& r, bool reopen) { _storeRecording(r, reopen); };
  hooks.togglePin = [this](const QString& id) { togglePin(id); };
  return hooks;
}

QCoro::Task<> NoteScreen::_openPlayback(SketchRecording recording, bool fromChip) {
  return playback_.open(std::move(recording), fromChip);
}

void NoteScreen::_closePlayback() { playback_.close(); }

// Takes in a player that already exists instead of opening one, and its ownership moves to
// playback_.
void NoteScreen::_adoptPlayback(SketchRecording recording, std::unique_ptr<AudioPlayerController> player) {
  playback_.adopt(std::move(recording), std::move(player));
}

// The player is told the title before the early return, so it gets it even when the list already
// has that title or lacks the recording.
void NoteScreen::_renameRecording(const QString& id, const QString& title) {
  if (viewOnly()) return;
  bool changed = false;
  for (SketchRecording& r : lines_.recordings) {
    if (r.id != id || r.title == title) continue;
    r.title = title;
    changed = true;
  }
  playback_.retitle(id, title);
  if (!changed) return;
  // The flag must be set before writeItems, which skips a list that is not flagged.
  lines_.recsDirty = true;
  writeItems();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  items_.queueItemsLayout();
}

// The given recording replaces the list's entry in all but its line. The list's own line wins, as
// the pin may have moved since that copy was taken.
void NoteScreen::_storeRecording(const SketchRecording& recording, bool reopen) {
  if (viewOnly()) return;
  std::optional<SketchRecording> stored;
  for (SketchRecording& r : lines_.recordings) {
    if (r.id != recording.id) continue;
    const std::optional<qint64> line = r.line;
    r = recording;
    r.line = line;
    stored = r;
  }
  // A recording no longer in the list is not added back.
  if (!stored) return;
  lines_.recsDirty = true;
  writeItems();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  items_.queueItemsLayout();
  // The player gets the merged entry, with the list's line, and only after the write has been
  // launched.
  playback_.restored(*stored, reopen);
}

QCoro::Task<> NoteScreen::_deleteRecording(QString id) {
  if (viewOnly()) co_return;
  const QPointer<NoteScreen> self(this);
  QString title;
  for (const SketchRecording& r : lines_.recordings)
    if (r.id == id) title = r.title;
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Delete")};
  auto ask = ui::showDialog(this, QStringLiteral("Delete \"") + title + QStringLiteral("\"?"),
                            QStringLiteral("The audio and its inline chip will be removed."), actions);
  const QVariant answer = co_await std::move(ask);
  // Index 1 is Delete in the list of actions. A dialog closed without an answer gives an invalid
  // value and deletes nothing.
  if (!self || !answer.isValid() || answer.toInt() != 1) co_return;
  // The line is looked up after the answer, since the note may have changed while the dialog was
  // open.
  std::optional<qint64> line;
  for (const SketchRecording& r : lines_.recordings)
    if (r.id == id && r.line) line = r.line;
  // The entry and its reserved line go inside one attachmentEdit, so the list and the text change
  // together. The line was read beforehand because the entry is already gone when it is needed.
  lines_.attachmentEdit([&] {
    lines_.recordings.removeIf([&id](const SketchRecording& r) { return r.id == id; });
    if (line) lines_.removeReservedLines(int(*line), 1);
  });
  lines_.recsDirty = true;
  // The reserved line went with it: the text is written with the list.
  writes_.writeNow();
  // Playback of another recording goes on.
  if (playback_.playing() && playback_.playing()->id == id) playback_.close();
  attRev_.set(attRev_.value() + 1);
  rebuildPanel();
  items_.queueItemsLayout();
}

void NoteScreen::openRecordingPin(const QString& id) {
  for (const SketchRecording& r : lines_.recordings) {
    if (r.id != id) continue;
    // _openPlayback takes its recording by value, so the running task does not depend on this list
    // entry staying in place.
    uncaught::launch(_openPlayback(r, true));
    return;
  }
}
