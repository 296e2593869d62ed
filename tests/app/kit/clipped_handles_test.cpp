// Edit anchor scrolling and the selection-handle rules: the shrinking
// viewport's correction, hidden handles outside the visible region, mirrored
// handles at the screen's sides and the 48 px touch box.
#include <gtest/gtest.h>

#include <QTextEdit>

#include "kit/clipped_handles.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

// The target is the anchor, the edited row's bottom, less the new viewport height: 900 - 300 =
// 600. It is used only when the viewport shrank and the target lies more than half a pixel past
// the current offset, so 650 - 300 = 350 leaves 400 alone. In the last row 2600 - 300 = 2300 is
// cut to 1900 + 300 = 2200.
TEST(EditAnchorTest, AShrinkingViewportScrollsJustEnoughToKeepTheItemInView) {
  struct Case {
    const char* name;
    double pixels, oldViewport, oldMax, newViewport;
    std::optional<double> anchor;
    std::optional<double> target;
  } cases[] = {
      // A row whose bottom is 100 above the old viewport's bottom (at 1000), keyboard 300 tall.
      {"keyboard rises by 300", 400, 600, 2000, 300, 900, 600},
      {"row well inside the shorter viewport", 400, 600, 2000, 300, 650, std::nullopt},
      {"viewport grows", 400, 600, 2000, 800, 1300, std::nullopt},
      {"nothing being edited", 400, 600, 2000, 300, std::nullopt, std::nullopt},
      {"a correction of half a pixel", 400, 600, 2000, 300, 700.5, std::nullopt},
      {"just over half a pixel", 400, 600, 2000, 300, 700.6, 400.6},
      {"capped at the old end plus the shrink", 1900, 600, 1900, 300, 2600, 2200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(edit_anchor::correctedPixels(c.pixels, c.oldViewport, c.oldMax, c.newViewport, c.anchor),
              c.target)
        << c.name;
}

TEST(EditAnchorTest, TheControllerCorrectsAScrollViewAsItShrinks) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(300, 600));
  auto* view = new ui::ScrollView(ui::ScrollAxis::Vertical, window.widget());
  auto* content = new QWidget;
  // 2600 of content in a 600 viewport scrolls at most 2000, the same numbers as the table's first
  // row.
  content->resize(300, 2600);
  view->setContent(content);
  view->setGeometry(0, 0, 300, 600);
  view->show();
  view->jumpTo(400);
  std::optional<double> anchor = 900;
  // The anchor is read through a reference, so the reset below reaches the controller without
  // telling it.
  new EditAnchorController(view, [&] { return anchor; });
  view->resize(300, 300);
  EXPECT_EQ(view->pixels(), 600);
  anchor.reset();
  // With the anchor still at 900 this resize would have moved the offset to 900 - 200 = 700.
  view->resize(300, 200);
  EXPECT_EQ(view->pixels(), 600) << "no edited row: no correction";
}

TEST(ClippedHandlesTest, HandlesOutsideTheVisibleRegionAreHidden) {
  using H = HandleType;
  // The region runs from y 100 to 400. A point is tested half a line higher, 20 px for the line
  // height of 40: 418 counts as 398 and is visible, while 430 counts as 410 and is not.
  const QRectF region(0, 100, 400, 300);
  struct Case {
    const char* name;
    int base, extent;
    QPointF start, end;
    std::set<H> hidden;
  } cases[] = {
      {"both inside", 2, 9, {10, 150}, {80, 200}, {}},
      {"start scrolled above", 2, 9, {10, 90}, {80, 200}, {H::Left}},
      {"end scrolled below", 2, 9, {10, 150}, {80, 430}, {H::Right}},
      {"a caret out of view", 4, 4, {10, 90}, {10, 90}, {H::Collapsed}},
      {"the point lifted by half a line counts", 4, 4, {10, 418}, {10, 418}, {}},
      {"no selection", -1, -1, {10, 90}, {10, 90}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clipped_handles::hiddenFor(c.base, c.extent, c.start, c.end, 40, region), c.hidden) << c.name;
  // Without a region nothing can be judged out of view, so even points at y 90 hide no handle.
  EXPECT_TRUE(clipped_handles::hiddenFor(2, 9, {10, 90}, {10, 90}, 40, std::nullopt).empty()) << "no region";
}

TEST(ClippedHandlesTest, HandlesNearTheScreenSidesAreMirrored) {
  // A handle is 22 px wide and keeps 8 px from the side. At 40 the left one reaches 18, which is
  // enough until the inset grows to 20.
  EXPECT_TRUE(clipped_handles::flips(HandleType::Left, 20, 1280, 0, 0)) << "20 - 22 < 8";
  EXPECT_FALSE(clipped_handles::flips(HandleType::Left, 40, 1280, 0, 0));
  EXPECT_TRUE(clipped_handles::flips(HandleType::Left, 40, 1280, 20, 0)) << "a wider inset";
  EXPECT_TRUE(clipped_handles::flips(HandleType::Right, 1260, 1280, 0, 0));
  // A caret's handle is centred on its point, so it is not mirrored even at x 0.
  EXPECT_FALSE(clipped_handles::flips(HandleType::Collapsed, 0, 1280, 0, 0));
  const HandleType shown = clipped_handles::shownType(HandleType::Left, true);
  EXPECT_EQ(shown, HandleType::Right);
  // The 22 px disc is centred in the 48 px box and spans 13 to 35. A right handle hangs from the
  // disc's left side, x 13, and a left one from its right side, x 35.
  EXPECT_EQ(clipped_handles::handleAnchor(shown), QPointF(13, 0));
  EXPECT_EQ(clipped_handles::handleAnchor(HandleType::Left), QPointF(35, 0));
  EXPECT_EQ(clipped_handles::handleAnchor(HandleType::Collapsed), QPointF(24, -4));
  EXPECT_EQ(clipped_handles::handleSize(), QSizeF(48, 48));
}

TEST(ClippedHandlesTest, AnEditorScrolledOutOfItsPageHidesItsCaretUntilUnwatched) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(300, 400));
  auto* page = new ui::ScrollView(ui::ScrollAxis::Vertical, window.widget());
  auto* content = new QWidget;
  content->resize(300, 2000);
  auto* editor = new QTextEdit(content);
  editor->setGeometry(0, 100, 300, 120);
  // Setting the text leaves the cursor at its start without a selection, so only the Collapsed
  // handle is in question here.
  editor->setPlainText(QStringLiteral("one\ntwo\nthree"));
  page->setContent(content);
  page->setGeometry(0, 0, 300, 400);
  page->show();
  ClippedHandles handles;
  handles.watch(editor);
  // The hidden set is worked out at the end of a frame, so every scroll needs a pump before it is
  // read.
  env.pump(32);
  EXPECT_TRUE(handles.hidden.value().empty());
  page->jumpTo(500);
  env.pump(32);
  EXPECT_EQ(handles.hidden.value(), std::set<HandleType>{HandleType::Collapsed});
  page->jumpTo(0);
  env.pump(32);
  EXPECT_TRUE(handles.hidden.value().empty()) << "shown again at the end of the next frame";
  page->jumpTo(500);
  env.pump(32);
  // The page is still scrolled away and no frame is pumped, so the set is emptied by unwatch()
  // itself and not by the caret coming back.
  handles.unwatch();
  EXPECT_TRUE(handles.hidden.value().empty()) << "losing focus clears every hidden handle";
}

}  // namespace

namespace {

// A page scrolling a 300 px field with a few lines, under the window's top edge.
struct HandlesPage {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(400, 400)};
  // Members are initialised in the order declared, and this one needs the window above it. The
  // handles come last so that they are destroyed first, while the window holding the watched
  // editor still exists.
  ui::ScrollView* page = new ui::ScrollView(ui::ScrollAxis::Vertical, window.widget());
  QTextEdit* editor = nullptr;
  ClippedHandles handles;

  HandlesPage() {
    auto* content = new QWidget;
    content->resize(400, 2000);
    editor = new QTextEdit(content);
    editor->setGeometry(40, 100, 300, 200);
    editor->setPlainText(QStringLiteral("first line\nsecond line\nthird line"));
    page->setContent(content);
    page->setGeometry(0, 0, 400, 400);
    page->show();
    handles.watch(editor);
  }
  void select(int from, int to) {
    QTextCursor cursor = editor->textCursor();
    // The first call moves both ends of the cursor and the second only its position, so equal
    // arguments give a caret.
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    env.pump(32);
  }
  QPoint inWindow(QWidget* w, QPoint at) const { return w->mapTo(window.widget(), at); }
};

}  // namespace

// The drawn handles stand on their end points of the selection, a range's two or a caret's one, and go
// while their point is scrolled out of view.
TEST(SelectionHandleControlsTest, HandlesStandOnTheSelectionsEndsAndGoWhenScrolledOut) {
  HandlesPage f;
  SelectionHandleControls& controls = f.handles.controls();
  // "first line" and its line break take positions 0 to 10, so 2 lies on the first line and 15 on
  // the second.
  f.select(2, 15);
  EXPECT_EQ(controls.handle(HandleType::Left), nullptr) << "not drawn before a finger placed the selection";
  controls.show();
  QWidget* left = controls.handle(HandleType::Left);
  QWidget* right = controls.handle(HandleType::Right);
  ASSERT_TRUE(left && right);
  EXPECT_EQ(controls.handle(HandleType::Collapsed), nullptr);
  EXPECT_EQ(left->size(), QSize(48, 48));
  const auto points = f.handles.endPoints();
  ASSERT_TRUE(points);
  // The end points come in global coordinates, whereas the handles are placed within the window.
  const QPointF start = f.window.widget()->mapFromGlobal(points->start);
  const QPointF end = f.window.widget()->mapFromGlobal(points->end);
  EXPECT_EQ(left->pos(), (start - QPointF(35, 0)).toPoint()) << "its top-right corner on the start";
  EXPECT_EQ(right->pos(), (end - QPointF(13, 0)).toPoint()) << "its top-left corner on the end";
  EXPECT_GT(end.y(), start.y()) << "the end lies on the second line";

  // Drawn in the theme's primary colour, the disc below the point.
  const QImage shot = f.window.grab();
  const QColor primary = ui::Theme::of(f.editor).colors.primary;
  // (24, 11) is the centre of the 22 px disc, which starts at the box's top edge.
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(f.inWindow(right, QPoint(24, 11)))),
            ui::test_kit::hex(primary));

  // The page begins at the window's top, so this puts the start 5 px above it while the end, a
  // line lower, stays in view.
  f.page->jumpTo(start.y() + 5);
  f.env.pump(32);
  EXPECT_EQ(controls.handle(HandleType::Left), nullptr) << "the start is above the page's top";
  EXPECT_NE(controls.handle(HandleType::Right), nullptr);
  f.page->jumpTo(0);
  f.env.pump(32);
  EXPECT_NE(controls.handle(HandleType::Left), nullptr) << "back at the end of the next frame";

  f.select(4, 4);
  EXPECT_EQ(controls.handle(HandleType::Left), nullptr);
  EXPECT_NE(controls.handle(HandleType::Collapsed), nullptr) << "a caret has its one handle";
  f.handles.unwatch();
  EXPECT_EQ(controls.handle(HandleType::Collapsed), nullptr) << "losing the focus takes them away";
  EXPECT_FALSE(controls.isShown());
}

// A finger dragging a handle moves its end of the selection, never past the other end; a press 20 px
// below the drawn disc still grabs it.
TEST(SelectionHandleControlsTest, DraggingAHandleMovesItsEndOfTheSelection) {
  HandlesPage f;
  f.select(6, 10);  // "line" of the first line
  f.handles.controls().show();
  QWidget* right = f.handles.controls().handle(HandleType::Right);
  ASSERT_TRUE(right);
  auto finger = f.window.finger(1);
  // The disc ends 22 px down, so 42 is 20 px below it but still inside the 48 px box.
  const QPointF grab = f.inWindow(right, QPoint(24, 42));
  finger.down(grab);
  const double line = f.handles.endPoints()->lineHeight;
  finger.moveTo(grab + QPointF(0, line));
  f.env.pump(32);
  EXPECT_EQ(f.editor->textCursor().selectionStart(), 6);
  // Position 11 is the second line's first character, so anything greater lies well within that
  // line.
  EXPECT_GT(f.editor->textCursor().selectionEnd(), 11) << "the end went down to the second line";
  // The offset is taken from the first press, not the last move: one line above it and far to the
  // left, before the fixed start. The dragged end stops at 6 + 1 = 7 instead of crossing over.
  finger.moveTo(grab + QPointF(-200, -line));
  f.env.pump(32);
  EXPECT_EQ(f.editor->textCursor().selectionStart(), 6);
  EXPECT_EQ(f.editor->textCursor().selectionEnd(), 7) << "one character stays selected";
  finger.up();
  f.env.pump(32);
  EXPECT_NE(f.handles.controls().handle(HandleType::Right), nullptr);
}

// A left handle near the window's left edge is drawn as a right one, still on the selection's start.
TEST(SelectionHandleControlsTest, ALeftHandleAtTheWindowsEdgeIsDrawnMirrored) {
  HandlesPage f;
  // At x 0 the text starts too close to the window's side for a 22 px disc to its left. The end,
  // five characters on, is far from the right side, so only the left handle flips.
  f.editor->move(0, 100);
  f.select(0, 5);
  f.handles.controls().show();
  EXPECT_TRUE(f.handles.flip(HandleType::Left));
  EXPECT_FALSE(f.handles.flip(HandleType::Right));
  // A mirrored handle is still looked up by its own end, Left; only its shape and its offset of 13
  // instead of 35 are those of a right one.
  QWidget* left = f.handles.controls().handle(HandleType::Left);
  ASSERT_TRUE(left);
  const QPointF start = f.window.widget()->mapFromGlobal(f.handles.endPoints()->start);
  EXPECT_EQ(left->pos(), (start - QPointF(13, 0)).toPoint()) << "anchored as a right handle";
}
