#pragma once
// Repo's task lists: rows, fields, columns and moves between lists, the
// conversion between a note and a task list, and the reminder triggers,
// notification and calendar state that the task lists' schedules give.
#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/stored_json.h"
#include "repo/doc_preview.h"
#include "tasks/schedule.h"
#include "tasks/task_sort.h"

// ---- conversions, reminder triggers and notification state ----

struct ConversionToNote {
  DocSummary doc;
  int held = 0;  // attachments a note cannot show, left in the task rows
};

// The signatures of both forms at the end of the last conversion.
struct ConvStamp {
  QString n;
  QString t;
  bool operator==(const ConvStamp&) const = default;
};

// One scheduled moment of an open task.
struct ReminderTrigger {
  QDateTime at;
  QString body;
  QString docId;
  QString kind;  // "deadline" or "reminder"
  QString listTitle;
  QString name;
  QString taskId;
};

// The trigger times a walk's caller keeps: after afterMs, up to upToMs.
struct TriggerSpan {
  qint64 afterMs = 0;
  qint64 upToMs = 0;
};

// The triggers of every live task list, list by list and task by task; a
// list's rows are read in one go (taskRowsFields) when the walk reaches it.
// With a span, a recorded task that does not repeat and whose deadline's
// date puts all its triggers outside the span gives none, its schedule not
// built; the walk may give other triggers outside it.
class TriggerWalk {
 public:
  TriggerWalk(QDateTime from, std::optional<QDateTime> to, std::optional<TriggerSpan> span = std::nullopt);
  // The next trigger; none at the end, or, with yieldNow, once it says so
  // between two tasks or after a part of the record's save at the end (a
  // caller in slices then asks ended()).
  std::optional<ReminderTrigger> next(const std::function<bool()>& yieldNow = {});
  bool ended() const { return ended_; }

 private:
  bool nextList();
  bool readNextTask();
  // Saves the next part of the record of the lists' trigger rows when it
  // changed; false once every part is saved.
  bool saveNextPart();

  QDateTime from_;
  std::optional<QDateTime> to_;
  std::optional<TriggerSpan> span_;
  QStringList lists_;
  qsizetype listIndex_ = 0;
  std::function<bool(const QString&)> inactive_;
  QSet<QString> demo_;
  QString list_;
  QString listTitle_;
  QString listStamp_;          // the list's change stamp when its rows were read
  bool listRecorded_ = false;  // its rows came from the record, not the list
  QStringList tasks_;          // the list's rows as qen::taskRowsFields gives them
  QStringList scheduled_;      // of them, the rows of open scheduled tasks
  qsizetype taskIndex_ = 0;
  QList<ReminderTrigger> pending_;
  bool sliced_ = false;  // the caller gives way between calls
  bool saving_ = false;
  int partsSaved_ = 0;
  bool ended_ = false;
};

struct NotifHorizon {
  int count = 7;
  QString unit = QStringLiteral("d");  // "d" days, "m" calendar months
  bool operator==(const NotifHorizon&) const = default;
};

struct NotifSyncState {
  QSet<QString> cleared;
  stored_json::Object entries;  // entry id → entry object
  QSet<QString> read;
};

struct NotifSyncChanges {
  QStringList read{};
  QStringList unread{};
  QStringList cleared{};
  stored_json::Object logged{};  // entry id → entry object
};

namespace Repo {

// ---- task lists (repo_tasks.cpp) ----
QCoro::Task<QList<TaskRow>> loadTasks(QString listId);
// loadTasks with the names of the fields that some row holds a text in that is not only white space.
QCoro::Task<LoadedTaskRows> loadTaskRows(QString listId);
// The named rows as loadTasks gives them, in the order named; an id the list does not hold is left out.
QCoro::Task<QList<TaskRow>> loadTasksOf(QString listId, QStringList taskIds);
QCoro::Task<std::optional<QString>> taskField(QString listId, QString taskId, QString field);
QCoro::Task<> taskSetField(QString listId, QString taskId, QString field, QString value);
// The same for a value that a calendar pass merged in from the task's event: its notice says it came
// from elsewhere, so an open list takes it in.
QCoro::Task<> taskMergeField(QString listId, QString taskId, QString field, QString value);
QCoro::Task<> taskSetOrder(QString listId, QString taskId, double order);
QCoro::Task<> taskSetCompleted(QString listId, QString taskId, bool completed);
QCoro::Task<QStringList> taskColumns(QString listId);
QCoro::Task<> taskAddColumn(QString listId, QString column);
QCoro::Task<> taskRemoveColumn(QString listId, QString column);
QCoro::Task<QString> taskListSettings(QString listId);
QCoro::Task<> taskSetListSettings(QString listId, QString settings);
// order none: one minute above the first task.
QCoro::Task<QString> taskAdd(QString listId, std::optional<double> order, bool sub);
QCoro::Task<> taskRemove(QString listId, QString taskId);
QCoro::Task<> taskRestore(QString listId, QString taskId, QHash<QString, QString> fields, bool completed);
QCoro::Task<QString> taskCopyTo(QString sourceId, QString targetId, QString taskId);
QCoro::Task<QStringList> taskCopyBlockTo(QString sourceId, QString targetId, QString taskId,
                                         QStringList subIds);
QCoro::Task<> taskMoveBlockTo(QString sourceId, QString targetId, QString taskId, QStringList subIds);
QCoro::Task<QString> taskDuplicate(QString listId, QString taskId);
// subIds none: the sub-tasks of the task's block.
QCoro::Task<QStringList> taskDuplicateBlock(QString listId, QString taskId,
                                            std::optional<QStringList> subIds);
QCoro::Task<QList<DocSummary>> taskListTargets(std::optional<QString> excludeId = std::nullopt);

// ---- note and task-list conversion (repo_convert.cpp) ----
QCoro::Task<DocSummary> convertNoteToTaskList(QString id);
QCoro::Task<ConversionToNote> convertTaskListToNote(QString id);
// before: the document as it was before the conversion.
QCoro::Task<std::optional<DocSummary>> revertConversion(QString id, DocSummary before);

// ---- reminder triggers, notification and calendar state (repo_reminders.cpp) ----
// to none: at most five occurrences after from per repeating task.
TriggerWalk _reminderTriggers(const QDateTime& from, const std::optional<QDateTime>& to,
                              const std::optional<TriggerSpan>& span = std::nullopt);
// from < at <= to, sorted by at.
QList<ReminderTrigger> upcomingTriggers(const QDateTime& from, const QDateTime& to);
NotifHorizon notifHorizon();
void setNotifHorizon(int count, const QString& unit);
NotifSyncState notifSyncState();
void notifSyncAdd(const NotifSyncChanges& changes);
void notifSyncPrune(qint64 cutoffMs);
std::optional<QSet<QString>> liveTaskIds(const QString& listId);
FieldList liveTaskSchedule(const QString& listId, const QString& taskId);
bool gcalNoEmail();
// The task's own choice that its calendar reminders send no e-mail; without
// one, the choice once kept for the whole list under the account's address,
// else the global default.
bool gcalNoEmailFor(const QString& listId, const QString& taskId, const QString& account = {});
// Turns the task's choice off when it reads as on.
void setGcalNoEmailFor(const QString& listId, const QString& taskId, const QString& account = {});
QStringList googleLinkDocs();
// true: gone, false: live, none: not known here.
std::function<std::optional<bool>(const QString&)> listGoneTest();
std::function<std::optional<bool>(const QString&)> calendarListGoneTest();
bool accountSettingsKnown();

}  // namespace Repo
