#include "screens/tasklist/model/task_amounts.h"

#include <algorithm>

#include "tasks/amount_formula.h"

TaskAmounts::TaskAmounts(const QList<TaskRow>& rows, const LiveCellTexts& cells, AmountTotals::IsSub isSub)
    : rows_(rows), cells_(cells), isSub_(isSub), totals_(isSub) {}

std::optional<double> TaskAmounts::valueOf(const QString& text) const {
  if (const auto read = reads_.constFind(text.constData());
      read != reads_.cend() && read->text.size() == text.size())
    return read->value;
  // Texts no longer in the rows are let go once the reads outnumber the cells by far.
  if (reads_.size() > 4 * rows_.size() + 256) reads_.clear();
  // A column read whole reads about a text a row: the table grows once.
  if (reads_.isEmpty()) reads_.reserve(rows_.size());
  const std::optional<double> value = amount_formula::evalAmount(text);
  if (!text.isEmpty()) reads_.insert(text.constData(), {text, value});
  return value;
}

std::optional<double> TaskAmounts::fieldAmount(const QString& key, const TaskRow& row) const {
  const auto field = row.fields.constFind(key);
  return field == row.fields.cend() ? std::nullopt : valueOf(*field);
}

std::optional<double> TaskAmounts::live(const QString& key, const TaskRow& row) const {
  if (const std::optional<QString> typed = cells_.text(row.id, key)) return valueOf(*typed);
  return fieldAmount(key, row);
}

QList<std::optional<double>> TaskAmounts::liveColumn(const QString& key, const QList<TaskRow>& rows) const {
  const QHash<QString, QString> typed = cells_.any() ? cells_.columnTexts(key) : QHash<QString, QString>();
  QList<std::optional<double>> values;
  values.reserve(rows.size());
  const QString* last = nullptr;
  std::optional<double> lastValue;
  for (const TaskRow& row : rows) {
    const QString* text = nullptr;
    if (const auto it = typed.constFind(row.id); it != typed.cend())
      text = &*it;
    else if (const auto field = row.fields.constFind(key); field != row.fields.cend())
      text = &*field;
    if (!text) {
      values.append(std::nullopt);
      continue;
    }
    // Many rows hold one text (a repeated amount, a formula copied down): the same characters, read once.
    const bool same = last && text->constData() == last->constData() && text->size() == last->size();
    if (!same) lastValue = valueOf(*text);
    last = text;
    values.append(lastValue);
  }
  return values;
}

const TaskRow* TaskAmounts::refParentOf(const TaskRow& row) const {
  const TaskRow* last = nullptr;
  for (const TaskRow& r : rows_) {
    if (r.id == row.id) return last;
    if (!isSub_(r)) last = &r;
  }
  return nullptr;
}

std::optional<double> TaskAmounts::rollup(const QString& key, const TaskRow& row) const {
  // A sub-task heads no block: only a row that is not one rolls up the sub-tasks after it.
  if (isSub_(row)) return std::nullopt;
  const auto it = std::ranges::find(rows_, row.id, &TaskRow::id);
  if (it == rows_.end()) return std::nullopt;
  std::optional<double> sum;
  for (auto next = it + 1; next != rows_.end() && isSub_(*next); ++next) {
    if (const std::optional<double> value = live(key, *next)) sum = sum.value_or(0) + *value;
  }
  return sum;
}

TaskAmounts::Sums TaskAmounts::sums(const QString& key, std::optional<bool> only) const {
  // Only built rows have editors. The few rows read again after an edit look theirs up one by one; a
  // walk of the whole column takes the column's editors once, and with none reads each row's field alone.
  constexpr int kSingleReads = 32;
  int reads = 0;
  std::optional<QHash<QString, QString>> typed;
  return totals_.sums(rows_, key, only, [&](const TaskRow& row) -> std::optional<double> {
    if (++reads <= kSingleReads) return live(key, row);
    if (!typed) typed = cells_.columnTexts(key);
    if (!typed->isEmpty())
      if (const auto text = typed->constFind(row.id); text != typed->cend()) return valueOf(*text);
    return fieldAmount(key, row);
  });
}

TaskAmounts::Sums TaskAmounts::sums(const QString& key, const QList<std::optional<double>>& column) const {
  if (column.size() != rows_.size()) return sums(key);
  // The totals walk the list's own rows: a row's place there is its place in the column.
  return totals_.sums(rows_, key, std::nullopt,
                      [&](const TaskRow& row) { return column[&row - rows_.constData()]; });
}

double TaskAmounts::sum(const QString& key, bool completed) const {
  const Sums both = sums(key, completed);
  return completed ? both.completed : both.open;
}
