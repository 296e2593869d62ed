// The format toolbar beside an editor: its controls format the selection,
// show the attributes at the caret or the selection's first character, open
// and leave their panels, and never take the focus from the editor.
#include <gtest/gtest.h>

#include "editor/format_toolbar.h"
#include "editor_test_kit.h"
#include "qt_printers.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/theme.h"

namespace {

using editor_test::EditorWindow;

// Drives a toolbar and an editor in one window and reads the outcome from the model they share.
// Both widgets get the same controller and handle, so a pressed control shows up in the
// controller's spans, in the editor's line formats and in the controls' active state. Each fixture
// test calls open first, since both widget pointers are null until then, then sets a selection and
// presses controls by tooltip. Callbacks only count or record, so an expected total covers the
// whole test so far. The last test needs no editor and builds a lone button.
class FormatToolbarTest : public ::testing::Test {
 protected:
  void open(const char* text, const char* spans) {
    controller.setContent(QString::fromUtf8(text), StyleSpan::parseList(QString::fromUtf8(spans)));
    TextEditorConfig c;
    c.controller = &controller;
    c.handle = handle;
    editor = w.add(c, {0, 60, 360, 180});
    FormatToolbarConfig t;
    t.controller = &controller;
    t.focus = handle;
    // Only the toolbar's config gets this callback, so changes counts what the toolbar reports,
    // not edits made in the field.
    t.onChanged = [this] { ++changes; };
    t.onPanel = [this] { ++panels; };
    t.onHeading = [this](std::optional<QString> size) { headings.push_back(size); };
    toolbar = new FormatToolbar(t, w.root);
    toolbar->setGeometry(0, 0, 360, 44);
    toolbar->show();
    // Gives the editor the focus, without which the later hasFocus checks could not show that the
    // toolbar left it there.
    w.click(editor);
  }

  // Equal base and extent make a caret; the selection goes in through the controller, not the
  // mouse.
  void select(int base, int extent) {
    controller.setSelection({base, extent});
    w.env.pump(20);
  }

  void press(const QString& tooltip) {
    FormatToolButton* button = toolbar->control(tooltip);
    // A failed assertion leaves only this helper, and the test goes on with its next line.
    ASSERT_NE(button, nullptr) << tooltip.toStdString();
    w.click(button);
    // Waits past kPanelMs so that a panel this press opens or leaves has settled before the next
    // control is looked up.
    w.env.pump(FormatToolbar::kPanelMs + 20);
  }

  QString spans() const { return StyleSpan::encodeList(controller.spans); }

  EditorWindow w{{360, 240}};
  StyledTextController controller;
  std::shared_ptr<EditorHandle> handle = std::make_shared<EditorHandle>();
  TextEditor* editor = nullptr;
  FormatToolbar* toolbar = nullptr;
  int changes = 0;
  int panels = 0;
  // One entry per call, in order; nullopt stands for the Normal style.
  std::vector<std::optional<QString>> headings;
};

TEST_F(FormatToolbarTest, TogglesFormatTheSelectionAndShowItWithoutTakingTheFocus) {
  open("hello world", "");
  select(0, 5);
  press(QStringLiteral("Bold"));
  EXPECT_EQ(spans(), QStringLiteral(R"([{"s":0,"e":5,"b":1}])"));
  EXPECT_TRUE(toolbar->control(QStringLiteral("Bold"))->isActive());
  EXPECT_TRUE(handle->hasFocus());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(editor_test::formatsOf(editor, 0), (QStringList{"0+5 bold"}));
  press(QStringLiteral("Underline"));
  press(QStringLiteral("Clear formatting"));
  EXPECT_EQ(spans(), QString());
  // Bold, Underline and Clear formatting report one change each.
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(toolbar->control(QStringLiteral("Bold"))->isActive());
}

TEST_F(FormatToolbarTest, ACaretChangesNoTextButShowsTheCharacterBeforeIt) {
  open("abcdef", R"([{"s":0,"e":3,"b":1}])");
  // The caret at 3 follows "c", the last character of the bold span 0 to 3, whose end is
  // exclusive.
  select(3, 3);
  EXPECT_TRUE(toolbar->control(QStringLiteral("Bold"))->isActive());
  press(QStringLiteral("Italic"));
  EXPECT_EQ(spans(), QStringLiteral(R"([{"s":0,"e":3,"b":1}])"));
  // The callback runs even though the spans stay as they were.
  EXPECT_EQ(changes, 1);
  select(4, 4);
  EXPECT_FALSE(toolbar->control(QStringLiteral("Bold"))->isActive());
}

TEST_F(FormatToolbarTest, TextStylesCallBackOnlyForADifferentStyle) {
  open("Title\nbody", R"([{"s":0,"e":5,"sz":"l"}])");
  select(1, 1);
  press(QStringLiteral("Text style"));
  EXPECT_EQ(toolbar->panel(), QStringLiteral("size"));
  EXPECT_EQ(panels, 1);
  EXPECT_TRUE(toolbar->control(QStringLiteral("Heading"))->isActive());
  press(QStringLiteral("Heading"));  // already a heading
  // Picking the current style still closes the panel, though it calls nothing back.
  EXPECT_EQ(toolbar->panel(), std::nullopt);
  EXPECT_TRUE(headings.empty());
  press(QStringLiteral("Text style"));
  press(QStringLiteral("Normal"));
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(headings[0], std::nullopt);
  // Offset 7 lies in "body", which starts at 6 and has no size span, so Subheading is a different
  // style there.
  select(7, 7);
  press(QStringLiteral("Text style"));
  press(QStringLiteral("Subheading"));
  ASSERT_EQ(headings.size(), 2u);
  EXPECT_EQ(headings[1], QStringLiteral("m"));
  EXPECT_TRUE(handle->hasFocus());
  press(QStringLiteral("Text style"));
  press(QStringLiteral("Back to text tools"));
  EXPECT_EQ(toolbar->panel(), std::nullopt);
  EXPECT_EQ(headings.size(), 2u);
}

TEST_F(FormatToolbarTest, ColourPanelsRingTheFirstCharactersColourAndSetOrClearIt) {
  open("red then blue", R"([{"s":0,"e":3,"col":"E5484D"},{"s":4,"e":13,"col":"0090FF"}])");
  // Covers both colours; the first character is red, so only Red is ringed.
  select(0, 13);
  press(QStringLiteral("Text color"));
  EXPECT_EQ(toolbar->panel(), QStringLiteral("col"));
  EXPECT_TRUE(toolbar->control(QStringLiteral("Red"))->isActive());
  EXPECT_FALSE(toolbar->control(QStringLiteral("Blue"))->isActive());
  press(QStringLiteral("Default"));
  EXPECT_EQ(toolbar->panel(), std::nullopt);
  // Default clears the colour over the whole selection, so both spans go.
  EXPECT_EQ(spans(), QString());
  press(QStringLiteral("Highlight"));
  EXPECT_TRUE(toolbar->control(QStringLiteral("None"))->isActive());
  press(QStringLiteral("Yellow"));
  EXPECT_EQ(spans(), QStringLiteral(R"([{"s":0,"e":13,"hl":"FFD60A"}])"));
  press(QStringLiteral("Highlight"));
  press(QStringLiteral("None"));
  EXPECT_EQ(spans(), QString());
  // Default, Yellow and None count; opening a panel does not.
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(handle->hasFocus());
}

// The swatch ring and check are painted: the red swatch of the current
// colour shows the accent ring, an unpicked one does not.
TEST_F(FormatToolbarTest, TheCurrentSwatchIsPaintedWithTheAccentRing) {
  open("red", R"([{"s":0,"e":3,"col":"E5484D"}])");
  select(0, 3);
  press(QStringLiteral("Text color"));
  const QImage shot = w.window.grab();
  const QColor accent = ui::Theme::of(toolbar).colors.primary;
  const auto ringOf = [&](const QString& name) {
    const FormatToolButton* b = toolbar->control(name);
    const QPointF c = w.centreOf(b);
    // Widget positions are in logical pixels and the picture's in device pixels, hence the
    // scaling.
    const double dpr = shot.devicePixelRatio();
    // Just outside the 22 px dot, on its horizontal axis.
    return shot.pixelColor(QPoint(int((c.x() + 14) * dpr), int(c.y() * dpr)));
  };
  // Sums the three channel differences: 19 in each gives 57 and passes, 20 in each gives 60 and
  // fails.
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
  };
  EXPECT_TRUE(near(ringOf(QStringLiteral("Red")), accent))
      << ui::test_kit::hex(ringOf(QStringLiteral("Red")));
  // Rules out an accent ring drawn round every swatch.
  EXPECT_FALSE(near(ringOf(QStringLiteral("Green")), accent));
}

}  // namespace

TEST(FormatToolButton, AnActiveControlTintsABoxInsideItsEdges) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(100, 60)};
  const QColor primary = ui::Theme::of(window.widget()).colors.primary;
  // The empty painter draws no icon, so the pixel at the button's centre shows the tint alone.
  auto* b = new FormatToolButton(
      QStringLiteral("Bold"), [](QPainter&, const QRectF&, const FormatToolButton&) {}, QSize(40, 44),
      window.widget());
  b->move(10, 10);
  b->resize(b->sizeHint());
  b->setActive(true);
  b->show();
  env.settle();
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  // Taken outside the button, which starts at 10, 10, as the background to compare with.
  const QColor ground = shot.pixelColor(5, 5);
  EXPECT_EQ(b->size(), QSize(40, 44));
  EXPECT_EQ(shot.pixelColor(10 + 20, 10 + 2), ground) << "above the box";
  EXPECT_EQ(shot.pixelColor(10 + 1, 10 + 22), ground) << "beside the box";
  // The centre of the 40 by 44 button must be exactly the primary colour at 0.14 opacity over the
  // ground.
  EXPECT_EQ(shot.pixelColor(10 + 20, 10 + 22), ui::alphaBlend(ui::atOpacity(primary, 0.14), ground));
}
