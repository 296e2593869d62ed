// The display cells of a task row: what the date, summary, choice, location and
// creation cells show for a row (pill, tint, badges, hints), the pill colours
// in both themes, and a gallery of cells drawn in the light and dark themes
// whose pixels show the pills and badges; and check circles drawn the same way
// whose pixels show a parent's head and count, a faded tick cut out of its disc and a late ring; and the
// two header bands drawn the same way.
#include <gtest/gtest.h>

#include "built_paths.h"
#include "calendar/gcal_model.h"
#include "kit/tick_mark.h"
#include "screens/tasklist/check_circle.h"
#include "screens/tasklist/completed_header.h"
#include "screens/tasklist/display_cell.h"
#include "screens/tasklist/task_header_band.h"
#include "screens/tasklist/task_row_view.h"
#include "tasks/schedule.h"
#include "theme/app_theme.h"
#include "ui/icons.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using display_cell::Badge;
using display_cell::BadgeInk;
using display_cell::Facts;
using display_cell::Look;
using ui::test_kit::hex;

// A calendar problem is stored under the document id, a slash and the task id. With the id that
// rowOf gives, the key "doc1/t1" belongs to the row under test and "doc1/t2" to another.
const QString kDoc = QStringLiteral("doc1");

// Each row gets the same id, so a problem stored for "t1" applies to whichever row a case builds.
// Only the fields and the completed state differ.
TaskRow rowOf(QHash<QString, QString> fields, bool completed = false) {
  TaskRow row;
  row.id = QStringLiteral("t1");
  row.fields = std::move(fields);
  row.completed = completed;
  return row;
}

// The time is passed in and never read from the clock, so "late" comes out the same on any day.
// The red is the one for a white ground; the gallery tests replace it with the red for their
// theme's surface.
Facts factsAt(const QDateTime& now) {
  Facts f;
  f.now = now;
  f.docId = kDoc;
  f.lateRed = app_theme::overdueRed(QColor(Qt::white));
  return f;
}

// Builds the stored text of a calendar entry's extras with the given number of guests. The video
// call is always on, so a case with guests also expects the call's badge.
QString guestsAndCall(int guests) {
  GcalExtras extras;
  for (int i = 0; i < guests; ++i)
    extras.guests.push_back(GcalGuest{.email = QString("g%1@example.com").arg(i)});
  extras.meet = true;
  return extras.encode();
}

// Writes the icons as hexadecimal codes. Compared before the full badges, it makes a failure show
// at once which icon is missing, extra or out of order.
QString glyphs(const QList<Badge>& badges) {
  QString out;
  for (const Badge& b : badges) out += QString::number(int(b.glyph), 16) + u' ';
  return out.trimmed();
}

TEST(DisplayCellLooks, TheDateCellsPillTintAndBadges) {
  // Noon on 10 March lies between the two dates below: 3 March is past and 20 March is ahead.
  const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
  const QString past = QStringLiteral("2025-03-03T09:00:00.000");
  const QString ahead = QStringLiteral("2025-03-20T09:00:00.000");
  // The wording is taken from the schedule code, for the same start as the date ahead. The cases
  // thus check that the badge carries this text and do not fix its phrasing.
  const QString weekly = schedule::describeRepeat("weekly", QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
  const QColor late = app_theme::overdueRed(QColor(Qt::white));
  struct Case {
    const char* name;
    QHash<QString, QString> fields;
    bool completed;
    bool calendar;  // the list mirrors to the calendar
    QHash<QString, QString> issues;
    std::optional<QColor> tint;
    QList<Badge> badges;
  };
  const Badge repeat{icons::repeat, BadgeInk::muted, weekly};
  // The badges are compared in order: the calendar's state first, then the repeat, the guests and
  // the call. A sync problem or a too long duration takes the place of the calendar icon instead
  // of standing beside it, and a birthday's cake does the same and leaves out the guests and the
  // call.
  const QList<Case> cases = {
      {"late", {{"deadline", past}}, false, false, {}, late, {}},
      {"a completed row is never late", {{"deadline", past}}, true, false, {}, std::nullopt, {}},
      {"ahead, weekly",
       {{"deadline", ahead}, {"repeat", "weekly"}},
       false,
       false,
       {},
       std::nullopt,
       {repeat}},
      {"a birthday shows its cake and no repeat",
       {{"deadline", ahead}, {"repeat", "yearly"}, {"gkind", "bday"}},
       false,
       false,
       {},
       std::nullopt,
       {{icons::cake, BadgeInk::muted, "Birthday"}}},
      {"linked by the list",
       {{"deadline", ahead}},
       false,
       true,
       {},
       std::nullopt,
       {{icons::event, BadgeInk::primary, "In Google Calendar"}}},
      {"its own switch off beats the list's",
       {{"deadline", ahead}, {"gcalOn", "0"}},
       false,
       true,
       {},
       std::nullopt,
       {}},
      {"linked with a sync problem",
       {{"deadline", ahead}, {"gcalOn", "1"}},
       false,
       false,
       {{kDoc + "/t1", "Not allowed"}},
       std::nullopt,
       {{icons::syncProblem, BadgeInk::amber, "Google Calendar didn't take the last change: Not allowed"}}},
      {"a problem of another task leaves the badge alone",
       {{"deadline", ahead}, {"gcalOn", "1"}},
       false,
       false,
       {{kDoc + "/t2", "Not allowed"}},
       std::nullopt,
       {{icons::event, BadgeInk::primary, "In Google Calendar"}}},
      {"linked birthday",
       {{"deadline", ahead}, {"gkind", "bday"}, {"gcalX", guestsAndCall(2)}},
       false,
       true,
       {},
       std::nullopt,
       {{icons::cake, BadgeInk::primary, "In Google Calendar"}}},
      {"guests and a call",
       {{"deadline", ahead}, {"gcalOn", "1"}, {"repeat", "weekly"}, {"gcalX", guestsAndCall(2)}},
       false,
       false,
       {},
       std::nullopt,
       {{icons::event, BadgeInk::primary, "In Google Calendar"},
        repeat,
        {icons::group, BadgeInk::muted, "2 guests"},
        {icons::videoCall, BadgeInk::muted, "Video call"}}},
      {"one guest",
       {{"deadline", ahead}, {"gcalOn", "1"}, {"gcalX", guestsAndCall(1)}},
       false,
       false,
       {},
       std::nullopt,
       {{icons::event, BadgeInk::primary, "In Google Calendar"},
        {icons::group, BadgeInk::muted, "1 guest"},
        {icons::videoCall, BadgeInk::muted, "Video call"}}},
      {"extras are read only on the calendar",
       {{"deadline", ahead}, {"gcalX", guestsAndCall(1)}},
       false,
       false,
       {},
       std::nullopt,
       {}},
      {"lasting longer than it repeats",
       {{"deadline", ahead}, {"repeat", "daily"}, {"dur", "1500"}, {"gcalOn", "1"}},
       false,
       false,
       {},
       std::nullopt,
       {{icons::warning, BadgeInk::amber, "Lasts longer than it repeats — tap to fix"},
        {icons::repeat, BadgeInk::muted,
         schedule::describeRepeat("daily", QDateTime(QDate(2025, 3, 20), QTime(9, 0)))}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh facts for each case, so that no calendar setting or problem is carried over from the
    // one before.
    Facts facts = factsAt(now);
    facts.calendarDefault = c.calendar;
    facts.issues = c.issues;
    const TaskRow row = rowOf(c.fields, c.completed);
    const Look look = display_cell::dateLook(row, "deadline", facts);
    EXPECT_TRUE(look.pill);
    // Compared with the cell's own text function, so the way a date is written is not fixed here.
    EXPECT_EQ(look.text, display_cell::textOf(row, "deadline"));
    // A missing tint becomes an empty string, so having none and having the wrong one both fail
    // with readable text.
    EXPECT_EQ(look.tint ? hex(*look.tint) : "", c.tint ? hex(*c.tint) : "");
    EXPECT_EQ(glyphs(look.badges), glyphs(c.badges));
    // Beyond the icons this also compares each badge's ink and tooltip.
    EXPECT_EQ(look.badges, c.badges);
  }
}

TEST(DisplayCellLooks, ADateCellWithoutADateAsksToBeSetUnlessViewOnly) {
  Facts facts = factsAt(QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
  // Text that cannot be read as a date is treated just like an empty field.
  for (const QString& stored : {QString(), QStringLiteral("next Monday")}) {
    SCOPED_TRACE(stored.toStdString());
    for (const QString& key : {QStringLiteral("deadline"), QStringLiteral("completed_date")}) {
      facts.viewOnly = false;
      const Look editable = display_cell::dateLook(rowOf({{key, stored}}), key, facts);
      EXPECT_FALSE(editable.pill);
      EXPECT_EQ(editable.text, "Set…");
      EXPECT_DOUBLE_EQ(editable.inkAlpha, 0.4);
      facts.viewOnly = true;
      // A viewer cannot set the date, so the prompt is left out and the cell is blank.
      EXPECT_EQ(display_cell::dateLook(rowOf({{key, stored}}), key, facts).text, "");
    }
  }
  // The completion date is a plain pill: no schedule, never late.
  const Look done = display_cell::dateLook(
      rowOf({{"completed_date", "2025-03-03T09:00:00.000"}, {"repeat", "daily"}}, true), "completed_date",
      facts);
  // The facts are still view-only from the loop above, which blanks a missing date but leaves a
  // stored one in its pill.
  EXPECT_TRUE(done.pill);
  // 3 March is a week before the facts' time and the row also repeats daily, yet neither a late
  // tint nor a repeat badge may appear.
  EXPECT_FALSE(done.tint);
  EXPECT_TRUE(done.badges.isEmpty());
  EXPECT_TRUE(done.text.contains("9:00")) << done.text.toStdString();
}

TEST(DisplayCellLooks, SummaryAndChoiceCells) {
  const QString due = QStringLiteral("2025-03-20T09:00:00.000");
  const QString noSchedule =
      QStringLiteral("Notification and Repeat work from the task's schedule — click to set one");
  const QString hidden = QStringLiteral("The Schedule column is hidden — click to edit");
  struct Case {
    const char* name;
    QString key;
    QHash<QString, QString> fields;
    // The reason why the cell cannot be edited for now, or nothing. The cell uses the text as its
    // tooltip.
    std::optional<QString> blocker;
    bool viewOnly;
    QString text;
    bool pill, italic;
    std::optional<QRgb> tint;
    // 1 leaves the cell at its normal strength.
    double extraFade;
    QString tooltip;
  };
  const QString weekly = schedule::describeRepeat("weekly", QDateTime(QDate(2025, 3, 20), QTime(9, 0)));
  // A blocker turns an empty cell into an italic prompt that carries the reason as its tooltip,
  // unless the list is view-only, when both are left out. A value that is already stored stays in
  // its pill behind the blocker, but dimmed to 0.4 and with the reason as its tooltip.
  const QList<Case> cases = {
      {"no schedule",
       "reminder",
       {},
       noSchedule,
       false,
       "Set schedule first",
       false,
       true,
       {},
       1,
       noSchedule},
      {"no schedule, view-only", "reminder", {}, noSchedule, true, "", false, false, {}, 1, ""},
      {"schedule hidden",
       "repeat",
       {{"deadline", due}},
       hidden,
       false,
       "Schedule hidden",
       false,
       true,
       {},
       1,
       hidden},
      {"nothing to repeat", "repeat", {{"deadline", due}}, {}, false, "—", false, false, {}, 1, ""},
      {"a repeat",
       "repeat",
       {{"deadline", due}, {"repeat", "weekly"}},
       {},
       false,
       weekly,
       true,
       false,
       0xFF60A5FA,
       1,
       ""},
      {"a repeat behind a hidden schedule",
       "repeat",
       {{"deadline", due}, {"repeat", "weekly"}},
       hidden,
       false,
       weekly,
       true,
       false,
       0xFF60A5FA,
       0.4,
       hidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Facts facts = factsAt(QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
    facts.blocker = c.blocker;
    facts.viewOnly = c.viewOnly;
    const Look look = display_cell::summaryLook(rowOf(c.fields), c.key, facts);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.pill, c.pill);
    EXPECT_EQ(look.italic, c.italic);
    // The expected colours are written with their alpha byte, which fromRgba keeps.
    EXPECT_EQ(look.tint ? hex(*look.tint) : "", c.tint ? hex(QColor::fromRgba(*c.tint)) : "");
    EXPECT_DOUBLE_EQ(look.extraFade, c.extraFade);
    EXPECT_EQ(look.tooltip, c.tooltip);
  }
  // A reminder shows its summary untinted.
  const Look reminder = display_cell::summaryLook(rowOf({{"deadline", due}, {"reminder", "15"}}), "reminder",
                                                  factsAt(QDateTime(QDate(2025, 3, 10), QTime(12, 0))));
  EXPECT_TRUE(reminder.pill);
  EXPECT_EQ(reminder.text, "15 min before");
  EXPECT_FALSE(reminder.tint);

  struct Choice {
    QString key, value;
    std::optional<QRgb> tint;
  };
  // "Waiting" is not one of the coloured statuses: it still gets a pill, but without a tint.
  const QList<Choice> choices = {{"status", "Not started", 0xFF8A94A6}, {"status", "In progress", 0xFF3B8EEA},
                                 {"status", "Done", 0xFF2FA36B},        {"status", "Blocked", 0xFFE5534B},
                                 {"status", "Waiting", std::nullopt},   {"effort", "XS", 0xFF2FA36B},
                                 {"effort", "S", 0xFF7CB342},           {"effort", "M", 0xFFDAA227},
                                 {"effort", "L", 0xFFF08C3A},           {"effort", "XL", 0xFFE5534B}};
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.value.toStdString());
    const Look look = display_cell::choiceLook(rowOf({{c.key, c.value}}), c.key);
    EXPECT_TRUE(look.pill);
    EXPECT_EQ(look.text, c.value);
    EXPECT_EQ(look.tint ? hex(*look.tint) : "", c.tint ? hex(QColor::fromRgba(*c.tint)) : "");
  }
  // Without a choice the cell shows a larger dash and no pill.
  const Look empty = display_cell::choiceLook(rowOf({}), "status");
  EXPECT_FALSE(empty.pill);
  EXPECT_EQ(empty.text, "—");
  EXPECT_DOUBLE_EQ(empty.textSize, 15);

  const Look place = display_cell::locationLook(rowOf({{"location", " Oslo S, Jernbanetorget 1 "}}), false);
  // Only the part before the first comma is shown, without its outer spaces: " Oslo S,
  // Jernbanetorget 1 " gives "Oslo S".
  EXPECT_EQ(place.text, "Oslo S");
  EXPECT_TRUE(place.place);
  EXPECT_EQ(display_cell::locationLook(rowOf({}), false).text, "—");
  // The second argument is the view-only state, which replaces the dash for a missing place with
  // nothing.
  EXPECT_EQ(display_cell::locationLook(rowOf({}), true).text, "");
}

TEST(DisplayCellLooks, PillColoursByThemeAndTint) {
  const QColor onSurface(0x1B, 0x1B, 0x1F);
  const QColor tint = QColor::fromRgba(0xFF3B8EEA);
  struct Case {
    const char* name;
    std::optional<QColor> tint;
    bool dark;
    double fade;
    QColor background, text;
  };
  // The fade multiplies the alphas and leaves the colours alone: a neutral fill goes from 0.08 to
  // 0.04 at half fade, and a dark tinted one from 0.18 to 0.108 at 0.6. Tinted text is the tint
  // moved 35 % towards black in the light theme and towards white in the dark one.
  const QList<Case> cases = {
      {"neutral", std::nullopt, false, 1, ui::withAlpha(onSurface, 0.08), ui::withAlpha(onSurface, 0.85)},
      {"neutral, faded", std::nullopt, false, 0.5, ui::withAlpha(onSurface, 0.04),
       ui::withAlpha(onSurface, 0.425)},
      {"tinted, light", tint, false, 1, ui::withAlpha(tint, 0.14), ui::mix(tint, Qt::black, 0.35)},
      {"tinted, dark", tint, true, 1, ui::withAlpha(tint, 0.18), ui::mix(tint, Qt::white, 0.35)},
      {"tinted, dark, faded", tint, true, 0.6, ui::withAlpha(tint, 0.108),
       ui::withAlpha(ui::mix(tint, Qt::white, 0.35), 0.6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const display_cell::PillColours got = display_cell::pillColours(onSurface, c.tint, c.dark, c.fade);
    // QColor::rgb() leaves the alpha out, so the alpha is compared separately, with a little room
    // for rounding.
    EXPECT_EQ(got.background.rgb(), c.background.rgb());
    EXPECT_NEAR(got.background.alphaF(), c.background.alphaF(), 0.005);
    EXPECT_EQ(got.text.rgb(), c.text.rgb());
    EXPECT_NEAR(got.text.alphaF(), c.text.alphaF(), 0.005);
  }
}

// Whether some pixel of the image's area is within `tolerance` of the colour in every channel.
bool holds(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
  // The area is in the image's own pixels and both its ends belong to it. An empty area runs no
  // round and so holds no colour.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance &&
          std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        return true;
    }
  return false;
}

// Holds only the environment. Each test builds its own window, because the page needs the
// parameter's theme before the window takes it.
class DisplayCellGalleryTest : public ::testing::TestWithParam<AppThemeKey> {
 protected:
  ui::test_kit::UiEnvironment env;
};

// Cells of every kind, one under another, in a window of the theme; captured and checked by their pixels.
TEST_P(DisplayCellGalleryTest, PillsAndBadgesShowInTheirColours) {
  const std::shared_ptr<const ui::Theme> theme = AppTheme::data(GetParam());
  const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
  Facts facts = factsAt(now);
  // The late red depends on the ground it stands on, so the one for white is replaced by the one
  // for this theme's surface.
  facts.lateRed = app_theme::overdueRed(theme->colors.surface);
  // All rows share the id "t1", so this problem belongs to each of them. It shows only on a row
  // that is linked to the calendar, which among these is the second.
  facts.issues = {{kDoc + "/t1", "Not allowed"}};
  struct Shown {
    const char* name;
    Look look;
  };
  // A copy, so that the blocker reaches only the one cell that is meant to be blocked.
  Facts blocked = facts;
  blocked.blocker = QStringLiteral("The Schedule column is hidden — click to edit");
  // The order matters further down: the checks for the amber badge take the late cell by index 0
  // and the one with the sync problem by index 1.
  const QList<Shown> shown = {
      {"late", display_cell::dateLook(rowOf({{"deadline", "2025-03-03T09:00:00.000"}}), "deadline", facts)},
      {"sync problem",
       display_cell::dateLook(rowOf({{"deadline", "2025-03-20T09:00:00.000"}, {"gcalOn", "1"}}), "deadline",
                              facts)},
      {"status", display_cell::choiceLook(rowOf({{"status", "Done"}}), "status")},
      {"effort", display_cell::choiceLook(rowOf({{"effort", "L"}}), "effort")},
      {"waiting", display_cell::choiceLook(rowOf({{"status", "Waiting"}}), "status")},
      {"repeat",
       display_cell::summaryLook(rowOf({{"deadline", "2025-03-20T09:00:00.000"}, {"repeat", "weekly"}}),
                                 "repeat", facts)},
      {"set", display_cell::dateLook(rowOf({}), "deadline", facts)},
      {"hidden",
       display_cell::summaryLook(rowOf({{"deadline", "2025-03-20T09:00:00.000"}}), "reminder", blocked)},
  };
  auto* page = new QWidget;
  ui::Theme::provide(page, theme);
  // The page paints the theme's surface behind the cells. The expected pill colours are blended
  // over that colour, so another ground would shift them all.
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, theme->colors.surface);
  page->setPalette(palette);
  QList<DisplayCell*> cells;
  for (int i = 0; i < shown.size(); ++i) {
    auto* cell = new DisplayCell(shown[i].look, 1, page);
    // Cells are 22 px high and 30 px apart, with 10 px above the first. The window's height of 20
    // + 30 px per cell is made to fit that.
    cell->setGeometry(10, 10 + 30 * i, 220, 22);
    cells.push_back(cell);
  }
  ui::test_kit::TestWindow window(QSize(240, 20 + 30 * int(shown.size())), page);
  env.pump(32);
  const QImage image = window.grab();
  const QString name = GetParam() == AppThemeKey::standardDark ? "dark" : "light";
  EXPECT_TRUE(window.savePng(built_paths::of(QEN_CAPTURE_DIR) + "/task_cells_" + name + ".png"));

  // The grabbed image is in device pixels and widget geometry in logical ones, so positions are
  // multiplied by this ratio.
  const double scale = image.devicePixelRatio();
  // Takes a part in the cell's own coordinates, moves it to the cell's place on the page and
  // scales it to the image.
  const auto area = [&](const DisplayCell* cell, QRectF part) {
    const QRectF r = part.translated(cell->pos());
    return QRect(int(r.left() * scale), int(r.top() * scale), int(r.width() * scale),
                 int(r.height() * scale));
  };
  const QColor surface = theme->colors.surface;
  for (int i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(shown[i].name);
    const Look& look = shown[i].look;
    DisplayCell* cell = cells[i];
    // The cells "set" and "hidden" come here, as they have text but no pill.
    if (!look.pill) {
      // Text that is no pill leaves the cell's right half bare.
      EXPECT_FALSE(holds(image, area(cell, QRectF(150, 0, 70, 22)), theme->colors.onSurface, 40));
      continue;
    }
    // The pill's fill lies just inside its left end, behind nothing.
    const display_cell::PillColours colours =
        display_cell::pillColours(theme->colors.onSurface, look.tint, theme->dark, look.extraFade);
    // The fill is translucent, so the pixel to expect is its blend over the surface.
    const QColor fill = ui::alphaBlend(colours.background, surface);
    // Columns 3 to 6 lie left of the pill's text, which starts at 9 px, so only the plain fill is
    // met here.
    EXPECT_TRUE(holds(image, area(cell, QRectF(3, 9, 3, 4)), fill, 3)) << hex(fill);
    // The pill ends where its content ends: the surface shows at the cell's right.
    EXPECT_TRUE(holds(image, area(cell, QRectF(200, 9, 10, 4)), surface, 1));
  }
  // The sync problem's badge is drawn in amber, and its box names it.
  const DisplayCell* problem = cells[1];
  // Checked with an assertion because the next line reads the first box.
  ASSERT_EQ(problem->badgeBoxes().size(), 1);
  // The box is in the cell's coordinates, as area() expects. A thin icon has softened edges, so
  // the tolerance is wider than for a flat fill.
  EXPECT_TRUE(holds(image, area(problem, problem->badgeBoxes()[0]), QColor::fromRgba(0xFFB06000), 30));
  EXPECT_FALSE(holds(image, area(cells[0], QRectF(0, 0, 40, 22)), QColor::fromRgba(0xFFB06000), 30))
      << "a late date has no amber";
}

// Runs each test of this fixture once per theme, including the one defined further down. The
// suffix makes the two runs readable by name.
INSTANTIATE_TEST_SUITE_P(Themes, DisplayCellGalleryTest,
                         ::testing::Values(AppThemeKey::standardLight, AppThemeKey::standardDark),
                         [](const auto& info) {
                           return std::string(info.param == AppThemeKey::standardDark ? "Dark" : "Light");
                         });

// The box of the pixels within `tolerance` of the colour in every channel; empty when none is.
QRect inkBox(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
  // A default QRect is null, and uniting it with another gives the other. The first matching pixel
  // therefore becomes the whole box, and with no match the box stays empty.
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= tolerance &&
          std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

// A pill's text stands 9 px inside its left end, after 16 px for each badge, centred in the pill's
// height (its line at 12.5 × 1.2 and 3 px above and below), as QPainter draws the text in that box: the
// ink of each cell's text is where the same text drawn there puts it, to the pixel.
TEST_P(DisplayCellGalleryTest, PillTextStandsAfterItsBadgesInTheMiddleOfThePill) {
  const std::shared_ptr<const ui::Theme> theme = AppTheme::data(GetParam());
  Facts facts = factsAt(QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
  facts.lateRed = app_theme::overdueRed(theme->colors.surface);
  const QString weekly = QStringLiteral("2025-03-20T09:00:00.000");
  struct Case {
    const char* name;
    Look look;
    int height;
  };
  // The cases cover leads of 0, 16 and 32 px, for no, one and two badges. The last cell is taller
  // than a pill, so that centring in height shows.
  const QList<Case> cases = {
      {"untinted, no badge", display_cell::choiceLook(rowOf({{"status", "Waiting"}}), "status"), 22},
      {"tinted, no badge", display_cell::choiceLook(rowOf({{"effort", "XL"}}), "effort"), 22},
      {"one badge",
       display_cell::dateLook(rowOf({{"deadline", weekly}, {"repeat", "weekly"}}), "deadline", facts), 22},
      {"two badges",
       display_cell::dateLook(rowOf({{"deadline", weekly}, {"repeat", "weekly"}, {"gcalOn", "1"}}),
                              "deadline", facts),
       22},
      {"a taller cell", display_cell::choiceLook(rowOf({{"status", "Done"}}), "status"), 31},
  };
  auto* page = new QWidget;
  ui::Theme::provide(page, theme);
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, theme->colors.surface);
  page->setPalette(palette);
  QList<DisplayCell*> cells;
  int y = 10;
  for (const Case& c : cases) {
    auto* cell = new DisplayCell(c.look, 1, page);
    cell->setGeometry(10, y, 220, c.height);
    cells.push_back(cell);
    // The heights differ, so each cell's top is added up from those before it, with 8 px between.
    y += c.height + 8;
  }
  ui::test_kit::TestWindow window(QSize(240, y + 2), page);
  env.pump(32);
  const QImage image = window.grab();
  const double scale = image.devicePixelRatio();
  for (int i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Look& look = cases[i].look;
    const DisplayCell* cell = cells[i];
    ASSERT_TRUE(look.pill);
    // The lead below is counted from the look's badges, so the cell has to show just as many.
    ASSERT_EQ(cell->badgeBoxes().size(), look.badges.size());
    const display_cell::PillColours colours =
        display_cell::pillColours(theme->colors.onSurface, look.tint, theme->dark, 1);
    // The same text drawn by QPainter into the box the pill gives it, over the same fill.
    const double lead = 16.0 * look.badges.size();
    // ceil(15) + 6 = 21 px, or the cell's height if that is less. In a 22 px cell the pill starts
    // half a pixel down, in a 31 px one at (31 - 21) / 2 = 5.
    const double h = std::min<double>(cell->height(), std::ceil(12.5 * 1.2) + 6);
    // 9 px stay free at either end: with one badge the box starts at 25 and is 220 - 18 - 16 = 186
    // px wide.
    const QRectF textBox(9 + lead, (cell->height() - h) / 2, 220 - 18 - lead, h);
    QImage drawn(QSize(cell->width(), cell->height()) * scale, QImage::Format_ARGB32_Premultiplied);
    // Lets the painter work in logical pixels on an image of device size, as it does when the
    // window is drawn.
    drawn.setDevicePixelRatio(scale);
    const QColor fill = ui::alphaBlend(colours.background, theme->colors.surface);
    // Untinted text is translucent, so its full ink is its blend over the fill.
    const QColor ink = ui::alphaBlend(colours.text, fill);
    // The same ground as the pill's, so the softened edges of the letters blend to the same
    // colours in both images.
    drawn.fill(fill);
    {
      // The inner block ends the painter before the image is read.
      QPainter p(&drawn);
      p.setRenderHint(QPainter::Antialiasing);
      QFont font = ui::fontOf(cell, 12.5, QFont::DemiBold);
      // 12.5 px in points, at 72 points to 96 pixels: 9.375. QFont takes a pixel size only as a
      // whole number, while a point size may have a fraction.
      font.setPointSizeF(12.5 * 0.75);
      p.setFont(font);
      p.setPen(colours.text);
      p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, look.text);
    }
    // As wide as the text box, which leaves the badges out, but as high as the whole cell, so that
    // text standing too high or too low is still found.
    const QRect textArea(int(textBox.left() * scale), 0, int(textBox.width() * scale),
                         int(cell->height() * scale));
    const QRect want = inkBox(drawn, textArea, ink, 24);
    // Two empty boxes would compare as equal, so the reference has to contain ink.
    ASSERT_FALSE(want.isEmpty());
    // Searches the same area at the cell's place in the window, then moves the result back to the
    // cell's own origin to compare it with the reference.
    const QRect got =
        inkBox(image, textArea.translated(cell->pos() * scale), ink, 24).translated(-cell->pos() * scale);
    EXPECT_EQ(got, want);
  }
}

class CheckCircleGalleryTest : public ::testing::TestWithParam<AppThemeKey> {
 protected:
  ui::test_kit::UiEnvironment env;
};

// A parent's head points down at its shown sub-tasks and right while they are folded, its count sits in
// the middle of the circle, and a faded done circle has its tick cut out of the disc, so the tick shows
// over the surface and not over the fill.
TEST_P(CheckCircleGalleryTest, HeadCountAndCutOutTickShowInThePixels) {
  const std::shared_ptr<const ui::Theme> theme = AppTheme::data(GetParam());
  const auto& colours = theme->colors;
  struct Shown {
    const char* name;
    CheckCircleLook look;
  };
  // Read from the cases, the first value is done, the third late, the fifth the number of
  // sub-tasks, the sixth the fade, and the last whether the sub-tasks are shown. The checks below
  // pick the circles by their index here.
  const QList<Shown> shown = {
      {"parent, shown", {false, true, false, true, 3, 1, true}},
      {"parent, folded", {false, true, false, true, 3, 1, false}},
      {"done, faded", {true, true, false, true, 0, 0.6}},
      {"done parent, faded", {true, true, false, true, 2, 0.6, true}},
      {"late", {false, true, true, true, 0, 1}},
  };
  auto* page = new QWidget;
  ui::Theme::provide(page, theme);
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, colours.surface);
  page->setPalette(palette);
  QList<CheckCircle*> circles;
  const int side = int(check_circle::kPaintSide);
  for (int i = 0; i < shown.size(); ++i) {
    auto* circle = new CheckCircle(page);
    circle->setLook(shown[i].look);
    circle->setGeometry(10 + 50 * i, 10, side, side);
    circles.push_back(circle);
  }
  ui::test_kit::TestWindow window(QSize(20 + 50 * int(shown.size()), 20 + side), page);
  env.pump(32);
  const QImage image = window.grab();
  const QString name = GetParam() == AppThemeKey::standardDark ? "dark" : "light";
  EXPECT_TRUE(window.savePng(built_paths::of(QEN_CAPTURE_DIR) + "/task_check_circles_" + name + ".png"));
  const double scale = image.devicePixelRatio();
  // QRect::center() names a whole pixel; the added half reaches the middle of that pixel.
  const auto centreOf = [&](int i) { return QPointF(circles[i]->geometry().center()) + QPointF(0.5, 0.5); };
  // The offset is in logical pixels from the circle's centre, x to the right and y down.
  const auto pixel = [&](int i, QPointF offset) {
    const QPointF at = (centreOf(i) + offset) * scale;
    return image.pixelColor(int(at.x()), int(at.y()));
  };
  const auto near = [](const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
  };
  const QColor surface = colours.surface;
  // The outline's colour at 70 % over the surface, which is what an open parent's head is expected
  // to show.
  const QColor ring = ui::alphaBlend(ui::withAlpha(colours.onSurfaceVariant, 0.7), surface);
  // 14 px from the centre lies past the circle's edge (10) in the head (8.6 to 16 from the centre).
  EXPECT_TRUE(near(pixel(0, {0, 14}), ring, 12)) << "shown: the head points down " << hex(pixel(0, {0, 14}));
  // The side where the head does not point has to be bare, or a head drawn both ways would pass.
  EXPECT_TRUE(near(pixel(0, {14, 0}), surface, 6)) << hex(pixel(0, {14, 0}));
  EXPECT_TRUE(near(pixel(1, {14, 0}), ring, 12))
      << "folded: the head points right " << hex(pixel(1, {14, 0}));
  EXPECT_TRUE(near(pixel(1, {0, 14}), surface, 6)) << hex(pixel(1, {0, 14}));

  // The count's ink is centred on the circle.
  QRect ink;
  const QPointF c0 = centreOf(0) * scale;
  // The open circle has a faint fill of its own, so ink is what stands out from this colour and
  // not from the surface.
  const QColor disc = ui::alphaBlend(ui::withAlpha(colours.onSurfaceVariant, 0.08), surface);
  // The square reaches 7 px each way, so its corners lie about 9.9 px from the centre, still
  // within the circle's edge at 10.
  for (int y = int(c0.y() - 7 * scale); y <= int(c0.y() + 7 * scale); ++y)
    for (int x = int(c0.x() - 7 * scale); x <= int(c0.x() + 7 * scale); ++x)
      if (!near(image.pixelColor(x, y), disc, 60)) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty()) << "the count is drawn";
  // QRect::bottom() is the last row inside the box, so one is added before halving to get its true
  // middle.
  EXPECT_NEAR((ink.top() + ink.bottom() + 1) / 2.0, c0.y(), 1.5 * scale);
  EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, c0.x(), 1.5 * scale);

  // The faded tick's corner shows the tick over the surface; the disc around it is the faded fill.
  const double s = check_circle::tickSizeOf(true);
  // The tick's box is centred on zero, so its points are already offsets from the circle's centre,
  // as pixel() takes them. Point 1 is the corner where the two strokes meet.
  const QPointF corner =
      tick_mark::points(QRectF(QPointF(-s / 2, -s / 2), QSizeF(s, s)))[1] - QPointF(0, 0.6);
  // The faded tick blends straight with the surface. Had it been painted on top of the disc, it
  // would take on some of the fill colour and miss this value.
  const QColor tick = ui::alphaBlend(ui::withAlpha(colours.onPrimary, 0.6), surface);
  const QColor fill = ui::alphaBlend(ui::withAlpha(colours.primary, 0.6), surface);
  EXPECT_TRUE(near(pixel(2, corner), tick, 14)) << hex(pixel(2, corner)) << " want " << hex(tick);
  // About 6.7 px from the centre: inside the disc, and clear of the tick.
  EXPECT_TRUE(near(pixel(2, {-6, -3}), fill, 6)) << hex(pixel(2, {-6, -3}));
  // A done parent's head keeps clear of its disc and points down at its sub-tasks.
  EXPECT_TRUE(near(pixel(3, {0, 14}), fill, 12)) << hex(pixel(3, {0, 14}));
  EXPECT_TRUE(near(pixel(3, {14, 0}), surface, 6)) << hex(pixel(3, {14, 0}));
  // A late task's ring is the red that reads on the theme's surface.
  const QRectF below = QRectF(centreOf(4) + QPointF(-1, 5), QSizeF(2, 6));
  // A strip 2 px wide from 5 to 11 px below the centre. It crosses the circle's edge at 10, so the
  // ring is found without knowing its exact width.
  const QRect ringBand(int(below.left() * scale), int(below.top() * scale), int(below.width() * scale),
                       int(below.height() * scale));
  EXPECT_TRUE(holds(image, ringBand, app_theme::overdueRed(surface), 24))
      << hex(app_theme::overdueRed(surface));
}

INSTANTIATE_TEST_SUITE_P(Themes, CheckCircleGalleryTest,
                         ::testing::Values(AppThemeKey::standardLight, AppThemeKey::standardDark),
                         [](const auto& info) {
                           return std::string(info.param == AppThemeKey::standardDark ? "Dark" : "Light");
                         });

// As in the other galleries, the page and window are built in the test, once the theme is known.
class HeaderGalleryTest : public ::testing::TestWithParam<AppThemeKey> {
 protected:
  ui::test_kit::UiEnvironment env;
};

// The header band and the completed header in a window of the theme: labels in onSurface at half, the
// sort arrow in primary after the sorted label and none after another, a media column's attach icon
// standing for its label, which is its tooltip, in both bands, the completion date's arrow, and the rule
// under each band.
TEST_P(HeaderGalleryTest, LabelsArrowsIconsAndRulesShowInTheirColours) {
  const std::shared_ptr<const ui::Theme> theme = AppTheme::data(GetParam());
  const auto& colours = theme->colors;
  ColDef title, files, notes;
  title.key = "title";
  title.label = "Task";
  files.key = "c1";
  files.type = "files";
  files.label = "Photos";
  notes.key = "notes";
  // This label resembles the key of the sorted column. The sort goes by key, so this column must
  // still get no arrow.
  notes.label = "Title";
  // Both bands use the same widths, so their columns start at the same places and the positions
  // worked out below serve for both.
  const auto width = [](const QString& key) { return key == u"c1" ? 38.0 : 150.0; };
  TaskHeaderBand::Config open;
  open.columns = {title, files, notes};
  open.width = width;
  open.sort = ColumnSort{"title", true};
  CompletedHeader::Config done;
  done.columns = {title, files, notes};
  done.width = width;
  done.count = 2;
  done.dateWidth = 160;
  auto* page = new QWidget;
  ui::Theme::provide(page, theme);
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, colours.surface);
  page->setPalette(palette);
  auto* band = new TaskHeaderBand(open, page);
  auto* completed = new CompletedHeader(done, page);
  band->setGeometry(0, 0, 620, band->sizeHint().height());
  // Set at 60 to lie below the band with room between, so each header's pixels can be read on
  // their own.
  completed->setGeometry(0, 60, 620, completed->sizeHint().height());
  ui::test_kit::TestWindow window(QSize(620, 60 + completed->height()), page);
  env.pump(32);
  const QImage image = window.grab();
  const QString name = GetParam() == AppThemeKey::standardDark ? "dark" : "light";
  EXPECT_TRUE(window.savePng(built_paths::of(QEN_CAPTURE_DIR) + "/task_headers_" + name + ".png"));
  const double scale = image.devicePixelRatio();
  const auto area = [&](const QWidget* on, QRectF part) {
    const QRectF r = part.translated(on->pos());
    return QRect(int(r.left() * scale), int(r.top() * scale), int(r.width() * scale),
                 int(r.height() * scale));
  };
  const QColor surface = colours.surface;
  // Labels in onSurface at half its alpha, the rule at 14 %.
  const QColor label =
      ui::alphaBlend(ui::withAlpha(colours.onSurface, 0.5 * colours.onSurface.alphaF()), surface);
  // The theme's own alpha is multiplied in, so a surface ink that is not fully opaque still gives
  // the right blend.
  const QColor rule =
      ui::alphaBlend(ui::withAlpha(colours.onSurface, 0.14 * colours.onSurface.alphaF()), surface);
  const double h = band->height();
  // The label is measured in capitals, as it is drawn.
  const double taskW = QFontMetricsF(task_header::labelFont(band->font())).horizontalAdvance("TASK");
  // The label starts 11 px inside its column, so the arrow begins at that inset plus the label's
  // width.
  const double arrowLeft = task_table::kCheckColumn + 11 + taskW;
  const double filesLeft = task_table::kCheckColumn + 150;
  const double notesLeft = filesLeft + 38;

  // The label's fullest pixel, the one furthest from the surface, is its ink.
  const auto distance = [&](const QColor& c) {
    // Adds up the differences of the three channels. It has no sign, so it serves dark ink on a
    // light ground and light ink on a dark one.
    return std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green()) +
           std::abs(c.blue() - surface.blue());
  };
  // The lowest 2 px are left out to keep the rule under the band from being taken for ink.
  const QRect taskLabel = area(band, QRectF(task_table::kCheckColumn + 11, 0, taskW, h - 2));
  QColor fullest = surface;
  for (int y = taskLabel.top(); y <= taskLabel.bottom(); ++y)
    for (int x = taskLabel.left(); x <= taskLabel.right(); ++x)
      if (distance(image.pixelColor(x, y)) > distance(fullest)) fullest = image.pixelColor(x, y);
  // Thin softened letters may never reach their full colour exactly, so the strongest pixel is
  // compared by its distance from the surface, with a small allowance.
  EXPECT_LE(std::abs(distance(fullest) - distance(label)), 12) << hex(fullest) << " want " << hex(label);
  EXPECT_TRUE(
      holds(image, area(band, QRectF(arrowLeft, 0, task_header::kSortArrow, h - 2)), colours.primary, 30))
      << "the sort arrow after the sorted label";
  EXPECT_FALSE(holds(image, area(band, QRectF(notesLeft, 0, 150, h - 2)), colours.primary, 30))
      << "no arrow on a column that is not sorted";
  for (QWidget* header : {static_cast<QWidget*>(band), static_cast<QWidget*>(completed)}) {
    SCOPED_TRACE(header == band ? "band" : "completed");
    const double hh = header->height();
    // The 15 px icon is centred in the 38 px column: (38 - 15) / 2 = 11.5.
    EXPECT_TRUE(holds(image, area(header, QRectF(filesLeft + 11.5, 0, 15, hh - 2)), label, 24))
        << "the attach icon in the label's ink";
    // The rule is the bottom pixel row of each header and a flat colour, hence the tight
    // tolerance.
    EXPECT_TRUE(holds(image, area(header, QRectF(300, hh - 1, 10, 1)), rule, 2)) << "the rule " << hex(rule);
  }
  // Both bands draw the same icon in the media column, where no label text lies.
  const QRectF mediaCell(filesLeft + 2, 0, 32, h - 2);
  // The images are compared pixel by pixel, which also proves that both bands place the icon
  // alike.
  EXPECT_EQ(image.copy(area(band, mediaCell)), image.copy(area(completed, mediaCell)));
  // 19 px is the middle of the media column. Its label is nowhere drawn there, so the tooltip is
  // where the name appears.
  EXPECT_EQ(band->toolTipAt(QPointF(filesLeft + 19, h / 2)), "Photos");
  EXPECT_EQ(completed->toolTipAt(QPointF(filesLeft + 19, h / 2)), "Photos");
  // A column whose label is drawn as text needs no tooltip and gives an empty one.
  EXPECT_EQ(completed->toolTipAt(QPointF(task_table::kCheckColumn + 20, h / 2)), "");
  // The completion date's label ends in its arrow: down while the newest come first.
  const double dateLeft = notesLeft + 150 + task_table::kTrailing;
  // Measured in the header's own label font, again in capitals. The arrow is looked for right
  // after it, with the date label starting 8 px into its column.
  const double dateW =
      QFontMetricsF(task_header::labelFont(completed->font())).horizontalAdvance("COMPLETED DATE");
  EXPECT_TRUE(holds(image, area(completed, QRectF(dateLeft + 8 + dateW, 0, task_header::kSortArrow, h - 2)),
                    colours.primary, 30));
}

INSTANTIATE_TEST_SUITE_P(Themes, HeaderGalleryTest,
                         ::testing::Values(AppThemeKey::standardLight, AppThemeKey::standardDark),
                         [](const auto& info) {
                           return std::string(info.param == AppThemeKey::standardDark ? "Dark" : "Light");
                         });

}  // namespace
