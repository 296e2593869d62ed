// The page images overlay over a page of a real sketchpad: selecting by a
// finger hold or a long press, moving, resizing, pinching, the bar's pin,
// crop and unpin, Esc, the claim flag, view-only documents, and what the
// repository holds afterwards.
#include "screens/sketch/canvas/page_images_overlay.h"

#include "kit/selection_bar.h"
#include "page_overlays_fixture.h"

namespace {

using ui::test_kit::TestWindow;

// The overlay works on the fixture's settings through a pointer, so there are two things to
// compare: image() gives the geometry as it is at the moment, stored() what the repository holds.
// The callbacks are counted, to tell a live step from a finished edit.
class ImagesOverlayTest : public PageOverlayTest {
 protected:
  // The images lie apart: the back one covers 0.1 to 0.5 across and 0.1 to 0.4 down, the front one
  // 0.5 to 0.8 and 0.8 to 1.0. The points pressed in the tests follow from these boxes.
  void SetUp() override {
    PageSettings s;
    PageImage back;
    back.id = QStringLiteral("img-back");
    back.x = 0.1, back.y = 0.1, back.w = 0.4, back.h = 0.3;
    PageImage front;
    front.id = QStringLiteral("img-front");
    front.x = 0.5, front.y = 0.8, front.w = 0.3, front.h = 0.2;
    front.front = true;
    s.images = {back, front};
    store(s);
    // Kept as text, the form in which an edit reports its before and after.
    initial = *stored();
  }

  PageImagesOverlay* make(bool editable = true, bool drawing = true, QList<QRectF> obstacles = {}) {
    PageImagesOverlay::Inputs in;
    in.docId = doc;
    in.settings = &settings;
    in.pageWidth = kW;
    in.tools = &tools;
    in.editable = editable;
    in.drawingEnabled = drawing;
    in.onChanged = [this] { ++changed; };
    in.onEdit = [this](const QString& before, const QString& after) { edits.push_back({before, after}); };
    in.onImagesMoved = [this] { ++moved; };
    in.onPreview = [this](const PageImage& image) { previews.push_back(image.id); };
    in.onUnpin = [this](const PageImage& image) {
      unpinned.push_back(image.id);
      // Read inside the callback, because what counts is whether the selection is already gone at
      // that moment and not after the whole click is done.
      selectedWhenUnpinned = overlay->selectedId().has_value();
    };
    // The list is copied into the function, as the argument is gone once make() returns and the
    // overlay asks again later.
    in.barObstacles = [obstacles] { return obstacles; };
    overlay = new PageImagesOverlay(in, content);
    overlay->setGeometry(0, 0, int(kW), int(kW * settings.aspect()));
    overlay->show();
    run();
    return overlay;
  }
  const PageImage& image(int i) const { return settings.images[i]; }
  // Looks through the whole window and gives null when no visible button has the tooltip, so a
  // test can also use it to ask whether the bar shows a certain state.
  SelectionBarButton* button(const QString& tooltip) {
    for (auto* b : ui::test_kit::childrenOfType<SelectionBarButton>(window->widget()))
      if (b->isVisible() && b->toolTip() == tooltip) return b;
    return nullptr;
  }
  void press(const QString& tooltip) {
    SelectionBarButton* b = button(tooltip);
    ASSERT_TRUE(b) << tooltip.toStdString();
    window->click(QPointF(b->mapTo(window->widget(), b->rect().center())));
    run();
  }

  QString initial;
  PageImagesOverlay* overlay = nullptr;
  int changed = 0, moved = 0;
  std::vector<std::pair<QString, QString>> edits;
  QStringList previews, unpinned;
  // Starts as true, so that finding it false later proves both that the callback ran and that
  // nothing was selected when it did.
  bool selectedWhenUnpinned = true;
};

TEST_F(ImagesOverlayTest, AFingerHeldOnAnImageSelectsAndMovesItAndTheMoveIsStoredOnce) {
  make();
  auto finger = window->finger(1);
  finger.down(at(0.3, 0.25));
  // 499 ms and then 2 more put one check on either side of the 500 ms limit. A single long pump
  // would not notice a shorter hold.
  env.pump(499);
  EXPECT_FALSE(overlay->selectedId()) << "not before 500 ms";
  env.pump(2);
  ASSERT_EQ(overlay->selectedId(), QStringLiteral("img-back"));
  EXPECT_TRUE(tools.claimed);
  // The held finger moves the image at once, without a threshold.
  finger.moveTo(at(0.35, 0.3));
  // The finger has gone from (0.3, 0.25) to (0.4, 0.35), so the image moves by 0.1 both ways, from
  // 0.1 to 0.2. The image keeps its place under the finger and does not jump to it.
  finger.moveTo(at(0.4, 0.35));
  EXPECT_NEAR(image(0).x, 0.2, 1e-9);
  EXPECT_NEAR(image(0).y, 0.2, 1e-9);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(*stored(), initial) << "live steps are not written";
  finger.up();
  run();
  EXPECT_FALSE(tools.claimed);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].first, initial);
  EXPECT_EQ(edits[0].second, settings.toJson());
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(*stored(), settings.toJson());
  EXPECT_EQ(overlay->selectedId(), QStringLiteral("img-back")) << "stays selected";

  // The overlay goes first, so that the page read next can owe nothing to its state.
  delete overlay;
  const PageSettings back = reopened();
  ASSERT_EQ(back.images.size(), 2);
  EXPECT_NEAR(back.images[0].x, 0.2, 1e-9);
  EXPECT_NEAR(back.images[0].y, 0.2, 1e-9);
}

// The overlay's copy of the page is older than the page: another device added a text box and moved the
// front image meanwhile. The move of the back image is written over what the page holds now.
TEST_F(ImagesOverlayTest, AMoveIsWrittenOverWhatAnotherDeviceStoredSinceThePageWasRead) {
  make();
  PageSettings theirs = PageSettings::fromJson(stored());
  theirs.texts.append(PageTextBox{.id = QStringLiteral("txt-remote"),
                                  .x = 0.1,
                                  .y = 0.6,
                                  .w = 0.5,
                                  .h = 0.2,
                                  .md = QStringLiteral("Tide")});
  theirs.images[1].x = 0.6;
  // Written straight to the repository, past the settings that the overlay points at. Those still
  // lack the text box and have the front image at 0.5.
  ASSERT_TRUE(settle(Repo::sketchSetPageSettings(doc, 0, theirs.toJson()))->succeeded());

  auto finger = window->finger(1);
  finger.down(at(0.3, 0.25));
  env.pump(510);
  ASSERT_EQ(overlay->selectedId(), QStringLiteral("img-back"));
  finger.moveTo(at(0.4, 0.35));
  finger.up();
  run();
  ASSERT_EQ(edits.size(), 1u);

  // Had the overlay stored its own copy whole, the text box would be missing here and the front
  // image back at 0.5. Just the change to the moved image is carried over to the newer page.
  const PageSettings now = PageSettings::fromJson(stored());
  ASSERT_EQ(now.images.size(), 2);
  EXPECT_NEAR(now.images[0].x, 0.2, 1e-9) << "the move is written";
  EXPECT_NEAR(now.images[0].y, 0.2, 1e-9);
  EXPECT_NEAR(now.images[1].x, 0.6, 1e-9) << "the other device's move of the other image stays";
  ASSERT_EQ(now.texts.size(), 1) << "and so does its text box";
  EXPECT_EQ(now.texts[0].id, QStringLiteral("txt-remote"));
}

TEST_F(ImagesOverlayTest, WhileDrawingPensAndMiceBelongToTheInk) {
  make();
  for (auto pointer : {window->stylus(), window->mouse()}) {
    pointer.down(at(0.3, 0.25));
    // Held past the 500 ms that would select with a finger, so it is the kind of pointer that
    // decides here and not the time.
    env.pump(600);
    pointer.moveTo(at(0.45, 0.4));
    pointer.up();
    run();
  }
  EXPECT_FALSE(overlay->selectedId());
  EXPECT_FALSE(tools.claimed);
  EXPECT_EQ(settings.toJson(), initial);
  EXPECT_EQ(ink->downs, 2) << "the overlay only watches";
}

TEST_F(ImagesOverlayTest, WhileDrawingAQuickFingerTapOutsideTheImageDeselects) {
  make();
  // Run before each case because the first one ends with nothing selected. An ASSERT in here
  // leaves the lambda and not the test.
  auto select = [&] {
    auto finger = window->finger(1);
    finger.down(at(0.3, 0.25));
    env.pump(510);
    finger.up();
    run();
    ASSERT_TRUE(overlay->selectedId());
  };
  struct Case {
    const char* why;
    // The time between press and release. A tap counts as quick at 100 ms and no longer at 400;
    // the exact limit is not tested here.
    qint64 holdMs;
    bool second;  // a second finger comes down meanwhile
    bool deselects;
  };
  const Case cases[] = {
      {"a quick tap", 100, false, true},
      {"a slow press", 400, false, false},
      {"a second finger", 100, true, false},
  };
  for (const Case& c : cases) {
    select();
    auto finger = window->finger(2);
    // Right of both images, which end at 0.5 and 0.8, so the tap falls on empty page.
    finger.down(at(0.9, 1.2));
    if (c.second) {
      // The second finger is up again before any time passes. Its having been there is enough to
      // make the first finger's touch no tap.
      auto other = window->finger(3);
      other.down(at(0.9, 1.3));
      other.up();
    }
    env.pump(c.holdMs);
    finger.up();
    run();
    EXPECT_EQ(!overlay->selectedId().has_value(), c.deselects) << c.why;
  }
}

TEST_F(ImagesOverlayTest, WithDrawingOffTapsPreviewALongPressSelectsAndTheSelectionTakesThePage) {
  make(true, false);
  auto mouse = window->mouse();
  // A tap on an image asks for its preview; the front image wins where both lie.
  window->click(at(0.3, 0.25));
  run();
  EXPECT_EQ(previews, QStringList{QStringLiteral("img-back")});
  EXPECT_EQ(ink->downs, 1) << "without a selection the overlay only watches";

  mouse.down(at(0.3, 0.25));
  env.pump(510);
  ASSERT_EQ(overlay->selectedId(), QStringLiteral("img-back"));
  // The image starts at x 0.1 and the mouse goes 0.1 to the left, which brings it exactly to the
  // edge at 0.
  mouse.moveTo(at(0.2, 0.25));
  mouse.up();
  run();
  EXPECT_NEAR(image(0).x, 0.0, 1e-9) << "stops at the page edge";
  EXPECT_EQ(edits.size(), 1u);
  EXPECT_EQ(previews.size(), 1) << "the long press is no tap";

  // Selected with drawing off: the overlay takes every press over the page.
  const int inkDowns = ink->downs;
  // After the move the image covers 0 to 0.4 across, so this point is still on it.
  window->click(at(0.2, 0.2));  // on the selected image: a preview again
  run();
  EXPECT_EQ(previews.size(), 2);
  window->click(at(0.9, 1.3));
  run();
  EXPECT_FALSE(overlay->selectedId()) << "a tap on empty page clears the selection";
  EXPECT_EQ(ink->downs, inkDowns);
}

TEST_F(ImagesOverlayTest, CornersResizeWithinThePageAndAShortPressWritesNothing) {
  make(true, false);
  auto mouse = window->mouse();
  mouse.down(at(0.3, 0.25));
  env.pump(510);
  mouse.up();
  run();
  ASSERT_TRUE(overlay->selectedId());
  // Selecting is over, and the counts that follow are about the edits alone.
  edits.clear();

  // A press that moves under 3 pixels writes nothing.
  mouse.down(at(0.3, 0.25));
  // Two pixels are below the threshold of a drag, so the press must leave neither a write nor an
  // undo step.
  mouse.moveTo(at(0.3, 0.25) + QPointF(2, 0));
  mouse.up();
  run();
  EXPECT_TRUE(edits.empty());

  // The bottom-right corner (0.5, 0.4) dragged past the page's right edge stops at it.
  mouse.down(at(0.5, 0.4));
  mouse.moveTo(at(0.8, 0.5));
  // The left edge stays at 0.1, so the page leaves room for a width of 0.9 and no more. The height
  // follows the pointer freely to 0.6 - 0.1 = 0.5: a corner drag does not keep the proportions.
  mouse.moveTo(at(1.2, 0.6));
  mouse.up();
  run();
  EXPECT_NEAR(image(0).x, 0.1, 1e-9) << "the opposite edges stay";
  EXPECT_NEAR(image(0).y, 0.1, 1e-9);
  EXPECT_NEAR(image(0).w, 0.9, 1e-9);
  EXPECT_NEAR(image(0).h, 0.5, 1e-9);
  EXPECT_EQ(edits.size(), 1u) << "one write per edit";
  EXPECT_EQ(*stored(), settings.toJson());
}

TEST_F(ImagesOverlayTest, APinchScalesAboutTheFingersMidpointWithinThePage) {
  make();
  auto first = window->finger(1);
  first.down(at(0.3, 0.25));
  env.pump(510);
  first.up();
  run();
  ASSERT_TRUE(overlay->selectedId());
  edits.clear();

  auto one = window->finger(1);
  one.down(at(0.2, 0.25));
  auto second = window->finger(2);
  // The first finger alone would move the image. The second one coming down on it turns that into
  // a pinch, before either has moved.
  second.down(at(0.4, 0.25));
  ASSERT_EQ(overlay->running(), PageImageEditor::Mode::pinch);
  one.moveTo(at(0.15, 0.25));
  // Each edge moves away from the midpoint by 1.5: the left one from 0.2 away to 0.3, giving x =
  // 0.3 - 0.3 = 0, and the top one from 0.15 to 0.225, giving y = 0.25 - 0.225 = 0.025.
  second.moveTo(at(0.45, 0.25));  // distance 0.2 -> 0.3: scale 1.5 about (0.3, 0.25)
  EXPECT_NEAR(image(0).w, 0.6, 1e-9);
  EXPECT_NEAR(image(0).h, 0.45, 1e-9);
  EXPECT_NEAR(image(0).x, 0.0, 1e-9);
  EXPECT_NEAR(image(0).y, 0.025, 1e-9);
  // The fingers are now 1.85 apart, a scale of 9.25, which would make the image 3.7 pages wide.
  // The width is held at 1.
  second.moveTo(at(2, 0.25));  // far beyond: never wider than the page
  EXPECT_NEAR(image(0).w, 1.0, 1e-9);
  // Lifting either finger ends the pinch. The finger left on the image must not go on as a move,
  // or the image would jump to wherever that finger goes next.
  second.up();
  const QString afterPinch = settings.toJson();
  one.moveTo(at(0.5, 0.5));  // the remaining finger does nothing further
  one.up();
  run();
  EXPECT_EQ(settings.toJson(), afterPinch);
  EXPECT_EQ(edits.size(), 1u);
  EXPECT_FALSE(tools.claimed);
}

TEST_F(ImagesOverlayTest, ASecondFingerOnACornerDragStartsNoPinch) {
  make();
  auto first = window->finger(1);
  first.down(at(0.3, 0.25));
  env.pump(510);
  first.up();
  run();
  ASSERT_TRUE(overlay->selectedId());
  edits.clear();

  auto corner = window->finger(1);
  corner.down(at(0.5, 0.4));  // the bottom-right handle
  corner.moveTo(at(0.6, 0.45));
  ASSERT_EQ(overlay->running(), PageImageEditor::Mode::resize);
  auto second = window->finger(2);
  // This finger lands on the selected image, where it would start a pinch if the first one were
  // moving the image. A running resize is not turned into one.
  second.down(at(0.3, 0.2));
  second.moveTo(at(0.1, 0.1));
  EXPECT_EQ(overlay->running(), PageImageEditor::Mode::resize);
  // The corner still follows its own finger: 0.7 - 0.1 gives the width 0.6 and 0.5 - 0.1 the
  // height 0.4, whatever the second finger did.
  corner.moveTo(at(0.7, 0.5));
  EXPECT_NEAR(image(0).w, 0.6, 1e-9) << "the resize goes on";
  EXPECT_NEAR(image(0).h, 0.4, 1e-9);
  second.up();
  corner.up();
  run();
  EXPECT_EQ(edits.size(), 1u);
}

TEST_F(ImagesOverlayTest, TheBarPinsCropsUnpinsAndEscLeavesCropModeFirst) {
  make(true, false);
  auto mouse = window->mouse();
  mouse.down(at(0.3, 0.25));
  env.pump(510);
  mouse.up();
  run();
  ASSERT_TRUE(overlay->toolbarRect());
  edits.clear();

  // The tooltip tells the present state and what a click does, so finding the other text
  // afterwards shows that the bar was updated with the image.
  press(QStringLiteral("Behind ink — click to bring in front"));
  EXPECT_TRUE(image(0).front);
  ASSERT_EQ(edits.size(), 1u) << "saved at once with an undo step";
  EXPECT_EQ(*stored(), settings.toJson());
  ASSERT_TRUE(button(QStringLiteral("In front of ink — click to send behind"))) << "the bar follows";

  // Taken after the pin was changed, so the comparison is about crop mode alone.
  const QString beforeCrop = *stored();
  press(QStringLiteral("Crop"));
  EXPECT_TRUE(overlay->cropMode());
  EXPECT_TRUE(button(QStringLiteral("Done cropping")));
  EXPECT_EQ(*stored(), beforeCrop) << "crop mode saves nothing";
  // The same key is pressed twice with a different result: the first press ends the innermost
  // mode, the second the selection.
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(overlay->cropMode());
  EXPECT_TRUE(overlay->selectedId()) << "Esc leaves crop mode before the selection";
  window->key(Qt::Key_Escape);
  run();
  EXPECT_FALSE(overlay->selectedId());

  // Selected once more, since the bar went away with the selection.
  mouse.down(at(0.3, 0.25));
  env.pump(510);
  mouse.up();
  run();
  press(QStringLiteral("Unpin from the page (stays in Attachments)"));
  // The overlay reports the unpin and leaves the rest to its owner, so the test looks at the
  // callback and not at the page.
  EXPECT_EQ(unpinned, QStringList{QStringLiteral("img-back")});
  EXPECT_FALSE(selectedWhenUnpinned) << "the selection is cleared before the unpin";
}

// A dock standing where the bar would go, above the image: the bar goes below it instead.
TEST_F(ImagesOverlayTest, TheBarStandsClearOfADockOverItsUsualPlace) {
  // The front image's top is at 320 and it spans 200 to 320 across. The dock ends at 300 and
  // reaches beyond the image on both sides, which leaves 20 pixels above it.
  const QRectF dock(150, 240, 250, 60);  // over the page, above the front image
  make(true, false, {QRectF(content->mapToGlobal(dock.topLeft()), dock.size())});
  auto mouse = window->mouse();
  mouse.down(at(0.65, 0.9));
  env.pump(510);
  mouse.up();
  run();
  ASSERT_EQ(overlay->selectedId(), std::optional<QString>("img-front"));
  SelectionBarButton* pin = button(QStringLiteral("In front of ink — click to send behind"));
  ASSERT_TRUE(pin);
  // A button is checked as well as toolbarRect(), so that the rectangle reported and the place
  // where the bar really stands are both held against the dock. The button is brought into
  // content's coordinates for that, by way of the global ones.
  const QRectF shown(content->mapFromGlobal(pin->mapToGlobal(QPointF())), QSizeF(pin->size()));
  EXPECT_FALSE(shown.intersects(dock)) << "the bar's button is clear of the dock";
  ASSERT_TRUE(overlay->toolbarRect());
  EXPECT_FALSE(overlay->toolbarRect()->intersects(dock));
  EXPECT_GT(overlay->toolbarRect()->top(), PageImagesOverlay::boxPx(image(1), kW).bottom())
      << "below the image, where there is room";
}

TEST_F(ImagesOverlayTest, InAViewOnlyDocumentNothingIsSelectedOrWritten) {
  make(false, false);
  auto mouse = window->mouse();
  mouse.down(at(0.3, 0.25));
  env.pump(600);
  mouse.moveTo(at(0.5, 0.5));
  mouse.up();
  run();
  window->click(at(0.3, 0.25));
  run();
  // The single preview comes from the click. The long press before it moved and was held, so it
  // counts neither as a tap nor as a selection.
  EXPECT_EQ(previews.size(), 1) << "taps still ask for previews";
  EXPECT_FALSE(overlay->selectedId());

  // With drawing on, a held finger is what selects, not a long press, so the view-only rule is
  // tested on that way in too.
  overlay->setDrawingEnabled(true);
  auto finger = window->finger(1);
  finger.down(at(0.3, 0.25));
  env.pump(600);
  finger.moveTo(at(0.5, 0.5));
  finger.up();
  run();
  EXPECT_FALSE(overlay->selectedId());
  EXPECT_FALSE(tools.claimed);
  EXPECT_TRUE(edits.empty());
  EXPECT_EQ(settings.toJson(), initial);
  EXPECT_EQ(*stored(), initial);
}

TEST_F(ImagesOverlayTest, TurningViewOnlyDuringAnEditPutsItBackUnwritten) {
  make();
  auto finger = window->finger(1);
  finger.down(at(0.3, 0.25));
  env.pump(510);
  finger.moveTo(at(0.4, 0.35));
  ASSERT_NEAR(image(0).x, 0.2, 1e-9);
  // The edit is under way with the finger still down. The image must go back to 0.1 and the later
  // moves of the same finger must do nothing, or a document that can no longer be edited would
  // differ from what is stored.
  overlay->setEditable(false);
  finger.moveTo(at(0.5, 0.45));
  finger.up();
  run();
  EXPECT_NEAR(image(0).x, 0.1, 1e-9);
  EXPECT_FALSE(overlay->selectedId());
  EXPECT_FALSE(tools.claimed);
  EXPECT_TRUE(edits.empty());
  EXPECT_EQ(*stored(), initial);
}

TEST_F(ImagesOverlayTest, APalmNeverSelectsOrMovesAndReleasesTheClaim) {
  // The test changes this as it goes, and isPalm reads it at each call, so a touch can be judged
  // differently from the one before.
  bool palm = true;
  tools.isPalm = [&palm](int) { return palm; };
  make();
  auto finger = window->finger(1);
  finger.down(at(0.3, 0.25));
  env.pump(600);
  finger.up();
  run();
  EXPECT_FALSE(overlay->selectedId()) << "a palm starts no hold";

  palm = false;
  // A finger number not used before, so that nothing remembered of the palm can carry over to it.
  auto select = window->finger(2);
  select.down(at(0.3, 0.25));
  env.pump(510);
  select.up();
  run();
  ASSERT_TRUE(overlay->selectedId());
  palm = true;
  auto resting = window->finger(3);
  // A press on the selected image claims the pointer at once. The palm is noticed a turn later,
  // which is why the claim is there before run() and gone after it.
  resting.down(at(0.3, 0.25));
  EXPECT_TRUE(tools.claimed);
  run();
  EXPECT_FALSE(tools.claimed) << "released once the viewport called it a palm";
  resting.moveTo(at(0.4, 0.35));
  resting.up();
  run();
  EXPECT_NEAR(image(0).x, 0.1, 1e-9);
  EXPECT_FALSE(tools.claimed);
}

TEST_F(ImagesOverlayTest, GoingAwayWhileClaimedReleasesTheClaimAtOnce) {
  make();
  auto finger = window->finger(1);
  finger.down(at(0.3, 0.25));
  env.pump(510);
  ASSERT_TRUE(tools.claimed);
  // Deleted in the middle of a hold, when no release will reach it any more. The flag belongs to
  // the shared tools and would stay set, keeping the view from the pointer, so it must be cleared
  // before the deletion returns; no turn is run in between.
  delete overlay;
  EXPECT_FALSE(tools.claimed);
  finger.up();
  run();
}

}  // namespace
