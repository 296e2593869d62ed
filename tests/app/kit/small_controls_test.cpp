// Small controls: the last tap's 2 s window, the pop-out's origin and timing,
// the hold-drag threshold on net movement, and bar chips and the add button
// drawn in their colours inside and outside a glass bar, taking new labels and states, and still images
// showing the first frame of an animation through one cache entry per source.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include "kit/glass.h"
#include "kit/glass_buttons.h"
#include "kit/pop_out.h"
#include "kit/still_image.h"
#include "theme/app_theme.h"
#include "ui/controls.h"
#include "ui/frame_scheduler.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::test_kit::hex;

// The last tap and the animation switch are static and would carry over into the next test. The
// destructor puts them back even when an ASSERT leaves a test early.
class SmallControlsTest : public ::testing::Test {
 protected:
  SmallControlsTest() {
    LastTap::resetForTests();
    ui::Theme::provide(window.widget(), AppTheme::data(AppThemeKey::standardLight));
  }
  ~SmallControlsTest() override {
    LastTap::resetForTests();
    PopOutEffect::animationsDisabled = false;
  }
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(400, 300)};
};

TEST_F(SmallControlsTest, TheLastTapIsRecentForTwoSeconds) {
  LastTap::install();
  // A second install must not fail or disturb the first, so code that needs the last tap can call
  // it without asking.
  LastTap::install();  // once per process
  EXPECT_FALSE(LastTap::recent()) << "before any press";
  window.click({120, 80});
  // The tap is kept in global coordinates, so a widget in any place can map it into its own.
  const QPointF global = window.widget()->mapToGlobal(QPointF(120, 80));
  env.clock().advance(1500);
  ASSERT_TRUE(LastTap::recent());
  EXPECT_EQ(*LastTap::recent(), global);
  // 1500 + 499 = 1999 ms still counts as recent. One more makes 2000, which does not, so the limit
  // itself is outside the window.
  env.clock().advance(499);
  EXPECT_TRUE(LastTap::recent());
  env.clock().advance(1);
  EXPECT_FALSE(LastTap::recent()) << "2 s or more: none";
}

// The origin runs from -1 to 1 on both axes, with (0, 0) at the centre. The press at (100, 50) is
// (50, 0) within the panel, giving 2 * 50 / 200 - 1 = -0.5 and 2 * 0 / 100 - 1 = -1, a point on
// the top edge.
TEST_F(SmallControlsTest, APopOutGrowsFromTheLastPressOrItsBottomCentre) {
  LastTap::install();
  window.click({100, 50});
  auto* panel = new PopOut(new QWidget, window.widget());
  panel->setGeometry(50, 50, 200, 100);
  panel->show();
  env.pump(16);
  EXPECT_EQ(panel->origin(), QPointF(-0.5, -1)) << "(2x / w - 1, 2y / h - 1) of the press at (50, 0)";
  EXPECT_NEAR(panel->scale(), 0.04, 0.02);
  // 45 % of 320 ms is 144. The opacity is done by then, while the scale goes on growing until the
  // animation ends.
  env.pump(144 - 16);
  EXPECT_NEAR(panel->opacity(), 1, 0.05) << "fully opaque after 45 % of 320 ms";
  env.settle();
  EXPECT_EQ(panel->scale(), 1);

  struct Row {
    const char* name;
    qint64 waitMs;
    QSize size;
  };
  // The press is too old in one row and the panel has no width in the other, where 2x / w would
  // divide by zero. Both fall back to (0, 1).
  for (const Row& row :
       {Row{"3 s after the press", 3000, QSize(200, 100)}, Row{"0 px wide", 0, QSize(0, 100)}}) {
    SCOPED_TRACE(row.name);
    // Pressed anew in each round, so in the 0 px row the tap is recent and only the width can
    // cause the fallback.
    window.click({100, 50});
    env.clock().advance(row.waitMs);
    auto* other = new PopOut(new QWidget, window.widget());
    other->setGeometry(QRect(QPoint(50, 50), row.size));
    other->show();
    env.pump(16);
    EXPECT_EQ(other->origin(), QPointF(0, 1)) << "the bottom centre";
    delete other;
  }
}

// The flag does not skip the start: the panel is still small when shown and takes its full size on
// the first frame. After that no further frame may be booked.
TEST_F(SmallControlsTest, WithAnimationsDisabledAPopOutJumpsToFullSize) {
  PopOutEffect::animationsDisabled = true;
  auto* panel = new PopOut(new QWidget, window.widget());
  panel->setGeometry(0, 0, 100, 100);
  panel->show();
  EXPECT_LT(panel->scale(), 1);
  env.pump(16);
  EXPECT_EQ(panel->scale(), 1);
  EXPECT_EQ(panel->opacity(), 1);
  EXPECT_FALSE(ui::FrameScheduler::hasScheduledFrame()) << "no animation runs";
}

// A panel grown in place keeps its geometry and its input while it grows, is drawn scaled and faded
// meanwhile, and is drawn plainly once grown.
TEST_F(SmallControlsTest, APanelGrownInPlaceTakesClicksWhileItGrows) {
  LastTap::install();
  window.click({60, 60});
  auto* panel = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Panel"), {}, window.widget());
  int clicks = 0;
  panel->onPressed = [&] { ++clicks; };
  panel->setGeometry(200, 150, 160, 100);
  panel->show();
  PopOutEffect* effect = PopOutEffect::grow(panel);
  const QImage before = window.grab();
  // (280, 200) is the centre of the panel, 80 and 50 px in from its corner at (200, 150). The shot
  // is taken before any frame is pumped and gives the colour of the bare ground there.
  const QRgb under = before.pixel(280, 200);
  env.pump(16);
  // The press is at (-140, -90) seen from the panel, so the origin is 2 * -140 / 160 - 1 = -2.75
  // and 2 * -90 / 100 - 1 = -2.8. It is not clamped to the panel's edges.
  EXPECT_EQ(effect->origin(), QPointF(-2.75, -2.8)) << "the press lies outside the panel, up and left";
  env.pump(64);
  ASSERT_FALSE(effect->grown());
  // Small enough here that the panel, drawn towards the press, leaves its own centre uncovered.
  EXPECT_GT(effect->scale(), 0.04);
  // At a scale of 0.7 the panel's right edge would be drawn at 60 + 0.7 * (360 - 60) = 270, short
  // of the centre at 280. Any smaller scale leaves the centre bare too.
  EXPECT_LT(effect->scale(), 0.7);
  EXPECT_EQ(panel->geometry(), QRect(200, 150, 160, 100)) << "it grows in how it is drawn, not in place";
  EXPECT_TRUE(panel->isVisible());
  // This point is inside the panel's geometry but outside what is drawn at this moment. The click
  // counts because input goes by the geometry, which the effect does not touch.
  window.click({340, 240});
  EXPECT_EQ(clicks, 1) << "a click while it grows lands";
  const QImage growing = window.grab();
  env.settle();
  EXPECT_TRUE(effect->grown());
  EXPECT_FALSE(effect->isEnabled()) << "grown: drawn with no offscreen pass";
  const QImage grown = window.grab();
  EXPECT_EQ(growing.pixel(280, 200), under) << "while it grows from the press, its centre is not drawn yet";
  EXPECT_NE(grown.pixel(280, 200), under) << "grown, it is";
}

// The gate adds up the moves and measures the length of the sum, not the path: 12 right and 12
// back is 24 px of path but 0 of net travel. The limit is strict, so exactly 18 does not count
// while 13 and 13, about 18.4, does.
TEST(HoldDragGate, MovedOnlyPastEighteenPixelsOfNetTravel) {
  struct Row {
    const char* name;
    std::vector<QPointF> moves;
    bool moved;
  };
  const Row rows[] = {
      {"12 right and 12 back", {{12, 0}, {-12, 0}}, false},
      {"13 right and 13 down (18.4)", {{13, 0}, {0, 13}}, true},
      {"exactly 18", {{18, 0}}, false},
      {"far, then back: once moved it stays", {{30, 0}, {-30, 0}}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HoldDragGate gate;
    gate.start();
    // Each entry is a step from the point before, not a position.
    for (const QPointF& d : row.moves) gate.move(d);
    EXPECT_EQ(gate.moved(), row.moved);
    // Moved stays set once the limit is passed, even if the pointer returns, so only start()
    // clears it.
    gate.start();
    EXPECT_FALSE(gate.moved()) << "a new hold starts afresh";
  }
}

TEST_F(SmallControlsTest, BarChipsTakeTheirColoursAndGoClearInsideAGlassBar) {
  const auto& c = ui::Theme::of(window.widget()).colors;
  auto* plain = new BarChipButton(QStringLiteral("Aa"), QStringLiteral("Text"), false, window.widget());
  plain->setGeometry(20, 20, 60, 34);
  auto* active = new BarChipButton(QStringLiteral("B"), QStringLiteral("Bold"), true, window.widget());
  // Given colours that are plainly not the theme's, so the checks below can tell whether an active
  // chip let them through.
  active->fill = Qt::red;
  active->ink = Qt::green;
  active->setGeometry(100, 20, 60, 34);
  auto* bar = new QWidget(window.widget());
  GlassBarScope::mark(bar);
  bar->setGeometry(0, 100, 400, 60);
  // The chip's parent is the marked bar, which is how it comes to stand inside a glass bar. The
  // plain chip has the same settings but sits directly in the window.
  auto* inBar = new BarChipButton(QStringLiteral("I"), QStringLiteral("Italic"), false, bar);
  inBar->setGeometry(20, 13, 60, 34);
  auto* add = new BarAddButton(QStringLiteral("Add"), window.widget());
  add->setGeometry(20, 200, 40, 40);
  // The casts give the braced list one element type, which the loop needs to deduce it.
  for (QWidget* w : {static_cast<QWidget*>(plain), static_cast<QWidget*>(active), bar,
                     static_cast<QWidget*>(inBar), static_cast<QWidget*>(add)})
    w->show();
  EXPECT_EQ(plain->sizeHint().height(), 34);
  EXPECT_GE(plain->sizeHint().width(), 36);
  EXPECT_EQ(hex(plain->fillColor()), hex(ui::atOpacity(c.onSurface, 0.07)));
  EXPECT_EQ(hex(plain->borderColor()), hex(ui::atOpacity(c.onSurface, 0.10)));
  EXPECT_EQ(hex(active->fillColor()), hex(ui::atOpacity(c.primary, 0.18))) << "active ignores its overrides";
  EXPECT_EQ(hex(active->inkColor()), hex(c.primary));
  // Inside the bar both fill and border are fully transparent, so the bar's own surface shows
  // through.
  EXPECT_EQ(inBar->fillColor().alpha(), 0);
  EXPECT_EQ(inBar->borderColor().alpha(), 0);
  env.settle();
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  // The picture is written to the working directory for looking at. No check depends on it.
  shot.save(QStringLiteral("bar-chips.png"));
  const QColor ground = shot.pixelColor(5, 5);
  // This is 4 px in from the chip's left edge at half its height: past the border and short of the
  // label. The fill is translucent, so the pixel must equal the fill blended over the ground.
  EXPECT_EQ(hex(shot.pixelColor(24, 37)), hex(ui::alphaBlend(plain->fillColor(), ground)));
  EXPECT_EQ(hex(shot.pixelColor(104, 37)), hex(ui::alphaBlend(active->fillColor(), ground)));
  // 8 px in and 12 down, clear of the sign in the middle. It is compared with the action colour
  // directly, without blending.
  EXPECT_EQ(hex(shot.pixelColor(28, 212)), hex(AppTheme::actionColor(ui::Theme::of(add))))
      << "the add button's fill";
}

// The width follows the label, and the ink follows the active state in both directions, without
// building a new chip. Setting size overrides the measured hint altogether.
TEST_F(SmallControlsTest, ABarChipTakesANewLabelAndStateAndKeepsASizeOfItsOwn) {
  const auto& c = ui::Theme::of(window.widget()).colors;
  auto* chip = new BarChipButton(QStringLiteral("100%"), QStringLiteral("Zoom"), false, window.widget());
  const int shortWidth = chip->sizeHint().width();
  chip->setLabel(QStringLiteral("100% and more"));
  EXPECT_GT(chip->sizeHint().width(), shortWidth) << "a longer label asks for more room";
  chip->setActive(true);
  EXPECT_TRUE(chip->isActive());
  EXPECT_EQ(hex(chip->inkColor()), hex(c.primary));
  chip->setActive(false);
  EXPECT_EQ(hex(chip->inkColor()), hex(c.onSurface));
  chip->size = QSize(40, 36);
  EXPECT_EQ(chip->sizeHint(), QSize(40, 36)) << "a size of its own whatever the label";
  // One call sets both the tooltip and the accessible name, so a screen reader hears the same
  // words as the tooltip shows.
  chip->setTip(QStringLiteral("Zoom (locked)"));
  EXPECT_EQ(chip->toolTip(), "Zoom (locked)");
  EXPECT_EQ(chip->accessibleName(), "Zoom (locked)");
}

// The look is worked out when asked for, from whether onPressed is set, so giving the button an
// action changes its colour with no further call. An empty function is enough.
TEST_F(SmallControlsTest, AnIslandButtonWithoutAnActionDrawsDimmed) {
  const ui::Theme& theme = ui::Theme::of(window.widget());
  IslandButton button(QStringLiteral("x"), QColor(Qt::red), window.widget());
  EXPECT_EQ(button.sizeHint(), QSize(36, 36));
  EXPECT_EQ(hex(button.look().foreground), hex(ui::withOpacity(Qt::red, theme.disabledOpacity)));
  button.onPressed = [] {};
  EXPECT_EQ(hex(button.look().foreground), hex(QColor(Qt::red))) << "an action lights it";
}

// A 1 x 1 GIF of two frames: red, then blue.
QByteArray twoFrameGif() {
  // Unsigned, because 0xFF in a braced list would not fit a signed char.
  const unsigned char bytes[] = {
      'G',  'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0, 0x80, 0, 0,  // screen, a global table of two colours
      0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,                          // red, blue
      0x21, 0xF9, 4,    0x00, 10,   0,    0, 0,                    // 100 ms
      0x2C, 0,    0,    0,    0,    1,    0, 1, 0, 0, 2,    2, 0x44, 0x01, 0,        // frame 1: index 0
      0x21, 0xF9, 4,    0x00, 10,   0,    0, 0,                                      //
      0x2C, 0,    0,    0,    0,    1,    0, 1, 0, 0, 2,    2, 0x4C, 0x01, 0, 0x3B,  // frame 2: index 1
  };
  // The length is passed because the data contains zero bytes, which would otherwise end it early.
  // QByteArray copies the bytes, so the result outlives the local array.
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Two sources are equal when their keys are, here the second argument. The third holds the same
// bytes under another key and therefore counts as different and gets an entry of its own.
TEST(StillImage, AnAnimationShowsItsFirstFrameThroughOneCacheEntry) {
  const QByteArray gif = twoFrameGif();
  {
    QBuffer buffer;
    buffer.setData(gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ASSERT_GE(reader.imageCount(), 2) << "the fixture is animated";
    // The first read steps past the red frame, so the next one must give the blue. Without a
    // differing second frame, the check for red below would prove little.
    reader.read();
    ASSERT_EQ(hex(reader.read().pixelColor(0, 0)), hex(QColor(Qt::blue)));
  }
  StillImage::clearCache();
  const StillImage a(ImageSource::bytes(gif, QStringLiteral("avatar:ada")));
  const StillImage b(ImageSource::bytes(gif, QStringLiteral("avatar:ada")));
  const StillImage other(ImageSource::bytes(gif, QStringLiteral("avatar:alan")));
  EXPECT_TRUE(a == b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_FALSE(a == other);
  EXPECT_NE(qHash(a), qHash(a.inner().key())) << "the hash combines the type with the source";

  // The counter runs for the whole process, so the test looks at the difference from here and not
  // at the value.
  const int before = StillImage::decodes();
  const StillImage::Frame first = a.cached();
  EXPECT_EQ(hex(first.image.pixelColor(0, 0)), hex(QColor(Qt::red)));
  EXPECT_EQ(hex(b.cached().image.pixelColor(0, 0)), hex(QColor(Qt::red)));
  EXPECT_EQ(StillImage::decodes() - before, 1) << "equal sources share one entry";
  // Decoded again although the bytes are the same, because the cache goes by the key.
  other.cached();
  EXPECT_EQ(StillImage::decodes() - before, 2);
}

// A file's key is its path after "file:". A source that cannot be decoded gives a null image
// together with the reader's message, so callers can tell a failure from a picture.
TEST(StillImage, AFileIsReadAndABrokenSourceGivesTheReadersErrorAndIsNotKept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("thumb.png"));
  // Width and height differ, so a swapped size would be noticed. QTemporaryDir removes the file
  // again when the test ends.
  QImage green(4, 3, QImage::Format_ARGB32);
  green.fill(Qt::green);
  ASSERT_TRUE(green.save(path));
  const StillImage file(ImageSource::file(path));
  EXPECT_EQ(file.inner().key(), QStringLiteral("file:") + path);
  EXPECT_EQ(file.load().image.size(), QSize(4, 3));

  StillImage::clearCache();
  // The data opens like a GIF but does not go on as one, so decoding has to fail.
  const StillImage broken(ImageSource::bytes(QByteArray("GIF89a not really"), QStringLiteral("broken")));
  const int before = StillImage::decodes();
  const StillImage::Frame frame = broken.cached();
  EXPECT_TRUE(frame.image.isNull());
  EXPECT_FALSE(frame.error.isEmpty());
  // The second request decodes again, which brings the count to 2. A source that failed once can
  // therefore still succeed later.
  broken.cached();
  EXPECT_EQ(StillImage::decodes() - before, 2) << "an error is tried again, not cached";
}

}  // namespace
