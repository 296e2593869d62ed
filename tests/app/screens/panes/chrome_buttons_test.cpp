// What the chrome's buttons take from their looks: the header button dimmed without an action, the
// back button's disc in its hit area, and recording and audio buttons that fade only their glyphs when
// disabled.
#include <gtest/gtest.h>

#include "screens/panes/attachments/attachment_controls.h"
#include "screens/panes/attachments/pager_controls.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/players/recording_controls.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "screens/panes/players/transcript_tools.h"
#include "theme/app_theme.h"
#include "ui/test_kit/place.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

// Gives each test a fresh window with the standard light theme provided on its root widget. The
// buttons are placed in that window, and the tests read their expected colours back through
// Theme::of on the same widget.
class ChromeButtonsTest : public ::testing::Test {
 protected:
  ChromeButtonsTest() { ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight)); }
  // Members are built in this order and destroyed in reverse, so the environment is there before
  // the window and outlasts it.
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 200)};
};

TEST_F(ChromeButtonsTest, AHeaderButtonWithoutAnActionIsDimmedAndInert) {
  const ui::Theme& theme = ui::Theme::of(window.widget());
  auto* idle =
      place(window, new DocHeaderButton(icons::undo, QStringLiteral("Undo"), nullptr, Qt::red), {10, 10});
  int presses = 0;
  auto* live = place(window,
                     new DocHeaderButton(
                         icons::redo, QStringLiteral("Redo"), [&] { ++presses; }, Qt::red),
                     {60, 10});
  EXPECT_EQ(idle->size(), QSize(36, 36));
  EXPECT_EQ(hex(idle->look().foreground), hex(ui::withOpacity(Qt::red, theme.disabledOpacity)));
  EXPECT_EQ(hex(live->look().foreground), hex(QColor(Qt::red)));
  // Both clicks land on button centres: 10 + 18 = 28 and 60 + 18 = 78. A count of one shows that
  // the button with a null action took its click without effect.
  window.click(QPoint(28, 28));
  window.click(QPoint(78, 28));
  EXPECT_EQ(presses, 1);
}

TEST_F(ChromeButtonsTest, TheBackButtonsDiscStandsRightOfTheMiddleOfItsHitArea) {
  auto* back = place(window, new DocBackButton, {10, 10});
  EXPECT_EQ(back->size(), QSize(44, 44));
  // The disc is found by its size: it is the child widget that is not as large as the whole
  // button. A second child of another size would make this pick the last one.
  const QWidget* disc = nullptr;
  for (const QObject* child : back->children())
    if (const auto* w = qobject_cast<const QWidget*>(child); w && w->size() != back->size()) disc = w;
  ASSERT_NE(disc, nullptr);
  // Seven pixels lie to the left of the disc and 44 - 7 - 36 = 1 to its right, so its middle is at
  // 25 where the button's is at 22. Vertically it is centred, with 4 pixels above and below.
  EXPECT_EQ(disc->geometry(), QRect(7, 4, 36, 36));
}

TEST_F(ChromeButtonsTest, DisabledRecordingAndAudioButtonsKeepTheirFillAndFadeOnlyTheirGlyph) {
  const QColor red(0xFFE53935);
  struct Row {
    const char* name;
    std::function<ui::Button*()> make;
  };
  // Factories rather than finished buttons, because each row needs two of the same kind, one
  // enabled and one disabled.
  const Row rows[] = {
      {"recording",
       [&] { return new RecordingButton(recording_views::Glyph::stop, red, QStringLiteral("Stop"), 40); }},
      {"audio tool", [] { return new AudioToolButton(QStringLiteral("Back"), AudioIcon::replay10, [] {}); }},
  };
  for (const Row& row : rows) {
    auto* on = place(window, row.make(), {10, 10});
    auto* off = place(window, row.make(), {60, 10});
    off->setEnabled(false);
    env.settle();
    const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
    // The same spot is read in both buttons, 6 pixels in and 20 down, where the fill shows beside
    // the glyph. The next check compares it with (5, 5), which lies outside both buttons, so two
    // missing fills cannot pass as equal.
    EXPECT_EQ(hex(shot.pixelColor(60 + 6, 10 + 20)), hex(shot.pixelColor(10 + 6, 10 + 20))) << row.name;
    EXPECT_NE(hex(shot.pixelColor(60 + 6, 10 + 20)), hex(shot.pixelColor(5, 5)))
        << row.name << ": a fill at all";
    // A default QColor is invalid, so the look names no separate colour for the disabled glyph.
    EXPECT_EQ(hex(off->look().disabledForeground), hex(QColor())) << row.name << ": the glyph fades";
    // The next row places its buttons at the same two points.
    delete on;
    delete off;
  }
}

// The pixel of a window shot at a point, as an ARGB hex string.
std::string shotAt(const QImage& shot, QPoint at) { return hex(shot.pixelColor(at)); }

TEST_F(ChromeButtonsTest, AToolSquareTurnedOffFadesItsGlyphAndShowsNoPress) {
  const ui::Theme& theme = ui::Theme::of(window.widget());
  int taps = 0;
  auto* square =
      place(window, new ToolSquare(icons::edit, QStringLiteral("Edit"), [&] { ++taps; }), {10, 10});
  EXPECT_EQ(square->size(), QSize(ToolSquare::kSize, ToolSquare::kSize));
  EXPECT_EQ(hex(square->look().foreground), hex(theme.colors.onSurface));
  // The look is read right after this call with nothing pumped between, so the switch has to
  // update it at once.
  square->setSquareEnabled(false);
  EXPECT_EQ(hex(square->look().foreground), hex(ui::atOpacity(theme.colors.onSurface, 0.38)));
  EXPECT_EQ(square->look().overlay.alpha(), 0) << "no press layer while off";
  EXPECT_EQ(hex(square->look().background), hex(ui::withOpacity(theme.colors.onSurface, 0.06)))
      << "the tile keeps its tint";
  window.click(QPoint(29, 29));
  EXPECT_EQ(taps, 0);
  // Turning the square off leaves its focus policy accepting both Tab and click.
  EXPECT_EQ(square->focusPolicy(), Qt::StrongFocus);
}

TEST_F(ChromeButtonsTest, APrimarySentenceActionIsFilledAndAnotherOutlinedOnTheSurface) {
  const ui::Theme& theme = ui::Theme::of(window.widget());
  // The two actions differ only in the flag after the callback, which marks the second as primary.
  auto* plain =
      place(window, new SentenceActionButton({icons::edit, QStringLiteral("Edit"), [] {}, false, {}}, false),
            {10, 10});
  auto* primary =
      place(window, new SentenceActionButton({icons::edit, QStringLiteral("Edit"), [] {}, true, {}}, false),
            {10, 60});
  EXPECT_EQ(plain->height(), SentenceActionButton::kRowHeight);
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  // Four pixels from the left edge at mid-height the button's own fill shows, ahead of its
  // content. The outlined button is read at the matching spot.
  EXPECT_EQ(shotAt(shot, {10 + 4, 60 + primary->height() / 2}), hex(theme.colors.primary));
  EXPECT_NE(shotAt(shot, {10 + 4, 10 + plain->height() / 2}), hex(theme.colors.primary));
  EXPECT_TRUE(plain->look().fadeOut) << "a long label fades at its end";
}

TEST_F(ChromeButtonsTest, AnArrowZonesDiscStandsInItsMiddleAndVanishesWhenFaded) {
  auto* zone = new ArrowZone(true, window.widget());
  // The zone's middle is at (100 + 36, 20 + 80) = (136, 100). A 44-pixel disc reaches 22 from
  // there, so 18 to the left is inside it and 28 is outside.
  zone->setGeometry(100, 20, 72, 160);
  zone->show();
  const QImage shown = window.grab().convertToFormat(QImage::Format_ARGB32);
  // Taken 2 pixels inside the zone's corner, far from the disc, so it is the colour of the zone
  // where nothing is drawn.
  const std::string ground = shotAt(shown, {102, 22});
  EXPECT_NE(shotAt(shown, {136 - 18, 100}), ground) << "inside the 44-pixel disc";
  EXPECT_EQ(shotAt(shown, {136 - 28, 100}), ground) << "outside it, the zone is hit area only";
  zone->setOpacity(0);
  const QImage faded = window.grab().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(shotAt(faded, {136 - 18, 100}), ground);
}

TEST_F(ChromeButtonsTest, APillsMarkStandsAtItsLeadingPaddingAndItsRemoveMarkAtItsEnd) {
  AttachmentPill::Config config;
  config.colour = QColor(0xFF0050C0);
  config.label = QStringLiteral("Plan");
  // An empty callback is enough, since the test looks at where the remove mark stands and never
  // presses it.
  config.onRemove = [] {};
  auto* pill = place(window, new AttachmentPill(config), {10, 10});
  EXPECT_EQ(pill->height(), 28);
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  // The 20-pixel mark, 4 pixels in: its tint at its edge, inside the pill's own.
  const QColor edge = shot.pixelColor(10 + 4 + 2, 10 + 14);
  // Read 2 pixels in, before the mark begins at 4, and at half the 28-pixel height.
  const QColor pillFill = shot.pixelColor(10 + 2, 10 + 14);
  // Blue minus red measures how strong the tint is. The margin of 10 asks for a clear step between
  // mark and pill, not a rounding difference.
  EXPECT_GT(edge.blue() - edge.red(), pillFill.blue() - pillFill.red() + 10) << "the mark's blue tint";
  ASSERT_NE(pill->removeMark(), nullptr);
  // The mark ends 4 pixels before the pill's end, and 4 + 20 + 4 fills the height of 28.
  EXPECT_EQ(pill->removeMark()->geometry(), QRect(pill->width() - 4 - 20, 4, 20, 20));
  EXPECT_EQ(pill->removeMark()->focusPolicy(), Qt::NoFocus);
}

}  // namespace
