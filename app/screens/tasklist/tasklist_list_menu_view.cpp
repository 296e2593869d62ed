// The screen's side of the list actions: the list settings menu, converting
// the list into a note, the save dialog of the plain-text export, the
// calendar services the calendar switch uses, and the line spacing menu.
#include <QFile>
#include <QFileDialog>
#include <QPointer>

#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "repo/repo_docs.h"
#include "repo/repo_tasks.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/doc_menus.h"
#include "screens/tasklist/line_spacing_menu.h"
#include "screens/tasklist/tasklist_screen_view.h"
#include "ui/navigator.h"
#include "ui/pressable.h"
#include "ui/route.h"
#include "ui/theme.h"

namespace tasklist_export {

// Returns nullopt on success and a message with the file's own error text on failure. The flush
// belongs to the test because QFile buffers: bytes that write() accepted can still fail to reach
// the disk.
std::optional<QString> writeText(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush())
    return QStringLiteral("Couldn't save the task list — the folder isn't writable (") + file.errorString() +
           QStringLiteral(").");
  return std::nullopt;
}

}  // namespace tasklist_export

namespace {

// Four seconds, for the toast shown when the conversion came from elsewhere; convertToNote()
// leaves its own toast at the default duration.
constexpr qint64 kConvertedToastMs = 4000;

// A row that closes the menu with its value.
QWidget* valueRow(const QString& label, const QString& value, doc_header::MenuItemOptions options) {
  // The item is made without a handler because the handler needs the row itself, which exists only
  // after this call. The cast below holds only while dockedMenuItem returns a ui::Pressable. The
  // value doubles as object name and as the menu's result, which openListSettingsMenu compares.
  QWidget* row = doc_header::dockedMenuItem(label, nullptr, options);
  row->setObjectName(value);
  static_cast<ui::Pressable*>(row)->onPressed = [row, value] { doc_header::closeMenu(row, value); };
  return row;
}

// Made outside the coroutine that shows it: GCC mishandles lambdas that copy a coroutine's parameters.
doc_header::MenuContent listMenuContent(bool viewOnly, bool gcalOn, QColor primary) {
  // The builder copies its three values, so the menu shows the state at the moment it was opened.
  return [viewOnly, gcalOn, primary](QWidget*) -> QWidget* {
    QList<QWidget*> rows{doc_header::dockedMenuCaption(QStringLiteral("List settings"))};
    doc_header::MenuItemOptions note;
    note.icon = icons::note;
    // A view-only list loses the two rows that change the document, convert and delete, and keeps
    // export and calendar.
    if (!viewOnly)
      rows.push_back(valueRow(QStringLiteral("Convert to Note"), QStringLiteral("convert"), note));
    doc_header::MenuItemOptions file;
    file.icon = icons::file;
    rows.push_back(valueRow(QStringLiteral("Export Task List"), QStringLiteral("export"), file));
    doc_header::MenuItemOptions calendar;
    calendar.icon = icons::history;
    if (gcalOn) calendar.color = primary;
    rows.push_back(
        valueRow(gcalOn ? QStringLiteral("Google Calendar: on") : QStringLiteral("Sync to Google Calendar"),
                 QStringLiteral("gcal"), calendar));
    if (!viewOnly) {
      // The delete item takes its callback before the widget exists, so the callback shares a
      // pointer that is filled in afterwards. As a QPointer it turns null if the row is destroyed,
      // and the callback then does nothing.
      auto self = std::make_shared<QPointer<QWidget>>();
      QWidget* remove = doc_header::dockedMenuDeleteItem(QStringLiteral("Delete Task List"), [self] {
        if (*self) doc_header::closeMenu(*self, QStringLiteral("delete"));
      });
      remove->setObjectName(QStringLiteral("delete"));
      *self = remove;
      rows.push_back(remove);
    }
    return doc_header::dockedMenuColumn(rows);
  };
}

// The bar sits at the bottom edge, so the menu docks at the bottom and grows out of the chip.
std::optional<QPointF> popPointOf(const QWidget* control) {
  // The centre is given in window coordinates: an 80 by 30 control at (20, 700) has its integer
  // centre at (39, 14) and gives (59, 714). A null or hidden control gives no point.
  if (!control || !control->isVisible()) return std::nullopt;
  return QPointF(control->mapTo(control->window(), control->rect().center()));
}

}  // namespace

// The title and calendar sync hooks copy the document id and need no screen; the save, conversion
// and calendar issue hooks go through `this`.
void TaskListScreen::addListActions(TaskListView& v) {
  v.docTitle = [id = docId_] { return Repo::docTitleOf(id); };
  v.saveText = [this](QString name, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
    // A set `saveTextPath` takes the place of the file dialog. An empty path ends the save with
    // nullopt, the same answer as a successful write, so the caller gets text only when writing
    // failed.
    const QString path = saveTextPath
                             ? saveTextPath(name)
                             : QFileDialog::getSaveFileName(this, QStringLiteral("Export Task List"), name,
                                                            QStringLiteral("Text files (*.txt)"));
    if (path.isEmpty()) co_return std::nullopt;
    co_return tasklist_export::writeText(path, bytes);
  };
  v.driveConnected = [] { return Repo::driveConnected(); };
  v.followConversion = [this] { return followConversion(); };
  v.syncCalendarNow = [id = docId_]() -> QCoro::Task<> {
    auto syncing = CalendarSync::syncNow(id);
    co_await syncing;
  };
  v.surfaceCalendarIssues = [this]() -> QCoro::Task<bool> {
    auto surfacing = deadline_dialog::surfaceCalendarIssues(this);
    const bool shown = co_await surfacing;
    co_return shown;
  };
}

QCoro::Task<> TaskListScreen::openListSettingsMenu(QWidget* control) {
  // The screen and the button can both be destroyed while the menu is open, so they are watched
  // through QPointers and tested after the await. The shared state is held, which lets an export
  // or calendar switch run on without the screen.
  QPointer<TaskListScreen> self(this);
  QPointer<QWidget> button(control);
  const auto state = state_;
  const doc_header::MenuContent content = listMenuContent(viewOnly_, state->model().listView().calendarSync(),
                                                          ui::Theme::of(this).colors.primary);
  const ui::RouteFuture chosen =
      doc_header::showDockedMenu(this, content, std::nullopt, 280, popPointOf(control));
  const QVariant value = co_await chosen;
  // An invalid value means there is no action to run. The strings below must match the values
  // given to the rows in listMenuContent; an unknown one falls through without effect.
  if (!value.isValid() || !self || !button) co_return;
  const QString action = value.toString();
  if (action == u"convert") {
    co_await self->convertToNote();
  } else if (action == u"export") {
    co_await state->listActions().exportTxt();
  } else if (action == u"gcal") {
    co_await state->listActions().toggleCalendarSync();
  } else if (action == u"delete") {
    co_await doc_header::deleteOpenDoc(self, self->docId_, QStringLiteral("task list"));
  }
}

QCoro::Task<> TaskListScreen::openLineSpacingMenu(QWidget* control) {
  QPointer<TaskListScreen> self(this);
  const auto state = state_;
  auto asked = line_spacing_menu::showLineSpacingMenu(this, popPointOf(control),
                                                      state->model().listView().lineSpacing());
  const std::optional<double> spacing = co_await asked;
  // No answer leaves the spacing as it is. Holding the state keeps its memory but not its mounted
  // condition, so that is tested too.
  if (spacing && self && state->mounted()) state->listActions().setLineSpacing(*spacing);
}

// True tells the list's update handler to stop, since this screen has been replaced; false lets it
// reload as usual.
bool TaskListScreen::followConversion() {
  // A screen that gave way takes no more updates while it goes.
  if (replaced_) return true;
  const std::optional<DocIdentity> identity = Repo::docIdentity(docId_);
  // While `converting_` is set, convertToNote() does the replacing itself, and following here as
  // well would replace the screen twice. A document without an identity, or one that is still a
  // task list, gives nothing to follow.
  if (converting_ || !identity || identity->kind == u"tasklist") return false;
  ui::Navigator* navigator = ui::Navigator::maybeOf(this);
  ui::Route* route = ui::Navigator::routeOf(this);
  // Only the screen on top is replaced; one covered by another route answers false.
  if (!navigator || !route || navigator->top() != route) return false;
  QPointer<QWidget> host(navigator);
  // Set before replaceWith, so that an update arriving during the replacement returns at the first
  // test. The toast is hung on the navigator because this screen may no longer serve as its host.
  replaced_ = true;
  replaceWith({docId_, identity->kind, Repo::docTitleOf(docId_)});
  if (host)
    doc_header::showDocToast(host, QStringLiteral("This task list was converted to a note"),
                             {.durationMs = kConvertedToastMs});
  return true;
}

// The order matters: typed text is flushed, the title read, the list converted, the screen
// replaced, and then the toast is shown if attachments were held back.
QCoro::Task<> TaskListScreen::convertToNote() {
  if (viewOnly_) co_return;
  QPointer<TaskListScreen> self(this);
  const auto state = state_;
  // Text still in a cell must be handed over before the conversion reads the list, or the note
  // would miss it. The screen is tested again afterwards, before its members are touched.
  state->cells().flush();
  if (!self) co_return;
  // Raised before the first await, so that updates caused by the conversion do not make
  // followConversion() act on them.
  converting_ = true;
  const QString id = docId_;
  const QString title = co_await Repo::docTitle(id);
  const ConversionToNote converted = co_await Repo::convertTaskListToNote(id);
  if (!self) co_return;
  // Looked up before replaceWith, while this screen can still find its navigator.
  QPointer<QWidget> host(ui::Navigator::maybeOf(this));
  replaceWith(converted.doc, DocSummary{id, QStringLiteral("tasklist"), title});
  // Nothing held means no toast; 1 takes the singular text, and 3 gives "3 attachments …".
  if (converted.held <= 0 || !host) co_return;
  const QString text =
      converted.held == 1
          ? QStringLiteral(
                "1 attachment a note can't show (a file or tile link) is kept — it returns when you "
                "convert back to a task list")
          : QString::number(converted.held) +
                QStringLiteral(
                    " attachments a note can't show (files or tile links) are kept — they return when "
                    "you convert back to a task list");
  doc_header::showDocToast(host, text);
}
