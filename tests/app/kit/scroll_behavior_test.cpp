// Page physics: the friction phase, the spring with its bounded overshoot, the
// physics each scrollable gets from where it sits, and the devices that reach
// it through the real input path.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "kit/scroll_behavior.h"
#include "kit/scroll_room.h"
#include "ui/scroll_view.h"
#include "ui/scrollbar.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

const ui::Tolerance kTolerance{0.5, 1e-3, 30};

// The furthest point past `edge` in the first `seconds` of a simulation, sampled every 0.1 ms.
double peakPast(DocBounceSimulation& sim, double edge, double from, double seconds) {
  // The distance is absolute, so the helper serves either edge. `from` must not lie before the
  // edge is reached, or the distance still to travel would count as overshoot.
  double peak = 0;
  for (double t = from; t < from + seconds; t += 1e-4) peak = std::max(peak, std::abs(sim.x(t) - edge));
  return peak;
}

TEST(DocBounceSimulationTest, PeakPerVelocityOfTheBaseSpring) {
  // This is how far the base spring overshoots for each px/s it starts with. At 3000 px/s that
  // makes 53.4 px, and the 140 px limit is reached at about 7865 px/s.
  EXPECT_NEAR(DocBounceSimulation::peakPerVelocity(), 0.0177997, 1e-6);
}

TEST(DocBounceSimulationTest, AFlingThatStopsShortIsPureFriction) {
  // From 1000 px/s friction alone covers about 499 px, far short of the edge at 10000. The spring
  // therefore never starts and its time is infinite.
  DocBounceSimulation sim(kTolerance, 0, 0, 10000, 1000);
  EXPECT_EQ(sim.springTime(), ui::kInfinity);
  EXPECT_NEAR(sim.x(0.5), 315.896, 1e-3) << "v decays as 0.135^t";
  EXPECT_NEAR(sim.x(20), 499.381, 1e-2) << "comes to rest at v / -ln 0.135";
  // After one second 13.5 % of the speed is left, 135 px/s, so the fling is still moving.
  EXPECT_FALSE(sim.isDone(1));
  EXPECT_TRUE(sim.isDone(20));
  EXPECT_EQ(sim.springOmega(), 0) << "no spring phase";
}

// `omega` is the spring's expected frequency: 20 for the base spring, higher when it has to be
// stiffened. `overshoot` is the expected peak in pixels.
struct EdgeFling {
  const char* name;
  double startVelocity;
  double edgeVelocity;  // what the friction has left at the trailing edge
  double omega;
  double overshoot;
};

// A fling from 0 whose trailing edge lies where the friction has `edgeVelocity` left.
TEST(DocBounceSimulationTest, AFlingPastTheEdgeOvershootsAtMost140Pixels) {
  // Overshoot grows with the edge velocity and shrinks as omega rises. At 16000 px/s the base
  // spring would go 284.8 px too far, so omega is raised by 284.8 / 140 to 40.685 and the peak
  // becomes 140. At 7800 px/s the base spring gives 138.84, so it stays as it is.
  const EdgeFling cases[] = {
      {"slow edge: base spring", 5000, 3000, 20, 53.399},
      {"fast edge: stiffer spring, capped", 18000, 16000, 40.685, 140.0},
      {"just under the cap", 9000, 7800, 20, 138.84},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Under this friction the distance covered is the speed lost divided by -ln 0.135, about
    // 2.0025. Losing 2000 px/s takes about 998.8 px, so an edge placed there is met with exactly
    // 3000 px/s left.
    const double trailing = (c.startVelocity - c.edgeVelocity) / -std::log(0.135);
    DocBounceSimulation sim(kTolerance, 0, 0, trailing, c.startVelocity);
    // The checks below use the spring's start as a point in time, which has no meaning if it is
    // infinite.
    ASSERT_LT(sim.springTime(), ui::kInfinity);
    EXPECT_NEAR(sim.x(sim.springTime()), trailing, 1e-6) << "the spring starts on the edge";
    EXPECT_NEAR(sim.dx(sim.springTime()), c.edgeVelocity, 1e-3);
    EXPECT_NEAR(sim.springOmega(), c.omega, 1e-3);
    // Sampling starts at the moment the edge is reached, so only the excursion beyond it is
    // measured.
    EXPECT_NEAR(peakPast(sim, trailing, sim.springTime(), 0.5), c.overshoot, 0.05);
    EXPECT_TRUE(sim.isDone(sim.springTime() + 2));
    // The match is to floating-point precision: a finished simulation leaves no remainder of the
    // spring's decay that would keep the page off its edge.
    EXPECT_DOUBLE_EQ(sim.x(sim.springTime() + 2), trailing) << "rests on the edge";
  }
}

TEST(DocBounceSimulationTest, AFlingTowardsTheTopBouncesAtTheLeadingEdge) {
  // Friction alone would carry this fling about 2497 px upwards, but the top is only 500 px away,
  // so it arrives with roughly 4000 px/s left and the spring takes over.
  DocBounceSimulation sim(kTolerance, 0, 500, 5000, -5000);
  ASSERT_LT(sim.springTime(), ui::kInfinity);
  EXPECT_NEAR(sim.x(sim.springTime()), 0, 1e-6);
  EXPECT_LT(sim.x(sim.springTime() + 0.05), 0) << "overshoots above the top";
  EXPECT_NEAR(sim.x(sim.springTime() + 3), 0, 1e-9);
}

TEST(DocBounceSimulationTest, AReleasePastTheTopSpringsBackWithTheBaseSpring) {
  struct Sample {
    double t;
    double x;
  };
  DocBounceSimulation sim(kTolerance, 0, -300, 2000, 0);
  // The start is already out of range, so the spring acts from time 0 and there is no edge
  // crossing to wait for.
  EXPECT_EQ(sim.springTime(), 0) << "no friction phase";
  EXPECT_EQ(sim.springOmega(), 20);
  for (const Sample s : {Sample{0, -300}, {0.05, -222.531}, {0.1, -127.057}, {0.2, -33.219}})
    EXPECT_NEAR(sim.x(s.t), s.x, 1e-3) << "t = " << s.t;
  EXPECT_FALSE(sim.isDone(0.3));
  EXPECT_TRUE(sim.isDone(0.6)) << "settled within 0.6 s";
  EXPECT_EQ(sim.x(0.6), 0);

  // In range, an edge speed of 20000 px/s would need an omega of about 51 to stay within 140 px.
  // Here the page is already past the edge, so the limit is not applied.
  DocBounceSimulation fast(kTolerance, 0, -300, 2000, -20000);
  EXPECT_EQ(fast.springOmega(), 20) << "out of range the velocity never stiffens the spring";
}

TEST(DocPagePhysicsTest, ASlowReleaseStaysInRangeButSpringsBackOutOfIt) {
  const auto physics = DocPagePhysics::topLevel();
  // The metrics are position, minimum, maximum and viewport. At 500 the page is in range and 10
  // px/s is too slow for a fling, so no simulation is made and the page stays where it is. At -40
  // the same speed must still give one, or the page would be left hanging above its top.
  EXPECT_EQ(physics->createBallisticSimulation({500, 0, 2000, 400}, 10), nullptr);
  auto back = physics->createBallisticSimulation({-40, 0, 2000, 400}, 10);
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->x(3), 0, 1e-9);
  auto fling = physics->createBallisticSimulation({500, 0, 2000, 400}, 2000);
  ASSERT_NE(dynamic_cast<DocBounceSimulation*>(fling.get()), nullptr);
}

TEST(DocPagePhysicsTest, TheTopLevelKindDragsShortContentAndTheNestedKindDoesNot) {
  // Minimum and maximum are both 0: the content fits and there is nothing to scroll. Only the
  // top-level kind still accepts the drag, so a short page can bounce while a nested list leaves
  // the gesture alone.
  const ui::ScrollMetrics fits{0, 0, 0, 400};
  EXPECT_TRUE(DocPagePhysics::topLevel()->shouldAcceptUserOffset(fits));
  EXPECT_FALSE(DocPagePhysics::nested()->shouldAcceptUserOffset(fits));
  // The result is the part of the move that is refused. Bouncing physics refuse nothing at the
  // edge, while clamping physics would return the whole step.
  EXPECT_EQ(DocPagePhysics::topLevel()->applyBoundaryConditions(fits, -50), 0) << "bouncing: no hard edge";
}

TEST(ScrollPhysicsVariantsTest, LockableAndElasticPullPhysics) {
  const ui::ScrollMetrics m{100, 0, 1000, 400};
  bool locked = false;
  // The lock is a callback asked on each call, so flipping the variable changes the behaviour of
  // this same object without building new physics.
  LockableScrollPhysics lockable(DocPagePhysics::topLevel(), [&locked] { return locked; });
  EXPECT_EQ(lockable.applyPhysicsToUserOffset(m, 30), 30);
  EXPECT_NE(lockable.createBallisticSimulation(m, 2000), nullptr);
  locked = true;
  EXPECT_EQ(lockable.applyPhysicsToUserOffset(m, 30), 0) << "locked, a drag moves nothing";
  EXPECT_EQ(lockable.createBallisticSimulation(m, 2000), nullptr) << "and a let-go in range does not fling";
  // The lock must let this one through, because a page already past its edge could not get back
  // into range otherwise.
  EXPECT_NE(lockable.createBallisticSimulation({-40, 0, 1000, 400}, 2000), nullptr)
      << "one pulled past its start still springs back";

  // The gate is shared between the physics and whoever does the pulling, so setting its flag from
  // outside stops the scrolling at once.
  auto gate = std::make_shared<ElasticPullGate>();
  ElasticPullScrollPhysics elastic(nullptr, gate);
  EXPECT_EQ(elastic.applyPhysicsToUserOffset(m, 30), 30);
  gate->pulling = true;
  EXPECT_EQ(elastic.applyPhysicsToUserOffset(m, 30), 0) << "stands still while pulled";
  // From position 0 a step to -20 is refused in full, so the content does not leave its range.
  EXPECT_EQ(elastic.applyBoundaryConditions({0, 0, 1000, 400}, -20), -20) << "clamps at the edges";
}

// The physics' kind: which fling a metrics-free probe gets.
enum class Kind { TopLevel, Nested, Fast, Other };
// The top-level and nested physics are recognised by address, which works because each accessor
// hands out one shared object. The fast kind is known by its fling limit instead. Anything else,
// such as a view's default physics, comes out as Other.
Kind kindOf(const ui::ScrollPhysics& p) {
  if (&p == DocPagePhysics::topLevel().get()) return Kind::TopLevel;
  if (&p == DocPagePhysics::nested().get()) return Kind::Nested;
  if (p.maxFlingVelocity() == AppScrollBehavior::kFastFlingVelocity) return Kind::Fast;
  return Kind::Other;
}
Kind kindOf(const std::shared_ptr<const ui::ScrollPhysics>& p) { return kindOf(*p); }

TEST(AppScrollBehaviorTest, PhysicsFollowWhereTheScrollableSits) {
  using ui::ScrollAxis;
  QWidget root;
  // None of these views is shown, and the behaviour is asked directly, so only the parent chain
  // and the axis can decide the answer. The root owns all of them.
  auto* outerV = new ui::ScrollView(ScrollAxis::Vertical, &root);
  auto* innerV = new ui::ScrollView(ScrollAxis::Vertical, outerV);
  auto* outerH = new ui::ScrollView(ScrollAxis::Horizontal, &root);
  // Only vertical scrollables around a vertical list make it nested. This one has just a
  // horizontal parent, so it still counts as a page's outer list.
  auto* inH = new ui::ScrollView(ScrollAxis::Vertical, outerH);
  auto* field = new QPlainTextEdit(&root);
  auto* inField = new ui::ScrollView(ScrollAxis::Vertical, field);
  auto* plain = new QWidget(&root);
  const AppScrollBehavior behavior;
  struct Case {
    const char* name;
    QWidget* view;
    Kind kind;
  } cases[] = {
      {"a page's outer list", outerV, Kind::TopLevel},
      {"a vertical list inside a vertical one", innerV, Kind::Nested},
      {"every horizontal list", outerH, Kind::Nested},
      {"inside only horizontal scrollables", inH, Kind::TopLevel},
      {"inside a text field", inField, Kind::Fast},
      {"not a scrollable", plain, Kind::Fast},
  };
  for (const auto& c : cases) EXPECT_EQ(kindOf(behavior.getScrollPhysics(c.view)), c.kind) << c.name;

  // Clamping physics given as an override are ignored and the position in the tree decides again.
  // Bouncing physics are taken over, and the very same object comes back.
  const auto clamped = behavior.copyWith({.physics = std::make_shared<ui::ClampingScrollPhysics>()});
  EXPECT_EQ(kindOf(clamped.getScrollPhysics(outerV)), Kind::TopLevel) << "clamping physics is dropped";
  const auto own = std::make_shared<ui::BouncingScrollPhysics>();
  EXPECT_EQ(behavior.copyWith({.physics = own}).getScrollPhysics(outerV), own);
}

TEST(AppScrollBehaviorTest, TheInstalledBehaviourAdoptsEveryScrollViewWhenFirstShownKeepingAnOwnersChoice) {
  using ui::ScrollAxis;
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(300, 400));
  // This view is shown before the behaviour is installed, which gives the state to compare
  // against.
  auto* before = new ui::ScrollView(ScrollAxis::Vertical, window.widget());
  before->show();
  EXPECT_EQ(kindOf(before->physics()), Kind::Other) << "no behaviour yet: the view keeps its default";
  EXPECT_FALSE(before->hasOwnDragDevices());

  // install() applies to the whole process and acts on views first shown from now on.
  AppScrollBehavior().install();
  auto* page = new ui::ScrollView(ScrollAxis::Vertical, window.widget());
  // The strip is never shown by itself. Showing the page shows it too, and by then its parent is
  // known.
  auto* strip = new ui::ScrollView(ScrollAxis::Horizontal, page);
  auto* owned = new ui::ScrollView(ScrollAxis::Vertical, window.widget());
  const auto lockable =
      std::make_shared<LockableScrollPhysics>(DocPagePhysics::topLevel(), [] { return false; });
  owned->setPhysics(lockable);
  EXPECT_EQ(kindOf(page->physics()), Kind::Other) << "adopted when shown, not when built";
  page->show();
  owned->show();
  EXPECT_EQ(kindOf(page->physics()), Kind::TopLevel);
  EXPECT_EQ(kindOf(strip->physics()), Kind::Nested) << "a child is adopted with its place known";
  EXPECT_EQ(&owned->physics(), lockable.get()) << "the owner's physics stay";
  // Keeping the owner's physics does not exempt a view from the rest: it still gets the
  // behaviour's drag devices.
  for (ui::ScrollView* view : {page, strip, owned}) EXPECT_TRUE(view->hasOwnDragDevices());

  // Without this the installed behaviour would carry over into later tests. The view built next
  // proves that the default is back.
  ui::ScrollView::resetBehaviorForTests();
  auto* after = new ui::ScrollView(ScrollAxis::Vertical, window.widget());
  after->show();
  EXPECT_EQ(kindOf(after->physics()), Kind::Other);
}

// Content of 1200 px in a 400 px view gives a range of 0 to 800, on which the numbers in these
// tests rest. The last input kind is shared state, so it is reset both before and after each test.
class ScrollInputTest : public ::testing::Test {
 protected:
  ScrollInputTest() {
    scroll_room::resetForTests();
    view->setGeometry(0, 0, 300, 400);
    auto* content = new QWidget;
    content->resize(300, 1200);
    view->setContent(content);
    // The behaviour is applied to this one view instead of being installed, so other scroll views
    // are not affected.
    AppScrollBehavior().apply(view);
    view->show();
    new ui::ScrollNotificationListener(window.widget(), [this](const ui::ScrollNotification& n) {
      // The largest position is kept because the view has returned to 800 by the time a test can
      // look; the overshoot shows only in the notifications. Returning false leaves the
      // notification free to travel on.
      maxPixels = std::max(maxPixels, n.metrics.pixels);
      return false;
    });
  }
  ~ScrollInputTest() override { scroll_room::resetForTests(); }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 400)};
  ui::ScrollView* view = new ui::ScrollView(ui::ScrollAxis::Vertical, window.widget());
  double maxPixels = 0;
};

TEST_F(ScrollInputTest, ATouchFlingRunsThePagePhysicsAndBouncesAtTheEnd) {
  // Starting at 600 leaves only 200 px to the end, so the upward fling is sure to run into it.
  view->jumpTo(600);
  auto finger = window.finger(1);
  window.drag(finger, {150, 300}, {150, 60}, 4, &env);
  finger.up();
  env.settle();
  EXPECT_GT(maxPixels, 800) << "overshot the end (800) on the spring";
  EXPECT_LE(maxPixels, 800 + DocBounceSimulation::kMaxOvershoot + 0.5);
  EXPECT_EQ(view->pixels(), 800) << "came back to rest on the edge";
}

// A wheel notch is 120 units and moves the view 60 px. The second turn is ten notches back, 600
// px, with only 60 px to go, so it stops at 0.
TEST_F(ScrollInputTest, AMouseDragDoesNotScrollButTheWheelDoesWithinTheEdges) {
  auto mouse = window.mouse();
  window.drag(mouse, {150, 300}, {150, 60}, 4, &env);
  mouse.up();
  env.settle();
  EXPECT_EQ(view->pixels(), 0) << "mouse drags are not a scroll gesture";
  window.wheel({150, 200}, QPoint(0, -120));
  EXPECT_EQ(view->pixels(), 60) << "one notch";
  window.wheel({150, 200}, QPoint(0, 1200));
  EXPECT_EQ(view->pixels(), 0) << "the wheel stops at the edge, no bounce";
}

TEST_F(ScrollInputTest, TheScrollbarFollowsTheLastInputKind) {
  // The fixture's view received its behaviour before this mark was set. A second view is therefore
  // built under the marked window and laid over the first, where it receives the input.
  TouchScrollbarsOff::mark(window.widget());
  ui::ScrollView* marked = new ui::ScrollView(ui::ScrollAxis::Vertical, window.widget());
  marked->setGeometry(0, 0, 300, 400);
  auto* content = new QWidget;
  content->resize(300, 1200);
  marked->setContent(content);
  AppScrollBehavior().apply(marked);
  marked->show();
  const ui::Scrollbar* bar = marked->scrollbar();
  EXPECT_TRUE(bar->style().alwaysShown) << "a mouse is the default here";
  EXPECT_GT(bar->style().opacity, 0);
  QWidget* contentBefore = marked->content();

  // A touch alone switches the input kind; no drag is needed.
  auto finger = window.finger(2);
  finger.down({100, 100});
  finger.up();
  EXPECT_FALSE(scroll_room::mouseActive().value());
  EXPECT_EQ(bar->style().opacity, 0) << "transparent after touch";
  EXPECT_FALSE(bar->style().interactive) << "and cannot be grabbed";
  // The bar is still there though invisible, so it has to let events pass to the content beneath
  // it.
  EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));

  // Moving the mouse without pressing a button is enough to bring the bar back.
  window.mouse().hover({120, 120});
  EXPECT_TRUE(scroll_room::mouseActive().value());
  EXPECT_EQ(bar->style().opacity, 0.45);
  EXPECT_TRUE(bar->style().interactive);
  EXPECT_EQ(marked->content(), contentBefore) << "the content was not rebuilt";
}

// The view is 300 px wide, so x = 100 is 200 px from its right edge and x = 290 only 10 px, inside
// the 18 px zone. The pumps let the change of thickness finish before it is read.
TEST_F(ScrollInputTest, TheScrollbarWidensWhenTheMouseComesNear) {
  auto mouse = window.mouse();
  mouse.hover({100, 200});
  env.pump(200);
  EXPECT_EQ(view->scrollbar()->style().thickness, 3);
  mouse.hover({290, 200});
  env.pump(200);
  EXPECT_EQ(view->scrollbar()->style().thickness, 6) << "within 18 px of the right edge";
}

}  // namespace
