// Every run of text reads against what lies behind it: the home with tiles and a folder, a folder,
// search results, a note, a dialog, the sign-in and permissions screens and the shell's dialogs, under the
// root view of the program, in each theme the drawer offers. Each screen is painted twice: once into the
// window as the user sees it, and once into a device that notes where each text run goes and with which pen;
// the run's ink over the pixels of its box (their most common colour) gives the figure. Text must
// reach 4.5:1; a glyph of the icon font is a graphical object, not text, and must reach 3:1 (as WCAG has
// both). The captures go into the test's build folder.
#include <QtCore/QDir>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <map>

#include "built_paths.h"
#include "calendar/gcal.h"
#include "home_fixture.h"
#include "kit/backdrop.h"
#include "main/doc_screens.h"
#include "main/qen_app.h"
#include "screens/account/permissions_screen_io.h"
#include "screens/deadline_dialog/deadline_dialog.h"
#include "screens/home/doc_tile.h"
#include "screens/home/home_chrome.h"
#include "screens/home/notification_center_screen.h"
#include "screens/home/search_field.h"
#include "screens/home/tile_dialogs.h"
#include "screens/launch/launch_request_consumer.h"
#include "screens/panes/location_view.h"
#include "screens/sign_in/auth_gate.h"
#include "text_runs.h"
#include "theme/app_theme.h"
#include "theme/theme_controller.h"
#include "ui/icons.h"
#include "ui/popups.h"

namespace {

// The most common colour of the pixels in `box` (channels in steps of 16), averaged over that step.
QColor commonColour(const QImage& shot, const QRect& box) {
  std::map<int, std::array<qint64, 4>> bins;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb p = shot.pixel(x, y);
      auto& bin = bins[(qRed(p) >> 4) << 8 | (qGreen(p) >> 4) << 4 | (qBlue(p) >> 4)];
      bin[0] += qRed(p), bin[1] += qGreen(p), bin[2] += qBlue(p), ++bin[3];
    }
  const auto most = std::max_element(bins.begin(), bins.end(),
                                     [](const auto& a, const auto& b) { return a.second[3] < b.second[3]; });
  const auto& s = most->second;
  return QColor(int(s[0] / s[3]), int(s[1] / s[3]), int(s[2] / s[3]));
}

// The run's text in quotes, or the code points of its glyphs.
QString named(const InkRun& run) {
  if (!run.glyph) return u'"' + run.text.left(40) + u'"';
  QStringList points;
  for (const QChar c : run.text)
    points << QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper();
  return QStringLiteral("glyph ") + points.join(u' ');
}

// A microphone that is allowed, asked without a device.
class AllowedMicrophone : public MicrophoneAccess {
 public:
  QCoro::Task<bool> query() override { co_return true; }
  QCoro::Task<bool> request() override { co_return true; }
};

struct ThemeCase {
  const char* name;
  std::optional<AppThemeKey> choice;  // none: Standard, following the device
  ui::Brightness device;
  AppThemeKey key;
};

class ContrastTest : public HomeTest {
 protected:
  ContrastTest() {
    startRepo();
    home_chrome::install();
    doc_screens::install();
    // A second between the tiles' edits, so that their order by time is the same in every run.
    note_ = makeDoc("note", "Groceries");
    EXPECT_TRUE(settle(Repo::noteSetText(note_, "Milk\nEggs\nBread and butter"))->succeeded());
    env.clock().advance(1000);
    const QString coloured = makeDoc("note", "Ideas");
    EXPECT_TRUE(settle(Repo::setDocColor(coloured, "#ffd166"))->succeeded());
    env.clock().advance(1000);
    folder_ = makeDoc("folder", "Trips");
    const QString inside = makeDoc("note", "Packing list");
    EXPECT_TRUE(settle(Repo::noteSetText(inside, "Passport\nCharger"))->succeeded());
    EXPECT_TRUE(settle(Repo::moveDoc(inside, folder_))->succeeded());
    env.clock().advance(1000);
    makeDoc("tasklist", "Chores");
  }
  ~ContrastTest() override {
    window.reset();
    ThemeController::resetForTests();
  }

  void startApp(const ThemeCase& c, std::function<QWidget*()> page) {
    window.reset();
    ThemeController::resetForTests();
    ThemeController::_deviceChanged(c.device);
    ThemeController::set(c.choice);
    ASSERT_EQ(ThemeController::notifier().value(), c.key);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(1280, 800));
    root_ = new QenApp(window->widget(), std::move(page));
    root_->show();
    run();
    pump(3500);
  }
  ui::Navigator* navigator() const { return shell ? shell->pane(0)->navigator() : nullptr; }

  // Measures every text run that `painted` paints against the window's pixels (those that begin with one of
  // `only`, when given); names each text below 4.5:1 and each icon glyph below 3:1.
  void measure(const QString& theme, const QString& screen, QWidget* painted, QRect within = {},
               const QStringList& only = {}) {
    const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
    const QString file = QStringLiteral("contrast_%1_%2.png").arg(theme, screen).replace(u' ', u'_');
    shot.save(QDir(built_paths::of(QEN_CAPTURE_DIR)).filePath(file));
    int measured = 0;
    for (const InkRun& run : textRunsOf(painted)) {
      const QRect box = run.box.toAlignedRect() & shot.rect();
      if (box.width() < 2 || box.height() < 4) continue;
      if (within.isValid() && !within.contains(box.center())) continue;
      if (!only.isEmpty() && std::none_of(only.begin(), only.end(),
                                          [&](const QString& text) { return run.text.startsWith(text); }))
        continue;
      // The label of a disabled control need not read (as WCAG has it).
      if (const QWidget* at = window->widget()->childAt(box.center()); at && !at->isEnabled()) continue;
      const QColor behind = commonColour(shot, box);
      const QColor ink = ui::alphaBlend(run.ink, behind);
      const double ratio = app_theme::contrastRatio(ink, behind);
      ++measured;
      if (ratio < (run.glyph ? 3 : 4.5))
        failures_ << QStringLiteral("%1 / %2: %3 %4:1 (ink %5 on %6, at %7,%8)")
                         .arg(theme, screen, named(run), QString::number(ratio, 'f', 2),
                              QString::fromStdString(ui::test_kit::hex(ink)),
                              QString::fromStdString(ui::test_kit::hex(behind)))
                         .arg(box.x())
                         .arg(box.y());
    }
    EXPECT_GE(measured, only.isEmpty() ? 3 : int(only.size()))
        << theme.toStdString() << " / " << screen.toStdString() << ": text runs found";
  }

  void measureScreens(const QSet<QString>& screens);

  QString note_, folder_;
  QenApp* root_ = nullptr;
  QStringList failures_;
};

const ThemeCase kThemes[] = {
    {"Glassy Sea", AppThemeKey::lucid, ui::Brightness::light, AppThemeKey::lucid},
    {"Cyber Obsidian", AppThemeKey::cyberObsidian, ui::Brightness::light, AppThemeKey::cyberObsidian},
    {"Milky Way", AppThemeKey::playfulCorporate, ui::Brightness::light, AppThemeKey::playfulCorporate},
    {"Standard dark", std::nullopt, ui::Brightness::dark, AppThemeKey::standardDark},
    {"Standard light", std::nullopt, ui::Brightness::light, AppThemeKey::standardLight},
};

// Goes through the screens in every theme and measures those named; the captures of all are written.
void ContrastTest::measureScreens(const QSet<QString>& screens) {
  const auto measureIf = [&](const QString& theme, const QString& screen, QWidget* painted,
                             QRect within = {}) {
    if (screens.contains(screen)) measure(theme, screen, painted, within);
  };
  for (const ThemeCase& c : kThemes) {
    SCOPED_TRACE(c.name);
    const QString theme = QString::fromUtf8(c.name);
    startApp(c, [this, key = c.key] { return shell = new SplitShell(key); });
    ASSERT_TRUE(home());
    measureIf(theme, QStringLiteral("home"), root_);

    // A folder, opened as a tile is.
    auto opening = watch(open_doc::openDoc(home(), DocSummary{folder_, "folder", "Trips"}, c.key));
    pump(700);
    ASSERT_NE(topPage(), home());
    measureIf(theme, QStringLiteral("folder"), topPage());
    navigator()->pop();
    pump(700);

    // Search results.
    QLineEdit* search = home()->searchField()->editor();
    search->setFocus();
    window->type(QStringLiteral("pa"));
    pump(700);
    measureIf(theme, QStringLiteral("search"), root_);
    search->selectAll();
    window->key(Qt::Key_Backspace);
    window->key(Qt::Key_Escape);
    pump(700);

    // A note.
    opening = watch(open_doc::openDoc(home(), DocSummary{note_, "note", "Groceries"}, c.key));
    pump(700);
    ASSERT_NE(topPage(), home());
    measureIf(theme, QStringLiteral("note"), topPage());
    navigator()->pop();
    pump(700);

    // A dialog over the home.
    auto asking = watch(doc_tile::confirmDialog(
        home(), QStringLiteral("Move"), QStringLiteral("Move 1 tile to Trash?"), QStringLiteral("Trash")));
    pump(800);
    // The card has no meta-object of its own, so it is found by its type.
    ui::PopupCard* card = nullptr;
    for (auto* found : window->widget()->findChildren<QWidget*>())
      if (auto* shown = dynamic_cast<ui::PopupCard*>(found); shown && shown->isVisible()) card = shown;
    ASSERT_TRUE(card);
    // The window as a whole, whose overlay holds the card; the card's runs only.
    measureIf(theme, QStringLiteral("dialog"), window->widget(),
              QRect(card->mapTo(window->widget(), QPoint()), card->size()));
    const QPointer<ui::PopupCard> shown(card);
    window->key(Qt::Key_Escape);
    pump(400);
    if (shown && shown->isVisible()) shown->close();
    pump(400);

    // The permissions screen, pushed over the home as the account menu pushes it.
    if (screens.contains(QStringLiteral("permissions"))) {
      navigator()->push(backdrop::backdropPageRoute(
          [] { return new PermissionsScreen(std::make_shared<AllowedMicrophone>()); }));
      pump(700);
      measure(
          theme, QStringLiteral("permissions"), topPage(), {},
          {QStringLiteral("Marrowleaf keeps everything"), QStringLiteral("GOOGLE ACCOUNT"),
           QStringLiteral("THIS DEVICE"), QStringLiteral("Store and sync"), QStringLiteral("Add scheduled"),
           QStringLiteral("Record audio"), QStringLiteral("Not available")});
      navigator()->pop();
      pump(700);
    }
    // The shell's dialogs over the home: each measured by the runs of its card.
    const auto measureCard = [&](const QString& screen, ui::PopupCard* card, const QStringList& texts) {
      ASSERT_TRUE(card) << screen.toStdString();
      pump(800);
      measure(theme, screen, card, {}, texts);
      card->close();
      pump(400);
    };
    if (screens.contains(QStringLiteral("upcoming window"))) {
      auto* card = new UpcomingWindowDialog(NotifHorizon{7, QStringLiteral("d")});
      ui::openModalCard(home(), card, true, ui::CardPlacement::Centred);
      measureCard(QStringLiteral("upcoming window"), card,
                  {QStringLiteral("7"), QStringLiteral("Shows everything due from now through")});
    }
    if (screens.contains(QStringLiteral("save pdf"))) {
      auto* card =
          new SavePdfDialog(QStringLiteral("Save \"Report\" to:"), QString(),
                            [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
      ui::openModalCard(home(), card);
      card->setGeometry(QRect(QPoint(400, 200), card->sizeHint()));
      measureCard(QStringLiteral("save pdf"), card, {QStringLiteral("Save \"Report\" to:")});
    }
    if (screens.contains(QStringLiteral("calendar setup"))) {
      CalendarSync::setupIssue.set(
          QStringLiteral("The Google Calendar API has not been used in project 12 before."));
      auto surfacing = watch(deadline_dialog::surfaceCalendarIssues(home()));
      pump(400);
      measureCard(QStringLiteral("calendar setup"),
                  dynamic_cast<ui::PopupCard*>(window->widget()->findChild<QWidget*>("calendar-setup-issue")),
                  {QStringLiteral("The Google Calendar API")});
      CalendarSync::setupIssue.set(std::nullopt);
    }
    if (screens.contains(QStringLiteral("location picker"))) {
      auto picking =
          watch(location_picker::showLocationPicker(home(), QString(), {QStringLiteral("Cafe, Main St")}));
      pump(400);
      LocationPicker* card = nullptr;
      for (auto* found : window->widget()->findChildren<QWidget*>())
        if (auto* shown = dynamic_cast<LocationPicker*>(found); shown && shown->isVisible()) card = shown;
      ASSERT_TRUE(card);
      window->type(QStringLiteral("Cafe"));
      measureCard(QStringLiteral("location picker"), card, {QStringLiteral("Cafe")});
    }

    shell = nullptr;
    startApp(c, [] { return new SignInScreen(false); });
    measureIf(theme, QStringLiteral("sign-in"), root_);
  }
  EXPECT_TRUE(failures_.isEmpty()) << failures_.join(u'\n').toStdString();
}

TEST_F(ContrastTest, EveryTextOfTheNoteAndSignInScreensReadsInEveryTheme) {
  measureScreens({QStringLiteral("note"), QStringLiteral("sign-in")});
}

TEST_F(ContrastTest, EveryTextOfThePermissionsScreenAndTheShellsDialogsReadsInEveryTheme) {
  measureScreens({QStringLiteral("permissions"), QStringLiteral("upcoming window"),
                  QStringLiteral("save pdf"), QStringLiteral("calendar setup"),
                  QStringLiteral("location picker")});
}

TEST_F(ContrastTest, EveryTextOfTheHomeFolderSearchAndDialogReadsInEveryTheme) {
  measureScreens(
      {QStringLiteral("home"), QStringLiteral("folder"), QStringLiteral("search"), QStringLiteral("dialog")});
}

}  // namespace
