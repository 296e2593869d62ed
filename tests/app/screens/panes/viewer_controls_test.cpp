// The attachment viewer's round buttons: inert and dimmed without an action,
// pressed once per click with one, and the disc of a recording's Play.
#include "screens/panes/attachments/viewer_controls.h"

#include "panes_fixture.h"

namespace {

// Clicks round viewer buttons placed on a blank window and compares what they count and paint. The
// fixture builds the host and window once per test. Each test puts one button on the host through
// place(), gives it an action that counts presses, then clicks its centre. Grabbed images show
// what was drawn.
class ViewerControlsTest : public PanesTest {
 protected:
  ViewerControlsTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(300, 200), host);
    run();
  }
  // Moves the button off the corner and runs the event loop before returning it, so that later
  // clicks and grabs meet a button already shown.
  template <typename B>
  B* place(B* button) {
    button->move(40, 40);
    button->show();
    run();
    return button;
  }
  QWidget* host = nullptr;
};

TEST_F(ViewerControlsTest, ARoundButtonIsInertAndDimmedUntilItHasAnAction) {
  auto* button =
      place(new ViewerButton(viewer_look::headerGlyph(icons::close), QStringLiteral("Close"), 36, 19, host));
  EXPECT_EQ(button->size(), QSize(36, 36));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Close"));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Close"));
  EXPECT_FALSE(button->lit());
  const QImage dim = button->grab().toImage();

  int presses = 0;
  button->setAction([&] { ++presses; });
  EXPECT_TRUE(button->lit());
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
  window->click(centre(button));
  run();
  EXPECT_EQ(presses, 1);
  EXPECT_NE(button->grab().toImage(), dim) << "a button with an action is drawn lit";

  // An empty function takes the action away, so the button must return to the arrow cursor and to
  // exactly the first grabbed image.
  button->setAction({});
  window->click(centre(button));
  run();
  EXPECT_EQ(presses, 1) << "the action it no longer has is not called";
  EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(button->grab().toImage(), dim);
}

TEST_F(ViewerControlsTest, PlayIsAWhiteDiscWithADarkArrow) {
  auto* play = place(new PlayDisc(host));
  EXPECT_EQ(play->size(), QSize(64, 64));
  EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));
  int presses = 0;
  play->setAction([&] { ++presses; });
  window->click(centre(play));
  run();
  EXPECT_EQ(presses, 1);
  const QImage shot = play->grab().toImage();
  // The disc is 64 wide, so its centre is (32, 32). The point (10, 32) lies 22 left of it, inside
  // the radius of 32.
  EXPECT_GT(QColor(shot.pixel(10, 32)).lightness(), 200) << "the disc left of the arrow";
  EXPECT_LT(QColor(shot.pixel(32, 32)).lightness(), 60) << "the arrow in the middle";
}

}  // namespace
