#pragma once
// The text controllers of a list's typed-in cells (the title, text, number and count columns), made as
// their rows are built, and the typing in them: a cell is written 350 ms after its last change, all of
// them at once before a step that reads the list, and without undo entries as the screen closes. A load
// keeps the controllers that still hold what their rows store and the one typed in.
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "base/observable.h"
#include "screens/tasklist/model/task_list_model.h"
#include "ui/text_editing.h"

// The cell editors' texts as the amounts read them.
class CellEditorTexts final : public LiveCellTexts {
 public:
  // By cell key: the task id, a space and the column key.
  using Editors = std::unordered_map<QString, std::unique_ptr<ui::TextEditingController>>;
  explicit CellEditorTexts(const Editors& editors) : editors_(editors) {}
  bool any() const override { return !editors_.empty(); }
  std::optional<QString> text(const QString& taskId, const QString& columnKey) const override;
  QHash<QString, QString> columnTexts(const QString& columnKey) const override;

 private:
  const Editors& editors_;
  // The cell key of the last read, keeping its room from row to row: a total over thousands of rows
  // makes no key text per row.
  mutable QString key_;
};

class CellEditors {
 public:
  static constexpr qint64 kSaveMs = 350;

  // The model is only kept here: the cell editors are made before it, which reads their texts.
  explicit CellEditors(TaskListModel& model);
  CellEditors(const CellEditors&) = delete;
  CellEditors& operator=(const CellEditors&) = delete;

  // Task ids hold no space; column keys may.
  static QString key(const QString& taskId, const QString& columnKey);
  static QString taskOf(const QString& cellKey) { return cellKey.left(cellKey.indexOf(u' ')); }
  static QString columnOf(const QString& cellKey) { return cellKey.mid(cellKey.indexOf(u' ') + 1); }

  const LiveCellTexts& texts() const { return texts_; }
  bool empty() const { return controllers_.empty(); }
  size_t size() const { return controllers_.size(); }
  // Visits every controller with its cell key, in no order.
  void forEachKey(const std::function<void(const QString& key, ui::TextEditingController&)>& visit) const;
  // The controller of a typed-in cell, made on first use from the row's stored text; none for a cell
  // that is not typed in. Rows out of view have none, so a long list loads without them.
  ui::TextEditingController* controller(const TaskRow& row, const QString& columnKey);
  // The controller the cell has now; none when it has none.
  ui::TextEditingController* find(const QString& taskId, const QString& columnKey) const;
  bool isTyped(const QString& columnKey) const;

  // The cell being typed in: a reload keeps its controller, and so its text.
  const std::optional<QString>& typing() const { return typing_; }
  void setTyping(const QString& cellKey, bool typing);
  // Told when the text of an amount cell's controller changes, typed or set.
  Notifier& amountTyped() { return amountTyped_; }

  // The cell's text changed: it is written 350 ms after the last change.
  void typed(const QString& taskId, const QString& columnKey);
  // Writes the text with its undo entry, and the title's styles without one; nothing in a view-only list.
  void commit(const QString& taskId, const QString& columnKey, const QString& text);
  // Writes now the text of every cell typed in since it was last written.
  void flush();
  // A field set outside its cell shows in the cell too, so that the next flush does not write the
  // cell's older text back.
  void show(const QString& taskId, const QString& columnKey, const QString& value);
  // Writes the cells' unsaved text without undo entries, as the screen closes.
  void writeUnsaved();
  // Gives every controller the find query's marks.
  void applyFindMarks();

  // A whole load takes these rows: the controllers that no longer hold what their row stores are
  // handed back, to be freed once the table has taken the rows.
  std::vector<std::unique_ptr<ui::TextEditingController>> takeStale(
      const QHash<QString, const TaskRow*>& rows);
  // The named rows were read again: their stale controllers are kept until released.
  void retireStale(const QStringList& ids, const QHash<QString, const TaskRow*>& rows);
  // The table took the rows: no cell is left on a retired controller.
  void releaseRetired() { retired_.clear(); }
  void dispose();

 private:
  void commitOf(TaskRow& row, const QString& columnKey, const QString& text);
  bool keeps(const QString& cellKey, const ui::TextEditingController& controller,
             const QHash<QString, const TaskRow*>& rows) const;

  TaskListModel& model_;
  // Hashed: a list of thousands of rows makes tens of thousands of them on every load.
  CellEditorTexts::Editors controllers_;
  CellEditorTexts texts_{controllers_};
  // Controllers of rows taken in place whose text no longer matches; freed once the table has taken the
  // rows, so that no cell is left on a freed controller.
  std::vector<std::unique_ptr<ui::TextEditingController>> retired_;
  Notifier amountTyped_;
  std::unordered_map<QString, Subscription> amountWatch_;  // by cell key
  std::unordered_map<QString, Subscription> changeWatch_;  // by cell key
  QSet<QString> changed_;  // the cells whose text or styles changed since they last matched their row
  std::map<QString, std::unique_ptr<Timer>> timers_;
  std::optional<QString> typing_;
};
