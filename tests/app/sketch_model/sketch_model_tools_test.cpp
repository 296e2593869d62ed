/*
 * Checks the pen table and SketchToolController, which holds the current tool, pens, sizes,
 * colours and colour slots and tells its listeners of changes. The tests make choices through its
 * methods and then read back mode, pen, colour and the number of notices. The last group passes
 * that state through toPrefsJson and applyPrefsJson. A custom pen's id is accepted from the prefs
 * only once setCustomPens has made it known, so that call comes first.
 */
#include <gtest/gtest.h>

#include "sketch_model/sketch_model_tools.h"

namespace {

// Counts the controller's change notices.
struct Heard {
  // The listener holds this, so a Heard must stay where it was made. count is declared before
  // subscription so that it exists before the first notice and until the subscription is gone.
  explicit Heard(SketchToolController& tools) : subscription(tools.listen([this] { ++count; })) {}
  int count = 0;
  Subscription subscription;
};

TEST(PenTable, FindsPensByIdWithTheFountainPenAsFallback) {
  EXPECT_EQ(sketch_model::builtInPens().size(), 12);
  EXPECT_EQ(sketch_model::penToolById(QStringLiteral("charcoal")).label, u"Charcoal");
  EXPECT_EQ(sketch_model::penToolById(QStringLiteral("quill")).id, u"fountain");
  // The part before the first # names the base pen, which gives the style; the id itself is kept
  // whole.
  const PenTool derived = sketch_model::derivedPen(QStringLiteral("calligraphy#b#c"), QStringLiteral("Mine"));
  EXPECT_EQ(derived.id, u"calligraphy#b#c");
  EXPECT_EQ(derived.style, u"chisel");
  EXPECT_EQ(derived.texture(), std::nullopt);  // a nib, not a texture
  EXPECT_EQ(sketch_model::penToolById(QStringLiteral("pencil")).texture(), u"pencil");
}

TEST(SketchTools, StartsWithTheFountainPenInDefaultInk) {
  SketchToolController tools;
  EXPECT_EQ(tools.mode(), u"pen");
  EXPECT_DOUBLE_EQ(tools.penSize(), 3);
  EXPECT_DOUBLE_EQ(tools.penOpacity(), 1);
  EXPECT_EQ(tools.color().rgba(), 0xFF1A1A1Au);
  EXPECT_EQ(tools.activeSlot(), 0);
}

// Ink adapts when the colour is read, not when it is stored: near-black shows as white on a dark
// page, and white as near-black on a light one. The lambda holds dark by reference, so changing
// the variable changes the page.
TEST(SketchTools, InkAdaptsToDarkPagesButColoursStay) {
  SketchToolController tools;
  bool dark = true;
  tools.activePageDark = [&] { return std::optional<bool>(dark); };
  tools.pickSlot(0);  // black
  EXPECT_EQ(tools.color().rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(tools.slotColor(0).rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(tools.activeSlot(), 0);
  EXPECT_EQ(tools.toolColors.find(QStringLiteral("fountain"))->rgba(), 0xFF1A1A1Au);  // stored as picked
  EXPECT_EQ(tools.colorOnPage(false).rgba(), 0xFF1A1A1Au);
  tools.pickSlot(2);  // crimson
  EXPECT_EQ(tools.color().rgba(), 0xFFDC143Cu);
  dark = false;
  tools.toolColors.set(QStringLiteral("fountain"), QColor(Qt::white));
  EXPECT_EQ(tools.color().rgba(), 0xFF1A1A1Au);

  EXPECT_TRUE(SketchToolController::isDarkPage(QStringLiteral("#202124")));
  EXPECT_FALSE(SketchToolController::isDarkPage(QStringLiteral("#fdfbf7")));
  EXPECT_FALSE(SketchToolController::isDarkPage(std::nullopt));
}

TEST(SketchTools, TheMarkerStartsInTheFirstChromaticSlotColour) {
  SketchToolController tools;
  tools.selectPen(QStringLiteral("marker"));
  EXPECT_EQ(tools.color().rgba(), 0xFF0047ABu);

  // Without a chromatic slot the marker takes a fixed crimson. The rule goes by the base pen, so
  // marker#2 gets it too.
  SketchToolController grey;
  grey.colorSlots = {QColor(0xFF1A1A1A), QColor(0xFF5F6368), QColor(0xFFFFFFFF)};
  grey.selectPen(QStringLiteral("marker#2"));
  EXPECT_EQ(grey.toolColors.find(QStringLiteral("marker#2"))->rgba(), 0xFFDC143Cu);
}

TEST(SketchTools, SwapsBetweenTheTwoMostRecentPens) {
  SketchToolController tools;
  tools.selectPen(QStringLiteral("fountain"));
  tools.selectPen(QStringLiteral("marker"));
  // The history is now marker, fountain. A swap exchanges the two, so a second swap undoes the
  // first.
  tools.swapPenTool();
  EXPECT_EQ(tools.penId, u"fountain");
  tools.swapPenTool();
  EXPECT_EQ(tools.penId, u"marker");
  tools.toggleEraser();
  EXPECT_EQ(tools.mode(), u"eraser");
  tools.swapPenTool();  // from any other mode: the most recent pen
  EXPECT_EQ(tools.mode(), u"pen");
  EXPECT_EQ(tools.penId, u"marker");
}

TEST(SketchTools, EnteringTheEraserClearsItsUseAndLeavingReturnsToThePen) {
  SketchToolController tools;
  tools.selectPen(QStringLiteral("pencil"));
  tools.eraserUsed = true;
  tools.toggleEraser();
  EXPECT_FALSE(tools.eraserUsed);
  tools.eraserUsed = true;
  tools.pickSlot(1);  // a colour leaves the eraser
  EXPECT_EQ(tools.mode(), u"pen");
  tools.toggleEraser();
  tools.toggleEraser();
  EXPECT_EQ(tools.mode(), u"pen");
  EXPECT_EQ(tools.penId, u"pencil");
}

TEST(SketchTools, TheLassoReturnsToTheModeItCameFrom) {
  struct Owner : InkSelectionOwner {
    void clearSelection() override { ++cleared; }
    int cleared = 0;
  } owner;
  SketchToolController tools;
  tools.selectShape(QStringLiteral("oval"));
  tools.enterLasso(QStringLiteral("text"));
  // Entering again while already in lasso mode must not overwrite modeBeforeLasso, or exitLasso
  // would return to the lasso itself.
  tools.enterLasso();
  EXPECT_EQ(tools.mode(), u"lasso");
  EXPECT_EQ(tools.modeBeforeLasso, u"shape");
  tools.selectionOwner = &owner;
  Heard heard(tools);
  tools.exitLasso();
  EXPECT_EQ(tools.mode(), u"shape");
  EXPECT_EQ(tools.shape, u"oval");
  EXPECT_EQ(owner.cleared, 1);
  EXPECT_EQ(heard.count, 1);
  tools.exitLasso();  // outside lasso mode nothing is told
  EXPECT_EQ(heard.count, 1);
}

TEST(SketchTools, ColourSlotsStayBetweenThreeAndTen) {
  SketchToolController tools;
  Heard heard(tools);
  tools.removeColorSlot(0);
  EXPECT_EQ(tools.colorSlots.size(), 3);
  EXPECT_EQ(heard.count, 0);
  // The return value is the new slot's index, 3 for the fourth. At ten slots nothing is added or
  // told, and the active index comes back instead.
  EXPECT_EQ(tools.addColorSlot(), 3);
  EXPECT_EQ(tools.colorSlots[3].rgba(), 0xFF5F6368u);  // the first palette colour not yet a slot
  EXPECT_EQ(tools.activeSlot(), 3);
  while (tools.colorSlots.size() < 10) tools.addColorSlot();
  const QList<QColor> full = tools.colorSlots;
  const int notices = heard.count;
  EXPECT_EQ(tools.addColorSlot(), tools.activeSlot());
  EXPECT_EQ(tools.colorSlots, full);
  EXPECT_EQ(heard.count, notices);
  tools.recolorActiveSlot(QColor(0xFF123456));
  EXPECT_EQ(tools.colorSlots[9].rgba(), 0xFF123456u);
  EXPECT_EQ(tools.color().rgba(), 0xFF123456u);
}

TEST(SketchTools, CustomPensAreNumberedPerBasePen) {
  SketchToolController tools;
  // Seven ids make five pens: the repeated marker#a and pencil, which has no #, are skipped. The
  // built-in marker and fountain pen count as number one, so marker#a is Marker 2, while Fineliner
  // starts at 1. quill is no known base and joins the fountain pens as number 4.
  tools.setCustomPens({QStringLiteral("marker#a"), QStringLiteral("marker#a"), QStringLiteral("pencil"),
                       QStringLiteral("fountain#1"), QStringLiteral("fountain#2"),
                       QStringLiteral("fineliner#x"), QStringLiteral("quill#q")});
  QStringList labels;
  for (const PenTool& pen : tools.customPens) labels << pen.label;
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Marker 2"), QStringLiteral("Fountain pen 2"),
                                 QStringLiteral("Fountain pen 3"), QStringLiteral("Fineliner 1"),
                                 QStringLiteral("Fountain pen 4")}));
  // 14 is the marker's own size, which the derived pen takes over.
  EXPECT_DOUBLE_EQ(*tools.sizes.find(QStringLiteral("marker#a")), 14);
  EXPECT_EQ(tools.allPens().size(), 17);

  tools.selectPen(QStringLiteral("marker#a"));
  // Removing the selected pen must leave no trace of its id: selection and history move to the
  // fountain pen, and its stored size and colour go.
  tools.removePen(QStringLiteral("marker#a"));
  EXPECT_EQ(tools.penId, u"fountain");
  EXPECT_EQ(tools.penHistory[0], u"fountain");
  EXPECT_FALSE(tools.sizes.contains(QStringLiteral("marker#a")));
  EXPECT_FALSE(tools.toolColors.contains(QStringLiteral("marker#a")));
  EXPECT_EQ(tools.customPens.size(), 4);
  tools.removePen(QStringLiteral("pencil"));  // built-in pens stay
  EXPECT_EQ(tools.allPens().size(), 16);
}

TEST(ToolPrefs, AnEmptyObjectOnlyResetsTheHistory) {
  SketchToolController tools;
  tools.selectPen(QStringLiteral("pencil"));
  tools.selectPen(QStringLiteral("ballpoint"));
  const QString before = tools.toPrefsJson();
  Heard heard(tools);
  // An empty object still tells the listeners, and it rebuilds the history as the current pen
  // followed by the marker, or by the fountain pen when the marker is current.
  tools.applyPrefsJson(QStringLiteral("{}"));
  EXPECT_EQ(heard.count, 1);
  EXPECT_EQ(tools.penHistory,
            (std::array<QString, 2>{QStringLiteral("ballpoint"), QStringLiteral("marker")}));
  tools.selectPen(QStringLiteral("marker"));
  tools.applyPrefsJson(QStringLiteral("{}"));
  EXPECT_EQ(tools.penHistory[1], u"fountain");
  tools.applyPrefsJson(QStringLiteral("[1]"));  // no object: nothing at all
  // Two notices from the empty objects and one from selectPen.
  EXPECT_EQ(heard.count, 3);
}

// Each value is judged on its own: fountain 100 comes down to 9, pencil 0.1 goes up to 1 and
// opacity 0 up to 0.1. null, the unknown pen quill and the unknown mode wipe are passed over,
// leaving what was there.
TEST(ToolPrefs, StoredValuesAreClampedAndOddOnesIgnored) {
  SketchToolController tools;
  tools.applyPrefsJson(QStringLiteral(
      R"({"penId":"fountain#x","sizes":{"fountain":100,"marker":null,"quill":3,"pencil":0.1},)"
      R"("opacities":{"fountain":0,"quill":0.5},"shapeSize":40,"eraserMode":"wipe","eraserSize":14})"));
  EXPECT_EQ(tools.penId, u"fountain");  // no such custom pen
  EXPECT_DOUBLE_EQ(*tools.sizes.find(QStringLiteral("fountain")), 9);
  EXPECT_DOUBLE_EQ(*tools.sizes.find(QStringLiteral("pencil")), 1);
  EXPECT_DOUBLE_EQ(*tools.sizes.find(QStringLiteral("marker")), 14);
  EXPECT_FALSE(tools.sizes.contains(QStringLiteral("quill")));
  EXPECT_DOUBLE_EQ(*tools.opacities.find(QStringLiteral("fountain")), 0.1);
  EXPECT_FALSE(tools.opacities.contains(QStringLiteral("quill")));
  EXPECT_DOUBLE_EQ(tools.shapeSize, 12);
  EXPECT_EQ(tools.eraserMode, u"stroke");
  EXPECT_DOUBLE_EQ(tools.eraserSize, 6);  // a stored 14 means nothing chosen
  tools.applyPrefsJson(QStringLiteral(R"({"eraserSize":2,"eraserMode":"pixel"})"));
  EXPECT_DOUBLE_EQ(tools.eraserSize, 6);
  EXPECT_EQ(tools.eraserMode, u"pixel");

  tools.setCustomPens({QStringLiteral("fountain#x")});
  tools.applyPrefsJson(QStringLiteral(R"({"penId":"fountain#x"})"));
  EXPECT_EQ(tools.penId, u"fountain#x");
}

// The index is looked up in a list whose first slot is 0, so 1 gives the second slot, and 2.7 is
// cut to 2. 0, an index past the last slot and a text are ignored. Once toolColors is present,
// toolSlots is not used, even for a pen that toolColors lacks.
TEST(ToolPrefs, LegacySlotIndexesCountFromOneWithinTheSlots) {
  struct Case {
    const char* json;
    std::optional<QRgb> fountain;
  };
  const Case cases[] = {
      {R"({"toolSlots":{"fountain":1}})", 0xFF0047AB},
      {R"({"toolSlots":{"fountain":2.7}})", 0xFFDC143C},
      {R"({"toolSlots":{"fountain":0}})", std::nullopt},
      {R"({"toolSlots":{"fountain":3}})", std::nullopt},
      {R"({"toolSlots":{"fountain":"1"}})", std::nullopt},
      {R"({"toolColors":{"shape":"#00ff00"},"toolSlots":{"fountain":1}})", std::nullopt},
  };
  for (const Case& c : cases) {
    SketchToolController tools;
    tools.applyPrefsJson(QString::fromUtf8(c.json));
    const QColor* fountain = tools.toolColors.find(QStringLiteral("fountain"));
    EXPECT_EQ(fountain ? std::optional<QRgb>(fountain->rgba()) : std::nullopt, c.fountain) << c.json;
  }
}

// Each text starts with a valid penId so that a half-done apply would show: a wrong kind has to be
// found before the first value is taken over.
TEST(ToolPrefs, AWronglyTypedValueChangesNothing) {
  SketchToolController tools;
  tools.selectPen(QStringLiteral("pencil"));
  const QString before = tools.toPrefsJson();
  Heard heard(tools);
  const char* texts[] = {
      R"({"penId":"marker","shapeSize":5,"sizes":{"marker":"20"}})",
      R"({"penId":"marker","sizes":{"marker":20},"toolColors":["#ff0000"]})",
      R"({"penId":"marker","eraserSize":"60"})",
      R"({"penId":"marker","opacities":[0.5]})",
  };
  for (const char* text : texts) {
    tools.applyPrefsJson(QString::fromUtf8(text));
    EXPECT_EQ(tools.toPrefsJson(), before) << text;
  }
  // Listeners are told even so, once for each text.
  EXPECT_EQ(heard.count, 4);
}

TEST(ToolPrefs, WrittenPrefsReadBackTheSame) {
  SketchToolController tools;
  tools.setCustomPens({QStringLiteral("crayon#1")});
  tools.selectPen(QStringLiteral("crayon#1"));
  tools.pickSlot(2);
  tools.selectShape(QStringLiteral("star"));
  tools.pickSlot(1);
  tools.sizes.set(QStringLiteral("crayon#1"), 12.5);
  tools.eraserSize = 30;
  tools.eraserMode = QStringLiteral("pixel");
  const QString text = tools.toPrefsJson();
  // Comparing the start in full fixes the key order and the history, newest pen first.
  EXPECT_TRUE(text.startsWith(QStringLiteral(
      R"({"penId":"crayon#1","penHistory":["crayon#1","fountain"],"slots":["#1a1a1a","#0047ab","#dc143c"],)")))
      << text.toStdString();
  SketchToolController again;
  // Without this the stored penId crayon#1 would be refused and the two texts would differ.
  again.setCustomPens({QStringLiteral("crayon#1")});
  again.applyPrefsJson(text);
  EXPECT_EQ(again.toPrefsJson(), text);
}

}  // namespace
