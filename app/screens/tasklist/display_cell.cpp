/*
 * Turns a task's field into a Look (text, pill, tint, badges, tooltip) and paints that Look in a
 * cell. lookOf picks a builder by column key; the builders read the row's fields and, where
 * needed, the shared Facts, and touch no widget. DisplayCell keeps the Look and draws it as a
 * total, a pill or plain text. Painting a pill also records where its badges lie, which the
 * tooltips later test against. rebind gives a cell a new Look and drops its click handler and
 * total state, so setOnClick and setRollup have to follow it.
 */
#include "screens/tasklist/display_cell.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "calendar/gcal_model.h"
#include "screens/panes/location_picker.h"
#include "screens/tasklist/column_fitting.h"
#include "screens/tasklist/model/task_rows.h"
#include "tasks/calendar_link.h"
#include "tasks/schedule.h"
#include "tasks/schedule_format.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr QRgb kWarningAmber = 0xFFB06000;
constexpr QRgb kRepeatPillTint = 0xFF60A5FA;

}  // namespace

namespace display_cell {

namespace {

QString dayAndTime(const QDateTime& time) { return ColumnFitting::dayAndTime(time); }

}  // namespace

// The plain text of a field, empty when there is nothing to show. lookOf falls back on it for keys
// that have no builder of their own.
QString textOf(const TaskRow& row, const QString& key) {
  const QString value = row.fields.value(key);
  if (key == u"deadline") {
    const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(row.fields);
    return schedule ? schedule_format::scheduleLabel(*schedule) : QString();
  }
  if (key == u"reminder") {
    const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(row.fields);
    if (!schedule || value.isEmpty()) return QString();
    return schedule_format::remindersSummary(value, schedule->allDay);
  }
  if (key == u"repeat") {
    const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(row.fields);
    if (value.isEmpty()) return QString();
    // A repeat rule without a readable schedule is still described, with an invalid date as its
    // anchor.
    return schedule::describeRepeat(value, schedule ? schedule->due : QDateTime());
  }
  if (key == u"created") {
    // The creation time comes from the task's id, not from a field.
    const std::optional<QDateTime> created = TaskRows::created(row.id);
    return created ? dayAndTime(created->toLocalTime()) : QString();
  }
  if (key == u"completed_date") {
    const std::optional<QDateTime> done = schedule::readIso(value);
    return done ? dayAndTime(done->toLocalTime()) : QString();
  }
  // The place before the first comma; its address shows in the picker.
  if (key == u"location") return location_picker::splitLocation(value).title;
  // Trimming comes first, so leading blank lines don't hide the text: "\nBuy milk\nand eggs" gives
  // "Buy milk".
  return value.trimmed().section(u'\n', 0, 0);
}

namespace {

Look dash(double textSize, bool viewOnly) {
  Look look;
  look.text = viewOnly ? QString() : QStringLiteral("—");
  look.textSize = textSize;
  look.inkAlpha = 0.4;
  return look;
}

// A repeat is described from the start of its series when that is known, otherwise from the
// current due date.
QDateTime seriesAnchor(const TaskSchedule& schedule) {
  return schedule.seriesStart.isValid() ? schedule.seriesStart : schedule.due;
}

Badge calendarBadge(const TaskRow& row, bool birthday, const Facts& facts) {
  const QString service = QStringLiteral("Google Calendar");
  // Issues are keyed by document and task, as in "doc/row". A recorded issue replaces the usual
  // event or cake badge, and its text ends the tooltip.
  const auto issue = facts.issues.constFind(facts.docId + u'/' + row.id);
  if (issue != facts.issues.constEnd())
    return {icons::syncProblem, BadgeInk::amber,
            service + QStringLiteral(" didn't take the last change: ") + *issue};
  return {birthday ? icons::cake : icons::event, BadgeInk::primary, QStringLiteral("In ") + service};
}

}  // namespace

// The match is exact, capitals included: "Done" has a colour, "done" has none and gets the neutral
// pill.
std::optional<QColor> choiceColour(const QString& value) {
  static const QHash<QString, QRgb> colours = {
      {QStringLiteral("Not started"), 0xFF8A94A6}, {QStringLiteral("In progress"), 0xFF3B8EEA},
      {QStringLiteral("Done"), 0xFF2FA36B},        {QStringLiteral("Blocked"), 0xFFE5534B},
      {QStringLiteral("XS"), 0xFF2FA36B},          {QStringLiteral("S"), 0xFF7CB342},
      {QStringLiteral("M"), 0xFFDAA227},           {QStringLiteral("L"), 0xFFF08C3A},
      {QStringLiteral("XL"), 0xFFE5534B},
  };
  const auto found = colours.constFind(value);
  if (found == colours.constEnd()) return std::nullopt;
  return QColor::fromRgba(*found);
}

// Serves the deadline and the completion date. Only the deadline reads a schedule, so lateness,
// the overlap warning and the repeat badge can't appear on a completion date.
Look dateLook(const TaskRow& row, const QString& key, const Facts& facts) {
  const std::optional<QDateTime> date = schedule::readIso(row.fields.value(key));
  // A missing and an unreadable date look the same: "Set…" in the dash's faint ink, or nothing
  // when only viewing.
  if (!date) {
    Look look = dash(13, facts.viewOnly);
    if (!facts.viewOnly) look.text = QStringLiteral("Set…");
    return look;
  }
  const std::optional<TaskSchedule> schedule =
      key == u"deadline" ? TaskSchedule::fromFields(row.fields) : std::nullopt;
  const bool late = schedule && !row.completed && schedule->overdue(facts.now);
  // A missing gcalOn is passed as no value, distinct from a stored empty one, together with the
  // default from the facts.
  const auto gcalOn = row.fields.constFind(QStringLiteral("gcalOn"));
  const bool linked = key == u"deadline" &&
                      calendar_link::taskLinkEnabled(
                          gcalOn == row.fields.constEnd() ? std::nullopt : std::optional<QString>(*gcalOn),
                          facts.calendarDefault);
  const bool birthday = SchedKind::of(row.fields) == u"bday";
  // gcalX is parsed only for a linked task that is no birthday; data left on other tasks is not
  // read.
  const GcalExtras extras = linked && !birthday ? GcalExtras::parse(row.fields.value(QStringLiteral("gcalX")))
                                                : GcalExtras::defaults();
  Look look;
  look.pill = true;
  look.text =
      schedule ? schedule_format::scheduleLabel(*schedule) : ColumnFitting::dayAndTime(date->toLocalTime());
  if (late) look.tint = facts.lateRed;
  // Only one of these three badges shows. The overlap warning outranks the calendar badge, which
  // outranks the birthday; a completed task skips the warning and takes the next that fits.
  if (!row.completed && schedule && schedule->selfOverlap())
    look.badges.push_back(
        {icons::warning, BadgeInk::amber, QStringLiteral("Lasts longer than it repeats — tap to fix")});
  else if (linked)
    look.badges.push_back(calendarBadge(row, birthday, facts));
  else if (birthday)
    look.badges.push_back({icons::cake, BadgeInk::muted, QStringLiteral("Birthday")});
  if (schedule && schedule->recurrence && !birthday)
    look.badges.push_back({icons::repeat, BadgeInk::muted,
                           schedule::describeRepeat(schedule->repeat, seriesAnchor(*schedule))});
  if (const qsizetype guests = extras.guests.size())
    look.badges.push_back(
        {icons::group, BadgeInk::muted,
         QString::number(guests) + (guests == 1 ? QStringLiteral(" guest") : QStringLiteral(" guests"))});
  if (extras.meet) look.badges.push_back({icons::videoCall, BadgeInk::muted, QStringLiteral("Video call")});
  return look;
}

// The repeat or reminder summary in one of three forms: a pill when there is text, a dash when
// there is none, or an italic hint when a blocker keeps the field from being set.
Look summaryLook(const TaskRow& row, const QString& key, const Facts& facts) {
  const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(row.fields);
  QString text;
  if (key == u"repeat") {
    // Falls back step by step: the series' anchor, the raw deadline, then the current time, so a
    // repeat without a full schedule still gets a description.
    const QDateTime anchor =
        schedule ? seriesAnchor(*schedule)
                 : schedule::readIso(row.fields.value(QStringLiteral("deadline"))).value_or(facts.now);
    text = schedule::describeRepeat(row.fields.value(key), anchor);
  } else {
    text = schedule_format::remindersSummary(row.fields.value(key),
                                             row.fields.value(QStringLiteral("allDay")) == u"1");
  }
  const bool blocked = facts.blocker.has_value();
  Look look;
  if (!text.isEmpty()) {
    look.pill = true;
    look.text = text;
    if (key == u"repeat") look.tint = QColor::fromRgba(kRepeatPillTint);
    // Multiplies with the cell's own fade: a cell at 0.5 draws this pill at 0.2.
    if (blocked) look.extraFade = 0.4;
  } else if (!blocked || facts.viewOnly) {
    look = dash(13, facts.viewOnly);
  } else {
    look.text = schedule ? QStringLiteral("Schedule hidden") : QStringLiteral("Set schedule first");
    look.textSize = 12.5;
    look.inkAlpha = 0.38;
    look.italic = true;
  }
  if (blocked && !facts.viewOnly) look.tooltip = *facts.blocker;
  return look;
}

Look choiceLook(const TaskRow& row, const QString& key) {
  const QString value = row.fields.value(key);
  if (value.isEmpty()) return dash(15, false);
  Look look;
  look.pill = true;
  look.text = value;
  look.tint = choiceColour(value);
  return look;
}

Look locationLook(const TaskRow& row, bool viewOnly) {
  // Trimmed before the test, so a location of spaces alone counts as empty.
  const QString location = row.fields.value(QStringLiteral("location")).trimmed();
  if (location.isEmpty()) return dash(15, viewOnly);
  Look look;
  look.text = location_picker::splitLocation(location).title;
  look.textSize = 15;
  look.place = true;
  return look;
}

Look createdLook(const TaskRow& row) {
  const std::optional<QDateTime> created = TaskRows::created(row.id);
  if (!created) return dash(13, false);
  Look look;
  look.text = dayAndTime(created->toLocalTime());
  look.inkAlpha = 0.7;
  return look;
}

Look lookOf(const TaskRow& row, const QString& key, const Facts& facts) {
  if (key == u"deadline" || key == u"completed_date") return dateLook(row, key, facts);
  if (key == u"reminder" || key == u"repeat") return summaryLook(row, key, facts);
  if (key == u"status" || key == u"effort") return choiceLook(row, key);
  if (key == u"location") return locationLook(row, facts.viewOnly);
  if (key == u"created") return createdLook(row);
  Look look;
  look.text = textOf(row, key);
  return look;
}

// The tint's own alpha scales the background: an opaque tint gives 0.14 in the light theme, a
// half-transparent one 0.07. The fade is applied last, to background and text alike.
PillColours pillColours(const QColor& onSurface, const std::optional<QColor>& tint, bool dark, double fade) {
  PillColours c;
  if (tint) {
    c.background = ui::withAlpha(*tint, (dark ? 0.18 : 0.14) * tint->alphaF());
    c.text = ui::mix(*tint, dark ? QColor(Qt::white) : QColor(Qt::black), 0.35);
  } else {
    c.background = ui::withAlpha(onSurface, 0.08);
    c.text = ui::withAlpha(onSurface, 0.85);
  }
  c.background = ui::withOpacity(c.background, fade);
  c.text = ui::withOpacity(c.text, fade);
  return c;
}

}  // namespace display_cell

namespace {

constexpr double kBadge = 12;
constexpr double kBadgeGap = 4;
constexpr double kPillPadX = 9;
constexpr double kPillPadY = 3;

// A font of a size in pixels that may hold a fraction.
QFont sized(QFont font, double pixels) {
  // Points hold fractions where setPixelSize takes only whole numbers. At 96 dots per inch a pixel
  // is 0.75 points, so 12.5 px becomes 9.375.
  font.setPointSizeF(pixels * 0.75);
  return font;
}

}  // namespace

DisplayCell::DisplayCell(display_cell::Look look, double fade, QWidget* parent)
    : ui::View(parent), look_(std::move(look)), fade_(fade) {
  takeTooltip();
}

// The look's own tooltip shows after the cell's wait on the app's clock; a total's and a badge's keep
// Qt's.
void DisplayCell::takeTooltip() {
  setToolTip(look_.tooltip);
  // One HoverTip serves the cell for good: its callback reads look_ when asked, so a later rebind
  // needs no new one.
  if (look_.tooltip.isEmpty() || hoverTip_) return;
  hoverTip_ = new ui::HoverTip(this, kTipWaitMs, [this](QPoint at) {
    if (rollup_) return QString();
    // The margins round a badge must match those in event(), or a point near its edge could get
    // two tooltips or none.
    for (const QRectF& box : badgeBoxes_)
      if (box.adjusted(-2, -4, 2, 4).contains(at)) return QString();
    return look_.tooltip;
  });
}

QSize DisplayCell::sizeHint() const { return {100, 22}; }

void DisplayCell::rebind(display_cell::Look look, double fade) {
  // Has to compare before look_ is replaced. elided() checks only width and font, so without this
  // mark a reused cell would go on showing the old text.
  if (look.text != look_.text) elidedWidth_ = -1;
  look_ = std::move(look);
  fade_ = fade;
  rollup_ = false;
  takeTooltip();
  onClick_ = nullptr;
  unsetCursor();
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QString());
  pressed_ = false;
  // The boxes belong to the old Look's badges; the next paintPill fills them again.
  badgeBoxes_.clear();
  update();
}

void DisplayCell::setRollup(bool rollup) {
  rollup_ = rollup;
  setToolTip(rollup ? QStringLiteral("Total of its sub-tasks") : look_.tooltip);
  update();
}

// The text shortened to the width, worked out again only when the width or the font changes: a row
// repaints on every frame of a scroll.
const QString& DisplayCell::elided(const QPainter& p, int width) {
  // The font is the painter's, so callers must set it before they call.
  if (width != elidedWidth_ || p.font() != elidedFont_) {
    elidedWidth_ = width;
    elidedFont_ = p.font();
    elided_ = p.fontMetrics().elidedText(look_.text, Qt::ElideRight, width);
  }
  return elided_;
}

QColor DisplayCell::badgeInk(display_cell::BadgeInk ink) const {
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  const double fade = fade_ * look_.extraFade;
  switch (ink) {
    case display_cell::BadgeInk::amber:
      return ui::withOpacity(QColor::fromRgba(kWarningAmber), fade);
    case display_cell::BadgeInk::primary:
      return ui::withOpacity(colors.primary, fade);
    case display_cell::BadgeInk::muted:
      break;
  }
  return ui::withOpacity(ui::withAlpha(colors.onSurface, 0.5 * colors.onSurface.alphaF()), fade);
}

void DisplayCell::paintEvent(QPaintEvent*) {
  const bool ring = hasFocus();
  // An empty cell costs no painter at all, but one with the focus must still show its ring.
  if (look_.text.isEmpty() && look_.badges.isEmpty() && !ring) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (ring) paintFocusRing(p);
  if (rollup_)
    paintRollup(p);
  else if (look_.pill)
    paintPill(p);
  else
    paintText(p);
}

// Where the keys stand: a ring of primary round the cell.
void DisplayCell::paintFocusRing(QPainter& p) {
  p.setPen(QPen(ui::Theme::of(this).colors.primary, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

void DisplayCell::paintRollup(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(ui::Theme::of(this).colors.primary, 0.12 * fade_));
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  QFont font = ui::fontOf(this, 15, QFont::Bold);
  p.setFont(font);
  p.setPen(ui::withOpacity(ui::Theme::of(this).colors.onSurface, fade_));
  const QRect inner = rect().adjusted(4, 0, -4, 0);
  p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, elided(p, inner.width()));
}

// A fully rounded label as wide as its badges and text, at the left of the cell.
void DisplayCell::paintPill(QPainter& p) {
  const ui::Theme& theme = ui::Theme::of(this);
  const display_cell::PillColours colours =
      display_cell::pillColours(theme.colors.onSurface, look_.tint, theme.dark, fade_ * look_.extraFade);
  const QFont font = sized(ui::fontOf(this, 12.5, QFont::DemiBold), 12.5);
  // Each badge takes 12 px and a gap of 4. In a cell 100 px wide, two badges take 32 and the
  // padding 18, which leaves 50 for the text.
  const double lead = look_.badges.size() * (kBadge + kBadgeGap);
  const double room = std::max(0.0, width() - 2 * kPillPadX - lead);
  pillText_.set(look_.text, font, std::floor(room));
  const double textW = std::min(room, pillText_.width());
  // Text of 12.5 px gives a line of 15 and, with padding, a pill 21 px high, or less in a lower
  // cell.
  const double h = std::min(double(height()), std::ceil(12.5 * 1.2) + 2 * kPillPadY);
  const QRectF pill(0, (height() - h) / 2, std::min(double(width()), 2 * kPillPadX + lead + textW), h);
  p.setPen(Qt::NoPen);
  p.setBrush(colours.background);
  p.drawRoundedRect(pill, h / 2, h / 2);
  double x = kPillPadX;
  // Rebuilt on each paint in the order of look_.badges, since event() pairs box and badge by
  // index.
  badgeBoxes_.clear();
  for (const display_cell::Badge& badge : look_.badges) {
    const QRectF box(x, (height() - kBadge) / 2, kBadge, kBadge);
    icons::paint(p, badge.glyph, box, badgeInk(badge.ink));
    badgeBoxes_.push_back(box);
    x += kBadge + kBadgeGap;
  }
  p.setFont(font);
  p.setPen(colours.text);
  pillText_.draw(p, QRectF(x, pill.top(), textW + 1, h), Qt::AlignLeft | Qt::AlignVCenter);
}

void DisplayCell::paintText(QPainter& p) {
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  double left = 0;
  if (look_.place) {
    icons::paint(p, icons::place, QRectF(0, (height() - 14) / 2.0, 14, 14),
                 ui::withOpacity(colors.primary, fade_));
    // The 14 px icon and a gap of 4.
    left = 18;
  }
  QFont font = sized(ui::fontOf(this, look_.textSize), look_.textSize);
  font.setItalic(look_.italic);
  p.setFont(font);
  p.setPen(
      ui::withOpacity(ui::withAlpha(colors.onSurface, look_.inkAlpha * colors.onSurface.alphaF()), fade_));
  const QRect inner = rect().adjusted(int(left), 0, 0, 0);
  p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, elided(p, inner.width()));
}

bool DisplayCell::event(QEvent* event) {
  // A total skips the badges and goes to the base class, which has the tooltip set by setRollup.
  if (event->type() == QEvent::ToolTip && !rollup_) {
    // A badge names itself; elsewhere the cell's own tooltip shows.
    const auto* help = static_cast<QHelpEvent*>(event);
    for (qsizetype i = 0; i < badgeBoxes_.size() && i < look_.badges.size(); ++i) {
      if (badgeBoxes_[i].adjusted(-2, -4, 2, 4).contains(help->pos())) {
        QToolTip::showText(help->globalPos(), look_.badges[i].tooltip, this);
        return true;
      }
    }
    // With no tooltip of its own the cell hides one left from a badge, and ignoring the event lets
    // Qt offer it to the parent.
    if (look_.tooltip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
  }
  return ui::View::event(event);
}

// An empty function undoes the click: arrow cursor, and no stop for the Tab key.
void DisplayCell::setOnClick(std::function<void()> onClick) {
  onClick_ = std::move(onClick);
  setCursor(onClick_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(onClick_ ? Qt::TabFocus : Qt::NoFocus);
}

void DisplayCell::keyPressEvent(QKeyEvent* event) {
  const bool opens =
      event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  // The Enter key of the number pad carries KeypadModifier, so that one is let through; Ctrl+Enter
  // and the like go to the base class.
  if (!onClick_ || !opens || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return ui::View::keyPressEvent(event);
  event->accept();
  onClick_();
}

void DisplayCell::focusInEvent(QFocusEvent* event) {
  ui::View::focusInEvent(event);
  // The ring is drawn from hasFocus(), so gaining or losing the focus needs a repaint.
  update();
}

void DisplayCell::focusOutEvent(QFocusEvent* event) {
  ui::View::focusOutEvent(event);
  update();
}

void DisplayCell::mousePressEvent(QMouseEvent* event) {
  if (!onClick_ || event->button() != Qt::LeftButton) return ui::View::mousePressEvent(event);
  pressed_ = true;
  event->accept();
}

void DisplayCell::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is cleared whatever follows. A release counts only after a press on this cell, and a
  // rebind in between clears it, so the click can't land on the new row.
  if (!std::exchange(pressed_, false) || !onClick_) return ui::View::mouseReleaseEvent(event);
  event->accept();
  // Letting go outside the cell cancels the click.
  if (rect().contains(event->position().toPoint())) onClick_();
}
