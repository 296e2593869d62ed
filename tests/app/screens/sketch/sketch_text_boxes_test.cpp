// Text boxes moved and resized in text mode, and the outlines that frame them.
#include "screens/sketch/canvas/sketch_text_boxes.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace {

using BoxMode = PageTextBoxEditor::Mode;

// Checks how a text box on a sketch page follows a drag, and how the frames around boxes are
// painted. The editor works on the caller's page in place: begin picks a box, a mode and a corner,
// dragBy shifts it step by step, and end hands back the page's JSON as it now stands. The tests
// therefore read the page itself between these calls. The last test needs no editor: it paints
// frames into an image and counts inked pixels.
PageSettings pageWithBox(double x, double y, double w, double h) {
  PageSettings page;
  PageTextBox box;
  box.id = "txt-1";
  box.x = x, box.y = y, box.w = w, box.h = h;
  box.md = "hello";
  page.texts.append(box);
  return page;
}

TEST(PageTextBoxEditor, DragsKeepTheBoxWithinItsLimits) {
  const double aspect = PageSettings().aspect();
  struct Box {
    double x, y, w, h;
  };
  struct Case {
    const char* why;
    BoxMode mode;
    int corner;
    QPointF by;
    Box end;
  };
  // Worked from a box at 0.2, 0.2 sized 0.4 by 0.2. Moving it by -2 would give x = -1.8, so it
  // stops at 0.08 - 0.4 = -0.32. Dragging corner 0 by 1, 1 keeps the right edge at 0.6 and the
  // bottom at 0.4, and the smallest size of 0.08 by 0.05 then puts the corner at 0.52, 0.35.
  const Case cases[] = {
      {"a move", BoxMode::move, 0, {0.1, 0.2}, {0.3, 0.4, 0.4, 0.2}},
      {"left: 0.08 of it stays over the page", BoxMode::move, 0, {-2, 0}, {-0.32, 0.2, 0.4, 0.2}},
      {"right: its left edge stops at 0.92", BoxMode::move, 0, {2, 0}, {0.92, 0.2, 0.4, 0.2}},
      {"up: its top stays on the page", BoxMode::move, 0, {0, -1}, {0.2, 0, 0.4, 0.2}},
      {"down: its top stays 0.05 above the bottom", BoxMode::move, 0, {0, 5}, {0.2, aspect - 0.05, 0.4, 0.2}},
      {"the bottom-right corner, beyond the page", BoxMode::resize, 2, {1, 0.1}, {0.2, 0.2, 1.4, 0.3}},
      {"the top-left corner past the opposite edges", BoxMode::resize, 0, {1, 1}, {0.52, 0.35, 0.08, 0.05}},
      {"the top edge stays on the page", BoxMode::resize, 1, {0, -1}, {0.2, 0, 0.4, 0.4}},
  };
  for (const Case& c : cases) {
    PageSettings page = pageWithBox(0.2, 0.2, 0.4, 0.2);
    PageTextBoxEditor editor(page, true);
    ASSERT_TRUE(editor.begin("txt-1", c.mode, c.corner)) << c.why;
    // In two steps: the drag adds up its travel.
    editor.dragBy(c.by / 2);
    editor.dragBy(c.by / 2);
    const PageTextBox& b = page.texts[0];
    EXPECT_NEAR(b.x, c.end.x, 1e-9) << c.why;
    EXPECT_NEAR(b.y, c.end.y, 1e-9) << c.why;
    EXPECT_NEAR(b.w, c.end.w, 1e-9) << c.why;
    EXPECT_NEAR(b.h, c.end.h, 1e-9) << c.why;
    const auto saved = editor.end();
    ASSERT_TRUE(saved) << c.why;
    EXPECT_TRUE(saved->changed()) << c.why;
    EXPECT_EQ(saved->after, page.toJson()) << c.why;
  }
}

TEST(PageTextBoxEditor, OneSavePerDragAndNoneInAViewOnlyDocument) {
  PageSettings page = pageWithBox(0.2, 0.2, 0.4, 0.2);
  // Compared again below with a second page: pageWithBox gives a fixed id and text, so equal
  // numbers give equal JSON.
  const QString stored = page.toJson();
  PageTextBoxEditor editor(page, true);
  EXPECT_FALSE(editor.end()) << "no drag ran";
  ASSERT_TRUE(editor.begin("txt-1", BoxMode::move));
  EXPECT_FALSE(editor.begin("txt-1", BoxMode::resize, 2)) << "one drag at a time";
  editor.dragBy({0.1, 0});
  editor.dragBy({-0.1, 0});
  const auto back = editor.end();
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->changed()) << "ended where it began: saved, but no undo step";
  EXPECT_FALSE(editor.begin("txt-9", BoxMode::move)) << "no such box";

  // A box removed during the drag: steps do nothing, the end still saves.
  ASSERT_TRUE(editor.begin("txt-1", BoxMode::move));
  // The editor finds the box by its id at each step, so an empty list must be tolerated in the
  // middle of a drag.
  page.texts.clear();
  editor.dragBy({0.1, 0});
  const auto removed = editor.end();
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->changed());

  PageSettings shown = pageWithBox(0.2, 0.2, 0.4, 0.2);
  PageTextBoxEditor viewOnly(shown, false);
  EXPECT_FALSE(viewOnly.begin("txt-1", BoxMode::move));
  viewOnly.dragBy({0.3, 0.3});
  EXPECT_FALSE(viewOnly.end());
  EXPECT_EQ(shown.toJson(), stored);

  PageTextBoxEditor turned(shown, true);
  ASSERT_TRUE(turned.begin("txt-1", BoxMode::resize, 2));
  turned.dragBy({0.2, 0.2});
  turned.setEditable(false);
  EXPECT_EQ(shown.toJson(), stored) << "put back when the document turns view-only";
  EXPECT_FALSE(turned.end());
}

TEST(TextBoxChrome, DashesAroundEveryBoxAndASolidLineAroundTheEditedOne) {
  QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Half-pixel coordinates centre the top edges on pixel row 20, the row sampled below.
  const QRectF plain(20.5, 20.5, 60, 40), edited(110.5, 20.5, 60, 40);
  {
    QPainter p(&image);
    sketch_text_boxes::paintTextBoxChrome(p, {plain, edited}, edited);
  }
  // The dashed top edge alternates ink and gaps; the solid one never breaks.
  int dashedInk = 0, solidInk = 0;
  // Both loops cover 56 columns clear of the corners, so a count of 56 means an unbroken line,
  // while the dashed edge has to land between 26 and 44.
  for (int x = 22; x < 78; ++x) dashedInk += qAlpha(image.pixel(x, 20)) > 0;
  for (int x = 112; x < 168; ++x) solidInk += qAlpha(image.pixel(x, 20)) > 0;
  EXPECT_GT(dashedInk, 25);
  EXPECT_LT(dashedInk, 45);
  EXPECT_EQ(solidInk, 56);
  // Dashes are see-through blue; the solid line opaque blue.
  EXPECT_LT(qAlpha(image.pixel(21, 20)), 200);
  EXPECT_EQ(QColor(image.pixel(140, 20)).rgb(), QColor(0x1E88E5).rgb());
  EXPECT_EQ(qAlpha(image.pixel(50, 40)), 0) << "nothing inside";
}

}  // namespace
