#pragma once
// The media window of one task's media cell, for as long as it is open: it
// builds the attachments window's items and add buttons from the list as the
// screen last loaded it, keeps the order of a reorder whose write is under
// way, and hands every change to the list's parts.
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "base/observable.h"
#include "screens/panes/attachments/attachments_window.h"
#include "screens/tasklist/cell_media.h"
#include "screens/tasklist/cell_playback.h"
#include "screens/tasklist/model/task_list_model.h"

class RecordingCenterControls;

// What the window asks of the screen besides the list's parts.
struct MediaWindowHost {
  QPointer<QWidget> context;  // the screen: pickers, the pager and toasts open over it
  bool viewOnly = false;
  std::function<void()> close;
  // Runs the "Record" button: starts the cell's recording, or shakes its live card.
  std::function<void()> record;
  // Whether the cell records now, and the controls of its live card.
  std::function<bool()> recording;
  std::function<std::shared_ptr<RecordingCenterControls>()> recordingControls;
};

class MediaWindow {
 public:
  // The parts of the list the window reads and changes; `alive` keeps them while a change runs.
  struct Parts {
    TaskListModel& model;
    CellMedia& media;
    CellPlayback& playback;
    QString docId;
    std::shared_ptr<const void> alive;
  };
  MediaWindow(Parts parts, TaskRow row, QString key, MediaWindowHost host);
  ~MediaWindow();
  MediaWindow(const MediaWindow&) = delete;
  MediaWindow& operator=(const MediaWindow&) = delete;

  AttachmentsWindowConfig config();
  // The entries as the window shows them: the stored list, in the pending order while one is written.
  QList<MediaEntry> entries() const;
  const TaskRow& task() const;
  // Moves the shown entry at `from` to `to` and writes the new order.
  void reorder(int from, int to);
  const std::optional<QStringList>& pendingOrder() const { return pending_; }
  // Moves whenever what the window shows changed without a reload.
  Observable<int> changes{0};

 private:
  AttachmentItem itemFor(const MediaEntry& entry, bool editable);
  QList<AttachmentAdd> adds();
  void open(const MediaEntry& entry);
  void openFile(const TaskAtt& att);
  QCoro::Task<> writeOrder(QStringList order);

  const Parts parts_;
  TaskRow row_;
  QString key_;
  MediaWindowHost host_;
  std::optional<QStringList> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // a write of the order may outlive the window
};

namespace media_window {
// The line under an entry's title: "Note tile", "Voice recording · 1:05", "DOCX · 12 KB".
QString metaOf(const MediaEntry& entry);
}  // namespace media_window
