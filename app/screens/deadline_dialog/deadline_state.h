#pragma once
// The model half of the schedule dialog: its state read from a task's fields,
// the edits of its sections (when, birthday, repeat, reminders, time zone,
// location, calendar extras) and the fields it hands back. No widgets: the
// dialog's views call these members and rebuild from the state.
// Sources: deadline_state.cpp (opening, kind, derived values),
// deadline_when.cpp, deadline_repeat.cpp, deadline_reminders.cpp,
// deadline_result.cpp.
#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTime>
#include <QtGui/QColor>
#include <QtGui/QRgb>
#include <functional>
#include <optional>
#include <utility>

#include "calendar/gcal_model.h"
#include "tasks/deadline_result.h"
#include "tasks/schedule.h"

// The services the dialog reads; the live ones by default, plain values in tests.
struct DeadlineEnv {
  std::function<bool()> connected;
  std::function<std::optional<QString>()> account;
  // (document id, task id): the task's calendar reminders send no e-mail.
  std::function<bool(const QString&, const QString&)> noEmailFor;
  std::function<void(const QString&, const QString&)> setNoEmailFor;
  // The primary calendar's cached default reminders; none before they are read.
  std::function<std::optional<QList<ReminderSpec>>()> calendarDefaults;
  // (document id, task id, birthday): the web address of the synced event or birthday.
  std::function<std::optional<QString>(const QString&, const QString&, bool)> calendarLink;

  static DeadlineEnv live();
};

// One of Google Calendar's event colours.
struct EventColor {
  QString id;
  QString name;
  QRgb argb;
};

namespace deadline_dialog {
// The event colours in display order.
const QList<EventColor>& eventColors();
// The colour of an id; none for the empty id and ids not in the table.
std::optional<EventColor> eventColor(const QString& id);
}  // namespace deadline_dialog

class DeadlineDialogState {
 public:
  struct Args {
    QString docId;
    QString taskId;
    QHash<QString, QString> fields;
    bool calendarCapable = true;
  };
  // Runs the opening steps that need nothing asynchronous.
  explicit DeadlineDialogState(Args args, DeadlineEnv env = DeadlineEnv::live());

  const Args& args() const { return args_; }
  QString stored(const QString& key) const { return args_.fields.value(key); }

  // ---- derived values ----
  QDateTime _start() const;
  QDateTime _end() const;
  bool _endBeforeStart() const;
  std::optional<std::pair<int, int>> _overlap() const;
  bool _connected() const;
  bool _linked() const;
  QString _f0Gcal() const { return stored(QStringLiteral("gcalOn")); }
  QString _gcalOut() const;
  QString _me() const;
  bool isEvent() const { return _kind.isEmpty(); }
  // Why Save is refused with a text: a repeat without any date, a
  // notification before 1970, a zone the database does not know.
  std::optional<QString> saveRefusal() const;
  bool canSave() const;
  // The opening asks the calendar for its default reminders.
  bool needsCalendarDefaults() const;

  // ---- kind ----
  void _setKind(const QString& kind);

  // ---- when and birthday ----
  void _setStart(QDate date, QTime time);
  void _setEndDate(QDate date) { _endDate = date; }
  void _setEndTime(QTime time) { _endTime = time; }
  void _setHasEnd(bool on);
  void _toggleAllDay(bool on);
  void _refollowPreset();
  void _placeStart(QDate day, QTime time);
  // Opens the named inline picker, or closes it when it is the open one.
  void togglePicker(const QString& name);
  // The note under the times: "Ends before it starts", the length, or empty.
  QString whenNote() const;
  bool birthYearShown() const;
  QDateTime nextBirthday() const;
  QString birthdayChip() const;
  QString birthdayNote() const;

  // ---- repeat ----
  // Menu values and texts of the repeat row, and the selected value.
  QList<std::pair<QString, QString>> repeatItems() const;
  QString repeatSelected() const;
  // The text the custom editor starts from.
  QString customStartRule() const;
  void _pickRepeatPreset(const QString& id);
  void _applyCustom(const QString& rule);
  void _untilEndOfRange();
  void _repeatUntilEnd() { _untilEndOfRange(); }
  void _backToDue();
  bool _spansDays() const;
  void dontRepeat();
  bool showsEveryOccurrenceHint() const;
  QString _overlapNotice(const std::pair<int, int>& overlap) const;
  QString overlapRepairLabel() const;
  static QString _everyLabel(int minutes);

  // ---- reminders ----
  bool _allDayRows() const { return _allDay || _kind == u"bday"; }
  bool _emailChoice() const { return _linked() && isEvent(); }
  std::optional<QList<ReminderSpec>> _calendarDefaults() const;
  std::optional<QList<ReminderSpec>> _defaultRows() const;
  QList<ReminderSpec> _reminderPresets() const;
  static QList<ReminderSpec> _asPopups(const QList<ReminderSpec>& reminders);
  // The rows listed: the calendar's defaults on show, else the task's own.
  QList<ReminderSpec> reminderRows() const;
  QString _reminderText(const ReminderSpec& reminder) const;
  bool appOnly(const ReminderSpec& reminder) const;
  bool showsCalendarDefaultsRow() const;
  bool canAddReminder() const { return reminderRows().size() < 5; }
  void _ownDefaults();
  void addReminder(const ReminderSpec& reminder);
  void _replaceReminder(qsizetype index, const ReminderSpec& reminder);
  void removeReminder(qsizetype index);
  void chooseNoReminders() { _remindersNone = true; }
  // The chooser's entries: the presets, with the current one first when it is not among them.
  QList<ReminderSpec> chooserEntries(const std::optional<ReminderSpec>& current) const;
  void _commitEmailSetting();

  // ---- time zone ----
  QString timeZoneRowText() const;
  void setTimeZone(const QString& zone) { _tz = zone; }

  // ---- location and calendar extras ----
  static QStringList rankLocations(const QList<QHash<QString, QString>>& rows);
  // Adds the addresses of a text; false, with the error set, when one is not an address.
  bool _addGuests(const QString& text);
  void setLocation(const QString& text) { _location = text; }
  // "3 guests · 2 going"; empty without guests.
  QString guestCountLine() const;
  // Who runs the invitations when another account organizes the event; empty otherwise.
  QString organizerNote() const;
  void toggleGuestOptional(qsizetype index);
  void removeGuest(qsizetype index);
  // The colour row's text: the colour's name, or "Calendar colour".
  QString colorLabel() const;
  void setColor(const QString& id) { _gx = _gx.copyWith({.color = id}); }
  // The synced event's page in Google Calendar, while linked and of the kind it opened with.
  std::optional<QString> openInGoogleUrl() const;
  // The colour of the calendar row's dot: the birthdays calendar's, or the event's colour.
  QColor calendarColor() const;

  // ---- result ----
  DeadlineResult _result(bool clear) const;
  DeadlineResult _birthdayResult(FieldList base) const;
  // Save: false while the dialog stays open (a pending guest entry is not an address).
  bool prepareSave();
  // The list of step 1 of the result: the thirteen stored fields in order.
  FieldList baseFields() const;

  // ---- state ----
  std::optional<TaskSchedule> _sched0;
  bool _allDay = false;
  bool _wasAllDay = false;
  QDate _startDate;
  QTime _startTime;
  QDate _endDate;
  QTime _endTime;
  QString _repeat;
  QString _presetId;
  std::optional<QDateTime> _leadDue;
  std::optional<std::pair<QDate, QTime>> _savedEnd;
  QList<ReminderSpec> _reminders;
  bool _remindersNone = false;
  QString _location;
  QStringList _knownLocations;
  bool _linkOn = true;
  bool _noEmail0 = false;
  GcalExtras _gx;
  bool _hasEnd = false;
  QString _tz;
  bool _permsOpen = false;
  QString _guestText;
  std::optional<QString> _guestError;
  std::optional<QString> _openPicker;
  QString _kind;
  QString _kind0;
  QDate _bday;

 private:
  Args args_;
  DeadlineEnv env_;
};

namespace deadline_dialog {

// "An hour and a minute" of a date-time as a time of day.
inline QTime timeOf(const QDateTime& time) { return QTime(time.time().hour(), time.time().minute()); }

}  // namespace deadline_dialog
