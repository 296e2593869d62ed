// A pane of the split shell on a bare host: its home at the bottom of its
// navigator, its index for the views below it, Back taken only with something
// to pop, and its contents laid out at their own extent while its clip moves.
#include "screens/panes/split_pane.h"

#include "panes_fixture.h"
#include "screens/panes/pane_scope.h"

namespace {

class SplitPaneTest : public PanesTest {
 protected:
  SplitPaneTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 600), host);
    run();
  }
  SplitPane* make(const std::function<QWidget*(AppThemeKey)>& home) {
    auto* pane = new SplitPane(1, AppThemeKey::standardLight, home, host);
    pane->place(QRectF(0, 0, 400, 600), QSizeF(400, 600), 0);
    run();
    return pane;
  }
  static QWidget* bottom(SplitPane* pane) { return pane->navigator()->routes().front()->page(); }

  QWidget* host = nullptr;  // owned by the window
};

TEST_F(SplitPaneTest, ItsHomeIsAtTheBottomAndItsIndexReachesTheViewsBelow) {
  SplitPane* pane = make([](AppThemeKey) { return new TestHome; });
  ASSERT_EQ(pane->navigator()->routes().size(), 1u);
  ASSERT_TRUE(dynamic_cast<TestHome*>(bottom(pane)));
  EXPECT_EQ(PaneScope::indexOf(bottom(pane)), 1);
  pane->setIndex(0);
  EXPECT_EQ(PaneScope::indexOf(bottom(pane)), 0);

  SplitPane* bare = make({});
  EXPECT_FALSE(dynamic_cast<TestHome*>(bottom(bare))) << "without a home an empty view";
  EXPECT_TRUE(bottom(bare));
}

TEST_F(SplitPaneTest, BackGoesToItOnlyWithSomethingToPop) {
  SplitPane* pane = make([](AppThemeKey) { return new TestHome; });
  EXPECT_FALSE(pane->takesBack());
  pane->navigator()->push(std::make_unique<ui::PageRoute>([]() -> QWidget* { return new ui::View; }));
  run();
  EXPECT_TRUE(pane->takesBack());
  pane->navigator()->pop();
  env.pump(600);
  run();
  EXPECT_FALSE(pane->takesBack());
}

TEST_F(SplitPaneTest, ItsContentsKeepTheirLayoutWhileItsClipMovesAndItsVeilDims) {
  SplitPane* pane = make([](AppThemeKey) { return new TestHome; });
  const int layouts = pane->contentLayouts();
  pane->place(QRectF(0, 0, 300, 600), QSizeF(400, 600), 0.4);
  run();
  EXPECT_EQ(pane->geometry(), QRect(0, 0, 300, 600));
  EXPECT_EQ(bottom(pane)->width(), 400) << "laid out at its own extent, clipped";
  EXPECT_EQ(pane->contentLayouts(), layouts) << "a moved clip lays nothing out again";
  EXPECT_DOUBLE_EQ(pane->dim(), 0.4);

  pane->place(QRectF(0, 0, 300, 600), QSizeF(300, 600), 0);
  run();
  EXPECT_GT(pane->contentLayouts(), layouts);
  EXPECT_EQ(bottom(pane)->width(), 300);
  EXPECT_DOUBLE_EQ(pane->dim(), 0);
}

}  // namespace
