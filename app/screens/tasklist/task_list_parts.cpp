/*
 * Starts and shuts down an open task list and connects its cell player to the screen. Loading runs
 * in launched coroutines that can outlast the caller, so they hold the parts shared and check that
 * the model is still open after waiting.
 */
#include "screens/tasklist/task_list_parts.h"

#include "base/uncaught.h"

TaskListParts::TaskListParts(QString docId, std::shared_ptr<TaskStore> store, TaskListView view)
    : docId_(std::move(docId)), store_(std::move(store)), view_(std::move(view)) {}

TaskListParts::~TaskListParts() = default;

void TaskListParts::start() {
  docUpdates_ = store_->listenListChanges(docId_, [this] { loads_.onDocUpdates(); });
  uncaught::launch(loads_.firstLoad());
  // The pointer is a parameter, not a capture, because the coroutine frame keeps parameters while
  // the temporary lambda is gone after the first suspension.
  uncaught::launch([](std::shared_ptr<TaskListParts> self) -> QCoro::Task<> {
    if (self->view_.endOfFrame) co_await self->view_.endOfFrame();
    if (self->mounted()) self->playback_.reclaim();
  }(shared_from_this()));
}

void TaskListParts::dispose() {
  if (!mounted()) return;
  docUpdates_ = {};
  uncaught::launch(model_.saveSettings());
  // Unsaved typing is written before the cells are disposed.
  cells_.writeUnsaved();
  playback_.handOver();
  cells_.dispose();
  pinSettle_.cancel();
  active_.stop();
  slide_.stop();
  model_.dispose();
}

// Runs while playback_ is being initialized, before media_ exists, so the callbacks may only
// capture this here, not call into later members.
CellPlayback::Host TaskListParts::playbackHost() {
  CellPlayback::Host host;
  host.shown = [this] { return mounted(); };
  host.persistFor = [this](CellPlayback::Tag tag) { return media_.persistFor(std::move(tag)); };
  host.notice = [this](QString text) {
    task_notices::show(
        view_,
        TaskNotice{.text = text, .actionLabel = {}, .action = {}, .durationMs = 0, .aboveBottomBar = false});
  };
  host.changed = [this] {
    if (view_.playerChanged) view_.playerChanged();
  };
  host.retire = [this](std::unique_ptr<AudioPlayerController> player) {
    // The view takes a player leaving the player bar, which may still read it.
    if (view_.retirePlayer) {
      view_.retirePlayer(std::move(player));
      return;
    }
    player->dispose();
  };
  return host;
}
