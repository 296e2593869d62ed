// The painted instruments, drawn into images and read back pixel by pixel.
#include "screens/sketch/chrome/sketch_icons.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

namespace {

// The instrument drawn at four device pixels per unit, with room for its shadows.
QImage drawn(const QString& penId, QColor color, double lift = 0, bool dark = false, bool tipShadow = false) {
  // A margin of 8 units on all sides holds the shadows, so a box of 26 x 36 gives an image of 168
  // x 208 pixels.
  QImage image(QSize(int(sketch_icons::kWidth + 16) * 4, int(sketch_icons::kHeight + 16) * 4),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.scale(4, 4);
  // Moved after scaling, so the 8 are units of the box and not pixels; at() has to undo the same
  // two steps.
  p.translate(8, 8);
  sketch_icons::paintInstrument(p, sketch_icons::kindOf(penId), color, lift, dark, tipShadow);
  return image;
}

// The image pixel at a point of the 26 x 36 box.
QColor at(const QImage& image, double x, double y) {
  // The result is cut to a whole pixel: (13, 9.4) reads pixel (84, 69).
  return image.pixelColor(int((x + 8) * 4), int((y + 8) * 4));
}

// Equal images prove that the part after the # has no effect on the drawing. The unknown kind is
// told from the ballpoint by probing the band, at 18 + 5.5 = 23.5, and the tip, at 12.
TEST(SketchIcons, ADerivedPenIsItsBasePenAndAnUnknownKindABallpointWithoutItsBand) {
  EXPECT_EQ(sketch_icons::kindOf("pencil#3f2a"), "pencil");
  EXPECT_EQ(drawn("pencil#3f2a", Qt::red), drawn("pencil", Qt::red));
  const QImage ballpoint = drawn("ballpoint", Qt::red);
  const QImage unknown = drawn("quill", Qt::red);
  EXPECT_NE(ballpoint, unknown);
  // The band runs from 4 to 7.5 below the body's top edge (y 18 at rest): only there, and in the soft
  // shadow's faint edge, do they differ.
  EXPECT_GT(at(ballpoint, 15, 23.5).red(), at(ballpoint, 15, 23.5).green() + 60)
      << "the band carries the ink";
  EXPECT_LT(std::abs(at(unknown, 15, 23.5).red() - at(unknown, 15, 23.5).green()), 40) << "a white body";
  EXPECT_EQ(at(ballpoint, 13, 12), at(unknown, 13, 12)) << "the same tip";
}

TEST(SketchIcons, TheInkTouchesOnlyTheWritingPartsAndTheEraserNone) {
  EXPECT_EQ(drawn("eraser", Qt::transparent), drawn("eraser", Qt::red)) << "the eraser carries no ink";
  const QImage red = drawn("ballpoint", Qt::red);
  // A transparent ink shows which parts take the colour: where the two images agree, the ink has
  // no say.
  const QImage clear = drawn("ballpoint", Qt::transparent);
  EXPECT_GT(at(red, 13, 9.4).red(), 150) << "the ball is inked";
  EXPECT_NE(at(red, 13, 9.4), at(clear, 13, 9.4)) << "a transparent ink leaves the ball unpainted";
  EXPECT_EQ(at(red, 13, 30), at(clear, 13, 30)) << "the body does not change with the ink";
}

TEST(SketchIcons, RaisingLiftsTheTipAndADarkTrayLightensMetalAndOutline) {
  // Full lift raises the tip by 6.5 units. The probe at y 3 lies between the two tip positions, 8
  // and 1.5, so it is empty at rest and covered when raised.
  EXPECT_EQ(sketch_icons::tipPoint(0), QPointF(13, 8));
  EXPECT_EQ(sketch_icons::tipPoint(1), QPointF(13, 1.5));
  const QImage resting = drawn("ballpoint", Qt::blue, 0);
  const QImage raised = drawn("ballpoint", Qt::blue, 1);
  EXPECT_LT(at(resting, 13, 3).alpha(), 10) << "nothing above the tip at rest";
  EXPECT_GT(at(raised, 13, 3).alpha(), 200) << "the raised tip reaches up there";

  const QImage light = drawn("fountain", Qt::black, 0, false);
  const QImage dark = drawn("fountain", Qt::black, 0, true);
  // The section just above the body (metal) is lighter on a dark tray.
  const QColor metalLight = at(light, 13, 19);
  const QColor metalDark = at(dark, 13, 19);
  EXPECT_GT(metalDark.lightness(), metalLight.lightness() + 30);
  EXPECT_EQ(at(light, 13, 30), at(dark, 13, 30)) << "the white body stays white";
  EXPECT_TRUE(sketch_icons::isLightSurface(QColor(0xF2F2F2)));
  EXPECT_FALSE(sketch_icons::isLightSurface(QColor(0x202124)));
}

TEST(SketchIcons, TheTipShadowIsTheTipInThePensColourFadingIntoTheBody) {
  // A colour with three distinct channels, so a leftover outline or gloss in grey could not pass
  // for it.
  const QColor green(0x2E, 0x7D, 0x32);
  const QImage shadow = drawn("ballpoint", green, 0, false, true);
  const QColor tip = at(shadow, 13, 9);
  EXPECT_GT(tip.alpha(), 240);
  EXPECT_EQ(tip.rgb(), green.rgb()) << "recoloured whole, outlines and gloss included";
  // The body begins at y 18, so the fade is over at 29 and 32 must be fully clear.
  EXPECT_EQ(at(shadow, 13, 32).alpha(), 0) << "faded out 11 below the body's top edge";
  EXPECT_EQ(at(shadow, 2, 4).alpha(), 0) << "no shadows in this mode";

  const QImage brush = drawn("watercolor", green, 0, false, true);
  EXPECT_GT(at(brush, 13, 30).alpha(), 0) << "the long brush still shows 12 below its tip";
  EXPECT_EQ(at(brush, 13, 33.5).alpha(), 0) << "and ends at y 33, inside the box";

  // Unlike drawn(), this image has no margin: 26 x 36 at scale 2 is 52 x 72, and pixel (26, 18) is
  // the point (13, 9), one unit below the resting tip.
  const QImage image = sketch_icons::tipShadowImage("ballpoint", green, 2);
  EXPECT_EQ(image.size(), QSize(52, 72));
  EXPECT_GT(image.pixelColor(26, 18).alpha(), 150) << "the tip point at (13, 8), blurred a little";
}

TEST(SketchIcons, TheWritingIconIsDrawnInItsColourWithinItsSquare) {
  // The square is twice the icon's grid of 24, which is why the point (19, 19) below is read at
  // pixel 38.
  QImage image(QSize(48, 48), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    sketch_icons::paintInkWriting(p, QRectF(0, 0, 48, 48), Qt::red);
  }
  int inked = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      if (image.pixelColor(x, y).alpha() > 128) {
        ++inked;
        EXPECT_GT(image.pixelColor(x, y).red(), 200);
      }
  EXPECT_GT(inked, 150) << "the pen and its wavy line";
  EXPECT_GT(image.pixelColor(int(19 * 2), int(19 * 2)).alpha(), 128) << "the line ends at (22, 19)";
}

}  // namespace
