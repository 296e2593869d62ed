/*
 * Brings a task's row into view and plays a pulse over it. reveal first unfolds the parent and
 * shows the completed section where needed, then hands over to revealRow, a frame later if that
 * changed the rows. Each tick of the pulse moves the overlay to whichever row view shows the task
 * by then, and the end of the pulse deletes it.
 */
#include "screens/tasklist/task_reveal.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <algorithm>

#include "screens/panes/attachments/attachment_entries.h"
#include "screens/tasklist/model/task_list_model.h"
#include "screens/tasklist/task_table.h"
#include "ui/after_frame.h"
#include "ui/theme.h"

namespace {

bool holds(const QList<TaskRow>& rows, const QString& id) {
  return std::ranges::find(rows, id, &TaskRow::id) != rows.end();
}

// Covers a row with the primary colour at the pulse's level; it takes no pointer.
class PulseOverlay : public QWidget {
 public:
  explicit PulseOverlay(const ui::AnimationController& pulse) : pulse_(pulse) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("revealPulse"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double level = locate_pulse::level(pulse_.value());
    if (level <= 0) return;
    QPainter p(this);
    p.fillRect(rect(), ui::withAlpha(ui::Theme::of(this).colors.primary, 0.14 * level));
  }

 private:
  const ui::AnimationController& pulse_;
};

}  // namespace

TaskReveal::TaskReveal(TaskListModel& model, TaskTable& table, std::function<void(const QString&)> notice)
    : model_(model), table_(table), notice_(std::move(notice)) {
  pulseTicks_ = pulse_.listen([this] { placeOverlay(); });
  pulseStatus_ = pulse_.listenStatus([this](ui::AnimationStatus status) {
    if (status == ui::AnimationStatus::Completed) endPulse();
  });
}

// The overlay is a child of a row view and refers to pulse_, so it has to go before the controller
// does; the pointer is null if its row view was deleted first.
TaskReveal::~TaskReveal() { delete overlay_.data(); }

void TaskReveal::revealAfterFrame(std::optional<QString> id, bool reportMissing) {
  if (!id) return;
  ui::afterNextFrame(this, [this, id = *id, reportMissing] {
    if (!model_.open() || reveal(id) || !reportMissing) return;
    // A task the model still has, though neither section shows it, gets no notice.
    if (!model_.rows().byId(id) && notice_)
      notice_(QStringLiteral("This task was deleted or no longer exists"));
  });
}

bool TaskReveal::reveal(const QString& id) {
  bool changed = false;
  // The rows of a folded parent count among the open rows, so their place does not hang on the fold.
  if (const QString parent = model_.rows().open().parentOf.value(id); !parent.isEmpty())
    changed = model_.folds().unfold(parent);
  bool done = false;
  if (!holds(model_.rows().deriveOpen(), id)) {
    if (!holds(model_.rows().deriveCompleted(), id)) return false;
    done = true;
    if (!model_.listView().showCompleted()) {
      model_.listView().showCompletedForVisit();
      changed = true;
    }
  }
  table_.rebuild();
  if (!changed) {
    revealRow(id, done);
    return true;
  }
  // The rows that came into view take their places in the next layout.
  Observable<int>& revision = model_.revision();
  revision.set(revision.value() + 1);
  ui::afterNextFrame(this, [this, id, done] {
    if (model_.open()) revealRow(id, done);
  });
  return true;
}

void TaskReveal::revealRow(const QString& id, bool doneSection) {
  table_.revealRow(id, doneSection);
  pulsingDone_ = doneSection;
  pulsing_.set(id);
  // Starts from 0 even while an earlier pulse plays, which then goes on over the new row.
  pulse_.forward(0);
  placeOverlay();
}

void TaskReveal::placeOverlay() {
  const std::optional<QString>& id = pulsing_.value();
  if (!id) return;
  TaskRowView* row = table_.rowView(*id, pulsingDone_);
  if (!row) {
    // The table has no view for the row at the moment; the pulse runs on, and a later tick shows
    // the overlay again once there is one.
    if (overlay_) overlay_->hide();
    return;
  }
  if (!overlay_) overlay_ = new PulseOverlay(pulse_);
  if (overlay_->parentWidget() != row) overlay_->setParent(row);
  overlay_->setGeometry(row->rect());
  overlay_->show();
  overlay_->raise();
  overlay_->update();
}

void TaskReveal::endPulse() {
  delete overlay_.data();
  pulsing_.set(std::nullopt);
}
