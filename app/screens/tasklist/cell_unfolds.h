#pragma once
// Text and title cells that show all their lines: unfolded by Enter, by their chevron, and by
// themselves once their text grows wider than the column while it is typed (folding back when it fits
// again); the chevron of a cell that unfolds by itself glows for a moment.
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <functional>
#include <map>
#include <memory>

#include "base/clock.h"
#include "screens/tasklist/column_fitting.h"
#include "screens/tasklist/model/task_list_model.h"

class CellUnfolds {
 public:
  static constexpr qint64 kFlashMs = 700;

  // What a row folded for its lift had open.
  struct Open {
    bool title = false;
    QStringList cells;  // cell keys
  };

  CellUnfolds(TaskListModel& model, const ColumnFitting& fitting);
  CellUnfolds(const CellUnfolds&) = delete;
  CellUnfolds& operator=(const CellUnfolds&) = delete;

  bool expanded(const QString& taskId, const QString& columnKey) const;
  // The unfolded titles by task id, and the other unfolded cells by cell key.
  const QSet<QString>& titles() const { return titles_; }
  const QSet<QString>& cells() const { return cells_; }
  bool any() const { return !titles_.isEmpty() || !cells_.isEmpty(); }

  // Enter in the cell: it unfolds, its chevron glowing when it was folded.
  void unfoldForNewline(const QString& taskId, const QString& columnKey);
  // The chevron folds or unfolds the cell by hand.
  void toggle(const QString& taskId, const QString& columnKey);
  void fold(const QString& taskId, const QString& columnKey);
  // Whether the text, drawn on one line in this font, is wider than the column leaves for it.
  bool overflows(const QFont& font, const QString& columnKey, const QString& text);
  // After a change of the cell: a text that grows past one line unfolds the cell once, and an unfolded
  // one that fits again folds back.
  void unfoldOnOverflow(const QFont& font, const QString& taskId, const QString& columnKey,
                        const QString& text);
  // Whether the cell's chevron glows now.
  bool glows(const QString& cellKey) const { return flash_.contains(cellKey); }
  bool anyGlows() const { return !flash_.isEmpty(); }

  // Folds the row's cells to one line; what it had open, none when nothing was.
  std::optional<Open> foldRow(const QString& taskId);
  void reopen(const QString& taskId, const Open& open);
  // Forgets the rows the list no longer holds.
  void forgetIf(const std::function<bool(const QString& taskId)>& gone);

 private:
  void flash(const QString& cellKey);

  TaskListModel& model_;
  const ColumnFitting& fitting_;
  QSet<QString> titles_;
  QSet<QString> cells_;
  QSet<QString> overflowing_;           // cell keys last measured as wider than one line
  QHash<QString, bool> overflowCache_;  // (text, font, width) → overflows
  QHash<QString, int> flash_;           // cell key → generation of its chevron's glow
  int flashSeq_ = 0;
  std::map<QString, std::unique_ptr<Timer>> flashTimers_;
};
