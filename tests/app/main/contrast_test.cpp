// Every run of text reads against what lies behind it: the home with tiles and a folder, a folder,
// search results, a note, a dialog and the sign-in screen, under the root view of the program, in each
// theme the drawer offers. Each screen is painted twice: once into the window as the user sees it, and
// once into a device that notes where each text run goes and with which pen; the run's ink over the
// pixels of its box (their most common colour) gives the figure. Text must reach 4.5:1; a glyph of the
// icon font is a graphical object, not text, and must reach 3:1 (as WCAG has both). The captures go
// into the test's build folder.
#include <QtCore/QDir>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintEngine>
#include <QtWidgets/QLineEdit>
#include <map>

#include "built_paths.h"
#include "home_fixture.h"
#include "main/doc_screens.h"
#include "main/qen_app.h"
#include "screens/auth_gate.h"
#include "screens/home/doc_tile.h"
#include "screens/home/home_chrome.h"
#include "screens/home/search_field.h"
#include "screens/home/tile_dialogs.h"
#include "theme/app_theme.h"
#include "theme/theme_controller.h"
#include "ui/icons.h"
#include "ui/popups.h"

namespace {

struct InkRun {
  QString text;
  QRectF box;  // on the device
  QColor ink;  // the pen at the painter's opacity
  bool glyph;  // drawn in the icon font
};

// Draws nothing; notes each text item with its box (through the painter's transform and inside the
// widget's system clip) and its pen.
class TextRunEngine : public QPaintEngine {
 public:
  TextRunEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & DirtyTransform) transform_ = state.transform();
    if (state.state() & DirtyPen) pen_ = state.pen();
    if (state.state() & DirtyOpacity) opacity_ = state.opacity();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    if (item.text().trimmed().isEmpty() || pen_.style() == Qt::NoPen) return;
    const QFontMetricsF metrics(item.font());
    const QRectF local(at.x(), at.y() - metrics.ascent(), item.width(), metrics.ascent() + metrics.descent());
    QRectF box = transform_.mapRect(local);
    if (!systemClip().isEmpty()) box &= QRectF(systemClip().boundingRect());
    if (box.width() < 1 || box.height() < 1) return;
    QColor ink = pen_.color();
    ink.setAlphaF(float(ink.alphaF() * opacity_));
    runs.push_back({item.text(), box, ink, item.font().family() == icons::family()});
  }
  std::vector<InkRun> runs;

 private:
  QTransform transform_;
  QPen pen_;
  double opacity_ = 1;
};

class TextRunDevice : public QPaintDevice {
 public:
  explicit TextRunDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine; }
  mutable TextRunEngine engine;

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return INT_MAX;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize size_;
};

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
    note_ = makeDoc("note", "Groceries");
    EXPECT_TRUE(settle(Repo::noteSetText(note_, "Milk\nEggs\nBread and butter"))->succeeded());
    const QString coloured = makeDoc("note", "Ideas");
    EXPECT_TRUE(settle(Repo::setDocColor(coloured, "#ffd166"))->succeeded());
    folder_ = makeDoc("folder", "Trips");
    const QString inside = makeDoc("note", "Packing list");
    EXPECT_TRUE(settle(Repo::noteSetText(inside, "Passport\nCharger"))->succeeded());
    EXPECT_TRUE(settle(Repo::moveDoc(inside, folder_))->succeeded());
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

  // Measures every text run that `painted` paints against the window's pixels; names each text below
  // 4.5:1 and each icon glyph below 3:1.
  void measure(const QString& theme, const QString& screen, QWidget* painted, QRect within = {}) {
    const QImage shot = window->grab().convertToFormat(QImage::Format_ARGB32);
    const QString file = QStringLiteral("contrast_%1_%2.png").arg(theme, screen).replace(u' ', u'_');
    shot.save(QDir(built_paths::of(QEN_CAPTURE_DIR)).filePath(file));
    TextRunDevice device(window->widget()->size());
    painted->render(&device, painted->mapTo(window->widget(), QPoint()), QRegion(), QWidget::DrawChildren);
    int measured = 0;
    for (const InkRun& run : device.engine.runs) {
      const QRect box = run.box.toAlignedRect() & shot.rect();
      if (box.width() < 2 || box.height() < 4) continue;
      if (within.isValid() && !within.contains(box.center())) continue;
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
    EXPECT_GE(measured, 3) << theme.toStdString() << " / " << screen.toStdString() << ": text runs found";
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
    window->key(Qt::Key_Escape);
    pump(400);

    shell = nullptr;
    startApp(c, [] { return new SignInScreen(false); });
    measureIf(theme, QStringLiteral("sign-in"), root_);
  }
  EXPECT_TRUE(failures_.isEmpty()) << failures_.join(u'\n').toStdString();
}

TEST_F(ContrastTest, EveryTextOfTheNoteAndSignInScreensReadsInEveryTheme) {
  measureScreens({QStringLiteral("note"), QStringLiteral("sign-in")});
}

TEST_F(ContrastTest, EveryTextOfTheHomeFolderSearchAndDialogReadsInEveryTheme) {
  measureScreens(
      {QStringLiteral("home"), QStringLiteral("folder"), QStringLiteral("search"), QStringLiteral("dialog")});
}

}  // namespace
