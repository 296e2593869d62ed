// The location section and the calendar row of the schedule dialog.
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "base/uncaught.h"
#include "kit/account_avatar.h"
#include "platform/storage_io.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "screens/panes/location_view.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/theme.h"

using namespace deadline_rows;

namespace {

// The dot of the calendar the task goes to: in its colour while shown there, else an outline grey.
class KindDot : public ui::View {
 public:
  // No colour means that the task is not shown in the calendar; the outline colour is then looked
  // up at paint time, so it follows the theme.
  explicit KindDot(std::optional<QColor> color, QWidget* parent = nullptr)
      : ui::View(parent), color_(std::move(color)) {
    // Lets presses through to the row beneath, so the dot does not take them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return {12, 12}; }
  std::optional<QColor> color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_.value_or(ui::Theme::of(this).colors.outline));
    p.drawEllipse(QRectF((width() - 10) / 2.0, (height() - 10) / 2.0, 10, 10));
  }

 private:
  std::optional<QColor> color_;
};

}  // namespace

namespace deadline_dialog {

void addLocationSection(DeadlineDialog& dialog, SectionCard* card) {
  // Trimmed first, so a location of spaces alone counts as none and gets the "Add location" row.
  const QString location = dialog.state()._location.trimmed();
  auto* row = new Row(icons::place);
  row->setObjectName(QStringLiteral("location"));
  // Handlers run later than this call, so they hold a guarded pointer and do nothing once the
  // dialog is gone.
  const QPointer<DeadlineDialog> self(&dialog);
  if (location.isEmpty()) {
    row->setAccessibleName(QStringLiteral("Add location"));
    row->add(new TextLine(QStringLiteral("Add location"), 15, TextLine::Tone::muted, nullptr, 1), true);
    row->setCursor(Qt::PointingHandCursor);
    row->onPressed = [self] {
      if (self) uncaught::launch(self->_pickLocation());
    };
    card->add(row);
    return;
  }
  row->setAccessibleName(location);
  // A click opens the map search; a click and hold picks another place.
  auto* place = row->add(new LocationCard(
                             location,
                             [self] {
                               // Clearing stores an empty text, and the next build then takes the
                               // branch above.
                               if (self) self->update([](DeadlineDialogState& st) { st.setLocation({}); });
                             },
                             false),
                         true);
  place->setObjectName(QStringLiteral("location-card"));
  auto* hold = (new ui::GestureDetector(place))->add(std::make_unique<ui::LongPressGestureRecognizer>());
  hold->onLongPressStart = [self](const ui::PointerEvent&) {
    if (self) uncaught::launch(self->_pickLocation());
  };
  // The card sets the height in place of the default 44: a card that hints 60 gives a row of 68.
  // This has to follow the creation of the card.
  row->rowHeight = place->sizeHint().height() + 8;
  card->add(row);
}

// Two flags steer the whole row. `connected` decides the label, the avatar and whether there is a
// switch; `shownOn` decides the dot and the switch's position; the hint depends on both.
void addCalendarRow(DeadlineDialog& dialog, SectionCard* card) {
  const DeadlineDialogState& s = dialog.state();
  const bool connected = s._connected();
  // _linkOn starts as true and can stay so without a connection, so it does not by itself mean
  // that the task is shown.
  const bool shownOn = s._linkOn && connected;
  // Read separately from the connection test, so it may be empty even when connected; each use
  // below allows for that.
  const std::optional<DriveAccount> account = storage_io::loadDriveAccount();
  const QString label = !connected    ? QStringLiteral("Not connected to Google")
                        : s.isEvent() ? QStringLiteral("My calendar")
                                      : QStringLiteral("Birthdays");
  auto* row = new Row(std::nullopt);
  row->setObjectName(QStringLiteral("account-row"));
  // The account's letter (or its picture) on a disc; the person icon when not connected.
  auto* avatar = row->add(new AccountAvatar(account ? account->email : QString(),
                                            account ? account->picture : QString(), 17, !connected));
  avatar->setObjectName(QStringLiteral("account-avatar"));
  avatar->setStyle({.container = true,
                    .letterPx = 15,
                    .iconPx = 18,
                    .signedOutIcon = [](QPainter& p, const QRectF& box, const QColor& ink) {
                      icons::paint(p, icons::person, box, ink);
                    }});
  row->add(new KindDot(shownOn ? std::optional(s.calendarColor()) : std::nullopt));
  row->add(new TextLine(label, 14.5, TextLine::Tone::body, nullptr, 1), true);
  // Without a connection there is no switch, so _linkOn keeps its value until the account is
  // connected.
  if (connected) {
    auto* toggle = row->add(new ui::Toggle(ui::Toggle::Kind::Switch));
    toggle->setObjectName(QStringLiteral("calendar-switch"));
    toggle->setToolTip(QStringLiteral("Show in Google Calendar"));
    toggle->setAccessibleName(QStringLiteral("Show in Google Calendar"));
    toggle->setChecked(shownOn);
    toggle->onChanged = [&dialog](bool on) {
      dialog.update([on](DeadlineDialogState& st) { st._linkOn = on; });
    };
  }
  card->add(row);
  if (connected && account && !account->email.isEmpty()) {
    auto* email = new Row(std::nullopt);
    email->rowHeight = 22;
    email->add(new TextLine(account->email, 12, TextLine::Tone::muted, nullptr, 1), true);
    card->add(email);
  }
  // The missing connection is tested first, since it outweighs the switch. The event or birthday
  // wording matters only while the switch is on.
  QString hint;
  if (!connected)
    hint = QStringLiteral(
        "Connect your Google account (home menu → Google Drive) to put this in Google Calendar.");
  else if (shownOn)
    hint = s.isEvent() ? QStringLiteral(
                             "Kept in step both ways — edits in Google Calendar come back here, and its "
                             "notifications arrive even when the app is closed.")
                       : QStringLiteral("A birthday in your Google Calendar, every year on this day.");
  else
    hint = QStringLiteral("Only in this app — switch on to add it to Google Calendar.");
  auto* note = new Row(std::nullopt);
  note->add(new TextLine(hint, 11.5, TextLine::Tone::muted), true);
  note->rowHeight = 20;
  card->add(note);
}

}  // namespace deadline_dialog

namespace {

// A round swatch of an event colour; an empty ring for the calendar's own colour.
class ColorDot : public ui::View {
 public:
  ColorDot(QString id, int size, bool selected, QWidget* parent = nullptr)
      : ui::View(parent), id_(std::move(id)), size_(size), selected_(selected) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Two pixels of margin on each side of the swatch: a size of 24 asks for 28.
  QSize sizeHint() const override { return {size_ + 4, size_ + 4}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    const QRectF box((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
    // The empty id and an id not in the table both give no colour and are drawn as the ring.
    const std::optional<EventColor> color = deadline_dialog::eventColor(id_);
    if (color) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(color->argb));
      p.drawEllipse(box);
    } else {
      p.setPen(QPen(colors.outline, 1.5));
      p.setBrush(Qt::NoBrush);
      // Moved in by half of the 1.5-pixel pen, so the ring's outer edge matches that of a filled
      // swatch.
      p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    if (!selected_) return;
    // The tick is laid out in fractions of a square 0.6 times the swatch, so it scales along: a
    // size of 24 gives a square of 14.4, with the tick's lowest point about 11.8 below its top.
    const double s = size_ * 0.6;
    const QRectF mark(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    QPainterPath check;
    check.moveTo(mark.left() + s * 0.1, mark.top() + s * 0.55);
    check.lineTo(mark.left() + s * 0.4, mark.top() + s * 0.82);
    check.lineTo(mark.left() + s * 0.92, mark.top() + s * 0.2);
    // White stands out on a filled swatch; inside the ring the surface shows through, so the tick
    // takes the text colour.
    p.setPen(
        QPen(color ? QColor(Qt::white) : colors.onSurface, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
  }

 private:
  QString id_;
  int size_;
  bool selected_;
};

// The result has three meanings: none when the card is closed without a choice, an empty string
// for the calendar's own colour, and otherwise the id of an event colour.
QCoro::Task<std::optional<QString>> pickColor(QWidget* context, QString current) {
  auto* card = new ui::PopupCard;
  card->setObjectName(QStringLiteral("color-picker"));
  int y = 12;
  QList<std::pair<QString, QString>> entries{{QString(), QStringLiteral("Calendar colour")}};
  for (const EventColor& color : deadline_dialog::eventColors()) entries.push_back({color.id, color.name});
  for (const auto& [id, name] : entries) {
    auto* row = new Row(std::nullopt, card);
    // An empty `current` ticks the first entry, as that one has the empty id.
    row->add(new ColorDot(id, 24, id == current));
    row->add(new TextLine(name, 15, TextLine::Tone::body, nullptr, 1), true);
    row->setAccessibleName(name);
    row->setCursor(Qt::PointingHandCursor);
    row->onPressed = [card, id] { card->close(id); };
    // Rows are placed by hand, 44 apart from y = 12. With three entries `y` ends at 144, and the
    // 12 added below makes the card 156 high.
    row->setGeometry(0, y, 260, 44);
    y += 44;
  }
  const ui::RouteFuture closed = ui::openModalCard(context, card);
  const QRect window = context->window()->rect();
  // Keeps at least 12 pixels free on each side of a small window: one 240 wide limits the card to
  // 216.
  const QSize size = QSize(260, y + 12).boundedTo(window.size() - QSize(24, 24));
  card->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  const QVariant value = co_await closed;
  // Validity is tested, not emptiness: the empty id is a real choice and arrives as a valid value.
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

// The dialog must exist when this starts, as its colour is read at once. It may be deleted while
// the card is open, so the guarded pointer is tested again after the wait.
QCoro::Task<> chooseColor(QPointer<DeadlineDialog> dialog) {
  auto picking = pickColor(dialog, dialog->state()._gx.color);
  const std::optional<QString> id = co_await picking;
  // Only a missing id ends here. An empty one goes on and puts the task back to the calendar's
  // colour.
  if (!dialog || !id) co_return;
  dialog->update([id](DeadlineDialogState& s) { s.setColor(*id); });
}

}  // namespace

namespace deadline_dialog {

void addColorRow(DeadlineDialog& dialog, SectionCard* card) {
  auto* row = new Row(std::nullopt);
  row->setObjectName(QStringLiteral("color"));
  // Drawn without a tick, because this swatch shows the current colour and is not one of the
  // choices.
  row->add(new ColorDot(dialog.state()._gx.color, 20, false));
  row->add(new TextLine(dialog.state().colorLabel(), 14, TextLine::Tone::body, nullptr, 1), true);
  row->setAccessibleName(dialog.state().colorLabel());
  row->setCursor(Qt::PointingHandCursor);
  // chooseColor takes the pointer by value, so it has its own copy even if the row and this
  // handler are deleted while the picker is open.
  row->onPressed = [self = QPointer<DeadlineDialog>(&dialog)] { uncaught::launch(chooseColor(self)); };
  card->add(row);
}

}  // namespace deadline_dialog
