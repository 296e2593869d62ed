// The repeat row's choices, the repeat that ends at the end of a multi-day
// event, and the notice of occurrences that would overlap each other.
#include "screens/deadline_dialog/deadline_state.h"
#include "tasks/clock_format.h"
#include "tasks/schedule_format.h"

// The "current" entry exists only while the rule matches no preset, and repeatSelected returns the
// same id for that case. "custom" is the entry for choosing another rule and is never the selected
// one.
QList<std::pair<QString, QString>> DeadlineDialogState::repeatItems() const {
  QList<std::pair<QString, QString>> items;
  for (const RepeatPreset& preset : schedule::repeatPresets(_start()))
    items.push_back({preset.id, preset.label});
  if (_presetId == u"custom")
    items.push_back({QStringLiteral("current"), schedule::describeRepeat(_repeat, _start())});
  items.push_back({QStringLiteral("custom"), QStringLiteral("Custom…")});
  return items;
}

QString DeadlineDialogState::repeatSelected() const {
  return _presetId == u"custom" ? QStringLiteral("current") : _presetId;
}

// A rule that already has an end, or is custom, is returned as it is. Otherwise an end is added:
// with no repeat, an event from 3 to 5 March gives weekly until 5 March, and one without a later
// end day gives weekly until its start day.
QString DeadlineDialogState::customStartRule() const {
  const std::optional<Recurrence> recurrence = Recurrence::parse(_repeat);
  const bool open =
      !recurrence || (!recurrence->rule.until && !recurrence->rule.count && _presetId != u"custom");
  if (!open) return _repeat;
  const QDate endDay = _hasEnd && _endDate > _startDate ? _endDate : _startDate;
  const QString base = _repeat.isEmpty() ? QStringLiteral("weekly") : _repeat;
  return schedule::repeatUntil(base, schedule::localDateTime(endDay));
}

void DeadlineDialogState::dontRepeat() {
  _repeat.clear();
  _presetId = QStringLiteral("none");
}

// Choosing "none" undoes what an earlier repeat changed, while "current" and "custom" leave the
// state alone.
void DeadlineDialogState::_pickRepeatPreset(const QString& id) {
  if (id == u"current" || id == u"custom") return;
  if (id == u"none") {
    // The due date goes back first and the saved end is written after it, so the saved end stands
    // whatever placing the start does. _backToDue reads _leadDue, so the reset has to follow.
    if (_leadDue) _backToDue();
    if (_savedEnd) {
      _endDate = _savedEnd->first;
      _endTime = _savedEnd->second;
      _savedEnd.reset();
    }
    _leadDue.reset();
    dontRepeat();
    return;
  }
  _leadDue.reset();
  const QList<RepeatPreset> presets = schedule::repeatPresets(_start());
  const auto preset = std::ranges::find(presets, id, &RepeatPreset::id);
  if (preset == presets.end()) return;
  // A multi-day range is read as the period to repeat in, not as the length of one occurrence.
  if (_spansDays()) {
    _repeat = preset->rule;
    _untilEndOfRange();
    return;
  }
  // An end date in the old rule carries over: weekly until 30 June changed to daily still ends on
  // 30 June. A count does not carry over.
  const std::optional<Recurrence> current = Recurrence::parse(_repeat);
  _repeat = current && current->rule.until ? schedule::repeatUntil(preset->rule, *current->rule.until)
                                           : preset->rule;
  _presetId = schedule::repeatPresetId(_repeat, _start());
}

void DeadlineDialogState::_applyCustom(const QString& rule) {
  _leadDue.reset();
  _repeat = rule;
  const std::optional<Recurrence> recurrence = Recurrence::parse(rule);
  // A custom rule ending on the event's last day is treated like a preset on a range. With any
  // other end the event keeps its full length.
  if (_spansDays() && recurrence && recurrence->rule.until && recurrence->rule.until->date() == _endDate) {
    _untilEndOfRange();
    return;
  }
  _presetId = schedule::repeatPresetId(_repeat, _start());
}

namespace {

// The length in minutes of one occurrence once a timed range is cut to its first day.
int firstDaySpan(QTime start, QTime end) {
  // An end clock earlier than the start passes midnight: 22:00 to 01:00 gives -1260, plus 1440 is
  // 180 minutes. Equal clocks count as one hour, so the span is never zero.
  int span = (end.hour() * 60 + end.minute()) - (start.hour() * 60 + start.minute());
  if (span < 0) span += 1440;
  return span == 0 ? 60 : span;
}

}  // namespace

// Turns a range into a repeat: 3 March 09:00 to 7 March 10:30 becomes 09:00 to 10:30 on 3 March,
// repeating until 7 March. The old end is saved first, for "none" to restore, and the rule must
// take its end from _endDate before that is cut.
void DeadlineDialogState::_untilEndOfRange() {
  _savedEnd = std::pair{_endDate, _endTime};
  _repeat = schedule::repeatUntil(_repeat, schedule::localDateTime(_endDate));
  _presetId = schedule::repeatPresetId(_repeat, _start());
  if (_allDay) {
    _endDate = _startDate;
  } else {
    // Computed in full before either field changes, since the span needs the old end time. A span
    // past midnight puts the end on the next day.
    const QDateTime end = _start().addSecs(60 * firstDaySpan(_startTime, _endTime));
    _endDate = end.date();
    _endTime = deadline_dialog::timeOf(end);
  }
  if (_openPicker == u"end") _openPicker.reset();
}

void DeadlineDialogState::_backToDue() {
  if (!_leadDue) return;
  const QDateTime due = *_leadDue;
  // An all-day event takes only the date from the saved due and keeps its start time.
  _placeStart(due.date(), _allDay ? _startTime : deadline_dialog::timeOf(due));
}

bool DeadlineDialogState::_spansDays() const {
  return isEvent() && !_endBeforeStart() && _endDate > _startDate;
}

bool DeadlineDialogState::showsEveryOccurrenceHint() const {
  return _sched0 && _sched0->recurrence && !_repeat.isEmpty();
}

// Uses the largest unit that divides evenly: 20160 is every 2 weeks, 11520 is every 8 days, and
// 1500 falls through to the duration label.
QString DeadlineDialogState::_everyLabel(int minutes) {
  if (minutes % 10080 == 0) {
    const int weeks = minutes / 10080;
    return weeks == 1 ? QStringLiteral("every week") : QStringLiteral("every %1 weeks").arg(weeks);
  }
  if (minutes % 1440 == 0) {
    const int days = minutes / 1440;
    return days == 1 ? QStringLiteral("every day") : QStringLiteral("every %1 days").arg(days);
  }
  return QStringLiteral("every ") + schedule_format::durationLabel(minutes);
}

// The pair holds minutes: first the gap between two starts, then the length of one occurrence.
QString DeadlineDialogState::_overlapNotice(const std::pair<int, int>& overlap) const {
  const QString every = _everyLabel(overlap.first);
  return QStringLiteral("Each occurrence lasts ") + schedule_format::durationLabel(overlap.second, _allDay) +
         QStringLiteral(", but a new one starts ") + every +
         QStringLiteral(" — they would overlap, and your calendar would show another copy ") + every + u'.';
}

// Uses the same firstDaySpan as _untilEndOfRange, so the times shown match what that conversion
// leaves.
QString DeadlineDialogState::overlapRepairLabel() const {
  QString times = QStringLiteral("all day");
  if (!_allDay)
    times = clock_format::fmtClock(_startTime) + QStringLiteral(" – ") +
            clock_format::fmtClock(_startTime.addSecs(60 * firstDaySpan(_startTime, _endTime)));
  return QStringLiteral("Repeat until ") + schedule_format::fmtDayShort(schedule::localDateTime(_endDate)) +
         QStringLiteral(", ") + times;
}
