// The note's item layout on its own over a body editor in a window on the
// offscreen platform: an image's frame on its reserved lines, the handle and
// bar of the selected image, the bar that shows where a dragged image lands,
// the chip of a pinned recording, and views that go with their items. What a
// tap or a drop does is the screen's: the layout only calls its hooks.
#include "screens/note/note_item_layout.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "editor/text_editor.h"
#include "kit/selection_bar.h"
#include "screens/note/note_items.h"
#include "text/controllers/styled_text_controller.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

class NoteItemLayoutTest : public ::testing::Test {
 protected:
  NoteItemLayoutTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 500), host);
    TextEditorConfig c;
    c.controller = &ctrl;
    c.handle = body;
    c.sidePadding = NoteItemLayout::kSide;
    c.topPadding = padTop;
    editor = new TextEditor(std::move(c), host);
    editor->setGeometry(0, 0, 600, 500);
    editor->show();
    // Lines 2 and 3 are the image's, line 5 the recording's chip.
    lines.setBodyText(QStringLiteral("Title\nText\n\n\nMore\n\nEnd"), std::nullopt);
    NoteImage image;
    image.id = QStringLiteral("img-1");
    image.line = 2;
    image.lines = 2;
    image.ar = 0.5;
    lines.images = {image};

    NoteItemLayoutHooks h;
    h.viewOnly = [] { return false; };
    h.liveRecId = [] { return std::optional<QString>(); };
    h.needPicture = [](const QString&) {};
    h.openImage = [this](const QString& id) { calls << QStringLiteral("open ") + id; };
    h.openPin = [this](const QString& id) { calls << QStringLiteral("pin ") + id; };
    h.unpinImage = [this](const QString& id) { calls << QStringLiteral("unpin ") + id; };
    h.edgeScrollAt = [](QPointF, std::function<void(double)>) {};
    h.stopEdgeScroll = [] {};
    h.dropImage = [this](const QString& id) { calls << QStringLiteral("drop ") + id; };
    h.dropChip = [this](const QString& id) { calls << QStringLiteral("drop ") + id; };
    h.resizeStart = [](const QString&) {};
    h.resizeUpdate = [](const QString&, double) {};
    h.resizeEnd = [](const QString&) {};
    h.resizeCancel = [] {};
    h.selectionShown = [this](bool selected) { shown.push_back(selected); };
    layout = std::make_unique<NoteItemLayout>(lines, ctrl, body, padTop, loaded, pulse, std::move(h));
    layout->setEditor(editor);
    env.pump(20);
  }
  ~NoteItemLayoutTest() override {
    layout.reset();
    window.reset();
  }
  void relayout() {
    layout->layoutItems();
    env.pump(20);
  }
  QPointF centre(QWidget* w) const { return QPointF(w->mapTo(window->widget(), w->rect().center())); }

  ui::test_kit::UiEnvironment env;
  StyledTextController ctrl;
  NoteLines lines{ctrl};
  std::shared_ptr<EditorHandle> body = std::make_shared<EditorHandle>();
  double padTop = 10;
  bool loaded = true;
  std::optional<std::pair<QString, int>> pulse;
  QWidget* host = nullptr;  // owned by the window
  TextEditor* editor = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  QStringList calls;
  // What the layout said of the selection, each time it laid the views out.
  std::vector<bool> shown;
  std::unique_ptr<NoteItemLayout> layout;
};

TEST_F(NoteItemLayoutTest, NothingIsLaidOutBeforeTheItemsAreRead) {
  loaded = false;
  relayout();
  EXPECT_EQ(layout->imageFrame(QStringLiteral("img-1")), nullptr);
  loaded = true;
  relayout();
  EXPECT_NE(layout->imageFrame(QStringLiteral("img-1")), nullptr);
}

TEST_F(NoteItemLayoutTest, AnImageFrameSitsOnItsLinesAndATapAsksTheScreenToOpenIt) {
  relayout();
  NoteImageFrame* frame = layout->imageFrame(QStringLiteral("img-1"));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->parentWidget(), editor->field()->viewport());
  EXPECT_NEAR(frame->y(), layout->lineTopY(2) + 2, 1);
  EXPECT_NEAR(frame->height(), layout->frameHeight(lines.images[0], false), 1);
  EXPECT_LE(frame->y() + frame->height(), layout->lineTopY(4) + 1) << "within its two lines";
  EXPECT_NEAR(frame->width() * 0.5, frame->height(), 1) << "at its aspect ratio";
  window->click(centre(frame));
  env.pump(20);
  EXPECT_EQ(calls, QStringList{QStringLiteral("open img-1")});
}

TEST_F(NoteItemLayoutTest, TheSelectedImageHasItsHandleAndBarUntilTheSelectionEnds) {
  relayout();
  layout->selectImage(QStringLiteral("img-1"));
  env.pump(20);
  ASSERT_NE(layout->resizeHandle(), nullptr);
  ASSERT_NE(layout->imageBar(), nullptr);
  EXPECT_TRUE(layout->resizeHandle()->isVisible());
  EXPECT_TRUE(layout->imageBar()->isVisible());
  const QRect frame = layout->imageFrame(QStringLiteral("img-1"))->geometry();
  EXPECT_TRUE(layout->resizeHandle()->geometry().contains(frame.bottomRight())) << "at the frame's corner";
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown.back()) << "Escape ends the selection while there is one";

  layout->selectImage(std::nullopt);
  env.pump(20);
  EXPECT_FALSE(layout->resizeHandle()->isVisible());
  EXPECT_FALSE(layout->imageBar()->isVisible());
  EXPECT_FALSE(shown.back());
}

TEST_F(NoteItemLayoutTest, ADraggedImageMovesWithThePointerAndTheDropBarShowsWhereItLands) {
  relayout();
  const int restY = layout->imageFrame(QStringLiteral("img-1"))->y();
  const double dy = 3 * layout->lineExtent();
  layout->held.image = QStringLiteral("img-1");
  layout->held.imageDy = dy;
  relayout();
  EXPECT_NEAR(layout->imageFrame(QStringLiteral("img-1"))->y(), restY + dy, 1);
  const std::optional<int> gap =
      layout->dropGap(2, 2, layout->frameHeight(lines.images[0], false), dy, layout->lineTopY(2) + dy);
  ASSERT_TRUE(gap.has_value());
  EXPECT_GT(*gap, 3) << "below the image's own lines";
  ASSERT_NE(layout->dropBar(), nullptr);
  EXPECT_TRUE(layout->dropBar()->isVisible());
  EXPECT_NEAR(layout->dropBar()->geometry().center().y(), layout->lineTopY(*gap), 2);

  // Moved by less than half a line, it stays where it is: no bar.
  layout->held.imageDy = 2;
  relayout();
  EXPECT_FALSE(layout->dropBar()->isVisible());
  layout->held.image.reset();
  relayout();
  EXPECT_EQ(layout->imageFrame(QStringLiteral("img-1"))->y(), restY);
}

TEST_F(NoteItemLayoutTest, APinnedRecordingHasAChipOnItsLineAndViewsGoWithTheirItems) {
  SketchRecording r;
  r.id = QStringLiteral("rec-1");
  r.title = QStringLiteral("Standup");
  r.dur = 61'000;
  r.line = 5;
  lines.recordings = {r};
  relayout();
  NotePinChip* chip = layout->pinChip(QStringLiteral("rec-1"));
  ASSERT_NE(chip, nullptr);
  EXPECT_TRUE(chip->isVisible());
  EXPECT_GE(chip->y(), layout->lineTopY(5) - 1);
  EXPECT_LE(chip->y() + chip->height(), layout->lineTopY(6) + 1);
  EXPECT_TRUE(layout->hasChipViews());
  window->click(centre(chip));
  env.pump(20);
  EXPECT_EQ(calls, QStringList{QStringLiteral("pin rec-1")});

  lines.recordings.clear();
  lines.images.clear();
  relayout();
  EXPECT_EQ(layout->pinChip(QStringLiteral("rec-1")), nullptr);
  EXPECT_EQ(layout->imageFrame(QStringLiteral("img-1")), nullptr);
  EXPECT_FALSE(layout->hasChipViews());
}

}  // namespace

// A pinned item's chip at the width it asks for shows its icon and its whole title: the ink of a chip given
// far more room is no more than its own.
TEST(NotePinChipTest, AChipAtItsOwnWidthShowsItsIconAndWholeTitle) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(400, 100));
  struct Case {
    const char* title;
    NotePinChip::Glyph glyph;
    const char* time;
  };
  for (const Case& c :
       {Case{"Chores", NotePinChip::Glyph::icon, ""}, Case{"Standup", NotePinChip::Glyph::mic, "1:01"},
        Case{"report.pdf", NotePinChip::Glyph::icon, ""}}) {
    SCOPED_TRACE(c.title);
    const auto inkOf = [&](int extra, QRect part) {
      auto* chip = new NotePinChip(QStringLiteral("pin"), window.widget());
      chip->setContent(c.glyph, icons::taskList, QString::fromLatin1(c.title), QString::fromLatin1(c.time),
                       false, false, 200);
      chip->setGeometry(0, 0, chip->preferredWidth() + extra, 24);
      chip->show();
      const QImage shot = chip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      delete chip;
      // How far the part's pixels lie from the chip's ground, read just inside its left end.
      const QRgb ground = shot.pixel(5, 12);
      double ink = 0;
      for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= std::min(part.right(), shot.width() - 1); ++x)
          ink += std::abs(qGray(shot.pixel(x, y)) - qGray(ground));
      return ink;
    };
    EXPECT_GT(inkOf(0, QRect(9, 4, 18, 16)), 0) << "an icon";
    const double roomy = inkOf(60, QRect(30, 2, 400, 20));
    ASSERT_GT(roomy, 0);
    EXPECT_NEAR(inkOf(0, QRect(30, 2, 400, 20)) / roomy, 1.0, 0.03) << "the whole title";
  }
}
