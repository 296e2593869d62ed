// The basic controls through real input.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "ui/controls.h"
#include "ui/frame_scheduler.h"
#include "ui/overlay.h"
#include "ui/popups.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_field.h"

namespace ui {
namespace {

using test_kit::TestWindow;

class ControlsTest : public ::testing::Test {
 protected:
  template <typename W>
  W* place(W* w, QRect r) {
    w->setParent(window.widget());
    w->setGeometry(r);
    w->show();
    return w;
  }
  test_kit::UiEnvironment env;
  TestWindow window{QSize(400, 300)};
};

TEST_F(ControlsTest, ButtonFiresOnTapAndKeyButNotWhenDisabledOrDraggedOff) {
  auto* b = place(new Button(Button::Variant::Filled, QStringLiteral("Go")), QRect(10, 10, 100, 40));
  int presses = 0;
  b->onPressed = [&] { ++presses; };
  window.click({50, 30});
  EXPECT_EQ(presses, 1);
  auto finger = window.finger(1);
  finger.down({50, 30});
  finger.moveTo({50, 90});  // past the slop
  finger.up();
  EXPECT_EQ(presses, 1);
  b->setFocus();
  window.key(Qt::Key_Space);
  EXPECT_EQ(presses, 2);
  b->setEnabled(false);
  window.click({50, 30});
  EXPECT_EQ(presses, 2);
}

TEST_F(ControlsTest, ATonalButtonOrOneWithItsOwnStyleFillsAndSizesFromIt) {
  const Theme& theme = Theme::of(window.widget());
  auto* tonal = place(new Button(Button::Variant::Tonal, QStringLiteral("Add")), QRect(10, 10, 100, 40));
  tonal->resize(tonal->sizeHint());
  EXPECT_EQ(tonal->height(), int(theme.filledButton.height)) << "the filled button's sizes";
  EXPECT_EQ(window.grab().pixelColor(14, 10 + tonal->height() / 2), theme.colors.secondaryContainer);

  // Its own style: the size, fill and ink it gives, and an icon painted into its box in that ink.
  ButtonStyle own;
  own.background = QColor(0xFF204060);
  own.foreground = QColor(0xFFFFD000);
  own.height = 52;
  own.horizontalPadding = 10;
  own.iconSize = 20;
  auto* b = place(new Button(Button::Variant::Filled, {}), QRect(10, 80, 10, 10));
  b->setStyle(own);
  std::vector<std::pair<QRectF, QColor>> painted;
  b->setIconPainter([&](QPainter& p, const QRectF& box, const QColor& ink) {
    painted.emplace_back(box, ink);
    p.fillRect(box, ink);
  });
  EXPECT_EQ(b->sizeHint(), QSize(40, 52)) << "the icon alone between the paddings";
  b->resize(b->sizeHint());
  const QImage shot = window.grab();
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(painted.back().first, QRectF(10, 16, 20, 20));
  EXPECT_EQ(painted.back().second, own.foreground);
  EXPECT_EQ(shot.pixelColor(10 + 20, 80 + 26), own.foreground) << "the icon in the middle";
  EXPECT_EQ(shot.pixelColor(10 + 5, 80 + 26), own.background) << "the fill beside it";

  b->setStyle(std::nullopt);
  EXPECT_EQ(b->sizeHint().height(), int(theme.filledButton.height)) << "the theme's style again";
}

TEST_F(ControlsTest, AStyleInsetsItsShapeStacksItsIconAndDropsItsShadow) {
  ButtonStyle own;
  own.background = QColor(0xFF204060);
  own.foreground = QColor(0xFFFFD000);
  own.height = 30;
  own.horizontalPadding = 4;
  own.iconSize = 16;
  own.iconGap = 6;
  own.inset = QMarginsF(5, 5, 5, 5);
  own.minWidth = 60;
  own.iconAbove = true;
  own.shadow = QColor(0xFF00A000);
  own.shadowOffset = QPointF(0, 3);
  auto* b = place(new Button(Button::Variant::Filled, {}), QRect(10, 10, 10, 10));
  b->setStyle(own);
  QRectF iconBox;
  b->setIconPainter([&](QPainter& p, const QRectF& box, const QColor& ink) {
    iconBox = box;
    p.fillRect(box, ink);
  });
  EXPECT_EQ(b->sizeHint(), QSize(70, 40)) << "the least width and the shape's height, with the rim";
  b->resize(b->sizeHint());
  QImage shot = window.grab();
  EXPECT_EQ(shot.pixelColor(10 + 2, 10 + 20), window.grab().pixelColor(2, 2)) << "the rim is not painted";
  EXPECT_EQ(shot.pixelColor(10 + 35, 10 + 36), own.shadow) << "the shadow below the shape";
  EXPECT_EQ(iconBox.center().x(), 35) << "an icon alone stands in the middle";

  b->setText(QStringLiteral("Add"));
  const QFontMetricsF fm(Theme::of(b).text.labelLarge.font());
  shot = window.grab();
  EXPECT_LT(iconBox.bottom() + own.iconGap, 10 + 20) << "the icon above the middle, the label under it";
  EXPECT_NEAR(iconBox.top() - 5.5, 30 - 1 - (iconBox.bottom() + own.iconGap + fm.height() - 5.5), 1)
      << "icon, gap and label centred together";
}

TEST_F(ControlsTest, ALabelLongerThanItsRoomEndsBeforeThePadding) {
  ButtonStyle own;
  own.foreground = QColor(0xFF000000);
  own.horizontalPadding = 12;
  auto* b = place(new Button(Button::Variant::Text, QStringLiteral("A label far longer than its button")),
                  QRect(10, 10, 90, 40));
  b->setStyle(own);
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  const QColor ground = shot.pixelColor(5, 5);
  bool inkInLabel = false;
  for (int x = 10 + 12; x < 10 + 90 - 12; ++x)
    for (int y = 10; y < 50; ++y) inkInLabel |= shot.pixelColor(x, y) != ground;
  EXPECT_TRUE(inkInLabel);
  for (int x = 10 + 90 - 10; x < 10 + 90 + 20; ++x)
    for (int y = 10; y < 50; ++y) ASSERT_EQ(shot.pixelColor(x, y), ground) << "ink at " << x << "," << y;
}

TEST_F(ControlsTest, ABottomSheetShowsTheThemesDragHandleInItsTopPadding) {
  auto theme = std::make_shared<Theme>(Theme::of(window.widget()));
  theme->dragHandle = QColor(0xFF00A000);
  Theme::provide(window.widget(), theme);
  auto* anchor = place(new QWidget, QRect(0, 0, 10, 10));
  RouteFuture sheet = showSheet(anchor, new QWidget, SheetSide::Bottom);
  env.pump(400);
  const auto entries = Overlay::of(window.widget()).entries();
  ASSERT_FALSE(entries.empty());
  const PopupCard* popup = entries.back()->widget()->findChild<PopupCard*>();
  ASSERT_NE(popup, nullptr);
  const QRect card(popup->mapTo(window.widget(), QPoint()), popup->size());
  const QImage shot = window.grab();
  EXPECT_EQ(shot.pixelColor(card.center().x(), card.top() + 8), theme->dragHandle);
  EXPECT_NE(shot.pixelColor(card.center().x() + 20, card.top() + 8), theme->dragHandle) << "32 pixels wide";
}

TEST_F(ControlsTest, TheFocusRingShowsForKeyboardFocusAndNotAfterAClick) {
  const QColor ring = Theme::of(window.widget()).colors.primary;
  auto* b = place(new Button(Button::Variant::Text, QStringLiteral("Go")), QRect(10, 10, 100, 40));
  window.click({60, 30});
  env.settle();
  ASSERT_TRUE(b->hasFocus());
  EXPECT_NE(window.grab().pixelColor(10 + 50, 10), ring) << "focused by the click, no ring";
  b->clearFocus();
  b->setFocus(Qt::TabFocusReason);
  b->update();
  env.settle();
  EXPECT_EQ(window.grab().pixelColor(10 + 50, 10), ring);
}

TEST_F(ControlsTest, TogglesFlipAndRadiosStayOn) {
  auto* sw = place(new Toggle(Toggle::Kind::Switch, QStringLiteral("Wi-Fi")), QRect(10, 10, 150, 40));
  auto* radio = place(new Toggle(Toggle::Kind::Radio), QRect(10, 60, 40, 40));
  std::vector<bool> changes;
  sw->onChanged = [&](bool on) { changes.push_back(on); };
  window.click({30, 30});
  window.click({30, 30});
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  window.click({30, 80});
  window.click({30, 80});
  EXPECT_TRUE(radio->isChecked());
}

TEST_F(ControlsTest, SliderFollowsADragAndATap) {
  auto* s = place(new Slider, QRect(0, 0, 220, 40));  // track from 10 to 210
  double last = -1;
  s->onChanged = [&](double v) { last = v; };
  window.click({110, 20});
  EXPECT_NEAR(last, 0.5, 0.01);
  auto mouse = window.mouse();
  window.drag(mouse, {110, 20}, {300, 25}, 4);
  EXPECT_EQ(last, 1.0) << "clamped at the end";
}

TEST_F(ControlsTest, TextFieldTakesTypedTextThroughQtsEditor) {
  auto* field = place(new TextField(QStringLiteral("Name")), QRect(10, 10, 280, 56));
  window.click({100, 45});
  EXPECT_TRUE(field->editor()->hasFocus());
  window.type(QStringLiteral("Ada"));
  EXPECT_EQ(field->text(), QStringLiteral("Ada"));
  window.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(field->text().isEmpty()) << "undo comes with the editor";
}

// The rows of `image` that hold ink darker than its corner pixel, as (first, last); (-1, -1) for none.
std::pair<int, int> inkRows(const QImage& image) {
  const QColor paper = image.pixelColor(image.width() - 2, 2);
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (std::abs(qGray(image.pixel(x, y)) - qGray(paper.rgb())) > 60) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

TEST_F(ControlsTest, AFieldWithoutALabelHoldsItsTextInTheMiddle) {
  // The dialogs' prompt (48), the theme's field height (56) and a picker's search row (40).
  for (const int height : {48, 56, 40}) {
    SCOPED_TRACE(height);
    auto* field = place(new TextField(), QRect(10, 10, 280, height));
    field->setText(QStringLiteral("HHHH"));
    env.pump(0);
    // The field's picture inside its outline, where only the text has ink.
    const QRect inside = QRect(field->geometry()).adjusted(14, 3, -14, -3);
    const auto [first, last] = inkRows(window.grab().copy(inside).convertToFormat(QImage::Format_ARGB32));
    ASSERT_GE(first, 0) << "the editor shows its text";
    const double middle = 3 + (first + last + 1) / 2.0;
    EXPECT_NEAR(middle, height / 2.0, 1.5) << "ink rows " << 3 + first << ".." << 3 + last;
    delete field;
  }
  // A labelled field keeps its text below the label.
  auto* labelled = place(new TextField(QStringLiteral("Name")), QRect(10, 10, 280, 56));
  env.pump(0);
  EXPECT_GE(labelled->editor()->geometry().top(), 20);
}

TEST_F(ControlsTest, DialogAndMenuCompleteWithTheChoice) {
  auto* anchor = place(new Button(Button::Variant::Text, QStringLiteral("More")), QRect(10, 10, 80, 40));
  RouteFuture menu = showMenu(anchor, {QStringLiteral("One"), QStringLiteral("Two")});
  env.pump(0);
  window.click({40, 50 + 8 + 40 + 20});  // the second row, below the anchor
  EXPECT_TRUE(menu.isDone());
  EXPECT_EQ(menu.value().toInt(), 1);

  RouteFuture dialog =
      showDialog(anchor, QStringLiteral("Title"), QStringLiteral("Text"), {QStringLiteral("OK")});
  env.pump(0);
  window.click({5, 5});  // the barrier
  EXPECT_TRUE(dialog.isDone());
  EXPECT_FALSE(dialog.value().isValid()) << "dismissed without a choice";
}

TEST_F(ControlsTest, DropDownTakesTheItemChosenFromItsMenu) {
  auto* drop = place(new DropDown({QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month")}),
                     QRect(10, 10, 160, 48));
  int changed = -1;
  drop->onChanged = [&](int i) { changed = i; };
  window.click({60, 30});
  env.pump(0);
  window.click({60, 58 + 8 + 2 * 40 + 20});  // the third row of the menu below it
  EXPECT_EQ(drop->currentIndex(), 2);
  EXPECT_EQ(changed, 2);
  window.click({60, 30});
  env.pump(0);
  window.click({390, 290});  // outside: dismissed, nothing chosen
  EXPECT_EQ(drop->currentIndex(), 2);
}

TEST_F(ControlsTest, TooltipLeavesAfterItsTime) {
  auto* anchor = place(new Button(Button::Variant::Icon, {}, QStringLiteral("?")), QRect(10, 10, 40, 40));
  showTooltip(anchor, QStringLiteral("Help"), 1000);
  Overlay& overlay = Overlay::of(anchor);
  EXPECT_EQ(overlay.entries().size(), 1u);
  env.pump(990);
  EXPECT_EQ(overlay.entries().size(), 1u);
  env.pump(20);
  EXPECT_TRUE(overlay.entries().empty());
}

TEST_F(ControlsTest, IndeterminateProgressAsksForFramesOnlyWhileShown) {
  auto* p = place(new ProgressIndicator(ProgressIndicator::Shape::Circular), QRect(0, 0, 40, 40));
  EXPECT_TRUE(FrameScheduler::hasScheduledFrame());
  p->setValue(0.5);
  env.settle();
  EXPECT_FALSE(FrameScheduler::hasScheduledFrame());
  p->setValue(std::nullopt);
  p->hide();
  env.settle();
  EXPECT_FALSE(FrameScheduler::hasScheduledFrame());
}

}  // namespace
}  // namespace ui
