// The page text boxes overlay over a page of a real sketchpad: taps that ask
// for editing or report the page point, dragging a box that is not edited,
// the edited box's editor, handles and bar (move, copy, cut, remove, done),
// paste on a long press, view-only documents, and what the repository holds.
#include "screens/sketch/canvas/page_text_boxes_overlay.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QTextEdit>

#include "editor/text_editor.h"
#include "kit/selection_bar.h"
#include "page_overlays_fixture.h"
#include "screens/sketch/canvas/ink_clipboard.h"
#include "screens/sketch/canvas/sketch_handles.h"

namespace {

// Each test calls make() after SetUp has stored a page with two boxes. The overlay's callbacks
// only record what they are given, so a "removed" box stays in the settings and "done" leaves the
// box being edited.
class TextBoxesOverlayTest : public PageOverlayTest {
 protected:
  void SetUp() override {
    InkClipboard::reset();
    PageSettings s;
    PageTextBox a;
    a.id = QStringLiteral("txt-a");
    // Both axes are in page widths, so at kW = 400 this box covers 40 to 200 px across and 40 to
    // 120 px down.
    a.x = 0.1, a.y = 0.1, a.w = 0.4, a.h = 0.2;
    a.md = QStringLiteral("first");
    PageTextBox b;
    b.id = QStringLiteral("txt-b");
    b.x = 0.5, b.y = 0.6, b.w = 0.3, b.h = 0.15;
    b.md = QStringLiteral("second");
    s.texts = {a, b};
    store(s);
    // The baseline is read back from the repository, so later comparisons are with the stored form
    // of the page.
    initial = *stored();
  }
  void TearDown() override { InkClipboard::reset(); }

  // Without an id no controller is handed over and no box is edited. The tools are passed by
  // pointer, and the view-only test sets them before calling this.
  PageTextBoxesOverlay* make(std::optional<QString> editing = std::nullopt, QList<QRectF> obstacles = {}) {
    PageTextBoxesOverlay::Inputs in;
    in.docId = doc;
    // The overlay works on the fixture's own settings, which is how box() sees a live drag before
    // anything is written.
    in.settings = &settings;
    in.pageWidth = kW;
    in.lineGap = 24;
    in.tools = &tools;
    in.editingId = editing;
    if (editing) {
      // The editor's text comes from this controller, not from the box's md, so a test that edits
      // txt-b gets "first" here too.
      controller.loadMarkdown(QStringLiteral("first"));
      in.controller = &controller;
    }
    in.onEditBox = [this](const QString& id) { editRequests.append(id); };
    in.onEmptyTap = [this](QPointF p) { emptyTaps.push_back(p); };
    in.onRemove = [this](const QString& id) { removed.append(id); };
    in.onDone = [this] { ++done; };
    in.onChanged = [this] { ++changed; };
    in.onEdit = [this](const QString& before, const QString& after) { edits.push_back({before, after}); };
    in.onToast = [this](QWidget*, const QString& text) { toasts.append(text); };
    // The list is captured by value because the overlay can ask for it long after make() has
    // returned. The rectangles are in global coordinates.
    in.barObstacles = [obstacles] { return obstacles; };
    overlay = new PageTextBoxesOverlay(in, content);
    overlay->setGeometry(0, 0, int(kW), int(kW * settings.aspect()));
    overlay->show();
    run();
    return overlay;
  }
  const PageTextBox& box(int i) const { return settings.texts[i]; }
  // Searches the whole window for the first visible widget whose tooltip or accessible name is
  // exactly this, and gives null if there is none, which is also how a test shows that the bar is
  // absent.
  QWidget* barItem(const QString& name) {
    for (auto* w : window->widget()->findChildren<QWidget*>())
      if (w->isVisible() && (w->toolTip() == name || w->accessibleName() == name)) return w;
    return nullptr;
  }
  QPointF centreOf(QWidget* w) { return QPointF(w->mapTo(window->widget(), w->rect().center())); }
  // The item is looked up on every press because the bar moves with its box. A failed ASSERT here
  // leaves only this helper: the calling test records the failure and carries on.
  void press(const QString& name) {
    QWidget* item = barItem(name);
    ASSERT_TRUE(item) << name.toStdString();
    window->click(centreOf(item));
    run();
  }

  QString initial;
  LinedTextController controller;
  PageTextBoxesOverlay* overlay = nullptr;
  QStringList editRequests, removed, toasts;
  std::vector<QPointF> emptyTaps;
  int done = 0, changed = 0;
  std::vector<std::pair<QString, QString>> edits;
};

TEST_F(TextBoxesOverlayTest, TapsAskForABoxOrReportThePagePoint) {
  make(QStringLiteral("txt-a"));
  window->click(at(0.6, 0.65));  // the other box
  run();
  EXPECT_EQ(editRequests, QStringList{QStringLiteral("txt-b")});
  window->click(at(0.5, 1.2));  // between boxes
  run();
  ASSERT_EQ(emptyTaps.size(), 1u);
  EXPECT_NEAR(emptyTaps[0].x(), 0.5, 1e-9);
  // The reported point is in page widths on both axes: 480 px down over 400 gives 1.2, so y may
  // exceed 1.
  EXPECT_NEAR(emptyTaps[0].y(), 1.2, 1e-9);
  // The edited box is the editor's: a tap there places the caret, and asks for nothing.
  window->click(at(0.3, 0.2));
  run();
  EXPECT_EQ(editRequests.size(), 1);
  EXPECT_EQ(emptyTaps.size(), 1u);
  ASSERT_TRUE(overlay->editor());
  EXPECT_EQ(overlay->editor()->parentWidget()->geometry(), QRectF(at(0.1, 0.1), at(0.5, 0.3)).toRect());
}

TEST_F(TextBoxesOverlayTest, DraggingABoxMovesItWithinTheLimitsAndSavesOnceWhenItLifts) {
  make();
  auto mouse = window->mouse();
  // The press lies inside box b, 0.1 from its left edge and 0.05 below its top, and the moves
  // below count from this point.
  mouse.down(at(0.6, 0.65));
  EXPECT_TRUE(tools.claimed) << "raised on the press";
  mouse.moveTo(at(0.7, 0.7));
  // Unlimited, x would be 0.5 + 0.6 = 1.1. The vertical move is within limits, so y is simply 0.6
  // + 0.05 = 0.65.
  mouse.moveTo(at(1.2, 0.7));  // far right: the left edge stops at 0.92
  EXPECT_NEAR(box(1).x, 0.92, 1e-9);
  EXPECT_NEAR(box(1).y, 0.65, 1e-9);
  EXPECT_GT(changed, 0) << "every step rebuilds the page";
  EXPECT_EQ(*stored(), initial) << "live steps are not written";
  // The move is measured from the press, not from the place where the box was stopped: x is 0.5 -
  // 0.6 = -0.1, where counting on from 0.92 would give -0.28.
  mouse.moveTo(at(0.0, 1.5));  // down: its top stays 0.05 above the page's bottom
  EXPECT_NEAR(box(1).x, -0.1, 1e-9) << "part of it may leave the page on the left";
  EXPECT_NEAR(box(1).y, settings.aspect() - 0.05, 1e-9);
  mouse.up();
  run();
  EXPECT_FALSE(tools.claimed);
  EXPECT_TRUE(editRequests.isEmpty()) << "a drag is no tap";
  // Three moves make one edit, whose "before" is the page as it was at the press, so the whole
  // drag is a single step.
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].first, initial);
  EXPECT_EQ(*stored(), settings.toJson());

  delete overlay;
  const PageSettings back = reopened();
  ASSERT_EQ(back.texts.size(), 2);
  // This page is parsed afresh from what the disk held after the restart. The tolerance is wider
  // than for the live values, which leaves room for rounding in the stored form.
  EXPECT_NEAR(back.texts[1].x, -0.1, 1e-4);
}

TEST_F(TextBoxesOverlayTest, HandlesResizeTheEditedBoxDownToItsMinimumSize) {
  make(QStringLiteral("txt-a"));
  // The bottom-right handle pushed past the opposite corner: the box stops at its
  // minimum size on that side, its dragged edges at the pointer.
  auto mouse = window->mouse();
  // This is box a's bottom-right corner: 0.1 + 0.4 across and 0.1 + 0.2 down.
  mouse.down(at(0.5, 0.3));
  EXPECT_TRUE(tools.claimed);
  mouse.moveTo(at(0.3, 0.2));
  EXPECT_NEAR(box(0).w, 0.2, 1e-9);
  // Only 0.02 by 0.02 would be left, below the minimum of 0.08 by 0.05. The right and bottom edges
  // stay at the pointer and the top-left corner gives way: 0.12 - 0.08 = 0.04 and 0.12 - 0.05 =
  // 0.07.
  mouse.moveTo(at(0.12, 0.12));
  EXPECT_NEAR(box(0).x, 0.04, 1e-9);
  EXPECT_NEAR(box(0).y, 0.07, 1e-9);
  EXPECT_NEAR(box(0).w, 0.08, 1e-9);
  EXPECT_NEAR(box(0).h, 0.05, 1e-9);
  EXPECT_EQ(overlay->editor()->parentWidget()->geometry(), QRectF(at(0.04, 0.07), at(0.12, 0.12)).toRect())
      << "the editor follows the box";
  mouse.up();
  run();
  EXPECT_FALSE(tools.claimed);
  EXPECT_EQ(edits.size(), 1u);
  EXPECT_EQ(*stored(), settings.toJson());
}

TEST_F(TextBoxesOverlayTest, TheBarMovesTheBoxAndTravelsWithIt) {
  make(QStringLiteral("txt-b"));
  QWidget* move = barItem(QStringLiteral("Move text box"));
  ASSERT_TRUE(move);
  const QPointF grab = centreOf(move);
  const QPointF barBefore = centreOf(move);
  auto mouse = window->mouse();
  mouse.down(grab);
  // At 400 px a page width this is -0.1 across and -0.2 down, taking the box from (0.5, 0.6) to
  // (0.4, 0.4).
  mouse.moveTo(grab + QPointF(-40, -80));
  // One turn with the button still down lets the bar be placed again before it is measured.
  run(1);
  EXPECT_NEAR(box(1).x, 0.4, 1e-9);
  EXPECT_NEAR(box(1).y, 0.4, 1e-9);
  EXPECT_EQ(centreOf(barItem(QStringLiteral("Move text box"))), barBefore + QPointF(-40, -80))
      << "the bar keeps its offset from the box";
  mouse.up();
  run();
  EXPECT_EQ(edits.size(), 1u);
  EXPECT_FALSE(tools.claimed);
  press(QStringLiteral("Done"));
  EXPECT_EQ(done, 1);
  // The bar is still there after Done, because the callback only counts and the edited id has not
  // changed.
  press(QStringLiteral("Remove text box"));
  EXPECT_EQ(removed, QStringList{QStringLiteral("txt-b")});
}

// The text dock standing where the edited box's bar would go, above the box: the bar goes below it.
TEST_F(TextBoxesOverlayTest, TheBarStandsClearOfADockOverItsUsualPlace) {
  // The dock ends at 230 px, just above box b, which covers 200 to 320 px across and 240 to 300 px
  // down.
  const QRectF dock(100, 150, 300, 80);
  make(QStringLiteral("txt-b"), {QRectF(content->mapToGlobal(dock.topLeft()), dock.size())});
  const QRectF boxPx = PageTextBoxesOverlay::boxPx(box(1), kW);
  for (const QString& name : {QStringLiteral("Move text box"), QStringLiteral("Done")}) {
    QWidget* item = barItem(name);
    ASSERT_TRUE(item) << name.toStdString();
    const QRectF shown(content->mapFromGlobal(item->mapToGlobal(QPointF())), QSizeF(item->size()));
    EXPECT_FALSE(shown.intersects(dock)) << name.toStdString() << " clear of the dock";
    EXPECT_GT(shown.top(), boxPx.bottom()) << name.toStdString() << " below the box";
  }
}

TEST_F(TextBoxesOverlayTest, CopyTakesTheTypedTextCutRemovesAndALongPressPastesACopy) {
  make(QStringLiteral("txt-a"));
  // Typed but not saved: the copy holds what the editor shows.
  controller.loadMarkdown(QStringLiteral("typed *now*"));
  press(QStringLiteral("Copy text box"));
  ASSERT_TRUE(InkClipboard::holdsBox());
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Copied · right-click any page to paste")});
  EXPECT_TRUE(removed.isEmpty());
  press(QStringLiteral("Cut text box"));
  EXPECT_EQ(toasts.last(), QStringLiteral("Cut · right-click any page to paste"));
  EXPECT_EQ(removed, QStringList{QStringLiteral("txt-a")});

  const QString before = settings.toJson();
  auto mouse = window->mouse();
  mouse.down(at(0.5, 1.0));
  // The pointer is held still for 510 ms before it lifts, which makes this a long press and not an
  // empty tap.
  env.pump(510);
  mouse.up();
  run();
  QMenu* menu = overlay->pasteMenu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Paste"));
  menu->actions()[0]->trigger();
  run();
  // The cut box is still in the list, since onRemove only recorded its id, so the pasted one is
  // the third.
  ASSERT_EQ(settings.texts.size(), 3);
  const PageTextBox& pasted = settings.texts[2];
  EXPECT_TRUE(pasted.id.startsWith(QStringLiteral("txt-")));
  EXPECT_NE(pasted.id, QStringLiteral("txt-a"));
  EXPECT_EQ(pasted.md, QStringLiteral("typed *now*"));
  // Half the copied size is taken off the pressed point: 0.5 - 0.4 / 2 = 0.3 across and 1.0 - 0.2
  // / 2 = 0.9 down.
  EXPECT_NEAR(pasted.x, 0.3, 1e-9) << "centred on the point";
  EXPECT_NEAR(pasted.y, 0.9, 1e-9);
  // Copy and cut report no edit of their own; the paste is the only one.
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].first, before);
  EXPECT_EQ(*stored(), settings.toJson());
}

// In the edited box, Ctrl+C and Ctrl+X with text selected are the editor's; with none they take the box.
TEST_F(TextBoxesOverlayTest, CtrlCAndCtrlXWithNoTextSelectedCopyAndCutTheEditedBox) {
  make(QStringLiteral("txt-a"));
  ASSERT_TRUE(overlay->editor());
  overlay->editor()->field()->setFocus();
  run();
  // Selects "fir" of "first", so the cut leaves "st". Copy comes before cut in the loop because
  // the cut uses up the selection.
  controller.setSelection(ui::TextSelection{0, 3});
  run();
  for (const int key : {Qt::Key_C, Qt::Key_X}) {
    window->key(key, Qt::ControlModifier);
    run();
  }
  EXPECT_FALSE(InkClipboard::holdsBox()) << "the selected text is copied and cut, not the box";
  EXPECT_TRUE(removed.isEmpty());
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_EQ(controller.text(), QStringLiteral("st")) << "the editor cut its selection";

  // A bare caret selects nothing, so the same keys now act on the box.
  controller.setSelection(ui::TextSelection::collapsed(1));
  run();
  window->key(Qt::Key_C, Qt::ControlModifier);
  run();
  ASSERT_TRUE(InkClipboard::holdsBox());
  EXPECT_EQ(InkClipboard::boxAt(QPointF(0.5, 0.5), settings.aspect()).md, QStringLiteral("st"))
      << "the box as typed";
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Copied · right-click any page to paste")});
  EXPECT_TRUE(removed.isEmpty());
  window->key(Qt::Key_X, Qt::ControlModifier);
  run();
  EXPECT_EQ(toasts.last(), QStringLiteral("Cut · right-click any page to paste"));
  EXPECT_EQ(removed, QStringList{QStringLiteral("txt-a")});
}

TEST_F(TextBoxesOverlayTest, PasteIsOfferedOnlyForACopiedBox) {
  make();
  auto longPress = [&] {
    auto mouse = window->mouse();
    mouse.down(at(0.5, 1.0));
    env.pump(510);
    mouse.up();
    run();
  };
  longPress();
  EXPECT_FALSE(overlay->pasteMenu()) << "nothing copied";
  InkStroke stroke;
  stroke.pts = {{0.1, 0.1}, {0.2, 0.2}};
  // The clipboard is no longer empty, but it holds strokes, so having something copied is not
  // enough for the menu.
  InkClipboard::copy({stroke}, QRectF(0.1, 0.1, 0.1, 0.1));
  longPress();
  EXPECT_FALSE(overlay->pasteMenu()) << "strokes are pasted by the page, not here";
}

TEST_F(TextBoxesOverlayTest, InAViewOnlyDocumentBoxesAreNeitherMovedNorWritten) {
  tools.viewOnly = true;
  // With a box on the clipboard, a missing paste menu can only be due to the document being
  // view-only.
  InkClipboard::copyBox(settings.texts[0]);
  make();
  auto mouse = window->mouse();
  mouse.down(at(0.6, 0.65));
  mouse.moveTo(at(0.8, 0.9));
  mouse.up();
  run();
  mouse.down(at(0.5, 1.0));
  env.pump(510);
  mouse.up();
  run();
  EXPECT_FALSE(overlay->pasteMenu());
  EXPECT_EQ(settings.toJson(), initial);
  EXPECT_TRUE(edits.empty());
  EXPECT_EQ(*stored(), initial);
  EXPECT_FALSE(tools.claimed);
}

TEST_F(TextBoxesOverlayTest, AnEditedIdOfNoBoxShowsEveryBoxAsOrdinary) {
  make(QStringLiteral("txt-gone"));
  EXPECT_FALSE(overlay->editor());
  EXPECT_FALSE(overlay->chromeEdited());
  EXPECT_EQ(overlay->chromeBoxes().size(), 2);
  EXPECT_FALSE(barItem(QStringLiteral("Done")));
  // The centre of box a. The same tap asks for nothing while txt-a is being edited, but here it
  // asks for editing.
  window->click(at(0.3, 0.2));
  run();
  EXPECT_EQ(editRequests, QStringList{QStringLiteral("txt-a")});
}

}  // namespace
