// The basic controls through real input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRawFont>
#include <cmath>

#include "ui/controls.h"
#include "ui/frame_scheduler.h"
#include "ui/icons.h"
#include "ui/overlay.h"
#include "ui/popups.h"
#include "ui/test_kit/place.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_field.h"

namespace ui {
namespace {

using test_kit::TestWindow;

// Tests place a control at fixed window coordinates, send input through the window's pointer,
// finger and keys, and move time on with env.pump(ms) or env.settle(). They then read the
// control's state, its callbacks or the pixels of a grab. Clicks are given in window coordinates,
// so they follow from the rectangle passed to place() and have to change with it.
class ControlsTest : public ::testing::Test {
 protected:
  // Built before the window and destroyed after it, as the member order demands.
  test_kit::UiEnvironment env;
  TestWindow window{QSize(400, 300)};
};

TEST_F(ControlsTest, ButtonFiresOnTapAndKeyButNotWhenDisabledOrDraggedOff) {
  auto* b = place(window, new Button(Button::Variant::Filled, QStringLiteral("Go")), QRect(10, 10, 100, 40));
  int presses = 0;
  b->onPressed = [&] { ++presses; };
  window.click({50, 30});
  EXPECT_EQ(presses, 1);
  auto finger = window.finger(1);
  finger.down({50, 30});
  // The button covers rows 10 to 49, so row 90 is outside it as well as far from where the finger
  // went down. The release there must not count as a press.
  finger.moveTo({50, 90});  // past the slop
  finger.up();
  EXPECT_EQ(presses, 1);
  // Keys go to the focused widget, so the button needs the focus before Space can press it.
  b->setFocus();
  window.key(Qt::Key_Space);
  EXPECT_EQ(presses, 2);
  b->setEnabled(false);
  window.click({50, 30});
  EXPECT_EQ(presses, 2);
}

TEST_F(ControlsTest, ATonalButtonOrOneWithItsOwnStyleFillsAndSizesFromIt) {
  const Theme& theme = Theme::of(window.widget());
  auto* tonal =
      place(window, new Button(Button::Variant::Tonal, QStringLiteral("Add")), QRect(10, 10, 100, 40));
  // The rectangle given to place() was arbitrary; the button takes its own size before it is
  // measured.
  tonal->resize(tonal->sizeHint());
  EXPECT_EQ(tonal->height(), int(theme.filledButton.height)) << "the filled button's sizes";
  // Four pixels in from the left edge at half height, before the label begins. The colour has to
  // match exactly, with no tolerance.
  EXPECT_EQ(window.grab().pixelColor(14, 10 + tonal->height() / 2), theme.colors.secondaryContainer);

  // Its own style: the size, fill and ink it gives, and an icon painted into its box in that ink.
  ButtonStyle own;
  own.background = QColor(0xFF204060);
  own.foreground = QColor(0xFFFFD000);
  own.height = 52;
  own.horizontalPadding = 10;
  own.iconSize = 20;
  // Placed ten pixels square only to exist; the real size follows from the style and is set
  // further down.
  auto* b = place(window, new Button(Button::Variant::Filled, {}), QRect(10, 80, 10, 10));
  b->setStyle(own);
  // Filled by the painter on each paint. The lambda keeps references to locals of this test, so
  // the button must not be painted after the body has ended.
  std::vector<std::pair<QRectF, QColor>> painted;
  b->setIconPainter([&](QPainter& p, const QRectF& box, const QColor& ink) {
    painted.emplace_back(box, ink);
    p.fillRect(box, ink);
  });
  // 10 + 20 + 10 across, and the style's height of 52.
  EXPECT_EQ(b->sizeHint(), QSize(40, 52)) << "the icon alone between the paddings";
  b->resize(b->sizeHint());
  const QImage shot = window.grab();
  ASSERT_FALSE(painted.empty());
  // The box is in the button's coordinates: after the padding of 10, and (52 - 20) / 2 = 16 from
  // the top.
  EXPECT_EQ(painted.back().first, QRectF(10, 16, 20, 20));
  EXPECT_EQ(painted.back().second, own.foreground);
  EXPECT_EQ(shot.pixelColor(10 + 20, 80 + 26), own.foreground) << "the icon in the middle";
  EXPECT_EQ(shot.pixelColor(10 + 5, 80 + 26), own.background) << "the fill beside it";

  // An empty optional takes the button's own style away, so the theme's applies from then on.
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
  // A rim of 5 on each side that belongs to the widget but not to the painted shape.
  own.inset = QMarginsF(5, 5, 5, 5);
  own.minWidth = 60;
  own.iconAbove = true;
  own.shadow = QColor(0xFF00A000);
  own.shadowOffset = QPointF(0, 3);
  auto* b = place(window, new Button(Button::Variant::Filled, {}), QRect(10, 10, 10, 10));
  b->setStyle(own);
  QRectF iconBox;
  b->setIconPainter([&](QPainter& p, const QRectF& box, const QColor& ink) {
    iconBox = box;
    p.fillRect(box, ink);
  });
  // Icon and paddings need only 16 + 2 * 4 = 24, so minWidth lifts the shape to 60. The rim adds
  // 10 in each direction, which makes 70 by 40.
  EXPECT_EQ(b->sizeHint(), QSize(70, 40)) << "the least width and the shape's height, with the rim";
  b->resize(b->sizeHint());
  QImage shot = window.grab();
  // Column 2 of the button lies in the rim, so it has to show what the bare window shows at (2,
  // 2).
  EXPECT_EQ(shot.pixelColor(10 + 2, 10 + 20), window.grab().pixelColor(2, 2)) << "the rim is not painted";
  // The shape ends at row 35 of the button. Its shadow, moved down by 3, reaches row 38, so row 36
  // shows the shadow alone.
  EXPECT_EQ(shot.pixelColor(10 + 35, 10 + 36), own.shadow) << "the shadow below the shape";
  EXPECT_EQ(iconBox.center().x(), 35) << "an icon alone stands in the middle";

  // With a label, iconAbove takes effect and the icon moves. iconBox is renewed only by painting,
  // which the next grab brings about.
  b->setText(QStringLiteral("Add"));
  const QFontMetricsF fm(Theme::of(b).text.labelLarge.font());
  shot = window.grab();
  EXPECT_LT(iconBox.bottom() + own.iconGap, 10 + 20) << "the icon above the middle, the label under it";
  // The space above the group has to equal the space below it, measured in a painted shape 29 high
  // that starts at 5.5. Both may be negative: with a label 16 high the group needs 16 + 6 + 16 =
  // 38, and each side is short by 4.5.
  EXPECT_NEAR(iconBox.top() - 5.5, 30 - 1 - (iconBox.bottom() + own.iconGap + fm.height() - 5.5), 1)
      << "icon, gap and label centred together";
}

TEST_F(ControlsTest, ALabelLongerThanItsRoomEndsBeforeThePadding) {
  ButtonStyle own;
  own.foreground = QColor(0xFF000000);
  own.horizontalPadding = 12;
  auto* b =
      place(window, new Button(Button::Variant::Text, QStringLiteral("A label far longer than its button")),
            QRect(10, 10, 90, 40));
  b->setStyle(own);
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  const QColor ground = shot.pixelColor(5, 5);
  // Guards the second half of the test, which an empty button would pass as well.
  bool inkInLabel = false;
  // The room between the paddings, columns 22 to 87.
  for (int x = 10 + 12; x < 10 + 90 - 12; ++x)
    for (int y = 10; y < 50; ++y) inkInLabel |= shot.pixelColor(x, y) != ground;
  EXPECT_TRUE(inkInLabel);
  // The end padding starts at column 88. The search begins two pixels later, to allow for a soft
  // last letter, and runs 20 past the button's right edge at 100, where a label that is not cut
  // would spill out.
  for (int x = 10 + 90 - 10; x < 10 + 90 + 20; ++x)
    for (int y = 10; y < 50; ++y) ASSERT_EQ(shot.pixelColor(x, y), ground) << "ink at " << x << "," << y;
}

// A button at its own size hint has room for its whole label: it draws as much ink as the same button
// given plenty of room, where an ellipsis in place of the last letters would draw less.
TEST_F(ControlsTest, AButtonAtItsSizeHintShowsItsWholeLabel) {
  struct Case {
    const char* label;
    double padding;
    // Empty means that the end padding equals the leading one.
    std::optional<double> endPadding;
    bool icon;
  };
  const Case cases[] = {
      {"MMMM", 7, std::nullopt, false},  // the bar chips' padding
      {"Set default", 14, std::nullopt, false},
      {"PDF", 12, 16, true},  // a padding of its own after the label, beside an icon
      {"Cancel", 12, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ButtonStyle own;
    own.foreground = QColor(0xFF000000);
    own.horizontalPadding = c.padding;
    own.endPadding = c.endPadding;
    own.iconSize = 16;
    // Gives the darkness of the label, summed over the pixels, for a button `extra` pixels wider
    // than its hint. A fresh button is made for each measurement, so nothing carries over from the
    // one before.
    const auto inkOf = [&](int extra) {
      auto* b = new Button(Button::Variant::Text, QString::fromLatin1(c.label));
      b->setStyle(own);
      // Paints nothing, yet its presence makes the button reserve the icon's room. Only the label
      // adds ink, so both widths stay comparable.
      if (c.icon) b->setIconPainter([](QPainter&, const QRectF&, const QColor&) {});
      place(window, b, QPoint(0, 0));
      b->resize(b->sizeHint().width() + extra, b->height());
      // Grabs the button alone, not the window, so that the picture's edges are the button's and a
      // label cut there is missed in the sum.
      const QImage shot = b->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      delete b;
      // Darker than the ground, whatever the button's width.
      const int ground = qGray(shot.pixel(0, 0));
      double ink = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ink += std::max(0, ground - qGray(shot.pixel(x, y)));
      return ink;
    };
    // Forty pixels more than the hint, the measure of a label that is certainly whole.
    const double roomy = inkOf(40);
    // A label that drew nothing would make the ratio below a division by zero.
    ASSERT_GT(roomy, 0);
    // Three per cent covers small differences in the letters' soft edges when they stand
    // elsewhere; losing a letter costs more.
    EXPECT_NEAR(inkOf(0) / roomy, 1.0, 0.03);
  }
}

TEST_F(ControlsTest, ABottomSheetShowsTheThemesDragHandleInItsTopPadding) {
  // A changed copy of the theme in force is provided again on the window, before the sheet is
  // opened.
  auto theme = std::make_shared<Theme>(Theme::of(window.widget()));
  theme->dragHandle = QColor(0xFF00A000);
  Theme::provide(window.widget(), theme);
  auto* anchor = place(window, new QWidget, QRect(0, 0, 10, 10));
  RouteFuture sheet = showSheet(anchor, new QWidget, SheetSide::Bottom);
  env.pump(400);
  const auto entries = Overlay::of(window.widget()).entries();
  ASSERT_FALSE(entries.empty());
  const PopupCard* popup = ui::test_kit::childrenOfType<PopupCard>(entries.back()->widget()).value(0);
  ASSERT_NE(popup, nullptr);
  // The card may sit deeper in the overlay, so its corner is mapped to the window, the coordinates
  // the grab uses.
  const QRect card(popup->mapTo(window.widget(), QPoint()), popup->size());
  const QImage shot = window.grab();
  EXPECT_EQ(shot.pixelColor(card.center().x(), card.top() + 8), theme->dragHandle);
  // A handle 32 wide reaches 16 from the centre, so 20 lies just outside it. Together with the
  // check above this bounds the handle's width.
  EXPECT_NE(shot.pixelColor(card.center().x() + 20, card.top() + 8), theme->dragHandle) << "32 pixels wide";
}

TEST_F(ControlsTest, TheFocusRingShowsForKeyboardFocusAndNotAfterAClick) {
  // The ring is looked for in the middle of the button's top edge, where a text button otherwise
  // paints nothing of this colour.
  const QColor ring = Theme::of(window.widget()).colors.primary;
  auto* b = place(window, new Button(Button::Variant::Text, QStringLiteral("Go")), QRect(10, 10, 100, 40));
  window.click({60, 30});
  env.settle();
  ASSERT_TRUE(b->hasFocus());
  EXPECT_NE(window.grab().pixelColor(10 + 50, 10), ring) << "focused by the click, no ring";
  // The click has already given the button the focus. It is dropped first so that the focus
  // arrives anew, this time with the Tab reason that stands for the keyboard.
  b->clearFocus();
  b->setFocus(Qt::TabFocusReason);
  b->update();
  env.settle();
  EXPECT_EQ(window.grab().pixelColor(10 + 50, 10), ring);
}

TEST_F(ControlsTest, TogglesFlipAndRadiosStayOn) {
  auto* sw = place(window, new Toggle(Toggle::Kind::Switch, QStringLiteral("Wi-Fi")), QRect(10, 10, 150, 40));
  auto* radio = place(window, new Toggle(Toggle::Kind::Radio), QRect(10, 60, 40, 40));
  std::vector<bool> changes;
  sw->onChanged = [&](bool on) { changes.push_back(on); };
  window.click({30, 30});
  window.click({30, 30});
  // One call for each click with the new state. The switch starts off, so the order is on, then
  // off.
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  window.click({30, 80});
  // The second click lands on a radio button that is already on and must not turn it off.
  window.click({30, 80});
  EXPECT_TRUE(radio->isChecked());
}

TEST_F(ControlsTest, SliderFollowsADragAndATap) {
  auto* s = place(window, new Slider, QRect(0, 0, 220, 40));  // track from 10 to 210
  double last = -1;
  s->onChanged = [&](double v) { last = v; };
  // (110 - 10) / 200 = 0.5 along the track.
  window.click({110, 20});
  EXPECT_NEAR(last, 0.5, 0.01);
  auto mouse = window.mouse();
  // The drag ends at 300, beyond the track's end at 210. The value has to stop at exactly 1.0 and
  // not run on to 1.45.
  window.drag(mouse, {110, 20}, {300, 25}, 4);
  EXPECT_EQ(last, 1.0) << "clamped at the end";
}

TEST_F(ControlsTest, TextFieldTakesTypedTextThroughQtsEditor) {
  auto* field = place(window, new TextField(QStringLiteral("Name")), QRect(10, 10, 280, 56));
  // The click goes to the field's lower part, where the editor stands, and has to put the focus in
  // the editor itself; the typed text goes there.
  window.click({100, 45});
  EXPECT_TRUE(field->editor()->hasFocus());
  window.type(QStringLiteral("Ada"));
  EXPECT_EQ(field->text(), QStringLiteral("Ada"));
  // One undo takes back the whole word, since the editor joins letters typed in a row into one
  // step.
  window.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(field->text().isEmpty()) << "undo comes with the editor";
}

// The rows of `image` that hold ink darker than its corner pixel, as (first, last); (-1, -1) for none.
std::pair<int, int> inkRows(const QImage& image) {
  // The colour the ink is compared with, taken near the top right corner, so that corner must be
  // free of text.
  const QColor paper = image.pixelColor(image.width() - 2, 2);
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (std::abs(qGray(image.pixel(x, y)) - qGray(paper.rgb())) > 60) {
        // One pixel of ink is enough for a row. The difference is taken without its sign, so light
        // text on a dark field counts as well, and the limit of 60 leaves out faint edges.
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
    auto* field = place(window, new TextField(), QRect(10, 10, 280, height));
    // Capital H has no part below the baseline and a flat top, so the middle of its ink is the
    // middle of the letters.
    field->setText(QStringLiteral("HHHH"));
    env.pump(0);
    // The field's picture inside its outline, where only the text has ink.
    const QRect inside = QRect(field->geometry()).adjusted(14, 3, -14, -3);
    const auto [first, last] = inkRows(window.grab().copy(inside).convertToFormat(QImage::Format_ARGB32));
    ASSERT_GE(first, 0) << "the editor shows its text";
    // The rows count from the cut picture, so the 3 taken off the top is added back, and the 1
    // makes the last row count whole. In a field of 48, ink in rows 17 to 24 gives 3 + 42 / 2 =
    // 24, the middle.
    const double middle = 3 + (first + last + 1) / 2.0;
    EXPECT_NEAR(middle, height / 2.0, 1.5) << "ink rows " << 3 + first << ".." << 3 + last;
    // The next height is placed at the same spot, so the field has to go first.
    delete field;
  }
  // A labelled field keeps its text below the label.
  auto* labelled = place(window, new TextField(QStringLiteral("Name")), QRect(10, 10, 280, 56));
  env.pump(0);
  EXPECT_GE(labelled->editor()->geometry().top(), 20);
}

TEST_F(ControlsTest, DialogAndMenuCompleteWithTheChoice) {
  auto* anchor =
      place(window, new Button(Button::Variant::Text, QStringLiteral("More")), QRect(10, 10, 80, 40));
  RouteFuture menu = showMenu(anchor, {QStringLiteral("One"), QStringLiteral("Two")});
  env.pump(0);
  // The anchor ends at 50. Below it come the menu's padding of 8, the first row of 40 and half of
  // the second, which makes 118.
  window.click({40, 50 + 8 + 40 + 20});  // the second row, below the anchor
  EXPECT_TRUE(menu.isDone());
  // The result is the index of the row, counted from zero.
  EXPECT_EQ(menu.value().toInt(), 1);

  RouteFuture dialog =
      showDialog(anchor, QStringLiteral("Title"), QStringLiteral("Text"), {QStringLiteral("OK")});
  env.pump(0);
  window.click({5, 5});  // the barrier
  EXPECT_TRUE(dialog.isDone());
  // A dismissed dialog completes as well, but with an invalid value; this is how a caller tells it
  // from the first action, whose index is 0.
  EXPECT_FALSE(dialog.value().isValid()) << "dismissed without a choice";
}

// Esc closes the modal layer on top, one at a time, and reaches the screen below only when none is left;
// the keyboard focus comes back to where it was. A layer that a tap outside cannot close keeps Esc too.
TEST_F(ControlsTest, EscClosesTheModalLayerOnTopAndNeverTheScreenBelowIt) {
  // The screen below: it counts the Esc presses that reach it.
  class Screen : public QWidget {
   public:
    int escapes = 0;

   protected:
    void keyPressEvent(QKeyEvent* event) override {
      // Counted without passing the event on, so the number is exactly the presses that got past
      // the layers.
      if (event->key() == Qt::Key_Escape) ++escapes;
    }
  };
  auto* screen = place(window, new Screen, QRect(0, 0, 400, 300));
  screen->setFocusPolicy(Qt::StrongFocus);
  // The screen has the focus before a layer opens, which is what the later check for the returning
  // focus starts from.
  screen->setFocus();
  auto* field = new TextField(QStringLiteral("Name"));
  auto* card = new PopupCard;
  // The field is a child of the card, so it belongs to the lower layer and can take the focus
  // there later.
  field->setParent(card);
  field->setGeometry(10, 10, 180, 56);
  RouteFuture lower = openModalCard(screen, card);
  card->setGeometry(100, 80, 200, 120);
  // A second layer over the first. The first Esc must close only this one.
  RouteFuture upper = showDialog(screen, QStringLiteral("Sure?"), {}, {QStringLiteral("OK")});
  env.pump(0);

  window.key(Qt::Key_Escape);
  env.pump(0);
  EXPECT_TRUE(upper.isDone());
  EXPECT_FALSE(upper.value().isValid()) << "closed without a choice";
  EXPECT_FALSE(lower.isDone());
  // A count of zero shows that the key was used up by the layer and did not travel on to the
  // screen.
  EXPECT_EQ(screen->escapes, 0);
  // Typing in a field of the remaining layer, then Esc from there.
  field->editor()->setFocus();
  // Typing first proves that the remaining layer really has the keys, so the Esc that follows
  // comes from inside its editor.
  window.type(QStringLiteral("Ada"));
  ASSERT_EQ(field->editor()->text(), QStringLiteral("Ada"));
  window.key(Qt::Key_Escape);
  env.pump(0);
  EXPECT_TRUE(lower.isDone());
  EXPECT_EQ(screen->escapes, 0);
  EXPECT_EQ(QApplication::focusWidget(), screen) << "the focus is back on the screen";
  // The screen holds the focus again, so this press is the first it gets to see, and the count of
  // 1 stays the reference for the rest of the test.
  window.key(Qt::Key_Escape);
  EXPECT_EQ(screen->escapes, 1) << "with no layer left, Esc is the screen's";

  // A focused widget of a layer that goes away (the layer rebuilds) leaves the keys in the layer.
  auto* rebuilt = new PopupCard;
  auto* doomed = new TextField(QStringLiteral("Name"));
  doomed->setParent(rebuilt);
  doomed->setGeometry(10, 10, 180, 56);
  RouteFuture again = openModalCard(screen, rebuilt);
  rebuilt->setGeometry(100, 80, 200, 120);
  env.pump(0);
  doomed->editor()->setFocus();
  // Deleting the focused editor leaves the window without that focus widget. The layer has to hold
  // the keys all the same, or the next Esc would go to the screen.
  delete doomed;
  env.pump(0);
  window.key(Qt::Key_Escape);
  env.pump(0);
  EXPECT_TRUE(again.isDone());
  EXPECT_EQ(screen->escapes, 1);

  auto* fixed = new PopupCard;
  // With false as the last argument a tap outside does not close the layer.
  RouteFuture kept = openModalCard(screen, fixed, false);
  fixed->setGeometry(100, 80, 200, 120);
  env.pump(0);
  window.key(Qt::Key_Escape);
  env.pump(0);
  EXPECT_FALSE(kept.isDone());
  // Still 1: the fixed layer neither closes nor lets the key through.
  EXPECT_EQ(screen->escapes, 1);
  // Esc does not close this layer, so the test closes it itself and leaves no modal layer behind.
  fixed->close();
}

TEST_F(ControlsTest, DropDownTakesTheItemChosenFromItsMenu) {
  auto* drop =
      place(window, new DropDown({QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month")}),
            QRect(10, 10, 160, 48));
  int changed = -1;
  drop->onChanged = [&](int i) { changed = i; };
  window.click({60, 30});
  env.pump(0);
  // The button ends at 58. The menu's padding of 8, two rows of 40 and half of the third add up to
  // 166.
  window.click({60, 58 + 8 + 2 * 40 + 20});  // the third row of the menu below it
  EXPECT_EQ(drop->currentIndex(), 2);
  EXPECT_EQ(changed, 2);
  window.click({60, 30});
  env.pump(0);
  // Far from the menu, so the click lands outside it. The index must stay at 2 from the choice
  // before.
  window.click({390, 290});  // outside: dismissed, nothing chosen
  EXPECT_EQ(drop->currentIndex(), 2);
}

// The menu of a drop-down starts its keys on the chosen item; Up and Down wrap round, Return chooses and
// Escape leaves the choice as it was.
TEST_F(ControlsTest, DropDownsMenuIsWorkedByItsKeys) {
  struct Case {
    const char* name;
    int current;
    // Sent one after another to the open menu; the last one chooses or escapes.
    QList<int> keys;
    int chosen;
  };
  const Case cases[] = {
      {"down from the current", 1, {Qt::Key_Down, Qt::Key_Return}, 2},
      {"down wraps to the top", 2, {Qt::Key_Down, Qt::Key_Enter}, 0},
      {"up wraps to the bottom", 0, {Qt::Key_Up, Qt::Key_Space}, 2},
      {"end, then up", 0, {Qt::Key_End, Qt::Key_Up, Qt::Key_Return}, 1},
      {"home", 2, {Qt::Key_Home, Qt::Key_Return}, 0},
      {"escape keeps the choice", 1, {Qt::Key_Down, Qt::Key_Escape}, 1},
  };
  for (const Case& c : cases) {
    auto* drop =
        place(window, new DropDown({QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month")}),
              QRect(10, 10, 160, 48));
    // Set before the menu opens, since the menu starts its keys on the current item.
    drop->setCurrentIndex(c.current);
    drop->setFocus();
    window.key(Qt::Key_Space);
    env.pump(0);
    // Without an open menu the keys would go to the drop-down itself and the check of the index
    // would say little, so the test stops here.
    ASSERT_EQ(Overlay::of(drop).entries().size(), 1u) << c.name << ": the menu opens from the keyboard";
    for (int key : c.keys) window.key(key);
    env.pump(0);
    // Choosing and escaping both have to take the menu away, not only set or keep the index.
    EXPECT_TRUE(Overlay::of(drop).entries().empty()) << c.name;
    EXPECT_EQ(drop->currentIndex(), c.chosen) << c.name;
    delete drop;
  }
}

TEST_F(ControlsTest, TooltipLeavesAfterItsTime) {
  auto* anchor =
      place(window, new Button(Button::Variant::Icon, {}, QStringLiteral("?")), QRect(10, 10, 40, 40));
  showTooltip(anchor, QStringLiteral("Help"), 1000);
  Overlay& overlay = Overlay::of(anchor);
  EXPECT_EQ(overlay.entries().size(), 1u);
  // Ten milliseconds before its time the tooltip still stands; the next step brings the clock to
  // 1010 and it must be gone.
  env.pump(990);
  EXPECT_EQ(overlay.entries().size(), 1u);
  env.pump(20);
  EXPECT_TRUE(overlay.entries().empty());
}

TEST_F(ControlsTest, IndeterminateProgressAsksForFramesOnlyWhileShown) {
  auto* p = place(window, new ProgressIndicator(ProgressIndicator::Shape::Circular), QRect(0, 0, 40, 40));
  // No value has been set, so the indicator is indeterminate and asks for a frame as soon as it is
  // shown.
  EXPECT_TRUE(FrameScheduler::hasScheduledFrame());
  p->setValue(0.5);
  env.settle();
  // With a value the picture stands still. Once it has settled, no further frame may be asked for,
  // or an idle screen would keep repainting.
  EXPECT_FALSE(FrameScheduler::hasScheduledFrame());
  // An empty value makes it indeterminate again. Hidden, it must not ask for frames even so.
  p->setValue(std::nullopt);
  p->hide();
  env.settle();
  EXPECT_FALSE(FrameScheduler::hasScheduledFrame());
}

TEST_F(ControlsTest, AStartAlignedLookLaysItsIconAfterTheLeadingPaddingAndKeepsItsEndPadding) {
  ButtonStyle own;
  own.foreground = QColor(0xFF000000);
  own.horizontalPadding = 12;
  own.endPadding = 30;
  own.iconSize = 20;
  own.iconGap = 8;
  own.alignStart = true;
  auto* b = place(window, new Button(Button::Variant::Text, QStringLiteral("Go")), QRect(10, 10, 200, 40));
  b->setStyle(own);
  QRectF iconBox;
  // Draws nothing and only notes the box, which changes with each paint; the grabs below are there
  // to bring a paint about and their pictures are dropped.
  b->setIconPainter([&](QPainter&, const QRectF& box, const QColor&) { iconBox = box; });
  const QFontMetricsF fm(Theme::of(b).text.labelLarge.font());
  // Leading padding, icon, gap, label and end padding. The end padding of 30 takes the place of
  // the leading one on that side and is not added to it.
  EXPECT_EQ(b->sizeHint().width(),
            int(std::ceil(12 + 20 + 8 + fm.horizontalAdvance(QStringLiteral("Go")) + 30)));
  window.grab();
  // The padding of 12 counted from a shape painted half a pixel inside the button.
  EXPECT_NEAR(iconBox.left(), 12.5, 0.01) << "from the leading padding, not centred in the 200 pixels";
  own.alignStart = false;
  b->setStyle(own);
  window.grab();
  // The room between the paddings is 200 - 1 - 12 - 30 = 157. With a label 20 wide the content
  // takes 48, so the icon would start at 12.5 + 109 / 2 = 67, well past 40.
  EXPECT_GT(iconBox.left(), 40) << "centred between the two paddings";
}

TEST_F(ControlsTest, AFadingLabelRunsOnToItsEndPaddingAndFadesOutThere) {
  ButtonStyle own;
  own.foreground = QColor(0xFF000000);
  own.horizontalPadding = 10;
  own.alignStart = true;
  own.fadeOut = true;
  auto* fading =
      place(window, new Button(Button::Variant::Text, QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM")),
            QRect(0, 0, 160, 40));
  fading->setStyle(own);
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  // How much darker than the ground the darkest pixel of a column of the label is.
  const int ground = qGray(shot.pixel(200, 20));
  const auto ink = [&](int x) {
    int darkest = ground;
    for (int y = 0; y < 40; ++y) darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    return ground - darkest;
  };
  EXPECT_GT(ink(20), 100) << "the start of the label is full ink";
  int late = 0;
  // The darkest of ten columns, since a single one may fall between two strokes.
  for (int x = 132; x < 142; ++x) late = std::max(late, ink(x));
  EXPECT_GT(late, 0) << "the letters run on toward the end, with no ellipsis before it";
  // The end padding begins at column 150, so 147 is among the last columns of the label, where the
  // fade has nearly finished.
  EXPECT_LT(ink(147), ink(20) / 3) << "its last columns fade toward the ground";
  // The padding itself has to be exactly the ground, not just nearly faded.
  for (int x = 151; x < 160; ++x) EXPECT_EQ(ink(x), 0) << "nothing past the end padding, at " << x;
}

TEST_F(ControlsTest, TheDialogScaffoldStacksTitleBodyAndActionsInsideItsSurfacesPadding) {
  auto* anchor = place(window, new QWidget, QRect(0, 0, 10, 10));
  RouteFuture asked = showDialog(anchor, QStringLiteral("Title"), QStringLiteral("Some words to read"),
                                 {QStringLiteral("Cancel"), QStringLiteral("OK")});
  env.settle();
  const auto entries = Overlay::of(window.widget()).entries();
  ASSERT_FALSE(entries.empty());
  auto* dialog = ui::test_kit::childrenOfType<DialogScaffold>(entries.back()->widget()).value(0);
  ASSERT_NE(dialog, nullptr);
  const Theme& theme = Theme::of(dialog);
  const QMarginsF pad = theme.dialog.padding;
  ASSERT_EQ(dialog->actions().size(), 2u);
  const Button* ok = dialog->actions()[1];
  EXPECT_EQ(ok->variant(), Button::Variant::Filled) << "the last action is the filled one";
  // right() and bottom() name the last pixel inside the button, hence the added one: the button
  // ends exactly where the padding begins.
  EXPECT_EQ(ok->geometry().right() + 1, int(dialog->width() - pad.right()));
  EXPECT_EQ(ok->geometry().bottom() + 1, int(dialog->height() - pad.bottom()));
  EXPECT_LT(dialog->actions()[0]->geometry().right(), ok->geometry().left()) << "Cancel stands before OK";
  const QWidget* body = dialog->body();
  ASSERT_NE(body, nullptr);
  const TextStyle& title = theme.text.titleLarge;
  // The body stands in the view it scrolls in, which the dialog places.
  const QRect bodyBox(body->mapTo(dialog, QPoint(0, 0)), body->size());
  // The title takes one line: its pixel size times its line height, rounded up to whole pixels.
  // The gap follows, then the body.
  EXPECT_EQ(bodyBox.y(),
            int(pad.top() + std::ceil(title.pixelSize * title.lineHeight) + DialogScaffold::kGap));
  EXPECT_EQ(bodyBox.bottom() + 1 + int(DialogScaffold::kGap), ok->y()) << "a gap above the actions";
  // The dialog stands at its hint, so the distances above add up to its whole height and none
  // comes from stretching.
  EXPECT_EQ(dialog->height(), dialog->sizeHint().height());
  window.click(ok->mapTo(window.widget(), ok->rect().center()));
  env.settle();
  ASSERT_TRUE(asked.isDone());
  // The result is the position of the pressed action in the list, here the second.
  EXPECT_EQ(asked.value().toInt(), 1);
}

TEST_F(ControlsTest, ADialogKeepsEveryActionWholeAndInsideItsCard) {
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Standard PDF"),
                            QStringLiteral("Editable PDF")};
  // 900: the card widens to hold the row of actions; 300: the window is narrower still, so they stack.
  for (const int windowWidth : {900, 300}) {
    SCOPED_TRACE(windowWidth);
    // A window of its own for each width, so nothing of the dialog before is left in its overlay.
    TestWindow room{QSize(windowWidth, 600)};
    auto* anchor = place(room, new QWidget, QRect(0, 0, 10, 10));
    RouteFuture asked = showDialog(anchor, QStringLiteral("Export as PDF"),
                                   QStringLiteral("Standard or editable, which shall it be?"), actions);
    env.settle();
    auto* dialog =
        ui::test_kit::childrenOfType<DialogScaffold>(Overlay::of(room.widget()).entries().back()->widget())
            .value(0);
    ASSERT_NE(dialog, nullptr);
    const QRectF inner = QRectF(dialog->rect()).marginsRemoved(Theme::of(dialog).dialog.padding);
    // Empty at first. An empty rectangle intersects nothing, so the first action passes; after
    // that each action is compared with the one before it, which holds for a row and for a stack.
    QRect previous;
    for (const Button* action : dialog->actions()) {
      EXPECT_TRUE(inner.contains(QRectF(action->geometry()))) << action->text().toStdString();
      // At its size hint a button shows its whole label, so a width of at least that means that no
      // action is shortened.
      EXPECT_GE(action->width(), action->sizeHint().width())
          << "room for all of " << action->text().toStdString();
      EXPECT_FALSE(action->geometry().intersects(previous)) << action->text().toStdString();
      previous = action->geometry();
    }
    const QWidget* body = dialog->body();
    // The last row of the body, mapped to the dialog, has to end above the first action, which is
    // the highest one in a stack.
    EXPECT_LT(body->mapTo(dialog, QPoint(0, body->height() - 1)).y(),
              dialog->actions().front()->geometry().top());
    EXPECT_LE(dialog->geometry().right(), room.widget()->width());
    room.click(
        QPointF(dialog->actions().back()->mapTo(room.widget(), dialog->actions().back()->rect().center())));
    env.settle();
    ASSERT_TRUE(asked.isDone());
    EXPECT_EQ(asked.value().toInt(), 2);
  }
}

TEST_F(ControlsTest, ADialogScaffoldWithAnIconShowsItCentredAboveACentredTitleAtItsOwnWidth) {
  auto theme = std::make_shared<Theme>(*Theme::neutralLight());
  // A strong red set for this test, so that the icon's pixels can be picked out by colour alone.
  theme->colors.error = QColor(0xFFD00000);
  Theme::provide(window.widget(), theme);
  auto* dialog = new DialogScaffold(QStringLiteral("Full"));
  // The colour is given as a pointer to a role, not as a value, so it comes from the theme
  // provided above.
  dialog->setIcon(icons::cloudOff, &ColorRoles::error);
  dialog->setWidth(380);
  dialog->setBody(new QWidget);
  // A known height, so the dialog's size does not depend on the body's content.
  dialog->body()->setFixedHeight(30);
  dialog->addAction(QStringLiteral("OK"), Button::Variant::Filled, [] {});
  EXPECT_EQ(dialog->sizeHint().width(), 380) << "its own width, not the surface's";
  // Placed straight in the window at its origin, without an overlay, so the dialog's coordinates
  // are also those of the grab.
  place(window, dialog, QPoint(0, 0), dialog->sizeHint());
  env.settle();
  const QMarginsF pad = theme->dialog.padding;
  const TextStyle& title = theme->text.titleLarge;
  const double titleHeight = std::ceil(title.pixelSize * title.lineHeight);
  // From the top: padding, icon, the icon's gap, the title's line and the gap before the body.
  EXPECT_EQ(dialog->body()->mapTo(dialog, QPoint(0, 0)).y(),
            int(pad.top() + DialogScaffold::kIconSize + DialogScaffold::kIconGap + titleHeight +
                DialogScaffold::kGap));
  EXPECT_EQ(dialog->height(), dialog->sizeHint().height());

  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  // 190 is the middle of the width of 380.
  const QRect iconBox(int(190 - DialogScaffold::kIconSize / 2), int(pad.top()),
                      int(DialogScaffold::kIconSize), int(DialogScaffold::kIconSize));
  // Counts clearly red pixels; the error colour has a red of 208 and no green, so full strokes
  // pass and faint edges do not. More than 20 of them rule out stray pixels.
  int red = 0;
  for (int y = iconBox.top(); y <= iconBox.bottom(); ++y)
    for (int x = iconBox.left(); x <= iconBox.right(); ++x)
      if (QColor(shot.pixel(x, y)).red() > 180 && QColor(shot.pixel(x, y)).green() < 90) ++red;
  EXPECT_GT(red, 20) << "the icon is drawn in the error colour in its box at the centre";
  // The title's ink stands as far from the left padding as from the right one.
  const int titleRow =
      int(pad.top() + DialogScaffold::kIconSize + DialogScaffold::kIconGap + titleHeight / 2);
  int first = -1, last = -1;
  for (int x = 0; x < 380; ++x)
    if (qGray(shot.pixel(x, titleRow)) < 128) {
      if (first < 0) first = x;
      last = x;
    }
  ASSERT_GE(first, 0) << "the title is drawn on its row";
  // Compares the empty columns on both sides. Ink from 170 to 209 leaves 170 on the left and 380 -
  // 1 - 209 = 170 on the right.
  EXPECT_NEAR(first, 380 - 1 - last, 3) << "the title is centred";
}

TEST_F(ControlsTest, ASurfaceWithAnElevationCastsItsShadowOnTheBarrierAndOneWithoutNone) {
  for (const bool raised : {false, true}) {
    SCOPED_TRACE(raised ? "raised" : "flat");
    auto theme = std::make_shared<Theme>(*Theme::neutralLight());
    // Without a scrim the ground around the card has one even colour, so whatever is darker below
    // the card can only be the shadow.
    theme->colors.scrim = Qt::transparent;
    if (raised) {
      theme->dialog.elevation = 12.0;
      theme->dialog.shadow = QColor(0xFF000000);
    }
    Theme::provide(window.widget(), theme);
    auto* anchor = place(window, new QWidget, QRect(0, 0, 10, 10));
    RouteFuture asked = showDialog(anchor, QStringLiteral("Title"), {}, {QStringLiteral("OK")});
    env.settle();
    auto* card =
        ui::test_kit::childrenOfType<PopupCard>(Overlay::of(window.widget()).entries().back()->widget())
            .value(0);
    ASSERT_NE(card, nullptr);
    const QRect r = card->geometry();
    const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
    const QColor ground = shot.pixelColor(2, 2);
    // A few pixels under the card's last row, at its middle, where a raised card's shadow falls.
    const QColor below = shot.pixelColor(r.center().x(), r.bottom() + 6);
    if (raised)
      EXPECT_LT(qGray(below.rgb()), qGray(ground.rgb()) - 20) << "darker under the card";
    else
      EXPECT_EQ(below, ground);
    // Closed and settled before the anchor is deleted, so that the next round starts with an empty
    // overlay.
    card->close();
    env.settle();
    delete anchor;
  }
}

TEST_F(ControlsTest, AFontOfASizeTakesTheNearestThemesFamilyAndNoSpacingWhileAStylesKeepsItsOwn) {
  auto serif = std::make_shared<Theme>(*Theme::neutralLight());
  serif->fontFamily = QStringLiteral("DejaVu Serif");
  auto* themed = place(window, new QWidget, QRect(0, 0, 10, 10));
  Theme::provide(themed, serif);
  // No theme of its own: it has to find the one provided on its parent. `plain` stands outside
  // that parent and must get the neutral theme's family.
  auto* inner = new QWidget(themed);
  auto* plain = place(window, new QWidget, QRect(20, 0, 10, 10));
  struct Case {
    const QWidget* widget;
    double px;
    int weight;
    QString family;
    int pixels;
  };
  // Sizes are rounded to whole pixels and never fall below one: 13.5 gives 14, 12.4 gives 12 and
  // 0.2 gives 1 instead of 0.
  const Case cases[] = {{inner, 13.5, 600, QStringLiteral("DejaVu Serif"), 14},
                        {plain, 12.4, 400, Theme::neutralLight()->fontFamily, 12},
                        {plain, 0.2, 700, Theme::neutralLight()->fontFamily, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.px);
    const QFont font = fontOf(c.widget, c.px, c.weight);
    EXPECT_EQ(font.family(), c.family);
    EXPECT_EQ(font.pixelSize(), c.pixels);
    EXPECT_EQ(font.weight(), c.weight);
    // A font asked for by size alone has no letter spacing, unlike one made from a text style,
    // which the second half of the test checks.
    EXPECT_EQ(font.letterSpacing(), 0);
  }
  TextStyle style = Theme::neutralLight()->text.bodyMedium;
  style.family = QStringLiteral("DejaVu Sans Mono");
  // Size and weight come from the arguments, while the family and the letter spacing stay those of
  // the style. 12.5 is rounded up to 13.
  const QFont resized = style.fontAt(12.5, 700);
  EXPECT_EQ(resized.family(), style.family);
  EXPECT_EQ(resized.pixelSize(), 13);
  EXPECT_EQ(resized.weight(), 700);
  EXPECT_EQ(resized.letterSpacingType(), QFont::AbsoluteSpacing);
  // The spacing is absolute and not scaled to the new size.
  EXPECT_DOUBLE_EQ(resized.letterSpacing(), style.letterSpacing);
  EXPECT_EQ(style.font(), style.fontAt(style.pixelSize, style.weight)) << "the style at its own size";
}

TEST(IconsTest, TheNamedGlyphsAreInTheShippedIconFont) {
  const QRawFont font = QRawFont::fromFont(icons::font(24));
  // Qt answers a missing family with a substitute, so the name of the font really found is
  // compared with the one asked for. Otherwise the glyphs would be looked up in some other font.
  if (QFontInfo(icons::font(24)).family() != icons::family() || !font.isValid()) {
    // Where the CI variable is set a missing font is an error; on other machines the test is
    // skipped, so it can be run without the package.
    if (qEnvironmentVariableIsSet("CI")) FAIL() << "the shipped icon font is missing";
    GTEST_SKIP() << "the icon font is not in data/assets/fonts (tools/bootstrap.sh installs its package)";
  }
  // Kept by hand: a glyph is checked only if it stands in this list, so a new name in icons has to
  // be added here too.
  const char16_t named[] = {icons::school,
                            icons::voice,
                            icons::lightbulb,
                            icons::menuBook,
                            icons::layers,
                            icons::back,
                            icons::forward,
                            icons::expandMore,
                            icons::expandLess,
                            icons::close,
                            icons::menu,
                            icons::more,
                            icons::check,
                            icons::checkCircle,
                            icons::add,
                            icons::lock,
                            icons::lockOpen,
                            icons::settings,
                            icons::info,
                            icons::attach,
                            icons::grid,
                            icons::move,
                            icons::fullSize,
                            icons::warning,
                            icons::cloudOff,
                            icons::checkBox,
                            icons::checkBoxBlank,
                            icons::copy,
                            icons::cut,
                            icons::paste,
                            icons::remove,
                            icons::duplicate,
                            icons::selectAll,
                            icons::undo,
                            icons::redo,
                            icons::rotateLeft,
                            icons::rotateRight,
                            icons::flip,
                            icons::swapHorizontal,
                            icons::swapVertical,
                            icons::toFront,
                            icons::toBack,
                            icons::crop,
                            icons::unpin,
                            icons::note,
                            icons::taskList,
                            icons::cards,
                            icons::folder,
                            icons::pdf,
                            icons::file,
                            icons::mic,
                            icons::singlePage,
                            icons::twoPages,
                            icons::portrait,
                            icons::landscape,
                            icons::pageSetup,
                            icons::noteAdd,
                            icons::download,
                            icons::bookmark,
                            icons::bookmarkAdd,
                            icons::bookmarkRemove,
                            icons::pen,
                            icons::tools,
                            icons::finger,
                            icons::gesture,
                            icons::lasso,
                            icons::shapes,
                            icons::line,
                            icons::rectangle,
                            icons::ellipse,
                            icons::triangle,
                            icons::diamond,
                            icons::star,
                            icons::arrow,
                            icons::arrowForward,
                            icons::arrowBack,
                            icons::neaten,
                            icons::eraser,
                            icons::pixelEraser,
                            icons::scrollAlong,
                            icons::handwritingToText,
                            icons::textBox,
                            icons::bold,
                            icons::italic,
                            icons::underline,
                            icons::textColour,
                            icons::highlight,
                            icons::heading,
                            icons::subheading,
                            icons::textSize,
                            icons::bullets,
                            icons::numbers,
                            icons::clearFormat,
                            icons::palette,
                            icons::noColour,
                            icons::search,
                            icons::arrowUp,
                            icons::arrowDown,
                            icons::splitSideBySide,
                            icons::splitTopBottom,
                            icons::locate,
                            icons::place,
                            icons::sparkles,
                            icons::error,
                            icons::home,
                            icons::history,
                            icons::visible,
                            icons::minus,
                            icons::sync,
                            icons::syncOff,
                            icons::bell,
                            icons::sort,
                            icons::person,
                            icons::shield,
                            icons::clock,
                            icons::archive,
                            icons::unarchive,
                            icons::cloud,
                            icons::cloudDownload,
                            icons::share,
                            icons::restore,
                            icons::newFolder,
                            icons::upload,
                            icons::moreVertical,
                            icons::eventBusy,
                            icons::eventNote,
                            icons::mailRead,
                            icons::mailUnread,
                            icons::tune,
                            icons::rocket,
                            icons::subject,
                            icons::event,
                            icons::flag,
                            icons::donutLarge,
                            icons::speed,
                            icons::hash,
                            icons::oneTwoThree,
                            icons::play,
                            icons::pause,
                            icons::stop,
                            icons::replay10,
                            icons::forward10,
                            icons::equalizer,
                            icons::openInNew,
                            icons::textLines,
                            icons::personAdd,
                            icons::people,
                            icons::globe,
                            icons::link,
                            icons::unlink,
                            icons::signOut,
                            icons::merge,
                            icons::sharedFolder,
                            icons::inbox,
                            icons::pin,
                            icons::edit,
                            icons::image,
                            icons::starFilled,
                            icons::wheel,
                            icons::sun,
                            icons::addTime,
                            icons::repeat,
                            icons::calendar,
                            icons::cake};
  // An expectation for each glyph, so one run reports all that are missing, each by its code in
  // hexadecimal.
  for (char16_t glyph : named) EXPECT_TRUE(font.supportsCharacter(QChar(glyph))) << std::hex << int(glyph);
}

}  // namespace
}  // namespace ui
