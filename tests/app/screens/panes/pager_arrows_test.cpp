// The attachment pager's arrows on a bare host: they fade out a moment after
// the last pointer move, stay while a button is held, come back on a move,
// show only where they can go, and step back or on when pressed.
#include "screens/panes/attachments/pager_arrows.h"

#include <QtGui/QMouseEvent>

#include "panes_fixture.h"
#include "screens/panes/attachments/pager_controls.h"

namespace {

class PagerArrowsTest : public PanesTest {
 protected:
  PagerArrowsTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(400, 300), host);
    arrows = std::make_unique<PagerArrows>(
        host, [this](int step) { steps.append(step); }, [this] { ++fadeTicks; });
    arrows->place(400, 300);
    arrows->sync(true, true);
    run();
  }
  ~PagerArrowsTest() override { arrows.reset(); }
  void pointer(QEvent::Type type, Qt::MouseButtons buttons) {
    const QMouseEvent event(type, QPointF(200, 150), QPointF(200, 150),
                            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                            Qt::NoModifier);
    arrows->onPointer(&event);
  }
  // The arrows at the fade's opacity now.
  double opacity() {
    arrows->sync(true, true);
    return arrows->next()->opacity();
  }

  QWidget* host = nullptr;  // owned by the window
  std::unique_ptr<PagerArrows> arrows;
  QList<int> steps;
  int fadeTicks = 0;
};

TEST_F(PagerArrowsTest, TheyFadeOutAfterTheLastMoveStayWhileAButtonIsHeldAndComeBackOnAMove) {
  EXPECT_TRUE(arrows->shown());
  EXPECT_EQ(opacity(), 1.0);
  arrows->hideSoon();
  env.pump(attachment_pager::kArrowHideMs - 100);
  EXPECT_TRUE(arrows->shown()) << "not before the pause is over";
  env.pump(200 + attachment_pager::kFadeMs);
  EXPECT_FALSE(arrows->shown());
  EXPECT_EQ(opacity(), 0.0);
  EXPECT_GT(fadeTicks, 0) << "the pager hears the fade";

  pointer(QEvent::MouseButtonPress, Qt::LeftButton);
  EXPECT_TRUE(arrows->shown());
  env.pump(attachment_pager::kArrowHideMs * 2);
  EXPECT_TRUE(arrows->shown()) << "held down, they stay";
  EXPECT_EQ(opacity(), 1.0);
  pointer(QEvent::MouseButtonRelease, Qt::NoButton);
  env.pump(attachment_pager::kArrowHideMs + attachment_pager::kFadeMs + 50);
  EXPECT_FALSE(arrows->shown());

  pointer(QEvent::MouseMove, Qt::NoButton);
  EXPECT_TRUE(arrows->shown());
  env.pump(attachment_pager::kArrowHideMs + attachment_pager::kFadeMs + 50);
  EXPECT_FALSE(arrows->shown()) << "a move shows them for a while only";
}

TEST_F(PagerArrowsTest, EachShowsOnlyWhereItCanGoAndAPressStepsThatWay) {
  arrows->sync(false, true);
  EXPECT_FALSE(arrows->previous()->isVisible());
  ASSERT_TRUE(arrows->next()->isVisible());
  EXPECT_EQ(arrows->next()->geometry(), QRect(400 - 72, 150 - 80, 72, 160));
  window->click(QRectF(arrows->next()->geometry()).center());
  run();
  arrows->sync(true, false);
  EXPECT_FALSE(arrows->next()->isVisible());
  window->click(QRectF(arrows->previous()->geometry()).center());
  run();
  EXPECT_EQ(steps, (QList<int>{1, -1}));
}

}  // namespace
