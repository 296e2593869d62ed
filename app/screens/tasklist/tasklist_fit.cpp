// Column fitting: every column whose width the user has not set is as wide
// as its widest content among the measured rows (its header label, its cell
// texts), within its kind's cap; and the width of the completion dates.
#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "platform/prefs_io.h"
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/clock_format.h"
#include "tasks/schedule.h"
#include "tasks/schedule_format.h"
#include "tasks/task_media.h"

namespace {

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

constexpr double kMinWidth = 50;
constexpr double kTextCap = 300;
constexpr double kWideCap = 2000;
constexpr double kMediaWidth = 38;

QString statusLabel(const QString& value) { return value.isEmpty() ? QStringLiteral("—") : value; }

QString firstLine(const QString& text) { return text.section(u'\n', 0, 0); }

// How a column's cells are measured; one column holds one kind.
enum class CellKind { schedule, choice, reminder, repeat, created, priority, number, text };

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

QString TaskListScreenState::_fmtDateTime(const QDateTime& time) {
  return QLocale(QLocale::English).toString(time.date(), QStringLiteral("ddd d MMM")) + u' ' +
         clock_format::fmtClock(time.time());
}

double TaskListScreenState::_w(const ColDef& col) const {
  if (task_media::isMediaType(col.type)) return kMediaWidth;
  if (col.userWidth) return col.width;
  return _fitWidths.value(col.key, col.width);
}

void TaskListScreenState::_resizeColumn(const QString& key, double travel) {
  const auto col = std::ranges::find(_cols, key, &ColDef::key);
  if (col == _cols.end()) return;
  const double base = col->userWidth ? col->width : _fitWidths.value(key, col->width);
  col->width = std::clamp(base + travel, kMinWidth, kWideCap);
  col->userWidth = true;
  rebuild();
}

void TaskListScreenState::_resetColumnWidth(const QString& key, std::optional<double> viewportWidth) {
  const auto col = std::ranges::find(_cols, key, &ColDef::key);
  if (col == _cols.end()) return;
  if (key == u"title") {
    // The title is never fitted on its own: its fit width becomes the user's.
    col->width = _titleFitW(viewportWidth);
    col->userWidth = true;
  } else {
    col->userWidth = false;
    _fitWidths.remove(key);
    _needsFit = true;
  }
  rebuild();
  _saveWidths();
}

double TaskListScreenState::_titleFitW(std::optional<double> viewportWidth) {
  const double cap = viewportWidth ? std::clamp(*viewportWidth - 48.5 - 44, 100.0, 600.0) : 600.0;
  double n = _tw(QStringLiteral("TASK"), 3) + 11 + 12 + 8 + 1;
  for (const TaskRow& row : _rows) {
    for (const QString& line : row.fields.value(QStringLiteral("title")).split(u'\n')) {
      n = std::max(n, _tw(line, 0) + 17 + 2);
      if (n >= cap) return std::floor(cap);
    }
  }
  return std::ceil(std::clamp(n, 100.0, cap));
}

double TaskListScreenState::_tw(const QString& text, int style) {
  if (text.isEmpty()) return 0;
  const QPair<QString, int> key(text, style);
  if (const auto it = _textWCache.constFind(key); it != _textWCache.cend()) return *it;
  // A long list measures thousands of texts in one fitting: each style's metrics are made once per font.
  auto metrics = _fitMetrics.find(style);
  if (metrics == _fitMetrics.end()) {
    const MeasureStyle& m = kStyles[style];
    QFont font = _fitFont;
    font.setPixelSize(int(std::round(m.size)));
    font.setPointSizeF(m.size * 0.75);
    if (m.weight) font.setWeight(QFont::Weight(*m.weight));
    if (m.spacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *m.spacing);
    metrics = _fitMetrics.emplace(style, QFontMetricsF(font)).first;
  }
  // Thousands of different amounts are measured from one table of their characters.
  const double width = NumberWidths::measures(text) ? _numberW(style, metrics->second, text)
                                                    : metrics->second.horizontalAdvance(text);
  if (_textWCache.size() >= kTextWidthCacheMax) _textWCache.clear();
  // Room for all it may hold, so that a fitting of thousands of texts does not grow it step by step.
  if (_textWCache.isEmpty()) _textWCache.reserve(kTextWidthCacheMax);
  _textWCache.insert(key, width);
  return width;
}

double TaskListScreenState::_numberW(int style, const QFontMetricsF& metrics, const QString& text) {
  auto numbers = _fitNumbers.find(style);
  if (numbers == _fitNumbers.end()) numbers = _fitNumbers.emplace(style, NumberWidths(metrics)).first;
  return numbers->second.width(text);
}

void TaskListScreenState::_fitColumns(const QFont& base, const QList<ColDef>& shown,
                                      const QList<TaskRow>& rows) {
  const QString signature = QString::number(base.pointSizeF()) + u'|' +
                            (Prefs::is24Hour().value() ? u'1' : u'0') + u'|' + base.family() + u'|' +
                            QString::number(base.letterSpacing());
  if (signature != _fitKey) {
    _fitKey = signature;
    _fitFont = base;
    _fitMetrics.clear();
    _fitNumbers.clear();
    _textWCache.clear();
    _needsFit = true;
  }
  if (!_needsFit) return;
  _needsFit = false;
  const std::optional<ColumnSort> sort = _activeSort();
  const bool viewOnly = store_->isViewOnly(docId_);
  const auto fitted = [&](const ColDef& col) {
    if (col.userWidth || col.key == u"title" || task_media::isMediaType(col.type)) return false;
    return !(_editLock && _fitWidths.contains(col.key));
  };
  // The stored texts of the fitted columns, row by row: each row is visited once for all the columns,
  // and only the fitted fields of its many are looked up.
  QList<QString> keys;
  for (const ColDef& col : shown)
    if (fitted(col)) keys.append(col.key);
  // Pointers into the rows, which the fitting only reads: no text is copied or freed for a cell.
  static const QString kAbsent;
  std::vector<const QString*> stored(size_t(keys.size()) * size_t(rows.size()), &kAbsent);
  for (qsizetype r = 0; r < rows.size(); ++r) {
    const QHash<QString, QString>& fields = rows[r].fields;
    for (qsizetype c = 0; c < keys.size(); ++c)
      if (const auto it = fields.constFind(keys[c]); it != fields.cend())
        stored[size_t(c) * size_t(rows.size()) + size_t(r)] = &*it;
  }
  for (const ColDef& col : shown) {
    if (!fitted(col)) continue;
    const QString* const* fieldOf = stored.data() + size_t(keys.indexOf(col.key)) * size_t(rows.size());
    const bool sorted = sort && sort->key == col.key;
    double need = 11 + _tw(col.label.toUpper(), 3) + (sorted ? 12 : 0) + 8 + 1;
    static const QSet<QString> kWide = {"deadline", "status", "effort", "created", "priority"};
    const double cap = kWide.contains(col.key) || formats_.isCount(col.key) || formats_.isNumber(col.key)
                           ? kWideCap
                           : kTextCap;
    // Only rows that were built have controllers: the key is written into one buffer, and not at all
    // while there are none.
    QString cellKey;
    qsizetype index = -1;
    const auto live = [&](const TaskRow& row) -> const QString& {
      if (_cellCtrls.empty()) return *fieldOf[index];
      cellKey.resize(0);
      cellKey.append(row.id).append(u' ').append(col.key);
      const auto it = _cellCtrls.find(cellKey);
      return it != _cellCtrls.end() ? it->second->text() : *fieldOf[index];
    };
    // Rows often hold one shared text (a choice, an owner): the width of the row before is taken again.
    QString lastText;
    int lastStyle = -1;
    double lastWidth = 0;
    const auto tw = [&](const QString& text, int style) {
      // The same characters only: one buffer, from the same place, as long.
      if (style != lastStyle || !text.isSharedWith(lastText) || text.constData() != lastText.constData() ||
          text.size() != lastText.size()) {
        lastText = text;
        lastStyle = style;
        lastWidth = _tw(text, style);
      }
      return lastWidth;
    };
    const CellKind kind = kindOf(col.key, formats_.isCount(col.key) || formats_.isNumber(col.key));
    for (const TaskRow& row : rows) {
      ++index;
      double cell = 0;
      if (kind == CellKind::schedule) {
        const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(row.fields);
        if (!schedule) continue;
        const bool birthday = SchedKind::of(row.fields) == u"bday";
        const QString gcalOn = row.fields.value(QStringLiteral("gcalOn"));
        const bool syncs = gcalOn.isEmpty() ? _gcalSync : gcalOn == u"1";
        int marks = 0;
        if ((!row.completed && schedule->selfOverlap()) || syncs || birthday) ++marks;
        if (schedule->recurrence && !birthday) ++marks;
        cell = 16 * marks + 17 + 18 + _tw(schedule_format::scheduleLabel(*schedule), 6) + 2;
      } else if (kind == CellKind::choice) {
        const QString& value = *fieldOf[index];
        cell = 17 + (value.isEmpty() ? _tw(statusLabel(value), 5) : 18 + tw(value, 6)) + 2;
      } else if (kind == CellKind::reminder || kind == CellKind::repeat) {
        const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(row.fields);
        QString text;
        if (kind == CellKind::repeat) {
          const QDateTime anchor = schedule && schedule->seriesStart.isValid() ? schedule->seriesStart
                                   : schedule                                  ? schedule->due
                                                                               : Clock::now();
          text = schedule::describeRepeat(row.fields.value(col.key), anchor);
        } else {
          text = schedule_format::remindersSummary(row.fields.value(col.key),
                                                   row.fields.value(QStringLiteral("allDay")) == u"1");
        }
        const QString hint = viewOnly    ? QStringLiteral("—")
                             : !schedule ? QStringLiteral("Set schedule first")
                                         : QStringLiteral("—");
        cell = 17 + (text.isEmpty() ? _tw(hint, 1) : 18 + _tw(text, 6)) + 2;
      } else if (kind == CellKind::created) {
        const std::optional<QDateTime> made = created(row.id);
        cell = 17 + _tw(made ? _fmtDateTime(made->toLocalTime()) : QStringLiteral("—"), 1) + 2;
      } else if (kind == CellKind::priority) {
        const QString& text = live(row);
        cell = 17 + (text.isEmpty() ? _tw(QStringLiteral("—"), 2) : tw(text, 2)) + 2;
      } else if (kind == CellKind::number) {
        const QString& text = live(row);
        cell = 17 + (text.isEmpty() ? _tw(QStringLiteral("—"), 0) : tw(text, 0)) + 2;
      } else {
        const QString& text = live(row);
        const bool lines = text.contains(u'\n');
        cell = 17 + (lines ? _tw(firstLine(text), 0) : tw(text, 0)) + (lines ? 16 : 0) + 2;
      }
      need = std::max(need, cell);
    }
    _fitWidths.insert(col.key, std::ceil(std::clamp(need, kMinWidth, cap)));
  }
}

double TaskListScreenState::_measureCompletedW(const QFont& base) {
  const bool viewOnly = store_->isViewOnly(docId_);
  const QString signature = QString::number(base.pointSizeF()) + u'|' +
                            (Prefs::is24Hour().value() ? u'1' : u'0') + u'|' + (viewOnly ? u'1' : u'0');
  if (signature == _completedWKey) return _completedW;
  const QString sample = _fmtDateTime(QDateTime(QDate(2026, 12, 22), QTime(22, 30)));
  QFont head = base;
  head.setPixelSize(11);
  head.setWeight(QFont::DemiBold);
  head.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  QFont date = base;
  date.setPointSizeF(12.5 * 0.75);
  date.setWeight(QFont::DemiBold);
  const double header = QFontMetricsF(head).horizontalAdvance(QStringLiteral("COMPLETED DATE"));
  const double dateW = QFontMetricsF(date).horizontalAdvance(sample);
  _completedWKey = signature;
  _completedW = std::max(header + 8 + 12 + 2, dateW + 8 + 18 + (viewOnly ? 0 : 15) + 4);
  return _completedW;
}
