// The cells' text controllers and the delayed writes of their typing.
#include "screens/tasklist/cell_editors.h"

#include "base/uncaught.h"
#include "text/controllers/styled_text_controller.h"

namespace {

const QString kTitle = QStringLiteral("title");
const QString kTitleStyles = QStringLiteral("title_styles");
const QString kCreated = QStringLiteral("created");

}  // namespace

// Builds the same key as CellEditors::key, but in the shared buffer `key_`, so two calls must not
// overlap. A cell without a controller gives nullopt, which callers can tell apart from an editor
// holding empty text.
std::optional<QString> CellEditorTexts::text(const QString& taskId, const QString& columnKey) const {
  key_.resize(0);
  key_.append(taskId).append(u' ').append(columnKey);
  const auto editor = editors_.find(key_);
  if (editor == editors_.end()) return std::nullopt;
  return editor->second->text();
}

QHash<QString, QString> CellEditorTexts::columnTexts(const QString& columnKey) const {
  QHash<QString, QString> texts;
  for (const auto& [cell, editor] : editors_) {
    // The split is at the first space, since the column key may hold more of them: "t1 due date"
    // is task "t1" and column "due date".
    const qsizetype space = cell.indexOf(u' ');
    if (QStringView(cell).sliced(space + 1) == columnKey) texts.insert(cell.left(space), editor->text());
  }
  return texts;
}

CellEditors::CellEditors(TaskListModel& model) : model_(model) {}

QString CellEditors::key(const QString& taskId, const QString& columnKey) {
  return taskId + u' ' + columnKey;
}

void CellEditors::forEachKey(
    const std::function<void(const QString& key, ui::TextEditingController&)>& visit) const {
  for (const auto& [key, controller] : controllers_) visit(key, *controller);
}

ui::TextEditingController* CellEditors::find(const QString& taskId, const QString& columnKey) const {
  const auto it = controllers_.find(key(taskId, columnKey));
  return it == controllers_.end() ? nullptr : it->second.get();
}

// The created column is refused whatever its format, and so is a column the list no longer has,
// even if its format would allow typing.
bool CellEditors::isTyped(const QString& columnKey) const {
  const ColumnFormats& formats = model_.formats();
  if (columnKey == kCreated ||
      !(formats.isText(columnKey) || formats.isNumber(columnKey) || formats.isCount(columnKey)))
    return false;
  return model_.columns().has(columnKey);
}

ui::TextEditingController* CellEditors::controller(const TaskRow& row, const QString& columnKey) {
  const QString cellKey = key(row.id, columnKey);
  if (const auto it = controllers_.find(cellKey); it != controllers_.end()) return it->second.get();
  if (!isTyped(columnKey)) return nullptr;
  const QString& query = model_.rows().findQuery();
  std::unique_ptr<ui::TextEditingController> made;
  if (columnKey == kTitle) {
    auto styled = std::make_unique<StyledTextController>();
    styled->setContent(row.fields.value(kTitle), StyleSpan::parseList(row.fields.value(kTitleStyles)));
    if (!query.isEmpty()) styled->setFindMarks(styled_text::findMatchRanges(styled->text(), query));
    made = std::move(styled);
  } else {
    auto plain = std::make_unique<FindableTextController>();
    plain->setText(row.fields.value(columnKey));
    plain->query = query;
    made = std::move(plain);
  }
  ui::TextEditingController* controller = made.get();
  if (model_.formats().isNumber(columnKey)) {
    amountWatch_[cellKey] =
        controller->listen([this, controller, id = row.id, last = controller->text()]() mutable {
          if (controller->text() == last) return;
          last = controller->text();
          model_.amounts().forgetRows({id});
          amountTyped_.notify();
        });
  }
  changeWatch_[cellKey] = controller->listen([this, cellKey] { changed_.insert(cellKey); });
  controllers_.emplace(cellKey, std::move(made));
  return controller;
}

// Leaving a cell clears the mark just if it is still that cell's. When cell B reports typing
// before cell A reports its end, B stays marked.
void CellEditors::setTyping(const QString& cellKey, bool typing) {
  if (typing)
    typing_ = cellKey;
  else if (typing_ == cellKey)
    typing_.reset();
}

// Each cell has its own timer, made on the first change and started again on later ones, so typing
// in one cell does not delay the write of another.
void CellEditors::typed(const QString& taskId, const QString& columnKey) {
  const QString cellKey = key(taskId, columnKey);
  std::unique_ptr<Timer>& timer = timers_[cellKey];
  if (!timer) {
    timer = std::make_unique<Timer>([this, taskId, columnKey, cellKey] {
      // The controller is looked up when the timer fires, not captured, because it may have been
      // replaced or dropped by then. What gets written is the text at that moment.
      const auto controller = controllers_.find(cellKey);
      if (controller != controllers_.end()) commit(taskId, columnKey, controller->second->text());
    });
  }
  timer->start(kSaveMs);
  model_.store().noteHeldEdit();
}

void CellEditors::commit(const QString& taskId, const QString& columnKey, const QString& text) {
  if (model_.viewOnly()) return;
  changed_.remove(key(taskId, columnKey));
  if (TaskRow* row = model_.rows().edit(taskId)) commitOf(*row, columnKey, text);
}

// The title's styles are written before its text. The rows are reported as changed just when
// commitText hands back the row as it was, which is also what the width check compares with.
void CellEditors::commitOf(TaskRow& row, const QString& columnKey, const QString& text) {
  if (columnKey == kTitle) {
    // Styles alone are no undo step.
    if (const auto* styled = dynamic_cast<const StyledTextController*>(find(row.id, columnKey)))
      model_.writes().writeQuiet(row, kTitleStyles, StyleSpan::encodeList(styled->spans));
  }
  if (const std::optional<TaskRow> before = model_.writes().commitText(row, columnKey, text))
    model_.rowsChanged({row.id}, model_.widthsMayChange(*before, row));
}

void CellEditors::flush() {
  timers_.clear();
  if (model_.viewOnly()) return;
  // Only cells changed since they last matched their rows can differ from them: their rows are found by
  // id, not by a walk of every row.
  const QSet<QString> pending = std::exchange(changed_, {});
  for (const QString& cellKey : pending) {
    const auto it = controllers_.find(cellKey);
    if (it == controllers_.end()) continue;
    commit(taskOf(cellKey), columnOf(cellKey), it->second->text());
  }
}

void CellEditors::show(const QString& taskId, const QString& columnKey, const QString& value) {
  ui::TextEditingController* controller = find(taskId, columnKey);
  if (controller && controller->text() != value) controller->setText(value);
  changed_.remove(key(taskId, columnKey));
}

// Goes to the store directly instead of through the model's writes, which is what leaves out the
// undo entries. Text is compared with the row's field, so cells already written cost no store
// call.
void CellEditors::writeUnsaved() {
  if (model_.viewOnly() || controllers_.empty()) return;
  // Only the cells of rows that were built have controllers: those are walked, not every cell, and only
  // their rows are looked up by id.
  QSet<QString> built;
  for (const auto& [cellKey, controller] : controllers_) built.insert(CellEditors::taskOf(cellKey));
  QHash<QString, const TaskRow*> byId;
  for (const TaskRow& row : model_.rows().all())
    if (built.contains(row.id)) byId.insert(row.id, &row);
  TaskStore& store = model_.store();
  const QString& docId = model_.docId();
  for (const auto& [cellKey, controller] : controllers_) {
    const qsizetype space = cellKey.indexOf(u' ');
    const TaskRow* row = byId.value(cellKey.left(space));
    const QString columnKey = cellKey.mid(space + 1);
    // A controller can outlast its row or its column; its text has no place to go and is skipped.
    if (!row || !model_.columns().has(columnKey)) continue;
    const QString text = controller->text();
    // The writes are launched and not awaited, so this returns before they are done.
    if (text != row->fields.value(columnKey))
      uncaught::launch(store.taskSetField(docId, row->id, columnKey, text));
    const auto* styled = dynamic_cast<const StyledTextController*>(controller.get());
    if (!styled) continue;
    const QString styles = StyleSpan::encodeList(styled->spans);
    // For the title this gives "title_styles", the key that commitOf writes and keeps() compares
    // with.
    const QString stylesKey = columnKey + QStringLiteral("_styles");
    if (styles != row->fields.value(stylesKey))
      uncaught::launch(store.taskSetField(docId, row->id, stylesKey, styles));
  }
}

void CellEditors::applyFindMarks() {
  const QString& query = model_.rows().findQuery();
  for (auto& [cellKey, controller] : controllers_) {
    if (auto* styled = dynamic_cast<StyledTextController*>(controller.get())) {
      // Styled marks are ranges in the text, so they are worked out again even for the same query;
      // a plain controller holds the query itself and is told just when that differs.
      styled->setFindMarks(styled_text::findMatchRanges(styled->text(), query));
    } else if (auto* plain = dynamic_cast<FindableTextController*>(controller.get())) {
      if (plain->query == query) continue;
      plain->query = query;
      plain->notifyListeners();
    }
  }
}

// The order of the checks matters. A missing row or a column no longer typed in drops the
// controller even while it is typed in; after that the typed cell is kept whatever its text, and
// others must match the stored text and, for a styled one, the stored styles.
bool CellEditors::keeps(const QString& cellKey, const ui::TextEditingController& controller,
                        const QHash<QString, const TaskRow*>& rows) const {
  const qsizetype space = cellKey.indexOf(u' ');
  const TaskRow* row = rows.value(cellKey.left(space));
  const QString column = cellKey.mid(space + 1);
  if (!row || !isTyped(column)) return false;
  if (cellKey == typing_) return true;
  if (controller.text() != row->fields.value(column)) return false;
  const auto* styled = dynamic_cast<const StyledTextController*>(&controller);
  return !styled || StyleSpan::encodeList(styled->spans) == row->fields.value(kTitleStyles);
}

std::vector<std::unique_ptr<ui::TextEditingController>> CellEditors::takeStale(
    const QHash<QString, const TaskRow*>& rows) {
  std::vector<std::unique_ptr<ui::TextEditingController>> stale;
  timers_.clear();
  for (auto it = controllers_.begin(); it != controllers_.end();) {
    if (keeps(it->first, *it->second, rows)) {
      ++it;
      continue;
    }
    stale.push_back(std::move(it->second));
    amountWatch_.erase(it->first);
    changeWatch_.erase(it->first);
    changed_.remove(it->first);
    it = controllers_.erase(it);
  }
  return stale;
}

void CellEditors::retireStale(const QStringList& ids, const QHash<QString, const TaskRow*>& rows) {
  for (const QString& id : ids) {
    for (const ColDef& col : model_.columns().all()) {
      const QString cellKey = key(id, col.key);
      const auto it = controllers_.find(cellKey);
      if (it == controllers_.end() || keeps(cellKey, *it->second, rows)) continue;
      timers_.erase(cellKey);
      amountWatch_.erase(cellKey);
      changeWatch_.erase(cellKey);
      changed_.remove(cellKey);
      retired_.push_back(std::move(it->second));
      controllers_.erase(it);
    }
  }
}

void CellEditors::dispose() {
  timers_.clear();
  amountWatch_.clear();
  changeWatch_.clear();
  changed_.clear();
  controllers_.clear();
}
