// The mouse's back button: the UI never sees it, a press of it alone comes
// through as hovering, and each release whose press was seen sends one
// back request to the route under the pointer.
#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

#include "kit/mouse_back_button.h"
#include "service_test.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using Change = PointerDatum::Change;
constexpr int kLeft = 0x01;
constexpr int kBack = MouseBackButton::kBackButton;

// Builds a datum of a mouse; the flag in front is false for other kinds of device, which the
// filter leaves alone.
PointerDatum datum(int device, Change change, int buttons) { return {true, device, change, buttons, {}}; }

struct FilterCase {
  const char* name;
  PointerPacket in;
  PointerPacket out;
  int releases;
};

// The filter tracks the back bit and not the kind of change. In the second case the left button
// stays down, so the back button's release shows only as its bit leaving the mask from one move to
// the next, and that still counts once.
TEST(MouseBackButtonFilter, RewritesPacketsAsTheUiMustSeeThem) {
  const FilterCase cases[] = {
      {"back alone: hover only, one release",
       {datum(1, Change::down, kBack), datum(1, Change::move, kBack), datum(1, Change::up, 0)},
       {datum(1, Change::hover, 0), datum(1, Change::hover, 0), datum(1, Change::hover, 0)},
       1},
      {"left held while back clicks: the drag goes on without the back bit",
       {datum(1, Change::down, kLeft), datum(1, Change::move, kLeft | kBack), datum(1, Change::move, kLeft),
        datum(1, Change::up, 0)},
       {datum(1, Change::down, kLeft), datum(1, Change::move, kLeft), datum(1, Change::move, kLeft),
        datum(1, Change::up, 0)},
       1},
      {"two mice are tracked apart",
       {datum(1, Change::down, kBack), datum(2, Change::down, kBack), datum(1, Change::up, 0),
        datum(2, Change::up, 0)},
       {datum(1, Change::hover, 0), datum(2, Change::hover, 0), datum(1, Change::hover, 0),
        datum(2, Change::hover, 0)},
       2},
      {"a cancel of a hidden press is dropped with it",
       {datum(1, Change::down, kBack), datum(1, Change::cancel, 0)},
       {datum(1, Change::hover, 0)},
       0},
      {"a remove always passes and forgets the device",
       {datum(1, Change::down, kBack), datum(1, Change::remove, 0), datum(1, Change::hover, 0)},
       {datum(1, Change::hover, 0), datum(1, Change::remove, 0), datum(1, Change::hover, 0)},
       0},
      {"other devices pass unchanged",
       {{false, 7, Change::down, kBack, {}}, datum(1, Change::down, kLeft)},
       {{false, 7, Change::down, kBack, {}}, datum(1, Change::down, kLeft)},
       0},
  };
  for (const FilterCase& c : cases) {
    // The filter remembers held buttons for each device between calls, and several cases reuse
    // device 1, so each must start with nothing held.
    MouseBackButton::resetForTests();
    int releases = 0;
    // The whole packet is compared, so a dropped datum shows as well: the cancelled press leaves
    // one hover and nothing after it.
    EXPECT_EQ(MouseBackButton::filter(c.in, [&] { ++releases; }), c.out) << c.name;
    EXPECT_EQ(releases, c.releases) << c.name;
  }
  MouseBackButton::resetForTests();
}

// The up here has no buttons and no press before it. It must neither count as a back release nor
// be turned into a hover.
TEST(MouseBackButtonFilter, AReleaseWhosePressWasNeverSeenSendsNothing) {
  MouseBackButton::resetForTests();
  int releases = 0;
  const PointerPacket packet{datum(1, Change::hover, 0), datum(1, Change::up, 0)};
  EXPECT_EQ(MouseBackButton::filter(packet, [&] { ++releases; }), packet);
  EXPECT_EQ(releases, 0);
}

// A page that counts the presses it is given.
class PressCounter : public QWidget {
 public:
  int presses = 0;
  int releases = 0;
  int hovers = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() == Qt::NoButton) ++hovers;
  }
};

class MouseBackButtonTest : public ServiceTest {
 protected:
  MouseBackButtonTest() {
    ui::PointerRouter::install();
    MouseBackButton::install();
    MouseBackButton::resetForTests();
    navigator = new ui::Navigator;
    // The window is made here and not among the members because it takes the navigator, which has
    // to exist first.
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(400, 300), navigator);
    // A plain page lies under the counting one, so that a back request has a route to remove and
    // the count can fall from 2 to 1.
    navigator->push(std::make_unique<ui::PageRoute>([] { return new QWidget; }));
    navigator->push(std::make_unique<ui::PageRoute>([this] {
      page = new PressCounter;
      // Without tracking, a widget gets move events only while a button is held, and would miss
      // the presses that are turned into hovering.
      page->setMouseTracking(true);
      return page;
    }));
    // The page pointer is set only when the route builds its widget, so the tests may use it only
    // after this settle.
    env.settle();
  }
  ~MouseBackButtonTest() override { MouseBackButton::resetForTests(); }

  ui::test_kit::UiEnvironment env;
  ui::Navigator* navigator = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  PressCounter* page = nullptr;
};

TEST_F(MouseBackButtonTest, APressAndReleaseOfTheBackButtonPopsOnceAndThePageSeesNoPress) {
  ASSERT_EQ(navigator->routes().size(), 2u);
  auto mouse = window->mouse();
  mouse.down({200, 150}, Qt::BackButton);
  mouse.up();
  // The counters are read before the settle, as the back request then removes the page's route and
  // the page may go with it.
  EXPECT_EQ(page->presses, 0);
  EXPECT_EQ(page->releases, 0);
  env.settle();
  EXPECT_EQ(navigator->routes().size(), 1u) << "one back request for the one release";
}

TEST_F(MouseBackButtonTest, AReleaseWithoutItsPressDoesNotGoBack) {
  // In a release event the button set holds what is still down afterwards, hence NoButton beside
  // the BackButton that was let go.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 150), QPointF(200, 150), QPointF(200, 150),
                      Qt::BackButton, Qt::NoButton, Qt::NoModifier);
  // The event goes to the native window and not to the page, so it takes the way real input takes,
  // through the filter.
  QCoreApplication::sendEvent(window->handle(), &release);
  env.settle();
  EXPECT_EQ(navigator->routes().size(), 2u);
  EXPECT_EQ(page->releases, 0);
}

// The counterpart to the back button's test: a left click must come through as one press and one
// release and leave both routes in place.
TEST_F(MouseBackButtonTest, OtherButtonsStillReachThePage) {
  window->click({200, 150});
  EXPECT_EQ(page->presses, 1);
  EXPECT_EQ(page->releases, 1);
  env.settle();
  EXPECT_EQ(navigator->routes().size(), 2u);
}

}  // namespace
