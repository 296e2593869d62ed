// What the chrome's buttons take from their looks: the header button dimmed without an action, the
// back button's disc in its hit area, and recording and audio buttons that fade only their glyphs when
// disabled.
#include <gtest/gtest.h>

#include "screens/panes/doc_header.h"
#include "screens/panes/recording_controls.h"
#include "screens/panes/sketch_audio_views.h"
#include "theme/app_theme.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

class ChromeButtonsTest : public ::testing::Test {
 protected:
  ChromeButtonsTest() { ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight)); }
  template <typename W>
  W* place(W* w, QPoint at) {
    w->setParent(window.widget());
    w->move(at);
    w->resize(w->sizeHint());
    w->show();
    return w;
  }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 200)};
};

TEST_F(ChromeButtonsTest, AHeaderButtonWithoutAnActionIsDimmedAndInert) {
  const ui::Theme& theme = ui::Theme::of(window.widget());
  auto* idle =
      place(new DocHeaderButton(HeaderIcon::undo, QStringLiteral("Undo"), nullptr, Qt::red), {10, 10});
  int presses = 0;
  auto* live = place(new DocHeaderButton(
                         HeaderIcon::redo, QStringLiteral("Redo"), [&] { ++presses; }, Qt::red),
                     {60, 10});
  EXPECT_EQ(idle->size(), QSize(36, 36));
  EXPECT_EQ(hex(idle->look().foreground), hex(ui::withOpacity(Qt::red, theme.disabledOpacity)));
  EXPECT_EQ(hex(live->look().foreground), hex(QColor(Qt::red)));
  window.click(QPoint(28, 28));
  window.click(QPoint(78, 28));
  EXPECT_EQ(presses, 1);
}

TEST_F(ChromeButtonsTest, TheBackButtonsDiscStandsRightOfTheMiddleOfItsHitArea) {
  auto* back = place(new DocBackButton, {10, 10});
  EXPECT_EQ(back->size(), QSize(44, 44));
  const QWidget* disc = nullptr;
  for (const QObject* child : back->children())
    if (const auto* w = qobject_cast<const QWidget*>(child); w && w->size() != back->size()) disc = w;
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->geometry(), QRect(7, 4, 36, 36));
}

TEST_F(ChromeButtonsTest, DisabledRecordingAndAudioButtonsKeepTheirFillAndFadeOnlyTheirGlyph) {
  const QColor red(0xFFE53935);
  struct Row {
    const char* name;
    std::function<ui::Button*()> make;
  };
  const Row rows[] = {
      {"recording",
       [&] { return new RecordingButton(recording_views::Glyph::stop, red, QStringLiteral("Stop"), 40); }},
      {"audio tool", [] { return new AudioToolButton(QStringLiteral("Back"), AudioIcon::replay10, [] {}); }},
  };
  for (const Row& row : rows) {
    auto* on = place(row.make(), {10, 10});
    auto* off = place(row.make(), {60, 10});
    off->setEnabled(false);
    env.settle();
    const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(hex(shot.pixelColor(60 + 6, 10 + 20)), hex(shot.pixelColor(10 + 6, 10 + 20))) << row.name;
    EXPECT_NE(hex(shot.pixelColor(60 + 6, 10 + 20)), hex(shot.pixelColor(5, 5)))
        << row.name << ": a fill at all";
    EXPECT_EQ(hex(off->look().disabledForeground), hex(QColor())) << row.name << ": the glyph fades";
    delete on;
    delete off;
  }
}

}  // namespace
