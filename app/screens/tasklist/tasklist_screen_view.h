#pragma once
// The screen of one task list: the document header with its undo, redo and
// find, the table of tasks, the hints over it and the bottom bar. It makes
// the parts of the list over the repository, starts them when shown and ends them
// when it goes, writing the cells' unsaved text as it closes.
#include <QtCore/QPointer>
#include <memory>
#include <optional>

#include "screens/panes/open_doc.h"
#include "screens/tasklist/task_list_parts.h"
#include "screens/tasklist/task_table.h"
#include "theme/slide_over_route.h"
#include "ui/view.h"

class AddButtonHint;
class AttachmentsDialog;
class CellFlash;
class MediaWindow;
class PlaybackBar;
class RecordingCenterControls;
class CalendarStrip;
class DocHeaderBar;
class EscapeLayer;
class TileActionBar;
class DocHeaderButton;
class QLabel;
class TaskBottomBar;
class TaskListKeys;
class TaskListOpening;
class TaskReveal;
class TaskRowMenu;
namespace ui {
class ProgressIndicator;
}

class TaskListScreen : public ui::View {
 public:
  explicit TaskListScreen(const DocScreenArgs& args, QWidget* parent = nullptr);
  ~TaskListScreen() override;

  const QString& docId() const { return docId_; }
  // The parts of the list that tests and benchmarks drive without the views.
  TaskListModel& model() { return state_->model(); }
  const TaskListModel& model() const { return state_->model(); }
  ActiveRow& activeRow() { return state_->activeRow(); }
  TaskLoads& loads() { return state_->loads(); }
  TaskEdits& edits() { return state_->edits(); }
  CellEditors& cells() { return state_->cells(); }
  ColumnOps& columnOps() { return state_->columnOps(); }
  CellUnfolds& unfolds() { return state_->unfolds(); }
  CellMedia& media() { return state_->media(); }
  CellPlayback& playback() { return state_->playback(); }
  RowReorder& reorder() { return state_->reorder(); }
  RowSlide& slide() { return state_->slide(); }
  SelectionMode& selectionMode() { return state_->selectionMode(); }
  PinSettle& pinSettle() { return state_->pinSettle(); }
  bool isLoaded() const { return state_->model().loaded(); }
  // The ring that turns until the first load is done.
  ui::ProgressIndicator* loadingIndicator() const { return loading_; }
  bool viewOnly() const { return viewOnly_; }
  TaskTable* table() const { return table_; }
  // The parts a row of the table uses.
  task_table::RowParts rowParts();
  // Scrolls to a task and pulses it.
  TaskReveal* reveal() const { return reveal_; }
  CellFlash* cellFlash() const { return flash_; }
  // The menu of a row's actions; none in a view-only list.
  TaskRowMenu* rowMenu() const { return rowMenu_; }
  DocHeaderBar* header() const { return header_; }
  // None in a view-only list.
  TaskBottomBar* bottomBar() const { return bar_; }
  TileActionBar* selectionBar() const { return selectionBar_; }
  bool addHintShown() const;
  bool noMatchShown() const;
  const std::optional<DocSummary>& convertedFrom() const { return convertedFrom_; }

  // The header's history buttons.
  void undo();
  void redo();
  bool canUndo() const;
  // Takes back the conversion from a note this list was opened after.
  QCoro::Task<> undoConversion();
  void onSearchChanged(const QString& query);
  // The header's find buttons: the next or previous matching row, revealed at 30 % of the view.
  void findStep(const QString& query, int direction);
  int findRowIndex() const { return findRowIdx_; }
  // The bottom bar's "Column" chip: the columns panel; done when it closes.
  QCoro::Task<> openColumnsPanel();
  // The bottom bar's "List settings" chip: convert, export, calendar sync, delete.
  QCoro::Task<> openListSettingsMenu(QWidget* control);
  // The bottom bar's "Line spacing" chip.
  QCoro::Task<> openLineSpacingMenu(QWidget* control);
  // The band over the table while calendar sync cannot work for this list.
  CalendarStrip* calendarStrip() const { return strip_; }
  // When the document was converted elsewhere and this screen is on top, its new screen takes this
  // one's place; true when it did.
  bool followConversion();
  // Makes the list a note and shows the note in this screen's place.
  QCoro::Task<> convertToNote();
  // The media window of a task's cell over the screen; done when it closes.
  QCoro::Task<> showMediaWindow(QString taskId, QString key);
  // The open media window and its dialog; none while it is closed.
  MediaWindow* mediaWindow() const { return mediaWindow_; }
  AttachmentsDialog* mediaDialog() const;
  // The player bar of a cell's recording played inline; none while nothing plays.
  PlaybackBar* playerBar() const { return playerBar_; }
  // Where the plain-text export is written; none: the save dialog asks.
  std::function<QString(const QString& suggestedName)> saveTextPath;

 protected:
  void layoutChildren() override;
  void showEvent(QShowEvent* event) override;

 private:
  void syncChrome();
  void replaceWith(const DocSummary& doc, std::optional<DocSummary> convertedFrom = std::nullopt);
  // The parts the table uses.
  TaskTable::Parts tableParts();
  TaskListView viewOfParts();
  // The column dialogs and questions the parts ask through their view.
  void addColumnDialogs(TaskListView& view);
  // The field editors' dialogs and menus, and the add-to-task sheet.
  void addFieldEditors(TaskListView& view);
  // The list actions' save dialog and calendar services.
  void addListActions(TaskListView& view);
  // The media window, its tile picker and the cell recording.
  void addMediaWindow(TaskListView& view);
  // The player bar under the table while a cell's audio plays inline.
  void addPlayback(TaskListView& view);
  void syncPlayerBar();
  // Places the player bar with its bottom edge at bottom; the top edge left for the table.
  int layoutPlayerBar(int bottom);
  // The controls of the live card of a cell recording; its stop saves a recording of this list only.
  std::shared_ptr<RecordingCenterControls> cellRecControls();

  QString docId_;
  std::optional<DocSummary> convertedFrom_;
  bool viewOnly_ = false;
  std::shared_ptr<TaskListParts> state_;
  DocHeaderBar* header_ = nullptr;
  DocHeaderButton* undoButton_ = nullptr;
  DocHeaderButton* redoButton_ = nullptr;
  TaskTable* table_ = nullptr;
  TaskReveal* reveal_ = nullptr;
  CellFlash* flash_ = nullptr;
  TaskListOpening* opening_ = nullptr;
  TaskRowMenu* rowMenu_ = nullptr;
  TaskListKeys* keys_ = nullptr;
  TaskBottomBar* bar_ = nullptr;
  TileActionBar* selectionBar_ = nullptr;
  EscapeLayer* selectLayer_ = nullptr;
  AddButtonHint* addHint_ = nullptr;
  QLabel* noMatch_ = nullptr;
  ui::ProgressIndicator* loading_ = nullptr;  // shows until the first load is done
  CalendarStrip* strip_ = nullptr;
  bool converting_ = false;  // this screen converts the list itself
  bool replaced_ = false;    // another kind's screen took this one's place
  int findRowIdx_ = -1;
  QString findRowQuery_;
  EntranceHold entrance_;
  bool shownOnce_ = false;
  MediaWindow* mediaWindow_ = nullptr;
  QPointer<QWidget> mediaDialog_;  // an AttachmentsDialog
  std::shared_ptr<RecordingCenterControls> cellRecControls_;
  PlaybackBar* playerBar_ = nullptr;
  EscapeLayer* playerLayer_ = nullptr;
};
