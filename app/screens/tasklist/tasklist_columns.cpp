// The list's column steps: making a column of a kind or under a name,
// dropping, renaming, reordering, showing and hiding one, each saved with the
// list's settings, and the accounting settings.
#include <algorithm>

#include "base/uncaught.h"
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/task_media.h"

namespace {

const QString kNumber = QStringLiteral("number");

}  // namespace

// ---- adding ----

QCoro::Task<QString> TaskListScreenState::_addColumnNamed(QString name, QString type) {
  // Holds the state alive across the awaits below, even if its other owners let go of it
  // meanwhile.
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return QString();
  cells_.flush();
  const QString trimmed = name.trimmed();
  // A name that is already taken brings that column back into view instead of making a second one;
  // the requested type is then ignored and no undo step is pushed. A blank name matches nothing
  // and always makes a new column.
  if (const ColDef* match = trimmed.isEmpty() ? nullptr : model_.columns().named(trimmed)) {
    // Copied because the match points into the columns, which may change during the awaits below.
    const QString key = match->key;
    model_.columns().markShown(key);
    co_await model_.saveSettings();
    co_await _load();
    co_return key;
  }
  // A blank name gets a generated key while the label stays empty. Otherwise the trimmed name is
  // both key and label.
  const QString key = trimmed.isEmpty() ? model_.columns().uniqueKey() : trimmed;
  // The store takes the column before the model does, so a throw here leaves the columns, the
  // formats and the history as they were.
  auto add = store_->taskAddColumn(docId_, key);
  co_await add;
  ColDef def;
  def.key = key;
  def.label = trimmed;
  def.type = type;
  def.width = TaskColumns::defaultWidth(type);
  def.shown = true;
  def.userShown = true;
  def.custom = true;
  model_.formats().setType(key, type);
  if (type == kNumber) model_.formats().setDecimals(key, 2);
  model_.columns().insertAfterTitle(def);
  auto entry = std::make_shared<TaskEdit>();
  // The steps capture the store, the document and the key by value, not the screen's state, so
  // they do not depend on it being alive.
  entry->undo = [store = store_, doc = docId_, key] { return store->taskRemoveColumn(doc, key); };
  entry->redo = [store = store_, doc = docId_, key] { return store->taskAddColumn(doc, key); };
  model_.history().push(std::move(entry));
  co_await model_.saveSettings();
  co_await _load();
  co_return key;
}

QCoro::Task<QString> TaskListScreenState::_createAmountColumn(AmountSpec spec) {
  const auto keep = shared_from_this();
  const QString name = spec.name;
  const QString key = co_await _addColumnNamed(name, kNumber);
  // Looked up again after the await. The name may have matched an existing column of another type,
  // which must not be given an amount format.
  const ColDef* col = model_.columns().byKey(key);
  if (col && col->type == kNumber) {
    model_.formats().setAmountFormat(key, spec.symbol, spec.decimals);
    model_.rebuild();
    co_await model_.saveSettings();
  }
  co_return key;
}

// Asks for what the kind needs, then adds the column. The result is empty when the needed dialog
// is not available, is called off, or the screen is gone by the time it answers.
QCoro::Task<std::optional<QString>> TaskListScreenState::_createColumn(QString type) {
  const auto keep = shared_from_this();
  const QString kind = type;
  if (kind == kNumber) {
    if (!view_.askAmountColumn) co_return std::nullopt;
    AmountColumnAsk ask;
    ask.isNew = true;
    ask.spec = {QString(), QString(), 2};
    ask.existing = model_.columns().existingNames();
    auto asked = view_.askAmountColumn(ask);
    const std::optional<AmountSpec> spec = co_await asked;
    if (!spec || !_mounted) co_return std::nullopt;
    const QString key = co_await _createAmountColumn(*spec);
    co_return key;
  }
  if (kind == u"files") {
    // A list that already has a media column passes that column's key as the name, so the call
    // below is aimed at the existing column. Only a list without one gets a new name.
    const auto media = std::ranges::find_if(
        model_.columns().all(), [](const ColDef& col) { return task_media::isMediaType(col.type); });
    const QString name = media != model_.columns().all().end()
                             ? media->key
                             : model_.columns().uniqueName(QStringLiteral("Attachments"));
    const QString key = co_await _addColumnNamed(name, kind);
    co_return key;
  }
  if (!view_.askTextColumn) co_return std::nullopt;
  const bool count = kind == u"count";
  auto asked = view_.askTextColumn(count, model_.columns().existingNames());
  const std::optional<QString> text = co_await asked;
  if (!text || !_mounted) co_return std::nullopt;
  QString name = text->trimmed();
  // A blank answer calls off a text column, but a count column falls back to a name that is still
  // free.
  if (name.isEmpty()) {
    if (!count) co_return std::nullopt;
    name = model_.columns().uniqueName(QStringLiteral("Count"));
  }
  const QString key =
      co_await _addColumnNamed(name, count ? QStringLiteral("count") : QStringLiteral("text"));
  co_return key;
}

// ---- dropping ----

QCoro::Task<> TaskListScreenState::_dropColumn(ColDef col, TaskEditPtr forget) {
  // With an edit in forget, that edit is taken out of the history and the removal adds no step of
  // its own. Without one, the removal becomes a step whose undo adds the column to the store again
  // under the same key.
  const auto keep = shared_from_this();
  if (store_->isViewOnly(docId_)) co_return;
  const QString key = col.key;
  const TaskEditPtr created = forget;
  cells_.flush();
  auto remove = store_->taskRemoveColumn(docId_, key);
  co_await remove;
  model_.columns().remove(key);
  if (created) {
    model_.history().forget(created);
    model_.rebuild();
  } else {
    auto entry = std::make_shared<TaskEdit>();
    entry->undo = [store = store_, doc = docId_, key] { return store->taskAddColumn(doc, key); };
    entry->redo = [store = store_, doc = docId_, key] { return store->taskRemoveColumn(doc, key); };
    model_.history().push(std::move(entry));
  }
  co_await model_.saveSettings();
  co_await _load();
}

// Asks first and deletes only on a yes. Without a dialog to ask with, nothing is deleted, and a
// yes that arrives after the screen has gone is ignored.
QCoro::Task<> TaskListScreenState::_deleteColumn(ColDef col) {
  const auto keep = shared_from_this();
  const ColDef column = col;
  if (!view_.confirmWith) co_return;
  const QString title =
      QStringLiteral("Delete \"") + model_.columns().displayName(column) + QStringLiteral("\"?");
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
  // A rename the columns turn down causes neither a rebuild nor a save. The save is launched
  // rather than awaited, as this is no coroutine, so the rows are rebuilt without waiting for it.
  if (!model_.columns().rename(key, name)) return;
  model_.rebuild();
  uncaught::launch(model_.saveSettings());
}

void TaskListScreenState::_reorderColumns(int from, int to) {
  if (!model_.columns().reorder(from, to)) return;
  model_.rebuild();
  uncaught::launch(model_.saveSettings());
}

void TaskListScreenState::_toggleColumn(const QString& key) {
  if (!model_.columns().toggle(key)) return;
  model_.rebuild();
  uncaught::launch(model_.saveSettings());
}

void TaskListScreenState::_showColumn(const QString& key) {
  bool widthReset = false;
  if (!model_.columns().show(key, &widthReset)) return;
  // Showing a column may reset its width. Widths are saved by a call of their own, made only when
  // that happened.
  if (widthReset) sizing_.saveWidths();
  model_.rebuild();
  uncaught::launch(model_.saveSettings());
}

void TaskListScreenState::_setColumnShown(const QString& key, bool shown) {
  const ColDef* col = model_.columns().byKey(key);
  // An unknown column, or one already in the wanted state, is left alone. The toggle below is
  // therefore reached only for a shown column, which it hides.
  if (!col || col->shown == shown) return;
  if (shown)
    _showColumn(key);
  else
    _toggleColumn(key);
}

void TaskListScreenState::_toggleCompletedDate() {
  model_.listView().setShowCompletedDate(!model_.listView().showCompletedDate());
  model_.rebuild();
  uncaught::launch(model_.saveSettings());
}

// Marks the columns to flash in the row, then scrolls to one of them. The target is the last shown
// key: for A, B and C with only C hidden it is B. When none is shown it stays the last key, C.
void TaskListScreenState::_revealCols(const QString& rowId, const QStringList& keys, bool shrinkTitle) {
  if (keys.isEmpty()) return;
  _flashRow = rowId;
  _flashCols = keys;
  QString target = keys.last();
  for (const QString& key : keys) {
    const ColDef* col = model_.columns().byKey(key);
    if (col && col->shown) target = key;
  }
  model_.rebuild();
  if (view_.revealColumn) view_.revealColumn(target, shrinkTitle);
}

// ---- accounting settings ----

QCoro::Task<> TaskListScreenState::_openAmountSettings(QString key) {
  const auto keep = shared_from_this();
  const QString column = key;
  if (store_->isViewOnly(docId_) || !view_.askAmountColumn) co_return;
  const ColDef* col = model_.columns().byKey(column);
  if (!col) co_return;
  AmountColumnAsk ask;
  ask.isNew = false;
  // The dialog starts from the column's present label, symbol and decimals.
  ask.spec = {col->label, model_.formats().symbolOf(column), model_.formats().decimalsOf(column)};
  auto asked = view_.askAmountColumn(ask);
  const std::optional<AmountSpec> spec = co_await asked;
  if (!spec || !_mounted) co_return;
  // Only the label changes. The key stays, so the formats set below land on the same column.
  model_.columns().setLabel(column, spec->name.trimmed());
  model_.formats().setAmountFormat(column, spec->symbol, spec->decimals);
  model_.rebuild();
  co_await model_.saveSettings();
}
