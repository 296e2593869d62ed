// The list's column steps, each saved with the list's settings.
#include "screens/tasklist/column_ops.h"

#include <algorithm>

#include "base/uncaught.h"
#include "tasks/task_media.h"

namespace {

const QString kNumber = QStringLiteral("number");

}  // namespace

ColumnOps::ColumnOps(TaskListModel& model, CellEditors& cells, ColumnSizing& sizing, const TaskListView& view,
                     Steps steps)
    : model_(model), cells_(cells), sizing_(sizing), view_(view), steps_(std::move(steps)) {}

// Ends the steps that do not wait: the rebuild comes first, so the change shows before the save
// has finished. Steps that are coroutines await saveSettings() themselves.
void ColumnOps::changed() {
  model_.rebuild();
  uncaught::launch(model_.saveSettings());
}

// ---- adding ----

QCoro::Task<QString> ColumnOps::addNamed(QString name, QString type) {
  // The hold lives in the coroutine's frame until it ends, across every wait below. The parameters
  // are taken by value for the same reason: a reference could outlive the caller's string.
  const auto keep = steps_.keep();
  if (model_.viewOnly()) co_return QString();
  cells_.flush();
  const QString trimmed = name.trimmed();
  // A blank name matches nothing. When a column is found, the asked type is ignored and that
  // column is just shown, saved and reloaded.
  if (const ColDef* match = trimmed.isEmpty() ? nullptr : model_.columns().named(trimmed)) {
    // Copied before the waits, since `match` points into the model's columns, which the reload may
    // replace.
    const QString key = match->key;
    model_.columns().markShown(key);
    co_await model_.saveSettings();
    co_await steps_.reload();
    co_return key;
  }
  // A named column uses its name as key and label alike; a blank name gets a generated key and an
  // empty label.
  const QString key = trimmed.isEmpty() ? model_.columns().uniqueKey() : trimmed;
  co_await model_.writes().addColumn(key);
  ColDef def;
  def.key = key;
  def.label = trimmed;
  def.type = type;
  def.width = TaskColumns::defaultWidth(type);
  def.shown = true;
  def.userShown = true;
  def.custom = true;
  model_.formats().setType(key, type);
  // A starting value; createAmount() replaces it with the decimals chosen in the dialog.
  if (type == kNumber) model_.formats().setDecimals(key, 2);
  model_.columns().insertAfterTitle(def);
  co_await model_.saveSettings();
  co_await steps_.reload();
  co_return key;
}

QCoro::Task<QString> ColumnOps::createAmount(AmountSpec spec) {
  const auto keep = steps_.keep();
  const QString name = spec.name;
  const QString key = co_await addNamed(name, kNumber);
  const ColDef* col = model_.columns().byKey(key);
  // addNamed() may have found an existing column of another type, or returned an empty key for a
  // view-only list; the amount format is set only on a number column.
  if (col && col->type == kNumber) {
    model_.formats().setAmountFormat(key, spec.symbol, spec.decimals);
    model_.rebuild();
    co_await model_.saveSettings();
  }
  co_return key;
}

QCoro::Task<std::optional<QString>> ColumnOps::create(QString type) {
  const auto keep = steps_.keep();
  const QString kind = type;
  if (kind == kNumber) {
    if (!view_.askAmountColumn) co_return std::nullopt;
    AmountColumnAsk ask;
    ask.isNew = true;
    ask.spec = {QString(), QString(), 2};
    ask.existing = model_.columns().existingNames();
    auto asked = view_.askAmountColumn(ask);
    const std::optional<AmountSpec> spec = co_await asked;
    // The dialog may stay open for long, so the list is checked again before anything is written.
    if (!spec || !model_.open()) co_return std::nullopt;
    const QString key = co_await createAmount(*spec);
    co_return key;
  }
  if (kind == u"files") {
    // A media column the list already has is used again: passing its key to addNamed() shows it
    // instead of adding a second one.
    const auto media = std::ranges::find_if(
        model_.columns().all(), [](const ColDef& col) { return task_media::isMediaType(col.type); });
    const QString name = media != model_.columns().all().end()
                             ? media->key
                             : model_.columns().uniqueName(QStringLiteral("Attachments"));
    const QString key = co_await addNamed(name, kind);
    co_return key;
  }
  if (!view_.askTextColumn) co_return std::nullopt;
  const bool count = kind == u"count";
  auto asked = view_.askTextColumn(count, model_.columns().existingNames());
  const std::optional<QString> text = co_await asked;
  if (!text || !model_.open()) co_return std::nullopt;
  QString name = text->trimmed();
  if (name.isEmpty()) {
    // A count column left unnamed gets a free name built on "Count", while a text column left
    // unnamed counts as cancelled.
    if (!count) co_return std::nullopt;
    name = model_.columns().uniqueName(QStringLiteral("Count"));
  }
  const QString key = co_await addNamed(name, count ? QStringLiteral("count") : QStringLiteral("text"));
  co_return key;
}

// ---- dropping ----

QCoro::Task<> ColumnOps::drop(ColDef col, TaskEditPtr forget) {
  const auto keep = steps_.keep();
  if (model_.viewOnly()) co_return;
  const QString key = col.key;
  const TaskEditPtr created = forget;
  cells_.flush();
  co_await model_.writes().removeColumn(key, created);
  model_.columns().remove(key);
  if (created) model_.rebuild();
  co_await model_.saveSettings();
  co_await steps_.reload();
}

QCoro::Task<> ColumnOps::remove(ColDef col) {
  const auto keep = steps_.keep();
  const ColDef column = col;
  // Without a way to ask, nothing is deleted.
  if (!view_.confirmWith) co_return;
  const QString title =
      QStringLiteral("Delete \"") + model_.columns().displayName(column) + QStringLiteral("\"?");
  const QString text = QStringLiteral(
      "The column is removed from this list. Its values are kept — adding a column with the same name "
      "brings them back. To just take it out of view, hide it instead.");
  auto asked = view_.confirmWith(title, text, QStringLiteral("Delete"));
  const bool yes = co_await asked;
  if (!yes || !model_.open()) co_return;
  co_await drop(column);
}

// ---- renaming, reordering, showing ----

void ColumnOps::rename(const QString& key, const QString& name) {
  // A false result ends the step with no rebuild and no save; the other steps here work the same
  // way.
  if (!model_.columns().rename(key, name)) return;
  changed();
}

void ColumnOps::reorder(int from, int to) {
  if (!model_.columns().reorder(from, to)) return;
  changed();
}

void ColumnOps::toggle(const QString& key) {
  if (!model_.columns().toggle(key)) return;
  changed();
}

void ColumnOps::show(const QString& key) {
  bool widthReset = false;
  if (!model_.columns().show(key, &widthReset)) return;
  // The user's widths are kept on this device apart from the list's settings, so changed() would
  // not write a width that show() has reset.
  if (widthReset) sizing_.saveWidths();
  changed();
}

void ColumnOps::setShown(const QString& key, bool shown) {
  const ColDef* col = model_.columns().byKey(key);
  // Toggling a column that already is as asked would flip it the wrong way, so equal states end
  // here.
  if (!col || col->shown == shown) return;
  if (shown)
    show(key);
  else
    toggle(key);
}

void ColumnOps::toggleCompletedDate() {
  model_.listView().setShowCompletedDate(!model_.listView().showCompletedDate());
  changed();
}

void ColumnOps::reveal(const QString& rowId, const QStringList& keys, bool shrinkTitle) {
  if (keys.isEmpty()) return;
  // Set before the rebuild, so that the rows built by it can already read which cells flash.
  flashRow_ = rowId;
  flashCols_ = keys;
  QString target = keys.last();
  // Picks the last key whose column is shown: of three keys with the last one hidden, the second
  // is scrolled to. If none is shown, the last key stays the target.
  for (const QString& key : keys) {
    const ColDef* col = model_.columns().byKey(key);
    if (col && col->shown) target = key;
  }
  model_.rebuild();
  if (view_.revealColumn) view_.revealColumn(target, shrinkTitle);
}

// ---- accounting settings ----

QCoro::Task<> ColumnOps::openAmountSettings(QString key) {
  const auto keep = steps_.keep();
  const QString column = key;
  if (model_.viewOnly() || !view_.askAmountColumn) co_return;
  const ColDef* col = model_.columns().byKey(column);
  if (!col) co_return;
  AmountColumnAsk ask;
  ask.isNew = false;
  // Everything needed from `col` is copied before the wait; afterwards the column is reached by
  // its key again.
  ask.spec = {col->label, model_.formats().symbolOf(column), model_.formats().decimalsOf(column)};
  auto asked = view_.askAmountColumn(ask);
  const std::optional<AmountSpec> spec = co_await asked;
  if (!spec || !model_.open()) co_return;
  model_.columns().setLabel(column, spec->name.trimmed());
  model_.formats().setAmountFormat(column, spec->symbol, spec->decimals);
  model_.rebuild();
  co_await model_.saveSettings();
}
