// Handwriting to text on a page canvas, against the loopback fake of the
// recognition service: the dialog's readings, copying, replacing the ink by a
// text box as one undo step, and the ways the flow ends without a change.
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QPlainTextEdit>

#include "fake_handwriting.h"
#include "kit/selection_bar.h"
#include "page_canvas_fixture.h"
#include "screens/sketch/canvas/ink_text_dialog.h"
#include "ui/controls.h"
#include "ui/text_field.h"
#include "ui/toast.h"
#include "until.h"

namespace {

// A free-hand word: a zigzag of n + 1 points from (x, y), `width` wide and 0.03 high.
InkStroke wordAt(double x, double y, double width = 0.12, int n = 8) {
  // The points are width / n apart and every odd one lies 0.03 lower. With the defaults a word is
  // nine points, 0.015 apart, and the point count n + 1 is what a test can tell one word from
  // another by.
  InkStroke s;
  for (int i = 0; i <= n; ++i) s.pts.append({x + width * i / n, y + (i % 2 ? 0.03 : 0)});
  s.color = QColor(0x1565C0);
  s.width = 0.005;
  return s;
}

InkStroke boxShape(QRectF r) {
  // Two opposite corners and a shape name are all a rectangle has. The shape name is what sets it
  // apart from a free-hand word, so the tests can lasso both and see that the conversion reads and
  // replaces the word alone.
  InkStroke s;
  s.pts = {r.topLeft(), r.bottomRight()};
  s.shape = QStringLiteral("rect");
  s.color = QColor(0x2E7D32);
  s.width = 0.004;
  return s;
}

// The widget tree is content, messenger, holder, canvas. The canvas has to stand below the
// messenger so that the toasts of the conversion land where toast() reads them. The fake is
// installed before a canvas exists, so no request can go out ahead of it.
class PageCanvasTextTest : public PageCanvasTest {
 protected:
  PageCanvasTextTest() {
    fake.install();
    messenger = new ui::ToastMessenger(content);
    messenger->setGeometry(0, 0, 520, 640);
    holder = new QWidget;
    messenger->setChild(holder);
    messenger->show();
  }

  // Strokes meant to be there from the start are stored before this call. The pump and run let the
  // canvas read its page before a test draws a lasso on it.
  PageCanvas* canvasUnderToasts() {
    canvas = new PageCanvas(params(), holder);
    canvas->move(0, 0);
    canvas->show();
    env.pump(100);
    run();
    return canvas;
  }
  // Takes the rectangle in page units and draws it as a closed loop, its fifth point repeating the
  // first. The corners are turned into window points by at(), since the mouse works in those. The
  // lasso tool must be on already, or the same stroke would not select.
  void lassoAround(QRectF r) {
    const QList<QPointF> loop{
        r.topLeft(), {r.right(), r.top()}, r.bottomRight(), {r.left(), r.bottom()}, r.topLeft()};
    QList<QPointF> points;
    for (const QPointF& p : loop) points.append(at(p.x(), p.y()));
    auto mouse = window->mouse();
    stroke(mouse, points);
    run();
  }
  // Finds the button by its tooltip among the visible ones, so the tooltip text is part of what
  // these tests check. A failed ASSERT leaves this helper but not the test that called it, which
  // then goes on to its own checks.
  void pressBar(const QString& tip) {
    QWidget* bar = canvas->selection().bar();
    ASSERT_TRUE(bar);
    SelectionBarButton* found = nullptr;
    for (auto* b : ui::test_kit::childrenOfType<SelectionBarButton>(bar))
      if (b->toolTip() == tip && b->isVisible()) found = b;
    ASSERT_TRUE(found) << tip.toStdString();
    window->click(found->mapTo(window->widget(), found->rect().center()));
    run();
  }
  // Searches the whole window afresh at each call, so callers need no pointer that could outlive
  // the dialog. A dialog that is closed but not yet deleted is hidden and counts as gone.
  InkTextDialog* dialog() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* d = dynamic_cast<InkTextDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  // Waits for the recognizer's answers to land: a dialog, or a toast other than the reading notice.
  void awaitReading() {
    // The reading notice and an empty toast both mean that the answer is still out. Whatever other
    // toast is up ends the wait, so a caller must check its text and not just that the wait came
    // to an end.
    until([this] {
      settleTurn();
      return dialog() || (toast() != QStringLiteral("Reading handwriting…") && !toast().isEmpty());
    });
    run();
  }
  // The text of the toast on screen: a plain one's, or what the body of a failure's says it reads.
  QString toast() const {
    // A toast with plain text gives it directly. One with a built body has no such text, so the
    // first child of its view with an accessible name speaks for it. No toast gives an empty
    // string, which the tests use as "nothing shown".
    const ui::Toast* t = messenger->current();
    if (!t) return {};
    if (t->content.text) return *t->content.text;
    if (ui::ToastView* view = messenger->currentView())
      for (QWidget* w : view->findChildren<QWidget*>())
        if (!w->accessibleName().isEmpty()) return w->accessibleName();
    return {};
  }
  // The centre is mapped to the window because the click goes in there and is routed like a real
  // one: a button that is covered or out of place would not get it.
  void clickOn(QWidget* w) {
    ASSERT_TRUE(w);
    window->click(w->mapTo(window->widget(), w->rect().center()));
    run();
  }

  FakeHandwriting fake;
  ui::ToastMessenger* messenger = nullptr;
  QWidget* holder = nullptr;
  // Held by holder as its Qt parent, so it goes with the widget tree at the end of a test. A test
  // that deletes it earlier takes it out of holder by that, and there is no second deletion.
  PageCanvas* canvas = nullptr;
};

TEST_F(PageCanvasTextTest, AWordsReadingsFillTheDialogAndCopyTextCopiesTheEditedTextAndKeepsTheInk) {
  addStored(wordAt(0.2, 0.2));
  fake.answer = [](const HandwritingRequest&) {
    // Seven readings, one more than the dialog has room for: "hello" goes to the field, the next
    // five to the chips, and "helm" is dropped. Counting chips from zero, "help" is number 2.
    return FakeHandwriting::success({"hello", "hallo", "hullo", "help", "held", "hell", "helm"});
  };
  canvasUnderToasts();
  tools.enterLasso();
  // The loop runs from 0.15 to 0.40 across and 0.15 to 0.27 down, well around the word at 0.20 to
  // 0.32 and 0.20 to 0.23.
  lassoAround(QRectF(0.15, 0.15, 0.25, 0.12));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  const QStringList before = stored();

  pressBar(QStringLiteral("Convert to text"));
  awaitReading();
  InkTextDialog* d = dialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->text(), QStringLiteral("hello")) << "the best reading in the field";
  ASSERT_EQ(d->chips().size(), 5) << "the second to the sixth reading, no more";
  clickOn(d->chips()[2]);  // "help"
  EXPECT_EQ(d->text(), QStringLiteral("help"));
  // The cursor is put at the end first, because the chip has just replaced the text and the
  // insertion goes in at the cursor. "help" and "er" then make "helper", a text that no reading
  // held, so the clipboard can have it from the field alone.
  d->field()->editor()->moveCursor(QTextCursor::End);
  d->field()->editor()->insertPlainText(QStringLiteral("er"));
  clickOn(d->copyButton());

  EXPECT_FALSE(dialog());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("helper")) << "the text as edited";
  EXPECT_EQ(toast(), QStringLiteral("Text copied"));
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(canvas->selection().selected(), (QSet<int>{0})) << "the selection stays";
  EXPECT_TRUE(edits.isEmpty());
  // One request for the whole flow: choosing a chip and editing the text ask the service nothing
  // more.
  ASSERT_EQ(fake.seen.size(), 1);
  EXPECT_TRUE(fake.seen[0].wellFormed);
}

TEST_F(PageCanvasTextTest, ReplaceInkPutsABoxWhereTheWordWasLeavesTheShapeAndUndoesInOneStep) {
  // A setting that has nothing to do with text, stored beforehand. If the replacement wrote fresh
  // settings and not the page's own with a box added, this would be lost and the check on
  // page.lines would fail.
  settings.lines = true;
  EXPECT_TRUE(settle(Repo::sketchSetPageSettings(doc, 0, settings.toJson()))->succeeded());
  // The word starts 0.002 from the top of the page, so a box placed a quarter line higher would
  // begin above the page. That is what makes the clamp to 0 visible below.
  addStored(wordAt(0.005, 0.002, 0.08));
  // The rectangle lies within the word's own extent, 0.02 to 0.07 across and 0.01 to 0.03 down, so
  // no lasso could take the word without it. What spares the shape must therefore be its kind and
  // not its place.
  addStored(boxShape(QRectF(0.02, 0.01, 0.05, 0.02)));
  addStored(wordAt(0.5, 0.5));
  const QStringList before = stored();
  fake.answer = [](const HandwritingRequest&) { return FakeHandwriting::success({"Hi"}); };
  canvasUnderToasts();
  tools.enterLasso();
  // Ends at 0.203 across and 0.061 down, far short of the third stroke at 0.5, which stands for
  // ink that was not selected.
  lassoAround(QRectF(0.003, 0.001, 0.2, 0.06));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0, 1}));

  pressBar(QStringLiteral("Convert to text"));
  awaitReading();
  ASSERT_TRUE(dialog());
  EXPECT_TRUE(dialog()->chips().isEmpty()) << "a single reading has no alternatives";
  clickOn(dialog()->replaceButton());
  run();

  EXPECT_EQ(stored(), (QStringList{before[1], before[2]})) << "the word goes; the shape and the rest stay";
  // Read back from the repository and not from the canvas, so that it proves the write. What the
  // canvas shows is checked on its own further down.
  const PageSettings page = PageSettings::fromJson(settle(Repo::sketchPageSettings(doc, 0))->value.value());
  ASSERT_EQ(page.texts.size(), 1);
  const PageTextBox box = page.texts[0];
  // The line gap is turned into page units, the measure of the box's x, y, w and h, so that the
  // height can be compared with it.
  const double g = settings.lineGap / settings.baseUnits();
  EXPECT_TRUE(box.id.startsWith(QStringLiteral("txt-")));
  EXPECT_EQ(box.md, QStringLiteral("Hi"));
  EXPECT_DOUBLE_EQ(box.x, 0.005);
  EXPECT_DOUBLE_EQ(box.y, 0) << "a quarter line above the ink, clamped to the page";
  // The word is 0.08 wide, so the width comes from a minimum and not from the ink. The height
  // below is held against the line gap in the same way, with 1e-9 allowed for rounding.
  EXPECT_GE(box.w, 0.2);
  EXPECT_GE(box.h, 1.15 * g - 1e-9);
  EXPECT_TRUE(page.lines) << "the page's other settings are kept";
  EXPECT_EQ(canvas->params().settings.texts.size(), 1) << "the page shows the box at once";
  EXPECT_TRUE(canvas->selection().selected().isEmpty());
  EXPECT_NE(tools.mode(), QStringLiteral("lasso")) << "lasso mode ends";
  ASSERT_EQ(edits.size(), 1) << "one undo step";

  // A stroke from elsewhere lands before the undo: undo and redo leave it be.
  addStored(wordAt(0.3, 0.8));
  // New strokes go to the end, so the last one is the stroke just added. It is kept by its text
  // because its index changes as the word comes and goes.
  const QString other = stored().last();
  // The undo has two halves, the strokes and the page settings, and both must be reversed by the
  // one call. The word is appended and not put back at index 0, so the strokes that have come to
  // stand there keep their places.
  EXPECT_TRUE(settle(edits[0].undo())->succeeded());
  EXPECT_EQ(stored(), (QStringList{before[1], before[2], other, before[0]}))
      << "the word is back, at the end";
  EXPECT_TRUE(
      PageSettings::fromJson(settle(Repo::sketchPageSettings(doc, 0))->value.value()).texts.isEmpty());
  // The word is now at index 3, where it was at 0 when it was read. A redo that went by the old
  // index would take out the rectangle; the expected list shows that it takes the word.
  EXPECT_TRUE(settle(edits[0].redo())->succeeded());
  EXPECT_EQ(stored(), (QStringList{before[1], before[2], other}));
  const PageSettings again = PageSettings::fromJson(settle(Repo::sketchPageSettings(doc, 0))->value.value());
  ASSERT_EQ(again.texts.size(), 1);
  // The redo brings back the same box with its id, not a new one with the same text.
  EXPECT_EQ(again.texts[0].id, box.id);
  EXPECT_EQ(again.texts[0].md, QStringLiteral("Hi"));
}

TEST_F(PageCanvasTextTest, TwoLinesReadAsOneTextWithANewlineAndNoChips) {
  addStored(wordAt(0.2, 0.2, 0.12, 8));
  // Ten steps give eleven points against the nine of the upper word. That difference is all the
  // fake has to tell the two requests apart, so the two counts must stay unequal.
  addStored(wordAt(0.2, 0.4, 0.12, 10));
  // The lines' requests go out together; each is known by its stroke's points.
  fake.answer = [](const HandwritingRequest& line) {
    const bool top = !line.ink.isEmpty() && line.ink[0].first.size() == 9;
    return FakeHandwriting::success(top ? QStringList{"first", "fist"} : QStringList{"second", "secant"});
  };
  canvasUnderToasts();
  tools.enterLasso();
  lassoAround(QRectF(0.1, 0.1, 0.4, 0.4));
  ASSERT_EQ(canvas->selection().selected().size(), 2);
  pressBar(QStringLiteral("Convert to text"));
  awaitReading();
  ASSERT_TRUE(dialog());
  // The text follows the order of the lines on the page, top to bottom, whichever request is
  // answered first. Both lines had a second reading, yet no chips are offered: a chip stands for
  // the whole text, not for one line of it.
  EXPECT_EQ(dialog()->text(), QStringLiteral("first\nsecond"));
  EXPECT_TRUE(dialog()->chips().isEmpty());
  clickOn(dialog()->cancelButton());
  EXPECT_FALSE(dialog());
  EXPECT_EQ(stored().size(), 2) << "cancel leaves the ink";
  EXPECT_EQ(canvas->selection().selected().size(), 2);
  EXPECT_TRUE(edits.isEmpty());
}

TEST_F(PageCanvasTextTest, NothingRecognizedAndAFailingServiceEndWithTheirToastAndNoChange) {
  struct Case {
    const char* name;
    FakeHandwriting::Answer answer;
    QString toast;
  };
  const QList<Case> cases{
      {"nothing recognized", [](const HandwritingRequest&) { return FakeHandwriting::success({}); },
       QStringLiteral("No text recognized there")},
      {"the service fails",
       [](const HandwritingRequest&) { return FakeResponse::json(500, QStringLiteral("{}")); },
       QStringLiteral("Recognition failed (500).")},
  };
  addStored(wordAt(0.2, 0.2));
  const QStringList before = stored();
  canvasUnderToasts();
  tools.enterLasso();
  lassoAround(QRectF(0.15, 0.15, 0.25, 0.12));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  // Both cases run on one canvas and one selection. This works because a reading that comes to
  // nothing leaves the selection and its bar in place, so the second case can press the same
  // button again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.answer = c.answer;
    pressBar(QStringLiteral("Convert to text"));
    awaitReading();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  }
  EXPECT_TRUE(edits.isEmpty());
}

TEST_F(PageCanvasTextTest, OnlyShapesSelectedSendNothing) {
  addStored(boxShape(QRectF(0.2, 0.2, 0.1, 0.1)));
  canvasUnderToasts();
  tools.enterLasso();
  lassoAround(QRectF(0.15, 0.15, 0.2, 0.2));
  ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));
  pressBar(QStringLiteral("Convert to text"));
  // Not awaitReading: with neither a dialog nor a toast to come, that wait would have nothing to
  // end it.
  run();
  EXPECT_TRUE(fake.requests().isEmpty());
  EXPECT_FALSE(dialog());
  EXPECT_TRUE(toast().isEmpty());
}

// While the dialog is open the page is read again after a change from elsewhere. The strokes are known
// by their stored text: a stroke added at the end leaves them where they were, one removed before them
// moves them, and then nothing is written.
TEST_F(PageCanvasTextTest, ReplaceInkChecksTheInkIsStillTheOneRead) {
  struct Case {
    const char* name;
    bool removeFirst;  // else a stroke is added at the end
    bool replaced;
  };
  for (const Case c :
       {Case{"a stroke added after", false, true}, Case{"a stroke removed before", true, false}}) {
    SCOPED_TRACE(c.name);
    // Each case has a page of its own, 1 or 2, so that the strokes of the first are not in the way
    // of the second.
    const int index = c.removeFirst ? 2 : 1;
    PageCanvasParams p = params(index);
    // A stroke that is never selected goes in first, which puts the word at index 1. Removing that
    // first stroke moves the word to index 0 without touching its ink.
    addStored(wordAt(0.6, 0.7), index);
    addStored(wordAt(0.2, 0.2), index);
    fake.answer = [](const HandwritingRequest&) { return FakeHandwriting::success({"word"}); };
    canvas = new PageCanvas(p, holder);
    canvas->move(0, 0);
    canvas->show();
    env.pump(100);
    run();
    tools.enterLasso();
    lassoAround(QRectF(0.15, 0.15, 0.25, 0.12));
    ASSERT_EQ(canvas->selection().selected(), (QSet<int>{1}));
    pressBar(QStringLiteral("Convert to text"));
    awaitReading();
    ASSERT_TRUE(dialog());

    if (c.removeFirst)
      EXPECT_TRUE(settle(Repo::sketchRemoveStrokes(doc, index, {0}))->succeeded());
    else
      addStored(wordAt(0.1, 0.9), index);
    const QStringList changed = stored(index);
    // The same params with a higher generation stand for the change from elsewhere. They reach the
    // canvas while the dialog is open, so the click on replace works with indexes taken before the
    // change and strokes read after it.
    p.generation += 1;
    canvas->setParams(p);
    run();
    clickOn(dialog()->replaceButton());
    run();
    if (c.replaced) {
      // Of the three strokes, the one in the middle is the word that was read. The stroke before
      // it and the one added meanwhile both stay.
      EXPECT_EQ(stored(index), (QStringList{changed[0], changed[2]}));
      EXPECT_EQ(edits.size(), 1);
    } else {
      EXPECT_EQ(toast(), QStringLiteral("The ink changed — select it again"));
      EXPECT_EQ(stored(index), changed) << "nothing written";
      EXPECT_TRUE(edits.isEmpty());
    }
    // The canvas, the recorded edits and the lasso mode are cleared so that the next round counts
    // from nothing.
    delete canvas;
    canvas = nullptr;
    edits.clear();
    tools.exitLasso();
  }
}

// The readings come late, on the clock; a canvas gone by then shows nothing, one still there its dialog.
TEST_F(PageCanvasTextTest, ACanvasGoneWhileTheHandwritingIsReadShowsNothing) {
  fake.answerInProcess();
  fake.answer = [](const HandwritingRequest&) {
    FakeResponse late = FakeHandwriting::success({"late"});
    // The delay is longer than the turns that pressBar runs and shorter than the 600 ms pumped
    // below, so there is a time in which the request is out and the canvas can be deleted.
    late.delayMs = 500;
    return late;
  };
  addStored(wordAt(0.2, 0.2));
  // The round with the canvas kept comes first and shows that the pumped time is enough for the
  // dialog to appear. Without it, the missing dialog of the second round could just mean that the
  // answer had not come yet.
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "gone" : "still there");
    canvasUnderToasts();
    tools.enterLasso();
    lassoAround(QRectF(0.15, 0.15, 0.25, 0.12));
    ASSERT_EQ(canvas->selection().selected(), (QSet<int>{0}));
    pressBar(QStringLiteral("Convert to text"));
    EXPECT_FALSE(dialog());
    if (gone) {
      delete canvas;
      canvas = nullptr;
    }
    env.pump(600);
    run();
    EXPECT_EQ(dialog() != nullptr, !gone);
    if (dialog()) clickOn(dialog()->cancelButton());
    // In the second round the pointer is null by now, and deleting null does nothing, so one line
    // serves both rounds.
    delete canvas;
    tools.exitLasso();
  }
  EXPECT_EQ(fake.seen.size(), 2);
}

TEST_F(PageCanvasTextTest, ALassoWithTheTextActionPendingConvertsAtOnce) {
  addStored(wordAt(0.2, 0.2));
  fake.answer = [](const HandwritingRequest&) { return FakeHandwriting::success({"note", "nose"}); };
  canvasUnderToasts();
  // The action is named when the lasso is entered, so closing the loop starts the reading and no
  // button of the bar is pressed in this test.
  tools.enterLasso(QStringLiteral("text"));
  lassoAround(QRectF(0.15, 0.15, 0.25, 0.12));
  EXPECT_FALSE(tools.lassoAction.has_value()) << "the pending action is used up";
  awaitReading();
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog()->text(), QStringLiteral("note"));
  // Two readings, one of them in the field, leave a single chip.
  ASSERT_EQ(dialog()->chips().size(), 1);
  clickOn(dialog()->cancelButton());
}

}  // namespace
