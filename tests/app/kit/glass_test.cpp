// Glass: the styles over light, dark and tinted surfaces, the shared filter and
// its partial strengths, the painted pane, the style inside tile windows, the
// ink helper, and the glass pane painted over a backdrop under two themes.
#include "kit/glass.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "kit/tile_window.h"
#include "theme/app_theme.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// fromRgba keeps the alpha byte. Building a QColor straight from the number would make it opaque
// and lose the translucent expectations.
QColor argb(quint32 v) { return QColor::fromRgba(v); }
using ui::test_kit::hex;

// One surface and the colours expected from it, all written as AARRGGBB.
struct PaneRow {
  const char* name;
  quint32 surface;
  bool tinted;
  quint32 fill, highlight, rim;
};

// An untinted pane takes a neutral fill, so near black gives 2A2A2E and not its own colour, while
// a tinted pane keeps the surface's own red, green and blue at alpha 4D (76.5 rounded up to 77).
// Highlight and rim depend on how light the surface is: the red counts as dark, the pale yellow as
// light.
TEST(GlassStyle, PaneOfLightDarkAndTintedSurfaces) {
  const PaneRow rows[] = {
      {"white", 0xFFFFFFFF, false, 0x52FFFFFF, 0x8CFFFFFF, 0x0F000000},
      {"near black", 0xFF121212, false, 0x662A2A2E, 0x29FFFFFF, 0x59000000},
      // Opacity 0.3 is 76.5 of 255; the theme's opacities round halves up.
      {"red, tinted", 0xFFB3261E, true, 0x4DB3261E, 0x29FFFFFF, 0x59000000},
      {"pale yellow, tinted", 0xFFFFF3B0, true, 0x4DFFF3B0, 0x8CFFFFFF, 0x0F000000},
  };
  for (const PaneRow& row : rows) {
    SCOPED_TRACE(row.name);
    const GlassStyle s = GlassStyle::pane(argb(row.surface), row.tinted);
    EXPECT_EQ(hex(s.fill), hex(argb(row.fill)));
    EXPECT_EQ(hex(s.highlight), hex(argb(row.highlight)));
    EXPECT_EQ(hex(s.rim), hex(argb(row.rim)));
    EXPECT_EQ(s.shadowColor.alpha(), 0);
    EXPECT_EQ(s.blur, 14);
  }
}

TEST(GlassStyle, EqualStylesHashAlikeAndTheShadowIsNotCompared) {
  const GlassStyle a = GlassStyle::pane(argb(0xFF336699), false);
  GlassStyle b = GlassStyle::pane(argb(0xFF336699), false);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hash(), b.hash());
  // The shadow is left out of the comparison, so code that looks for a changed style with == does
  // not notice a change of shadow alone.
  b.shadowColor = Qt::red;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == GlassStyle::pane(argb(0xFF336699), true));
}

TEST(GlassStyle, TheFilterBlursBy14ThenSaturatesBy1Point8) {
  const auto& f = GlassStyle::filter();
  EXPECT_EQ(f->sigma, 14);
  // Four rows of five: red, green, blue and alpha out, with the offset last. The entries are a
  // saturation of 1.8 over the luminance weights 0.2126, 0.7152 and 0.0722: the first is 1.8 - 0.8
  // * 0.2126 = 1.62992 and its neighbour -0.8 * 0.7152 = -0.57216. Each colour row adds up to 1,
  // so greys keep their value.
  const double expected[20] = {1.62992,  -0.57216, -0.05776, 0, 0, -0.17008, 1.22784, -0.05776, 0, 0,
                               -0.17008, -0.57216, 1.74224,  0, 0, 0,        0,       0,        1, 0};
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(f->matrix.m[i], expected[i], 1e-9) << "entry " << i;
  // Strengths of 1 and above return the very same object, so these checks compare pointers and not
  // contents.
  EXPECT_EQ(GlassStyle::blurAt(1.5).get(), f.get()) << "full strength shares the filter";
  EXPECT_EQ(GlassStyle::blurAt(1).get(), f.get());
  const auto half = GlassStyle::blurAt(0.5);
  EXPECT_NE(half.get(), f.get());
  // Entry 18 is row 3, column 3, the factor from alpha to alpha. A partial strength therefore
  // fades the filtered picture and leaves its blur radius and saturation as they are.
  EXPECT_EQ(half->matrix.m[18], 0.5);
  for (int i = 0; i < 20; ++i)
    if (i != 18) {
      EXPECT_EQ(half->matrix.m[i], f->matrix.m[i]) << "entry " << i;
    }
  EXPECT_EQ(half->sigma, 14);
}

TEST(GlassStyle, PaintPaneDrawsTheFillHighlightAndRimAtTheGivenOpacity) {
  GlassStyle s;
  s.fill = argb(0xFF2060A0);
  s.highlight = argb(0xFFFF0000);
  s.rim = argb(0xFF00FF00);
  for (const double opacity : {1.0, 0.5}) {
    SCOPED_TRACE(opacity);
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    s.paintPane(p, ui::RoundedRect{QRectF(0, 0, 100, 40), ui::BorderRadius::circular(20)}, opacity);
    p.end();
    // pixelColor undoes the premultiplication, so the blue reads about A0 at both opacities and
    // only the alpha halves.
    const QColor centre = image.pixelColor(50, 20);
    EXPECT_NEAR(centre.alphaF(), opacity, 0.01) << "the fill";
    EXPECT_NEAR(centre.blue(), 0xA0, 1);
    // The top row holds the highlight and the rim over the edge of the fill.
    const QColor top = image.pixelColor(50, 0);
    // Blue is the strongest channel of the fill 2060A0. Red and green can both exceed it only if
    // the red highlight and the green rim were both drawn on this row.
    EXPECT_GT(top.red(), top.blue()) << hex(top);
    EXPECT_GT(top.green(), top.blue()) << hex(top);
    if (opacity < 1) {
      // A rim or highlight painted without the opacity would push the alpha here up towards 1.
      EXPECT_LT(top.alphaF(), 0.85) << "the rims fade too";
    } else {
      EXPECT_EQ(top.alpha(), 255);
    }
  }
}

// The kept finish is what paintPane paints, at every opacity and place, and is painted again only for
// another shape, style or pixel ratio.
TEST(GlassPaneFinish, DrawsWhatPaintPaneDrawsAndRepaintsOnlyForAnotherShapeOrStyle) {
  GlassStyle s;
  s.fill = argb(0x662A2A2E);
  s.highlight = argb(0x8CFFFFFF);
  s.rim = argb(0x59000000);
  // The count is cumulative over the rows, so a row that repeats the number before it was drawn
  // from the kept finish.
  struct Row {
    const char* name;
    QRectF rect;
    double radius;
    double opacity;
    int repaints;  // after this row
  };
  // The opacity is applied when the finish is drawn, so changing it costs no repaint. Moving from
  // (4, 4) to (20, 30) is a whole number of pixels and reuses the finish too, but (20.5, 30.25)
  // shifts the edges within their pixels and needs a new one.
  const Row rows[] = {
      {"a stadium", QRectF(4, 4, 100, 40), 20, 1, 1},
      {"the same at half opacity", QRectF(4, 4, 100, 40), 20, 0.5, 1},
      {"moved by whole pixels, faint", QRectF(20, 30, 100, 40), 20, 0.2, 1},
      {"moved by a fraction", QRectF(20.5, 30.25, 100, 40), 20, 0.7, 2},
      {"another size", QRectF(10, 10, 30, 60), 15, 0.9, 3},
  };
  // One finish serves all the rows; created inside the loop it would have nothing kept and would
  // count 1 every time.
  GlassPaneFinish finish;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ui::RoundedRect r{row.rect, ui::BorderRadius::circular(row.radius)};
    QImage kept(140, 90, QImage::Format_ARGB32_Premultiplied), painted(kept.size(), kept.format());
    // Both images start from the same opaque colour, so any difference can come only from the two
    // ways of painting the pane.
    kept.fill(QColor(0x40, 0x90, 0x60));
    painted.fill(QColor(0x40, 0x90, 0x60));
    QPainter a(&kept);
    finish.paint(a, r, s, row.opacity);
    a.end();
    QPainter b(&painted);
    s.paintPane(b, r, row.opacity);
    b.end();
    int most = 0;
    for (int y = 0; y < kept.height(); ++y)
      for (int x = 0; x < kept.width(); ++x) {
        const QRgb p = kept.pixel(x, y), q = painted.pixel(x, y);
        // The distance of two pixels is that of their worst channel, and the test keeps the worst
        // pixel, so one wrong spot cannot hide in an average.
        const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        most = std::max(most, d);
      }
    EXPECT_LE(most, 4) << "no more than the rounding of 8-bit colours apart";
    EXPECT_EQ(finish.repaintCount(), row.repaints);
  }
  // Shape and place are those of the last row, so the fourth repaint can only come from the new
  // fill.
  GlassStyle other = s;
  other.fill = argb(0x4CB3261E);
  QImage image(140, 90, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  finish.paint(p, ui::RoundedRect{QRectF(10, 10, 30, 60), ui::BorderRadius::circular(15)}, other);
  p.end();
  EXPECT_EQ(finish.repaintCount(), 4) << "a new style";
  const QColor centre = image.pixelColor(25, 40);
  // The old fill 2A2A2E has more blue than red, so a stale finish over white would fail here.
  EXPECT_GT(centre.red(), centre.blue()) << "in the new fill: " << hex(centre);
}

// Each step adds a source that outranks those before it: theme surface, then the tile window's bar
// colour, then the tile's own colour, then the tint passed to the call. No settle runs in between,
// so every lookup must read the scopes as they are at that moment.
TEST(GlassStyle, OfFollowsTheTintThenTheTileWindowThenTheTheme) {
  ui::test_kit::UiEnvironment env;
  QWidget root;
  auto* inside = new QWidget(&root);
  ui::Theme::provide(&root, AppTheme::data(AppThemeKey::standardDark));
  EXPECT_TRUE(GlassStyle::of(inside) ==
              GlassStyle::pane(AppTheme::data(AppThemeKey::standardDark)->colors.surface, false));

  TileWindowScope::provide(&root, {AppThemeKey::playfulCorporate, std::nullopt});
  EXPECT_TRUE(GlassStyle::of(inside) ==
              GlassStyle::pane(AppTheme::solidBarColor(AppThemeKey::playfulCorporate), false))
      << "an uncoloured tile window: its opaque bar colour, untinted";

  // Providing again on the same widget replaces the earlier scope, so the lookup now finds a tile
  // colour.
  TileWindowScope::provide(&root, {AppThemeKey::playfulCorporate, argb(0xFF7A3E9D)});
  EXPECT_TRUE(GlassStyle::of(inside) == GlassStyle::pane(argb(0xFF7A3E9D), true))
      << "the tile colour, tinted";
  EXPECT_TRUE(GlassStyle::of(inside, argb(0xFF00AA00)) == GlassStyle::pane(argb(0xFF00AA00), true))
      << "a given tint first";

  EXPECT_EQ(hex(glass::pageColorOf(inside)),
            hex(AppTheme::effectiveTileFill(AppThemeKey::playfulCorporate, argb(0xFF7A3E9D))));
  // The glass backdrop is the pane's fill blended over the page colour, the one flat colour that
  // stands for the glass on that page.
  EXPECT_EQ(hex(glass::glassBackdropOf(inside)),
            hex(ui::alphaBlend(GlassStyle::of(inside).fill, glass::pageColorOf(inside))));
}

// An ink is given only when the colour and the given brightness disagree. White with dark gives
// black at alpha DE, 222 of 255 or about 87 %; where they agree the result is empty.
TEST(Glass, InkOnAColourOfTheOtherBrightness) {
  EXPECT_EQ(hex(*glass::inkOn(Qt::white, ui::Brightness::dark)), hex(argb(0xDE000000)));
  EXPECT_FALSE(glass::inkOn(Qt::white, ui::Brightness::light));
  EXPECT_EQ(hex(*glass::inkOn(argb(0xFF101010), ui::Brightness::light)), hex(Qt::white));
  EXPECT_FALSE(glass::inkOn(argb(0xFF101010), ui::Brightness::dark));
}

// GlassStripes of two colours under a glass pane: the pane shows them blurred.
class GlassStripes : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Bars are 4 px wide and start every 8 px, white at 0, 16, 32 and black at 8, 24, 40. The 4 px
    // between them are left unpainted and show the window's background.
    for (int x = 0; x < width(); x += 8) p.fillRect(x, 0, 4, height(), x % 16 ? Qt::black : Qt::white);
  }
};

struct ThemeRow {
  const char* name;
  AppThemeKey key;
};

TEST(GlassPane, AStadiumOfBlurredBackdropUnderTheStyleFillInALightAndADarkTheme) {
  for (const ThemeRow row :
       {ThemeRow{"light", AppThemeKey::standardLight}, ThemeRow{"dark", AppThemeKey::standardDark}}) {
    SCOPED_TRACE(row.name);
    ui::test_kit::UiEnvironment env;
    ui::test_kit::TestWindow window(QSize(300, 120), new GlassStripes);
    ui::Theme::provide(window.widget(), AppTheme::data(row.key));
    auto* pane = new LiquidGlass(std::nullopt, window.widget());
    pane->setGeometry(50, 40, 200, 40);
    pane->show();
    env.settle();
    const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
    // The picture goes into the working directory, one for each theme, for looking at; the test
    // does not compare it.
    shot.save(QStringLiteral("glass-pane-%1.png").arg(QLatin1String(row.name)));
    const GlassStyle style = pane->glassStyle();
    EXPECT_TRUE(style == GlassStyle::pane(ui::Theme::of(pane).colors.surface, false));
    EXPECT_EQ(pane->chromeGlass().front().rect.radius, ui::BorderRadius::circular(20))
        << "200 by 40: radius 20";
    // Inside: the stripes blur to a flat grey under the fill, so neighbouring
    // columns barely differ; outside they stay black and white.
    const int a = qGray(shot.pixel(150, 60)), b = qGray(shot.pixel(154, 60));
    EXPECT_LT(std::abs(a - b), 12) << "blurred under the glass";
    // Column 150 falls in a gap (150 % 16 = 6) and column 154 in a black bar (154 % 16 = 10). The
    // difference of 200 therefore also needs a light window background under both themes.
    EXPECT_GT(std::abs(qGray(shot.pixel(150, 10)) - qGray(shot.pixel(154, 10))), 200) << "sharp outside";
    // The corner of the 40 px tall stadium is outside it.
    EXPECT_EQ(shot.pixel(51, 41), shot.pixel(51, 10)) << "the corner shows the plain backdrop";
    // The radius is half the shorter side, 30 / 2 = 15, and is read without a settle, so it must
    // follow the size at once.
    pane->resize(30, 60);
    EXPECT_EQ(pane->chromeGlass().front().rect.radius, ui::BorderRadius::circular(15))
        << "30 by 60: radius 15";
  }
}

}  // namespace
