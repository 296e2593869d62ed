#include "screens/tasklist/display_cell.h"

#include <QMouseEvent>
#include <QPainter>

#include "kit/header_icons.h"
#include "screens/panes/location_picker.h"
#include "screens/tasklist/column_fitting.h"
#include "screens/tasklist/tasklist_screen.h"
#include "tasks/schedule.h"
#include "tasks/schedule_format.h"
#include "ui/theme.h"

namespace display_cell {

namespace {

QString dayAndTime(const QDateTime& time) { return ColumnFitting::dayAndTime(time); }

}  // namespace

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
    return schedule::describeRepeat(value, schedule ? schedule->due : QDateTime());
  }
  if (key == u"created") {
    const std::optional<QDateTime> created = TaskListScreenState::created(row.id);
    return created ? dayAndTime(created->toLocalTime()) : QString();
  }
  if (key == u"completed_date") {
    const std::optional<QDateTime> done = schedule::readIso(value);
    return done ? dayAndTime(done->toLocalTime()) : QString();
  }
  // The place before the first comma; its address shows in the picker.
  if (key == u"location") return location_picker::splitLocation(value).title;
  return value.trimmed().section(u'\n', 0, 0);
}

}  // namespace display_cell

namespace {

constexpr QRgb kCellLateRed = 0xFFE5484D;

}  // namespace

DisplayCell::DisplayCell(QString text, double fade, bool late, QWidget* parent)
    : ui::View(parent), text_(std::move(text)), fade_(fade), late_(late) {}

QSize DisplayCell::sizeHint() const { return {100, 20}; }

void DisplayCell::rebind(QString text, double fade, bool late) {
  if (text != text_) elidedWidth_ = -1;
  text_ = std::move(text);
  fade_ = fade;
  late_ = late;
  setRollup(false);
  setPlaceIcon(false);
  onClick_ = nullptr;
  unsetCursor();
  setObjectName(QString());
  pressed_ = false;
}

void DisplayCell::setRollup(bool rollup) {
  rollup_ = rollup;
  setToolTip(rollup ? QStringLiteral("Total of its sub-tasks") : QString());
  update();
}

void DisplayCell::setPlaceIcon(bool place) {
  place_ = place;
  update();
}

// The text shortened to the width, worked out again only when the width or the font changes: a row
// repaints on every frame of a scroll.
const QString& DisplayCell::elided(const QPainter& p, int width) {
  if (width != elidedWidth_ || p.font() != elidedFont_) {
    elidedWidth_ = width;
    elidedFont_ = p.font();
    elided_ = p.fontMetrics().elidedText(text_, Qt::ElideRight, width);
  }
  return elided_;
}

void DisplayCell::paintEvent(QPaintEvent*) {
  // A cell that opens a choice shows "—" for no value, so that it reads as something to click.
  if (text_.isEmpty() && !onClick_) return;
  QPainter p(this);
  if (rollup_) {
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = ui::Theme::of(this).colors.primary;
    tint.setAlphaF(float(0.12 * fade_));
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    QFont font = p.font();
    font.setPixelSize(15);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    QColor ink = ui::Theme::of(this).colors.onSurface;
    ink.setAlphaF(float(ink.alphaF() * fade_));
    p.setPen(ink);
    const QRect inner = rect().adjusted(4, 0, -4, 0);
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, elided(p, inner.width()));
    return;
  }
  if (text_.isEmpty()) {
    QFont font = p.font();
    font.setPixelSize(15);
    p.setFont(font);
    QColor ink = ui::Theme::of(this).colors.onSurface;
    ink.setAlphaF(float(0.4 * fade_));
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("—"));
    return;
  }
  if (place_) {
    p.setRenderHint(QPainter::Antialiasing);
    QColor pin = ui::Theme::of(this).colors.primary;
    pin.setAlphaF(float(pin.alphaF() * fade_));
    header_icons::paint(p, HeaderIcon::place, QRectF(0, (height() - 14) / 2.0, 14, 14), pin);
    QFont font = p.font();
    font.setPixelSize(15);
    p.setFont(font);
    QColor ink = ui::Theme::of(this).colors.onSurface;
    ink.setAlphaF(float(ink.alphaF() * fade_));
    p.setPen(ink);
    const QRect inner = rect().adjusted(18, 0, 0, 0);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, elided(p, inner.width()));
    return;
  }
  QFont font = p.font();
  font.setPixelSize(13);
  p.setFont(font);
  QColor ink = late_ ? QColor::fromRgba(kCellLateRed) : ui::Theme::of(this).colors.onSurface;
  ink.setAlphaF(float(ink.alphaF() * fade_));
  p.setPen(ink);
  const QString shown = elided(p, width());
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void DisplayCell::setOnClick(std::function<void()> onClick) {
  onClick_ = std::move(onClick);
  setCursor(onClick_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DisplayCell::mousePressEvent(QMouseEvent* event) {
  if (!onClick_ || event->button() != Qt::LeftButton) return ui::View::mousePressEvent(event);
  pressed_ = true;
  event->accept();
}

void DisplayCell::mouseReleaseEvent(QMouseEvent* event) {
  if (!std::exchange(pressed_, false) || !onClick_) return ui::View::mouseReleaseEvent(event);
  event->accept();
  if (rect().contains(event->position().toPoint())) onClick_();
}
