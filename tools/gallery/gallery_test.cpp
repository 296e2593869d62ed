// Renders the gallery offscreen under a light and a dark app theme, with each
// of its pop-ups open, keeps the PNGs for a reviewer and checks that what it
// shows is stable and drawn in each theme's colours.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QThreadPool>
#include <algorithm>

#include "gallery.h"
#include "kit/backdrop.h"
#include "kit/elastic_pull.h"
#include "kit/folder_tab.h"
#include "kit/glass.h"
#include "kit/glass_buttons.h"
#include "kit/glass_edges.h"
#include "kit/keyboard_settle.h"
#include "kit/page_header_bar.h"
#include "kit/pop_out.h"
#include "theme/app_theme.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

const QSize kSize(1280, 800);

QImage render(UiEnvironment& env, AppThemeKey key, std::optional<gallery::Popup> popup = std::nullopt) {
  TestWindow window(kSize);
  gallery::build(window.widget(), key);
  env.settle(2000);
  if (popup) {
    gallery::open(window.widget(), *popup);
    env.settle(2000);
  }
  return window.grab().convertToFormat(QImage::Format_ARGB32);
}

int differingPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The pictures side by side, light on the left.
QImage sideBySide(const std::vector<QImage>& images) {
  QImage out(kSize.width() * int(images.size()), kSize.height(), QImage::Format_ARGB32);
  QPainter p(&out);
  for (size_t i = 0; i < images.size(); ++i) p.drawImage(QPoint(kSize.width() * int(i), 0), images[i]);
  return out;
}

double meanLuminance(const QImage& image, QRect area) {
  double sum = 0;
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); y += 5)
    for (int x = area.left(); x <= area.right(); x += 5, ++n) sum += qGray(image.pixel(x, y));
  return sum / n;
}

struct ThemeRow {
  const char* name;
  AppThemeKey key;
};
const ThemeRow kThemes[] = {{"light", AppThemeKey::playfulCorporate}, {"dark", AppThemeKey::lucid}};

TEST(Gallery, RendersTheSameTwiceAndKeepsThePictures) {
  std::vector<QImage> shots;
  for (const ThemeRow& row : kThemes) {
    SCOPED_TRACE(row.name);
    UiEnvironment env;
    const QImage first = render(env, row.key);
    ASSERT_EQ(first.size(), kSize);
    // The clock stands still between frames here, so every pixel must repeat.
    UiEnvironment again;
    EXPECT_EQ(differingPixels(first, render(again, row.key)), 0);
    shots.push_back(first);
  }
  const QImage both = sideBySide(shots);
  EXPECT_TRUE(both.save(QStringLiteral("gallery.png")));
  // An earlier output from a previous run is compared only when it was made at the same size.
  const QImage earlier(QStringLiteral("gallery-earlier.png"));
  if (!earlier.isNull() && earlier.size() == both.size())
    RecordProperty("pixels_changed_since_earlier_run",
                   differingPixels(earlier.convertToFormat(both.format()), both));
  both.save(QStringLiteral("gallery-earlier.png"));
}

TEST(Gallery, EveryPopupOpensInBothThemes) {
  const std::pair<const char*, gallery::Popup> popups[] = {
      {"menu", gallery::Popup::menu}, {"dialog", gallery::Popup::dialog}, {"sheet", gallery::Popup::sheet}};
  for (const auto& [name, popup] : popups) {
    SCOPED_TRACE(name);
    std::vector<QImage> shots;
    for (const ThemeRow& row : kThemes) {
      UiEnvironment env;
      const QImage plain = render(env, row.key);
      UiEnvironment again;
      shots.push_back(render(again, row.key, popup));
      EXPECT_GT(differingPixels(plain, shots.back()), 2000) << row.name << ": the pop-up is drawn";
    }
    EXPECT_TRUE(sideBySide(shots).save(QStringLiteral("gallery-%1.png").arg(QLatin1String(name))));
  }
}

TEST(Gallery, EachThemeDrawsTheControlsInItsOwnColours) {
  UiEnvironment env;
  const QImage light = render(env, AppThemeKey::playfulCorporate);
  UiEnvironment again;
  const QImage dark = render(again, AppThemeKey::lucid);
  const QRect controls(0, 0, 560, 800);
  EXPECT_GT(meanLuminance(light, controls), meanLuminance(dark, controls) + 60);
  // The page is not blank: many distinct colours across the controls.
  for (const QImage* shot : {&light, &dark}) {
    QSet<QRgb> colours;
    for (int y = 0; y < 800; y += 7)
      for (int x = 0; x < 560; x += 7) colours.insert(shot->pixel(x, y));
    EXPECT_GT(colours.size(), 20);
  }
}

// Frosts are asked for by painting and rendered on the thread pool one at a time, 250 ms after each
// ask: `rounds` paints let that many in.
void settleFrosts(UiEnvironment& env, TestWindow& window, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    window.grab();
    env.pump(300);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

// The surfaces page with its frosts in.
QImage renderSurfaces(UiEnvironment& env, TestWindow& window, AppThemeKey key, Observable<bool>* hidden) {
  BackdropFrost::resetForTests();
  gallery::buildSurfaces(window.widget(), key, hidden);
  env.settle(2000);
  settleFrosts(env, window, 8);
  return window.grab().convertToFormat(QImage::Format_ARGB32);
}

TEST(Gallery, TheKitControlsPageInBothThemes) {
  std::vector<QImage> shots;
  for (const ThemeRow& row : kThemes) {
    SCOPED_TRACE(row.name);
    UiEnvironment env;
    BackdropFrost::resetForTests();
    TestWindow window(kSize);
    gallery::buildKitControls(window.widget(), row.key);
    env.settle(2000);
    settleFrosts(env, window, 4);
    shots.push_back(window.grab().convertToFormat(QImage::Format_ARGB32));
    QSet<QRgb> colours;
    for (int y = 0; y < 340; y += 5)
      for (int x = 0; x < 1200; x += 5) colours.insert(shots.back().pixel(x, y));
    EXPECT_GT(colours.size(), 40) << "the controls are drawn";
    std::vector<PageHeaderBar*> bars;
    for (QWidget* w : window.widget()->findChildren<QWidget*>())
      if (auto* bar = dynamic_cast<PageHeaderBar*>(w)) bars.push_back(bar);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(std::count_if(bars.begin(), bars.end(), [](PageHeaderBar* b) { return b->searching(); }), 1);
    for (PageHeaderBar* b : bars) {
      if (!b->searching()) continue;
      ASSERT_NE(b->searchField(), nullptr);
      EXPECT_TRUE(b->searchField()->isVisible()) << "the open search shows its field";
    }
    // Each title on glass is read over the page under its haze: the theme's ink where the page has the
    // theme's brightness, the other ink where it has not.
    const bool dark = ui::Theme::of(window.widget()).dark;
    const QRgb themeInk = ui::Theme::of(window.widget()).colors.onSurface.rgba();
    const QRgb otherInk = dark ? ui::withOpacity(Qt::black, 0.87).rgba() : QColor(Qt::white).rgba();
    std::vector<QRgb> inks;
    for (const QLabel* title : window.widget()->findChildren<QLabel*>(QStringLiteral("hazeTitle")))
      inks.push_back(title->palette().color(QPalette::WindowText).rgba());
    EXPECT_EQ(inks, (std::vector<QRgb>{dark ? otherInk : themeInk, dark ? themeInk : otherInk}));
    std::vector<std::optional<QColor>> tones;
    for (QWidget* w : window.widget()->findChildren<QWidget*>())
      if (const auto* haze = dynamic_cast<const TitleHaze*>(w)) tones.push_back(haze->tone());
    EXPECT_EQ(tones,
              (std::vector<std::optional<QColor>>{QColor(0xF6, 0xF2, 0xE9), QColor(0x1B, 0x24, 0x38)}));
  }
  EXPECT_TRUE(sideBySide(shots).save(QStringLiteral("gallery-kit.png")));
}

// The kit's pieces in both themes, each caught in the state it exists for: the panel half grown and then
// grown, the breadcrumb's anchor on its link, a body pulled on its rubber band, the glass bar's chips
// readable on the tile window, and the footer riding a keyboard that rises under it.
TEST(Gallery, TheKitPiecesAsTheScreensUseThemInBothThemes) {
  std::vector<QImage> growing, grown, pulled, lifted, clipped;
  for (const ThemeRow& row : kThemes) {
    SCOPED_TRACE(row.name);
    UiEnvironment env;
    BackdropFrost::resetForTests();
    KeyboardSettle::resetForTests();
    TestWindow window(kSize);
    gallery::buildKitPieces(window.widget(), row.key);
    env.pump(16);
    env.pump(100);
    QWidget* panel = window.widget()->findChild<QWidget*>(QStringLiteral("popOut"));
    ASSERT_TRUE(panel);
    const auto* effect = dynamic_cast<const PopOutEffect*>(panel->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_FALSE(effect->grown());
    growing.push_back(window.grab().convertToFormat(QImage::Format_ARGB32));
    env.settle(2000);
    settleFrosts(env, window, 4);
    EXPECT_TRUE(effect->grown());
    grown.push_back(window.grab().convertToFormat(QImage::Format_ARGB32));
    const QRect card(panel->mapTo(window.widget(), QPoint()), panel->size());
    EXPECT_GT(differingPixels(growing.back().copy(card), grown.back().copy(card)), 2000)
        << "half grown, the panel is drawn smaller and fainter";

    FolderTabAnchor* anchor = nullptr;
    for (QWidget* w : window.widget()->findChildren<QWidget*>())
      if (auto* a = dynamic_cast<FolderTabAnchor*>(w)) anchor = a;
    ASSERT_TRUE(anchor);
    EXPECT_TRUE(anchor->isVisible());

    // Each chip's label reads on what shows through the glass, the primary ink of active ones too.
    int onGlass = 0;
    for (QWidget* w : window.widget()->findChildren<QWidget*>()) {
      auto* chip = dynamic_cast<BarChipButton*>(w);
      if (!chip || !GlassBarScope::of(chip)) continue;
      ++onGlass;
      const QPoint inPill = chip->mapTo(window.widget(), QPoint(4, chip->height() / 2));
      const QColor under = QColor::fromRgb(grown.back().pixel(inPill));
      EXPECT_GE(app_theme::contrastRatio(ui::alphaBlend(chip->inkColor(), under), under), 4.5)
          << chip->label().toStdString();
    }
    EXPECT_EQ(onGlass, 3);

    // A finger pulls the body down; it is caught pulled, and springs back once let go.
    auto* pull =
        dynamic_cast<ElasticPull*>(window.widget()->findChild<QWidget*>(QStringLiteral("elasticPull")));
    ASSERT_TRUE(pull);
    auto finger = window.finger(1);
    const QPointF onBody = pull->mapTo(window.widget(), QPointF(180, 60));
    finger.down(onBody);
    for (int i = 1; i <= 12; ++i) {
      finger.moveTo(onBody + QPointF(0, 10 * i));
      env.pump(16);
    }
    EXPECT_GT(pull->child()->y(), 20);
    pulled.push_back(window.grab().convertToFormat(QImage::Format_ARGB32));
    const QRect pullBox(pull->mapTo(window.widget(), QPoint()), pull->size());
    EXPECT_GT(differingPixels(grown.back().copy(pullBox), pulled.back().copy(pullBox)), 2000);
    finger.up();
    env.pump(1000);
    EXPECT_EQ(pull->child()->y(), 0);

    QWidget* footer = window.widget()->findChild<QWidget*>(QStringLiteral("liftedFooter"));
    ASSERT_TRUE(footer);
    const int placed = footer->y();
    EXPECT_EQ(placed + footer->height(), kSize.height());
    KeyboardSettle::update(QSizeF(kSize), 180, 0);
    EXPECT_EQ(footer->y(), placed - 180) << "it rides on the rising keyboard";
    env.pump(16);
    lifted.push_back(window.grab().convertToFormat(QImage::Format_ARGB32));
    EXPECT_GT(differingPixels(grown.back(), lifted.back()), 2000);
    env.clock().advance(90);
    EXPECT_EQ(footer->y(), placed) << "settled: back in its place";
    KeyboardSettle::resetForTests();

    // The field's two handles hang from the selection's ends in the theme's primary colour; scrolled so
    // that the start leaves the card, the start's handle goes and the end's stays.
    auto* field = window.widget()->findChild<QTextEdit*>(QStringLiteral("handlesField"));
    auto* page =
        dynamic_cast<ui::ScrollView*>(window.widget()->findChild<QWidget*>(QStringLiteral("handlesPage")));
    ASSERT_TRUE(field && page);
    const auto endPoint = [&](int offset) {
      QTextCursor cursor(field->document());
      cursor.setPosition(offset);
      const QRect r = field->cursorRect(cursor);
      return field->viewport()->mapTo(window.widget(), QPoint(r.left(), r.bottom() + 1));
    };
    const std::string primary = ui::test_kit::hex(ui::Theme::of(field).colors.primary);
    const auto leftDisc = [&] { return endPoint(9) + QPoint(-11, 11); };
    const auto rightDisc = [&] { return endPoint(38) + QPoint(11, 11); };
    EXPECT_EQ(ui::test_kit::hex(grown.back().pixelColor(leftDisc())), primary);
    EXPECT_EQ(ui::test_kit::hex(grown.back().pixelColor(rightDisc())), primary);
    page->jumpTo(endPoint(9).y() - page->mapTo(window.widget(), QPoint()).y() + 5);
    env.pump(32);
    clipped.push_back(window.grab().convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(ui::test_kit::hex(clipped.back().pixelColor(leftDisc())), primary) << "scrolled out: gone";
    EXPECT_EQ(ui::test_kit::hex(clipped.back().pixelColor(rightDisc())), primary);
  }
  EXPECT_TRUE(sideBySide(growing).save(QStringLiteral("gallery-pieces-growing.png")));
  EXPECT_TRUE(sideBySide(grown).save(QStringLiteral("gallery-pieces.png")));
  EXPECT_TRUE(sideBySide(pulled).save(QStringLiteral("gallery-pieces-pulled.png")));
  EXPECT_TRUE(sideBySide(lifted).save(QStringLiteral("gallery-pieces-lifted.png")));
  EXPECT_TRUE(sideBySide(clipped).save(QStringLiteral("gallery-pieces-clipped.png")));
}

TEST(Gallery, TheSurfacesPageShowsFrostGlassBarsAndAPromotedToast) {
  std::vector<QImage> shown, fading;
  for (const ThemeRow& row : kThemes) {
    SCOPED_TRACE(row.name);
    UiEnvironment env;
    TestWindow window(kSize);
    Observable<bool> hidden(false);
    shown.push_back(renderSurfaces(env, window, row.key, &hidden));
    const ui::ToastMessenger* messenger = nullptr;
    std::vector<const TileFrost*> tiles;
    for (const QWidget* w : window.widget()->findChildren<QWidget*>()) {
      if (const auto* m = dynamic_cast<const ui::ToastMessenger*>(w)) messenger = m;
      if (const auto* t = dynamic_cast<const TileFrost*>(w)) tiles.push_back(t);
    }
    ASSERT_NE(messenger, nullptr);
    EXPECT_EQ(tiles.size(), 6u);
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->persist, true) << "the failure toast is promoted";
    for (const TileFrost* tile : tiles) EXPECT_TRUE(tile->drewFrost()) << "every tile shows its frost";
    hidden.set(true);
    env.pump(80);
    fading.push_back(window.grab().convertToFormat(QImage::Format_ARGB32));
    EXPECT_GT(differingPixels(shown.back(), fading.back()), 1000) << "the chrome fades";
  }
  EXPECT_TRUE(sideBySide(shown).save(QStringLiteral("gallery-surfaces.png")));
  EXPECT_TRUE(sideBySide(fading).save(QStringLiteral("gallery-surfaces-fading.png")));
}

}  // namespace
