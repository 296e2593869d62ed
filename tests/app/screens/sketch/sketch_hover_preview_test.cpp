// What the pen hover preview shows for each tool, and the eraser ring's size.
#include "screens/sketch/chrome/sketch_hover_preview.h"

#include <gtest/gtest.h>

#include <QtCore/QLineF>
#include <QtGui/QPainter>

#include "ui/icons.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Walks one controller through the tools. The marks of use, lastStrokePen and eraserUsed, are set
// by hand here, as no stroke is drawn.
TEST(SketchHoverPreviewLook, EachToolShowsUntilItHasBeenUsed) {
  SketchToolController tools;
  tools.selectPen(QStringLiteral("pencil"));
  std::optional<SketchHoverPreview::Look> look = SketchHoverPreview::lookOf(tools, 400);
  ASSERT_TRUE(look);
  EXPECT_EQ(look->mode, "pen");
  EXPECT_EQ(look->penId, "pencil");
  tools.lastStrokePen = QStringLiteral("pencil");
  EXPECT_FALSE(SketchHoverPreview::lookOf(tools, 400)) << "the pen has drawn since it was chosen";
  // The marker differs from the pen that drew last, which is enough to bring the preview back
  // without resetting anything.
  tools.selectPen(QStringLiteral("marker"));
  EXPECT_TRUE(SketchHoverPreview::lookOf(tools, 400)) << "a new pen shows again";

  tools.setMode(QStringLiteral("eraser"));
  look = SketchHoverPreview::lookOf(tools, 400);
  ASSERT_TRUE(look);
  EXPECT_EQ(look->penId, "eraser");
  tools.eraserUsed = true;
  EXPECT_FALSE(SketchHoverPreview::lookOf(tools, 400));

  struct Shape {
    const char* kind;
    char16_t icon;
  };
  for (const Shape& s :
       {Shape{"rect", icons::rectangle}, Shape{"arrow", icons::arrow}, Shape{"blob", icons::line}}) {
    SCOPED_TRACE(s.kind);
    tools.selectShape(QString::fromLatin1(s.kind));
    // The field is also written directly, so the look is asked for exactly this kind, the unknown
    // one included.
    tools.shape = QString::fromLatin1(s.kind);
    look = SketchHoverPreview::lookOf(tools, 400);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->mode, "shape");
    EXPECT_EQ(look->icon, s.icon) << "an unknown kind shows the line";
  }
}

TEST(SketchHoverPreviewLook, TheRingIsTheStrokeErasersReachOrThePixelErasersOnThePage) {
  SketchToolController tools;
  struct Case {
    const char* mode;
    double size, pageWidth, diameter;
  };
  // The stroke eraser's ring is twice its size whatever the page width. The pixel eraser's is
  // scaled by the page width over 794: 2 * 30 * 100 / 794 = 7.56, and at 1588 it is 120, just at
  // the upper limit. Size 6 on a page of 100 would give 1.5 and is raised to 6.
  const Case cases[] = {
      {"stroke", 6, 400, 12},   {"stroke", 6, 3000, 12},   // screen pixels at every zoom
      {"pixel", 30, 1588, 120}, {"pixel", 30, 100, 7.56},  // grows with the page, within 6..120
      {"pixel", 6, 100, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.size << " on " << c.pageWidth);
    tools.eraserMode = QString::fromLatin1(c.mode);
    tools.eraserSize = c.size;
    EXPECT_NEAR(SketchHoverPreview::ringDiameter(tools, c.pageWidth), c.diameter, 0.01);
  }
}

TEST(SketchHoverPreviewView, ItCentresOnThePointAndHidesWithoutOne) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(400, 400)};
  auto* preview = new SketchHoverPreview(window.widget());
  SketchToolController tools;
  tools.selectPen(QStringLiteral("ballpoint"));
  preview->showAt(QPointF(200, 150), SketchHoverPreview::lookOf(tools, 400), false);
  EXPECT_TRUE(preview->isVisible());
  // The preview is a square of 120, so its corner lies 60 left of and above the point.
  EXPECT_EQ(preview->geometry(), QRect(140, 90, 120, 120));
  // The preview sits right under the pen, so it must let pointer events through to what lies
  // beneath.
  EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
  const QImage shot = window.grab();
  // The window's corner is outside the preview and gives the bare ground to compare with.
  const QRgb background = shot.pixel(0, 0);
  int inked = 0;
  for (int y = 90; y < 210; ++y)
    for (int x = 140; x < 260; ++x) inked += shot.pixel(x, y) != background;
  EXPECT_GT(inked, 100) << "the tip is drawn";
  // The look is still given here, so it is the missing point alone that hides the preview.
  preview->showAt(std::nullopt, SketchHoverPreview::lookOf(tools, 400), false);
  EXPECT_FALSE(preview->isVisible());
}

// The lasso's and the shapes' icon stands in its box of the preview, softened by a blur: it reaches past
// the glyph drawn sharp, around the same middle.
TEST(SketchHoverPreviewView, TheIconOfTheLassoOrAShapeIsBlurredInItsBox) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(400, 400)};
  auto* preview = new SketchHoverPreview(window.widget());
  SketchToolController tools;
  tools.setMode(QStringLiteral("lasso"));
  preview->showAt(QPointF(200, 150), SketchHoverPreview::lookOf(tools, 400), false);
  const QImage shot = window.grab();
  const QRgb background = shot.pixel(0, 0);

  // The same glyph drawn sharp on the same ground, where the icon's box stands in the window.
  QImage sharp = shot.copy();
  // A cleared copy of the shot keeps its size, so both images can be scanned over the same pixels.
  sharp.fill(background);
  {
    // The painter lives in its own block, so that it has finished before the image is read.
    QPainter p(&sharp);
    QFont font(icons::family());
    font.setPixelSize(SketchHoverPreview::kIconSize);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, int(255 * 0.42)));
    // (140, 90) is the preview's top left corner in the window, as it is centred on (200, 150)
    // with a side of 120.
    const QPointF at = QPointF(140, 90) + SketchHoverPreview::kIconAt;
    p.drawText(QRectF(at, QSizeF(SketchHoverPreview::kIconSize, SketchHoverPreview::kIconSize)),
               Qt::AlignCenter, QString(QChar(icons::lasso)));
  }
  struct Ink {
    int count = 0;
    QPointF sum;
    // An image without ink divides by 1 and yields the origin instead of dividing by zero.
    QPointF middle() const { return sum / std::max(count, 1); }
  };
  // Any difference from the ground counts as ink, however faint; that is what makes the soft rim
  // of the blur show in the count.
  const auto inkOf = [&](const QImage& image) {
    Ink ink;
    for (int y = 90; y < 210; ++y)
      for (int x = 140; x < 260; ++x)
        if (image.pixel(x, y) != background) {
          ++ink.count;
          ink.sum += QPointF(x, y);
        }
    return ink;
  };
  const Ink blurred = inkOf(shot), drawn = inkOf(sharp);
  // Guards the comparison below: with no glyph drawn, the blurred icon would pass as larger than
  // nothing.
  ASSERT_GT(drawn.count, 50) << "the glyph is in the icon face";
  // Multiplying before dividing keeps the integer arithmetic exact enough: 50 sharp pixels ask for
  // more than 65 blurred ones.
  EXPECT_GT(blurred.count, drawn.count * 13 / 10) << "the blur spreads the ink";
  EXPECT_LT(QLineF(blurred.middle(), drawn.middle()).length(), 1.5) << "around the same middle";
}

}  // namespace
