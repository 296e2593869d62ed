#pragma once
// The columns of a task list's table in their order: the built-in ones, then the list's own before
// "created", as the list's settings, its held values and this device's widths make them; their display
// names, unique names and keys, and the steps that add, drop, rename, move, show, hide and size them.
// A column sort by a column that goes or hides is let go.
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "base/stored_json.h"
#include "screens/tasklist/model/column_def.h"
#include "screens/tasklist/model/column_formats.h"
#include "screens/tasklist/model/field_asks.h"
#include "screens/tasklist/model/task_sort_choice.h"
#include "tasks/task_sort.h"

class TaskColumns {
 public:
  TaskColumns(const ColumnFormats& formats, TaskSortChoice& sort);

  const QList<ColDef>& all() const { return cols_; }
  // The shown columns, in order.
  QList<ColDef> visible() const;
  const ColDef* byKey(const QString& key) const;
  bool has(const QString& key) const { return byKey(key) != nullptr; }
  // The label as the header shows it; an accounting column without one is named by its symbol.
  QString displayName(const ColDef& col) const;
  // Every key and label, in lower case, with whether its column shows.
  ColumnNames existingNames() const;
  bool scheduleShown() const;
  // The column's label; the key itself when there is no such column.
  QString labelOf(const QString& key) const {
    const ColDef* col = byKey(key);
    return col ? col->label : key;
  }
  // The column whose key or label is the name, in any case; none when there is none.
  const ColDef* named(const QString& name) const;
  // The base, or the base with the first free number after it, free among keys and labels.
  QString uniqueName(const QString& base) const;
  // "amount", or "amount 2", "amount 3"…, free among keys.
  QString uniqueKey() const;
  // The width a new column of the type opens at.
  static double defaultWidth(const QString& type);
  // The key of this device's user widths of a list's columns.
  static QString widthsKey(const QString& docId) { return QStringLiteral("qen:cw:") + docId; }
  // Whether the label differs from the one the column has by default, and so is stored.
  static bool ownLabel(const ColDef& col);

  // Builds the columns: the built-in ones shown by the settings or by the values the rows hold (the
  // names in `held` when given, else the rows are read), the list's own from `columnNames` typed by the
  // formats, then the settings' visibility, labels and order and the device's widths.
  void reconcile(const QStringList& columnNames, const QList<TaskRow>& rows,
                 const stored_json::Object& settings, const stored_json::Object& widths,
                 const QSet<QString>* held = nullptr);
  // Shows or hides the columns that show by their values as the rows hold them; true when one did.
  bool showHeld(const QList<TaskRow>& rows);
  // Puts a new column right after the title.
  void insertAfterTitle(ColDef col);
  // Shows the column as the user's choice.
  void markShown(const QString& key);
  bool remove(const QString& key);
  // A blank name is refused.
  bool rename(const QString& key, const QString& name);
  void setLabel(const QString& key, const QString& label);
  // Moves a shown column among the shown ones.
  bool reorder(int from, int to);
  // Shows a hidden column or hides a shown one, as the user's choice; the shown title stays.
  bool toggle(const QString& key);
  // Shows the column unless the user hid it.
  bool showUnlessHidden(const QString& key);
  // Shows a hidden column as the user's choice; a width set before it was hidden goes (not the
  // title's), so that it is fitted again. widthReset: whether one went.
  bool show(const QString& key, bool* widthReset = nullptr);
  // The width set by the user.
  void setUserWidth(const QString& key, double width);
  // The column is fitted again.
  void clearUserWidth(const QString& key);
  // The widths the user set, by key, as this device keeps them.
  QString userWidthsText() const;

 private:
  ColDef* find(const QString& key);
  void dropHiddenSort();

  const ColumnFormats& formats_;
  TaskSortChoice& sort_;
  QList<ColDef> cols_;
};
