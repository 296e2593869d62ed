// Edits of task fields: cell commits, single and grouped field sets and
// rewrites through a transform, each with its undo entry; the undo and redo
// stacks of the open list, and the notice with its "Undo" action.
#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>
#include <algorithm>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"

namespace {

const QString kEditTitle = QStringLiteral("title");
const QString kTitleStyles = QStringLiteral("title_styles");

// The longest task name a notice quotes, in user-perceived characters.
constexpr int kToastNameLength = 32;

QCoro::Task<> writeEditedFields(std::shared_ptr<TaskStore> store, QString docId, QString taskId,
                                FieldList values) {
  for (const auto& [key, value] : values) co_await store->taskSetField(docId, taskId, key, value);
}

QCoro::Task<> undoFromNotice(std::weak_ptr<TaskListScreenState> weak, TaskEditPtr entry, bool follow,
                             QString taskId) {
  if (const auto state = weak.lock()) co_await state->_undoFromToast(entry, follow, taskId);
}

// Grapheme boundaries of text, the end included.
QList<qsizetype> graphemeEnds(const QString& text) {
  QList<qsizetype> ends;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() >= 0) ends.push_back(finder.position());
  return ends;
}

}  // namespace

void TaskListScreenState::_recordFieldEdit(const QString& taskId, const QString& key, const QString& oldValue,
                                           const QString& newValue) {
  if (oldValue == newValue) return;
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, taskId, key, oldValue] {
    return writeEditedFields(store, doc, taskId, {{key, oldValue}});
  };
  entry->redo = [store = store_, doc = docId_, taskId, key, newValue] {
    return writeEditedFields(store, doc, taskId, {{key, newValue}});
  };
  entry->rows = {taskId};
  history_.push(std::move(entry));
}

void TaskListScreenState::_commitCell(const QString& taskId, const QString& columnKey, const QString& text) {
  if (store_->isViewOnly(docId_)) return;
  if (TaskRow* row = rows_.edit(taskId)) commitCellOf(*row, columnKey, text);
}

void TaskListScreenState::commitCellOf(TaskRow& row, const QString& columnKey, const QString& text) {
  QHash<QString, QString>& fields = row.fields;
  if (columnKey == kEditTitle) {
    const auto controller = _cellCtrls.find(_ck(row.id, columnKey));
    const auto* styled = controller == _cellCtrls.end()
                             ? nullptr
                             : dynamic_cast<const StyledTextController*>(controller->second.get());
    if (styled) {
      // Styles alone are no undo step.
      const QString styles = StyleSpan::encodeList(styled->spans);
      if (styles != fields.value(kTitleStyles)) {
        fields.insert(kTitleStyles, styles);
        uncaught::launch(store_->taskSetField(docId_, row.id, kTitleStyles, styles));
      }
    }
  }
  const QString old = fields.value(columnKey);
  if (text == old) return;
  const TaskRow before = row;
  fields.insert(columnKey, text);
  _recordFieldEdit(row.id, columnKey, old, text);
  rowsUpdated({row.id}, _widthsMayChange(before, row));
  uncaught::launch(store_->taskSetField(docId_, row.id, columnKey, text));
}

// A field set outside its cell shows in the cell too, so that the next flush
// does not write the cell's older text back.
void TaskListScreenState::showInCell(const QString& taskId, const QString& key, const QString& value) {
  const auto controller = _cellCtrls.find(_ck(taskId, key));
  if (controller != _cellCtrls.end() && controller->second->text() != value)
    controller->second->setText(value);
}

QCoro::Task<> TaskListScreenState::_flushCells() {
  _cellTimers.clear();
  if (store_->isViewOnly(docId_)) co_return;
  _forEachCellCtrl([this](TaskRow& row, const ColDef& col, ui::TextEditingController& controller) {
    commitCellOf(row, col.key, controller.text());
  });
}

void TaskListScreenState::_setField(const TaskRow& row, const QString& key, const QString& value) {
  if (store_->isViewOnly(docId_)) return;
  TaskRow* held = rows_.edit(row.id);
  const QString old = held ? held->fields.value(key) : row.fields.value(key);
  if (old == value) return;
  _recordFieldEdit(row.id, key, old, value);
  if (held) {
    const TaskRow before = *held;
    held->fields.insert(key, value);
    rowsUpdated({row.id}, _widthsMayChange(before, *held));
  } else {
    rebuild();
  }
  showInCell(row.id, key, value);
  uncaught::launch(store_->taskSetField(docId_, row.id, key, value));
}

void TaskListScreenState::_setFields(const TaskRow& row, const FieldList& values) {
  if (store_->isViewOnly(docId_)) return;
  TaskRow* held = rows_.edit(row.id);
  const QHash<QString, QString>& current = held ? held->fields : row.fields;
  FieldList olds;
  FieldList news;
  for (const auto& [key, value] : values) {
    if (current.value(key) == value) continue;
    olds.push_back({key, current.value(key)});
    news.push_back({key, value});
  }
  if (news.isEmpty()) return;
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, id = row.id, olds] {
    return writeEditedFields(store, doc, id, olds);
  };
  entry->redo = [store = store_, doc = docId_, id = row.id, news] {
    return writeEditedFields(store, doc, id, news);
  };
  entry->rows = {row.id};
  history_.push(std::move(entry));
  const std::optional<TaskRow> before = held ? std::optional(*held) : std::nullopt;
  for (const auto& [key, value] : news) {
    if (held) held->fields.insert(key, value);
    showInCell(row.id, key, value);
  }
  if (before)
    rowsUpdated({row.id}, _widthsMayChange(*before, *held));
  else
    rebuild();
  for (const auto& [key, value] : news) uncaught::launch(store_->taskSetField(docId_, row.id, key, value));
}

QCoro::Task<> TaskListScreenState::_rewriteCell(QString taskId, QString key,
                                                std::function<QString(const QString&)> transform) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return;
  co_await _flushCells();
  const QString stored = (co_await store_->taskField(docId_, taskId, key)).value_or(QString());
  const QString result = transform(stored);
  if (result == stored) co_return;
  _recordFieldEdit(taskId, key, stored, result);
  co_await store_->taskSetField(docId_, taskId, key, result);
  co_await _load();
}

QCoro::Task<> TaskListScreenState::_undo() {
  const auto keep = shared_from_this();
  if (!history_.canUndo()) co_return;
  // A pending cell edit becomes the newest entry, and so the one undone.
  co_await _flushCells();
  const TaskEditPtr entry = history_.takeUndo();
  if (!entry) co_return;
  co_await entry->undo();
  auto reloading = reloadAfter(entry);
  co_await reloading;
}

QCoro::Task<> TaskListScreenState::reloadAfter(TaskEditPtr entry) {
  if (entry->rows.isEmpty()) {
    co_await _load();
  } else {
    auto reading = _loadRows(entry->rows);
    co_await reading;
  }
}

QCoro::Task<> TaskListScreenState::_redo() {
  const auto keep = shared_from_this();
  if (!history_.canRedo()) co_return;
  co_await _flushCells();
  const TaskEditPtr entry = history_.takeRedo();
  if (!entry) co_return;
  co_await entry->redo();
  auto reloading = reloadAfter(entry);
  co_await reloading;
}

void TaskListScreenState::_undoToast(const QString& text, TaskEditPtr entry, const QString& taskId,
                                     bool follow) {
  if (!_mounted) return;
  TaskNotice shown;
  shown.text = text;
  shown.actionLabel = QStringLiteral("Undo");
  shown.aboveBottomBar = !store_->isViewOnly(docId_);
  shown.action = [weak = weak_from_this(), entry, follow, taskId] {
    return undoFromNotice(weak, entry, follow, taskId);
  };
  notice(shown);
}

QCoro::Task<> TaskListScreenState::_undoFromToast(TaskEditPtr entry, bool follow, QString taskId) {
  const auto keep = shared_from_this();
  if (!_mounted) co_return;
  std::optional<qsizetype> before;
  if (follow) {
    rows_.deriveOpen();
    const auto it = std::ranges::find(rows_.open().shown, taskId, &TaskRow::id);
    before = it == rows_.open().shown.end() ? -1 : qsizetype(it - rows_.open().shown.begin());
  }
  if (history_.newest() == entry) {
    co_await _undo();
  } else {
    if (!history_.forget(entry)) co_return;
    co_await _flushCells();
    co_await entry->undo();
    auto reloading = reloadAfter(entry);
    co_await reloading;
  }
  if (!_mounted) co_return;
  co_await endOfFrame();
  if (!_mounted) co_return;
  rows_.deriveOpen();
  if (std::ranges::find(rows_.open().shown, taskId, &TaskRow::id) != rows_.open().shown.end())
    _setActiveRow(taskId);
}

QString TaskListScreenState::_toastName(const TaskRow& row) const {
  const TaskRow* fresh = rows_.byId(row.id);
  const QString title = (fresh ? *fresh : row).fields.value(kEditTitle).trimmed();
  const qsizetype lineEnd = title.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
  const QString name = (lineEnd < 0 ? title : title.first(lineEnd)).trimmed();
  if (name.isEmpty()) return QStringLiteral("Untitled task");
  const QList<qsizetype> ends = graphemeEnds(name);
  if (ends.size() <= kToastNameLength) return u'"' + name + u'"';
  QString head = name.first(ends[kToastNameLength - 1]);
  // Cut at the last blank when it leaves more than half of the name.
  for (qsizetype i = kToastNameLength - 1; i > 15; --i) {
    const qsizetype start = i == 0 ? 0 : ends[i - 1];
    if (head[start] == u' ') {
      head = head.first(start);
      break;
    }
  }
  while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
  return u'"' + head + QStringLiteral("…\"");
}
