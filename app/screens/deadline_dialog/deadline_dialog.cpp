/*
 * Builds the schedule dialog's widgets from a DeadlineDialogState, opens it as a modal card and
 * hands the outcome back through a shared answer slot. Edits from the tabs and pickers go through
 * update, which changes the state and queues a rebuild; buildBody then replaces the header, tabs,
 * cards and refusal line, while the scroll view, shades and footer buttons stay. The pickers are
 * coroutines that wait for a pop-up and then touch the dialog only through a QPointer, since it
 * may be gone by then. _save and _remove fill the slot before closing, and showDeadlineDialog
 * reads it afterwards.
 */
#include "screens/deadline_dialog/deadline_dialog.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include "base/clock.h"
#include "base/uncaught.h"
#include "calendar/gcal.h"
#include "clock/clock_picker.h"
#include "kit/page_card.h"
#include "platform/open_external.h"
#include "repo/repo_docs.h"
#include "repo/repo_tasks.h"
#include "screens/deadline_dialog/deadline_rows.h"
#include "screens/panes/location_view.h"
#include "tasks/time_zones.h"
#include "ui/after_frame.h"
#include "ui/controls.h"
#include "ui/curves.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

using deadline_rows::SectionCard;
using deadline_rows::TextLine;

namespace {

// sizeHint and layoutChildren both add up these heights. The header and tabs are laid out 8 pixels
// lower than their bands, which leaves the gap below them.
constexpr int kHeader = 84;
constexpr int kTabs = 48;
constexpr int kFooter = 60;
constexpr int kGap = 10;

// The task's text: its summary in a 20-px font, its description below in muted text.
class HeaderCard : public ui::View {
 public:
  HeaderCard(QString summary, QString description, bool birthday, QWidget* parent)
      : ui::View(parent),
        summary_(std::move(summary)),
        description_(std::move(description)),
        birthday_(birthday) {
    setAccessibleName(shownSummary());
    if (!description_.isEmpty()) setToolTip(QStringLiteral("From the task's text — edit it in the task"));
  }
  QString shownSummary() const {
    if (!summary_.isEmpty()) return summary_;
    return birthday_ ? QStringLiteral("No name") : QStringLiteral("No title");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    p.setPen(Qt::NoPen);
    p.setBrush(ui::atOpacity(colors.onSurface, ui::Theme::of(this).dark ? 0.06 : 0.04));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    int x = 14;
    if (birthday_) {
      icons::paint(p, icons::cake, QRectF(14, 14, 20, 20), colors.onSurface);
      x = 42;
    }
    QFont title = ui::fontOf(this, 20);
    p.setFont(title);
    p.setPen(summary_.isEmpty() ? ui::atOpacity(colors.onSurface, 0.6) : colors.onSurface);
    // Without a description the title gets 56 of the header's 76 pixels, enough to wrap; with one
    // it keeps 28, so that the description can start at 40.
    const int titleH = description_.isEmpty() ? height() - 20 : 28;
    p.drawText(QRect(x, 10, width() - x - 12, titleH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
               p.fontMetrics().elidedText(shownSummary(), Qt::ElideRight, 2 * (width() - x - 12)));
    if (description_.isEmpty()) return;
    QFont small = ui::fontOf(this, 13);
    p.setFont(small);
    p.setPen(ui::atOpacity(colors.onSurface, 0.6));
    p.drawText(QRect(14, 40, width() - 26, height() - 46), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               description_);
  }

 private:
  QString summary_, description_;
  bool birthday_;
};

// The body's edge shades: a 10-pixel shadow gradient over its top and one over
// its bottom, each fading in and out in 150 ms; it takes no touches.
class EdgeShades : public ui::View {
 public:
  explicit EdgeShades(QWidget* parent) : ui::View(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    watch(top_);
    watch(bottom_);
  }
  void setShown(bool top, bool bottom) {
    top_.animateTo(top ? 1 : 0);
    bottom_.animateTo(bottom ? 1 : 0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    constexpr int kDepth = 10;
    QPainter p(this);
    const QColor shadow = ui::Theme::of(this).colors.shadow;
    // Draws from the edge inwards: `from` is the edge, where the shadow is strongest. For the
    // bottom shade of a 200-pixel view the two are 200 and 190, hence the std::min to find the
    // rectangle's top.
    const auto shade = [&](double level, double from, double to) {
      if (level <= 0) return;
      QLinearGradient fade(0, from, 0, to);
      fade.setColorAt(0, ui::atOpacity(shadow, 0.12 * level));
      fade.setColorAt(1, ui::atOpacity(shadow, 0));
      p.fillRect(QRectF(0, std::min(from, to), width(), kDepth), fade);
    };
    shade(top_.value(), 0, kDepth);
    shade(bottom_.value(), height(), height() - kDepth);
  }

 private:
  ui::AnimationController top_{150};
  ui::AnimationController bottom_{150};
};

}  // namespace

// The lasting widgets are made first, because buildBody and the layout it runs use scroll_,
// shades_ and the three buttons. The body is built here directly, not through rebuild, so that
// sizeHint has cards to measure before the dialog is placed. The opening's loads wait for
// startOpening.
DeadlineDialog::DeadlineDialog(DeadlineDialogState::Args args, std::optional<DeadlineFocus> focus,
                               DeadlineEnv env, QWidget* parent)
    : ui::PopupCard(parent), state_(std::move(args), std::move(env)), focus_(focus) {
  setObjectName(QStringLiteral("deadline-dialog"));
  close_ = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("✕"), this);
  close_->setToolTip(QStringLiteral("Close without saving"));
  close_->setAccessibleName(close_->toolTip());
  close_->onPressed = [this] { close(); };
  remove_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Remove date"), {}, this);
  remove_->setAccessibleName(QStringLiteral("Remove date"));
  remove_->onPressed = [this] { uncaught::launch(_remove()); };
  save_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Save"), {}, this);
  save_->setAccessibleName(QStringLiteral("Save"));
  save_->onPressed = [this] { _save(); };
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  shades_ = new EdgeShades(this);
  scrolled_ = scroll_->changes().listen([this] { updateShades(); });
  links_ = CalendarSync::linksRevision.listen([this](const int&) { rebuild(); });
  timePicker = [](QWidget* context, QTime initial) {
    return clock_format::showClockPicker(context, initial, true);
  };
  buildBody();
}

DeadlineDialog::~DeadlineDialog() = default;

// The height at full width: cards of 100 and 60 pixels make a body of 180 and, with no refusal, 12
// + 84 + 48 + 180 + 60 = 384, at which nothing needs scrolling.
QSize DeadlineDialog::sizeHint() const {
  int body = 0;
  for (const SectionCard* card : cards_) body += card->heightFor(kMaxWidth - 24) + kGap;
  return {kMaxWidth, 12 + kHeader + kTabs + body + (refusal_ ? 40 : 0) + kFooter};
}

// The edit runs at once and the widgets follow on a later turn, so several edits in one turn share
// a single rebuild.
void DeadlineDialog::update(const std::function<void(DeadlineDialogState&)>& edit) {
  edit(state_);
  rebuild();
}

void DeadlineDialog::rebuild() {
  // Built on the next turn: the edit may come from a row that the rebuild replaces.
  if (rebuildPending_) return;
  // Stays set while a pop-up holds the rebuild back, so further requests in the meantime don't
  // queue a second one.
  rebuildPending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { runPendingRebuild(); }, Qt::QueuedConnection);
}

void DeadlineDialog::runPendingRebuild() {
  // A menu or picker open over the dialog may answer to a row the rebuild would replace (the repeat
  // menu drops its pick when its drop-down is gone): the body is built once that pop-up has gone.
  if (QWidget* popup = popupAbove()) {
    connect(
        popup, &QObject::destroyed, this, [this] { runPendingRebuild(); }, Qt::QueuedConnection);
    return;
  }
  // Cleared before buildBody, so that a rebuild asked for during the build is queued and not lost.
  rebuildPending_ = false;
  // buildBody gives the scroll view new content; putting the old offset back keeps the user's
  // place after an edit far down the body.
  const double offset = scroll_->pixels();
  buildBody();
  scroll_->jumpTo(offset);
}

QWidget* DeadlineDialog::popupAbove() {
  // The overlay's entries run bottom first: those after the dialog's own lie over it.
  const std::vector<ui::OverlayEntry*> entries = ui::Overlay::of(this).entries();
  // Stays at the first entry when none holds the dialog, so then all are looked through. With a
  // page, the dialog and a menu as entries 0, 1 and 2, the match at 1 moves `first` to 2 and the
  // menu's layer is returned.
  auto first = entries.begin();
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (QWidget* shown = (*it)->widget(); shown && shown->isAncestorOf(this)) first = it + 1;
  for (auto it = first; it != entries.end(); ++it)
    if (auto* layer = qobject_cast<ui::ModalBarrier*>((*it)->widget()); layer && layer->isVisible())
      return layer;
  return nullptr;
}

void DeadlineDialog::buildBody() {
  const DeadlineDialogState& s = state_;
  // Hidden at once but deleted later from the event loop, so old and new widgets aren't seen
  // together and a handler of an old one that is still on the stack doesn't lose its object.
  for (QWidget* old : {header_, tabs_, refusal_, body_, static_cast<QWidget*>(openInGoogle_)}) {
    if (!old) continue;
    old->hide();
    old->deleteLater();
  }
  // These point into the old body. markRevealed sets revealed_ again for the new cards, so a
  // reveal that is still waiting finds a live one.
  cards_.clear();
  revealed_ = nullptr;

  // The pair comes description first, whereas HeaderCard takes the summary first; both are
  // strings, so a swap would compile unnoticed.
  const auto [description, summary] =
      gcal_model::splitTaskText(s.stored(QStringLiteral("notes")), s.stored(QStringLiteral("title")));
  header_ = new HeaderCard(summary, description, !s.isEvent(), this);
  header_->show();

  const bool dark = ui::Theme::of(this).dark;
  auto* tabs = new PageSegmentedTabs(
      page_card::pagePalette(dark ? AppThemeKey::standardDark : AppThemeKey::standardLight),
      {{QStringLiteral("Event")}, {QStringLiteral("Birthday")}}, s.isEvent() ? 0 : 1, this);
  // Event stores an empty kind and Birthday stores bday. The tabs are themselves replaced by the
  // rebuild, which runs after this handler has returned.
  tabs->onSelect = [this](int index) {
    update(
        [index](DeadlineDialogState& st) { st._setKind(index == 1 ? QStringLiteral("bday") : QString()); });
  };
  tabs_ = tabs;
  tabs_->show();
  openInGoogle_ = nullptr;
  if (const std::optional<QString> link = s.openInGoogleUrl()) {
    openInGoogle_ = new ui::Button(ui::Button::Variant::Icon, {}, QStringLiteral("↗"), this);
    openInGoogle_->setToolTip(QStringLiteral("Open in Google Calendar"));
    openInGoogle_->setAccessibleName(openInGoogle_->toolTip());
    openInGoogle_->onPressed = [url = *link] { open_external::openWebLink(url); };
    openInGoogle_->show();
  }

  body_ = new QWidget;
  const auto card = [this] {
    auto* c = new SectionCard(body_);
    cards_.push_back(c);
    return c;
  };
  if (s.args().calendarCapable) deadline_dialog::addCalendarRow(*this, card());
  if (s.isEvent()) {
    SectionCard* times = card();
    deadline_dialog::addWhenSection(*this, times);
    // Marked before the time zone row is added, so that the mark covers the when section alone. If
    // that section adds 3 rows and a time zone row follows, when covers rows 0 to 2 and repeat
    // starts at row 4.
    markRevealed(times, DeadlineFocus::when, 0);
    if (!s._allDay) deadline_dialog::addTimeZoneRow(*this, times);
    const int repeatFirst = times->rowCount();
    deadline_dialog::addRepeatSection(*this, times);
    markRevealed(times, DeadlineFocus::repeat, repeatFirst);
    if (s._linked()) {
      SectionCard* people = card();
      deadline_dialog::addGuestsSection(*this, people);
      deadline_dialog::addMeetSection(*this, people);
    }
    deadline_dialog::addLocationSection(*this, card());
  } else {
    SectionCard* birthday = card();
    deadline_dialog::addBirthdaySection(*this, birthday);
    markRevealed(birthday, DeadlineFocus::when, 0);
    markRevealed(birthday, DeadlineFocus::repeat, 0);
  }
  SectionCard* reminders = card();
  deadline_dialog::addRemindersSection(*this, reminders);
  markRevealed(reminders, DeadlineFocus::reminders, 0);
  if (s._linked()) deadline_dialog::addColorRow(*this, card());
  scroll_->setContent(body_);

  refusal_ = nullptr;
  if (const std::optional<QString> why = s.saveRefusal()) {
    refusal_ = new TextLine(*why, 13, TextLine::Tone::error, this);
    refusal_->setObjectName(QStringLiteral("save-refusal"));
    refusal_->show();
  }
  remove_->setVisible(bool(s._sched0));
  save_->setEnabled(s.canSave());
  requestLayout();
  // Laid out now as well as on request, so that the jumpTo in runPendingRebuild meets the new
  // body's height.
  layoutChildren();
}

// The scroll view takes what the fixed bands and the refusal line leave. At a width of 480, w is
// 456: the header ends at 424 and the close button starts at 428.
void DeadlineDialog::layoutChildren() {
  const int w = width() - 24;
  header_->setGeometry(12, 12, w - 44, kHeader - 8);
  close_->setGeometry(width() - 12 - 40, 12, 40, 40);
  tabs_->setGeometry(12, 12 + kHeader, std::min(w, 260), kTabs - 8);
  if (openInGoogle_) openInGoogle_->setGeometry(12 + std::min(w, 260) + 8, 12 + kHeader, 40, kTabs - 8);
  const int footerTop = height() - kFooter;
  const int refusalH = refusal_ ? static_cast<TextLine*>(refusal_)->heightFor(w) : 0;
  if (refusal_) refusal_->setGeometry(12, footerTop - refusalH, w, refusalH);
  const int top = 12 + kHeader + kTabs;
  scroll_->setGeometry(0, top, width(), std::max(0, footerTop - refusalH - top));
  int y = 0;
  for (SectionCard* c : cards_) {
    const int h = c->heightFor(w);
    c->setGeometry(12, y, w, h);
    y += h + kGap;
  }
  // Drops the gap after the last card and leaves 4 pixels: cards of 100 and 60 bring y to 180 and
  // the body to 174.
  if (body_) body_->resize(width(), std::max(0, y - kGap + 4));
  shades_->setGeometry(scroll_->geometry());
  // A rebuild makes new sibling widgets, which Qt stacks on top, so the shades are brought forward
  // again on each layout.
  shades_->raise();
  updateShades();
  remove_->setGeometry(12, footerTop + 10, 130, 40);
  save_->setGeometry(width() - 12 - 100, footerTop + 10, 100, 40);
}

void DeadlineDialog::paintEvent(QPaintEvent* event) { ui::PopupCard::paintEvent(event); }

// Must be called right after the section's rows are added, as the section is taken to run from
// `first` to the card's present end. Without a focus no section matches and revealed_ stays null.
void DeadlineDialog::markRevealed(SectionCard* card, DeadlineFocus section, int first) {
  if (focus_ != section) return;
  card->markSection(first, card->rowCount());
  revealed_ = card;
}

void DeadlineDialog::updateShades() {
  const ui::ScrollMetrics m = scroll_->metrics();
  // Half a pixel of slack keeps a rounding remainder at either end from showing a shade.
  const bool top = m.pixels > 0.5;
  const bool bottom = m.maxExtent - m.pixels > 0.5;
  if (top == shadeTop_ && bottom == shadeBottom_) return;
  shadeTop_ = top;
  shadeBottom_ = bottom;
  static_cast<EdgeShades*>(shades_)->setShown(top, bottom);
}

// ---- opening ----

void DeadlineDialog::startOpening() {
  revealFocus();
  if (state_.needsCalendarDefaults()) uncaught::launch(loadDefaults());
  uncaught::launch(loadKnownLocations());
  if (state_.args().calendarCapable && state_._connected())
    uncaught::launch(CalendarSync::syncNow(state_.args().docId));
}

void DeadlineDialog::revealFocus() {
  if (focus_) uncaught::launch(reveal());
}

QCoro::Task<> DeadlineDialog::loadDefaults() {
  QPointer<DeadlineDialog> self(this);
  auto loading = CalendarSync::loadCalendarDefaults();
  co_await loading;
  if (self) self->rebuild();
}

QCoro::Task<> DeadlineDialog::loadKnownLocations() {
  QPointer<DeadlineDialog> self(this);
  // Kept in the coroutine's own frame, as the dialog and its state may be gone before the load
  // ends.
  const QString docId = state_.args().docId;
  try {
    auto loading = Repo::loadTasks(docId);
    const QList<TaskRow> rows = co_await loading;
    if (!self) co_return;
    QList<QHash<QString, QString>> fields;
    for (const TaskRow& row : rows) fields.push_back(row.fields);
    // No rebuild follows: _pickLocation passes on the list as it stands when the picker opens.
    self->state_._knownLocations = DeadlineDialogState::rankLocations(fields);
  } catch (const std::exception&) {
    // The suggestions stay as they were.
  }
}

// Waits a frame so that the rows have their places, scrolls if the section isn't wholly in view,
// then starts the glow. revealed_ is checked again after each wait, because a rebuild in between
// replaces the card.
QCoro::Task<> DeadlineDialog::reveal() {
  QPointer<DeadlineDialog> self(this);
  co_await ui::afterNextFrame();
  if (!self || !self->revealed_ || !self->isVisible()) co_return;
  // The section's box is relative to its card; adding the card's position gives body coordinates,
  // the ones the scroll offset counts in.
  const QRectF box = self->revealed_->sectionBox().translated(self->revealed_->pos());
  ui::ScrollView* scroll = self->scroll_;
  // With a 300-pixel view at offset 0, a section from 500 to 600 lies below the end, and centring
  // it means scrolling to 550 - 150 = 400.
  if (box.top() < scroll->pixels() || box.bottom() > scroll->pixels() + scroll->height()) {
    scroll->animateTo(box.center().y() - scroll->height() / 2.0, 280, ui::curves::easeOutCubic);
    // Lasts as long as the scroll animation, so the glow starts once the section has come to rest.
    co_await Clock::delay(280);
    if (!self || !self->revealed_ || !self->isVisible()) co_return;
  }
  self->revealed_->glow();
}

// ---- footer ----

void DeadlineDialog::_save() {
  if (!state_.canSave()) return;
  // A failed preparation leaves the dialog open and the answer empty; the rebuild shows the state
  // as it is then.
  if (!state_.prepareSave()) {
    rebuild();
    return;
  }
  *answer_ = state_._result(false);
  close(true);
}

// Asks first only if a linked event has guests and the user is its organizer; otherwise the
// removal goes straight to the answer.
QCoro::Task<> DeadlineDialog::_remove() {
  QPointer<DeadlineDialog> self(this);
  const DeadlineDialogState& s = state_;
  if (s.isEvent() && s._linked() && !s._gx.guests.isEmpty() && s._gx.isOrganizer(s._me())) {
    const ui::RouteFuture asked =
        ui::showDialog(this, QStringLiteral("Cancel this event?"),
                       QStringLiteral("Removing the date takes the event off Google Calendar, and its guests "
                                      "are told it was cancelled."),
                       {QStringLiteral("Keep"), QStringLiteral("Remove date")});
    const QVariant answer = co_await asked;
    // Only 1, the second button, goes on. An invalid answer converts to 0 and so counts as Keep.
    if (!self || answer.toInt() != 1 || !answer.isValid()) co_return;
  }
  self->state_._commitEmailSetting();
  *self->answer_ = self->state_._result(true);
  self->close(true);
}

// ---- actions of the sections ----

QCoro::Task<> DeadlineDialog::_pickRepeat(QString value) {
  QPointer<DeadlineDialog> self(this);
  if (value != u"custom") {
    update([value](DeadlineDialogState& s) { s._pickRepeatPreset(value); });
    co_return;
  }
  auto editing = deadline_dialog::showCustomRecurrence(this, state_.customStartRule(), state_._start());
  const std::optional<QString> rule = co_await editing;
  if (!self) co_return;
  if (rule)
    self->update([rule](DeadlineDialogState& s) { s._applyCustom(*rule); });
  else
    self->rebuild();  // the menu shows the choice in force again
}

QCoro::Task<> DeadlineDialog::_pickTimeZone() {
  QPointer<DeadlineDialog> self(this);
  auto picking = deadline_dialog::showTimeZonePicker(this, time_zones::allTimeZones(), state_._tz);
  const std::optional<QString> zone = co_await picking;
  if (!self || !zone) co_return;
  self->update([zone](DeadlineDialogState& s) { s.setTimeZone(*zone); });
}

QCoro::Task<> DeadlineDialog::_pickTime(bool end) {
  QPointer<DeadlineDialog> self(this);
  if (!timePicker) co_return;
  auto picking = timePicker(this, end ? state_._endTime : state_._startTime);
  const std::optional<QTime> time = co_await picking;
  if (!self || !time) co_return;
  // The start date is read when the time comes back, not when the picker opened, so picking 09:30
  // keeps whatever start date is set by then.
  self->update([end, time](DeadlineDialogState& s) {
    if (end)
      s._setEndTime(*time);
    else
      s._setStart(s._startDate, *time);
  });
}

QCoro::Task<> DeadlineDialog::_addReminder() {
  QPointer<DeadlineDialog> self(this);
  auto picking = deadline_dialog::pickReminder(this, state_.chooserEntries(std::nullopt), std::nullopt,
                                               state_._allDayRows(), state_._emailChoice());
  const std::optional<ReminderSpec> reminder = co_await picking;
  if (!self || !reminder) co_return;
  self->update([reminder](DeadlineDialogState& s) { s.addReminder(*reminder); });
}

QCoro::Task<> DeadlineDialog::_editReminder(qsizetype index) {
  QPointer<DeadlineDialog> self(this);
  const QList<ReminderSpec> rows = state_.reminderRows();
  if (index < 0 || index >= rows.size()) co_return;
  const ReminderSpec current = rows[index];
  auto picking = deadline_dialog::pickReminder(this, state_.chooserEntries(current), current,
                                               state_._allDayRows(), state_._emailChoice());
  const std::optional<ReminderSpec> reminder = co_await picking;
  if (!self || !reminder) co_return;
  self->update([index, reminder](DeadlineDialogState& s) { s._replaceReminder(index, *reminder); });
}

QCoro::Task<> DeadlineDialog::_pickLocation() {
  QPointer<DeadlineDialog> self(this);
  auto picking =
      location_picker::showLocationPicker(this, state_._location.trimmed(), state_._knownLocations);
  const std::optional<QString> location = co_await picking;
  // No value means cancelled and leaves the location alone, whereas an empty string is an answer
  // and reaches setLocation.
  if (!self || !location) co_return;
  self->update([location](DeadlineDialogState& s) { s.setLocation(*location); });
}

// ---- showing ----

namespace deadline_dialog {

QCoro::Task<std::optional<DeadlineResult>> showDeadlineDialog(QWidget* context, QString docId,
                                                              QHash<QString, QString> fields,
                                                              std::optional<DeadlineFocus> focus,
                                                              bool calendarCapable, QString taskId) {
  auto* dialog = new DeadlineDialog({docId, taskId, fields, calendarCapable}, focus);
  // Taken before the wait: the slot is shared, so it can still be read when the dialog itself is
  // gone.
  const std::shared_ptr<std::optional<DeadlineResult>> answer = dialog->answerSlot();
  const ui::RouteFuture closed = ui::openModalCard(context, dialog);
  const QRect window = context->window()->rect();
  const int width = std::min(DeadlineDialog::kMaxWidth, window.width() - 24);
  const int height = std::min(dialog->sizeHint().height(), window.height() - 24);
  // Centred, with the bottom edge 12 pixels above the window's. In a window of 400 by 800 a hint
  // of 600 gives a card of 376 by 600 at x = 12, y = 188; a hint above 776 is cut to that and the
  // body scrolls.
  dialog->setGeometry((window.width() - width) / 2, window.height() - 12 - height, width, height);
  dialog->startOpening();
  co_await closed;
  std::optional<DeadlineResult> result = *answer;
  co_return result;
}

}  // namespace deadline_dialog
