// The list's columns: making them of a kind or under a name, keeping names
// and keys unique, dropping, renaming, reordering, showing and hiding them,
// their display names and accounting formats, and the accounting settings.
#include <algorithm>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/task_media.h"

namespace {

const QString kTitle = QStringLiteral("title");
const QString kNumber = QStringLiteral("number");

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// ---- names, formats and lookups ----

const ColDef* TaskListScreenState::_colByKey(const QString& key) const {
  const auto it = std::ranges::find(_cols, key, &ColDef::key);
  return it == _cols.end() ? nullptr : &*it;
}

QString TaskListScreenState::_colDisplayName(const ColDef& col) const {
  if (!col.label.isEmpty()) return col.label;
  const QString symbol = model_.formats().symbolOf(col.key);
  return symbol.isEmpty() ? QStringLiteral("Accounting") : QStringLiteral("Accounting (") + symbol + u')';
}

ColumnNames TaskListScreenState::_existingNames() const {
  ColumnNames names;
  for (const ColDef& col : _cols) {
    names.insert(col.key.toLower(), col.shown);
    if (!col.label.isEmpty()) names.insert(col.label.toLower(), col.shown);
  }
  return names;
}

QList<ColDef> TaskListScreenState::_visibleCols() const {
  QList<ColDef> out;
  for (const ColDef& col : _cols)
    if (col.shown) out.push_back(col);
  return out;
}

bool TaskListScreenState::_schedColShown() const {
  const ColDef* col = _colByKey(QStringLiteral("deadline"));
  return col && col->shown;
}

QString TaskListScreenState::_uniqueColumnName(const QString& base) const {
  const auto taken = [&](const QString& name) {
    return std::ranges::any_of(
        _cols, [&](const ColDef& col) { return sameName(col.key, name) || sameName(col.label, name); });
  };
  if (!taken(base)) return base;
  for (int n = 2;; ++n) {
    const QString name = base + u' ' + QString::number(n);
    if (!taken(name)) return name;
  }
}

QString TaskListScreenState::_uniqueColumnKey() const {
  const auto taken = [&](const QString& key) {
    return std::ranges::any_of(_cols, [&](const ColDef& col) { return sameName(col.key, key); });
  };
  const QString base = QStringLiteral("amount");
  if (!taken(base)) return base;
  for (int n = 2;; ++n) {
    const QString key = base + u' ' + QString::number(n);
    if (!taken(key)) return key;
  }
}

// ---- adding ----

QCoro::Task<QString> TaskListScreenState::_addColumnNamed(QString name, QString type) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return QString();
  co_await _flushCells();
  const QString trimmed = name.trimmed();
  if (!trimmed.isEmpty()) {
    const auto match = std::ranges::find_if(
        _cols, [&](const ColDef& col) { return sameName(col.key, trimmed) || sameName(col.label, trimmed); });
    if (match != _cols.end()) {
      match->shown = true;
      match->userShown = true;
      const QString key = match->key;
      co_await _saveSettings();
      co_await _load();
      co_return key;
    }
  }
  const QString key = trimmed.isEmpty() ? _uniqueColumnKey() : trimmed;
  auto add = store_->taskAddColumn(docId_, key);
  co_await add;
  ColDef def;
  def.key = key;
  def.label = trimmed;
  def.type = type;
  def.width = _defaultColWidth(type);
  def.shown = true;
  def.userShown = true;
  def.custom = true;
  model_.formats().setType(key, type);
  if (type == kNumber) model_.formats().setDecimals(key, 2);
  const auto title = std::ranges::find(_cols, kTitle, &ColDef::key);
  _cols.insert(title == _cols.end() ? _cols.size() : (title - _cols.begin()) + 1, def);
  auto entry = std::make_shared<TaskEdit>();
  entry->undo = [store = store_, doc = docId_, key] { return store->taskRemoveColumn(doc, key); };
  entry->redo = [store = store_, doc = docId_, key] { return store->taskAddColumn(doc, key); };
  model_.history().push(std::move(entry));
  co_await _saveSettings();
  co_await _load();
  co_return key;
}

QCoro::Task<QString> TaskListScreenState::_createAmountColumn(AmountSpec spec) {
  const auto keep = shared_from_this();
  const QString name = spec.name;
  const QString key = co_await _addColumnNamed(name, kNumber);
  ColDef* col = nullptr;
  for (ColDef& c : _cols)
    if (c.key == key) col = &c;
  if (col && col->type == kNumber) {
    model_.formats().setAmountFormat(key, spec.symbol, spec.decimals);
    rebuild();
    co_await _saveSettings();
  }
  co_return key;
}

QCoro::Task<std::optional<QString>> TaskListScreenState::_createColumn(QString type) {
  const auto keep = shared_from_this();
  const QString kind = type;
  if (kind == kNumber) {
    if (!view_.askAmountColumn) co_return std::nullopt;
    AmountColumnAsk ask;
    ask.isNew = true;
    ask.spec = {QString(), QString(), 2};
    ask.existing = _existingNames();
    auto asked = view_.askAmountColumn(ask);
    const std::optional<AmountSpec> spec = co_await asked;
    if (!spec || !_mounted) co_return std::nullopt;
    const QString key = co_await _createAmountColumn(*spec);
    co_return key;
  }
  if (kind == u"files") {
    const auto media =
        std::ranges::find_if(_cols, [](const ColDef& col) { return task_media::isMediaType(col.type); });
    const QString name = media != _cols.end() ? media->key : _uniqueColumnName(QStringLiteral("Attachments"));
    const QString key = co_await _addColumnNamed(name, kind);
    co_return key;
  }
  if (!view_.askTextColumn) co_return std::nullopt;
  const bool count = kind == u"count";
  auto asked = view_.askTextColumn(count, _existingNames());
  const std::optional<QString> text = co_await asked;
  if (!text || !_mounted) co_return std::nullopt;
  QString name = text->trimmed();
  if (name.isEmpty()) {
    if (!count) co_return std::nullopt;
    name = _uniqueColumnName(QStringLiteral("Count"));
  }
  const QString key =
      co_await _addColumnNamed(name, count ? QStringLiteral("count") : QStringLiteral("text"));
  co_return key;
}

// ---- dropping ----

QCoro::Task<> TaskListScreenState::_dropColumn(ColDef col, TaskEditPtr forget) {
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return;
  const QString key = col.key;
  const TaskEditPtr created = forget;
  co_await _flushCells();
  auto remove = store_->taskRemoveColumn(docId_, key);
  co_await remove;
  _cols.removeIf([&](const ColDef& c) { return c.key == key; });
  model_.sort().forgetColumn(key);
  if (created) {
    model_.history().forget(created);
    rebuild();
  } else {
    auto entry = std::make_shared<TaskEdit>();
    entry->undo = [store = store_, doc = docId_, key] { return store->taskAddColumn(doc, key); };
    entry->redo = [store = store_, doc = docId_, key] { return store->taskRemoveColumn(doc, key); };
    model_.history().push(std::move(entry));
  }
  co_await _saveSettings();
  co_await _load();
}

QCoro::Task<> TaskListScreenState::_deleteColumn(ColDef col) {
  const auto keep = shared_from_this();
  const ColDef column = col;
  if (!view_.confirmWith) co_return;
  const QString title = QStringLiteral("Delete \"") + _colDisplayName(column) + QStringLiteral("\"?");
  const QString text = QStringLiteral(
      "The column is removed from this list. Its values are kept — adding a column with the same name "
      "brings them back. To just take it out of view, hide it instead.");
  auto asked = view_.confirmWith(title, text, QStringLiteral("Delete"));
  const bool yes = co_await asked;
  if (!yes || !_mounted) co_return;
  co_await _dropColumn(column);
}

// ---- renaming, reordering, showing ----

void TaskListScreenState::_renameColumn(const QString& key, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return;
  for (ColDef& col : _cols)
    if (col.key == key) col.label = trimmed;
  rebuild();
  uncaught::launch(_saveSettings());
}

void TaskListScreenState::_reorderColumns(int from, int to) {
  QList<ColDef> shown = _visibleCols();
  if (from < 0 || from >= shown.size()) return;
  const ColDef moving = shown.takeAt(from);
  shown.insert(std::clamp(to, 0, int(shown.size())), moving);
  qsizetype next = 0;
  for (ColDef& col : _cols)
    if (col.shown) col = shown[next++];
  rebuild();
  uncaught::launch(_saveSettings());
}

void TaskListScreenState::_toggleColumn(const QString& key) {
  const auto col = std::ranges::find(_cols, key, &ColDef::key);
  if (col == _cols.end() || (key == kTitle && col->shown)) return;
  col->shown = !col->shown;
  col->userShown = col->shown;
  if (!col->shown) model_.sort().forgetColumn(key);
  rebuild();
  uncaught::launch(_saveSettings());
}

void TaskListScreenState::_showColumn(const QString& key) {
  const auto col = std::ranges::find(_cols, key, &ColDef::key);
  if (col == _cols.end() || col->shown) return;
  if (col->userWidth && key != kTitle) {
    // The width set before it was hidden is not kept: the column is fitted again.
    col->userWidth = false;
    _saveWidths();
  }
  _toggleColumn(key);
}

void TaskListScreenState::_setColumnShown(const QString& key, bool shown) {
  const ColDef* col = _colByKey(key);
  if (!col || col->shown == shown) return;
  if (shown)
    _showColumn(key);
  else
    _toggleColumn(key);
}

void TaskListScreenState::_toggleCompletedDate() {
  model_.listView().setShowCompletedDate(!model_.listView().showCompletedDate());
  rebuild();
  uncaught::launch(_saveSettings());
}

void TaskListScreenState::_revealCols(const QString& rowId, const QStringList& keys, bool shrinkTitle) {
  if (keys.isEmpty()) return;
  _flashRow = rowId;
  _flashCols = keys;
  QString target = keys.last();
  for (const QString& key : keys) {
    const ColDef* col = _colByKey(key);
    if (col && col->shown) target = key;
  }
  rebuild();
  if (view_.revealColumn) view_.revealColumn(target, shrinkTitle);
}

// ---- accounting settings ----

QCoro::Task<> TaskListScreenState::_openAmountSettings(QString key) {
  const auto keep = shared_from_this();
  const QString column = key;
  if (store_->isViewOnly(docId_) || !view_.askAmountColumn) co_return;
  const ColDef* col = _colByKey(column);
  if (!col) co_return;
  AmountColumnAsk ask;
  ask.isNew = false;
  ask.spec = {col->label, model_.formats().symbolOf(column), model_.formats().decimalsOf(column)};
  auto asked = view_.askAmountColumn(ask);
  const std::optional<AmountSpec> spec = co_await asked;
  if (!spec || !_mounted) co_return;
  for (ColDef& c : _cols)
    if (c.key == column) c.label = spec->name.trimmed();
  model_.formats().setAmountFormat(column, spec->symbol, spec->decimals);
  rebuild();
  co_await _saveSettings();
}
