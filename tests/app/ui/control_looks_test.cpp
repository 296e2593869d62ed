// Every basic control painted under each app theme, checked by pixel facts:
// the fill its style names where the style puts it, the padding before its
// ink, the state layer's opacity, its sizes. Each capture is kept as a PNG.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>

#include "theme/app_theme.h"
#include "ui/controls.h"
#include "ui/overlay.h"
#include "ui/popups.h"
#include "ui/test_kit/place.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace ui {
namespace {

using test_kit::TestWindow;

// QRgb holds its bytes as alpha, red, green, blue, so the text reads in that order: opaque red
// prints as #ffff0000. The zero padding to eight digits keeps the alpha of a transparent colour
// visible in a failure message.
std::string hex(QRgb c) { return QStringLiteral("#%1").arg(c, 8, 16, QLatin1Char('0')).toStdString(); }

::testing::AssertionResult near(QRgb actual, const QColor& expected, int tolerance = 2) {
  // An invalid QColor reads as opaque black here, so a style colour that may be unset has to go
  // through orRole first or the comparison is made against black.
  const QRgb e = expected.rgba();
  // The distance is that of the worst channel, not a sum. With the default tolerance of 2,
  // #ff102030 matches #ff122030 (red differs by 2) but not #ff132030.
  const int d = std::max({std::abs(qRed(actual) - qRed(e)), std::abs(qGreen(actual) - qGreen(e)),
                          std::abs(qBlue(actual) - qBlue(e)), std::abs(qAlpha(actual) - qAlpha(e))});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << hex(actual) << " is not " << hex(e);
}

// Only an unset colour gives way to the role. Qt::transparent is a valid colour, so a style that
// sets it keeps it and the role is not used.
QColor orRole(const QColor& set, const QColor& role) { return set.isValid() ? set : role; }

// Fills the window with an opaque colour of the theme so that translucent
// looks compose over a known ground.
class Ground : public QWidget {
 public:
  explicit Ground(QColor color) : color_(color) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

struct ThemeRow {
  // Serves both as the suffix of the test's name and as part of the PNG's file name, so it has to
  // be unique in the table and made of letters, digits and underscores, which is what GoogleTest
  // accepts.
  const char* name;
  AppThemeKey key;
};

// Some names differ from the keys: glassy_sea is the lucid theme and milky_way is
// playfulCorporate. A row added here runs every ControlLooks test once more, under that theme.
const ThemeRow kThemes[] = {
    {"glassy_sea", AppThemeKey::lucid},
    {"cyber_obsidian", AppThemeKey::cyberObsidian},
    {"milky_way", AppThemeKey::playfulCorporate},
    {"standard_dark", AppThemeKey::standardDark},
    {"standard_light", AppThemeKey::standardLight},
};

// The constructor installs the theme of the parameter and an opaque ground. A test then places
// controls at known window positions, takes a shot() and compares single pixels with colours
// worked out from the theme by over(). Widget sizes are used directly as image coordinates, so the
// arithmetic counts on one image pixel per logical pixel.
class ControlLooks : public ::testing::TestWithParam<ThemeRow> {
 protected:
  // The body runs once the members exist, so use() can already work on the window.
  ControlLooks() { use(AppTheme::data(GetParam().key)); }

  void use(std::shared_ptr<const Theme> theme) {
    theme_ = std::move(theme);
    Theme::provide(window.widget(), theme_);
    // rgb() drops the alpha, so the ground is opaque even where a theme's surface is translucent.
    // Without that, the colours over() predicts would depend on what lies behind the ground.
    ground_ = QColor(theme_->colors.surface.rgb());
    // Lowered so that it stays behind the controls, whatever the order they are placed in.
    place(window, new Ground(ground_), window.widget()->rect())->lower();
  }
  // A copy of the theme with `change` applied.
  void useChanged(const std::function<void(Theme&)>& change) {
    // The change is made on a copy, because theme_ shares its theme with other holders and is
    // const. The changes passed in leave colors.surface alone, so the ground keeps its colour.
    auto copy = std::make_shared<Theme>(*theme_);
    change(*copy);
    use(std::move(copy));
  }
  // The reference is good only while theme_ holds that theme. useChanged replaces it, so take
  // references after that call, as the tests do.
  const Theme& theme() const { return *theme_; }
  // What a pixel shows when `top` is painted on the ground. over(Qt::transparent) is therefore the
  // bare ground, which the tests use for "nothing was painted here".
  QColor over(const QColor& top) const { return alphaBlend(top, ground_); }

  QImage shot(const char* control) {
    // Settles first, so that pending layout and animation are done before the picture is taken.
    // Tests that open a popup or a toast rely on this and call nothing else to wait.
    env.settle();
    const QImage image = window.grab().convertToFormat(QImage::Format_ARGB32);
    // The name is made of the control and the theme, as in looks-filled-standard_dark.png. A
    // second shot under the same control name replaces the first, so for a button that is also
    // pressed the pressed picture remains. The result of the save is not checked.
    image.save(QStringLiteral("looks-%1-%2.png").arg(QLatin1String(control), QLatin1String(GetParam().name)));
    return image;
  }
  // The first column of `row` from `from` whose pixel is not `fill`.
  static int firstInk(const QImage& image, int from, int to, int y, const QColor& fill) {
    // Each column is searched over eleven rows, y - 5 to y + 5, because a letter may have no ink
    // on one given row. A channel has to differ by more than 40 to count, which leaves out faint
    // edge pixels. The band must lie inside the image.
    for (int x = from; x < to; ++x)
      for (int dy = -5; dy <= 5; ++dy)
        if (!near(image.pixel(x, y + dy), fill, 40)) return x;
    // With no ink the result is -1, which fails the lower bound the callers check.
    return -1;
  }

  // Declared before the window, so it is built first and destroyed last; the window lives entirely
  // inside it.
  test_kit::UiEnvironment env;
  TestWindow window{QSize(420, 260)};

 private:
  std::shared_ptr<const Theme> theme_;
  QColor ground_;
};

// Controls stand clear of the window's corner, where the resting pointer would hover them.
constexpr int kLeft = 40;

struct ButtonRow {
  const char* name;
  Button::Variant variant;
  // A pointer to member, so the table can name a style without having a theme; theme().*row.style
  // reads it from the theme under test.
  ButtonStyle Theme::*style;
};

TEST_P(ControlLooks, LabelButtonsFillTheirStyleColourAndKeepTheirPadding) {
  const ButtonRow rows[] = {{"filled", Button::Variant::Filled, &Theme::filledButton},
                            {"outlined", Button::Variant::Outlined, &Theme::outlinedButton},
                            {"text", Button::Variant::Text, &Theme::textButton}};
  for (const ButtonRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ButtonStyle& s = theme().*row.style;
    auto* b = place(window, new Button(row.variant, QStringLiteral("Save")), QPoint(20, 20));
    // The same font the button is expected to use: the style's own label font if it has one, else
    // the theme's labelLarge. The expected width is only right if both measure alike.
    const QFontMetricsF fm(s.label ? s.label->font() : theme().text.labelLarge.font());
    EXPECT_EQ(b->height(), int(s.height));
    // Rounded up so that the label is not cut: a text 33.4 wide with paddings of 24 gives 81.4, so
    // the button is 82 wide.
    EXPECT_EQ(b->width(),
              int(std::ceil(fm.horizontalAdvance(QStringLiteral("Save")) + 2 * s.horizontalPadding)));

    const bool filled = row.variant == Button::Variant::Filled;
    // Only the filled variant falls back to the primary colour. For the others an unset background
    // means no fill, and the next line then expects the bare ground.
    const QColor fill = filled ? orRole(s.background, theme().colors.primary) : s.background;
    const QColor ground = fill.isValid() ? over(fill) : over(Qt::transparent);
    const int pad = int(s.horizontalPadding);
    const int mid = 20 + b->height() / 2;
    QImage image = shot(row.name);
    // Halfway into the leading padding, where there is fill but no letter yet.
    EXPECT_TRUE(near(image.pixel(20 + pad / 2, mid), ground));
    // The search starts three pixels inside the button, since an outline on its left edge would
    // otherwise count as ink.
    const int ink = firstInk(image, 20 + 3, 20 + b->width(), mid, ground);
    // With a padding of 24 the first ink has to lie in columns 43 to 47: one pixel early for a
    // soft edge, up to three late for the space a glyph carries at its side.
    EXPECT_GE(ink, 20 + pad - 1) << "the label starts after the padding";
    EXPECT_LE(ink, 20 + pad + 3);
    if (row.variant == Button::Variant::Outlined) {
      const BorderSide side = s.side.value_or(BorderSide{theme().colors.outline, 1});
      // A side thinner than a pixel would be blended with the ground and not show its full colour,
      // so it is not checked.
      if (side.style != BorderStyle::None && side.width >= 1) {
        EXPECT_TRUE(near(image.pixel(20 + b->width() / 2, 20), over(side.color)))
            << "the outline on the top edge";
      }
    }

    // A press lays the state layer over the fill.
    auto finger = window.finger(1);
    // The finger stays down while the next shot is taken, since the state layer is looked for
    // during the press.
    finger.down(QPointF(20 + b->width() / 2.0, mid));
    image = shot(row.name);
    const QColor inkColor = filled ? orRole(s.foreground, theme().colors.onPrimary)
                                   : orRole(s.foreground, theme().colors.primary);
    // A style's own overlay colour wins; otherwise the layer is the ink at the style's stateLayer
    // opacity.
    const QColor layer = s.overlay.isValid() ? s.overlay : withOpacity(inkColor, s.stateLayer);
    // `ground` is already the fill composed over the window, so the layer is blended onto it
    // directly and not passed through over() again.
    EXPECT_TRUE(near(image.pixel(20 + pad / 2, mid), alphaBlend(layer, ground)));
    // The touch ends before its button is deleted, and the deletion clears the spot for the next
    // row.
    finger.cancel();
    delete b;
  }
}

TEST_P(ControlLooks, ButtonSizesAndPaddingFollowAChangedStyle) {
  useChanged([](Theme& t) {
    t.filledButton.horizontalPadding = 40;
    t.filledButton.height = 52;
    t.filledButton.background = QColor(0xFF, 0x00, 0x80);
  });
  auto* b = place(window, new Button(Button::Variant::Filled, QStringLiteral("Save")), QPoint(20, 20));
  EXPECT_EQ(b->height(), 52);
  const QImage image = shot("filled_changed");
  // Halfway into the new padding (20 + 40 / 2) and halfway down the new height (20 + 52 / 2).
  EXPECT_TRUE(near(image.pixel(40, 46), QColor(0xFF, 0x00, 0x80)));
  const int ink = firstInk(image, 23, 20 + b->width(), 46, QColor(0xFF, 0x00, 0x80));
  EXPECT_GE(ink, 20 + 40 - 1);
  EXPECT_LE(ink, 20 + 40 + 3);
}

TEST_P(ControlLooks, IconButtonIsSizedByItsStyleAndPressesInACircle) {
  const IconButtonStyle& s = theme().iconButton;
  auto* b = place(window, new Button(Button::Variant::Icon, {}, QStringLiteral("+")), QPoint(20, 20));
  const QSizeF padded(s.iconSize + s.padding.left() + s.padding.right(),
                      s.iconSize + s.padding.top() + s.padding.bottom());
  // The minimum applies to each direction by itself: an icon of 24 with paddings of 8 makes 40,
  // and a minimum of 48 raises that to 48.
  EXPECT_EQ(b->size(), padded.expandedTo(s.minimumSize).toSize());
  auto finger = window.finger(1);
  finger.down(QPointF(20 + b->width() / 2.0, 20 + b->height() / 2.0));
  const QImage image = shot("icon_button");
  // Three steps: the style's icon colour, then the theme's, then the onSurfaceVariant role.
  const QColor ink = orRole(s.icon, orRole(theme().icon, theme().colors.onSurfaceVariant));
  const QColor layer = s.overlay.isValid() ? s.overlay : withOpacity(ink, s.stateLayer);
  EXPECT_TRUE(near(image.pixel(20 + b->width() / 2, 20 + 3), over(layer))) << "inside the circle";
  if (s.circular) {
    // One pixel in from the corner of the button's box. In a box of 48 that point is about 32.5
    // from the centre, well beyond the circle's radius of 24.
    EXPECT_TRUE(near(image.pixel(21, 21), over(Qt::transparent))) << "outside the circle";
  }
  finger.cancel();
}

struct NamedLookRow {
  const char* name;
  ButtonLook ButtonLooks::*look;
};

// The ink's extent along a row (x) or a column (y) from `from` to `to`: first and one past the last pixel.
std::pair<int, int> inkSpan(const QImage& image, QPoint from, QPoint step, int count, const QColor& ink) {
  // Positions are counted in steps from `from`, not in image coordinates, so callers add the start
  // themselves. Ink at steps 14 to 33 gives {14, 34}, a length of 20; gaps in between are ignored,
  // and without a match both values are -1.
  int first = -1, last = -1;
  for (int i = 0; i < count; ++i) {
    const QPoint at = from + step * i;
    if (!near(image.pixel(at), ink, 40)) continue;
    if (first < 0) first = i;
    last = i + 1;
  }
  return {first, last};
}

// Each named look, given a fill and an ink, sizes and paints an icon button in the look's numbers:
// its size, the ground outside its inset, the rounding of its corner, where its icon stands and how
// large, and the state layer a press lays over the fill.
TEST_P(ControlLooks, NamedButtonLooksPaintTheirSizesInsetCornerIconAndStateLayer) {
  const NamedLookRow rows[] = {
      {"header_icon", &ButtonLooks::headerIcon},
      {"bar_chip", &ButtonLooks::barChip},
      {"bar_add", &ButtonLooks::barAdd},
      {"selection_action", &ButtonLooks::selectionAction},
      {"sheet_action", &ButtonLooks::sheetAction},
      {"sheet_action_compact", &ButtonLooks::sheetActionCompact},
      {"dialog_icon", &ButtonLooks::dialogIcon},
      {"panel_icon", &ButtonLooks::panelIcon},
      {"toolbar_icon", &ButtonLooks::toolbarIcon},
      {"row_pill", &ButtonLooks::rowPill},
      {"drawer_action", &ButtonLooks::drawerAction},
      {"drawer_text", &ButtonLooks::drawerText},
      {"panel_toggle", &ButtonLooks::panelToggle},
      {"tool_square", &ButtonLooks::toolSquare},
      {"card_tool", &ButtonLooks::cardTool},
      {"player_pill", &ButtonLooks::playerPill},
      {"pager_arrow", &ButtonLooks::pagerArrow},
  };
  // Opaque and far apart (red differs by 209), so a tolerance of 40 still tells the icon from the
  // fill.
  const QColor fill(0x2e, 0x7d, 0x32), ink(0xff, 0xd6, 0x00);
  constexpr int x0 = 20, y0 = 20;
  for (const NamedLookRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ButtonLook& look = theme().looks.*row.look;
    ButtonStyle style = look.style();
    style.background = fill;
    style.foreground = ink;
    auto* b = new Button(Button::Variant::Text, {});
    // Style and painter are set before place(), since the size is checked right after it and both
    // decide that size.
    b->setStyle(style);
    // Painting the whole box makes the ink as large as the icon's box, so its extent can be
    // measured; a real glyph would leave margins.
    b->setIconPainter([](QPainter& p, const QRectF& box, const QColor& color) { p.fillRect(box, color); });
    place(window, b, QPoint(x0, y0));

    const QMarginsF& in = look.inset;
    const double lead = look.horizontalPadding, end = look.endPadding.value_or(lead);
    // An icon of 20 with paddings of 8 needs 36, and a minWidth of 40 raises it to 40. The inset
    // is added outside this width, below.
    const double width = std::max(look.iconSize + lead + end, look.minWidth);
    EXPECT_EQ(b->size(), QSize(int(std::ceil(width + in.left() + in.right())),
                               int(std::ceil(look.height + in.top() + in.bottom()))));

    const QImage image = shot(row.name);
    const int mid = y0 + int(in.top() + look.height / 2);
    EXPECT_TRUE(near(image.pixel(x0 + int(in.left() + lead / 2), mid), over(fill))) << "the fill";
    if (in.left() >= 1) {
      EXPECT_TRUE(near(image.pixel(x0, mid), over(Qt::transparent))) << "outside the inset";
    }
    // A look without a radius is rounded as far as its shorter side allows. The half pixel belongs
    // to a shape painted half a pixel inside its box, which the icon arithmetic below counts on
    // too.
    const double radius = look.radius.value_or(std::min(look.height, width) / 2 - 0.5);
    const int left = x0 + int(in.left()), top = y0 + int(in.top());
    EXPECT_TRUE(near(image.pixel(left + 1, top + 1), over(Qt::transparent))) << "the rounded corner";
    // Just where the corner's curve has ended. The wider tolerance of 12 allows for the soft edge
    // that close to the top.
    EXPECT_TRUE(near(image.pixel(left + int(radius), top + 2), over(fill), 12))
        << "the top edge after the corner";

    // The icon stands centred between the paddings, as large as the look says.
    const double inner = width - 1 - lead - end;
    const double iconLeft = x0 + in.left() + 0.5 + lead + (inner - look.iconSize) / 2;
    const auto [across, acrossEnd] = inkSpan(image, QPoint(x0, mid), QPoint(1, 0), b->width(), over(ink));
    EXPECT_NEAR(x0 + across, iconLeft, 1.0);
    EXPECT_NEAR(acrossEnd - across, look.iconSize, 1.0);
    // The vertical measurement runs down the middle of the icon, so that it crosses the icon at
    // full height.
    const int column = int(iconLeft + look.iconSize / 2);
    const auto [down, downEnd] = inkSpan(image, QPoint(column, y0), QPoint(0, 1), b->height(), over(ink));
    EXPECT_NEAR(downEnd - down, look.iconSize, 1.0);
    // Both sides are measured from the button's top edge, so y0 does not appear.
    EXPECT_NEAR((down + downEnd) / 2.0, in.top() + look.height / 2, 1.0);

    auto finger = window.finger(1);
    finger.down(QPointF(x0 + b->width() / 2.0, mid));
    const QImage pressed = shot(row.name);
    // The layer is laid on the fill first and the result on the ground, the order in which they
    // are painted.
    EXPECT_TRUE(near(pressed.pixel(x0 + int(in.left() + lead / 2), mid),
                     over(alphaBlend(withOpacity(ink, look.stateLayer), fill))))
        << "the state layer over the fill";
    finger.cancel();
    delete b;
  }
}

TEST_P(ControlLooks, TogglesFillWithThePrimaryColourWhereTheirStyleDrawsThem) {
  const ToggleStyle& s = theme().toggle;
  auto* check = place(window, new Toggle(Toggle::Kind::CheckBox), QPoint(kLeft, 0));
  auto* on = place(window, new Toggle(Toggle::Kind::Switch), QPoint(kLeft, 50));
  // Left off on purpose: the lower switch shows the colours of the off state.
  place(window, new Toggle(Toggle::Kind::Switch), QPoint(kLeft, 100));
  auto* radio = place(window, new Toggle(Toggle::Kind::Radio), QPoint(kLeft, 150));
  check->setChecked(true);
  on->setChecked(true);
  radio->setChecked(true);
  EXPECT_EQ(check->height(), int(s.height));
  const QImage image = shot("toggles");
  const auto& c = theme().colors;

  // The check box: a square or a circle of the style's size, filled.
  const QPointF box(kLeft + s.leading + s.controlSize / 2, s.height / 2);
  const double half = s.checkBoxSize / 2;
  EXPECT_TRUE(near(image.pixel(int(box.x()), int(box.y() - half + 3)), over(c.primary)));
  // The top left corner of the box's bounding square tells the two shapes apart: filled for a
  // square, bare ground for a circle.
  const QPoint corner(int(box.x() - half), int(box.y() - half));
  if (theme().circularCheckBox) {
    EXPECT_TRUE(near(image.pixel(corner), over(Qt::transparent))) << "outside the round box";
  } else {
    EXPECT_TRUE(near(image.pixel(corner), over(c.primary), 40)) << "the corner of the square box";
  }

  // Switches: the thumb at the end its value puts it, in its colour.
  const double h = s.switchTrack.height();
  const double y = 50 + s.height / 2;
  EXPECT_TRUE(
      near(image.pixel(int(kLeft + s.leading + s.switchTrack.width() - h / 2), int(y)), over(c.onPrimary)));
  EXPECT_TRUE(near(image.pixel(int(kLeft + s.leading + 6), int(y)), over(c.primary)));
  const double y2 = 100 + s.height / 2;
  EXPECT_TRUE(near(image.pixel(int(kLeft + s.leading + h / 2), int(y2)), over(c.outline)));
  EXPECT_TRUE(
      near(image.pixel(int(kLeft + s.leading + s.switchTrack.width() - 6), int(y2)), over(c.surfaceVariant)));

  // The radio button: a dot, a gap, the ring.
  const QPointF centre(kLeft + s.leading + s.controlSize / 2, 150 + s.height / 2);
  EXPECT_TRUE(near(image.pixel(centre.toPoint()), over(c.primary)));
  // Halfway between the dot's edge and the ring's inner edge. A dot of radius 5 and a ring of
  // radius 10 drawn 2 wide give (5 + 10 - 1) / 2 = 7 from the centre.
  const double gap = (s.radioDot + s.radioRadius - s.strokeWidth / 2) / 2;
  EXPECT_TRUE(near(image.pixel(int(centre.x() + gap), int(centre.y())), over(Qt::transparent)));
}

TEST_P(ControlLooks, ACheckBoxIsSquareUnlessTheThemeAsksForCircles) {
  useChanged([](Theme& t) {
    t.circularCheckBox = false;
    t.toggle.checkBoxSize = 20;
  });
  const ToggleStyle& s = theme().toggle;
  place(window, new Toggle(Toggle::Kind::CheckBox), QPoint(kLeft, 0))->setChecked(true);
  const QImage image = shot("square_check_box");
  const QPointF box(kLeft + s.leading + s.controlSize / 2, s.height / 2);
  // A box of 20 reaches 10 from its centre, so this is its very corner, and 12 to the left, on the
  // next line, is two pixels outside.
  EXPECT_TRUE(near(image.pixel(int(box.x() - 10), int(box.y() - 10)), over(theme().colors.primary), 40));
  EXPECT_TRUE(near(image.pixel(int(box.x() - 12), int(box.y())), over(Qt::transparent))) << "outside the box";
}

TEST_P(ControlLooks, ChipSliderAndProgressDrawTheirStyleSizes) {
  const auto& c = theme().colors;
  auto* chip = place(window, new Chip(QStringLiteral("Filter")), QPoint(10, 10));
  chip->setSelected(true);
  // The hint is taken after the selection, so that it belongs to the state that is painted.
  chip->resize(chip->sizeHint());
  EXPECT_EQ(chip->height(), int(theme().chip.height));
  auto* slider = place(window, new Slider, QPoint(10, 60), QSize(220, 40));
  slider->setValue(0.5);
  auto* bar = place(window, new ProgressIndicator(ProgressIndicator::Shape::Linear), QPoint(10, 120));
  bar->setValue(0.5);
  EXPECT_EQ(bar->size(), QSizeF(theme().progress.linearWidth, theme().progress.linearThickness).toSize());
  const QImage image = shot("chip_slider_progress");

  EXPECT_TRUE(near(image.pixel(10 + int(theme().chip.horizontalPadding) / 2, 10 + chip->height() / 2),
                   over(c.primaryContainer)));
  const SliderStyle& s = theme().slider;
  // With an inset of 10 the track is 200 long: the sample at 0.2 falls on column 60 and the one at
  // 0.85 on column 190, clear of a thumb standing at 120.
  const double track = 220 - 2 * s.inset;
  EXPECT_TRUE(near(image.pixel(int(10 + s.inset + track * 0.2), 80), over(c.primary)));
  EXPECT_TRUE(near(image.pixel(int(10 + s.inset + track * 0.85), 80), over(c.surfaceVariant)));
  EXPECT_TRUE(
      near(image.pixel(int(10 + s.inset + track / 2), int(80 - s.thumbRadius - 2)), over(Qt::transparent)))
      << "just above the thumb";
  const int middle = 120 + bar->height() / 2;
  // The samples at 50 and 150 fit a bar that is wider than 150 and narrower than 300, so that its
  // half lies between them.
  EXPECT_TRUE(near(image.pixel(10 + 50, middle), over(c.primary)));
  EXPECT_TRUE(near(image.pixel(10 + 150, middle), over(orRole(theme().progress.track, c.surfaceVariant))));
}

PopupCard* openCard(QWidget* anchor) {
  // The last entry is the one on top. The result is null both without an entry and when that entry
  // holds no card, hence the ASSERT_NE after each call.
  const auto entries = Overlay::of(anchor).entries();
  return entries.empty() ? nullptr
                         : ui::test_kit::childrenOfType<PopupCard>(entries.back()->widget()).value(0);
}

// The three popups open one after another from the same anchor, and each is closed before the
// next, since openCard looks only at the top entry.
TEST_P(ControlLooks, MenuDialogAndSheetFillWithTheirSurfaceStyles) {
  auto* anchor = place(window, new Button(Button::Variant::Text, QStringLiteral("More")), QPoint(10, 10));
  const auto fillOf = [&](const SurfaceStyle& s) {
    return orRole(s.background, theme().colors.surfaceContainer);
  };

  RouteFuture menu = showMenu(anchor, {QStringLiteral("Rename"), QStringLiteral("Delete")});
  PopupCard* card = openCard(anchor);
  ASSERT_NE(card, nullptr);
  const SurfaceStyle& m = theme().popupMenu;
  // Two rows of the text button's height between the paddings: 2 * 40 + 8 + 8 = 96.
  EXPECT_EQ(card->height(),
            int(std::ceil(2 * theme().textButton.height + m.padding.top() + m.padding.bottom())));
  EXPECT_GE(card->width(), int(m.width));
  QImage image = shot("menu");
  EXPECT_TRUE(near(image.pixel(card->geometry().center().x(), card->y() + 2), over(fillOf(m))));
  card->close();

  RouteFuture dialog = showDialog(anchor, QStringLiteral("Discard?"), QStringLiteral("The draft goes."),
                                  {QStringLiteral("Cancel"), QStringLiteral("Discard")});
  card = openCard(anchor);
  ASSERT_NE(card, nullptr);
  const SurfaceStyle& d = theme().dialog;
  image = shot("dialog");
  // A dialog and a sheet have the scrim between the window and their card, so a translucent card
  // shows the darkened ground through it. The menu above is compared with the plain ground.
  const QColor shaded = alphaBlend(theme().colors.scrim, over(Qt::transparent));
  EXPECT_TRUE(near(image.pixel(card->geometry().center().x(), card->y() + 3), alphaBlend(fillOf(d), shaded)));
  const auto buttons = ui::test_kit::childrenOfType<Button>(card);
  ASSERT_EQ(buttons.size(), 2);
  // QRect::right() is the last column inside the rectangle, so one is added to get the edge; the
  // same holds for bottom().
  EXPECT_EQ(buttons[1]->geometry().right() + 1, card->width() - int(d.padding.right()));
  EXPECT_EQ(buttons[1]->geometry().bottom() + 1, card->height() - int(d.padding.bottom()));
  card->close();

  auto* content = new QWidget;
  RouteFuture sheet = showSheet(anchor, content, SheetSide::Bottom);
  card = openCard(anchor);
  ASSERT_NE(card, nullptr);
  const SurfaceStyle& b = theme().bottomSheet;
  image = shot("sheet");
  EXPECT_EQ(content->geometry().topLeft(), QPoint(int(b.padding.left()), int(b.padding.top())));
  EXPECT_TRUE(near(image.pixel(card->geometry().center().x(), card->y() + 3), alphaBlend(fillOf(b), shaded)));
  card->close();
}

TEST_P(ControlLooks, TextFieldPlacesItsEditorInsideItsPaddingAndDrawsItsOutline) {
  const InputStyle& s = theme().input;
  auto* field = place(window, new TextField(QStringLiteral("Title")), QPoint(10, 10), QSize(280, 0));
  // Placed with no height and then given its own, so the height checked next is the field's hint.
  field->resize(280, field->sizeHint().height());
  EXPECT_EQ(field->height(), int(s.fieldHeight));
  const QImage image = shot("text_field");
  EXPECT_EQ(field->editor()->geometry(), QRectF(field->rect()).marginsRemoved(s.fieldPadding).toRect());
  EXPECT_TRUE(near(image.pixel(10 + 140, 10), over(theme().colors.outline)));
}

TEST_P(ControlLooks, ToastFloatsItsInsetAboveTheBottomInItsStyleColour) {
  const ToastStyle& s = theme().toast;
  // The messenger covers the window from its origin, so the toast's geometry can be used as image
  // coordinates as it stands.
  auto* messenger = place(window, new ToastMessenger, QPoint(0, 0), window.widget()->size());
  Toast toast;
  toast.content = ToastContent::plain(QStringLiteral("Link copied"));
  toast.action = ToastAction{QStringLiteral("Undo"), {}};
  messenger->showToast(toast);
  // The shot comes before currentView(), because it also lets the toast settle into its place.
  const QImage image = shot("toast");
  ToastView* view = messenger->currentView();
  ASSERT_NE(view, nullptr);
  const QRect r = view->geometry();
  // A floating toast keeps its style's inset on three sides; otherwise it lies flush with the left
  // and bottom edges.
  if (s.floating) {
    EXPECT_EQ(r.left(), int(s.inset.left()));
    EXPECT_EQ(messenger->height() - r.bottom() - 1, int(s.inset.bottom()));
    EXPECT_EQ(messenger->width() - r.right() - 1, int(s.inset.right()));
  } else {
    EXPECT_EQ(r.left(), 0);
    EXPECT_EQ(r.bottom(), messenger->height() - 1);
  }
  EXPECT_GE(r.height(), int(s.minHeight));
  const QColor fill = orRole(s.background, theme().colors.inverseSurface);
  EXPECT_TRUE(near(image.pixel(r.left() + int(s.padding.left()) / 2, r.center().y()), over(fill)));
  const int ink = firstInk(image, r.left() + 2, r.right(), r.center().y(), over(fill));
  EXPECT_GE(ink, r.left() + int(s.padding.left()) - 1) << "the text starts after the padding";
  EXPECT_LE(ink, r.left() + int(s.padding.left()) + 3);
}

INSTANTIATE_TEST_SUITE_P(AppThemes, ControlLooks, ::testing::ValuesIn(kThemes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ui
