// The job icon of a recording's tool: the running ring only while busy, the
// glyph orange when ready and otherwise in the given or the surrounding colour.
#include "screens/panes/players/audio_job_icon.h"

#include <gtest/gtest.h>

#include "audio/audio_job_state.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

// Builds a fresh icon for each state and checks its size, its ring and its ink.
TEST(AudioJobIconTest, EachStateShowsItsRingAndColour) {
  // Declared before the window, so it is destroyed after it.
  ui::test_kit::UiEnvironment env;
  auto* holder = new QWidget;
  ui::test_kit::TestWindow window(QSize(200, 100), holder);
  const QColor given(0xFF, 0x11, 0x22);
  // Read from the widget that also parents the icons, so it is the colour an icon without one of
  // its own should fall back to.
  const QColor neutral = ui::Theme::of(holder).colors.onSurfaceVariant;
  struct Case {
    AudioJobState state;
    std::optional<QColor> color;
    bool ring;
    QColor ink;
  };
  // Busy keeps the given colour and only adds the ring, while ready overrides the given colour
  // with its own.
  const Case cases[] = {
      {AudioJobState::idle, std::nullopt, false, neutral},
      {AudioJobState::idle, given, false, given},
      {AudioJobState::busy, given, true, given},
      {AudioJobState::ready, given, false, QColor::fromRgba(AudioJobIcon::kReadyColor)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.state));
    auto* icon = new AudioJobIcon(c.state, AudioIcon::textLines, 20, c.color, holder);
    icon->show();
    env.pump(20);
    EXPECT_EQ(icon->size(), QSize(20, 20));
    EXPECT_EQ(icon->ring()->isVisible(), c.ring);
    EXPECT_EQ(icon->ink(), c.ink);
    // The holder would otherwise keep each icon until the window goes.
    delete icon;
  }
}

// Takes one icon from idle through busy to ready. Nothing is pumped after setState, so the ring
// and the ink must change within the call itself.
TEST(AudioJobIconTest, AChangeOfStateMovesTheRing) {
  ui::test_kit::UiEnvironment env;
  auto* holder = new QWidget;
  ui::test_kit::TestWindow window(QSize(200, 100), holder);
  auto* icon = new AudioJobIcon(AudioJobState::idle, AudioIcon::textLines, 20, std::nullopt, holder);
  icon->show();
  env.pump(20);
  icon->setState(AudioJobState::busy);
  EXPECT_TRUE(icon->ring()->isVisible());
  EXPECT_EQ(icon->ring()->geometry(), icon->rect());
  icon->setState(AudioJobState::ready);
  EXPECT_FALSE(icon->ring()->isVisible());
  EXPECT_EQ(icon->ink(), QColor::fromRgba(AudioJobIcon::kReadyColor));
}

}  // namespace
