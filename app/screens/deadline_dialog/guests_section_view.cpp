// The guests and video-meeting sections of an event mirrored to the calendar.
#include <QtCore/QRegularExpression>
#include <QtWidgets/QLineEdit>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include "platform/open_external.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "screens/panes/doc_menus.h"
#include "ui/controls.h"
#include "ui/popups.h"
#include "ui/text_field.h"
#include "ui/theme.h"

using namespace deadline_rows;

namespace {

// The guest's reply as a small round mark, with its words as the tooltip.
class GuestStatusIcon : public ui::View {
 public:
  explicit GuestStatusIcon(QString status, QWidget* parent = nullptr)
      : ui::View(parent), status_(std::move(status)) {
    // Any status other than these three, the empty one included, counts as awaiting a reply. The
    // ink and the mark in paintEvent make the same four-way choice, so a new status has to be
    // added in all three places.
    setToolTip(status_ == u"accepted"    ? QStringLiteral("Going")
               : status_ == u"declined"  ? QStringLiteral("Not going")
               : status_ == u"tentative" ? QStringLiteral("Maybe")
                                         : QStringLiteral("Awaiting reply"));
  }
  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    // The green and the amber are fixed in every theme; the other two inks come from the current
    // theme.
    const QColor ink = status_ == u"accepted"    ? QColor(0x1E8E3E)
                       : status_ == u"declined"  ? colors.error
                       : status_ == u"tentative" ? QColor(0xB06000)
                                                 : ui::atOpacity(colors.onSurface, 0.6);
    // The mark keeps its size and is centred in whatever box the row gives it: in a widget 16 wide
    // and 36 high the ring starts at (1, 11). The inset of 1 leaves room for the outer half of the
    // 1.6-pixel pen, which would otherwise be cut at the edge.
    const QRectF box((width() - 16) / 2.0 + 1, (height() - 16) / 2.0 + 1, 14, 14);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
    const QPointF c = box.center();
    if (status_ == u"accepted") {
      // Offsets are from the ring's centre. With the centre at (8, 8) the tick runs (4.5, 8), (7,
      // 10.5), (11.5, 5.5).
      p.drawPolyline(QPolygonF({c + QPointF(-3.5, 0), c + QPointF(-1, 2.5), c + QPointF(3.5, -2.5)}));
    } else if (status_ == u"declined") {
      p.drawLine(c + QPointF(-2.8, -2.8), c + QPointF(2.8, 2.8));
      p.drawLine(c + QPointF(-2.8, 2.8), c + QPointF(2.8, -2.8));
    } else if (status_ == u"tentative") {
      QFont font = ui::fontOf(this, 10, QFont::Bold);
      p.setFont(font);
      p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
    } else {
      // Two strokes from the centre, one straight up and one to the lower right, read as the hands
      // of a clock.
      p.drawLine(c, c + QPointF(0, -3.8));
      p.drawLine(c, c + QPointF(2.8, 1.6));
    }
  }

 private:
  QString status_;
};

// `set` writes one flag into the state it is given. It is copied into the handler because the tick
// comes long after this call has returned, and it runs inside dialog.update like the section's
// other state changes made by a press.
Row* permRow(DeadlineDialog& dialog, const QString& label, bool value,
             std::function<void(DeadlineDialogState&, bool)> set) {
  auto* row = new Row(std::nullopt);
  row->rowHeight = 36;
  auto* box = row->add(new ui::Toggle(ui::Toggle::Kind::CheckBox));
  // The box carries no text of its own, as the label is a separate painted line, so its name has
  // to be set here.
  box->setAccessibleName(label);
  box->setChecked(value);
  box->onChanged = [&dialog, set](bool on) {
    dialog.update([set, on](DeadlineDialogState& st) { set(st, on); });
  };
  row->add(new TextLine(label, 13.5, TextLine::Tone::body, nullptr, 1), true);
  return row;
}

// Adds nothing when the note is empty. Both exits of addGuestsSection call this last, which keeps
// the note below the other guest rows.
void addOrganizerNote(DeadlineDialog& dialog, SectionCard* card) {
  const QString note = dialog.state().organizerNote();
  if (note.isEmpty()) return;
  auto* row = new Row(std::nullopt);
  row->setObjectName(QStringLiteral("organizer-note"));
  row->rowHeight = 22;
  row->add(new TextLine(note, 12, TextLine::Tone::muted), true);
  card->add(row);
}

}  // namespace

namespace deadline_dialog {

// Appends its rows from top to bottom, so the order of the calls is the order on the card. The
// input is there in every case; the count, the guests and the permissions need at least one guest.
void addGuestsSection(DeadlineDialog& dialog, SectionCard* card) {
  const DeadlineDialogState& s = dialog.state();
  auto* row = new Row(std::nullopt);
  auto* input = row->add(new ui::TextField(QString()), true);
  input->setObjectName(QStringLiteral("guest-input"));
  input->editor()->setPlaceholderText(QStringLiteral("Add guests (email)"));
  // The field is made anew on each build, so the half-typed entry has to come back from the state.
  input->setText(s._guestText);
  QObject::connect(input->editor(), &QLineEdit::textEdited, input, [&dialog](const QString& text) {
    DeadlineDialogState& st = dialog.state();
    // Stored on each edit without a rebuild, so that the pending entry is in the state when
    // prepareSave looks at it.
    st._guestText = text;
    const bool hadError = bool(st._guestError);
    st._guestError.reset();
    // A trailing comma, semicolon or white space ends an entry and commits it. Spaces alone commit
    // nothing, because the trimmed text is then empty.
    static const QRegularExpression ends(QStringLiteral("[,;\\s]$"));
    if (ends.match(text).hasMatch() && !text.trimmed().isEmpty()) {
      st._addGuests(text);
      dialog.rebuild();
    } else if (hadError) {
      // The error was cleared above, but its row is still on the card. Rebuilding only in this
      // case removes the row at the first edit and leaves ordinary typing without rebuilds.
      dialog.rebuild();
    }
  });
  QObject::connect(input->editor(), &QLineEdit::returnPressed, input, [&dialog] {
    DeadlineDialogState& st = dialog.state();
    if (st._guestText.trimmed().isEmpty()) return;
    // The returned bool is not needed: a refused entry leaves its message in _guestError, and the
    // rebuild turns that into the error row.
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
  if (s._gx.guests.isEmpty()) {
    addOrganizerNote(dialog, card);
    return;
  }
  auto* count = new Row(std::nullopt);
  count->rowHeight = 22;
  count->add(new TextLine(s.guestCountLine(), 12, TextLine::Tone::muted, nullptr, 1), true)
      ->setObjectName(QStringLiteral("guest-count"));
  card->add(count);
  // The index is also the guest's identity for the menu below: toggleGuestOptional and removeGuest
  // take a position in this list, so the rows must not be sorted or filtered without mapping it
  // back.
  for (qsizetype i = 0; i < s._gx.guests.size(); ++i) {
    const GcalGuest& guest = s._gx.guests[i];
    auto* line = new Row(std::nullopt);
    line->rowHeight = 36;
    const QString text =
        guest.name.isEmpty() ? guest.email : guest.name + QStringLiteral(" · ") + guest.email;
    line->setAccessibleName(guest.email);
    line->add(new GuestStatusIcon(guest.status));
    line->add(new TextLine(text, 13.5, TextLine::Tone::body, nullptr, 1), true);
    if (guest.optional)
      line->add(new TextLine(QStringLiteral("optional"), 11.5, TextLine::Tone::muted, nullptr, 1));
    auto* options = line->add(new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("⋮")));
    options->setToolTip(QStringLiteral("Guest options"));
    options->setAccessibleName(QStringLiteral("Guest options"));
    // Copied out because `guest` refers into the state's list, while the handler runs after the
    // loop has ended.
    const bool optional = guest.optional;
    // The menu answers later, when the dialog or the button may already be deleted. The guarded
    // pointers then read as null, which is why `self` is tested again once the choice arrives.
    options->onPressed = [self = QPointer<DeadlineDialog>(&dialog), anchor = QPointer<QWidget>(options), i,
                          optional] {
      if (!self || !anchor) return;
      const QStringList items{optional ? QStringLiteral("Mark required") : QStringLiteral("Mark optional"),
                              QStringLiteral("Remove guest")};
      ui::showMenu(anchor, items).then([self, i](const QVariant& chosen) {
        // An invalid value means that nothing was chosen. It has to stop here, since toInt would
        // turn it into 0 and toggle the guest.
        if (!self || !chosen.isValid()) return;
        const int index = chosen.toInt();
        self->update([i, index](DeadlineDialogState& st) {
          // The numbers are positions in `items` above, so the two must change together.
          if (index == 0) st.toggleGuestOptional(i);
          if (index == 1) st.removeGuest(i);
        });
      });
    };
    card->add(line);
  }
  auto* perms = new Row(std::nullopt);
  perms->setObjectName(QStringLiteral("guest-permissions"));
  perms->setAccessibleName(QStringLiteral("Guest permissions"));
  perms->rowHeight = 32;
  perms->add(new TextLine(QStringLiteral("Guest permissions"), 13, TextLine::Tone::muted, nullptr, 1));
  perms->add(new TextLine(s._permsOpen ? QStringLiteral("⌃") : QStringLiteral("⌄"), 13, TextLine::Tone::muted,
                          nullptr, 1));
  perms->setCursor(Qt::PointingHandCursor);
  perms->onPressed = [&dialog] {
    // Whether the list is unfolded is kept in the state, not in the row, so it survives a rebuild.
    dialog.update([](DeadlineDialogState& st) { st._permsOpen = !st._permsOpen; });
  };
  card->add(perms);
  if (s._permsOpen) {
    card->add(permRow(dialog, QStringLiteral("Modify event"), s._gx.canModify,
                      [](DeadlineDialogState& st, bool on) { st._gx = st._gx.copyWith({.canModify = on}); }));
    card->add(permRow(dialog, QStringLiteral("Invite others"), s._gx.canInvite,
                      [](DeadlineDialogState& st, bool on) { st._gx = st._gx.copyWith({.canInvite = on}); }));
    card->add(permRow(dialog, QStringLiteral("See guest list"), s._gx.canSee,
                      [](DeadlineDialogState& st, bool on) { st._gx = st._gx.copyWith({.canSee = on}); }));
  }
  addOrganizerNote(dialog, card);
}

// Shows one of three forms: an offer to add a meeting, a note while the link is still to be made,
// or the join and copy buttons once meetUrl is filled.
void addMeetSection(DeadlineDialog& dialog, SectionCard* card) {
  const GcalExtras& gx = dialog.state()._gx;
  if (!gx.meet) {
    auto* add = actionRow(icons::add, QStringLiteral("Add video conferencing"), [&dialog] {
      // Only the wish is recorded. The address stays empty, so the next build shows the note about
      // the link to come.
      dialog.update([](DeadlineDialogState& st) { st._gx = st._gx.copyWith({.meet = true}); });
    });
    add->setToolTip(QStringLiteral("A Google Meet link, made when this is saved"));
    card->add(add);
    return;
  }
  const QString name = gx.confName.isEmpty() ? QStringLiteral("Google Meet") : gx.confName;
  auto* row = new Row(std::nullopt);
  row->setObjectName(QStringLiteral("meet"));
  // The address and the name go together with the flag. If they stayed, adding a meeting again
  // would bring back the join button for the removed one.
  const auto remove = [&dialog] {
    dialog.update([](DeadlineDialogState& st) {
      st._gx = st._gx.copyWith({.meet = false, .meetUrl = QString(), .confName = QString()});
    });
  };
  if (gx.meetUrl.isEmpty()) {
    row->add(
        new TextLine(name + QStringLiteral(" — the link is created when this is saved to your calendar."), 13,
                     TextLine::Tone::muted, nullptr, 0),
        true);
    row->addClose(QStringLiteral("Remove video conferencing"), remove);
    card->add(row);
    return;
  }
  // The handlers keep their own copy, as `gx` refers into the state and its address can be cleared
  // before they run.
  const QString url = gx.meetUrl;
  auto* join = row->add(
      new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Join with ") + name, QStringLiteral("▶")));
  join->setAccessibleName(QStringLiteral("Join with ") + name);
  join->onPressed = [url] { open_external::openWebLink(url); };
  // An empty stretching child takes the spare width and pushes the copy and close buttons to the
  // right end.
  row->add(new QWidget, true);
  auto* copy = row->add(new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("⧉")));
  copy->setToolTip(QStringLiteral("Copy link"));
  copy->setAccessibleName(QStringLiteral("Copy link"));
  copy->onPressed = [self = QPointer<DeadlineDialog>(&dialog), url] {
    QGuiApplication::clipboard()->setText(url);
    // Copying does not need the dialog, but the toast is shown over it, so only this step is
    // guarded.
    if (self) doc_header::showDocToast(self, QStringLiteral("Meeting link copied"), {.durationMs = 4000});
  };
  row->addClose(QStringLiteral("Remove video conferencing"), remove);
  card->add(row);
  // The link below the button, without its scheme.
  auto* link = new Row(std::nullopt);
  link->rowHeight = 20;
  link->add(
          new TextLine(QString(url).remove(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"))),
                       12, TextLine::Tone::muted, nullptr, 1),
          true)
      ->setObjectName(QStringLiteral("meet-link"));
  card->add(link);
}

}  // namespace deadline_dialog
