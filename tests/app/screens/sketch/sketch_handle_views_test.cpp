// The handle dot, the one-pointer drag area and the bar's drag button, fed
// through a real window.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <string>
#include <vector>

#include "screens/sketch/canvas/sketch_handles.h"
#include "ui/pointer_router.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::TestWindow;
using Log = std::vector<std::string>;

class HandleViewTest : public ::testing::Test {
 protected:
  ui::test_kit::UiEnvironment env;
  TestWindow window{QSize(400, 400)};
  Log log;
  QPointF moved;

  SketchRawDrag::Callbacks logging(const std::string& name = "") {
    return {[this, name] { log.push_back(name + "start"); }, [this](QPointF delta) { moved += delta; },
            [this, name] { log.push_back(name + "end"); }};
  }

  // A widget beneath with a detector that logs the pointers it receives.
  QWidget* beneath(QRect rect) {
    auto* w = new QWidget(window.widget());
    w->setGeometry(rect);
    w->show();
    auto* detector = new ui::GestureDetector(w);
    detector->onPointer = [this](const ui::PointerEvent& e) {
      if (e.phase == ui::PointerPhase::Down) log.push_back("beneath down");
    };
    return w;
  }
};

TEST_F(HandleViewTest, ARawDragFollowsOnePointerAndEndsOnASecond) {
  auto* area = new SketchRawDrag(logging(), window.widget());
  area->setGeometry(0, 0, 300, 300);
  area->show();

  auto first = window.finger(1);
  first.down({100, 100});
  first.moveTo({130, 110});
  first.moveTo({140, 90});
  EXPECT_EQ(log, Log{"start"});
  EXPECT_EQ(moved, QPointF(40, -10));

  // A second finger ends the drag and is not followed; its moves and its
  // lifting do nothing, nor do the first finger's later moves.
  auto second = window.finger(2);
  second.down({200, 200});
  EXPECT_EQ(log, (Log{"start", "end"}));
  EXPECT_FALSE(area->tracking());
  second.moveTo({220, 220});
  first.moveTo({150, 90});
  second.up();
  first.up();
  EXPECT_EQ(log, (Log{"start", "end"}));
  EXPECT_EQ(moved, QPointF(40, -10));

  // A mouse drags as a finger does, and a cancel ends it.
  log.clear();
  auto mouse = window.mouse();
  mouse.down({50, 50});
  mouse.moveTo({60, 50});
  mouse.up();
  auto third = window.finger(3);
  third.down({50, 50});
  third.cancel();
  EXPECT_EQ(log, (Log{"start", "end", "start", "end"}));
}

TEST_F(HandleViewTest, ARawDragKeepsItsPointersFromWhatLiesBeneath) {
  beneath(QRect(0, 0, 400, 400));
  auto* area = new SketchRawDrag(logging(), window.widget());
  area->setGeometry(100, 100, 100, 100);
  area->show();
  auto finger = window.finger(1);
  finger.down({150, 150});
  finger.up();
  finger.down({300, 300});
  finger.up();
  EXPECT_EQ(log, (Log{"start", "end", "beneath down"}));
}

TEST_F(HandleViewTest, HandlesSitOnTheirGrabSquares) {
  beneath(QRect(0, 0, 400, 400));
  const QRectF box(100, 100, 150, 100);
  // Without a drag the square lets pointers through.
  ui::View* plain = sketch_handles::sketchHandleAt(window.widget(), box, 2);
  EXPECT_EQ(plain->geometry(), QRect(236, 186, 48, 48));
  // With one the whole square drags: grabbed from outside the object too.
  ui::View* dragging = sketch_handles::sketchHandleAt(window.widget(), box, 0, true, logging("corner "));
  EXPECT_EQ(dragging->geometry(), QRect(66, 66, 48, 48));

  auto finger = window.finger(1);
  finger.down({250, 200});  // on the plain handle's dot
  finger.up();
  finger.down({70, 70});  // 30 px outside the object's corner
  finger.moveTo({80, 75});
  finger.up();
  EXPECT_EQ(log, (Log{"beneath down", "corner start", "corner end"}));
  EXPECT_EQ(moved, QPointF(10, 5));
}

TEST_F(HandleViewTest, TheDotIsBlueOrOrangeInAWhiteRing) {
  struct Case {
    bool crop;
    QColor fill;
  };
  for (const Case& c : {Case{false, QColor(0x1E88E5)}, Case{true, QColor(0xE58A00)}}) {
    ui::View* square = sketch_handles::sketchHandleAt(window.widget(), QRectF(100, 100, 100, 100), 1, c.crop);
    const QImage image = square->grab().toImage();
    // The corner point is 14 from the square's left and 34 from its top.
    const QColor centre = image.pixelColor(14, 34);
    EXPECT_EQ(centre.rgb(), c.fill.rgb()) << c.crop;
    const QColor ring = image.pixelColor(14, 34 - 8);  // inside the 2-pixel border at radius 9
    EXPECT_GT(ring.lightness(), 200) << c.crop;
    EXPECT_EQ(image.pixelColor(14, 34 - 15), image.pixelColor(45, 2)) << "nothing drawn far outside the dot";
    delete square;
  }
}

TEST_F(HandleViewTest, TheBarDragButtonIsANamedDragArea) {
  auto* button = new SketchBarDragButton(QStringLiteral("M"), QStringLiteral("Move"), Qt::black, logging(),
                                         window.widget());
  button->move(10, 10);
  button->show();
  EXPECT_EQ(button->size(), QSize(44, 44));
  EXPECT_EQ(button->accessibleName(), QStringLiteral("Move"));
  auto finger = window.finger(1);
  finger.down({30, 30});
  finger.moveTo({90, 40});
  finger.up();
  EXPECT_EQ(log, (Log{"start", "end"}));
  EXPECT_EQ(moved, QPointF(60, 10));
}

}  // namespace
