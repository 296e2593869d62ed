// The text dock over the text-box editor's controller, clicked through a real window: what it enables,
// the actions it sends, its palettes and its drop-down lists.
#include "screens/sketch/chrome/text_dock.h"

#include <gtest/gtest.h>

#include "screens/sketch/canvas/lined_text_controller.h"
#include "screens/sketch/chrome/dock_controls.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

TEST(TextDockPlace, AListOpensWhereThereIsRoomAndKeepsOffTheEdges) {
  struct Case {
    const char* name;
    QRectF anchor;
    QSizeF overlay;
    double width;
    bool below;
    double left;
    double maxHeight;
  };
  // The limits follow from an 8 px margin at both sides: near the right edge the left becomes 1000
  // - 252 - 8 = 740. In the last row that same limit would be -60, so the left margin wins and the
  // list runs past the right edge. The height is kept between 120 and 420.
  const Case cases[] = {
      {"little room below", QRectF(100, 666, 100, 34), QSizeF(1000, 800), 252, false, 100, 420},
      {"room below", QRectF(100, 60, 100, 34), QSizeF(1000, 800), 252, true, 100, 420},
      {"short overlay: the least height", QRectF(100, 40, 100, 34), QSizeF(1000, 150), 228, true, 100, 120},
      {"near the left edge", QRectF(2, 60, 100, 34), QSizeF(1000, 800), 252, true, 8, 420},
      {"near the right edge", QRectF(900, 60, 100, 34), QSizeF(1000, 800), 252, true, 740, 420},
      {"an overlay narrower than the list", QRectF(100, 60, 100, 34), QSizeF(200, 800), 252, true, 8, 420},
  };
  for (const Case& c : cases) {
    const text_dock::DropPlace place = text_dock::dropPlace(c.anchor, c.overlay, c.width);
    EXPECT_EQ(place.below, c.below) << c.name;
    EXPECT_DOUBLE_EQ(place.left, c.left) << c.name;
    EXPECT_DOUBLE_EQ(place.maxHeight, c.maxHeight) << c.name;
    // The list hangs from the edge that faces the chip, 6 px away: the top when it opens below,
    // the bottom when it opens above. The other edge depends on how tall the list turns out, so it
    // is not compared.
    if (c.below)
      EXPECT_DOUBLE_EQ(place.top, c.anchor.bottom() + 6) << c.name;
    else
      EXPECT_DOUBLE_EQ(place.bottom, c.anchor.top() - 6) << c.name;
  }
}

TEST(TextDockPlace, SizesShowAsPercentagesOfNormal) {
  QStringList shown;
  for (const SketchTextSize& size : sketch_text::sketchTextSizes()) shown << text_dock::percent(size.factor);
  EXPECT_EQ(shown, QStringList({"80%", "100%", "120%", "150%"}));
}

// Holds a dock over a controller with the caret after "word". The dock's callback only records
// action names in sent and never applies them, so a click here does not change the text's
// attributes; the tests set those on the controller directly.
class TextDockTest : public ::testing::Test {
 protected:
  TextDockTest() {
    controller.setContent(QStringLiteral("word"), {});
    controller.setSelection(ui::TextSelection::collapsed(4));
    dock = new TextDock(
        controller, [this](const QString& action) { sent << action; }, window.widget());
    // The area matches the window's size, with the dock itself placed 200 px down.
    dock->setArea(QRectF(0, 0, 1800, 700));
    place();
    dock->show();
    env.pump(16);
  }
  // No layout manages the dock here, so its geometry has to be set again from the size hint
  // whenever its content changes.
  void place() {
    dock->setGeometry(QRect(QPoint(0, 200), dock->sizeHint()));
    env.pump(16);
  }
  // A failed ASSERT leaves this helper but not the calling test, so a null widget is reported
  // without being dereferenced and the test runs on. Whether the widget is enabled is not checked,
  // which lets a test click a disabled button.
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    window.click(QPointF(w->mapTo(window.widget(), w->rect().center())));
    env.pump(16);
    // The click may have opened or closed a palette, so the dock is fitted to its new size hint
    // before the next click works out its position.
    place();
    env.pump(16);
  }
  // The tooltips double as the keys for button(), so they must match the dock's texts exactly.
  // "Insert text box" is left out because it works without an edit.
  static const QStringList& formatting() {
    static const QStringList tips{"Bold",          "Italic",          "Underline",  "Text colour",
                                  "Highlight",     "Heading",         "Subheading", "Bulleted list",
                                  "Numbered list", "Clear formatting"};
    return tips;
  }

  // Declared before the window, so it is built first and destroyed last.
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(1800, 700)};
  LinedTextController controller;
  TextDock* dock = nullptr;
  QStringList sent;
};

TEST_F(TextDockTest, WithoutAnEditOnlyInsertWorks) {
  for (const QString& tip : formatting()) {
    ASSERT_TRUE(dock->button(tip)) << tip.toStdString();
    EXPECT_FALSE(dock->button(tip)->isEnabled()) << tip.toStdString();
  }
  click(dock->button("Insert text box"));
  // These three clicks must add nothing to sent and open no list, since setEditing(true) was never
  // called.
  click(dock->button("Bold"));
  click(dock->fontChip());
  click(dock->sizeChip());
  EXPECT_EQ(sent, QStringList{"insert"});
  EXPECT_FALSE(dock->openList());
  EXPECT_FALSE(dock->dropList());
}

TEST_F(TextDockTest, TheButtonsSendTheirActionsAndShowTheCaretsAttributes) {
  dock->setEditing(true);
  place();
  for (const QString& tip : formatting()) EXPECT_TRUE(dock->button(tip)->isEnabled()) << tip.toStdString();
  // "Text colour" and "Highlight" are missing here because they open a palette instead of sending
  // an action of their own.
  const std::pair<const char*, const char*> buttons[] = {
      {"Bold", "bold"},
      {"Italic", "italic"},
      {"Underline", "underline"},
      {"Heading", "heading-l"},
      {"Subheading", "heading-m"},
      {"Bulleted list", "bullets"},
      {"Numbered list", "numbers"},
      {"Clear formatting", "clear"},
  };
  for (const auto& [tip, action] : buttons) {
    sent.clear();
    click(dock->button(tip));
    EXPECT_EQ(sent, QStringList{action}) << tip;
  }
  // "Heading" is on for size l with bold only.
  controller.setSize(QStringLiteral("l"));
  // No pump comes between a controller change and these checks, so the dock has to reflect the
  // change as soon as the call returns. The key "l" carries the label "Extra large", so keys and
  // labels cannot be derived from each other.
  EXPECT_FALSE(dock->button("Heading")->isActive());
  controller.toggle(u"b");
  EXPECT_TRUE(dock->button("Heading")->isActive());
  EXPECT_TRUE(dock->button("Bold")->isActive());
  EXPECT_FALSE(dock->button("Subheading")->isActive());
  EXPECT_EQ(dock->sizeChip()->toolTip(), "Text size: Extra large");
  controller.setFont(QStringLiteral("kalam"));
  EXPECT_EQ(dock->fontChip()->toolTip(), "Font: Kalam");
}

TEST_F(TextDockTest, APaletteShowsItsSwatchesAndTheFirstClears) {
  dock->setEditing(true);
  place();
  // A swatch can be found only while its palette is open.
  EXPECT_FALSE(dock->button("Red"));
  click(dock->button("Text colour"));
  ASSERT_EQ(dock->openPalette(), std::optional<QString>("col"));
  ASSERT_TRUE(dock->button("Red"));
  click(dock->button("Red"));
  EXPECT_EQ(sent, QStringList{"col-E5484D"});
  EXPECT_FALSE(dock->openPalette()) << "a swatch closes its palette";
  click(dock->button("Text colour"));
  click(dock->button("Default"));
  click(dock->button("Highlight"));
  click(dock->button("None"));
  // The list was not emptied after Red, so it holds all three choices in order. Clearing sends the
  // prefix with nothing after it.
  EXPECT_EQ(sent, QStringList({"col-E5484D", "col-", "hl-"}));
}

TEST_F(TextDockTest, TheListsOpenOneAtATimeAndARowSendsItsKey) {
  dock->setEditing(true);
  place();
  click(dock->button("Text colour"));
  click(dock->sizeChip());
  EXPECT_EQ(dock->openList(), std::optional<QString>("size"));
  EXPECT_FALSE(dock->openPalette()) << "opening a list closes the palette";
  ASSERT_TRUE(dock->dropList());
  EXPECT_TRUE(dock->dropList()->isVisible());
  ASSERT_EQ(dock->dropRows().size(), 4);
  click(dock->dropRows()[0]);  // "Small"
  EXPECT_EQ(sent, QStringList{"size-xs"});
  EXPECT_FALSE(dock->openList());

  // The last row is the hardest case for scrolling: a list left at its top could hide it.
  controller.setFont(QStringLiteral("pacifico"));  // the last row
  click(dock->fontChip());
  EXPECT_EQ(dock->openList(), std::optional<QString>("font"));
  ASSERT_EQ(dock->dropRows().size(), sketch_text::sketchFonts().size());
  QWidget* current = dock->dropRows().last();
  // The row's rectangle is mapped into the list's coordinates, and contains() needs the whole row
  // inside, so a row cut off at the edge fails.
  const QRect shown(current->mapTo(dock->dropList(), QPoint(0, 0)), current->size());
  EXPECT_TRUE(dock->dropList()->rect().contains(shown)) << "the current font's row is scrolled into view";
  click(dock->sizeChip());
  EXPECT_EQ(dock->openList(), std::optional<QString>("size")) << "the other chip switches lists";
  click(dock->sizeChip());
  EXPECT_FALSE(dock->openList()) << "the open chip closes its list";

  click(dock->fontChip());
  window.click(QPointF(1700, 650));  // outside the list and the chips
  env.pump(16);
  EXPECT_FALSE(dock->openList()) << "a click elsewhere closes the list";

  click(dock->fontChip());
  dock->setEditing(false);
  env.pump(16);
  EXPECT_FALSE(dock->openList()) << "ending the edit closes the list";
}

}  // namespace
