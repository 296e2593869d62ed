// The page setup and zoom panels in a real window: what they show for a page or a zoom, and what each
// click or drag hands the screen.
#include "screens/sketch/chrome/sketch_page_setup_panel.h"

#include <gtest/gtest.h>

#include "screens/sketch/chrome/sketch_panels.h"
#include "screens/sketch/chrome/sketch_zoom_panel.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

// A panel over a page that takes its changes as the screen does: applied, then shown again.
class PageSetupPanelTest : public ::testing::Test {
 protected:
  // Copies the settings into the fixture's page and builds the panel around callbacks that write
  // back into the fixture. It reads the available width, so a test that wants another width must
  // set that first. The window's widget is the panel's parent and deletes it with itself.
  void open(const PageSettings& settings) {
    page = settings;
    SketchPageSetupPanel::Actions actions;
    // The edit arrives as a function, so the panel never touches the page itself; it learns the
    // outcome from setSettings.
    actions.onEdit = [this](SketchPageSetupPanel::Change change) {
      change(page);
      ++edits;
      panel->setSettings(page, false);
    };
    // One slider serves both line kinds, so the gap goes into both fields. A preview is not
    // counted in edits.
    actions.onSpacingPreview = [this](double gap) {
      previews << gap;
      page.lineGap = page.graphGap = gap;
      panel->setSettings(page, false);
    };
    // Only recorded: the page already holds the gap from the last preview.
    actions.onSpacingCommit = [this](double gap) { commits << gap; };
    actions.onApplyToAll = [this] { ++applied; };
    actions.onSetDefault = [this](bool on) { defaults << on; };
    actions.onBack = [this] { ++backs; };
    panel = new SketchPageSetupPanel(page, false, std::move(actions), window.widget());
    const int w = SketchPageSetupPanel::widthIn(available);
    panel->setGeometry(0, 0, w, panel->heightFor(w));
    panel->show();
    env.pump(16);
  }
  // Clicks the middle of a widget in the panel. The ASSERTs leave this helper only; the calling
  // test runs on after a failure.
  void click(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible()) << w->accessibleName().toStdString();
    window.click(QPointF(w->mapTo(window.widget(), w->rect().center())));
    env.pump(16);
    const int width = panel->width();
    // A click can show or hide rows and so change the height the panel needs. Without this resize
    // a control that has just appeared could lie outside the panel for the next click.
    panel->resize(width, panel->heightFor(width));
    env.pump(16);
  }

  // Declared before the window, so it is built first and destroyed last.
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(720, 900)};
  SketchPageSetupPanel* panel = nullptr;
  int available = 700;
  PageSettings page;
  int edits = 0, applied = 0, backs = 0;
  QList<double> previews, commits;
  QList<bool> defaults;
};

TEST_F(PageSetupPanelTest, TheColourCaptionAndSwatchFollowTheColourTextInAnyCase) {
  // Lower case on purpose: the swatches hand out upper case, as the Graphite click below shows,
  // and the name must still be found.
  const PageSettings cream{.bg = QStringLiteral("#fbf3e1")};
  open(cream);
  EXPECT_EQ(panel->colorCaption(), "Page color \u00b7 Cream");
  EXPECT_EQ(panel->swatches()[2]->toolTip(), "Cream");
  click(panel->swatches()[11]);
  EXPECT_EQ(page.bg, std::optional<QString>("#2E2E36")) << "Graphite";
  EXPECT_TRUE(panel->darkHintShown()) << "On dark paper, black ink is shown in white.";
  // The first swatch empties the optional instead of storing a white.
  click(panel->swatches()[0]);
  EXPECT_FALSE(page.bg) << "Paper takes the colour away";
  EXPECT_EQ(panel->colorCaption(), "Page color \u00b7 Paper");
  PageSettings custom;
  custom.bg = QStringLiteral("#123456");
  panel->setSettings(custom, false);
  EXPECT_EQ(panel->colorCaption(), "Page color \u00b7 Custom");
}

TEST_F(PageSetupPanelTest, ABlankPageHasNoSpacingUntilAKindWithLinesIsChosen) {
  open(PageSettings());
  EXPECT_FALSE(panel->spacingShown());
  EXPECT_FALSE(panel->spacingSlider()->isVisible());
  EXPECT_FALSE(panel->strength()->isVisible());
  click(panel->tiles()[1]);
  EXPECT_TRUE(page.lines);
  EXPECT_FALSE(page.graph);
  EXPECT_TRUE(panel->spacingSlider()->isVisible()) << "Ruled brings the spacing back";
  click(panel->tiles()[4]);
  EXPECT_EQ(page.graphStyle, "cross");
  EXPECT_EQ(edits, 2);
}

TEST_F(PageSetupPanelTest, TheSpacingPreviewsWhileDraggedAndCommitsOnceWhenLetGo) {
  PageSettings ruled;
  ruled.lines = true;
  // Below the slider's minimum of 16: the readout keeps the stored 10 while the thumb stands where
  // 16 would.
  ruled.lineGap = 10;
  open(ruled);
  EXPECT_EQ(panel->spacingReadout(), "10");
  SketchPanelSlider* slider = panel->spacingSlider();
  EXPECT_DOUBLE_EQ(slider->xOf(slider->value()), slider->xOf(16)) << "shown at 16, its minimum";
  auto mouse = window.mouse();
  // xOf gives a position inside the slider. It is cut to a whole pixel here, hence the tolerance
  // of 1 on the committed gap.
  const QPointF from(slider->mapTo(window.widget(), QPoint(int(slider->xOf(20)), slider->height() / 2)));
  const QPointF to(slider->mapTo(window.widget(), QPoint(int(slider->xOf(40)), slider->height() / 2)));
  mouse.down(from);
  env.pump(16);
  for (int i = 1; i <= 4; ++i) {
    // Quarter steps counted from the start, so the fourth lands exactly on the target and the
    // release commits from there.
    mouse.moveTo(from + (to - from) * i / 4.0);
    env.pump(16);
  }
  ASSERT_FALSE(previews.isEmpty());
  EXPECT_TRUE(commits.isEmpty()) << "nothing written while it moves";
  mouse.up();
  env.pump(16);
  ASSERT_EQ(commits.size(), 1);
  EXPECT_NEAR(commits[0], 40, 1);
  EXPECT_EQ(panel->spacingReadout(), QString::number(std::lround(page.lineGap)));

  SketchSeg* strength = panel->strength();
  // The segments are reached by their rectangles, not as widgets, so click(), which aims at a
  // widget's middle, would hit the wrong one.
  window.click(QPointF(strength->mapTo(window.widget(), strength->segmentRect(2).center().toPoint())));
  env.pump(16);
  EXPECT_EQ(page.rule, "bold");
  EXPECT_EQ(strength->selected(), 2);
}

TEST_F(PageSetupPanelTest, TheMarginLineSizeOrientationAndTheButtons) {
  open(PageSettings());
  EXPECT_FALSE(panel->marginSlider()->isVisible());
  click(panel->marginSwitch());
  EXPECT_TRUE(page.vline);
  ASSERT_TRUE(panel->marginSlider()->isVisible());
  EXPECT_EQ(panel->marginReadout(), "7%");
  // The switch has already counted as an edit, so the drag is measured from here.
  const int before = edits;
  auto mouse = window.mouse();
  SketchPanelSlider* slider = panel->marginSlider();
  const QPointF from(slider->mapTo(window.widget(), QPoint(int(slider->xOf(0.07)), slider->height() / 2)));
  mouse.down(from);
  mouse.moveTo(from + QPointF(20, 0));
  env.pump(16);
  // Both offsets are from the pressed point: the drag ends 40 pixels to the right, not 60.
  mouse.moveTo(from + QPointF(40, 0));
  env.pump(16);
  mouse.up();
  env.pump(16);
  EXPECT_GE(edits - before, 2) << "every move is an edit of its own";
  EXPECT_GT(page.vlineX, 0.07);

  auto* size = panel->pageSize();
  window.click(QPointF(size->mapTo(window.widget(), size->segmentRect(1).center().toPoint())));
  env.pump(16);
  EXPECT_EQ(page.size, "letter");
  auto* orientation = panel->orientation();
  window.click(QPointF(orientation->mapTo(window.widget(), orientation->segmentRect(1).center().toPoint())));
  env.pump(16);
  EXPECT_TRUE(page.landscape);

  click(panel->applyButton());
  EXPECT_EQ(applied, 1);
  click(panel->defaultSwitch());
  EXPECT_EQ(defaults, QList<bool>{true});
  click(panel->backButton());
  EXPECT_EQ(backs, 1);

  PageSettings pdf;
  pdf.pdfId = QStringLiteral("media-1");
  panel->setSettings(pdf, false);
  EXPECT_TRUE(panel->pdfHintShown());
}

TEST_F(PageSetupPanelTest, EveryLineOfItsHintsAndSubtitlesHasRoomInTheWideAndTheNarrowCard) {
  const QString darkHint = QStringLiteral("On dark paper, black ink is shown in white.");
  const QString pdfHint = QStringLiteral(
      "This page comes from a PDF, which keeps its own background, size and orientation. The settings below "
      "show on the pages you add yourself.");
  // 700: the wide card in two columns; 300: the narrow card, where every text wraps to more lines.
  for (const int room : {700, 300}) {
    SCOPED_TRACE(room);
    available = room;
    // Dark paper and a PDF together, so that both hints are on show at once and must share the
    // card.
    open(PageSettings{.bg = QStringLiteral("#2E2E36"), .pdfId = QStringLiteral("media-1")});
    const QFontMetricsF metrics(ui::fontOf(panel, 12));
    for (const QString& hint : {darkHint, pdfHint}) {
      const std::optional<QRectF> box = panel->textBox(hint);
      ASSERT_TRUE(box) << hint.toStdString();
      // The height of 1e6 is no limit, so only the box's width decides the wrapping and the result
      // is the full height the text needs.
      const QRectF needed = metrics.boundingRect(QRectF(0, 0, box->width(), 1e6), Qt::TextWordWrap, hint);
      EXPECT_GE(box->height() + 0.5, needed.height()) << "every line of: " << hint.toStdString();
      // Direct children only: their geometry is in the panel's coordinates, like the text box,
      // while that of deeper widgets is relative to their own parents.
      for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible()) continue;
        EXPECT_FALSE(box->intersects(QRectF(child->geometry())))
            << hint.toStdString() << " over " << child->accessibleName().toStdString();
      }
    }
    // The switch rows: nothing of the subtitle reaches the row's last lines, where it would be cut off.
    const QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The grab is in device pixels and the geometry in logical ones: at a scale of 2, x = 10 is
    // read at 20.
    const qreal scale = shot.devicePixelRatio();
    for (ui::Toggle* toggle : {panel->marginSwitch(), panel->defaultSwitch()}) {
      QWidget* row = toggle->parentWidget();
      const QRect box = row->geometry();
      // The background is sampled 10 pixels in, left of the scanned columns, which start at 16.
      // For a row from y = 100 with height 50, bottom() is 149, so the scan covers 146 to 148.
      const QRgb ground = shot.pixel(int((box.left() + 10) * scale), int((box.bottom() - 1) * scale));
      for (int y = box.bottom() - 3; y < box.bottom(); ++y)
        for (int x = box.left() + 16; x < box.left() + toggle->geometry().left(); ++x)
          ASSERT_EQ(shot.pixel(int(x * scale), int(y * scale)), ground)
              << row->accessibleName().toStdString() << " has ink at its bottom edge, at " << x << "," << y;
    }
    // Removed by hand so that the next width opens alone in the same window; deleting a child also
    // takes it off its parent's list.
    delete panel;
    panel = nullptr;
  }
}

TEST(ZoomPanelTest, LockedItShowsTheTrueZoomAndTakesNoZoomButStillUnlocks) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(400, 200)};
  QList<double> zooms;
  int fits = 0, locks = 0;
  SketchZoomPanel::Actions actions;
  actions.onZoom = [&](double z) { zooms << z; };
  actions.onFit = [&] { ++fits; };
  actions.onToggleLock = [&] { ++locks; };
  auto* panel = new SketchZoomPanel(4, 0.25, false, std::move(actions), window.widget());
  panel->setGeometry(8, 100, SketchZoomPanel::kWidth, panel->sizeHint().height());
  panel->show();
  env.pump(16);
  EXPECT_EQ(panel->readout(), "400%") << "beyond the slider's end the readout tells the truth";
  // Equal positions mean that 3 and 4 both stop at the slider's end.
  EXPECT_DOUBLE_EQ(panel->slider()->xOf(4), panel->slider()->xOf(3));
  EXPECT_EQ(panel->lockButton()->toolTip(), "Lock zoom");

  SketchPanelSlider* slider = panel->slider();
  window.click(QPointF(slider->mapTo(window.widget(), QPoint(int(slider->xOf(1)), slider->height() / 2))));
  env.pump(16);
  ASSERT_FALSE(zooms.isEmpty());
  // The last value counts, as one click may report more than once; the tolerance covers the
  // whole-pixel position.
  EXPECT_NEAR(zooms.last(), 1, 0.03);
  window.click(QPointF(panel->fitButton()->mapTo(window.widget(), panel->fitButton()->rect().center())));
  env.pump(16);
  EXPECT_EQ(fits, 1);

  // The callbacks here only record, so the test itself hands the panel its new zoom, fit and lock.
  panel->setValues(1.25, 0.25, true);
  EXPECT_EQ(panel->readout(), "125%");
  EXPECT_EQ(panel->lockButton()->toolTip(), "Unlock zoom");
  // Cleared so that the check below speaks of the locked click alone; fits is kept and must stay
  // at 1.
  zooms.clear();
  window.click(QPointF(slider->mapTo(window.widget(), QPoint(int(slider->xOf(2)), slider->height() / 2))));
  window.click(QPointF(panel->fitButton()->mapTo(window.widget(), panel->fitButton()->rect().center())));
  env.pump(16);
  EXPECT_TRUE(zooms.isEmpty()) << "the slider is off while locked";
  EXPECT_EQ(fits, 1) << "and Fit too";
  window.click(QPointF(panel->lockButton()->mapTo(window.widget(), panel->lockButton()->rect().center())));
  env.pump(16);
  EXPECT_EQ(locks, 1);

  // The second value is the fit zoom: raised from 0.25 to 1, it becomes the slider's lower end.
  panel->setValues(1, 1, false);
  EXPECT_DOUBLE_EQ(slider->min(), 1) << "in horizontal scrolling the slider starts at the fit zoom";
}

}  // namespace
