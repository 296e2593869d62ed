// Column fitting: every column whose width the user has not set is as wide
// as its widest content among the measured rows (its header label, its cell
// texts; an accounting column its header with the totals), within its
// kind's cap; and the width of the completion dates.
#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "base/clock.h"
#include "platform/prefs_io.h"
#include "screens/tasklist/column_fitting.h"
#include "screens/tasklist/model/task_rows.h"
#include "screens/tasklist/task_header_band.h"
#include "tasks/amount_format.h"
#include "tasks/clock_format.h"
#include "tasks/schedule.h"
#include "tasks/schedule_format.h"
#include "tasks/task_media.h"

namespace {

// An unset weight or spacing leaves what the table's font has. A spacing of 0 is not the same as
// unset: it replaces the font's own letter spacing.
struct MeasureStyle {
  double size;
  std::optional<int> weight;
  std::optional<double> spacing;
};

// The measuring styles, by number.
const MeasureStyle kStyles[] = {
    {15, std::nullopt, 0},     {13, std::nullopt, std::nullopt}, {13, std::nullopt, 0},
    {11.5, 700, 0.9},          {13, 700, std::nullopt},          {15, std::nullopt, 0},
    {12.5, 600, std::nullopt},
};

constexpr double kTextCap = 300;
constexpr double kMediaWidth = 38;
// One unit of the last place, by the decimals shown.
constexpr std::array<double, 7> kCarries = {1, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6};

QString statusLabel(const QString& value) { return value.isEmpty() ? QStringLiteral("—") : value; }

QString firstLine(const QString& text) { return text.section(u'\n', 0, 0); }

// How a column's cells are measured; one column holds one kind.
enum class CellKind { schedule, choice, reminder, repeat, created, priority, number, text };

// The known keys are matched first, so `numeric` decides only for a key that none of them names.
CellKind kindOf(const QString& key, bool numeric) {
  if (key == u"deadline") return CellKind::schedule;
  if (key == u"status" || key == u"effort") return CellKind::choice;
  if (key == u"reminder") return CellKind::reminder;
  if (key == u"repeat") return CellKind::repeat;
  if (key == u"created") return CellKind::created;
  if (key == u"priority") return CellKind::priority;
  return numeric ? CellKind::number : CellKind::text;
}

}  // namespace

// The English locale is fixed, so the day and month names do not follow the system's language,
// while the clock part comes from clock_format.
QString ColumnFitting::dayAndTime(const QDateTime& time) {
  return QLocale(QLocale::English).toString(time.date(), QStringLiteral("ddd d MMM")) + u' ' +
         clock_format::fmtClock(time.time());
}

// The order of the tests is the rule: a media column ignores even a width the user set, and a
// fitted width counts only while the user has set none. A column not fitted yet shows its stored
// width.
double ColumnFitting::width(const ColDef& col) const {
  if (task_media::isMediaType(col.type)) return kMediaWidth;
  if (col.userWidth) return col.width;
  return widths_.value(col.key, col.width);
}

void ColumnFitting::forget(const QString& key) {
  // The width has to go as well as the flag being set: under keepFitted a column that still has a
  // fitted width is passed over, while one without is measured even then.
  widths_.remove(key);
  needsFit_ = true;
}

double ColumnFitting::textWidth(const QString& text, int style) {
  if (text.isEmpty()) return 0;
  const QPair<QString, int> key(text, style);
  if (const auto it = textWidths_.constFind(key); it != textWidths_.cend()) return *it;
  // Thousands of different amounts are measured from one table of their characters.
  const double width = NumberWidths::measures(text) ? numbersFor(style).width(text)
                                                    : metricsFor(style).horizontalAdvance(text);
  if (textWidths_.size() >= kTextWidthCacheMax) textWidths_.clear();
  // Room for all it may hold, so that a fitting of thousands of texts does not grow it step by step.
  if (textWidths_.isEmpty()) textWidths_.reserve(kTextWidthCacheMax);
  textWidths_.insert(key, width);
  return width;
}

NumberWidths& ColumnFitting::numbersFor(int style) {
  auto numbers = numbers_.find(style);
  if (numbers == numbers_.end()) numbers = numbers_.emplace(style, NumberWidths(metricsFor(style))).first;
  return numbers->second;
}

const QFontMetricsF& ColumnFitting::metricsFor(int style) {
  // A long list measures thousands of texts in one fitting: each style's metrics are made once per font.
  auto metrics = metrics_.find(style);
  if (metrics == metrics_.end()) {
    const MeasureStyle& m = kStyles[style];
    QFont font = font_;
    font.setPixelSize(int(std::round(m.size)));
    font.setPointSizeF(m.size * 0.75);
    if (m.weight) font.setWeight(QFont::Weight(*m.weight));
    if (m.spacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *m.spacing);
    metrics = metrics_.emplace(style, QFontMetricsF(font)).first;
  }
  return metrics->second;
}

// Works in three passes: it picks the columns to fit, gathers pointers to their stored texts row
// by row, then takes for each column the largest need of its header and cells. It returns early
// unless a refit, a forgotten column or a changed signature asks for measuring.
void ColumnFitting::fit(const QFont& base, const QList<ColDef>& shown, const QList<TaskRow>& rows,
                        const Inputs& inputs) {
  // The clock preference is part of the signature because the dates measured below get longer or
  // shorter with it. A signature looks like "11.25|1|Sans|0".
  const QString signature = QString::number(base.pointSizeF()) + u'|' +
                            (Prefs::is24Hour().value() ? u'1' : u'0') + u'|' + base.family() + u'|' +
                            QString::number(base.letterSpacing());
  // The three caches hold results of the old font and must go together. The fitted widths stay in
  // place until their columns are measured again.
  if (signature != fitKey_) {
    fitKey_ = signature;
    font_ = base;
    metrics_.clear();
    numbers_.clear();
    textWidths_.clear();
    needsFit_ = true;
  }
  if (!needsFit_) return;
  needsFit_ = false;
  const bool viewOnly = inputs.viewOnly;
  // The title is left out here, since its width is set through ColumnSizing::reset(). With
  // keepFitted, a column that has a fitted width is left alone, so that only newly shown or
  // forgotten columns are measured.
  const auto fitted = [&](const ColDef& col) {
    if (col.userWidth || col.key == u"title" || task_media::isMediaType(col.type)) return false;
    return !(inputs.keepFitted && widths_.contains(col.key));
  };
  // The stored texts of the fitted columns, row by row: each row is visited once for all the columns,
  // and only the fitted fields of its many are looked up.
  QList<QString> keys;
  for (const ColDef& col : shown)
    if (fitted(col)) keys.append(col.key);
  // Pointers into the rows, which the fitting only reads: no text is copied or freed for a cell.
  static const QString kAbsent;
  // One block per column, one slot per row: with 100 rows, row 5 of the third column sits at 2 *
  // 100 + 5 = 205. Slots whose row lacks the field keep pointing at the empty kAbsent, so no
  // reader has to test for null.
  std::vector<const QString*> stored(size_t(keys.size()) * size_t(rows.size()), &kAbsent);
  for (qsizetype r = 0; r < rows.size(); ++r) {
    const QHash<QString, QString>& fields = rows[r].fields;
    for (qsizetype c = 0; c < keys.size(); ++c)
      if (const auto it = fields.constFind(keys[c]); it != fields.cend())
        stored[size_t(c) * size_t(rows.size()) + size_t(r)] = &*it;
  }
  for (const ColDef& col : shown) {
    if (!fitted(col)) continue;
    // The start of this column's block, indexed by row below. indexOf() finds the key, because a
    // column that passes fitted() here passed it when the keys were gathered.
    const QString* const* fieldOf = stored.data() + size_t(keys.indexOf(col.key)) * size_t(rows.size());
    const bool sorted = inputs.sortedKey == col.key;
    // The header sets the least need: a label 60 wide asks for 11 + 60 + 8 + 1 = 80, and for 92
    // when the list is sorted by this column and the arrow needs its 12.
    double need = 11 + textWidth(col.label.toUpper(), 3) + (sorted ? 12 : 0) + 8 + 1;
    static const QSet<QString> kWide = {"deadline", "status", "effort", "created", "priority"};
    const double cap = kWide.contains(col.key) || formats_.isCount(col.key) || formats_.isNumber(col.key)
                           ? kWideCap
                           : kTextCap;
    // Only rows that were built have editors, and none is asked for while there are none.
    const bool anyEditor = cells_.any();
    QString typed;
    // Starts before the first row because the loop raises it at its top, ahead of any `continue`;
    // a skipped row therefore cannot shift the texts of the rows after it.
    qsizetype index = -1;
    // Text in a cell's editor takes precedence over the stored text. The result may refer to
    // `typed`, which the next call overwrites, so it has to be used before another row is asked
    // for.
    const auto live = [&](const TaskRow& row) -> const QString& {
      if (!anyEditor) return *fieldOf[index];
      std::optional<QString> text = cells_.text(row.id, col.key);
      if (!text) return *fieldOf[index];
      typed = std::move(*text);
      return typed;
    };
    // Rows often hold one shared text (a choice, an owner): the width of the row before is taken again.
    QString lastText;
    int lastStyle = -1;
    double lastWidth = 0;
    const auto tw = [&](const QString& text, int style) {
      // The same characters only: one buffer, from the same place, as long.
      if (style != lastStyle || !text.isSharedWith(lastText) || text.constData() != lastText.constData() ||
          text.size() != lastText.size()) {
        // Holding a shared copy keeps the buffer alive, so its address cannot be taken by a
        // different text and be mistaken for this one.
        lastText = text;
        lastStyle = style;
        lastWidth = textWidth(text, style);
      }
      return lastWidth;
    };
    // amountNeed() measures headers and rows itself, so the row loop is skipped. Without amounts a
    // number column falls through and is measured by its cell texts.
    if (formats_.isNumber(col.key) && inputs.amounts) {
      widths_.insert(col.key, std::ceil(std::clamp(amountNeed(col, rows, inputs), kMinWidth, cap)));
      continue;
    }
    const CellKind kind = kindOf(col.key, formats_.isCount(col.key) || formats_.isNumber(col.key));
    for (const TaskRow& row : rows) {
      ++index;
      double cell = 0;
      if (kind == CellKind::schedule) {
        const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(row.fields);
        if (!schedule) continue;
        const bool birthday = SchedKind::of(row.fields) == u"bday";
        const QString gcalOn = row.fields.value(QStringLiteral("gcalOn"));
        // The row's own setting wins: "1" syncs, another non-empty value does not, and an empty or
        // absent one follows the list.
        const bool syncs = gcalOn.isEmpty() ? inputs.listSyncs : gcalOn == u"1";
        int marks = 0;
        // Overlap, sync and birthday share one mark, and a repeat adds a second except on
        // birthdays. A repeating, synced task with a label 100 wide needs 16 * 2 + 17 + 18 + 100 +
        // 2 = 169.
        if ((!row.completed && schedule->selfOverlap()) || syncs || birthday) ++marks;
        if (schedule->recurrence && !birthday) ++marks;
        cell = 16 * marks + 17 + 18 + textWidth(schedule_format::scheduleLabel(*schedule), 6) + 2;
      } else if (kind == CellKind::choice) {
        const QString& value = *fieldOf[index];
        // A chosen value takes 18 more than the dash of an empty one: 40 wide, it needs 17 + 18 +
        // 40 + 2 = 77.
        cell = 17 + (value.isEmpty() ? textWidth(statusLabel(value), 5) : 18 + tw(value, 6)) + 2;
      } else if (kind == CellKind::reminder || kind == CellKind::repeat) {
        const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(row.fields);
        QString text;
        if (kind == CellKind::repeat) {
          // The repeat is described from the start of its series, else from the due time; a row
          // without a schedule uses the present moment.
          const QDateTime anchor = schedule && schedule->seriesStart.isValid() ? schedule->seriesStart
                                   : schedule                                  ? schedule->due
                                                                               : Clock::now();
          text = schedule::describeRepeat(row.fields.value(col.key), anchor);
        } else {
          text = schedule_format::remindersSummary(row.fields.value(col.key),
                                                   row.fields.value(QStringLiteral("allDay")) == u"1");
        }
        // An empty cell is measured by its hint, and the long one appears only where the list can
        // be edited and the row has no schedule yet.
        const QString hint = viewOnly    ? QStringLiteral("—")
                             : !schedule ? QStringLiteral("Set schedule first")
                                         : QStringLiteral("—");
        cell = 17 + (text.isEmpty() ? textWidth(hint, 1) : 18 + textWidth(text, 6)) + 2;
      } else if (kind == CellKind::created) {
        // The creation time is worked out from the row's id, not read from a field.
        const std::optional<QDateTime> made = TaskRows::created(row.id);
        cell = 17 + textWidth(made ? dayAndTime(made->toLocalTime()) : QStringLiteral("—"), 1) + 2;
      } else if (kind == CellKind::priority) {
        const QString& text = live(row);
        cell = 17 + (text.isEmpty() ? textWidth(QStringLiteral("—"), 2) : tw(text, 2)) + 2;
      } else if (kind == CellKind::number) {
        const QString& text = live(row);
        cell = 17 + (text.isEmpty() ? textWidth(QStringLiteral("—"), 0) : tw(text, 0)) + 2;
      } else {
        const QString& text = live(row);
        const bool lines = text.contains(u'\n');
        // Of a text with several lines just the first is measured, with 16 added. firstLine()
        // yields a new string, so the shared-buffer shortcut of tw() would not help there.
        cell = 17 + (lines ? textWidth(firstLine(text), 0) : tw(text, 0)) + (lines ? 16 : 0) + 2;
      }
      need = std::max(need, cell);
    }
    // Rounding up keeps a fraction from cutting the text: 123.2 becomes 124. Both caps are whole
    // numbers, so this cannot push a width past them.
    widths_.insert(col.key, std::ceil(std::clamp(need, kMinWidth, cap)));
  }
}

double ColumnFitting::completedWidth(const QFont& base, bool viewOnly) {
  const QString signature = QString::number(base.pointSizeF()) + u'|' +
                            (Prefs::is24Hour().value() ? u'1' : u'0') + u'|' + (viewOnly ? u'1' : u'0');
  if (signature == completedKey_) return completedWidth_;
  const QString sample = dayAndTime(QDateTime(QDate(2026, 12, 22), QTime(22, 30)));
  const QFont head = task_header::labelFont(base);
  QFont date = base;
  date.setPointSizeF(12.5 * 0.75);
  date.setWeight(QFont::DemiBold);
  const double header = QFontMetricsF(head).horizontalAdvance(QStringLiteral("COMPLETED DATE"));
  const double dateW = QFontMetricsF(date).horizontalAdvance(sample);
  completedKey_ = signature;
  completedWidth_ = std::max(header + 8 + 12 + 2, dateW + 8 + 18 + (viewOnly ? 0 : 15) + 4);
  return completedWidth_;
}

double ColumnFitting::amountNeed(const ColDef& col, const QList<TaskRow>& rows, const Inputs& inputs) {
  const TaskAmounts& amounts = *inputs.amounts;
  const int decimals = formats_.decimalsOf(col.key);
  const QString symbol = formats_.symbolOf(col.key);
  const QString label = col.label.toUpper();
  const double labelW = textWidth(label, 3);
  const double symbolW = symbol.isEmpty() ? 0 : textWidth(symbol, 4) + 4;
  // The rows of a list measured whole are its own in another order: one read of the column gives both
  // the totals, which the header then shows without a read of its own, and the widest cell.
  const QList<std::optional<double>> column =
      amounts.liveColumn(col.key, inputs.wholeList ? amounts.rows() : rows);
  const TaskAmounts::Sums sums = inputs.wholeList ? amounts.sums(col.key, column) : amounts.sums(col.key);
  const QString total = amount_format::formatAmount(decimals, sums.open);
  double need = 9 + (inputs.sortedKey == col.key ? 14 : 0) + (label.isEmpty() ? 0 : labelW + 4) + symbolW +
                textWidth(total, 4) + 8 + 1;
  if (inputs.anyCompleted) {
    const QString done = amount_format::formatAmount(decimals, sums.completed);
    need = std::max(need, 8 + labelW + textWidth(symbol.isEmpty() ? done : symbol + u' ' + done, 4) + 8 + 1);
  }
  return std::max(need, 17 + widestAmount(column, decimals, need - 19) + 2);
}

double ColumnFitting::widestAmount(const QList<std::optional<double>>& amounts, int decimals,
                                   double atLeast) {
  // A cell without an amount shows "0".
  double widest =
      std::ranges::any_of(amounts, [](const auto& a) { return !a; }) ? textWidth(QStringLiteral("0"), 0) : 0;
  std::vector<double> values;
  values.reserve(size_t(amounts.size()));
  for (const std::optional<double>& amount : amounts)
    if (amount) values.push_back(*amount);
  std::ranges::sort(values);
  values.erase(std::unique(values.begin(), values.end()), values.end());
  // Each amount's most possible width from its count of digits and separators; the texts are measured
  // from the widest bound down, until no bound left can be wider than what was measured.
  for (auto& sign : bounds_) sign.fill(std::numeric_limits<double>::quiet_NaN());
  std::vector<std::pair<double, double>> bounded;  // (bound, amount)
  bounded.reserve(values.size());
  for (const double value : values) bounded.emplace_back(amountBound(value, decimals), value);
  std::ranges::sort(bounded, std::greater<>());
  for (const auto& [bound, value] : bounded) {
    if (bound <= std::max(widest, atLeast)) break;
    widest = std::max(widest, textWidth(amount_format::formatAmount(decimals, value), 0));
  }
  return widest;
}

double ColumnFitting::amountBound(double value, int decimals) {
  const double magnitude = std::abs(value);
  // Amounts as typed and the very large are not bounded: they are measured.
  if (decimals < 0 || decimals >= int(kCarries.size()) || !(magnitude < 1e15))
    return std::numeric_limits<double>::infinity();
  // The digits before the point, one more where rounding to the decimals may carry into the next power.
  const double carry = kCarries[size_t(decimals)];
  int whole = 1;
  for (double power = 10; power <= magnitude + carry; power *= 10) ++whole;
  // Amounts of as many digits and the same sign share their bound.
  double& bound = bounds_[size_t(value < 0)][size_t(whole)];
  if (std::isnan(bound))
    bound = numbersFor(0).widest(whole + decimals, (whole - 1) / 3, decimals > 0 ? 1 : 0, value < 0 ? 1 : 0);
  return bound;
}
