// The guests and video-meeting sections of an event mirrored to the calendar.
#include <QtCore/QRegularExpression>
#include <QtWidgets/QLineEdit>

#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "ui/controls.h"
#include "ui/text_field.h"

using namespace deadline_rows;

namespace deadline_dialog {

void addGuestsSection(DeadlineDialog& dialog, SectionCard* card) {
  const DeadlineDialogState& s = dialog.state();
  auto* row = new Row(std::nullopt);
  auto* input = row->add(new ui::TextField(QString()), true);
  input->setObjectName(QStringLiteral("guest-input"));
  input->editor()->setPlaceholderText(QStringLiteral("Add guests (email)"));
  input->setText(s._guestText);
  QObject::connect(input->editor(), &QLineEdit::textEdited, input, [&dialog](const QString& text) {
    DeadlineDialogState& st = dialog.state();
    st._guestText = text;
    const bool hadError = bool(st._guestError);
    st._guestError.reset();
    static const QRegularExpression ends(QStringLiteral("[,;\\s]$"));
    if (ends.match(text).hasMatch() && !text.trimmed().isEmpty()) {
      st._addGuests(text);
      dialog.rebuild();
    } else if (hadError) {
      dialog.rebuild();
    }
  });
  QObject::connect(input->editor(), &QLineEdit::returnPressed, input, [&dialog] {
    DeadlineDialogState& st = dialog.state();
    if (st._guestText.trimmed().isEmpty()) return;
    st._addGuests(st._guestText);
    dialog.rebuild();
  });
  row->rowHeight = 52;
  card->add(row);
  if (s._guestError) {
    auto* error = new Row(std::nullopt);
    error->rowHeight = 22;
    error->add(new TextLine(*s._guestError, 12, TextLine::Tone::error, nullptr, 1), true)
        ->setObjectName(QStringLiteral("guest-error"));
    card->add(error);
  }
  for (qsizetype i = 0; i < s._gx.guests.size(); ++i) {
    const GcalGuest& guest = s._gx.guests[i];
    auto* line = new Row(std::nullopt);
    line->rowHeight = 36;
    const QString text =
        guest.name.isEmpty() ? guest.email : guest.name + QStringLiteral(" · ") + guest.email;
    line->setAccessibleName(guest.email);
    line->add(new TextLine(text, 13.5, TextLine::Tone::body, nullptr, 1), true);
    if (guest.optional)
      line->add(new TextLine(QStringLiteral("optional"), 11.5, TextLine::Tone::muted, nullptr, 1));
    line->addClose(QStringLiteral("Remove guest"), [&dialog, i] {
      dialog.update([i](DeadlineDialogState& st) {
        QList<GcalGuest> guests = st._gx.guests;
        if (i < guests.size()) guests.removeAt(i);
        st._gx = st._gx.copyWith({.guests = guests});
      });
    });
    card->add(line);
  }
}

void addMeetSection(DeadlineDialog& dialog, SectionCard* card) {
  const GcalExtras& gx = dialog.state()._gx;
  if (!gx.meet) {
    auto* add = actionRow(DeadlineIcon::plus, QStringLiteral("Add video conferencing"), [&dialog] {
      dialog.update([](DeadlineDialogState& st) { st._gx = st._gx.copyWith({.meet = true}); });
    });
    add->setToolTip(QStringLiteral("A Google Meet link, made when this is saved"));
    card->add(add);
    return;
  }
  const QString name = gx.confName.isEmpty() ? QStringLiteral("Google Meet") : gx.confName;
  auto* row = new Row(std::nullopt);
  const QString text =
      gx.meetUrl.isEmpty()
          ? name + QStringLiteral(" — the link is created when this is saved to your calendar.")
          : QStringLiteral("Join with ") + name + QStringLiteral(" · ") +
                QString(gx.meetUrl).remove(QRegularExpression(QStringLiteral("^[a-z]+://")));
  row->add(new TextLine(text, 13, TextLine::Tone::muted, nullptr, 1), true);
  row->addClose(QStringLiteral("Remove video conferencing"), [&dialog] {
    dialog.update([](DeadlineDialogState& st) {
      st._gx = st._gx.copyWith({.meet = false, .meetUrl = QString(), .confName = QString()});
    });
  });
  card->add(row);
}

}  // namespace deadline_dialog
