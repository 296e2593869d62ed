// The split shell through the real event path: splitting and rotating, the
// divider dragged, released, swapped and dragged to an edge to close a pane,
// documents opened beside, a pane expanded, and a pane closed while a new
// document is open in it.
#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>

#include "base/stored_json.h"
#include "kit/escape_stack.h"
#include "panes_fixture.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "screens/panes/pane_scope.h"

namespace {

using split_layout::Axis;

// Each test builds its own shell with makeShell, because the window's size decides both the axis
// and the pixel numbers. The tests then act through scope(), split() and dragDivider(), and read
// the outcome from the shell's widgets and from the stored "qen:resume" record.
class SplitShellTest : public PanesTest {
 protected:
  SplitShellTest() {
    open_doc::registerScreen("note", [](const DocScreenArgs& args) { return new TestDocScreen(args); });
    startRepo();
  }
  // Looked up afresh from pane 0's home on each call and returned as a copy, so one kept across a
  // split or an expansion would go on showing the old state. The result is dereferenced unchecked:
  // the shell must be built first.
  SplitScope scope() const { return *SplitScope::maybeOf(home(0)); }
  // Does what the split button does, so its effect depends on the shell: a single pane splits, a
  // split one rotates, and an expanded one goes back to its split. The 600 ms let the divider
  // finish sliding in before extents are read.
  void split() {
    scope().toggleSplit(window->widget()->size());
    run();
    env.pump(600);
    run();
  }
  // Drags the grip along the axis by `delta` pixels with the mouse, in steps.
  void dragDivider(double delta, int steps = 10) {
    auto mouse = window->mouse();
    const QPointF from = centre(shell->grip());
    const QPointF by = shell->axis() == Axis::horizontal ? QPointF(delta, 0) : QPointF(0, delta);
    mouse.down(from);
    for (int i = 1; i <= steps; ++i) {
      // Each position is counted from the press point and not from the previous move, so the last
      // step lands on exactly `delta`: -200 in 10 steps goes to -20, -40 and on to -200.
      mouse.moveTo(from + by * (double(i) / steps));
      env.pump(16);
    }
    mouse.up();
    run();
    // The release may still move the divider, to a minimum or shut, so time passes before a caller
    // measures.
    env.pump(400);
    run();
  }
  // Gives -1 when the record, its split or the ratio is missing. No ratio is negative, so a split
  // that was not stored fails the comparison and cannot match by chance.
  double storedRatio() const {
    const auto record = stored_json::parse(KV::get("qen:resume").value_or(""));
    const stored_json::Value* split = record ? record->member(u"split") : nullptr;
    return stored_json::numberOr(split ? split->member(u"ratio") : nullptr, -1);
  }
  // Measures the pane standing in the first slot, which is pane 1 once swapped, so it needs a live
  // split. Widgets have whole pixels, which is why callers compare with a tolerance.
  double firstExtent() const {
    QWidget* first = shell->pane(shell->swapped() ? 1 : 0);
    return shell->axis() == Axis::horizontal ? first->width() : first->height();
  }
};

TEST_F(SplitShellTest, SplitFollowsTheWindowShapeRotatesAndIsRemembered) {
  makeShell({1280, 800});
  EXPECT_FALSE(shell->axis());
  EXPECT_FALSE(shell->pane(1));
  split();
  ASSERT_EQ(shell->axis(), Axis::horizontal) << "a wide window splits side by side";
  ASSERT_TRUE(shell->pane(1));
  EXPECT_TRUE(dynamic_cast<TestHome*>(home(1))) << "pane 1 starts at its own home";
  EXPECT_EQ(PaneScope::indexOf(home(1)), 1);
  // Half of the travel of 1273 on each side of the 7-px line.
  EXPECT_EQ(shell->pane(0)->width(), std::lround(636.5));
  // 636.5 and 7 for the line make 643.5. Both halves round up, to 637 and 644, so the gap between
  // the panes is still 7 px.
  EXPECT_EQ(shell->pane(1)->x(), std::lround(643.5));
  split();
  EXPECT_EQ(shell->axis(), Axis::vertical) << "pressing again rotates";
  // Rotating changes the axis alone; the ratio carries over to the new one.
  EXPECT_DOUBLE_EQ(shell->ratio(), 0.5);
  const QString stored = KV::get("qen:resume").value_or("");
  EXPECT_TRUE(stored.contains(R"("axis":"vertical")")) << stored.toStdString();
}

TEST_F(SplitShellTest, TallWindowSplitsTopAndBottom) {
  makeShell({600, 900});
  split();
  EXPECT_EQ(shell->axis(), Axis::vertical);
  EXPECT_EQ(shell->pane(0)->height(), std::lround((900 - 7) / 2.0));
}

TEST_F(SplitShellTest, DraggingTheDividerMovesItAndTheReleaseRestsIt) {
  // 1007 less the 7-px line leaves a travel of 1000, so pixels read as thousandths of the ratio:
  // the split starts at 500, and a drag by -200 rests at 300, stored as 0.3.
  makeShell({1007, 600});
  split();
  {
    // Held, the grip shrinks to what it draws; the release gives back the whole band.
    auto mouse = window->mouse();
    mouse.down(centre(shell->grip()));
    mouse.moveBy({-20, 0});
    env.pump(16);
    run();
    EXPECT_EQ(shell->grip()->height(), 44);
    // Moving back by the same 20 px releases the divider where it was, so the next drag still
    // starts from 500.
    mouse.moveBy({20, 0});
    mouse.up();
    run();
    EXPECT_EQ(shell->grip()->height(), 600);
    // Outlasts the 2 s for which this release shows the handle, so that delay is over before the
    // next drag begins.
    env.pump(2100);
  }
  dragDivider(-200);
  EXPECT_NEAR(firstExtent(), 300, 1.5);
  EXPECT_FALSE(shell->dragging());
  EXPECT_EQ(shell->grip()->height(), 600);
  EXPECT_TRUE(shell->grip()->handleShown()) << "the release shows the handle for 2 s";
  env.pump(2100);
  EXPECT_FALSE(shell->grip()->handleShown());
  EXPECT_NEAR(storedRatio(), 0.3, 0.002) << "the settled split is remembered";

  // Released 33 px from the edge it rests at the minimum of 52.
  dragDivider(33 - firstExtent());
  // 33 px is just outside the closing zone, which ends at 32, but still under the minimum, so the
  // release moves the divider out to 52 and both panes stay.
  EXPECT_NEAR(firstExtent(), 52, 0.5);
  EXPECT_TRUE(shell->axis());
}

TEST_F(SplitShellTest, DraggingTheFirstSlotUnder32ClosesItsPaneAndKeepsTheOther) {
  makeShell({1007, 600});
  split();
  // Something open in pane 1 stays on screen as the single pane.
  const QString id = makeDoc("note", "Kept");
  auto opening = watch(open_doc::openDoc(home(1), {id, "note", "Kept"}, AppThemeKey::standardLight));
  run();
  env.pump(400);
  // A QPointer turns null when its widget is destroyed, so it can tell below whether this very
  // screen survived or was built again.
  QPointer<QWidget> keptScreen = find<TestDocScreen>(1);
  ASSERT_TRUE(keptScreen);
  dragDivider(31 - firstExtent());
  EXPECT_FALSE(shell->axis()) << "single again";
  EXPECT_FALSE(shell->pane(1));
  EXPECT_TRUE(keptScreen) << "pane 1's screens live on as pane 0";
  EXPECT_EQ(find<TestDocScreen>(0), keptScreen.data());
  EXPECT_EQ(PaneScope::indexOf(keptScreen), 0);
  ASSERT_EQ(ResumeState::_openEntries().size(), 1);
  EXPECT_EQ(ResumeState::_openEntries().front().pane, 0) << "its resume entries moved to pane 0";
  // The opening ends when its document is closed. The screen only moved to another pane index, so
  // whoever waits on it must still be waiting.
  EXPECT_FALSE(opening->done);
}

TEST_F(SplitShellTest, ClosingAPaneDiscardsTheJustCreatedDocumentOpenInIt) {
  makeShell({1007, 600});
  split();
  const QString fresh = makeDoc("note");
  const QString kept = makeDoc("note", "Has a title");
  OpenDocOptions options;
  // Both documents are opened as just created and differ only in the title, so the title alone
  // decides which one is discarded.
  options.justCreated = true;
  auto freshOpening =
      watch(open_doc::openDoc(home(1), {fresh, "note", ""}, AppThemeKey::standardLight, options));
  run();
  env.pump(400);
  // Opened from the page on top, so it lies over the fresh note in the same navigator. Closing the
  // pane must therefore finish a stack of two openings and not just the visible one.
  auto keptOpening =
      watch(open_doc::openDoc(topPage(1), {kept, "note", ""}, AppThemeKey::standardLight, options));
  run();
  env.pump(400);
  QPointer<QWidget> pane1 = shell->pane(1);
  QPointer<QWidget> screen = find<TestDocScreen>(1);
  ASSERT_TRUE(screen);
  // Pane 1 sits in the second slot: drag it shut.
  dragDivider(1000 - 31 - firstExtent());
  run();
  // The first extent went to 969 of 1000, which leaves the second slot 31 px. That is inside the
  // closing zone, so pane 1 goes and pane 0 fills the shell.
  EXPECT_FALSE(shell->axis());
  EXPECT_FALSE(pane1) << "the pane went";
  EXPECT_FALSE(screen) << "with its screens";
  EXPECT_TRUE(freshOpening->succeeded()) << "no opening is left waiting on a destroyed view";
  EXPECT_TRUE(keptOpening->succeeded());
  EXPECT_FALSE(exists(fresh)) << "the untouched new note is discarded";
  EXPECT_TRUE(exists(kept)) << "the titled one is kept";
  EXPECT_TRUE(ResumeState::_openEntries().isEmpty());
  EXPECT_FALSE(open_doc::_isJustCreated(fresh));
}

TEST_F(SplitShellTest, OpeningBesideMakesTheSplitAndItsCloseEndsIt) {
  makeShell({1280, 800});
  const QString id = makeDoc("note", "Linked");
  auto beside = watch(scope().openBeside(home(0), {id, "note", "Linked"}, AppThemeKey::standardLight));
  run();
  env.pump(600);
  run();
  ASSERT_EQ(shell->axis(), Axis::horizontal);
  EXPECT_EQ(shell->focusedPane(), 1);
  ASSERT_TRUE(find<TestDocScreen>(1));
  EXPECT_EQ(shell->beside(1), std::vector<QString>{id});
  // The same link again does not push it twice.
  auto again = watch(scope().openBeside(home(0), {id, "note", "Linked"}, AppThemeKey::standardLight));
  run();
  // The repeated call finishes at once, while the first one stays pending until the document is
  // popped. The two routes are the pane's home and one copy of the document.
  EXPECT_TRUE(again->succeeded());
  EXPECT_EQ(shell->pane(1)->navigator()->routes().size(), 2u);

  shell->pane(1)->navigator()->pop();
  run();
  env.pump(600);
  run();
  EXPECT_TRUE(beside->succeeded());
  EXPECT_FALSE(shell->axis()) << "the split made for the document ends with it";
}

TEST_F(SplitShellTest, ARotatedSplitOutlivesTheDocumentOpenedBeside) {
  makeShell({1280, 800});
  const QString id = makeDoc("note", "Linked");
  auto beside = watch(scope().openBeside(home(0), {id, "note", "Linked"}, AppThemeKey::standardLight));
  run();
  env.pump(600);
  // The shell is already split, so this rotates it. From then on the split no longer depends on
  // the document: the pop below, which ends an untouched split, leaves this one standing.
  split();
  EXPECT_EQ(shell->axis(), Axis::vertical);
  shell->pane(1)->navigator()->pop();
  run();
  env.pump(600);
  run();
  EXPECT_TRUE(beside->succeeded());
  EXPECT_EQ(shell->axis(), Axis::vertical);
}

TEST_F(SplitShellTest, ExpandingAndTheSplitButtonUnExpandingWithoutSaving) {
  makeShell({1280, 800});
  split();
  scope().expand(1);
  run();
  EXPECT_EQ(shell->expandedPane(), 1);
  EXPECT_TRUE(scope().expanded);
  // While a pane is expanded the scope reports no axis and keeps the split's own in expandedAxis,
  // so a view must read both to tell an expanded pane from a single one.
  EXPECT_FALSE(scope().axis);
  EXPECT_EQ(scope().expandedAxis, Axis::horizontal);
  EXPECT_FALSE(shell->pane(0)->isVisible()) << "the other pane is kept, offstage";
  EXPECT_EQ(shell->pane(1)->geometry(), shell->rect());
  // Taken after the expansion, so the comparison at the end covers only the way back: leaving the
  // expansion must not rewrite the record.
  const QString before = KV::get("qen:resume").value_or("");
  scope().toggleSplit(window->widget()->size());
  run();
  EXPECT_FALSE(shell->expandedPane());
  EXPECT_EQ(shell->axis(), Axis::horizontal);
  EXPECT_EQ(KV::get("qen:resume").value_or(""), before);
}

TEST_F(SplitShellTest, ClosingBesideTheDocumentOpenedBesideExpandsInsteadAndComesBack) {
  makeShell({1007, 600});
  split();
  const QString id = makeDoc("note", "Beside");
  // Opened beside from pane 0 into pane 1 (the split exists, so no token).
  auto beside = watch(scope().openBeside(home(0), {id, "note", "Beside"}, AppThemeKey::standardLight));
  run();
  env.pump(600);
  // About 500, measured before the drag: closing the document has to bring the divider back here
  // and not to the 31 px where it was let go.
  const double startExtent = firstExtent();
  dragDivider(31 - firstExtent());
  EXPECT_EQ(shell->expandedPane(), 1) << "pane 1 holds a document opened beside: it expands";
  EXPECT_TRUE(shell->pane(0)) << "pane 0 stays alive";
  shell->pane(1)->navigator()->pop();
  run();
  env.pump(600);
  run();
  EXPECT_TRUE(beside->succeeded());
  EXPECT_FALSE(shell->expandedPane());
  EXPECT_NEAR(firstExtent(), startExtent, 1) << "back at the ratio before the drag";
}

TEST_F(SplitShellTest, TheSwapButtonExchangesTheSlots) {
  makeShell({1007, 600});
  split();
  dragDivider(-250);
  // The swap button is visible only together with the handle. Hovering shows the handle with no
  // delay to hide it, and the 200 ms let the fade run out before the click.
  window->mouse().hover(centre(shell->grip()));
  run();
  env.pump(200);
  ASSERT_TRUE(shell->grip()->swap()->isVisible());
  window->click(centre(shell->grip()->swap()));
  run();
  EXPECT_TRUE(shell->swapped());
  // Swapping changes which slot a pane stands in, never its index, so pane(1) is still the same
  // pane.
  EXPECT_EQ(shell->pane(1)->x(), 0) << "pane 1 now sits in the first slot";
  EXPECT_TRUE(KV::get("qen:resume").value_or("").contains(R"("swapped":true)"));
}

TEST_F(SplitShellTest, ARestoredSplitShowsAtOnce) {
  // The record has to be in place before makeShell, since the shell takes its split from it when
  // built. A height of 800 gives a travel of 793, and a quarter of that is 198.25 for the first
  // slot, which pane 1 holds because of the swap.
  KV::set("qen:resume", R"({"owner":"","split":{"axis":"vertical","ratio":0.25,"swapped":true},"open":[]})");
  ResumeState::resetForTests();
  makeShell({800, 800});
  EXPECT_EQ(shell->axis(), Axis::vertical);
  EXPECT_TRUE(shell->swapped());
  EXPECT_DOUBLE_EQ(shell->ratio(), 0.25);
  EXPECT_EQ(shell->pane(1)->y(), 0);
  EXPECT_NEAR(shell->pane(1)->height(), 0.25 * 793, 1) << "no deploy animation";
}

TEST_F(SplitShellTest, UnderTheKeyboardThePaneWithoutTheCaretKeepsAStripThatTheDividerSizes) {
  makeShell({600, 900});
  split();
  ASSERT_EQ(shell->axis(), Axis::vertical);
  auto focusIn = [&](int pane) {
    auto* field = new QLineEdit(home(pane));
    field->setGeometry(10, 100, 200, 30);
    field->show();
    // A widget gets the focus only in an active window; without this hasFocus() could stay false
    // and no pane would count as holding the caret.
    window->widget()->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    run();
    return field;
  };
  QLineEdit* lower = focusIn(1);
  ASSERT_TRUE(lower->hasFocus());
  ui::Scope<MediaInsets>::provide(window->widget(), MediaInsets{300, 0, 0});
  shell->requestLayout();
  run();
  ASSERT_TRUE(shell->keyboardLayout());
  EXPECT_EQ(shell->pane(0)->height(), 64) << "the upper pane without the caret is a strip";
  EXPECT_EQ(shell->pane(1)->height(), 900 - 300 - 64 - 7);
  EXPECT_DOUBLE_EQ(scope().keyboardPaneTop(), 71);

  dragDivider(40);
  EXPECT_EQ(shell->pane(0)->height(), 104) << "the drag sizes the strip";
  EXPECT_DOUBLE_EQ(shell->ratio(), 0.5) << "and leaves the split's ratio";
  dragDivider(-200);
  EXPECT_EQ(shell->pane(0)->height(), 24) << "not below 24";

  focusIn(0);
  // The dragged strip size belongs to whichever pane lacks the caret, so it passes from the upper
  // pane to the lower one.
  EXPECT_EQ(shell->pane(1)->height(), 24) << "the caret moved up: the lower pane is the strip";
  EXPECT_EQ(shell->pane(0)->height(), 900 - 300 - 24 - 7);

  ui::Scope<MediaInsets>::provide(window->widget(), MediaInsets{});
  run();
  EXPECT_FALSE(shell->keyboardLayout());
  EXPECT_DOUBLE_EQ(shell->peek(), 64) << "the strip is 64 again next time";
  EXPECT_EQ(shell->pane(0)->height(), std::lround((900 - 7) / 2.0));
  EXPECT_TRUE(KV::get("qen:resume").value_or("").contains(R"("ratio":0.5)"))
      << "strip changes are not persisted as the split";
}

TEST_F(SplitShellTest, APressInAPaneFocusesIt) {
  makeShell({1280, 800});
  split();
  // A split made with the button leaves the focus in pane 0, unlike openBeside, which moves it to
  // pane 1.
  EXPECT_EQ(shell->focusedPane(), 0);
  window->click(centre(shell->pane(1)));
  run();
  EXPECT_EQ(shell->focusedPane(), 1);
  window->click(centre(shell->pane(0)));
  run();
  EXPECT_EQ(shell->focusedPane(), 0);
}

}  // namespace
