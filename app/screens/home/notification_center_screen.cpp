/*
 * Shows task notifications as cards on two tabs, Due and Upcoming, and opens the task list behind
 * a card or behind a pending notification tap. Free functions first turn an entry's body and times
 * into labels, end texts and colours; the cards then sit in swipe wrappers inside one column that
 * stacks them by heightForWidth. The screen keeps little state of its own: search, data changes,
 * the clock setting and a 30-second timer lead to rebuild() or rebuildTabs(), which replace
 * widgets instead of editing them. The look-ahead dialog closes with an amount and a unit, which
 * the screen stores before it rebuilds. Work that waits runs in coroutines, which check through a
 * QPointer that their widget still lives.
 */
#include "screens/home/notification_center_screen.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QRegularExpressionValidator>
#include <QtGui/QTextLayout>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/glass_buttons.h"
#include "kit/page_card.h"
#include "kit/page_header_bar.h"
#include "kit/page_search.h"
#include "kit/tile_buttons.h"
#include "platform/prefs_io.h"
#include "screens/home/home_app_bar.h"
#include "screens/home/tile_dialogs.h"
#include "screens/panes/open_doc.h"
#include "tasks/clock_format.h"
#include "tasks/schedule.h"
#include "theme/theme_controller.h"
#include "ui/controls.h"
#include "ui/drag_gestures.h"
#include "ui/icons.h"
#include "ui/pointer_router.h"
#include "ui/pressable.h"
#include "ui/scroll_view.h"
#include "ui/tap_gestures.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

// English short names, as the centre's texts use them.
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// _allDayOf() also reads this table backwards to turn a month name in a body into its number, so
// the spelling has to match the bodies as well as the labels.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one. The date must be valid:
// an invalid one gives 0 and so an index of -1; month() has the same condition.
QString weekday(const QDate& d) { return QString::fromLatin1(kWeekdays[d.dayOfWeek() - 1]); }
QString month(const QDate& d) { return QString::fromLatin1(kMonths[d.month() - 1]); }

QString clockOf(qint64 ms) { return clock_format::fmtClock(QDateTime::fromMSecsSinceEpoch(ms).time()); }

}  // namespace

namespace notification_center_screen {

// The end of the look-ahead window. Days are added as blocks of 24 hours, so the clock reading can
// shift by an hour over a daylight saving change. Months keep the hour and minute, drop the
// seconds and shorten the day to fit: 31 January 2025 plus one month gives 28 February 2025.
QDateTime upcomingUntil(const QDateTime& now, const NotifHorizon& window) {
  if (window.unit == u"d") return now.addSecs(qint64(window.count) * 24 * 3600);
  // The month counts from zero here so that division and remainder carry into the year. November
  // 2025 plus 3 gives 10 + 3 = 13, which is one year on and month 13 % 12 + 1 = 2, February 2026.
  const int m0 = now.date().month() - 1 + window.count;
  const int year = now.date().year() + m0 / 12;
  const int monthNo = m0 % 12 + 1;
  const int day = std::min(now.date().day(), QDate(year, monthNo, 1).daysInMonth());
  return schedule::localDateTime(QDate(year, monthNo, day), now.time().hour(), now.time().minute());
}

// Each step rounds down: 90 minutes read "1h ago" and 47 hours "1d ago". A time still ahead of now
// counts as zero minutes and reads "just now".
QString _relTime(qint64 atMs, qint64 nowMs) {
  const qint64 minutes = std::max<qint64>(0, nowMs - atMs) / 60'000;
  if (minutes < 1) return QStringLiteral("just now");
  if (minutes < 60) return QStringLiteral("%1m ago").arg(minutes);
  if (minutes / 60 < 24) return QStringLiteral("%1h ago").arg(minutes / 60);
  return QStringLiteral("%1d ago").arg(minutes / 1440);
}

// The text follows "in the" in the empty Upcoming message. One day gives "next day", 12 months
// give "next 12 months"; a unit other than "d" is worded as months.
QString _horizonLabel(const NotifHorizon& window) {
  const QString word = window.unit == u"d" ? QStringLiteral("day") : QStringLiteral("month");
  if (window.count == 1) return QStringLiteral("next ") + word;
  return QStringLiteral("next %1 %2s").arg(window.count).arg(word);
}

// Counts calendar days, not spans of 24 hours: seen at 23:50, a time at 00:10 is already
// "Tomorrow". Other days read like "Mon, Mar 3", with the year added only when it differs from the
// current one.
QString _dayLabel(const QDateTime& t, const QDateTime& now) {
  const qint64 days = now.date().daysTo(t.date());
  if (days == 0) return QStringLiteral("Today");
  if (days == -1) return QStringLiteral("Yesterday");
  if (days == 1) return QStringLiteral("Tomorrow");
  QString out =
      weekday(t.date()) + QStringLiteral(", ") + month(t.date()) + u' ' + QString::number(t.date().day());
  if (t.date().year() != now.date().year()) out += QStringLiteral(", ") + QString::number(t.date().year());
  return out;
}

// The moment the task is due or starts. A reminder's atMs lies before that moment, and the lead is
// found only in its body, so "Due in 30m" adds 30 * 60,000 = 1,800,000 ms. Other kinds, and
// reminder bodies without such a lead, give atMs unchanged.
qint64 _dueMs(const NotificationEntry& entry) {
  static const QRegularExpression ahead(QStringLiteral("(?:Due|Starts) in (\\d+)([mhd])"));
  if (entry.kind != u"reminder") return entry.atMs;
  const QRegularExpressionMatch match = ahead.match(entry.body);
  if (!match.hasMatch()) return entry.atMs;
  const qint64 unit = match.captured(2) == u"d" ? 86'400'000 : match.captured(2) == u"h" ? 3'600'000 : 60'000;
  return entry.atMs + match.captured(1).toLongLong() * unit;
}

// An all-day body is shown as it stands because it has no clock time to work out. Otherwise the
// wording follows the body: "Starts in 2h" on an entry from 09:00 today becomes "Starts Today at"
// followed by the clock text for 11:00.
QString _dueText(const NotificationEntry& entry, const QDateTime& now) {
  if (entry.body.startsWith(u"All day")) return entry.body;
  const QDateTime due = QDateTime::fromMSecsSinceEpoch(_dueMs(entry));
  return (entry.body.startsWith(u"Start") ? QStringLiteral("Starts") : QStringLiteral("Due")) + u' ' +
         _dayLabel(due, now) + QStringLiteral(" at ") + clockOf(_dueMs(entry));
}

// Finds the date at the end of an all-day body, such as "1 Jan". The body names no year, so the
// years before, of and after the entry are tried and the nearest date wins. For an entry of 31
// December 2025 the candidates fall in 2024, 2025 and 2026, and 1 January 2026 is one day away.
std::optional<QDate> _allDayOf(const NotificationEntry& entry) {
  static const QRegularExpression tail(QStringLiteral("(\\d{1,2}) ([A-Z][a-z]{2})$"));
  const QRegularExpressionMatch match = tail.match(entry.body);
  if (!match.hasMatch()) return std::nullopt;
  int monthNo = 0;
  for (int i = 0; i < 12; ++i)
    if (match.captured(2) == QLatin1String(kMonths[i])) monthNo = i + 1;
  if (monthNo == 0) return std::nullopt;
  const int day = match.captured(1).toInt();
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(entry.atMs);
  std::optional<QDate> best;
  qint64 bestDistance = 0;
  for (const int year : {at.date().year() - 1, at.date().year(), at.date().year() + 1}) {
    const QDate date(year, monthNo, day);
    // 29 February exists only in leap years, so some candidates drop out; if all three do, the
    // result is empty.
    if (!date.isValid()) continue;
    const qint64 distance = std::abs(schedule::localDateTime(date).toMSecsSinceEpoch() - entry.atMs);
    if (!best || distance < bestDistance) best = date, bestDistance = distance;
  }
  return best;
}

// The end comes from the task's live schedule, not from the entry, so it follows later edits of
// the task. Without a ready repo, a readable schedule or an end in it there is no end text, and
// the card leaves that part out.
std::optional<QString> _endText(const NotificationEntry& entry, const QDateTime& now) {
  if (!Repo::ready.value()) return std::nullopt;
  QHash<QString, QString> fields;
  for (const auto& [key, value] : Repo::liveTaskSchedule(entry.docId, entry.taskId))
    fields.insert(key, value);
  const std::optional<TaskSchedule> schedule = TaskSchedule::fromFields(fields);
  if (!schedule || !schedule->hasEnd()) return std::nullopt;
  if (schedule->allDay) {
    const std::optional<QDate> date = _allDayOf(entry);
    if (!date) return std::nullopt;
    // The duration is in minutes and the first day counts as one of the days. 4320 minutes are 3
    // days, so the end is the date plus 2; a missing duration, or one under a day, ends on the
    // same day.
    const int days = schedule->dur.value_or(1440) / 1440;
    const QDate end = date->addDays(std::max(days, 1) - 1);
    return QStringLiteral("Ends ") + weekday(end) + u' ' + QString::number(end.day()) + u' ' + month(end);
  }
  // A timed task names its end only next to a start, since _dueMs() then gives the start from
  // which endOf() counts.
  if (!entry.body.startsWith(u"Start")) return std::nullopt;
  const QDateTime end = schedule->endOf(QDateTime::fromMSecsSinceEpoch(_dueMs(entry)));
  return QStringLiteral("Ends ") + _dayLabel(end, now) + QStringLiteral(" at ") +
         clock_format::fmtClock(end.time());
}

// Builds both looks, read and unread, once per filled list. The lucid theme uses white ink and
// gradients without a fill; the others use a hairline and a flat fill, with the unread fill tinted
// by the primary colour.
CardStyle _cardStyleFor(AppThemeKey key, const ui::Theme& theme) {
  CardStyle style;
  style.key = key;
  style.blurs = ResultBox::blurs(key);
  if (key == AppThemeKey::lucid) {
    // The colours are paired by position with four fixed stops, so a list must not hold more than
    // four. Their alpha sits in the top byte, as fromRgba() expects.
    const auto gradient = [](std::initializer_list<quint32> argb) {
      ui::LinearGradient g;
      const double stops[] = {0, 0.4, 0.75, 1};
      int i = 0;
      for (const quint32 c : argb) g.stops.push_back({stops[i++], QColor::fromRgba(c)});
      return g;
    };
    style.ink = Qt::white;
    style.read = {QColor(255, 255, 255, int(0.12 * 255)), std::nullopt,
                  gradient({0x24000000, 0x38000000, 0x3D000000, 0x2E000000})};
    style.unread = {QColor(255, 255, 255, int(0.30 * 255)), std::nullopt,
                    gradient({0x5CFFFFFF, 0x3DFFFFFF, 0x2EFFFFFF, 0x47FFFFFF})};
    return style;
  }
  const bool dark = theme.dark;
  const GlimmerStyle* glimmer = GlimmerStyle::of(theme);
  style.ink = glimmer ? glimmer->text : dark ? QColor(Qt::white) : QColor::fromRgba(0xDD000000);
  style.read = {ResultBox::hairline(theme), ResultBox::veil(theme), std::nullopt};
  QColor primary = theme.colors.primary;
  QColor hair = primary;
  hair.setAlphaF(0.45f);
  // The tint laid over the base, mixed by hand: the base is opaque or the veil.
  const QColor base = dark ? ResultBox::veil(theme) : QColor(255, 255, 255, int(0.92 * 255));
  // The tint is the share of the primary colour in each channel. In a light theme a base channel
  // of 255 and a primary channel of 55 give 255 * 0.9 + 55 * 0.1 = 235.
  const double tint = dark ? 0.16 : 0.10;
  const auto mix = [tint](int a, int b) { return int(std::lround(a * (1 - tint) + b * tint)); };
  QColor fill(mix(base.red(), primary.red()), mix(base.green(), primary.green()),
              mix(base.blue(), primary.blue()));
  // This is the usual alpha of one layer over another: a base at 0.92 under a tint of 0.10 ends
  // near 0.93, and an opaque base stays opaque.
  fill.setAlphaF(float(base.alphaF() + tint * (1 - base.alphaF())));
  style.unread = {hair, fill, std::nullopt};
  return style;
}

// Negative values point left, towards Upcoming. A fling faster than 300 is judged by its direction
// alone, a slower swipe by a distance of more than 60. On Due, a drag of -80 that ends with a
// velocity of 500 to the right therefore stays on Due.
int _tabAfterSwipe(int tab, double velocity, double distance) {
  const bool slow = std::abs(velocity) <= 300;
  if (tab == 0 && (velocity < -300 || (slow && distance < -60))) return 1;
  if (tab == 1 && (velocity > 300 || (slow && distance > 60))) return 0;
  return tab;
}

// Where a released card comes to rest. A fling faster than 400 against the open side closes it,
// and one outwards opens it fully however small dx is. With dx at 40, a velocity of -500 gives 0.
// A slower release opens only past half the panel's width.
double _revealRest(double dx, double velocity) {
  if (std::abs(velocity) > 400) {
    const bool against = (velocity > 0 && dx < 0) || (velocity < 0 && dx > 0);
    if (dx != 0 && against) return 0;
    return velocity > 0 ? SwipeToReveal::kPanel : -SwipeToReveal::kPanel;
  }
  if (std::abs(dx) > SwipeToReveal::kPanel / 2)
    return dx > 0 ? SwipeToReveal::kPanel : -SwipeToReveal::kPanel;
  return 0;
}

}  // namespace notification_center_screen

using namespace notification_center_screen;

// ---- the card ----

namespace {

constexpr double kIcon = 20;
// Width of the right column with the time, the unread dot and the chevron.
// NotificationCard::layoutChildren() writes the same width as 52, so both have to change together.
constexpr double kRight = 52;

// Whether a text needs more than one line of width w.
bool overflows(const QString& text, const QFont& font, double w) {
  return QFontMetricsF(font).horizontalAdvance(text) > w;
}

class ChevronButton : public ui::Button {
 public:
  static constexpr qint64 kTurnMs = 340;
  ChevronButton(QColor color, QWidget* parent) : Button(Variant::Text, {}, {}, parent), color_(color) {
    setToolTip(QStringLiteral("Show more"));
    watch(turn_);
    setIconPainter([this](QPainter& p, const QRectF& box, const QColor& ink) {
      p.save();
      // Moving the origin to the middle of the box makes the chevron turn in place.
      p.translate(box.center());
      p.rotate(180 * turn_.value());
      QPen pen(ink, 1.8);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.drawPolyline(QPolygonF({QPointF(-4.5, -2), QPointF(0, 2.5), QPointF(4.5, -2)}));
      p.restore();
    });
  }
  // Turns half a turn while expanded, over 340 ms.
  void setTurned(bool turned) { turn_.animateTo(turned ? 1 : 0, kTurnMs, ui::curves::easeOutCubic); }
  // 0 pointing down, 1 turned half a turn.
  double turn() const { return turn_.value(); }

 protected:
  // The chevron alone in its colour, with no state layer.
  std::optional<ui::ButtonStyle> ownStyle() const override {
    ui::ButtonStyle s;
    s.foreground = color_;
    s.stateLayer = 0;
    s.iconSize = 10;
    return s;
  }

 private:
  QColor color_;
  ui::AnimationController turn_{kTurnMs};
};

}  // namespace

// The card's row: icon, texts and the right column, painted.
class NotificationCard::Content : public ui::View {
 public:
  // Holds a reference to the card and reads its fields at each paint, so a change of the card's
  // state needs only an update() here, but the content must not outlive the card.
  explicit Content(NotificationCard& card) : card_(card) { setAttribute(Qt::WA_TranslucentBackground); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const NotificationEntry& e = card_.entry_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = card_.style_.ink;
    icons::paint(p, e.kind == u"deadline" ? icons::eventBusy : icons::bell, QRectF(0, 0, kIcon, kIcon),
                 e.read ? ui::withOpacity(ink, 0.7) : card_.accent_);
    const double textLeft = kIcon + 12;
    // heightForWidth() and layoutChildren() repeat this sum from the card's full width, which is
    // 24 wider. A card of 320 has a content of 296 and leaves 296 - 32 - 8 - 52 = 204 for the
    // texts in all three places; if one differs, heights and the chevron no longer fit what is
    // painted.
    const double textWidth = std::max(0.0, width() - textLeft - 8 - kRight);
    const QFont title = ui::fontOf(this, 14, e.read ? 400 : 700);
    const QFont detail = ui::fontOf(this, 12.5, 400);
    const int flags = card_.expanded_ ? Qt::TextWordWrap : 0;
    p.setPen(ink);
    p.setFont(title);
    const QString name =
        card_.expanded_ ? e.name : QFontMetricsF(title).elidedText(e.name, Qt::ElideRight, textWidth);
    // Measured in a tall box first, because the detail text starts 2 px below the title's real
    // height, which grows with wrapping when the card is expanded.
    const QRectF titleBox =
        p.boundingRect(QRectF(textLeft, 0, textWidth, 1000), Qt::AlignLeft | Qt::AlignTop | flags, name);
    p.drawText(QRectF(textLeft, 0, textWidth, titleBox.height()), Qt::AlignLeft | Qt::AlignTop | flags, name);
    p.setPen(ui::withOpacity(ink, 0.65));
    p.setFont(detail);
    const QString line = card_.detailText(card_.expanded_);
    const QString shown =
        card_.expanded_ ? line : QFontMetricsF(detail).elidedText(line, Qt::ElideRight, textWidth);
    p.drawText(QRectF(textLeft, titleBox.height() + 2, textWidth, height()),
               Qt::AlignLeft | Qt::AlignTop | flags, shown);
    const QRectF right(width() - kRight, 0, kRight, 16);
    p.setFont(ui::fontOf(this, 11, 400));
    p.drawText(right, Qt::AlignRight | Qt::AlignTop,
               QFontMetricsF(p.font()).elidedText(card_.timeText_, Qt::ElideRight, kRight));
    if (!e.read) {
      // The dot moves left to make room for the chevron, 18 wide with a gap of 6. In a content 296
      // wide it then ends at 272 instead of 296. Its top at 16 + 2 + 5 = 23 centres it on the
      // chevron's middle at 27.
      const double dotRight = card_.canExpand_ ? width() - 18 - 6 : width();
      p.setPen(Qt::NoPen);
      p.setBrush(card_.accent_);
      p.drawEllipse(QRectF(dotRight - 8, right.bottom() + 2 + 5, 8, 8));
    }
  }

 private:
  NotificationCard& card_;
};

// The card copies its entry and takes its look and age text once, here. A later change of the read
// state or of the schedule shows only on a new card, which the screen's rebuild supplies.
NotificationCard::NotificationCard(NotificationEntry entry, CardStyle style, QColor accent, QString timeText,
                                   std::function<void()> onTap, QWidget* parent)
    : View(parent),
      entry_(std::move(entry)),
      style_(std::move(style)),
      accent_(accent),
      timeText_(std::move(timeText)) {
  endText_ = _endText(entry_, Clock::now()).value_or(QString());
  content_ = new Content(*this);
  auto* box = new ResultBox(style_.key, content_, style_.blurs, this);
  const CardLook& look = entry_.read ? style_.read : style_.unread;
  box->hairlineColor = look.hairline;
  box->fill = look.fill;
  box->gradient = look.gradient;
  box_ = box;
  auto* tap = (new ui::GestureDetector(content_))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTap = [onTap = std::move(onTap)] {
    if (onTap) onTap();
  };
  // The chevron is a child of the content, so layoutChildren() places it in the content's
  // coordinates and not in the card's.
  auto* chevron = new ChevronButton(ui::withOpacity(style_.ink, 0.55), content_);
  chevron->onPressed = [this] { setExpanded(!expanded_); };
  expand_ = chevron;
}

// The cast holds because the constructor stores nothing but a ChevronButton in expand_.
double NotificationCard::chevronTurn() const { return static_cast<ChevronButton*>(expand_)->turn(); }

// The collapsed form stays on one line, with a middle dot before the end; the full form gives the
// end its own line. The due text is worked out on each call, so "Today" and "Tomorrow" follow the
// clock at every repaint.
QString NotificationCard::detailText(bool full) const {
  QString out = entry_.listTitle + QStringLiteral(" \u2014 ") + _dueText(entry_, Clock::now());
  if (!endText_.isEmpty()) out += (full ? QStringLiteral("\n") : QStringLiteral(" \u00b7 ")) + endText_;
  return out;
}

// The flag is set first because heightForWidth() depends on it. The parent is told as well, since
// a wrapper such as HoldHorizontalSwipe takes its own height from the card.
void NotificationCard::setExpanded(bool expanded) {
  expanded_ = expanded;
  static_cast<ChevronButton*>(expand_)->setTurned(expanded);
  updateGeometry();
  if (parentWidget()) parentWidget()->updateGeometry();
  requestLayout();
  content_->update();
}

int NotificationCard::heightForWidth(int width) const {
  // The larger of the two text lines, 17.5 + 15.625 + 2 = 35.125, and the right column, 34.3. With
  // the 13 px above and below the content, a collapsed card is 61.125 rounded up, 62 px high.
  const double collapsed = std::max(14 * 1.25 + 12.5 * 1.25 + 2, 14.3 + 2 + 18);
  if (!expanded_) return int(std::ceil(collapsed + 26));
  const double w = std::max(0.0, width - 24 - kIcon - 12 - 8 - kRight);
  const QFontMetricsF title(ui::fontOf(this, 14, entry_.read ? 400 : 700));
  const QFontMetricsF detail(ui::fontOf(this, 12.5, 400));
  const double h = title.boundingRect(QRectF(0, 0, w, 1000), Qt::TextWordWrap, entry_.name).height() + 2 +
                   detail.boundingRect(QRectF(0, 0, w, 1000), Qt::TextWordWrap, detailText(true)).height();
  // An expanded card is never lower than a collapsed one, and its texts get at most 200 px, so it
  // ends at 226 px however long they are.
  return int(std::ceil(std::min(200.0, std::max(collapsed, h)) + 26));
}

QSize NotificationCard::sizeHint() const { return {320, heightForWidth(320)}; }

void NotificationCard::layoutChildren() {
  box_->setGeometry(rect());
  const double w = std::max(0.0, width() - 24 - kIcon - 12 - 52 - 8.0);
  // Measures the collapsed one-line texts even while the card is expanded. Measuring the wrapped
  // form would hide the chevron on an open card and leave no way to collapse it. The content's
  // painting reads canExpand_ too, to place the dot.
  canExpand_ = overflows(entry_.name, ui::fontOf(this, 14, entry_.read ? 400 : 700), w) ||
               overflows(detailText(false), ui::fontOf(this, 12.5, 400), w);
  expand_->setVisible(canExpand_);
  content_->setGeometry(12, 13, std::max(0, width() - 24), std::max(0, height() - 26));
  expand_->setGeometry(content_->width() - 18, 16 + 2, 18, 18);
}

// ---- swipe to reveal ----

namespace {

class RevealButton : public ui::Button {
 public:
  RevealButton(char16_t icon, QString label, QColor color, QColor on, bool leftEdge, QWidget* parent)
      : Button(Variant::Text, std::move(label), {}, parent),
        icon_(icon),
        color_(color),
        on_(on),
        left_(leftEdge) {
    setAccessibleName(text());
    setIconPainter(
        [this](QPainter& p, const QRectF& box, const QColor& ink) { icons::paint(p, icon_, box, ink); });
  }
  const QString& label() const { return text(); }

 protected:
  // Its icon over its label, rounded only on the panel's outer corners.
  std::optional<ui::ButtonStyle> ownStyle() const override {
    const QSizeF k(18, 18);
    ui::BorderRadius corners;
    (left_ ? corners.topLeft : corners.topRight) = k;
    (left_ ? corners.bottomLeft : corners.bottomRight) = k;
    ui::ButtonStyle s;
    s.background = color_;
    s.foreground = on_;
    s.shape = std::make_shared<ui::RoundedRectangleBorder>(ui::BorderSide::none(), corners);
    s.label = glass_buttons::textOf(ui::fontOf(this, 12, 600));
    s.stateLayer = 0;
    s.iconSize = 20;
    s.iconAbove = true;
    s.iconGap = 3;
    s.horizontalPadding = 0;
    return s;
  }

 private:
  char16_t icon_;
  QColor color_, on_;
  bool left_;
};

}  // namespace

// Takes over the card and lays it above a panel with two buttons. The offset dx_ drives
// everything: drags set it, settleTo() animates it, and each change asks for a layout, which moves
// the card and uncovers the panel.
SwipeToReveal::SwipeToReveal(NotificationCard* card, bool read, std::function<void()> onClear,
                             std::function<void()> onToggleRead, QWidget* parent)
    : View(parent), card_(card) {
  const ui::Theme& theme = ui::Theme::of(this);
  panel_ = new QWidget(this);
  // A theme without a container colour falls back to its plain secondary pair, so that background
  // and foreground come from the same pair.
  const QColor secondary =
      theme.colors.secondaryContainer.isValid() ? theme.colors.secondaryContainer : theme.colors.secondary;
  const QColor onSecondary = theme.colors.secondaryContainer.isValid() ? theme.colors.onSecondaryContainer
                                                                       : theme.colors.onSecondary;
  auto* toggle = new RevealButton(read ? icons::mailUnread : icons::mailRead,
                                  read ? QStringLiteral("Unread") : QStringLiteral("Read"), secondary,
                                  onSecondary, true, panel_);
  auto* clear = new RevealButton(icons::remove, QStringLiteral("Clear"), theme.colors.error,
                                 theme.colors.onError, false, panel_);
  // The card is sent back before the callback runs, because the callback changes the notification
  // store and may lead the screen to replace its list, this widget included.
  toggle->onPressed = [this, onToggleRead = std::move(onToggleRead)] {
    settleTo(0);
    if (onToggleRead) onToggleRead();
  };
  clear->onPressed = [this, onClear = std::move(onClear)] {
    settleTo(0);
    if (onClear) onClear();
  };
  readButton_ = toggle;
  clearButton_ = clear;
  card_->setParent(this);
  // Panel and card are siblings, and the card has to be on top to cover the buttons until it is
  // moved aside.
  card_->raise();
  dx_.setValue(0);
  autoClose_.setCallback([this] { settleTo(0); });
  keep(dx_.listen([this] { requestLayout(); }));
  auto* drag = (new ui::GestureDetector(card_))->add(std::make_unique<ui::DominantHorizontalDrag>());
  drag->startBehavior = ui::DragStartBehavior::Down;
  // A new drag takes the card over from a running animation and stops the timer, which would
  // otherwise pull the card shut under the finger.
  drag->onStart = [this](const ui::DragStartDetails&) {
    dx_.stop();
    autoClose_.stop();
  };
  drag->onUpdate = [this](const ui::DragUpdateDetails& d) {
    // The card moves at most one panel width either way; both directions uncover the same two
    // buttons.
    dx_.setValue(std::clamp(dx_.value() + d.primaryDelta, -kPanel, kPanel));
  };
  drag->onEnd = [this](const ui::DragEndDetails& d) {
    settleTo(_revealRest(dx_.value(), d.primaryVelocity));
  };
  // A tap on an open card that nothing inside it takes slides it back.
  auto* tap = (new ui::GestureDetector(this))->add(std::make_unique<ui::TapGestureRecognizer>());
  tap->onTap = [this] {
    if (dx_.value() != 0) settleTo(0);
  };
}

// Each settling restarts the wait: a card left open closes by itself after 3 seconds, and one
// going to 0 leaves the timer stopped.
void SwipeToReveal::settleTo(double x) {
  dx_.animateTo(x, 220, ui::curves::easeOutCubic);
  autoClose_.stop();
  if (x != 0) autoClose_.start(3000);
}

void SwipeToReveal::layoutChildren() {
  const double dx = dx_.value();
  card_->setGeometry(int(std::lround(dx)), 0, width(), height());
  // A strip of 6 px beside the card's edge stays empty. With dx at 50 the panel shows 44 px, and
  // up to 6 px it is hidden altogether.
  const double uncovered = std::clamp(std::abs(dx) - 6, 0.0, kPanel);
  panel_->setVisible(std::abs(dx) > 6);
  // The panel lies on the side the card uncovered, cut to what is uncovered.
  const int panelLeft = dx > 0 ? 0 : width() - int(kPanel);
  panel_->setGeometry(panelLeft, 0, int(kPanel), height());
  readButton_->setGeometry(0, 0, int(kPanel / 2), height());
  clearButton_->setGeometry(int(kPanel / 2), 0, int(kPanel / 2), height());
  // The mask cuts the panel instead of resizing it, so the buttons keep their size and place while
  // they come into view. At dx = -50 it leaves the rightmost 44 px.
  const QRect visible = dx > 0 ? QRect(0, 0, int(uncovered), height())
                               : QRect(int(kPanel - uncovered), 0, int(uncovered), height());
  panel_->setMask(QRegion(visible));
}

// ---- the screen ----

namespace {

constexpr int kNoticeHeader = 56;
// The least height kept for the tab row; taller tabs push the list further down.
constexpr int kTabsHeight = 44;

// A list of items stacked with their gaps; its height follows them.
class ItemColumn : public ui::View {
 public:
  using View::View;
  // One gap for each direct child, in child order, with gap i below child i. Whoever adds an item
  // must push its gap too, since at() throws when one is missing. Raising an item would change the
  // child order and mix up the pairs.
  std::vector<int> gaps;

  // Must add up exactly what layoutChildren() stacks, because the screen sizes the column by it. A
  // day header of 28 with gap 0 and a collapsed card of 62 with gap 16 make 106.
  int heightFor(int width) const {
    int y = 0;
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < children.size(); ++i) y += children[i]->heightForWidth(width) + gaps.at(size_t(i));
    return y;
  }

 protected:
  void layoutChildren() override {
    int y = 0;
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < children.size(); ++i) {
      const int h = children[i]->heightForWidth(width());
      children[i]->setGeometry(0, y, width(), h);
      y += h + gaps.at(size_t(i));
    }
  }
};

class DayHeader : public QWidget {
 public:
  DayHeader(QString label, QColor color, QWidget* parent)
      : QWidget(parent), label_(std::move(label)), color_(color) {}
  const QString& label() const { return label_; }
  // ItemColumn asks every child for this height, and a plain QWidget without a layout answers -1,
  // so each kind of item has to override it.
  int heightForWidth(int) const override { return 28; }
  bool hasHeightForWidth() const override { return true; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(ui::withOpacity(color_, 0.8));
    p.setFont(ui::fontOf(this, 12.5, 700));
    p.drawText(rect().adjusted(4, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom, label_);
  }

 private:
  QString label_;
  QColor color_;
};

class NoteLine : public QWidget {
 public:
  NoteLine(QString text, QColor color, QWidget* parent)
      : QWidget(parent), text_(std::move(text)), color_(color) {}
  int heightForWidth(int) const override { return 40; }
  bool hasHeightForWidth() const override { return true; }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(ui::withOpacity(color_, 0.65));
    p.setFont(ui::fontOf(this, 12.5, 400));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text_);
  }

 private:
  QString text_;
  QColor color_;
};

// An Upcoming card takes horizontal swipes and does nothing with them.
class HoldHorizontalSwipe : public ui::View {
 public:
  // The card becomes a child of this wrapper, which passes on its height and fills itself with it.
  // The drag recognizer gets no callbacks.
  HoldHorizontalSwipe(NotificationCard* card, QWidget* parent) : View(parent), card_(card) {
    card_->setParent(this);
    (new ui::GestureDetector(this))->add(std::make_unique<ui::DominantHorizontalDrag>());
  }
  int heightForWidth(int width) const override { return card_->heightForWidth(width); }
  bool hasHeightForWidth() const override { return true; }
  NotificationCard* card() const { return card_; }

 protected:
  void layoutChildren() override { card_->setGeometry(rect()); }

 private:
  NotificationCard* card_;
};

// Only the entry's texts are put in lower case, so the query must arrive in lower case already.
// The line break between name and list title keeps a query from matching across the end of one and
// the start of the other.
bool entryMatches(const QString& name, const QString& listTitle, const QString& query) {
  return query.isEmpty() || (name + u'\n' + listTitle).toLower().contains(query);
}

}  // namespace

// Builds the scroll area and the tab swipe, connects the sources of change and ends with the first
// rebuild(), which needs scroll_ to exist.
NotificationCenterScreen::NotificationCenterScreen(AppThemeKey key, QWidget* parent)
    : View(parent),
      key_(key),
      search_(std::make_unique<PageSearch>(QStringLiteral("Search notifications…"))) {
  setAttribute(Qt::WA_TranslucentBackground);
  body_ = new ui::View(this);
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, body_);
  auto* swipe = (new ui::GestureDetector(body_))->add(std::make_unique<ui::DominantHorizontalDrag>());
  swipe->onStart = [this](const ui::DragStartDetails&) { swipe_ = 0; };
  swipe->onCancel = [this] { swipe_ = 0; };
  swipe->onUpdate = [this](const ui::DragUpdateDetails& d) { swipe_ += d.primaryDelta; };
  swipe->onEnd = [this](const ui::DragEndDetails& d) { onSwipeEnd(d.primaryVelocity); };
  keep(search_->listen([this] { rebuild(); }));
  keep(NotificationCenter::revision.listen([this](const int&) { rebuild(); }));
  // On Due, a change in the task data renews only the tab row with its Upcoming count, so the
  // cards there keep their scroll position and swiped or expanded state. Changes to the
  // notifications themselves come through the revision listener above.
  const std::function<void()> refresh = [this] {
    if (tab_ == 1)
      rebuild();
    else
      rebuildTabs();
  };
  for (Observable<int>* o :
       {&Repo::notices.account, &Repo::notices.contents, &Repo::notices.settings, &Repo::localEdits})
    keep(o->listen([refresh](const int&) { refresh(); }));
  keep(Repo::changes.listenAll(doc_change::kRemote, [refresh](const DocChangeBatch&) { refresh(); }));
  // The clock texts are fixed in the cards when they are made, so a switch between 12 and 24 hours
  // needs new cards.
  keep(Prefs::is24Hour().listen([this](const bool&) { rebuild(); }));
  refresh_.setCallback([this] { rebuild(); });
  // Keeps ages such as "5m ago" and the moving end of the look-ahead window in step with the
  // clock, at most about half a minute late.
  refresh_.startPeriodic(30'000);
  rebuild();
}

NotificationCenterScreen::~NotificationCenterScreen() { search_->dispose(); }

// A swipe too short to switch comes here with the current tab and ends at once, without a rebuild.
void NotificationCenterScreen::setTab(int tab) {
  if (tab == tab_) return;
  tab_ = tab;
  rebuild();
}

void NotificationCenterScreen::onSwipeEnd(double velocity) {
  const double distance = swipe_;
  swipe_ = 0;
  setTab(_tabAfterSwipe(tab_, velocity, distance));
}

// Replaces header, tabs and list together. message_ is cleared first because the fill methods set
// it only when there is nothing to list, and the scroll area hides whenever it is set. The cards
// are new, so one that was expanded or swiped open does not stay so.
void NotificationCenterScreen::rebuild() {
  rebuildHeader();
  rebuildTabs();
  message_.clear();
  // These are plain pointers to children of the old list, so they are dropped before that list is
  // replaced.
  items_.clear();
  auto* list = new ItemColumn;
  const QDateTime now = Clock::now();
  if (tab_ == 0)
    fillDue(list, now);
  else
    fillUpcoming(list, now);
  items_ = list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  scroll_->setContent(list);
  scroll_->setVisible(message_.isEmpty());
  requestLayout();
  update();
}

void NotificationCenterScreen::rebuildHeader() {
  if (header_) header_->hide(), header_->deleteLater();
  std::vector<QWidget*> actions;
  if (tab_ == 0) {
    auto* markAll = new TileTextButton(QStringLiteral("Mark all read"), false);
    markAll->setEnabled(NotificationCenter::unreadCount() > 0);
    markAll->onPressed = [this] { uncaught::launch(confirmMarkAllRead()); };
    actions.push_back(markAll);
  } else {
    actions.push_back(new HomeBarButton(icons::tune, QStringLiteral("Upcoming settings"),
                                        [this] { uncaught::launch(showHorizonSettings()); }));
  }
  // The search object belongs to the screen and is passed to each new header, so a typed query
  // survives the header's replacement.
  header_ =
      new PageHeaderBar(QStringLiteral("Tasks Notification Center"), actions, search_.get(), key_, this);
  header_->show();
}

// The Upcoming badge counts distinct tasks, while the list shows one card per trigger: a task with
// a reminder and a deadline in the window counts once and has two cards. The badge also ignores
// the search query.
void NotificationCenterScreen::rebuildTabs() {
  const QDateTime now = Clock::now();
  QSet<QString> tasks;
  for (const ReminderTrigger& t : Repo::upcomingTriggers(now, upcomingUntil(now, Repo::notifHorizon())))
    tasks.insert(t.docId + u'/' + t.taskId);
  // Choosing a tab runs setTab() from within the old row's own callback, so the row is hidden now
  // and deleted only once control is back in the event loop.
  if (tabs_) tabs_->hide(), tabs_->deleteLater();
  tabs_ = new PageSegmentedTabs(page_card::pagePalette(key_),
                                {{QStringLiteral("Due"), NotificationCenter::unreadCount()},
                                 {QStringLiteral("Upcoming"), int(tasks.size())}},
                                tab_, this);
  tabs_->onSelect = [this](int tab) { setTab(tab); };
  tabs_->show();
  requestLayout();
}

// Adds one swipeable card per matching entry, in the order the store gives them. The column owns
// the wrappers, and each wrapper takes its card as a child.
void NotificationCenterScreen::fillDue(QWidget* list, const QDateTime& now) {
  const QList<NotificationEntry> entries = NotificationCenter::entries();
  if (entries.isEmpty()) {
    message_ = QStringLiteral("No notifications yet.");
    return;
  }
  const QString query = search_->query();
  const ui::Theme& theme = ui::Theme::of(this);
  const CardStyle style = _cardStyleFor(key_, theme);
  auto* column = static_cast<ItemColumn*>(list);
  for (const NotificationEntry& e : entries) {
    if (!entryMatches(e.name, e.listTitle, query)) continue;
    auto* card =
        new NotificationCard(e, style, theme.colors.primary, _relTime(e.atMs, now.toMSecsSinceEpoch()),
                             [this, e] { uncaught::launch(open(e)); });
    // The callbacks run long after this loop, so they take copies of the id and the read state and
    // not the loop's reference.
    const QString id = e.id;
    const bool read = e.read;
    new SwipeToReveal(
        card, e.read, [id] { NotificationCenter::dismiss(id); },
        [id, read] { read ? NotificationCenter::markUnread(id) : NotificationCenter::markRead(id); }, column);
    column->gaps.push_back(16);
  }
  // The store had entries, so an empty column here means that the query filtered them all out.
  if (column->gaps.empty()) message_ = QStringLiteral("No matches.");
}

// The query is applied before the list is cut to kMaxUpcoming, so a search also finds triggers
// that lie beyond the first cards, and the note at the end counts matches only.
void NotificationCenterScreen::fillUpcoming(QWidget* list, const QDateTime& now) {
  const NotifHorizon window = Repo::notifHorizon();
  const QString query = search_->query();
  QList<ReminderTrigger> triggers;
  for (const ReminderTrigger& t : Repo::upcomingTriggers(now, upcomingUntil(now, window)))
    if (entryMatches(t.name, t.listTitle, query)) triggers.push_back(t);
  if (triggers.isEmpty()) {
    message_ = query.isEmpty() ? QStringLiteral("Nothing coming up in the ") + _horizonLabel(window) + u'.'
                               : QStringLiteral("No matches.");
    return;
  }
  const ui::Theme& theme = ui::Theme::of(this);
  const CardStyle style = _cardStyleFor(key_, theme);
  auto* column = static_cast<ItemColumn*>(list);
  QString lastDay;
  for (const ReminderTrigger& t : triggers.mid(0, kMaxUpcoming)) {
    const QString day = _dayLabel(t.at, now);
    // A header is added whenever the day label changes from one trigger to the next. This relies
    // on triggers in time order; otherwise the same day would get several headers.
    if (day != lastDay) {
      new DayHeader(day, theme.colors.onSurface, column);
      column->gaps.push_back(0);
      lastDay = day;
    }
    // An entry made up for the card alone; it is not put into the notification store.
    NotificationEntry e;
    e.id = NotificationCenter::entryId(t.docId, t.taskId, t.kind, t.at.toMSecsSinceEpoch());
    e.docId = t.docId;
    e.taskId = t.taskId;
    e.listTitle = t.listTitle;
    e.name = t.name;
    e.kind = t.kind;
    e.body = t.body;
    e.atMs = t.at.toMSecsSinceEpoch();
    // Marked read for the plain look: no dot, no bold title and no tinted fill. Its right column
    // shows the trigger's clock time, not an age.
    e.read = true;
    auto* card = new NotificationCard(e, style, theme.colors.primary, clock_format::fmtClock(t.at.time()),
                                      [this, e] { uncaught::launch(open(e)); });
    new HoldHorizontalSwipe(card, column);
    column->gaps.push_back(16);
  }
  if (triggers.size() > kMaxUpcoming) {
    new NoteLine(QStringLiteral("Showing the first %1 of %2. Shorten the look-ahead to see fewer.")
                     .arg(kMaxUpcoming)
                     .arg(triggers.size()),
                 theme.colors.onSurface, column);
    column->gaps.push_back(0);
  }
}

// Takes the entry by value, because marking it read can replace the list and delete the card that
// was tapped while this coroutine still waits.
QCoro::Task<> NotificationCenterScreen::open(NotificationEntry entry) {
  QPointer<NotificationCenterScreen> self(this);
  // Noted before the wait, since the user may switch tabs in the meantime. Upcoming cards have no
  // stored notification to mark or dismiss.
  const bool due = tab_ == 0;
  if (due) NotificationCenter::markRead(entry.id);
  const bool exists = co_await Repo::docExists(entry.docId);
  if (!self) co_return;
  if (!exists) {
    // The task list is gone, so its notification is removed too and cannot lead to the same dead
    // end again.
    if (due) NotificationCenter::dismiss(entry.id);
    toast(QStringLiteral("This task list no longer exists"));
    co_return;
  }
  DocSummary summary;
  summary.id = entry.docId;
  summary.kind = doc_kinds::kTaskList;
  summary.title = entry.listTitle;
  OpenDocOptions options;
  options.reveal = RevealTarget{QString(), std::nullopt, entry.taskId, std::nullopt, std::nullopt};
  auto opening = open_doc::openDoc(this, summary, key_, options);
  co_await opening;
}

QCoro::Task<> NotificationCenterScreen::confirmMarkAllRead() {
  QPointer<NotificationCenterScreen> self(this);
  // The count only words the question; with a single one the text reads "The 1 unread
  // notification".
  const int n = NotificationCenter::unreadCount();
  const QString which = n == 1 ? QStringLiteral("The 1 unread notification")
                               : QStringLiteral("All %1 unread notifications").arg(n);
  auto ask = doc_tile::confirmDialog(this, QStringLiteral("Mark all read"),
                                     QStringLiteral("Are you sure you want to mark all due tasks as read? ") +
                                         which + QStringLiteral(" will be marked read on all your devices."),
                                     QStringLiteral("Mark all as read?"));
  const bool yes = co_await ask;
  if (yes && self) NotificationCenter::markAllRead();
}

// Without a messenger above this widget the text is dropped silently.
void NotificationCenterScreen::toast(const QString& text) {
  ui::ToastMessenger* messenger = ui::ToastMessenger::maybeOf(this);
  if (!messenger) return;
  ui::Toast t;
  t.content = ui::ToastContent::plain(text);
  t.behavior = ui::ToastBehavior::Floating;
  t.durationMs = 4000;
  messenger->showToast(t, this);
}

void NotificationCenterScreen::layoutChildren() {
  const int w = width();
  if (header_) header_->setGeometry(0, 0, w, kNoticeHeader);
  const QSize tabs = tabs_ ? tabs_->sizeHint() : QSize();
  if (tabs_) tabs_->setGeometry(16, kNoticeHeader + 4, std::max(0, w - 32), tabs.height());
  // With tabs no higher than 44 the list area starts at 56 + 4 + 44 + 8 = 112.
  const int top = kNoticeHeader + 4 + std::max(kTabsHeight, tabs.height()) + 8;
  body_->setGeometry(0, top, w, std::max(0, height() - top));
  scroll_->setGeometry(16, 0, std::max(0, w - 32), body_->height());
  // The column's height depends on its width, so it is set here once the scroll area has its size,
  // with 16 px of room after the last item. The cast holds because rebuild() puts nothing but an
  // ItemColumn into the scroll area.
  if (auto* list = static_cast<ItemColumn*>(scroll_->content()))
    list->resize(scroll_->width(), list->heightFor(scroll_->width()) + 16);
}

void NotificationCenterScreen::paintEvent(QPaintEvent*) {
  if (message_.isEmpty()) return;
  QPainter p(this);
  const ui::Theme& theme = ui::Theme::of(this);
  p.setFont(theme.text.bodyMedium.font());
  p.setPen(theme.colors.onSurfaceVariant);
  p.drawText(body_->geometry(), Qt::AlignCenter, message_);
}

QCoro::Task<> NotificationCenterScreen::showHorizonSettings() {
  QPointer<NotificationCenterScreen> self(this);
  auto* dialog = new UpcomingWindowDialog(Repo::notifHorizon());
  const ui::RouteFuture closed = ui::openModalCard(this, dialog, true, ui::CardPlacement::Centred);
  const QVariant result = co_await closed;
  const QVariantList pair = result.toList();
  // Only Save closes the dialog with two values. Cancel and the close button pass none, so the
  // stored window stays as it was.
  if (pair.size() != 2) co_return;
  Repo::setNotifHorizon(pair[0].toInt(), pair[1].toString());
  // The choice is stored even if the screen has gone meanwhile; only the redrawing needs it alive.
  if (self) self->rebuild();
}

// ---- pending open requests ----

NotificationTapConsumer::NotificationTapConsumer(QWidget* parent) : QWidget(parent) {
  // The widget only carries the listeners and has nothing to show.
  hide();
  // Opening needs both a pending tap and a ready repo, and either can come last, so both are
  // watched and maybeOpen() checks the two together.
  listeners_.push_back(NotificationCenter::pendingTap.listen(
      [this](const std::optional<NotificationTap>&) { uncaught::launch(maybeOpen()); }));
  listeners_.push_back(Repo::ready.listen([this](const bool&) { uncaught::launch(maybeOpen()); }));
  // Once after the first frame, for a request made before the home existed.
  QPointer<NotificationTapConsumer> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) uncaught::launch(self->maybeOpen());
  });
}

// Opens the document of a pending tap, one at a time: busy_ stays set across the waits and is
// cleared on every way out while the widget lives.
QCoro::Task<> NotificationTapConsumer::maybeOpen() {
  const std::optional<NotificationTap> tap = NotificationCenter::pendingTap.value();
  if (busy_ || !tap || !Repo::ready.value()) co_return;
  QPointer<NotificationTapConsumer> self(this);
  busy_ = true;
  // Clearing the value calls the listener above, which starts maybeOpen() again. With busy_
  // already set and the tap already copied, that inner call returns at once and the document opens
  // only once.
  NotificationCenter::pendingTap.set(std::nullopt);
  try {
    if (tap->taskId)
      for (const NotificationEntry& e : NotificationCenter::entries())
        if (!e.read && e.docId == tap->docId && e.taskId == *tap->taskId) NotificationCenter::markRead(e.id);
    const bool exists = co_await Repo::docExists(tap->docId);
    std::optional<QString> kind;
    // The kind is looked up only for a tap without a task, because a task always means a task
    // list. If no kind is found, the document is opened as a note.
    if (exists && !tap->taskId) kind = co_await Repo::docKind(tap->docId);
    if (!self || !exists) {
      if (self) busy_ = false;
      co_return;
    }
    DocSummary summary;
    summary.id = tap->docId;
    summary.kind = tap->taskId ? doc_kinds::kTaskList : kind.value_or(doc_kinds::kNote);
    summary.title = Repo::docTitleOf(tap->docId);
    OpenDocOptions options;
    if (tap->taskId)
      options.reveal = RevealTarget{QString(), std::nullopt, tap->taskId, std::nullopt, std::nullopt};
    auto opening = open_doc::openDoc(this, summary, ThemeController::notifier().value(), options);
    co_await opening;
  } catch (...) {
    // Released before the exception goes on, or every later tap would be turned away at the top.
    if (self) self->busy_ = false;
    throw;
  }
  if (self) busy_ = false;
}

// ---- the look-ahead window dialog ----

namespace upcoming_window {

int maxAmount(const QString& unit) { return unit == u"m" ? 24 : 365; }

// Accepts whole numbers from 1 to the unit's limit, with blanks around them ignored. Empty text,
// "0", "400" for days and "30" for months all give no value.
std::optional<int> validAmount(const QString& text, const QString& unit) {
  bool ok = false;
  const int amount = text.trimmed().toInt(&ok);
  if (!ok || amount < 1 || amount > maxAmount(unit)) return std::nullopt;
  return amount;
}

// Puts the day before the month, unlike _dayLabel(): "Sat, 28 Feb", or "Wed, 28 Jan 2026" when the
// year is not the current one.
QString endDateText(const QDateTime& end, const QDateTime& now) {
  QString out = weekday(end.date()) + QStringLiteral(", ") + QString::number(end.date().day()) + u' ' +
                month(end.date());
  if (end.date().year() != now.date().year()) out += u' ' + QString::number(end.date().year());
  return out;
}

}  // namespace upcoming_window

namespace {

constexpr int kNoticeDialogWidth = 440;

// Runs of text wrapped into `box` and centred in its height; the first `boldFrom` characters in
// `plain` weight, the next `boldLength` in bold, the rest plain again.
void paintWrapped(QPainter& p, const QRectF& box, const QString& text, int boldFrom, int boldLength,
                  const QFont& plain) {
  QTextLayout layout(text, plain);
  if (boldLength > 0) {
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    layout.setFormats({{boldFrom, boldLength, bold}});
  }
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  double height = 0;
  // The lines are stacked first because their total height is known only afterwards. Two lines of
  // 16 in a box of 36 are then drawn 2 px down; text taller than the box starts at its top and
  // runs out below.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(box.width());
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  layout.draw(&p, QPointF(box.left(), box.top() + std::max(0.0, (box.height() - height) / 2)));
}

// A dialog button or preset: a rounded label, filled when chosen.
class ChoiceButton : public ui::Button {
 public:
  ChoiceButton(QString label, QWidget* parent) : Button(Variant::Text, std::move(label), {}, parent) {
    setAccessibleName(text());
  }
  void setChosen(bool chosen) {
    chosen_ = chosen;
    update();
  }
  bool chosen() const { return chosen_; }
  // Measured in one fixed font, not the one the label is drawn in, so a button keeps its width
  // when its label turns bold.
  QSize sizeHint() const override {
    return {qRound(QFontMetricsF(ui::fontOf(this, 14, 600)).horizontalAdvance(text())) + 32, 40};
  }

 protected:
  // An outlined tile, tinted in the primary colour with a bolder label when chosen.
  std::optional<ui::ButtonStyle> ownStyle() const override {
    const ui::Theme& theme = ui::Theme::of(this);
    const QColor accent = theme.colors.primary;
    ui::ButtonStyle s;
    s.background = chosen_ ? ui::withOpacity(accent, 0.16) : QColor(Qt::transparent);
    s.side = ui::BorderSide{chosen_ ? accent : ui::withOpacity(theme.colors.onSurface, 0.18), 1};
    s.foreground = chosen_ ? accent : theme.colors.onSurface;
    s.disabledForeground = ui::withOpacity(theme.colors.onSurface, 0.38);
    s.label = glass_buttons::textOf(ui::fontOf(this, 13.5, chosen_ ? 700 : 500));
    s.radius = 12;
    s.stateLayer = 0;
    s.horizontalPadding = 8;
    return s;
  }

 private:
  bool chosen_ = false;
};

}  // namespace

const QList<UpcomingWindowDialog::Preset>& UpcomingWindowDialog::presets() {
  static const QList<Preset> list{{"1 day", 1, "d"},    {"3 days", 3, "d"},  {"1 week", 7, "d"},
                                  {"2 weeks", 14, "d"}, {"1 month", 1, "m"}, {"3 months", 3, "m"},
                                  {"6 months", 6, "m"}, {"1 year", 12, "m"}};
  return list;
}

// A stored unit other than "m" is taken as days, so unit_ holds one of two values from the start.
UpcomingWindowDialog::UpcomingWindowDialog(NotifHorizon current, QWidget* parent)
    : PopupCard(parent), unit_(current.unit == u"m" ? QStringLiteral("m") : QStringLiteral("d")) {
  for (int i = 0; i < presets().size(); ++i) {
    auto* tile = new ChoiceButton(presets()[i].label, this);
    tile->onPressed = [this, i] {
      // The unit goes first, since setAmount() limits the number by it and then refreshes the
      // whole dialog with it.
      unit_ = presets()[i].unit;
      setAmount(presets()[i].amount);
    };
    presets_.push_back(tile);
  }
  field_ = new QLineEdit(QString::number(current.count), this);
  field_->setMaxLength(3);
  field_->setAlignment(Qt::AlignCenter);
  // Empty text is allowed so that the user can clear the field before typing; meanwhile amount()
  // has no value and Save is off.
  field_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), field_));
  field_->setFrame(false);
  ui::styleEditor(field_, this);
  QObject::connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
  QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { trySave(); });
  auto* fewer = new ChoiceButton(QStringLiteral("\u2212"), this);
  fewer->setToolTip(QStringLiteral("Fewer"));
  fewer->onPressed = [this] {
    bool ok = false;
    const int n = field_->text().trimmed().toInt(&ok);
    if (ok && n >= 2) setAmount(n - 1);
  };
  auto* more = new ChoiceButton(QStringLiteral("+"), this);
  more->setToolTip(QStringLiteral("More"));
  more->onPressed = [this] {
    bool ok = false;
    const int n = field_->text().trimmed().toInt(&ok);
    // An empty field counts as 0, so "+" starts it at 1; setAmount() stops it at the unit's limit.
    setAmount((ok ? n : 0) + 1);
  };
  fewer_ = fewer;
  more_ = more;
  auto* save = new ChoiceButton(QStringLiteral("Save"), this);
  save->onPressed = [this] { trySave(); };
  auto* cancel = new ChoiceButton(QStringLiteral("Cancel"), this);
  cancel->onPressed = [this] { close(); };
  auto* closeButton = new ChoiceButton(QStringLiteral("\u2715"), this);
  closeButton->setToolTip(QStringLiteral("Close"));
  closeButton->onPressed = [this] { close(); };
  save_ = save;
  cancel_ = cancel;
  close_ = closeButton;
  // The field got its first text before textChanged was connected, so the first refresh is called
  // by hand, and only here, where all the buttons it touches exist.
  refresh();
}

std::optional<int> UpcomingWindowDialog::amount() const {
  return upcoming_window::validAmount(field_->text(), unit_);
}

// Compares number and unit as they stand: 7 days light up "1 week", but 30 days do not light up "1
// month".
bool UpcomingWindowDialog::presetSelected(int index) const {
  const std::optional<int> n = amount();
  return n && presets()[index].amount == *n && presets()[index].unit == unit_;
}

namespace {
// summary() and paintEvent() share this text; its length is where the bold date begins.
const QString kSummaryLead = QStringLiteral("Shows everything due from now through ");
}  // namespace

QString UpcomingWindowDialog::endDate() const {
  const std::optional<int> n = amount();
  if (!n) return {};
  const QDateTime now = Clock::now();
  return upcoming_window::endDateText(upcomingUntil(now, {*n, unit_}), now);
}

QString UpcomingWindowDialog::summary() const {
  if (amount()) return kSummaryLead + endDate() + u'.';
  return QStringLiteral("Enter 1\u2013%1 %2.")
      .arg(upcoming_window::maxAmount(unit_))
      .arg(unit_ == u"m" ? QStringLiteral("months") : QStringLiteral("days"));
}

// Keeps the number and fits it to the new limit: 90 days become 24 months. An unreadable field
// becomes 1.
void UpcomingWindowDialog::chooseUnit(const QString& unit) {
  if (unit == unit_) return;
  unit_ = unit;
  bool ok = false;
  const int n = field_->text().trimmed().toInt(&ok);
  setAmount(ok ? n : 1);
}

void UpcomingWindowDialog::setAmount(int amount) {
  field_->setText(QString::number(std::clamp(amount, 1, upcoming_window::maxAmount(unit_))));
  field_->setCursorPosition(int(field_->text().size()));
  // textChanged fires only when the text differs. After a change of unit with the same number,
  // this call is what updates the presets and the end date.
  refresh();
}

void UpcomingWindowDialog::trySave() {
  // An amount out of range leaves the dialog open, also when Enter is pressed in the field.
  if (const std::optional<int> n = amount()) close(QVariantList{*n, unit_});
}

void UpcomingWindowDialog::refresh() {
  for (int i = 0; i < presets_.size(); ++i)
    static_cast<ChoiceButton*>(presets_[i])->setChosen(presetSelected(i));
  bool ok = false;
  const int n = field_->text().trimmed().toInt(&ok);
  fewer_->setEnabled(ok && n >= 2);
  // Stays usable on unreadable text, because "+" then sets the amount to 1.
  more_->setEnabled(!ok || n < upcoming_window::maxAmount(unit_));
  save_->setEnabled(amount().has_value());
  static_cast<ChoiceButton*>(save_)->setChosen(amount().has_value());
  // The selected unit is given to the tabs when they are made, so they are replaced on each
  // refresh. This can run from their own onSelect, hence the deferred deletion.
  if (units_) units_->hide(), units_->deleteLater();
  units_ = new PageSegmentedTabs(page_card::pagePalette(AppThemeKey::standardLight),
                                 {{QStringLiteral("Days")}, {QStringLiteral("Months")}},
                                 unit_ == u"m" ? 1 : 0, this);
  units_->onSelect = [this](int index) {
    chooseUnit(index == 1 ? QStringLiteral("m") : QStringLiteral("d"));
  };
  units_->show();
  requestLayout();
  update();
}

// Sums the same stack that layoutChildren() and paintEvent() use, so a changed step has to change
// in all three. At 440 wide there are 4 columns and (8 + 3) / 4 = 2 rows, which gives a height of
// 424.
QSize UpcomingWindowDialog::sizeHint() const {
  const int columns = kNoticeDialogWidth - 48 >= 310 ? 4 : 2;
  const int rows = int((presets().size() + columns - 1) / columns);
  return {kNoticeDialogWidth, 24 + 64 + 28 + rows * 50 + 28 + 48 + 16 + 40 + 16 + 40 + 20};
}

void UpcomingWindowDialog::layoutChildren() {
  const int inner = width() - 48;
  close_->setGeometry(width() - 24 - 32, 20, 32, 32);
  int y = 24 + 64 + 28;
  const int columns = inner >= 310 ? 4 : 2;
  // At a width of 440 the inner width is 392 and a tile is (392 - 3 * 8) / 4 = 92 wide, so the
  // second tile starts at 24 + 100 = 124.
  const int tileWidth = (inner - 8 * (columns - 1)) / columns;
  for (int i = 0; i < presets_.size(); ++i)
    presets_[i]->setGeometry(24 + (i % columns) * (tileWidth + 8), y + (i / columns) * 50, tileWidth, 42);
  y += int((presets_.size() + columns - 1) / columns) * 50 + 28;
  fewer_->setGeometry(24, y, 40, 40);
  field_->setGeometry(24 + 44, y, 52, 40);
  more_->setGeometry(24 + 44 + 56, y, 40, 40);
  const int unitsLeft = 24 + 44 + 56 + 40 + 12;
  if (units_) units_->setGeometry(unitsLeft, y, width() - 24 - unitsLeft, 40);
  // Skips the custom row and the painted summary strip, which is no widget. At 440 wide the row
  // starts at 244 and the buttons at 364.
  y += 48 + 16 + 40 + 16;
  const QSize saveSize = save_->sizeHint();
  save_->setGeometry(width() - 24 - saveSize.width(), y, saveSize.width(), 40);
  const QSize cancelSize = cancel_->sizeHint();
  cancel_->setGeometry(save_->x() - 8 - cancelSize.width(), y, cancelSize.width(), 40);
}

void UpcomingWindowDialog::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ui::Theme& theme = ui::Theme::of(this);
  const QColor ink = theme.colors.onSurface;
  const QColor accent = theme.colors.primary;
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(accent, 0.13));
  p.drawRoundedRect(QRectF(24, 24, 40, 40), 11, 11);
  icons::paint(p, icons::eventNote, QRectF(34, 34, 20, 20), accent);
  p.setPen(ink);
  p.setFont(ui::fontOf(this, 17, 700));
  p.drawText(QRectF(76, 22, width() - 76 - 64, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Upcoming window"));
  p.setPen(ui::withOpacity(ink, 0.65));
  p.setFont(ui::fontOf(this, 12.5, 400));
  p.drawText(QRectF(76, 46, width() - 76 - 64, 36), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
             QStringLiteral("How far ahead the Upcoming tab lists due dates and reminders."));
  p.setFont(ui::fontOf(this, 11.5, 700));
  p.drawText(QRectF(24, 24 + 64 + 6, 200, 18), Qt::AlignLeft, QStringLiteral("QUICK PICKS"));
  const int columns = width() - 48 >= 310 ? 4 : 2;
  const int customTop = 24 + 64 + 28 + int((presets_.size() + columns - 1) / columns) * 50;
  p.drawText(QRectF(24, customTop + 6, 200, 18), Qt::AlignLeft, QStringLiteral("CUSTOM"));
  const bool valid = amount().has_value();
  // The field has its own frame switched off, so its outline is painted here and can turn to the
  // error colour.
  p.setPen(QPen(valid ? ui::withOpacity(ink, 0.18) : theme.colors.error, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(field_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  // With two rows of presets customTop is 216, so the strip runs from 300 to 340, between the
  // custom row and the buttons at 364.
  const QRectF strip(24, customTop + 28 + 48 + 8, width() - 48, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withOpacity(valid ? accent : theme.colors.error, 0.08));
  p.drawRoundedRect(strip, 10, 10);
  // A date-range mark and the sentence with its end date in bold, or an error mark and the error.
  const QColor mark = valid ? accent : theme.colors.error;
  icons::paint(p, valid ? icons::dateRange : icons::error,
               QRectF(strip.left() + 12, strip.center().y() - 10, 20, 20), mark);
  p.setPen(valid ? ink : theme.colors.error);
  const QRectF text = strip.adjusted(12 + 20 + 10, 2, -12, -2);
  if (valid) {
    // The date wraps as a whole.
    QString date = endDate();
    date.replace(u' ', QChar(0x00A0));
    // The bold run starts where the lead ends and covers the date alone. Each blank was replaced
    // by exactly one character, so the date's length is still right, and the full stop stays
    // plain.
    paintWrapped(p, text, kSummaryLead + date + u'.', int(kSummaryLead.size()), int(date.size()),
                 ui::fontOf(this, 13, 500));
  } else {
    paintWrapped(p, text, summary(), 0, 0, ui::fontOf(this, 13, 500));
  }
}

// The field takes the ink of the theme where the dialog is shown, known once it is placed.
void UpcomingWindowDialog::showEvent(QShowEvent* event) {
  ui::styleEditor(field_, this);
  PopupCard::showEvent(event);
}
