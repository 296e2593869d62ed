// A selection dragged over a scrolled body: each move extends it, held near
// the bottom or the top the body scrolls a step per tick (more the closer to
// the edge) and extends it again, and in the middle or at the end it rests.
#include "screens/panes/players/transcript_select_drag.h"

#include "panes_fixture.h"
#include "ui/scroll_view.h"

namespace {

class TranscriptSelectDragTest : public PanesTest {
 protected:
  TranscriptSelectDragTest() {
    body = new ui::ScrollView(ui::ScrollAxis::Vertical);
    auto* content = new QWidget;
    content->resize(400, 2000);
    body->setContent(content);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(400, 300), body);
    run();
    drag = std::make_unique<TranscriptSelectDrag>(
        body, [this](QPointF global) { return int(body->mapFromGlobal(global).y() + pixels()); },
        [this](int sentence) { reached.push_back(sentence); });
  }
  ~TranscriptSelectDragTest() override { drag.reset(); }
  QPointF at(double y) const { return QPointF(body->mapToGlobal(QPointF(200, y))); }
  double pixels() const { return body->metrics().pixels; }
  void ticks(int n) { env.pump(n * TranscriptSelectDrag::kEdgeTickMs); }

  ui::ScrollView* body = nullptr;  // owned by the window
  std::unique_ptr<TranscriptSelectDrag> drag;
  std::vector<int> reached;
};

TEST_F(TranscriptSelectDragTest, InTheMiddleAMoveExtendsTheSelectionAndNothingScrolls) {
  drag->dragTo(at(150));
  ticks(10);
  EXPECT_EQ(pixels(), 0);
  EXPECT_EQ(reached, std::vector<int>{150});
}

TEST_F(TranscriptSelectDragTest, NearTheBottomTheBodyScrollsFasterCloserToTheEdgeUntilTheDragEnds) {
  drag->dragTo(at(300 - TranscriptSelectDrag::kEdgeZone / 2));
  ticks(10);
  const double halfway = pixels();
  EXPECT_NEAR(halfway, 10 * TranscriptSelectDrag::kEdgeStep / 2, TranscriptSelectDrag::kEdgeStep);
  ASSERT_GT(reached.size(), 5u) << "each step extends the selection again";
  EXPECT_EQ(reached.back(), int(300 - TranscriptSelectDrag::kEdgeZone / 2 + halfway));

  drag->dragTo(at(299));
  ticks(10);
  EXPECT_GT(pixels() - halfway, halfway * 1.5) << "closer to the edge, faster";
  drag->end();
  const double ended = pixels();
  const size_t extended = reached.size();
  ticks(10);
  EXPECT_EQ(pixels(), ended);
  EXPECT_EQ(reached.size(), extended);
}

TEST_F(TranscriptSelectDragTest, NearTheTopItScrollsBackAndStopsAtTheStart) {
  body->jumpTo(100);
  drag->dragTo(at(1));
  ticks(5);
  EXPECT_LT(pixels(), 100);
  ticks(20);
  EXPECT_EQ(pixels(), 0);
  const size_t extended = reached.size();
  ticks(5);
  EXPECT_EQ(reached.size(), extended) << "at the start nothing moves and nothing is extended";
}

}  // namespace
