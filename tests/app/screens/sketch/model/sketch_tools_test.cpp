// The sketchpad's tools without a window: the tools and text mode exclude
// each other, the pen draws only where it may, and the tool preferences are
// written to the real repository only when they changed and may be written.
#include <gtest/gtest.h>

#include "screens/sketch/model/sketch_tools.h"
#include "sketchpad_repo_fixture.h"

namespace {

// Checks SketchTools together with the SketchToolController it works on. A case's steps switch the
// tools and text mode, syncDrawing turns the outcome into the controller's drawing flags, and
// writePrefs carries the controller's preferences to the repository. The counting selection stands
// in for a lasso and shows whether it was dropped.
struct CountedSelection : InkSelectionOwner {
  void clearSelection() override { ++clears; }
  int clears = 0;
};

class SketchToolsTest : public SketchpadRepoTest {
 protected:
  // Loads the stored text into a fresh controller, so the result shows what the repository holds
  // and not what the test's own controller was last set to.
  double storedEraserSize() {
    auto read = settle(Repo::sketchToolPrefs(doc));
    EXPECT_TRUE(read->succeeded());
    SketchToolController fresh;
    fresh.applyPrefsJson(read->value.value_or(QString()));
    return fresh.eraserSize;
  }

  SketchToolController controller;
  bool viewOnly = false;
  // Declared after the controller it is built with, since members are made in this order. The
  // callback reads viewOnly at each call, so a test can switch it midway.
  SketchTools tools{controller, doc, [this] { return viewOnly; }};
};

TEST_F(SketchToolsTest, ThePenDrawsWithTheToolsOnOutsideTextModeTheOverviewAndReadOnlyDocuments) {
  struct Case {
    const char* name;
    std::function<void(SketchTools&)> steps;
    bool overviewOpen;
    bool viewOnly;
    bool draws;
    bool toolsOn;
  };
  const Case cases[] = {
      {"the tools on", [](SketchTools& t) { t.setToolsOn(true); }, false, false, true, true},
      {"text mode turns the tools off",
       [](SketchTools& t) {
         t.setToolsOn(true);
         t.setTextMode(true);
       },
       false, false, false, false},
      {"the tools turn text mode off",
       [](SketchTools& t) {
         t.setTextMode(true);
         t.setToolsOn(true);
       },
       false, false, true, true},
      {"the overview open", [](SketchTools& t) { t.setToolsOn(true); }, true, false, false, true},
      {"a document shared to read only", [](SketchTools& t) { t.setToolsOn(true); }, false, true, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SketchToolController shared;
    CountedSelection selection;
    shared.selectionOwner = &selection;
    SketchTools one{shared, doc, [&c] { return c.viewOnly; }};
    c.steps(one);
    // Taken before the sync because the expected answer depends on it: if drawing is already off,
    // a case that may not draw must return false.
    const bool before = shared.drawingEnabled;
    EXPECT_EQ(one.syncDrawing(c.overviewOpen), before != c.draws) << "whether it changed";
    // Checked before the second syncDrawing, so it covers the steps and the first sync only.
    EXPECT_EQ(selection.clears, c.draws ? 0 : 1) << "a lasso selection goes when the pen stops";
    EXPECT_FALSE(one.syncDrawing(c.overviewOpen)) << "the same again is no change";
    EXPECT_EQ(shared.drawingEnabled, c.draws);
    EXPECT_EQ(shared.viewOnly, c.viewOnly);
    EXPECT_EQ(one.toolsOn(), c.toolsOn);
    // Holds here because each case ends by switching one of the two on.
    EXPECT_EQ(one.textMode(), !c.toolsOn);
  }
}

TEST_F(SketchToolsTest, PrefsAreWrittenWhenTheyChangedAndNotWhileTheDocumentIsReadOnly) {
  SketchToolController other;
  other.eraserSize = 33;
  ASSERT_TRUE(settle(Repo::sketchSetToolPrefs(doc, other.toPrefsJson()))->succeeded());
  auto read = settle(Repo::sketchToolPrefs(doc));
  ASSERT_TRUE(read->succeeded());
  // Adopting 33 also makes it the state later writes are compared with, so the first writePrefs
  // below finds no difference.
  tools.adoptStoredPrefs(*read->value);
  EXPECT_EQ(controller.eraserSize, 33);

  const int edits = Repo::localEdits.value();
  tools.writePrefs();
  EXPECT_EQ(Repo::localEdits.value(), edits) << "nothing changed, nothing written";

  controller.eraserSize = 44;
  tools.writePrefs();
  EXPECT_EQ(storedEraserSize(), 44);

  // The store must stay at 44 here, and the refused write must not count 55 as stored, or the last
  // writePrefs would see no change and 55 would be lost.
  viewOnly = true;
  controller.eraserSize = 55;
  tools.writePrefs();
  EXPECT_EQ(storedEraserSize(), 44);
  viewOnly = false;
  tools.writePrefs();
  EXPECT_EQ(storedEraserSize(), 55) << "a change held back while read-only is written once it may be";
}

}  // namespace
