// The when and birthday sections' edits: moving the start with the event's
// span, the end, the all-day switch and the repeat preset that follows the start.
#include "base/clock.h"
#include "screens/deadline_dialog/deadline_state.h"
#include "tasks/schedule_format.h"

// Keeps start, end, lead due date and repeat rule in step when one of them is edited. Start edits
// pass through _setStart(), which moves the end here, adjusts the lead due date and then
// re-derives the repeat preset. The old start and end must be read before the new values are
// stored, or the span is lost: 10:00–11:30 moved to 14:00 ends at 15:30. All-day events shift by
// whole days instead and leave the end time alone.
void DeadlineDialogState::_placeStart(QDate day, QTime time) {
  const QDateTime oldStart = _start();
  const QDateTime oldEnd = _end();
  _startDate = day;
  _startTime = time;
  if (_allDay) {
    _endDate = schedule::addDays(schedule::localDateTime(_startDate), schedule::daysBetween(oldStart, oldEnd))
                   .date();
  } else {
    const QDateTime end = _start().addMSecs(oldStart.msecsTo(oldEnd));
    _endDate = end.date();
    _endTime = deadline_dialog::timeOf(end);
  }
}

void DeadlineDialogState::_setStart(QDate date, QTime time) {
  // Compared before _placeStart() overwrites _startDate; afterwards the two dates would be equal.
  const bool dayChanged = date != _startDate;
  if (dayChanged) _savedEnd.reset();
  _placeStart(date, time);
  if (_leadDue && !_repeat.isEmpty()) {
    if (dayChanged) {
      _leadDue.reset();
      const std::optional<Recurrence> recurrence = Recurrence::parse(_repeat);
      // An until date that no longer covers the new start would leave the repeat without this
      // occurrence, so the rule is rewritten without one and its preset id worked out again.
      if (recurrence && recurrence->rule.until && !recurrence->rule.withinUntil(_start())) {
        RRuleChanges open;
        open.until = [] { return std::optional<QDateTime>(); };
        QStringList lines{recurrence->rule.copyWith(open).toText()};
        lines += recurrence->lines;
        _repeat = lines.join(u'\n');
        _presetId = schedule::repeatPresetId(_repeat, _start());
      }
    } else if (!_allDay) {
      // The day stayed the same, so the lead due keeps its own date and takes over just the new
      // hour and minute.
      _leadDue = schedule::localDateTime(_leadDue->date(), time.hour(), time.minute());
    }
  }
  _refollowPreset();
}

void DeadlineDialogState::_refollowPreset() {
  if (_presetId == u"none" || _presetId == u"custom") return;
  const QList<RepeatPreset> presets = schedule::repeatPresets(_start());
  // The id is kept while the rule text is replaced, since the rule depends on the start. If the
  // new start no longer offers that id, monthlyNth stands in; if that is missing too, the repeat
  // stays as it was.
  auto it = std::ranges::find(presets, _presetId, &RepeatPreset::id);
  if (it == presets.end()) it = std::ranges::find(presets, QStringLiteral("monthlyNth"), &RepeatPreset::id);
  if (it == presets.end()) return;
  _presetId = it->id;
  _repeat = it->rule;
}

void DeadlineDialogState::_setHasEnd(bool on) {
  _hasEnd = on;
  if (on && !_allDay) {
    // The date comes from the sum as well, because the hour can cross midnight: 23:30 ends at
    // 00:30 the next day.
    const QDateTime end = _start().addSecs(3600);
    _endDate = end.date();
    _endTime = deadline_dialog::timeOf(end);
  } else {
    _endDate = _startDate;
    _endTime = _startTime;
  }
  _savedEnd.reset();
  if (_openPicker == u"end") _openPicker.reset();
}

void DeadlineDialogState::_toggleAllDay(bool on) {
  const qint64 days = _startDate.daysTo(_endDate);
  _allDay = on;
  if (_leadDue) {
    _leadDue = on ? schedule::localDateTime(_leadDue->date())
                  : schedule::localDateTime(_leadDue->date(), _startTime.hour(), _startTime.minute());
  }
  if (on && days < 0) _endDate = _startDate;
  // An end at or before the start collapses onto the start when times come back into play.
  if (!on && !(_end() > _start())) {
    _endDate = _startDate;
    _endTime = _startTime;
  }
  _refollowPreset();
}

QString DeadlineDialogState::whenNote() const {
  if (_endBeforeStart()) return QStringLiteral("Ends before it starts");
  if (_allDay) {
    // Both end days count, so the 3rd to the 5th is 3 days, passed on as 4320 minutes. A single
    // day gives no note.
    const qint64 days = _startDate.daysTo(_endDate) + 1;
    return days >= 2 ? schedule_format::durationLabel(int(days * 1440), true) : QString();
  }
  const qint64 minutes = _start().secsTo(_end()) / 60;
  return minutes >= 1 ? schedule_format::durationLabel(int(minutes)) : QString();
}

// ---- birthday ----

QDateTime DeadlineDialogState::nextBirthday() const {
  const FieldList fields = schedule::birthdayFields(schedule::localDateTime(_bday), Clock::now());
  // Falls back to the birth date itself when the first field doesn't parse as a date.
  return schedule::readIso(fields.front().second).value_or(schedule::localDateTime(_bday));
}

// A year equal to or after the current one counts as no birth year, which drops both the year and
// the age from the texts below.
bool DeadlineDialogState::birthYearShown() const { return _bday.year() < Clock::now().date().year(); }

QString DeadlineDialogState::birthdayChip() const {
  QString text = schedule::monthName(_bday.month()) + u' ' + QString::number(_bday.day());
  if (birthYearShown()) text += QStringLiteral(", ") + QString::number(_bday.year());
  return text;
}

QString DeadlineDialogState::birthdayNote() const {
  const QDateTime next = nextBirthday();
  if (birthYearShown())
    return QStringLiteral("Turns ") + QString::number(next.date().year() - _bday.year()) +
           QStringLiteral(" on ") + schedule_format::fmtDayLong(next) + QStringLiteral(" · every year");
  return QStringLiteral("Every year · next on ") + schedule_format::fmtDayLong(next);
}
