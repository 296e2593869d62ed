// The scroll view: physics plug-in, notifications, nesting and the scrollbar.
#include <gtest/gtest.h>

#include "ui/scroll_view.h"
#include "ui/scrollbar.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace ui {
namespace {

using test_kit::TestWindow;
using Kind = ScrollNotification::Kind;

// The widget comes back without a parent, so the caller has to place it. Its height sets the
// scroll range: 2000 in the 400 high view puts the end at 1600.
QWidget* tallContent(int height) {
  auto* w = new QWidget;
  w->resize(300, height);
  return w;
}

// Members are built in declaration order: the environment first, then the window, then the view as
// a child of the window's widget. The constructor body can therefore use all of them, and the
// listener can already fill `seen`.
class ScrollTest : public ::testing::Test {
 protected:
  ScrollTest() {
    view->setGeometry(0, 0, 300, 400);
    view->setContent(tallContent(2000));
    view->show();
    // The listener sits on the window's widget, above the view, so it also hears views nested in
    // the view's content.
    new ScrollNotificationListener(window.widget(), [this](const ScrollNotification& n) {
      seen.push_back(n);
      return false;
    });
  }
  // Runs of one kind collapse into a single entry: Start, Update, Update, End becomes Start,
  // Update, End. A test can then compare the sequence without knowing how many frames a scroll
  // took.
  std::vector<Kind> kinds() const {
    std::vector<Kind> out;
    for (auto& n : seen)
      if (out.empty() || out.back() != n.kind) out.push_back(n.kind);
    return out;
  }
  test_kit::UiEnvironment env;
  TestWindow window{QSize(300, 400)};
  ScrollView* view = new ScrollView(ScrollAxis::Vertical, window.widget());
  std::vector<ScrollNotification> seen;
};

// Records what it was asked and answers with a constant-velocity glide.
struct Glide : Simulation {
  Glide(double from, double velocity) : from(from), velocity(velocity) {}
  // Time is capped at 0.5 s, so a late sample cannot overshoot. From 60 at 1250 px/s the glide
  // reaches 685 and stays there.
  double x(double t) override { return from + velocity * std::min(t, 0.5); }
  // The speed drops to zero at the same 0.5 s at which isDone turns true and x stops growing; the
  // three must agree.
  double dx(double t) override { return t < 0.5 ? velocity : 0; }
  bool isDone(double t) override { return t >= 0.5; }
  double from, velocity;
};

struct RecordingPhysics : ClampingScrollPhysics {
  // Mutable because the overridden methods are const and still have to record their arguments.
  mutable std::vector<double> userDeltas;
  mutable std::vector<double> flings;
  double applyPhysicsToUserOffset(const ScrollMetrics&, double delta) const override {
    userDeltas.push_back(delta);
    return delta / 2;  // a half-speed hand
  }
  // The glide starts at the current position, so the content does not jump when the finger lets
  // go.
  std::unique_ptr<Simulation> createBallisticSimulation(const ScrollMetrics& m, double v) const override {
    flings.push_back(v);
    return std::make_unique<Glide>(m.pixels, v);
  }
};

TEST_F(ScrollTest, PhysicsDecidesTheHandsEffectAndTheFling) {
  auto physics = std::make_shared<RecordingPhysics>();
  view->setPhysics(physics);
  auto finger = window.finger(1);
  finger.down({150, 300});
  // Six steps of 20 px, 16 ms apart, give 120 px of travel at 20 / 0.016 = 1250 px/s. The clock
  // moves before each step, as the speed comes from the time between them.
  for (int i = 1; i <= 6; ++i) {
    env.clock().advance(16);
    finger.moveTo({150, 300.0 - 20 * i});
  }
  finger.up();
  ASSERT_FALSE(physics->userDeltas.empty());
  const double afterDrag = view->pixels();
  // Alone in the arena, the drag has won at the down: every pixel counts, at half speed.
  EXPECT_NEAR(afterDrag, 120.0 / 2, 1.0);
  ASSERT_EQ(physics->flings.size(), 1u);
  EXPECT_NEAR(physics->flings[0], 1250, 40) << "upwards at 1250 px/s scrolls onwards";
  env.settle();
  // About 60 + 1250 * 0.5 = 685, well short of the end at 1600, so the edge plays no part in the
  // result.
  EXPECT_NEAR(view->pixels(), afterDrag + physics->flings[0] * 0.5, 1.0) << "the simulation ran to its end";
  EXPECT_FALSE(view->isScrolling());
}

TEST_F(ScrollTest, NotificationsTellTheHandFromCode) {
  auto finger = window.finger(1);
  window.drag(finger, {150, 300}, {150, 200}, 5, &env);
  env.settle();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(kinds().front(), Kind::Start);
  EXPECT_EQ(kinds().back(), Kind::End);
  for (auto& n : seen) EXPECT_TRUE(n.byUser);

  seen.clear();
  // The drag has left the view away from 0, so this animation has a distance to cover and sends
  // updates on its way.
  view->animateTo(0, 200);
  env.settle();
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Start, Kind::Update, Kind::End}));
  for (auto& n : seen) EXPECT_FALSE(n.byUser);
  EXPECT_EQ(view->pixels(), 0);

  seen.clear();
  // One wheel notch is 120 units in Qt. It moves the content 60 px at once, with no frame pumped
  // in between.
  window.wheel({150, 200}, QPoint(0, -120));
  EXPECT_EQ(view->pixels(), 60);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back().byUser) << "a wheel is a hand";
}

TEST_F(ScrollTest, ClampingStopsAtTheEdgeAndReportsTheOverscroll) {
  view->jumpTo(1600);  // the end: 2000 - 400
  // Drops what the jump reported, so that the last entry can only come from the offset below.
  seen.clear();
  view->applyUserOffset(50);
  EXPECT_EQ(view->pixels(), 1600);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().kind, Kind::Overscroll);
  EXPECT_EQ(seen.back().overscroll, 50);
  view->jumpTo(99999);
  EXPECT_EQ(view->pixels(), 1600) << "code is clamped too";
}

TEST_F(ScrollTest, BouncingPullsPastTheEdgeWithResistanceAndSpringsBack) {
  view->setPhysics(std::make_shared<BouncingScrollPhysics>());
  // The pulls ask for 100 px in all; without resistance the view would stand at -100.
  for (int i = 0; i < 10; ++i) view->applyUserOffset(-10);
  EXPECT_LT(view->pixels(), 0);
  EXPECT_GT(view->pixels(), -60) << "resistance past the edge";
  const double pulled = view->pixels();
  for (int i = 0; i < 10; ++i) view->applyUserOffset(-10);
  EXPECT_GT(pulled - view->pixels(), 0);
  // The second 100 px must gain less than the first. Had the first pulls reached -45, these would
  // have to stop before -90.
  EXPECT_LT(pulled - view->pixels(), -pulled) << "more resistance the further out";
  // With a velocity of 0 there is no fling to carry the content, so only the spring can bring it
  // back to 0.
  view->goBallistic(0, true);
  env.settle();
  EXPECT_NEAR(view->pixels(), 0, 0.5);
}

TEST_F(ScrollTest, InnerViewHandsTheRestToTheOuterOneAtItsEdge) {
  auto* inner = new ScrollView(ScrollAxis::Vertical);
  inner->setContent(tallContent(600));
  auto* page = tallContent(2000);
  inner->setParent(page);
  // The inner view shows 200 of its 600, which puts its end at 400. The size has to be set before
  // the jump to that end.
  inner->setGeometry(0, 100, 300, 200);
  inner->show();
  view->setContent(page);
  inner->jumpTo(400);  // its end
  inner->applyUserOffset(30);
  EXPECT_EQ(inner->pixels(), 400);
  EXPECT_EQ(view->pixels(), 30);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().source, view);
  bool innerSeen = false;
  // One notification from the inner view at depth 1 is enough; later ones at another depth do not
  // undo the match.
  for (auto& n : seen)
    if (n.source == inner) innerSeen = n.depth == 1 || innerSeen;
  EXPECT_TRUE(innerSeen) << "the listener above both hears the inner one one level down";

  // The page has moved up by 30, so the inner view now covers 70 to 270 and the pointer at 150 is
  // over it. Its notch of 60 goes to the outer view: 30 + 60 = 90.
  window.wheel({150, 150}, QPoint(0, -120));
  EXPECT_EQ(view->pixels(), 90) << "a wheel the inner view cannot use scrolls the outer one";
}

TEST_F(ScrollTest, TouchDuringAFlingCatchesIt) {
  view->setPhysics(std::make_shared<BouncingScrollPhysics>());
  view->goBallistic(3000, true);
  env.pump(50);
  ASSERT_TRUE(view->isScrolling());
  auto finger = window.finger(1);
  finger.down({150, 200});
  // Read after the touch, since the fling was moving until then. The later comparisons are exact
  // because a finger that never moves must leave no motion behind.
  const double caught = view->pixels();
  env.pump(100);
  EXPECT_EQ(view->pixels(), caught) << "held still under the finger";
  finger.up();
  env.settle();
  EXPECT_EQ(view->pixels(), caught);
  EXPECT_FALSE(view->isScrolling());
}

TEST_F(ScrollTest, ScrollbarThumbFollowsAndFades) {
  Scrollbar* bar = view->scrollbar();
  EXPECT_EQ(bar->visibility(), 0);
  view->jumpTo(800);  // half way
  EXPECT_EQ(bar->visibility(), 1);
  const QRectF thumb = bar->thumbRect();
  // 400 of 2000 shown: a fifth of the track, centred in its travel.
  const double track = 400 - 2 * bar->style().margin;
  EXPECT_NEAR(thumb.height(), track / 5, 0.5);
  EXPECT_NEAR(thumb.top() - bar->style().margin, (track - thumb.height()) / 2, 0.5);
  // Fully visible after 900 ms and gone after 1400 ms: the pause and the fade both have to fit
  // between these two checks.
  env.pump(900);
  EXPECT_EQ(bar->visibility(), 1);
  env.pump(500);
  EXPECT_EQ(bar->visibility(), 0) << "faded after the pause";

  // Dragging the thumb moves the content by the track's proportion.
  auto mouse = window.mouse();
  // The thumb's rectangle is in the bar's coordinates and the mouse works in the window's. The
  // rectangle taken earlier still holds, as nothing has scrolled since.
  const QPointF grip = bar->mapTo(window.widget(), thumb.center().toPoint());
  mouse.down(grip);
  mouse.moveBy({0, 10});
  mouse.moveBy({0, 40});
  mouse.up();
  EXPECT_GT(view->pixels(), 800);
  EXPECT_TRUE(seen.back().byUser);
}

TEST_F(ScrollTest, AThemesThumbColourPaintsTheThumb) {
  // A copy of the theme in force, so that only the thumb's colour differs.
  auto theme = std::make_shared<Theme>(Theme::of(window.widget()));
  theme->scrollbarThumb = QColor(0xFF00A000);
  Theme::provide(window.widget(), theme);
  // The bar is invisible at rest; the jump brings it to full visibility, and the thumb's centre is
  // read only after it.
  view->jumpTo(800);
  Scrollbar* bar = view->scrollbar();
  const QPoint centre = bar->mapTo(window.widget(), bar->thumbRect().center().toPoint());
  EXPECT_EQ(window.grab().pixelColor(centre), theme->scrollbarThumb);
}

}  // namespace
}  // namespace ui
