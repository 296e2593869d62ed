// The five themes: the colours and looks other views read from them, the
// colour rules of tiles and tile windows, the style extension and the
// painted backgrounds.
#include "theme/app_theme.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "ui/icons.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using app_theme::Hsl;
using ui::Brightness;

// fromRgba keeps the alpha byte. The QColor(QRgb) constructor ignores it and makes the colour
// opaque, so translucent values such as 0x1AFFFFFF have to come through here.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

// Colours compare as 0xAARRGGBB text, so a failure shows both values.
std::string hex(const QColor& color) {
  // An invalid QColor still gives an rgba() of opaque black, so it gets a word of its own. toUpper
  // also raises the prefix, so the text reads "0XFF..." and is comparable just with other hex()
  // results, not with a literal "0x...". The zero padding keeps eight digits for a low alpha such
  // as 0x0BFFFFFF.
  return color.isValid()
             ? QStringLiteral("0x%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper().toStdString()
             : "none";
}
// Integer literals pick this overload over the implicit conversion to QColor, which would drop the
// alpha: 0x73000000 would then read as 0xFF000000.
std::string hex(quint32 value) { return hex(argb(value)); }
// An empty optional reads the same as an invalid colour, so a "no colour" expectation is the word
// "none" in either case.
std::string hex(const std::optional<QColor>& color) { return color ? hex(*color) : "none"; }

// What one theme must give. The rows of kThemes fill it by position, and neighbouring quint32
// members would swap without a compile error, so a member added or moved here has to be added or
// moved in each row too.
struct ThemeRow {
  AppThemeKey key;
  // Not unique: both standard themes show "Standard".
  const char* label;
  bool dark;
  quint32 primary, onPrimary, surface;
  std::optional<quint32> background;  // none: the painted scene
  // tileBar is expected of both tileBarColor and solidBarColor.
  quint32 tileBody, tileBar;
  // None for a theme whose tiles have no edge line; the lookup must then read as "none".
  std::optional<quint32> tileEdge;
  const char* paper;
  quint32 action, onAction, toast, canvas;
  // Null for a theme without the style extension. It also decides whether the sheet shape exists
  // and whether popups get a SheetRimBorder.
  const GlimmerStyle* glimmer;
  bool frosted;  // dialogs and popup menus use the frosted outline
};

// Just the keys listed here are checked, so a new theme needs a row. The glimmer addresses are
// taken while globals are set up, so GlimmerStyle::dark() and light() must return references that
// outlive this table.
const ThemeRow kThemes[] = {
    {AppThemeKey::lucid, "Glassy Sea", true, 0xFFDAA227, 0xFF1A1505, 0xFF211C12, std::nullopt, 0xFF211C12,
     0xFF38301F, std::nullopt, "#2E2E36", 0xFFDAA227, 0xFF1A1505, 0xFF44586A, 0xFF44586A, nullptr, true},
    {AppThemeKey::cyberObsidian, "Cyber Obsidian", true, 0xFF52DEB1, 0xFF03150F, 0xFF131316, 0xFF09090B,
     0xFF131316, 0xFF0E0E11, 0xFF26262C, "#2E2E36", 0xFFDAA227, 0xFF1A1505, 0xFF17171B, 0xFF131316,
     &GlimmerStyle::dark(), false},
    {AppThemeKey::playfulCorporate, "Milky Way", false, 0xFF0A8562, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFF3F4F1,
     0xFFFFFFFF, 0xFFEAEBE7, 0xFFDFE0DC, "#FFFFFF", 0xFF0A8562, 0xFFFFFFFF, 0xFF17171B, 0xFFFFFFFF,
     &GlimmerStyle::light(), false},
    {AppThemeKey::standardDark, "Standard", true, 0xFF8AB4F8, 0xFF1A1505, 0xFF262626, 0xFF121212, 0xFF262626,
     0xFF383838, std::nullopt, "#2E2E36", 0xFF8AB4F8, 0xFF1A1505, 0xFF3A3B42, 0xFF262626, nullptr, false},
    {AppThemeKey::standardLight, "Standard", false, 0xFF1A73E8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFF1F3F4,
     0xFFFFFFFF, 0xFFE0E0E0, std::nullopt, "#FFFFFF", 0xFF1A73E8, 0xFFFFFFFF, 0xFF2B2C31, 0xFFFFFFFF, nullptr,
     false},
};

TEST(AppThemeTest, EveryThemeGivesItsColoursAndLooks) {
  for (const ThemeRow& row : kThemes) {
    // The key's name is added because the label alone would not tell the two "Standard" rows
    // apart.
    SCOPED_TRACE(row.label + std::string(" / ") + AppThemeKeyMeta::name(row.key).toStdString());
    const auto theme = AppTheme::data(row.key);
    // A reference into the theme, so the handle above must stay in scope for the rest of the loop
    // body.
    const auto& c = theme->colors;
    EXPECT_EQ(AppThemeKeyMeta::label(row.key), QString::fromUtf8(row.label));
    EXPECT_EQ(AppThemeKeyMeta::isDark(row.key), row.dark);
    EXPECT_EQ(theme->dark, row.dark);
    EXPECT_EQ(hex(c.primary), hex(row.primary));
    EXPECT_EQ(hex(c.onPrimary), hex(row.onPrimary));
    EXPECT_EQ(hex(c.surface), hex(row.surface));
    // The painted scene has no single colour, so for lucid both sides read "none".
    EXPECT_EQ(hex(AppTheme::backgroundColor(row.key)),
              row.background ? hex(*row.background) : std::string("none"));
    // nullopt stands for a tile that has no colour of its own.
    EXPECT_EQ(hex(AppTheme::tileBodyColor(row.key, std::nullopt)), hex(row.tileBody));
    EXPECT_EQ(hex(AppTheme::tileBarColor(row.key)), hex(row.tileBar));
    EXPECT_EQ(hex(AppTheme::solidBarColor(row.key)), hex(row.tileBar));
    EXPECT_EQ(hex(AppTheme::tileEdge(row.key)), row.tileEdge ? hex(*row.tileEdge) : std::string("none"));
    EXPECT_EQ(AppTheme::defaultSketchPaperHex(row.key), QString::fromUtf8(row.paper));
    EXPECT_EQ(hex(AppTheme::actionColor(*theme)), hex(row.action));
    EXPECT_EQ(hex(AppTheme::onActionColor(*theme)), hex(row.onAction));
    EXPECT_EQ(hex(theme->toast.background), hex(row.toast));
    EXPECT_EQ(hex(theme->canvas), hex(row.canvas));
    // Pages are transparent so the app backdrop shows through every one.
    EXPECT_EQ(theme->pageBackground.alpha(), 0);
    EXPECT_EQ(theme->fontFamily, QStringLiteral("Inter"));

    const GlimmerStyle* style = GlimmerStyle::of(*theme);
    // Compares presence before content: once this holds, a non-null style means a non-null
    // row.glimmer, and the dereference below is sound on both sides.
    ASSERT_EQ(style != nullptr, row.glimmer != nullptr);
    if (style) {
      // Compares by value, so a theme may carry its own copy of the style.
      EXPECT_TRUE(*style == *row.glimmer);
    }
    EXPECT_EQ(AppTheme::sheetShape(*theme) != nullptr, row.glimmer != nullptr);
    // dynamic_cast of a null pointer gives null, so a theme with no dialog shape counts as not
    // frosted instead of crashing.
    EXPECT_EQ(dynamic_cast<const FrostBorder*>(theme->dialog.shape.get()) != nullptr, row.frosted);
    EXPECT_EQ(dynamic_cast<const FrostBorder*>(theme->popupMenu.shape.get()) != nullptr, row.frosted);
    // The returned handle is a temporary that lives to the end of the expression. That is enough
    // here, since the raw pointer is just compared with null and not kept.
    EXPECT_EQ(dynamic_cast<const FrostBorder*>(AppTheme::popupShape(*theme, 12).get()) != nullptr,
              row.frosted);
    // Together with the check above this gives three outcomes: lucid popups are frosted, the two
    // glimmer themes get the sheet rim, and the standard themes have neither.
    EXPECT_EQ(dynamic_cast<const SheetRimBorder*>(AppTheme::popupShape(*theme, 12).get()) != nullptr,
              row.glimmer != nullptr);
    EXPECT_EQ(hex(theme->iconButton.icon), hex(row.dark ? 0xFFFFFFFF : 0xFF000000));
  }
}

TEST(AppThemeTest, ColourSchemesKeepTheirNamedRoles) {
  // auto copies the colours out, so they stay valid after the theme handle returned by data() is
  // gone.
  const auto light = AppTheme::data(AppThemeKey::standardLight)->colors;
  // 0xFF1A73E8 at 12 % over white.
  EXPECT_EQ(hex(light.secondaryContainer), hex(0xFFE3EEFC));
  EXPECT_EQ(hex(light.tertiaryContainer), hex(0xFFE3EEFC));
  EXPECT_EQ(hex(light.onSurface), hex(0xFF1F1F1F));
  EXPECT_EQ(hex(light.error), hex(0xFFB00020));

  const auto cyber = AppTheme::data(AppThemeKey::cyberObsidian)->colors;
  // The gold action colour, not a shade of this theme's green primary 0xFF52DEB1.
  EXPECT_EQ(hex(cyber.primaryContainer), hex(0xFFDAA227));
  EXPECT_EQ(hex(cyber.onPrimaryContainer), hex(0xFF1A1505));
  EXPECT_EQ(hex(cyber.secondaryContainer), hex(0xFF15342B));
  EXPECT_EQ(hex(cyber.onSurfaceVariant), hex(0xFF8E8E98));
  EXPECT_EQ(hex(cyber.outline), hex(0xFF3A3A42));
  // The scheme's background role is separate from the app backdrop: backgroundColor gives
  // 0xFF09090B for this same theme.
  EXPECT_EQ(hex(cyber.background), hex(0xFF121212));

  const auto milky = AppTheme::data(AppThemeKey::playfulCorporate)->colors;
  EXPECT_EQ(hex(milky.onSurface), hex(0xFF121316));
  EXPECT_EQ(hex(milky.onSecondaryContainer), hex(0xFF07402F));
  EXPECT_EQ(hex(milky.tertiary), hex(0xFF0A8562));
}

// One theme of each kind: lucid is frosted, cyberObsidian carries a GlimmerStyle, and
// standardLight has neither and so shows the plain shapes.
TEST(AppThemeTest, SharedLooksFollowFrostAndStyle) {
  const auto lucid = AppTheme::data(AppThemeKey::lucid);
  const auto cyber = AppTheme::data(AppThemeKey::cyberObsidian);
  const auto plain = AppTheme::data(AppThemeKey::standardLight);

  const auto* lucidDialog = dynamic_cast<const FrostBorder*>(lucid->dialog.shape.get());
  // Fatal, because the lines below dereference the cast result; the other shape casts in this test
  // are guarded the same way.
  ASSERT_NE(lucidDialog, nullptr);
  EXPECT_FALSE(lucidDialog->light());
  EXPECT_EQ(lucidDialog->radius(), ui::BorderRadius::circular(24));
  EXPECT_EQ(lucid->dialog.elevation, 10.0);
  // Alpha 0x73 is 115 of 255, black at about 45 %; the cyber shadow further down is 0x99, or 60 %.
  EXPECT_EQ(hex(lucid->dialog.shadow), hex(0x73000000));
  EXPECT_NE(dynamic_cast<const FrostBorder*>(lucid->textButton.shape.get()), nullptr);
  EXPECT_EQ(hex(lucid->textButton.background), hex(0x1AFFFFFF));

  const auto* cyberDialog = dynamic_cast<const ui::RoundedRectangleBorder*>(cyber->dialog.shape.get());
  ASSERT_NE(cyberDialog, nullptr);
  EXPECT_EQ(hex(cyberDialog->side().color), hex(0xFF26262C));
  EXPECT_EQ(cyber->dialog.elevation, 16.0);
  EXPECT_EQ(hex(cyber->dialog.shadow), hex(0x99000000));
  EXPECT_EQ(hex(cyber->dialog.background), hex(0xFF141418));
  const auto* sheet = dynamic_cast<const SheetRimBorder*>(cyber->bottomSheet.shape.get());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->radius(), ui::BorderRadius::top(28));
  EXPECT_EQ(hex(cyber->filledButton.background), hex(0xFFDAA227));
  EXPECT_EQ(hex(cyber->filledButton.foreground), hex(0xFF1A1505));
  EXPECT_EQ(cyber->text.titleLarge.weight, 700);
  EXPECT_EQ(hex(cyber->divider), hex(0xFF26262C));
  EXPECT_EQ(hex(cyber->toast.actionColor), hex(0xFFDAA227));

  const auto* plainDialog = dynamic_cast<const ui::RoundedRectangleBorder*>(plain->dialog.shape.get());
  ASSERT_NE(plainDialog, nullptr);
  // The shape is there but draws no outline, unlike the cyber dialog with its edge colour.
  EXPECT_EQ(plainDialog->side().style, ui::BorderStyle::None);
  // Elevation is optional: this theme leaves it unset, which is not the same as setting it to 0.
  EXPECT_FALSE(plain->dialog.elevation.has_value());
  EXPECT_EQ(plain->bottomSheet.shape, nullptr);
  // A light yellow instead of the blue primary, since the toast is dark (0xFF2B2C31) in the light
  // theme too.
  EXPECT_EQ(hex(plain->toast.actionColor), hex(0xFFFFD166));
  EXPECT_EQ(hex(plain->iconButton.overlay), hex(0x1A000000));
}

TEST(AppThemeTest, ReadableOnKeepsOnlyColoursThatReachTheRatio) {
  const QColor white = argb(0xFFFFFFFF);
  // These two ratios explain the two results after them: at 4.62 the green is kept, at 1.69 the
  // mint is given up for black at 87 %.
  EXPECT_NEAR(app_theme::contrastRatio(argb(0xFF0A8562), white), 4.62, 0.01);
  EXPECT_NEAR(app_theme::contrastRatio(argb(0xFF52DEB1), white), 1.69, 0.01);
  EXPECT_EQ(hex(AppTheme::readableOn(argb(0xFF0A8562), white)), hex(0xFF0A8562));
  EXPECT_EQ(hex(AppTheme::readableOn(argb(0xFF52DEB1), white)), hex(0xDD000000));
  // The two greys are only about 1.17:1 apart, and on a dark ground the fallback is white, not
  // black.
  EXPECT_EQ(hex(AppTheme::readableOn(argb(0xFF202020), argb(0xFF101010))), hex(0xFFFFFFFF));
}

TEST(AppThemeTest, ReadableInkKeepsInkThatReadsAndShadesTheRestUntilItDoes) {
  struct Case {
    const char* what;
    // The opaque colour the ink is drawn on.
    quint32 ink, under;
  };
  const Case cases[] = {
      {"translucent white on a blue glass", 0x99FFFFFF, 0xFF53748C},
      {"white on a mid olive, which black reads on better", 0xFFFFFFFF, 0xFF86876C},
      {"gold on a dark blue", 0xFFDAA227, 0xFF445759},
      {"a light grey on white", 0xFFC4C6CF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QColor got = AppTheme::readableInk(argb(c.ink), argb(c.under));
    // Ink that had to change comes back opaque, even from the 60 % white of the first case.
    EXPECT_EQ(got.alpha(), 255);
    // Black or white gives the highest contrast possible on a ground. On the olive, black reaches
    // about 5.7 and white about 3.7, so the white ink there has to end up dark.
    const double best = std::max(app_theme::contrastRatio(argb(c.under), QColor(Qt::black)),
                                 app_theme::contrastRatio(argb(c.under), QColor(Qt::white)));
    // Changed ink must reach 5, or the best there is: on a ground of luminance near 0.18 neither
    // black nor white gets past about 4.58. The bar for keeping ink is lower, as the 4.62 green
    // kept below shows. The 0.01 absorbs rounding to 8-bit channels.
    EXPECT_GE(app_theme::contrastRatio(got, argb(c.under)), std::min(5.0, best) - 0.01);
    // Hue means little in a near-grey, so it is checked for saturated ink alone. Here that is the
    // gold, at about 0.71; the light grey has about 0.10 and the whites 0.
    if (Hsl::of(argb(c.ink)).saturation > 0.2) {
      EXPECT_NEAR(Hsl::of(got).hue, Hsl::of(argb(c.ink)).hue, 2);
    }
  }
  // Ink that already reads is kept, opacity and all.
  EXPECT_EQ(hex(AppTheme::readableInk(argb(0xFF0A8562), argb(0xFFFFFFFF))), hex(0xFF0A8562));
  // At 80 % this white already reads well on near-black, so it is not flattened to opaque as
  // changed ink is.
  EXPECT_EQ(hex(AppTheme::readableInk(argb(0xCCFFFFFF), argb(0xFF101010))), hex(0xCCFFFFFF));
}

TEST(AppThemeTest, ReadableInkOfAnIconAsksThreeToOneWhereTextAsksFourAndAHalf) {
  // A mid grey on white reads at 3.5:1: enough for an icon, not for text.
  EXPECT_EQ(hex(AppTheme::readableInk(argb(0xFF888888), argb(0xFFFFFFFF), 3)), hex(0xFF888888));
  // The same grey without the third argument is judged as text: 3.5 falls short, and it is
  // darkened until it reaches 5.
  EXPECT_GE(
      app_theme::contrastRatio(AppTheme::readableInk(argb(0xFF888888), argb(0xFFFFFFFF)), argb(0xFFFFFFFF)),
      5 - 0.01);
  // White at 70 % on a teal glass reads at 2.9:1; made opaque it reads at 4.1:1, enough for an icon.
  const QColor teal = argb(0xFF41898A);
  EXPECT_EQ(hex(AppTheme::readableInk(argb(0xB3FFFFFF), teal, 3)), hex(0xFFFFFFFF));
  // As text, even opaque white fails at 4.1, so the result has to come from the dark side, where
  // black reaches about 5.2.
  EXPECT_GE(app_theme::contrastRatio(AppTheme::readableInk(argb(0xB3FFFFFF), teal), teal), 5 - 0.01);
}

TEST(AppThemeTest, TileColourRules) {
  struct Case {
    const char* what;
    // Computed while the table is built, so `what` is the one hint in a failure as to which call
    // gave the colour.
    QColor got;
    quint32 want;
  };
  // The two bar steps repeat body and bar pairs from kThemes: lucid's 0xFF211C12 with 0xFF38301F,
  // and standardLight's white with 0xFFE0E0E0. For the red lucid tile, the red channel is 0.42 ×
  // 255 + 0.58 × 42 ≈ 131, or 0x83, and green is 0.58 × 18 ≈ 10, or 0x0A.
  const Case cases[] = {
      {"bar step lightens a dark body", AppTheme::barStep(argb(0xFF211C12)), 0xFF38301F},
      {"bar step darkens white", AppTheme::barStep(argb(0xFFFFFFFF)), 0xFFE0E0E0},
      {"shade clamps at white", AppTheme::shade(argb(0xFFF0F0F0), 0.5), 0xFFFFFFFF},
      {"shade clamps at black", AppTheme::shade(argb(0xFF101010), -0.5), 0xFF000000},
      {"lucid tile without colour", AppTheme::effectiveTileFill(AppThemeKey::lucid, std::nullopt),
       0xFF2A1212},
      // Red at 42 % over 0xFF2A1212.
      {"lucid tile with colour", AppTheme::effectiveTileFill(AppThemeKey::lucid, argb(0xFFFF0000)),
       0xFF830A0A},
      {"other themes fill with the colour",
       AppTheme::effectiveTileFill(AppThemeKey::cyberObsidian, argb(0xFF336699)), 0xFF336699},
      {"ink on a light tile", AppTheme::onTileSurface(argb(0xFFFFF4C2)), 0xDD000000},
      {"ink on a dark tile", AppTheme::onTileSurface(argb(0xFF1E3A8A)), 0xFFFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.got), hex(c.want)) << c.what;
  // The cream has a luminance near 0.9, so (0.9 + 0.05)² is about 0.9, far above 0.15.
  EXPECT_TRUE(AppTheme::isLightTile(argb(0xFFFFF4C2)));
  EXPECT_FALSE(AppTheme::isLightTile(argb(0xFF808080)));  // (0.216 + 0.05)² is below 0.15
}

TEST(AppThemeTest, TileDecorations) {
  const auto cyber = AppTheme::tileDecoration(AppThemeKey::cyberObsidian, 24, std::nullopt);
  EXPECT_EQ(hex(cyber.color), hex(0xFF131316));
  ASSERT_TRUE(cyber.border.has_value());
  EXPECT_EQ(hex(cyber.border->color), hex(0xFF26262C));
  EXPECT_EQ(cyber.border->width, 1);
  EXPECT_EQ(cyber.radius, ui::BorderRadius::circular(24));

  const auto glass = AppTheme::tileDecoration(AppThemeKey::lucid, 24, std::nullopt);
  // Glass has no flat fill: the colour stays invalid and the gradient does the painting.
  EXPECT_FALSE(glass.color.isValid());
  ASSERT_TRUE(glass.gradient.has_value());
  const QGradientStops want = {
      {0, argb(0x2BFFFFFF)}, {0.4, argb(0x14FFFFFF)}, {0.75, argb(0x0BFFFFFF)}, {1, argb(0x1CFFFFFF)}};
  // Positions and colours must match exactly, with no tolerance; a changed stop in the theme has
  // to be changed here as well.
  EXPECT_EQ(glass.gradient->stops, want);
  EXPECT_EQ(glass.gradient->begin, QPointF(-1, -1));

  const QColor tint = argb(0xFF3366CC);
  const auto tinted = AppTheme::tileDecoration(AppThemeKey::lucid, 24, tint);
  // A coloured lucid tile is the shared glass tint at the same radius, so the two must not drift
  // apart.
  EXPECT_TRUE(tinted == AppTheme::glassTintDecoration(tint, ui::BorderRadius::circular(24)));
  ASSERT_TRUE(tinted.gradient.has_value());
  // White at 20 % over the tint, then at 50 %; the tint at 36, 32 and 42 %.
  EXPECT_EQ(hex(tinted.gradient->stops[0].second), hex(0x805C85D6));
  // 0.36 × 255 = 91.8 gives alpha 0x5C, and 0.42 × 255 = 107.1 gives 0x6B for the last stop; the
  // tint's own channels stay as they are.
  EXPECT_EQ(hex(tinted.gradient->stops[1].second), hex(0x5C3366CC));
  EXPECT_EQ(hex(tinted.gradient->stops[3].second), hex(0x6B3366CC));

  EXPECT_EQ(hex(AppTheme::tileDecoration(AppThemeKey::standardLight, 8, std::nullopt).color),
            hex(0xFFFFFFFF));
  EXPECT_EQ(hex(AppTheme::tileDecoration(AppThemeKey::standardDark, 8, tint).color), hex(tint.rgba()));
  // This theme has no tile edge, and a tile colour does not bring one in.
  EXPECT_FALSE(AppTheme::tileDecoration(AppThemeKey::standardDark, 8, tint).border.has_value());
}

TEST(OverdueRed, TakesTheFirstReadableCandidateElseTheBestContrast) {
  // A light surface: the first dark red already reaches 4.5.
  EXPECT_EQ(app_theme::overdueRed(QColor(0xFFFFFFFF)), QColor(0xFFB3261E));
  // A dark surface: the first light red.
  EXPECT_EQ(app_theme::overdueRed(QColor(0xFF101010)), QColor(0xFFFF7369));
  // A mid grey where no candidate reaches 4.5: the one with the most contrast of all six.
  const QColor grey(0xFF8A6A6A);
  // Dark reds lack contrast on this grey and so do light ones, so the choice falls through to the
  // comparison of all candidates.
  const QColor chosen = app_theme::overdueRed(grey);
  double best = 0;
  for (QRgb c : {0xFFB3261E, 0xFF8C1D18, 0xFF601410, 0xFFFF7369, 0xFFFF9E96, 0xFFFFDAD6}) {
    const double ratio = app_theme::contrastRatio(QColor(c), grey);
    // Guards the fixture: if a candidate reached 4.5, overdueRed could return it early and the
    // check after the loop would test the wrong branch.
    ASSERT_LT(ratio, 4.5) << "the fixture grey must leave every candidate short";
    best = std::max(best, ratio);
  }
  // Compares ratios rather than colours, so the test does not depend on which of two equal
  // candidates wins.
  EXPECT_DOUBLE_EQ(app_theme::contrastRatio(chosen, grey), best);
}

TEST(GlimmerStyleTest, ContrastShadeStopsAtTheRatioOrTheRangeEnd) {
  const QColor white = argb(0xFFFFFFFF);
  const QColor black = argb(0xFF000000);
  const QColor accent = GlimmerStyle::light().accentShade;
  // White behind the accent means the shade has to get darker to gain contrast.
  const QColor shaded = GlimmerStyle::contrastShade(accent, white, 3);
  EXPECT_GE(app_theme::contrastRatio(shaded, white), 3);
  // One step lighter would not have been enough: it stops at the first readable shade.
  const Hsl h = Hsl::of(shaded);
  // Goes back by one 0.02 lightness step and expects to miss the ratio, which shows the search did
  // not overshoot.
  EXPECT_LT(app_theme::contrastRatio(h.withLightness(h.lightness + 0.02).color(), white), 3);
  // Rounding each channel to 8 bits shifts the hue a little, hence the tolerance.
  EXPECT_NEAR(h.hue, Hsl::of(accent).hue, 1.5);

  // Already readable: unchanged.
  EXPECT_EQ(hex(GlimmerStyle::contrastShade(argb(0xFF0A8562), white, 4.5)), hex(0xFF0A8562));
  // Out of reach: the range end (red has lightness 0.5, 25 steps from either end).
  EXPECT_EQ(hex(GlimmerStyle::contrastShade(argb(0xFFFF0000), white, 30)), hex(0xFF000000));
  // A ratio of 30 can't be met, since black on white is 21, so the search runs to its end. On
  // black that end is white, which shows that the direction follows the background.
  EXPECT_EQ(hex(GlimmerStyle::contrastShade(argb(0xFFFF0000), black, 30)), hex(0xFFFFFFFF));
  // The opacity stays.
  EXPECT_EQ(GlimmerStyle::contrastShade(argb(0x80FF0000), white, 30).alpha(), 0x80);
}

TEST(GlimmerStyleTest, TintedMovesTheStyleOntoTheTile) {
  // The tile decides the brightness, not the receiver: a dark style on a white tile turns light,
  // and below a light style on navy turns dark.
  const GlimmerStyle onWhite = GlimmerStyle::dark().tinted(argb(0xFFFFFFFF));
  EXPECT_EQ(onWhite.brightness, Brightness::light);
  // 0.93 × 255 = 237.15, or 0xED in each channel.
  EXPECT_EQ(hex(onWhite.surface), hex(0xFFEDEDED));  // lightness 0.93
  EXPECT_EQ(hex(onWhite.background), hex(0xFFFFFFFF));
  // No saturation: the accent comes from the light style's shade.
  EXPECT_NEAR(Hsl::of(onWhite.accent).hue, Hsl::of(GlimmerStyle::light().accentShade).hue, 1.5);
  EXPECT_GE(app_theme::contrastRatio(onWhite.accent, onWhite.surface), 4.5);
  // The shade has a lower bar than the accent itself: 3 instead of 4.5.
  EXPECT_GE(app_theme::contrastRatio(onWhite.accentShade, onWhite.surface), 3);
  EXPECT_EQ(hex(onWhite.action), hex(GlimmerStyle::dark().action));  // the receiver's own
  EXPECT_EQ(hex(onWhite.text), hex(0xDD000000));
  // Taken from the light style because the result is light, whereas the action colour stays the
  // receiver's.
  EXPECT_EQ(hex(onWhite.amber), hex(GlimmerStyle::light().amber));
  EXPECT_EQ(onWhite.scrim.alpha(), 97);  // 38 %

  const QColor navy = argb(0xFF1E3A8A);
  const GlimmerStyle onNavy = GlimmerStyle::light().tinted(navy);
  EXPECT_EQ(onNavy.brightness, Brightness::dark);
  EXPECT_EQ(app_theme::estimateBrightness(onNavy.surface), Brightness::dark);
  EXPECT_GE(app_theme::contrastRatio(onNavy.accent, onNavy.surface), 4.5);
  // Navy has a hue of its own, so here the accent follows the tile rather than the stock shade
  // used on white.
  EXPECT_NEAR(Hsl::of(onNavy.accent).hue, Hsl::of(navy).hue, 1.5);
  EXPECT_EQ(hex(onNavy.scrim), hex(0x99000000));
  EXPECT_EQ(hex(onNavy.text), hex(0xFFFFFFFF));
  EXPECT_EQ(hex(onNavy.action), hex(GlimmerStyle::light().action));
}

TEST(GlimmerStyleTest, LabelAndSheet) {
  const ui::TextStyle label = GlimmerStyle::dark().label();
  EXPECT_EQ(label.family, QStringLiteral("JetBrainsMono"));
  EXPECT_EQ(label.pixelSize, 11.5);
  EXPECT_EQ(label.weight, 700);
  EXPECT_EQ(label.letterSpacing, 1.61);
  EXPECT_EQ(hex(label.color), hex(0xFF8E8E98));
  // A colour passed in replaces the default grey.
  EXPECT_EQ(hex(GlimmerStyle::dark().label(argb(0xFF52DEB1)).color), hex(0xFF52DEB1));

  const auto sheet = GlimmerStyle::light().sheet(ui::BorderRadius::circular(24));
  EXPECT_EQ(hex(sheet->side().color), hex(0xFFDFE0DC));
  // The rim must stand out on white, which is the surface of the light theme.
  EXPECT_GE(app_theme::contrastRatio(sheet->rim(), argb(0xFFFFFFFF)), 3);
}

TEST(AppThemeTest, TileWindowThemes) {
  const QColor cream = argb(0xFFFFF4C2);
  // Cream makes the window light. The accent passed in does not show up in primary, which is the
  // dark tile ink instead, while the tile colour becomes both surface and onPrimary.
  const auto light = AppTheme::tileWindowTheme(cream, argb(0xFF8AB4F8), false, &GlimmerStyle::light());
  EXPECT_FALSE(light->dark);
  EXPECT_EQ(hex(light->colors.primary), hex(0xDD000000));
  EXPECT_EQ(hex(light->colors.onPrimary), hex(cream.rgba()));
  EXPECT_EQ(hex(light->colors.surface), hex(cream.rgba()));
  EXPECT_EQ(hex(light->colors.onSurfaceVariant), hex(0xB3000000));
  EXPECT_EQ(hex(light->icon), hex(0xDD000000));
  EXPECT_EQ(hex(light->scrollbarThumb), hex(0x8C000000));
  const GlimmerStyle* style = GlimmerStyle::of(*light);
  ASSERT_NE(style, nullptr);
  // The style handed in is moved onto the tile, as tinted() does, so its background is the cream
  // and not the light style's own.
  EXPECT_EQ(hex(style->background), hex(cream.rgba()));

  const QColor wine = argb(0xFF5A1E2E);
  const auto darkAccent = AppTheme::tileWindowTheme(wine, argb(0xFF1A73E8), true, nullptr);
  EXPECT_TRUE(darkAccent->dark);
  EXPECT_EQ(hex(darkAccent->colors.primary), hex(0xFFDAA227));  // a dark accent gives way to gold
  EXPECT_EQ(hex(darkAccent->colors.surface), hex(wine.rgba()));
  // With no style passed in, the window theme carries none.
  EXPECT_EQ(GlimmerStyle::of(*darkAccent), nullptr);
  EXPECT_NE(dynamic_cast<const FrostBorder*>(darkAccent->dialog.shape.get()), nullptr);
  // On the same dark tile a light accent is readable and is kept, unlike the dark blue above.
  const auto lightAccent = AppTheme::tileWindowTheme(wine, argb(0xFF8AB4F8), false, nullptr);
  EXPECT_EQ(hex(lightAccent->colors.primary), hex(0xFF8AB4F8));
}

// A bare widget that fills itself with one theme's backdrop, so that a test can grab the pixels
// paintBackground really produces.
class BackgroundCanvas : public QWidget {
 public:
  explicit BackgroundCanvas(AppThemeKey key) : key_(key) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Passes the whole widget size, so the painted scene stretches to whatever window the test
    // opens.
    AppTheme::paintBackground(key_, painter, size());
  }

 private:
  AppThemeKey key_;
};

TEST(AppThemeTest, PaintedBackgrounds) {
  // Widgets need a running QApplication, so the environment is set up before the first window and,
  // as the outermost local, is torn down after the last.
  ui::test_kit::UiEnvironment env;
  {
    // The window owns the canvas it is given. The enclosing block closes this window before the
    // flat themes open theirs.
    ui::test_kit::TestWindow window(QSize(200, 400), new BackgroundCanvas(AppThemeKey::lucid));
    window.savePng(QStringLiteral("glassy_sea.png"));
    const QImage scene = window.grab();
    // Samples the centre column at the first, middle and last row; 399 is the last valid row of a
    // 400 pixel image.
    const QColor top = scene.pixelColor(100, 0);
    const QColor middle = scene.pixelColor(100, 200);
    const QColor bottom = scene.pixelColor(100, 399);
    // Deep water at the top, the green band in the middle, sand at the bottom.
    EXPECT_GT(top.blue(), top.red() + 30) << hex(top);
    // Compares areas of the scene with each other, and the channel checks use a margin of 30, so
    // small changes to the painting do not break the test.
    EXPECT_LT(top.lightness(), middle.lightness()) << hex(top) << " " << hex(middle);
    EXPECT_GT(middle.green(), middle.red() + 30) << hex(middle);
    EXPECT_GT(bottom.red(), bottom.blue() + 30) << hex(bottom);
  }
  // Both keys have a flat background in kThemes, which the dereference below relies on; lucid has
  // none and would not do here.
  for (const AppThemeKey key : {AppThemeKey::cyberObsidian, AppThemeKey::standardLight}) {
    ui::test_kit::TestWindow window(QSize(60, 40), new BackgroundCanvas(key));
    const QImage flat = window.grab();
    EXPECT_EQ(hex(flat.pixelColor(0, 0)), hex(*AppTheme::backgroundColor(key)));
    // The corner opposite (0, 0) in a 60 × 40 image: both matching shows the fill spans the full
    // size.
    EXPECT_EQ(hex(flat.pixelColor(59, 39)), hex(*AppTheme::backgroundColor(key)));
  }
}

}  // namespace
