// Gesture recognizers competing in the arena, fed through a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/drag_gestures.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/test_kit/ui_test_kit.h"

namespace ui {
namespace {

using test_kit::TestWindow;
using Log = std::vector<std::string>;

// The area covers only the top 300 of the window's 400 px. The strip below stays free for tests
// that need a second region, or a press that no detector receives.
class GestureTest : public ::testing::Test {
 protected:
  test_kit::UiEnvironment env;
  TestWindow window{QSize(400, 400)};
  // This initializer runs makeArea, which reads window, and detector then needs area. Members
  // initialize in declaration order, so keep window, area and detector in this order.
  QWidget* area = makeArea(QRect(0, 0, 400, 300));
  GestureDetector* detector = new GestureDetector(area);
  Log log;

  // The explicit show() matters because Qt does not show a child added to an already visible
  // parent. A later sibling stacks above earlier ones, so a new area over the same rectangle takes
  // the presses.
  QWidget* makeArea(QRect rect) {
    auto* w = new QWidget(window.widget());
    w->setGeometry(rect);
    w->show();
    return w;
  }
  TapGestureRecognizer* addTap(GestureDetector* d, const std::string& name = "tap") {
    auto* tap = d->add(std::make_unique<TapGestureRecognizer>());
    // The name is captured by value because the callback runs long after the caller's string may
    // be gone.
    tap->onTap = [this, name] { log.push_back(name); };
    return tap;
  }
  DragGestureRecognizer* addDrag(GestureDetector* d, DragAxis axis, const std::string& name) {
    auto* drag = d->add(std::make_unique<DragGestureRecognizer>(axis));
    drag->onStart = [this, name](const DragStartDetails&) { log.push_back(name + " start"); };
    drag->onEnd = [this, name](const DragEndDetails&) { log.push_back(name + " end"); };
    return drag;
  }
  void addLongPress(GestureDetector* d) {
    auto* press = d->add(std::make_unique<LongPressGestureRecognizer>());
    press->onLongPressStart = [this](const PointerEvent&) { log.push_back("long press"); };
    press->onLongPressEnd = [this](const PointerEvent&) { log.push_back("long press end"); };
  }
};

TEST_F(GestureTest, TapDragAndLongPressEachWinTheirOwnGesture) {
  addTap(detector);
  addDrag(detector, DragAxis::Vertical, "drag");
  addLongPress(detector);
  auto finger = window.finger(1);

  finger.down({100, 100});
  env.pump(50);
  finger.up();
  EXPECT_EQ(log, Log{"tap"}) << "a quick press is a tap";

  log.clear();
  finger.down({100, 100});
  finger.moveTo({104, 110});  // inside the touch slop
  env.pump(50);
  finger.up();
  EXPECT_EQ(log, Log{"tap"}) << "a little wobble is still a tap";

  log.clear();
  finger.down({100, 100});
  // 30 px down is past the 18 px touch slop, so the drag claims the pointer. Comparing the whole
  // log also proves that neither the tap nor the long press fired.
  finger.moveTo({100, 130});
  finger.up();
  EXPECT_EQ(log, (Log{"drag start", "drag end"}));

  log.clear();
  finger.down({100, 100});
  // The finger stays still, so only elapsed time can decide this press. The release afterwards
  // must add no "tap" entry.
  env.pump(520);
  finger.up();
  EXPECT_EQ(log, (Log{"long press", "long press end"}));
}

TEST_F(GestureTest, SlopDependsOnTheDeviceKind) {
  struct Case {
    const char* why;
    PointerDevice device;
    DragAxis axis;
    QPointF move;
    bool starts;
  };
  // The distances sit on either side of each limit. 30 px would start a one-axis finger drag
  // (limit 18) but not a pan (limit 36).
  const Case cases[] = {
      {"a mouse decides after 1 px", PointerDevice::Mouse, DragAxis::Vertical, {0, 2}, true},
      {"a finger needs more than 18 px", PointerDevice::Touch, DragAxis::Vertical, {0, 12}, false},
      {"a finger past 18 px drags", PointerDevice::Touch, DragAxis::Vertical, {0, 20}, true},
      {"a pen counts as a finger", PointerDevice::Stylus, DragAxis::Vertical, {0, 12}, false},
      {"a mouse pans after 2 px", PointerDevice::Mouse, DragAxis::Pan, {3, 0}, true},
      {"a finger pans only past 36 px", PointerDevice::Touch, DragAxis::Pan, {30, 0}, false},
      {"a finger pan past 36 px", PointerDevice::Touch, DragAxis::Pan, {40, 0}, true},
  };
  for (const auto& c : cases) {
    auto* w = makeArea(QRect(0, 0, 400, 300));
    auto* d = new GestureDetector(w);
    // Vertical cases compete with a horizontal drag and pan cases with a vertical one. Each move
    // is zero along the competitor's axis.
    addDrag(d, c.axis, "drag");
    // A drag on the other axis competes without ever claiming these moves.
    addDrag(d, c.axis == DragAxis::Vertical ? DragAxis::Horizontal : DragAxis::Vertical, "other");
    log.clear();
    auto pointer = c.device == PointerDevice::Mouse    ? window.mouse()
                   : c.device == PointerDevice::Stylus ? window.stylus()
                                                       : window.finger(1);
    pointer.down({100, 100});
    pointer.moveBy(c.move);
    // Read before the pointer lifts, so that only the move can have started the drag. The empty
    // check guards front() in the cases where nothing starts.
    const bool started = !log.empty() && log.front() == "drag start";
    EXPECT_EQ(started, c.starts) << c.why;
    pointer.up();
    delete w;
  }
}

// A claim recognizer of the kind chrome uses against palms: it takes every touch
// that lands while a pen is down.
class PalmClaim : public GestureRecognizer {
 public:
  // The pointer is kept, not the value, so each touch sees the current count. The integer must
  // outlive the recognizer.
  explicit PalmClaim(const int* pensDown) : pensDown_(pensDown) { supportedDevices = {PointerDevice::Touch}; }
  void acceptGesture(int) override {}
  void rejectGesture(int pointer) override { stopTrackingPointer(pointer); }

 protected:
  void addAllowedPointer(const PointerEvent& down) override {
    startTrackingPointer(down.pointer);
    // The count is read once, as the touch lands. With a pen down the claim wins at once; at 0 it
    // stays undecided until the touch ends.
    if (*pensDown_ > 0) resolvePointer(down.pointer, GestureDisposition::Accepted);
  }
  void handleEvent(const PointerEvent& event) override {
    if (!event.isEnd()) return;
    resolvePointer(event.pointer, GestureDisposition::Rejected);  // leaves the arena to the chrome
    stopTrackingPointer(event.pointer);
  }

 private:
  const int* pensDown_;
};

TEST_F(GestureTest, StylusStrokeBeatsAPalmTouch) {
  int pensDown = 0;
  auto* canvas = detector;
  // This callback keeps the count that PalmClaim reads: the pen's down makes it 1 and its end
  // returns it to 0, which is why the second palm press reaches the button.
  canvas->onPointer = [&](const PointerEvent& e) {
    if (e.device != PointerDevice::Stylus) return;
    if (e.phase == PointerPhase::Down) ++pensDown;
    if (e.isEnd()) --pensDown;
  };
  auto* stroke = addDrag(canvas, DragAxis::Pan, "stroke");
  stroke->supportedDevices = {PointerDevice::Stylus};
  stroke->startBehavior = DragStartBehavior::Down;

  QWidget* bar = makeArea(QRect(0, 300, 400, 100));
  auto* chrome = new GestureDetector(bar);
  chrome->add(std::make_unique<PalmClaim>(&pensDown));
  addTap(chrome, "button");

  auto pen = window.stylus();
  auto palm = window.finger(1);
  pen.down({100, 100});
  pen.moveTo({140, 100});
  // y 350 lies in the bar, which starts at 300. The pen must already be down here, or the claim
  // would see 0.
  palm.down({200, 350});
  pen.moveTo({180, 120});
  palm.up();
  pen.up();
  EXPECT_EQ(log, (Log{"stroke start", "stroke end"})) << "the palm pressed nothing";

  log.clear();
  palm.down({200, 350});
  palm.up();
  EXPECT_EQ(log, Log{"button"}) << "without a pen the same touch presses the button";
}

TEST_F(GestureTest, DominantHorizontalDragWinsOnlyClearlyHorizontalMoves) {
  struct Case {
    const char* why;
    PointerDevice device;
    QPointF travel;
    const char* winner;
  };
  // Horizontal travel must exceed 1.5 times the vertical. For {40, 15} the second quarter step is
  // (20, 7.5): 20 is past 18 and above 11.25, while the vertical travel never passes 15.
  const Case cases[] = {
      {"vertical travel past 18 while 10 < 30", PointerDevice::Touch, {10, 20}, "list"},
      {"clearly horizontal past the slop", PointerDevice::Touch, {40, 15}, "row"},
      {"a mouse gives up at once: 2 < 1.5 x 2", PointerDevice::Mouse, {2, 2}, "list"},
  };
  for (const auto& c : cases) {
    // As a child of area, the row lies over the list's detector, so one press involves both.
    auto* w = new QWidget(area);  // the row, inside the list
    w->setGeometry(0, 0, 400, 300);
    w->show();
    auto* d = new GestureDetector(w);
    auto* row = d->add(std::make_unique<DominantHorizontalDrag>());
    row->onStart = [&](const DragStartDetails&) { log.push_back("row"); };
    // Replacing onStart logs a bare "list". The "list end" entry from addDrag remains, so the
    // checks below look at the first entry and count exact names.
    addDrag(detector, DragAxis::Vertical, "list")->onStart = [&](const DragStartDetails&) {
      log.push_back("list");
    };
    log.clear();
    auto pointer = c.device == PointerDevice::Mouse ? window.mouse() : window.finger(1);
    pointer.down({100, 100});
    for (int i = 1; i <= 4; ++i) pointer.moveTo(QPointF(100, 100) + c.travel * (i / 4.0));
    pointer.up();
    ASSERT_FALSE(log.empty()) << c.why;
    EXPECT_EQ(log.front(), c.winner) << c.why;
    const std::string loser = std::string(c.winner) == "row" ? "list" : "row";
    EXPECT_EQ(std::count(log.begin(), log.end(), loser), 0) << c.why;
    delete w;
  }
}

TEST_F(GestureTest, FlingVelocityFollowsTheFinger) {
  auto* drag = addDrag(detector, DragAxis::Vertical, "drag");
  double velocity = 0;
  drag->onEnd = [&](const DragEndDetails& d) { velocity = d.primaryVelocity; };
  auto finger = window.finger(1);
  finger.down({100, 250});
  for (int i = 1; i <= 8; ++i) {
    // Time must advance before each move, since velocity comes from distance over time: 20 px in
    // 16 ms is 1250 px/s, negative because y shrinks upwards.
    env.clock().advance(16);
    finger.moveTo({100, 250.0 - 20 * i});  // 20 px per 16 ms upwards
  }
  finger.up();
  EXPECT_NEAR(velocity, -1250, 30);

  // A pause before lifting means no fling.
  finger.down({100, 250});
  for (int i = 1; i <= 8; ++i) {
    env.clock().advance(16);
    finger.moveTo({100, 250.0 - 20 * i});
  }
  env.clock().advance(100);
  finger.up();
  // velocity still held about -1250 from the first fling, so 0 also proves that onEnd ran again.
  EXPECT_EQ(velocity, 0);
}

TEST_F(GestureTest, GlobalRouteSeesEveryDeviceWithItsDetails) {
  std::vector<PointerEvent> seen;
  auto route = PointerRouter::addGlobalRoute([&](const PointerEvent& e) {
    if (e.phase != PointerPhase::Hover) seen.push_back(e);
  });
  auto pen = window.stylus();
  pen.down({10, 390});  // outside every detector
  pen.moveTo({20, 390});
  pen.up();
  auto mouse = window.mouse();
  mouse.down({50, 50}, Qt::RightButton);
  mouse.up();
  window.wheel({50, 50}, QPoint(0, -120));

  // Six events: pen down, move and up, mouse down and up, then the wheel. Hover is filtered out
  // above because it would shift these indexes.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].phase, PointerPhase::Down);
  EXPECT_EQ(seen[0].device, PointerDevice::Stylus);
  EXPECT_NEAR(seen[0].pressure, 0.6, 1e-6);
  EXPECT_NEAR(seen[0].tiltX, 10, 1e-6);
  EXPECT_EQ(seen[1].delta, QPointF(10, 0));
  EXPECT_EQ(seen[1].pointer, seen[0].pointer);
  EXPECT_EQ(seen[2].phase, PointerPhase::Up);
  EXPECT_EQ(seen[3].device, PointerDevice::Mouse);
  EXPECT_EQ(seen[3].buttons, Qt::MouseButtons(Qt::RightButton));
  EXPECT_NE(seen[3].pointer, seen[0].pointer) << "every press gets its own pointer id";
  EXPECT_EQ(seen[5].phase, PointerPhase::Scroll);
  // Qt reports one wheel notch as 120, here -120 towards the user. The router flips the sign and
  // scales it to 60 px.
  EXPECT_EQ(seen[5].scrollDelta, QPointF(0, 60)) << "a notch towards the user scrolls 60 px onwards";
}

}  // namespace
}  // namespace ui
