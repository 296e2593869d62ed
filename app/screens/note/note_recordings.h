#pragma once
// The note's recordings: the app's one recording started and stopped for this
// note, its pin to a line before it is finished, the recording centre's
// notices, the finished recording taken into the note's list, and the edits
// the player bar and the panel make to the list (rename, store, delete).
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "audio/sketch_recordings.h"
#include "base/observable.h"
#include "screens/note/note_player.h"

class RecordingCenterControls;
struct NoteContext;

class NoteRecordings {
 public:
  explicit NoteRecordings(NoteContext& c) : c_(c) {}
  NoteRecordings(const NoteRecordings&) = delete;
  NoteRecordings& operator=(const NoteRecordings&) = delete;

  // What the player asks of the note.
  NotePlayerHooks playerHooks();

  // Follows the recording centre while the note is shown, and stops following it.
  void start();
  void stop();

  // The running recording belongs to this note.
  bool recording() const;
  std::optional<QString> liveRecId() const;
  // The controls the live card stops through; their stop is the note's own.
  const std::shared_ptr<RecordingCenterControls>& recControls();
  // Stops this note's recording, or starts one for the note.
  QCoro::Task<> toggleRecord();
  // Pins the running recording to a line before it is finished, or unpins it.
  QCoro::Task<> toggleLivePin(QString recId);

  void rename(const QString& id, const QString& title);
  // Stores what the player bar changed of a recording (its audio, edit and kept original); its line stays.
  // reopen: the audio changed, so the player opens it again.
  void store(const SketchRecording& recording, bool reopen);
  // After a confirmation: the recording and its chip's line go; the audio stays in the media store.
  QCoro::Task<> remove(QString id);
  // A tap on a recording's chip plays it.
  void openPin(const QString& id);

 private:
  void writeRecordingsNow();
  // The note's recordings as stored, with the one that just ended merged into unwritten local changes.
  QCoro::Task<> reloadRecordings(std::optional<QString> endedRecId);
  void onRecordingState();
  void onRecNotice();

  NoteContext& c_;
  std::shared_ptr<RecordingCenterControls> recControls_;
  // The id of this note's running recording, kept to take it in when it ends.
  std::optional<QString> runningRecId_;
  Subscription recStateSub_;
  Subscription recNoticeSub_;
  Subscription recElapsedSub_;
};
