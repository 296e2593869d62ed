// The attachments panel's fade on a stand-in panel in a window on the
// offscreen platform: hidden, it fades out and lets the pointer through,
// itself and its children; shown again, it fades back in and takes the
// pointer; with no panel shown the fade touches nothing.
#include <gtest/gtest.h>
#include <QGraphicsOpacityEffect>
#include <memory>

#include "screens/note/note_panel_fade.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

class NotePanelFadeTest : public ::testing::Test {
 protected:
  NotePanelFadeTest() {
    panel = new QWidget;
    child = new QWidget(panel);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(200, 200), panel);
    env.pump(20);
  }
  double opacity() const {
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect());
    return effect ? effect->opacity() : -1;
  }
  bool passesPointer(const QWidget* w) const { return w->testAttribute(Qt::WA_TransparentForMouseEvents); }

  ui::test_kit::UiEnvironment env;
  QWidget* panel = nullptr;  // owned by the window
  QWidget* child = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  bool panelShown = true;
  NotePanelFade fade{[this] { return panelShown ? panel : nullptr; }};
};

TEST_F(NotePanelFadeTest, HiddenThePanelFadesOutAndLetsThePointerThroughUntilItIsShownAgain) {
  fade.apply();
  EXPECT_EQ(opacity(), 1.0);
  EXPECT_FALSE(panel->graphicsEffect()->isEnabled()) << "fully shown, no effect is drawn";

  fade.setHidden(true);
  EXPECT_TRUE(fade.hidden());
  EXPECT_TRUE(passesPointer(panel));
  EXPECT_TRUE(passesPointer(child));
  env.pump(NotePanelFade::kFadeMs / 2);
  EXPECT_GT(opacity(), 0.0);
  EXPECT_LT(opacity(), 1.0);
  env.pump(NotePanelFade::kFadeMs);
  EXPECT_EQ(opacity(), 0.0);

  fade.setHidden(false);
  EXPECT_FALSE(passesPointer(panel));
  EXPECT_FALSE(passesPointer(child));
  env.pump(NotePanelFade::kFadeMs * 2);
  EXPECT_EQ(opacity(), 1.0);
  EXPECT_FALSE(panel->graphicsEffect()->isEnabled());
}

TEST_F(NotePanelFadeTest, WithNoPanelShownTheFadeTouchesNothing) {
  panelShown = false;
  fade.setHidden(true);
  env.pump(NotePanelFade::kFadeMs * 2);
  EXPECT_TRUE(fade.hidden());
  EXPECT_EQ(panel->graphicsEffect(), nullptr);
  EXPECT_FALSE(passesPointer(panel));
}

}  // namespace
