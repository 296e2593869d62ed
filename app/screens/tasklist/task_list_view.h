#pragma once
// The screen's side of a task list's steps: its notices, questions, dialogs and sheets, as the list's
// parts call them. Every member may be left empty.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "audio/audio_player_io.h"
#include "screens/tasklist/model/field_asks.h"
#include "tasks/deadline_result.h"
#include "tasks/task_media.h"
#include "tasks/task_store.h"

// A short notice of the screen, with its optional action.
struct TaskNotice {
  QString text;
  QString actionLabel;                    // empty: no action
  std::function<QCoro::Task<>()> action;  // runs when the action is taken
  qint64 durationMs = 0;                  // 0: the messenger's default
  bool aboveBottomBar = false;
};

// One tile of the add-to-task sheet; its key is a field or column key, or ":files", ":new-text",
// ":accounting" or ":new-count".
struct AddSheetTile {
  QString key;
  QString title;
  QString icon;  // the kind icon's name
  QString tooltip;
  bool done = false;   // the task has a value there
  bool muted = false;  // drawn faded; it can still be chosen
  bool operator==(const AddSheetTile&) const = default;
};
struct AddSheetGroup {
  QString title;
  QString caption;
  QList<AddSheetTile> tiles;
};
// What the add-to-task sheet shows of one task, fixed when it opens.
struct AddSheet {
  QString titleLine;            // the task title's first line; empty: none shown
  QList<AddSheetGroup> groups;  // always shown
  QList<AddSheetGroup> more;    // shown while "More" is open
  QString moreCaption;          // after "More" while it is closed
};

struct MoveCopyChoice {
  QString targetId;
  bool copy = false;
};

// The screen's side of the model's steps, the field editors' dialogs among them. Every member may be
// left empty.
struct TaskListView : FieldDialogs {
  std::function<QCoro::Task<>()> endOfFrame;
  std::function<bool()> textFieldFocused;
  std::function<void(const TaskNotice&)> showNotice;
  // Hides the notice shown now.
  std::function<void()> hideNotice;
  std::function<QCoro::Task<bool>(QString title)> confirm;
  std::function<QCoro::Task<std::optional<MoveCopyChoice>>(QList<TaskListTarget> targets)> pickMoveCopy;
  // Whether the document was just created; the mark is cleared.
  std::function<bool()> takeJustCreated;
  std::function<void()> entranceReady;
  // Scrolls the task's open row to 30 % of the view and pulses it.
  std::function<void(QString taskId)> revealRow;
  // No hold action, no pointer on the table, no keyboard, the current route.
  std::function<bool()> idleForPins;
  // The dialog of a new text or count column; nothing when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(bool isCount, ColumnNames existing)> askTextColumn;
  // A question with its text and the buttons "Cancel" and `action`; true for `action`.
  std::function<QCoro::Task<bool>(QString title, QString text, QString action)> confirmWith;
  // Columns were flashed and the table is to scroll to the last of them (revealCols).
  std::function<void(QString target, bool shrinkTitle)> revealColumn;
  // The schedule dialog of a task (document id, fields, section to reveal,
  // calendar features allowed, task id); none when closed without a result.
  std::function<QCoro::Task<std::optional<DeadlineResult>>(QString, QHash<QString, QString>,
                                                           std::optional<DeadlineFocus>, bool, QString)>
      editSchedule;
  // The add-to-task sheet, popping out of the point the callback gives; the chosen key or none.
  std::function<QCoro::Task<std::optional<QString>>(AddSheet sheet,
                                                    std::function<std::optional<QPointF>()> origin)>
      askAddToTask;
  // The media window of one cell; done when it closes. Empty while the screen has none.
  std::function<QCoro::Task<>(QString taskId, QString columnKey)> showMediaWindow;
  // Opens a document beside this list or in its place; done when its screen has closed.
  std::function<QCoro::Task<>(QString docId)> openTile;
  // The tile picker for a link from a media cell; none when nothing was picked.
  std::function<QCoro::Task<std::optional<DocLink>>()> pickDocLink;
  // Whether a recording runs into this cell.
  std::function<bool(QString taskId, QString columnKey)> recordingInto;
  // Takes a cell player leaving the player bar, which may still read it: the player is disposed at once
  // and freed with the bar. Empty: it is disposed and freed at once.
  std::function<void(std::unique_ptr<AudioPlayerController> player)> retirePlayer;
  // The cell player came or went: the player bar follows it.
  std::function<void()> playerChanged;
  // The list's title now.
  std::function<QString()> docTitle;
  // The document became another kind elsewhere: its screen takes this one's place; true when it did.
  std::function<bool()> followConversion;
  // The save dialog with a suggested file name; an error text when the file could not be written.
  std::function<QCoro::Task<std::optional<QString>>(QString name, QByteArray bytes)> saveText;
  std::function<bool()> driveConnected;
  // A calendar sync pass with this list first, awaited.
  std::function<QCoro::Task<>()> syncCalendarNow;
  // Shows a calendar setup problem or offers to reconnect; true when it showed something.
  std::function<QCoro::Task<bool>()> surfaceCalendarIssues;
};
