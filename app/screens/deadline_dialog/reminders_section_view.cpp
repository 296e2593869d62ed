// The reminders card: one row per notification, the calendar's defaults on
// show, and "Add notification".
#include "base/uncaught.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"

using namespace deadline_rows;

namespace deadline_dialog {

// Fills the reminders card from the dialog's state: a row for each reminder, then the
// calendar-defaults row and the add row where the state asks for them. Nothing is changed here
// directly. Removing goes through dialog.update(), while editing and adding launch the dialog's
// own coroutines. The handlers hold the dialog by reference, so it must outlive the rows.
void addRemindersSection(DeadlineDialog& dialog, SectionCard* card) {
  const DeadlineDialogState& s = dialog.state();
  const QList<ReminderSpec> rows = s.reminderRows();
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // The bell stands on the first row only, as a heading for the group.
    auto* row = new Row(i == 0 ? std::optional(icons::bell) : std::nullopt);
    const QString text = s._reminderText(rows[i]);
    row->setObjectName(QStringLiteral("reminder-%1").arg(i));
    row->setAccessibleName(text);
    row->add(new TextLine(text, 14, TextLine::Tone::body, nullptr, 1), true);
    if (s.appOnly(rows[i])) {
      auto* tag = row->add(new TextLine(QStringLiteral("app only"), 11.5, TextLine::Tone::muted, nullptr, 1));
      // A widget that is transparent for mouse events gets no hover and so shows no tooltip.
      tag->setAttribute(Qt::WA_TransparentForMouseEvents, false);
      tag->setToolTip(
          QStringLiteral("Google Calendar's API can't set a notification on the day of an all-day "
                         "event — this one comes from the app only."));
    }
    // Both handlers identify the reminder by its position at build time, so they fit only as long
    // as the list keeps this order.
    row->addClose(QStringLiteral("Remove notification"),
                  [&dialog, i] { dialog.update([i](DeadlineDialogState& st) { st.removeReminder(i); }); });
    row->setCursor(Qt::PointingHandCursor);
    row->onPressed = [&dialog, i] { uncaught::launch(dialog._editReminder(i)); };
    card->add(row);
  }
  if (s.showsCalendarDefaultsRow()) {
    auto* row = new Row(icons::bell);
    row->add(new TextLine(QStringLiteral("Google Calendar's default notifications"), 13.5,
                          TextLine::Tone::muted, nullptr, 1),
             true);
    row->addClose(QStringLiteral("No notifications"),
                  [&dialog] { dialog.update([](DeadlineDialogState& st) { st.chooseNoReminders(); }); });
    card->add(row);
  }
  if (s.canAddReminder()) {
    // With no row above it, the add row carries the bell itself; otherwise it shows the plus.
    const bool listed = !rows.isEmpty() || s.showsCalendarDefaultsRow();
    auto* add = actionRow(listed ? icons::add : icons::bell, QStringLiteral("Add notification"),
                          [&dialog] { uncaught::launch(dialog._addReminder()); });
    add->setObjectName(QStringLiteral("add-reminder"));
    card->add(add);
  }
}

}  // namespace deadline_dialog
