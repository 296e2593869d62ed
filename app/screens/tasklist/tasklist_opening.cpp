/*
 * Runs the side work of opening a list on three triggers: the constructor launches the calendar
 * pass at once, the next frame marks the list visible, and the first revision that finds the model
 * loaded starts the upload and the reveal.
 */
#include "screens/tasklist/tasklist_opening.h"

#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "recording/recording_center.h"
#include "repo/repo_docs.h"
#include "repo/repo_media.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_loads.h"
#include "screens/tasklist/task_reveal.h"
#include "ui/after_frame.h"

TaskListOpening::TaskListOpening(QString docId, TaskListModel& model, TaskLoads& loads, TaskReveal& reveal,
                                 std::optional<QString> revealId, QObject* parent)
    : QObject(parent),
      docId_(std::move(docId)),
      model_(model),
      loads_(loads),
      reveal_(reveal),
      revealId_(std::move(revealId)) {
  if (Repo::driveConnected() && !Repo::isDemoDoc(docId_)) uncaught::launch(CalendarSync::syncNow(docId_));
  ui::afterNextFrame(this, [this] {
    visible_ = true;
    RecordingCenter::docVisible(docId_, true);
  });
  loadWatch_ = loads_.revision().listen([this](const int&) {
    if (!model_.loaded()) return;
    // Dropping the subscription makes this a one-time step, so later reloads do not repeat the
    // upload or the reveal.
    loadWatch_ = {};
    firstLoaded();
  });
}

TaskListOpening::~TaskListOpening() {
  // A list closed before its first frame was never marked visible, so there is no mark to take
  // back.
  if (visible_) RecordingCenter::docVisible(docId_, false);
}

void TaskListOpening::firstLoaded() {
  uncaught::launch(Repo::ensureDocMediaUploaded(docId_));
  reveal_.revealAfterFrame(revealId_, true);
}
