// Elastic pull: the resistance curve, pulls by finger and pen (never by
// mouse), the gate that stills the field, the spring back and the bounce of
// a fling at an edge.
#include <gtest/gtest.h>

#include "kit/elastic_pull.h"
#include "kit/scroll_room.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;

// The expected values follow visual = l × (1 − 1 / (1 + 0.55 × raw / l)). For raw 100 and l 100
// that is 100 × (1 − 1 / 1.55) = 35.48, and for raw 1000 it is 100 × (1 − 1 / 6.5) = 84.6. The
// slope is its derivative, 0.55 at rest, and rawPull is its inverse, checked on both sides and at
// zero.
TEST(ElasticPullMathsTest, ResistanceGrowsTowardsTheReach) {
  const double l = elastic_pull::reach(600);
  EXPECT_EQ(l, 100);
  EXPECT_EQ(elastic_pull::reach(300), 80) << "at least 80";
  EXPECT_NEAR(elastic_pull::visualPull(100, l), 35.48, 0.01);
  EXPECT_NEAR(elastic_pull::visualPull(1000, l), 84.6, 0.02);
  EXPECT_LT(elastic_pull::visualPull(1e9, l), 100) << "never reaches the reach";
  EXPECT_NEAR(elastic_pull::visualPull(-100, l), -35.48, 0.01) << "same both ways";
  EXPECT_DOUBLE_EQ(elastic_pull::slopeAt(0, l), 0.55);
  EXPECT_NEAR(elastic_pull::slopeAt(100, l), 0.55 / (1.55 * 1.55), 1e-12);
  for (double raw : {-400.0, -30.0, 0.0, 12.0, 250.0})
    EXPECT_NEAR(elastic_pull::rawPull(elastic_pull::visualPull(raw, l), l), raw, 1e-9) << raw;
}

// A 300 x 600 field inside the pull; its content is `contentHeight` tall.
class ElasticPullTest : public ::testing::Test {
 public:
  // Builds a fresh field and pull for one case. Physics and pull share the same gate: the pull's
  // state in it is what makes the field stand still. Each value the pull reports lands in `pulls`,
  // so an empty list means that nothing was reported, not merely that the pull ended at 0.
  void make(int contentHeight) {
    scroll_room::resetForTests();
    field = new ui::ScrollView(ui::ScrollAxis::Vertical);
    auto* content = new QWidget;
    content->resize(300, contentHeight);
    field->setContent(content);
    field->setPhysics(std::make_shared<ElasticPullScrollPhysics>(nullptr, gate));
    pull = new ElasticPull(
        field, field, [this](double v) { pulls.push_back(v); }, gate, window.widget());
    pull->setGeometry(0, 0, 300, 600);
    pull->show();
    env.pump(16);
  }
  ~ElasticPullTest() override { scroll_room::resetForTests(); }
  // Moves `p` by `steps` of `step`, one frame each.
  void drag(TestWindow::Pointer& p, QPointF step, int steps) {
    for (int i = 0; i < steps; ++i) {
      p.moveBy(step);
      env.pump(16);
    }
  }

  UiEnvironment env;
  TestWindow window{QSize(300, 600)};
  std::shared_ptr<ElasticPullGate> gate = std::make_shared<ElasticPullGate>();
  ui::ScrollView* field = nullptr;
  ElasticPull* pull = nullptr;
  std::vector<double> pulls;
};

TEST_F(ElasticPullTest, AFingerPullsAtTheTopAndTheContentSpringsBack) {
  make(2000);
  auto finger = window.finger(1);
  finger.down({150, 200});
  // The second move reaches 20 px, passes the slop and counts in full, so 12 moves leave a raw
  // pull of 110. That shows as 100 × (1 − 1 / 1.605) = 37.7, and the child sits at y = 38.
  drag(finger, {0, 10}, 12);
  // The move that passes the 18 px slop is the first that counts: 11 moves of 10.
  EXPECT_NEAR(pull->pull(), elastic_pull::visualPull(110, 100), 1e-9);
  EXPECT_EQ(pull->child()->y(), std::lround(pull->pull())) << "the content follows";
  EXPECT_TRUE(gate->pulling) << "the field stands still";
  EXPECT_EQ(field->pixels(), 0);
  finger.up();
  EXPECT_FALSE(gate->pulling) << "open during the spring-back";
  env.pump(1000);
  EXPECT_EQ(pull->pull(), 0);
  ASSERT_FALSE(pulls.empty());
  // Listeners must get a final 0, or whatever follows the pull would stay displaced after the
  // spring has ended.
  EXPECT_EQ(pulls.back(), 0);
}

TEST_F(ElasticPullTest, WhatIsNotAPull) {
  struct Case {
    const char* name;
    std::function<void(ElasticPullTest&)> drive;
  } cases[] = {
      {"a mouse drag",
       [](ElasticPullTest& t) {
         auto mouse = t.window.mouse();
         mouse.down({150, 200});
         t.drag(mouse, {0, 10}, 12);
         mouse.up();
       }},
      {"a finger held 350 ms, then moved",
       [](ElasticPullTest& t) {
         auto finger = t.window.finger(1);
         finger.down({150, 200});
         // 360 ms is just past the hold of 350 ms, so the same moves that pull in the first test
         // no longer do.
         t.env.pump(360);
         t.drag(finger, {0, 10}, 12);
         finger.up();
       }},
      {"a sideways drag",
       [](ElasticPullTest& t) {
         auto finger = t.window.finger(1);
         finger.down({50, 200});
         // Twelve moves give 120 px across and 48 px down. The downward part alone exceeds the 18
         // px slop, so the case rests on the direction and not on the distance.
         t.drag(finger, {10, 4}, 12);
         finger.up();
       }},
      {"upwards at the top of a long field",
       [](ElasticPullTest& t) {
         auto finger = t.window.finger(1);
         finger.down({150, 400});
         // At the top, an upward move has 1400 px of content left to scroll, so it belongs to the
         // field.
         t.drag(finger, {0, -10}, 12);
         finger.up();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On the first round this is null, which delete accepts. The list is cleared only after the
    // old pull is gone, so nothing it reports on its way out counts for the next case.
    delete pull;
    pulls.clear();
    make(2000);
    c.drive(*this);
    EXPECT_TRUE(pulls.empty());
    EXPECT_EQ(pull->pull(), 0);
  }
}

TEST_F(ElasticPullTest, APenPullsUpAtTheBottomOfContentThatFits) {
  // 400 px of content in a 600 px field cannot scroll, so the field is at its top and its bottom
  // at once and an upward drag pulls too. Upward pulls are negative.
  make(400);
  auto pen = window.stylus();
  pen.down({150, 400});
  drag(pen, {0, -10}, 12);
  EXPECT_NEAR(pull->pull(), elastic_pull::visualPull(-110, 100), 1e-9);
  pen.up();
  env.pump(1000);
  EXPECT_EQ(pull->pull(), 0);
}

TEST_F(ElasticPullTest, BackPastTheStartStopsAtTheEdgeAndASecondFingerLetsGo) {
  make(2000);
  auto finger = window.finger(1);
  finger.down({150, 200});
  drag(finger, {0, 10}, 5);
  ASSERT_GT(pull->pull(), 0);
  // The first five moves leave a raw pull of 40, so four moves back bring it to 0 and the other
  // four go beyond the start.
  drag(finger, {0, -10}, 8);
  EXPECT_EQ(pull->pull(), 0) << "never flips to the other side";
  EXPECT_FALSE(gate->pulling);
  drag(finger, {0, -10}, 4);
  EXPECT_GT(field->pixels(), 0) << "the next upward moves scroll the field";
  EXPECT_EQ(pull->pull(), 0);
  finger.up();

  field->jumpTo(0);
  auto first = window.finger(3);
  first.down({150, 200});
  drag(first, {0, 10}, 6);
  ASSERT_GT(pull->pull(), 0);
  auto second = window.finger(2);
  second.down({100, 300});
  EXPECT_FALSE(pull->tracking()) << "a second finger releases the first";
  EXPECT_FALSE(gate->pulling);
  // Taken after the second finger lands. Downward moves that still counted would raise the value,
  // so a lower one shows the spring at work.
  const double before = pull->pull();
  drag(second, {0, 10}, 6);
  EXPECT_LT(pull->pull(), before) << "springing back, not following the second finger";
  second.up();
  first.up();
  env.pump(1000);
  EXPECT_EQ(pull->pull(), 0);
}

TEST_F(ElasticPullTest, AFlingIntoTheBottomDipsTheContentAndSpringsBack) {
  make(2000);
  // The field ends at 2000 − 600 = 1400, so the fling has 100 px to go before it meets the edge.
  field->jumpTo(1300);
  field->goBallistic(1500, true);
  double lowest = 0;
  for (int i = 0; i < 120; ++i) {
    env.pump(16);
    // The dip is over by the end of the 120 frames, about 1.9 s, so its deepest value has to be
    // collected along the way.
    lowest = std::min(lowest, pull->pull());
  }
  EXPECT_EQ(field->pixels(), 1400) << "the field stopped at its end";
  EXPECT_LT(lowest, -1) << "the content dipped upward";
  EXPECT_EQ(pull->pull(), 0);
}

TEST_F(ElasticPullTest, AFlingWhileThePullIsHeldDoesNotBounce) {
  make(2000);
  auto finger = window.finger(1);
  finger.down({150, 200});
  drag(finger, {0, 10}, 6);
  const double held = pull->pull();
  ASSERT_GT(held, 0);
  field->jumpTo(1300);
  field->goBallistic(1500, true);
  env.pump(600);
  // Compared exactly: a bounce, however small, would change the value while the finger rests.
  EXPECT_EQ(pull->pull(), held) << "only the finger moves the content";
  finger.up();
}

}  // namespace
