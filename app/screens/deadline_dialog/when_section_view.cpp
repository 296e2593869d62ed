// The when section of an event (all day, start, end, their calendars and the
// length note) and the birthday section.
#include <QtWidgets/QCalendarWidget>

#include "base/clock.h"
#include "base/uncaught.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "tasks/clock_format.h"
#include "tasks/schedule_format.h"
#include "ui/controls.h"

using namespace deadline_rows;

namespace {

// The month calendar of one date, within its selectable range; it stays open after a pick.
class InlineCalendar : public ui::View {
 public:
  // Shows one month calendar and reports picks through onPick. The range must not be reversed,
  // since std::clamp() requires first to be no later than last.
  InlineCalendar(QDate date, QDate first, QDate last, std::function<void(QDate)> onPick,
                 QWidget* parent = nullptr)
      : ui::View(parent) {
    calendar_ = new QCalendarWidget(this);
    calendar_->setDateRange(first, last);
    // A date outside the range is shown as the nearest bound, but the caller's state keeps its own
    // date.
    calendar_->setSelectedDate(std::clamp(date, first, last));
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setFirstDayOfWeek(Qt::Monday);
    // clicked comes from the user's mouse, so selecting the initial date above does not call
    // onPick.
    QObject::connect(calendar_, &QCalendarWidget::clicked, this,
                     [onPick = std::move(onPick)](QDate d) { onPick(d); });
  }
  QCalendarWidget* calendar() const { return calendar_; }
  QSize sizeHint() const override { return {320, 250}; }

 protected:
  void layoutChildren() override { calendar_->setGeometry(rect().adjusted(kPad, 0, -kPad, -6)); }

 private:
  QCalendarWidget* calendar_;
};

QDate jan1(int year) { return QDate(year, 1, 1); }

// Adds the date chip and, for a timed event, the time chip of one end of the event. The word
// "start" or "end" serves both as the key compared with _openPicker and as the prefix of the
// object names, so changing it affects both.
void addDateTimeLine(DeadlineDialog& dialog, Row* row, bool end) {
  const DeadlineDialogState& s = dialog.state();
  const QString picker = end ? QStringLiteral("end") : QStringLiteral("start");
  const QDate date = end ? s._endDate : s._startDate;
  auto* day =
      row->add(new Chip(schedule_format::fmtDayLong(schedule::localDateTime(date)), s._openPicker == picker));
  day->setObjectName(picker + QStringLiteral("-date"));
  day->onPressed = [&dialog, picker] {
    dialog.update([picker](DeadlineDialogState& st) { st.togglePicker(picker); });
  };
  // An all-day event has no clock times, so the line ends after the date.
  if (s._allDay) return;
  auto* time = row->add(new Chip(clock_format::fmtClock(end ? s._endTime : s._startTime), false));
  time->setObjectName(picker + QStringLiteral("-time"));
  time->onPressed = [&dialog, end] { uncaught::launch(dialog._pickTime(end)); };
  // The time chip stays visible but cannot be pressed when the dialog was given no time picker.
  time->setEnabled(bool(dialog.timePicker));
}

// Builds the calendar for the start or the end around the present year. In 2030 it runs from 1
// January 2025 to 1 January 2040, so the last year offers a single day.
InlineCalendar* calendarOf(DeadlineDialog& dialog, bool end) {
  const DeadlineDialogState& s = dialog.state();
  const int year = Clock::now().date().year();
  return new InlineCalendar(end ? s._endDate : s._startDate, jan1(year - 5), jan1(year + 10),
                            [&dialog, end](QDate d) {
                              dialog.update([end, d](DeadlineDialogState& st) {
                                // Picking a start day passes the existing start time along, so the
                                // clock time is kept; the end has a setter for its date alone.
                                if (end)
                                  st._setEndDate(d);
                                else
                                  st._setStart(d, st._startTime);
                              });
                            });
}

}  // namespace

namespace deadline_dialog {

// Builds the rows from the state as it is now: the all-day switch, the start, the end or an action
// to add one, and the note. The handlers change the state through dialog.update().
void addWhenSection(DeadlineDialog& dialog, SectionCard* card) {
  const DeadlineDialogState& s = dialog.state();
  auto* allDay = new Row(icons::sun);
  allDay->add(new TextLine(QStringLiteral("All day"), 14, TextLine::Tone::body, nullptr, 1), true);
  auto* toggle = allDay->add(new ui::Toggle(ui::Toggle::Kind::Switch));
  toggle->setObjectName(QStringLiteral("all-day"));
  toggle->setAccessibleName(QStringLiteral("All day"));
  // Set before onChanged is assigned, so showing the present value does not toggle the state.
  toggle->setChecked(s._allDay);
  toggle->onChanged = [&dialog](bool on) {
    dialog.update([on](DeadlineDialogState& st) { st._toggleAllDay(on); });
  };
  card->add(allDay);

  auto* start = new Row(icons::clock);
  // Without an end the single date is a deadline and is labelled "Due"; with one it becomes
  // "Starts".
  auto* label = start->add(new TextLine(s._hasEnd ? QStringLiteral("Starts") : QStringLiteral("Due"), 14,
                                        TextLine::Tone::muted, nullptr, 1));
  // The same width is used for "Ends", so the date chips of both lines begin in one column.
  label->setFixedWidth(56);
  addDateTimeLine(dialog, start, false);
  card->add(start);
  // The calendar goes directly below its own line. _openPicker holds one name at a time, so the
  // start and end calendars are not open together.
  if (s._openPicker == u"start") card->add(calendarOf(dialog, false));

  if (s._hasEnd) {
    auto* end = new Row(std::nullopt);
    auto* endLabel = end->add(new TextLine(QStringLiteral("Ends"), 14, TextLine::Tone::muted, nullptr, 1));
    endLabel->setFixedWidth(56);
    addDateTimeLine(dialog, end, true);
    end->add(new QWidget, true);
    end->addClose(QStringLiteral("Remove the end"),
                  [&dialog] { dialog.update([](DeadlineDialogState& st) { st._setHasEnd(false); }); });
    card->add(end);
    if (s._openPicker == u"end") card->add(calendarOf(dialog, true));
  } else {
    card->add(actionRow(icons::addTime, QStringLiteral("Add end date/time"),
                        [&dialog] { dialog.update([](DeadlineDialogState& st) { st._setHasEnd(true); }); }));
  }
  const QString note = s.whenNote();
  if (!note.isEmpty()) {
    auto* row = new Row(std::nullopt);
    row->rowHeight = 28;
    // The same line carries the length note and the problem: it turns to the error tone when the
    // end lies before the start.
    auto* line =
        row->add(new TextLine(note, 13, s._endBeforeStart() ? TextLine::Tone::error : TextLine::Tone::muted,
                              nullptr, 1),
                 true);
    line->setObjectName(QStringLiteral("when-note"));
    card->add(row);
  }
}

// Uses the same single _openPicker as the event's dates, under the key "bday", so pressing the
// chip opens or closes the calendar.
void addBirthdaySection(DeadlineDialog& dialog, SectionCard* card) {
  const DeadlineDialogState& s = dialog.state();
  auto* row = new Row(icons::calendar);
  auto* chip = row->add(new Chip(s.birthdayChip(), s._openPicker == u"bday"));
  chip->setObjectName(QStringLiteral("bday-date"));
  chip->onPressed = [&dialog] {
    dialog.update([](DeadlineDialogState& st) { st.togglePicker(QStringLiteral("bday")); });
  };
  card->add(row);
  if (s._openPicker == u"bday") {
    const int year = Clock::now().date().year();
    // Reaches from 1900 to the end of next year: in 2030 the last day offered is 31 December 2031.
    // A pick writes _bday and leaves _openPicker alone, so the calendar is still marked open
    // afterwards.
    card->add(new InlineCalendar(s._bday, QDate(1900, 1, 1), QDate(year + 1, 12, 31), [&dialog](QDate d) {
      dialog.update([d](DeadlineDialogState& st) { st._bday = d; });
    }));
  }
  auto* note = new Row(std::nullopt);
  note->rowHeight = 28;
  note->add(new TextLine(s.birthdayNote(), 13, TextLine::Tone::muted, nullptr, 1), true)
      ->setObjectName(QStringLiteral("bday-note"));
  card->add(note);
}

}  // namespace deadline_dialog
