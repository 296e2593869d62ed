// The task list screen's media window: the dialog over the screen, rebuilt
// when the list reloads, the window's own order changes or a recording starts
// or ends; the tile picker of its links; the live card of a cell recording.
#include <QPointer>

#include "base/uncaught.h"
#include "recording/recording_center.h"
#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/attachment_entries.h"
#include "screens/panes/attachments/attachments_dialog.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/tasklist/media_window.h"
#include "screens/tasklist/tasklist_screen_view.h"

// Only the recording query works without the screen, as it asks CellMedia directly; the other
// hooks need this screen as their context.
void TaskListScreen::addMediaWindow(TaskListView& v) {
  v.showMediaWindow = [this](QString taskId, QString key) { return showMediaWindow(taskId, key); };
  v.pickDocLink = [this]() { return attachments_window::pickTileLink(this, docId_); };
  v.openTile = [this](QString id) { return attachments_window::openTileLink(this, DocLink{id, {}, {}}); };
  v.recordingInto = [](QString taskId, QString key) { return CellMedia::recordingInto(taskId, key); };
}

// Null while no dialog is open. The cast relies on showMediaWindow storing nothing but an
// AttachmentsDialog in `mediaDialog_`.
AttachmentsDialog* TaskListScreen::mediaDialog() const {
  return static_cast<AttachmentsDialog*>(mediaDialog_.data());
}

// Made on first use and then shared by later calls. The stop action holds the state weakly, so
// keeping the controls does not keep the list alive.
std::shared_ptr<RecordingCenterControls> TaskListScreen::cellRecControls() {
  if (!cellRecControls_) {
    const std::weak_ptr<TaskListParts> weak = state_;
    const QString id = docId_;
    cellRecControls_ = std::make_shared<RecordingCenterControls>([weak, id]() -> QCoro::Task<> {
      const std::shared_ptr<TaskListParts> state = weak.lock();
      const std::optional<ActiveRecording>& running = RecordingCenter::state.value();
      // The recording centre is shared by all documents, so a recording that belongs to another
      // one is left running.
      if (!state || !running || running->docId != id) co_return;
      co_await state->media().stopRecording();
    });
  }
  return cellRecControls_;
}

QCoro::Task<> TaskListScreen::showMediaWindow(QString taskId, QString key) {
  // An unknown task or a dialog already open ends the call. The row is copied below because the
  // pointer leads into the model's rows, which a reload can replace while the window is open.
  const TaskRow* found = state_->model().rows().byId(taskId);
  if (!found || mediaDialog_) co_return;
  QPointer<TaskListScreen> self(this);
  const std::shared_ptr<TaskListParts> state = state_;
  const TaskRow row = *found;
  // The task is made active first and then held, until the hold is released after the dialog
  // closes.
  state->activeRow().set(taskId);
  state->activeRow().hold(true);

  MediaWindowHost host;
  host.context = this;
  host.viewOnly = viewOnly_;
  host.close = [self] {
    if (self && self->mediaDialog()) self->mediaDialog()->close();
  };
  host.record = [self, state, row, key] {
    if (!self) return;
    // A second press while this cell is recording shakes the live card instead of starting another
    // recording.
    if (CellMedia::recordingInto(row.id, key)) {
      LiveRecordingCard::shake();
      return;
    }
    // The row is looked up again at the press, since it may have changed since the window opened;
    // if it is gone, the copy from the opening is used.
    const TaskRow* now = state->model().rows().byId(row.id);
    uncaught::launch(state->media().startRecording(now ? *now : row, key));
  };
  host.recording = [id = row.id, key] { return CellMedia::recordingInto(id, key); };
  host.recordingControls = [self] { return self ? self->cellRecControls() : nullptr; };
  // The window lives in this coroutine's frame, so it lasts until the dialog has closed. `alive`
  // holds the state that the references beside it point into.
  auto window = std::make_unique<MediaWindow>(MediaWindow::Parts{.model = state->model(),
                                                                 .media = state->media(),
                                                                 .playback = state->playback(),
                                                                 .docId = state->docId(),
                                                                 .alive = state},
                                              row, key, std::move(host));
  mediaWindow_ = window.get();
  // The dialog arrives through a callback, so the refreshers share a pointer to it. They do
  // nothing before it is made or after it is destroyed.
  const auto dialog = std::make_shared<QPointer<AttachmentsDialog>>();
  const ui::RouteFuture closed = attachments_dialog::open(
      this, [w = window.get()] { return w->config(); },
      [self, dialog](AttachmentsDialog* made) {
        *dialog = made;
        if (self) self->mediaDialog_ = made;
      });
  const auto refresh = [dialog] {
    if (*dialog) (*dialog)->refresh();
  };
  // The subscriptions are locals and end with the coroutine. They are declared after the window,
  // so they are destroyed before it, including the one on its own `changes`.
  const Subscription loads = state->loads().revision().listen([refresh](const int&) { refresh(); });
  // An undo or redo takes its rows in place, without a load.
  const Subscription rows = state->model().rows().listenChanges(refresh);
  const Subscription changes = window->changes.listen([refresh](const int&) { refresh(); });
  const Subscription recording =
      RecordingCenter::state.listen([refresh](const std::optional<ActiveRecording>&) { refresh(); });
  co_await closed;
  // With the screen gone its members must not be touched. Otherwise `mediaWindow_` is cleared
  // before the frame frees the window it points to.
  if (!self) co_return;
  mediaWindow_ = nullptr;
  state->activeRow().hold(false);
}
