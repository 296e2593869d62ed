#pragma once
// The recordings of a sketchpad: the app's one recording started and stopped
// for it, with the running recording's id and time line handed to the tools
// so that every stroke drawn meanwhile is stamped; the list as stored, with
// its renames, deletes and audio files added; and the way to the ink written
// at what plays.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <memory>

#include "audio/audio_tools_io.h"
#include "audio/sketch_recordings.h"
#include "base/observable.h"

class RecordingCenterControls;
class SketchToolController;
class SketchpadPlayback;
namespace ui {
class View;
}

// What the recordings ask of the screen.
struct SketchpadRecordingsHooks {
  std::function<int()> pageCount;
  // Removes a recording's chips from every page; whether any went.
  std::function<QCoro::Task<bool>(QString recId)> dropChips;
  std::function<QCoro::Task<bool>(QString title, QString message)> confirm;
  // Media work under way, as the bottom bar shows it.
  std::function<void(bool)> setBusy;
  std::function<void(const QString&)> toast;
  // The list or the running recording changed: what shows them is built again.
  std::function<void()> changed;
  // Scrolls a point of a page (y a fraction of the page width) into view.
  std::function<void(int page, double y)> reveal;
};

class SketchpadRecordings {
 public:
  // host: the screen; the part lives no longer than it, nor than the tools and the player it is given.
  SketchpadRecordings(ui::View* host, QString docId, SketchToolController& tools, SketchpadPlayback& playback,
                      SketchpadRecordingsHooks hooks);
  ~SketchpadRecordings();
  SketchpadRecordings(const SketchpadRecordings&) = delete;
  SketchpadRecordings& operator=(const SketchpadRecordings&) = delete;

  // As stored, oldest first.
  const QList<SketchRecording>& list() const { return list_; }
  // The running recording belongs to this sketchpad.
  bool recording() const;
  // The controls of the live recording card; their stop stops this sketchpad's recording.
  const std::shared_ptr<RecordingCenterControls>& controls();
  // Stops this sketchpad's recording, or starts one for it.
  QCoro::Task<> toggleRecord();
  // Hands the running recording's id and time line to the tools, or takes them back.
  void stampTools();

  // Reads the list as stored.
  QCoro::Task<> reload();
  // Writes the list and shows it.
  QCoro::Task<> save();
  // Puts a recording in the list in place of the one with its id, or at the end; the player takes it.
  void store(const SketchRecording& recording);
  // The same for a recording whose audio changed: written, then played again.
  QCoro::Task<> replace(SketchRecording recording);
  void rename(const QString& recId, const QString& title);
  // The list as an undo step stored it, written.
  QCoro::Task<> restore(QString encoded);
  // A picked audio file becomes a recording of the sketchpad, pinned nowhere.
  QCoro::Task<> insertAudioFile(audio_tools_io::DeviceFile file);
  // Asks, then removes the recording and its chips; its audio stays in the media store.
  QCoro::Task<> remove(SketchRecording recording);
  // Scrolls to the last stroke written at or before what plays, or to the recording's first stroke.
  QCoro::Task<> trackInk();

  // The title of an audio file: its name without the extension, or "Audio".
  static QString audioFileTitle(const QString& name);

 private:
  void onRecordingState();
  void onRecNotice();

  QPointer<ui::View> host_;
  QString docId_;
  SketchToolController& tools_;
  SketchpadPlayback& playback_;
  SketchpadRecordingsHooks hooks_;
  QList<SketchRecording> list_;
  std::shared_ptr<RecordingCenterControls> controls_;
  Subscription stateSub_;
  Subscription noticeSub_;
};
