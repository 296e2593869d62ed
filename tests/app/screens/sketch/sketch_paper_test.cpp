// The paper of a page as the page setup panel reads and writes it.
#include "screens/sketch/chrome/sketch_paper.h"

#include <gtest/gtest.h>

namespace {

// `bg` keeps its default here, which is why the summary of such a page names its colour Paper.
PageSettings paper(bool lines, bool graph, const char* style = "lines") {
  PageSettings s;
  s.lines = lines;
  s.graph = graph;
  s.graphStyle = QString::fromLatin1(style);
  return s;
}

TEST(SketchPaper, SixKindsReadFromTheLinesAndTheGridAndWrittenBack) {
  struct Case {
    PageSettings settings;
    int kind;
  };
  // Without the grid the style has no say: dots on a ruled page still reads as 1. With the grid
  // alone, an unknown style such as hexagons reads as 2, just as lines does.
  const Case cases[] = {
      {paper(false, false), 0},
      {paper(true, false, "dots"), 1},
      {paper(false, true), 2},
      {paper(false, true, "dots"), 3},
      {paper(false, true, "cross"), 4},
      {paper(true, true, "dots"), 5},
      {paper(false, true, "hexagons"), 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sketch_paper::paperKind(c.settings), c.kind) << c.settings.toJson().toStdString();
    // Starting with lines, grid and cross all set makes setPaperKind undo what a kind lacks: 0
    // reads back only if both flags are cleared, and 2 only if the style also stops being cross.
    PageSettings written = paper(true, true, "cross");
    sketch_paper::setPaperKind(written, c.kind);
    EXPECT_EQ(sketch_paper::paperKind(written), c.kind) << "written as it reads";
  }
  // Kind 5 does not bring dots with it, although the table has a dotted ruled grid: written over a
  // blank page whose style is lines, the style is still lines.
  PageSettings ruledGrid = paper(false, false);
  sketch_paper::setPaperKind(ruledGrid, 5);
  EXPECT_EQ(ruledGrid.graphStyle, "lines");
}

TEST(SketchPaper, ColoursAreNamedIgnoringCaseAndTheSummaryJoinsKindAndColour) {
  EXPECT_EQ(sketch_paper::colorName(std::nullopt), "Paper");
  EXPECT_EQ(sketch_paper::colorName(QStringLiteral("#fbf3e1")), "Cream");
  EXPECT_EQ(sketch_paper::colorName(QStringLiteral("#123456")), "Custom");
  EXPECT_TRUE(sketch_paper::swatchSelected(QStringLiteral("#FBF3E1"), QStringLiteral("#fbf3e1")));
  EXPECT_TRUE(sketch_paper::swatchSelected(std::nullopt, std::nullopt))
      << "Paper is the page without a colour";
  EXPECT_FALSE(sketch_paper::swatchSelected(std::nullopt, QStringLiteral("#FFFFFF")));
  EXPECT_EQ(sketch_paper::namedColors().size(), 14);

  EXPECT_EQ(sketch_paper::summary(paper(true, false)), "Ruled \u00b7 Paper");
  PageSettings dark = paper(true, true, "dots");
  dark.bg = QStringLiteral("#1E2130");
  EXPECT_EQ(sketch_paper::summary(dark), "Ruled grid \u00b7 Midnight");
  EXPECT_EQ(sketch_paper::tileLineColor(dark), QColor(Qt::white)) << "white lines on dark paper";
  EXPECT_EQ(sketch_paper::marginReadout(0.07), "7%");
  EXPECT_EQ(sketch_paper::ruleIndex("bold"), 2);
  EXPECT_EQ(sketch_paper::ruleIndex("strange"), 1);
  // Going through sizeIndex and back keeps the check independent of where a5 stands in the list.
  EXPECT_EQ(sketch_paper::sizeAt(sketch_paper::sizeIndex("a5")), "a5");
}

}  // namespace
