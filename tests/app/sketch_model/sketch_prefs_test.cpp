// The sketchpad's preferences in the settings store: what each stored form
// reads as, what a save writes, and the paper defaults of new sketchpads.
#include "sketch_model/sketch_prefs.h"

#include "platform/kv_io.h"
#include "service_test.h"

namespace {

class SketchPrefsTest : public ServiceTest {};

// Each row puts one stored form under the same document key, loads it and looks only at the fields
// that the form is about.
TEST_F(SketchPrefsTest, StoredViewPreferencesReadByTheirRulesTable) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    std::function<void(const SketchPrefs&)> check;
  };
  const std::vector<Case> cases{
      {"no key: the defaults", std::nullopt,
       [](const SketchPrefs& p) {
         EXPECT_EQ(p.scrollDir, "vertical");
         EXPECT_EQ(p.viewMode, "single");
         EXPECT_EQ(p.zoom, 1.0);
         EXPECT_TRUE(p.zoomFit);
         EXPECT_TRUE(p.replayInk);
         EXPECT_FALSE(p.fingerMode);
       }},
      {"zoom and slot clamped, a record without zoomFit fits",
       QStringLiteral(R"({"zoom":9,"activeSlot":5.7,"scrollDir":"horizontal"})"),
       [](const SketchPrefs& p) {
         // The stored 9 is cut to the upper limit of 4.0, while 5.7 for the slot ends at 2, the
         // last index of three colour slots.
         EXPECT_EQ(p.zoom, 4.0);
         EXPECT_TRUE(p.zoomFit);
         EXPECT_EQ(p.activeSlot, 2);
         EXPECT_EQ(p.scrollDir, "horizontal");
       }},
      {"low zoom and slot clamped", QStringLiteral(R"({"zoom":0.1,"activeSlot":-1})"),
       [](const SketchPrefs& p) {
         // The lower limits work the same way: 0.1 is raised to 0.25 and slot -1 to 0.
         EXPECT_EQ(p.zoom, 0.25);
         EXPECT_EQ(p.activeSlot, 0);
       }},
      {"four colour slots give the defaults, a text true is not true",
       QStringLiteral(
           R"({"colorSlots":["#1","#2","#3","#4"],"fingerMode":"true","replayInk":false,"zoomFit":false})"),
       [](const SketchPrefs& p) {
         // This false comes from the same record as the refused colours, so one bad field falls
         // back alone and its valid neighbours still count.
         EXPECT_FALSE(p.zoomFit);
         EXPECT_EQ(p.colorSlots, SketchPrefs::defaultColors());
         EXPECT_FALSE(p.fingerMode);
         EXPECT_FALSE(p.replayInk);
       }},
      {"three colour slots are taken", QStringLiteral(R"({"colorSlots":["#111111","#222222","#333333"]})"),
       [](const SketchPrefs& p) { EXPECT_EQ(p.colorSlots.value(2), "#333333"); }},
      {"a number for scrollDir discards the whole object",
       QStringLiteral(R"({"scrollDir":3,"viewMode":"spread","zoomLocked":true})"),
       [](const SketchPrefs& p) {
         // Unlike a wrong number of colours, a value of the wrong type costs the valid fields too:
         // the stored "spread" and true are both ignored.
         EXPECT_EQ(p.viewMode, "single");
         EXPECT_FALSE(p.zoomLocked);
       }},
      {"not an object", QStringLiteral("[1,2]"),
       [](const SketchPrefs& p) { EXPECT_EQ(p.scrollDir, "vertical"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share the key of doc-1, so a row without a stored form has to remove what an
    // earlier row may have left.
    if (c.stored)
      KV::set(SketchPrefs::_key("doc-1"), *c.stored);
    else
      KV::remove(SketchPrefs::_key("doc-1"));
    c.check(SketchPrefs::load("doc-1"));
  }
}

TEST_F(SketchPrefsTest, TogglesAreOnUnlessZeroAndASaveWritesThemWithTheObject) {
  // The toggles have keys of their own without a document in them. An empty text and "no" still
  // read as on; "0" is what turns one off.
  KV::set("qen:sketch:twoFingerUndo", "");
  KV::set("qen:sketch:threeFingerRedo", "no");
  KV::set("qen:sketch:doubleTapEraser", "0");
  KV::set("qen:sketch:leftHanded", "true");
  SketchPrefs prefs = SketchPrefs::load("doc-2");
  EXPECT_TRUE(prefs.twoFingerUndo);
  EXPECT_TRUE(prefs.threeFingerRedo);
  EXPECT_FALSE(prefs.doubleTapEraser);
  EXPECT_TRUE(prefs.holdPrevTool) << "an absent key is on";
  EXPECT_FALSE(prefs.leftHanded) << "only \"1\" is the left hand";
  EXPECT_FALSE(SketchPrefs::currentLeftHanded);

  prefs.zoom = 2.5;
  prefs.zoomFit = false;
  prefs.leftHanded = true;
  prefs.writeAlong = false;
  prefs.save("doc-2");
  // The static flag follows the save directly, without another load.
  EXPECT_TRUE(SketchPrefs::currentLeftHanded);
  EXPECT_EQ(KV::get("qen:sketch:leftHanded"), "1");
  EXPECT_EQ(KV::get("qen:sketch:writeAlong"), "0");
  // The toggle was stored as an empty text and read as on, so the save replaces it with the plain
  // form "1".
  EXPECT_EQ(KV::get("qen:sketch:twoFingerUndo"), "1");
  // The whole text is compared, which also pins the order of the fields and shows that the toggles
  // are not part of the document's record.
  EXPECT_EQ(KV::get(SketchPrefs::_key("doc-2")),
            R"({"scrollDir":"vertical","viewMode":"single","fingerMode":false,)"
            R"("colorSlots":["#1A1A1A","#0047AB","#DC143C"],"activeSlot":0,"zoom":2.5,"zoomFit":false,)"
            R"("zoomLocked":false,)"
            R"("replayInk":true})");
  const SketchPrefs back = SketchPrefs::load("doc-2");
  EXPECT_EQ(back.zoom, 2.5);
  EXPECT_FALSE(back.zoomFit);
  EXPECT_FALSE(back.writeAlong);
  EXPECT_TRUE(back.leftHanded);
}

TEST_F(SketchPrefsTest, APaletteKeepsItsPensWhenItsColourCountIsWrong) {
  // This has to run before the first set below, since it checks the palette that an absent key
  // gives.
  EXPECT_EQ(SketchPalette::load().colors, SketchPrefs::defaultColors());
  // Both counts are refused, but the four colours saved further down are accepted, although the
  // document's own slots take exactly three.
  for (const int count : {2, 11}) {
    QStringList colors;
    // The remainder keeps the colour at six digits: index 10 gives "#000000" again.
    for (int i = 0; i < count; ++i) colors << QStringLiteral("\"#00000%1\"").arg(i % 10);
    KV::set("qen:sketch:palette",
            QStringLiteral(R"({"colors":[%1],"pens":["pen#a"]})").arg(colors.join(',')));
    const SketchPalette palette = SketchPalette::load();
    EXPECT_EQ(palette.colors, SketchPrefs::defaultColors()) << count;
    EXPECT_EQ(palette.penIds, QStringList{"pen#a"}) << count;
  }
  SketchPalette palette;
  palette.colors = {"#111111", "#222222", "#333333", "#444444"};
  palette.penIds = {"marker#1"};
  palette.save();
  EXPECT_EQ(SketchPalette::load().colors, palette.colors);
  EXPECT_EQ(SketchPalette::load().penIds, palette.penIds);
  // Here the colours are a text instead of a list, so the pens are lost as well, whereas a wrong
  // count above left them in place.
  KV::set("qen:sketch:palette", R"({"colors":"#111111","pens":["marker#1"]})");
  EXPECT_TRUE(SketchPalette::load().penIds.isEmpty()) << "a list of the wrong kind gives the default palette";
}

TEST_F(SketchPrefsTest, GridDefaultsRoundTripMatchAPageAndRefuseWrongTypes) {
  EXPECT_FALSE(SketchGridDefaults::load());
  PageSettings page;
  page.bg = QStringLiteral("#fdf6e3");
  page.lines = true;
  page.lineGap = 21;
  page.graphStyle = QStringLiteral("cross");
  page.size = QStringLiteral("a5");
  page.margin = QStringLiteral("narrow");
  SketchGridDefaults::fromSettings(page).save();
  const std::optional<SketchGridDefaults> loaded = SketchGridDefaults::load();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->matches(page));
  PageSettings otherMargin = page;
  otherMargin.margin = QStringLiteral("super");
  EXPECT_TRUE(loaded->matches(otherMargin)) << "the margin is not part of the defaults";
  PageSettings otherGap = page;
  // Half a unit is enough to differ, so the gap is compared without rounding to whole numbers.
  otherGap.lineGap = 21.5;
  EXPECT_FALSE(loaded->matches(otherGap));
  PageSettings applied;
  loaded->applyTo(applied);
  EXPECT_EQ(applied.bg, page.bg);
  EXPECT_EQ(applied.graphStyle, "cross");
  EXPECT_EQ(applied.size, "a5");

  // The quoted 21 is not converted to a number; the load gives no defaults at all.
  KV::set("qen:sketch:gridDefaults", R"({"lineGap":"21"})");
  EXPECT_FALSE(SketchGridDefaults::load()) << "a text for a number";
  SketchGridDefaults::clear();
  EXPECT_FALSE(KV::get("qen:sketch:gridDefaults"));
}

}  // namespace
