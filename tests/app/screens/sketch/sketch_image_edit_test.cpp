// The edits of a page's pinned images: moving, resizing, cropping and
// pinching in page-width units, and what each writes.
#include <gtest/gtest.h>

#include <QtCore/QLineF>

#include "screens/sketch/canvas/sketch_images.h"

namespace {

using Mode = PageImageEditor::Mode;

// An A4 portrait page (aspect 1123 / 794) with one image.
PageSettings pageWith(double x, double y, double w, double h, std::array<double, 4> crop = {0, 0, 0, 0}) {
  // Lengths are in page widths, so x runs from 0 to 1; crop holds the insets left, top, right,
  // bottom as fractions of the uncropped image.
  PageSettings page;
  PageImage image;
  image.id = "img-1";
  image.x = x, image.y = y, image.w = w, image.h = h;
  image.crop = crop;
  page.images.append(image);
  return page;
}

struct Box {
  double x, y, w, h;
};

void expectBox(const PageImage& image, Box box, const char* why) {
  EXPECT_NEAR(image.x, box.x, 1e-9) << why;
  EXPECT_NEAR(image.y, box.y, 1e-9) << why;
  EXPECT_NEAR(image.w, box.w, 1e-9) << why;
  EXPECT_NEAR(image.h, box.h, 1e-9) << why;
}

// The editor writes into the page during the drag, so the box is checked before finish, which then
// returns the record to save.
TEST(PageImageEditor, MovesAndResizesWithinThePage) {
  // Height over width: in page widths the right edge lies at 1 and the bottom edge at about 1.414.
  const double aspect = PageSettings().aspect();
  struct Case {
    const char* why;
    Box start;
    Mode mode;
    // Counted clockwise: 0 top left, 1 top right, 2 bottom right, 3 bottom left; a move holds no
    // corner and passes 0.
    int corner;
    QPointF by;
    Box end;
  };
  // A move by 0.9 would put the left edge at 1.1, but a box 0.3 wide stops at 1 - 0.3 = 0.7. An
  // image 1.2 wide covers the page only with its left edge between -0.2 and 0, so -0.1 + 0.5 is
  // held at 0. Resizing by the top-left corner leaves the right and bottom edges at 0.5, so the
  // least side of 0.03 stops the corner at 0.47.
  const Case cases[] = {
      {"a move", {0.2, 0.2, 0.3, 0.3}, Mode::move, 0, {0.1, 0.05}, {0.3, 0.25, 0.3, 0.3}},
      {"a move stops at the page edge", {0.2, 0.2, 0.3, 0.3}, Mode::move, 0, {0.9, -0.5}, {0.7, 0, 0.3, 0.3}},
      {"a wider image still covers the page",
       {-0.1, 0.2, 1.2, 0.3},
       Mode::move,
       0,
       {0.5, 0},
       {0, 0.2, 1.2, 0.3}},
      {"the bottom-right corner", {0.2, 0.2, 0.3, 0.3}, Mode::resize, 2, {0.1, 0.2}, {0.2, 0.2, 0.4, 0.5}},
      {"an edge stops at the page edge",
       {0.2, 0.2, 0.3, 0.3},
       Mode::resize,
       1,
       {0.9, -0.5},
       {0.2, 0, 0.8, 0.5}},
      {"an edge that began outside goes no further out",
       {-0.1, 0.2, 0.5, 0.3},
       Mode::resize,
       0,
       {-0.2, 0},
       {-0.1, 0.2, 0.5, 0.3}},
      {"no side below 0.03, the opposite edge stays",
       {0.2, 0.2, 0.3, 0.3},
       Mode::resize,
       0,
       {0.5, 0.5},
       {0.47, 0.47, 0.03, 0.03}},
      {"the bottom stops at the page's height",
       {0.2, 1.2, 0.3, 0.1},
       Mode::resize,
       3,
       {0, 0.5},
       {0.2, 1.2, 0.3, aspect - 1.2}},
  };
  for (const Case& c : cases) {
    PageSettings page = pageWith(c.start.x, c.start.y, c.start.w, c.start.h);
    PageImageEditor editor(page, true);
    // Only the distance from the grab point counts, so one point serves all rows, even the one
    // whose image lies below it.
    const QPointF grab(0.3, 0.3);
    ASSERT_TRUE(editor.begin("img-1", c.mode, grab, c.corner)) << c.why;
    editor.dragTo(grab + c.by);
    expectBox(page.images[0], c.end, c.why);
    const auto saved = editor.finish();
    ASSERT_TRUE(saved) << c.why;
    EXPECT_EQ(saved->after, page.toJson()) << c.why;
  }
}

TEST(PageImageEditor, CroppingMovesTheEdgesOverAnImageThatStaysAtItsScale) {
  struct Case {
    const char* why;
    std::array<double, 4> crop;
    int corner;
    QPointF by;
    Box end;
    std::array<double, 4> cropEnd;
  };
  // An inset is the length cut off divided by the uncropped side: 0.1 / 0.4 = 0.25. With 0.2
  // already cut from the right, the whole image is 0.4 / (1 - 0.2) = 0.5 wide, so its right edge
  // can go out to 0.7 and no further. Pulling the left edge in by 0.3 would give an inset of 0.75,
  // which is held at 0.45, though the box still narrows to 0.1.
  const Case cases[] = {
      {"the right edge pulled in crops the right",
       {0, 0, 0, 0},
       1,
       {-0.1, 0},
       {0.2, 0.2, 0.3, 0.4},
       {0, 0, 0.25, 0}},
      {"pulled out it uncrops only back to the image's edge",
       {0, 0, 0.2, 0},
       2,
       {0.5, 0},
       {0.2, 0.2, 0.5, 0.4},
       {0, 0, 0, 0}},
      {"the top-left corner crops two sides",
       {0, 0, 0, 0},
       0,
       {0.1, 0.1},
       {0.3, 0.3, 0.3, 0.3},
       {0.25, 0.25, 0, 0}},
      {"an inset stops at 0.45 while the box follows",
       {0, 0, 0, 0},
       3,
       {0.3, 0},
       {0.5, 0.2, 0.1, 0.4},
       {0.45, 0, 0, 0}},
      {"no side shorter than 0.03", {0, 0, 0, 0}, 1, {-1, 0}, {0.2, 0.2, 0.03, 0.4}, {0, 0, 0.45, 0}},
  };
  for (const Case& c : cases) {
    PageSettings page = pageWith(0.2, 0.2, 0.4, 0.4, c.crop);
    PageImageEditor editor(page, true);
    ASSERT_TRUE(editor.begin("img-1", Mode::crop, {0.5, 0.5}, c.corner)) << c.why;
    editor.dragTo(QPointF(0.5, 0.5) + c.by);
    expectBox(page.images[0], c.end, c.why);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(page.images[0].crop[k], c.cropEnd[k], 1e-9) << c.why << " inset " << k;
  }
}

TEST(PageImageEditor, APinchKeepsThePointUnderTheFingersAndStaysWithinBounds) {
  PageSettings page = pageWith(0.2, 0.2, 0.2, 0.1);
  PageImageEditor editor(page, true);
  ASSERT_TRUE(editor.begin("img-1", Mode::move, {0.25, 0.25}));
  ASSERT_TRUE(editor.beginPinch("img-1", {0.25, 0.25}, {0.35, 0.25}));
  // Twice as far apart, around the same midpoint (0.3, 0.25).
  editor.pinchTo({0.2, 0.25}, {0.4, 0.25});
  // The fingers go from 0.1 to 0.2 apart, a factor of 2. The left edge was 0.1 from the midpoint
  // and is now 0.2 from it, at 0.3 - 0.2 = 0.1; the top goes from 0.05 to 0.1 above it, at 0.15.
  expectBox(page.images[0], {0.1, 0.15, 0.4, 0.2}, "doubled about the midpoint");
  // Far apart: no wider than the page.
  editor.pinchTo({-5, 0.25}, {5, 0.25});
  // The factor of 100 is cut to 5, where 0.2 * 5 = 1 fills the width; the height keeps the same
  // factor, 0.1 * 5 = 0.5.
  EXPECT_NEAR(page.images[0].w, 1, 1e-9);
  EXPECT_NEAR(page.images[0].h, 0.5, 1e-9);
  EXPECT_GE(page.images[0].x, 0);
  // Together: the shorter side no less than 0.03.
  editor.pinchTo({0.3, 0.25}, {0.3001, 0.25});
  // Scaling starts from the size at beginPinch, not from the last step: a height of 0.1 can go
  // down to 0.3 of itself, which makes the width 0.2 * 0.3 = 0.06.
  EXPECT_NEAR(page.images[0].h, 0.03, 1e-9);
  EXPECT_NEAR(page.images[0].w, 0.06, 1e-9);
  const auto saved = editor.finish();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->changed());
  EXPECT_NE(saved->before.indexOf(QStringLiteral("\"w\":0.2")), -1) << "before: as the move began";

  // A held corner is no move: a second finger starts no pinch.
  PageImageEditor resizing(page, true);
  ASSERT_TRUE(resizing.begin("img-1", Mode::resize, {0.3, 0.3}, 2));
  EXPECT_FALSE(resizing.beginPinch("img-1", {0.3, 0.3}, {0.4, 0.4}));
}

TEST(PageImageEditor, WhatIsWrittenAndWhen) {
  PageSettings page = pageWith(0.2, 0.2, 0.3, 0.3);
  PageImageEditor editor(page, true);
  EXPECT_FALSE(editor.finish()) << "no edit ran: nothing to write";
  ASSERT_TRUE(editor.begin("img-1", Mode::move, {0.3, 0.3}));
  EXPECT_FALSE(editor.begin("img-1", Mode::move, {0.3, 0.3})) << "one edit at a time";
  EXPECT_FALSE(editor.begin("img-9", Mode::move, {0.3, 0.3})) << "not on the page";
  editor.dragTo({0.3, 0.3});
  // An edit that ran gives a record even when nothing moved; changed() tells whether there is a
  // step to write.
  const auto still = editor.finish();
  ASSERT_TRUE(still);
  EXPECT_FALSE(still->changed()) << "a drag back to its start writes no undo step";

  const auto pinned = editor.togglePin("img-1");
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(page.images[0].front);
  EXPECT_TRUE(pinned->changed());
  EXPECT_EQ(pinned->after, page.toJson());
}

TEST(PageImageEditor, AViewOnlyDocumentIsNeverChanged) {
  PageSettings page = pageWith(0.2, 0.2, 0.3, 0.3);
  const QString stored = page.toJson();
  PageImageEditor viewOnly(page, false);
  EXPECT_FALSE(viewOnly.begin("img-1", Mode::move, {0.3, 0.3}));
  EXPECT_FALSE(viewOnly.beginPinch("img-1", {0.3, 0.3}, {0.4, 0.4}));
  viewOnly.dragTo({0.5, 0.5});
  viewOnly.pinchTo({0, 0}, {1, 1});
  EXPECT_FALSE(viewOnly.togglePin("img-1"));
  EXPECT_FALSE(viewOnly.finish());
  EXPECT_EQ(page.toJson(), stored);

  // Turned view-only during an edit: the edit is put back and not written.
  PageImageEditor editor(page, true);
  ASSERT_TRUE(editor.begin("img-1", Mode::crop, {0.5, 0.5}, 2));
  editor.dragTo({0.4, 0.4});
  EXPECT_NE(page.toJson(), stored);
  // This restores the page from before the drag and also ends the edit, so the finish below has no
  // record to return.
  editor.setEditable(false);
  EXPECT_EQ(page.toJson(), stored);
  EXPECT_FALSE(editor.finish());
  EXPECT_EQ(editor.imageAt({0.3, 0.3}), &page.images[0]) << "looking still works";
}

TEST(PageImageEditor, TheImageAtAPointPrefersThoseInFront) {
  PageSettings page = pageWith(0.1, 0.1, 0.4, 0.4);
  PageImage front;
  front.id = "img-2";
  front.x = 0.3, front.y = 0.3, front.w = 0.4, front.h = 0.4;
  front.front = true;
  page.images.append(front);
  PageImageEditor editor(page, true);
  // The boxes overlap from 0.3 to 0.5 both ways, so this point is in both and the one with front
  // set wins.
  EXPECT_EQ(editor.imageAt({0.35, 0.35})->id, "img-2");
  EXPECT_EQ(editor.imageAt({0.2, 0.2})->id, "img-1");
  EXPECT_EQ(editor.imageAt({0.1, 0.1})->id, "img-1") << "left and top edges inside";
  EXPECT_EQ(editor.imageAt({0.7, 0.5}), nullptr) << "right edge outside";
  EXPECT_EQ(editor.imageAt({0.9, 0.9}), nullptr);
}

}  // namespace
