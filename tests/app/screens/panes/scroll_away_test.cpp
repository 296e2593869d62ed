// The header's actions stepping aside through the real event path: a page
// scrolled by a dragging hand or a touch held on it while the title is cut
// sends them away, all hands up brings them back; wheels, small strips,
// content off the page, a title that fits and title editing leave them.
#include <QtWidgets/QLineEdit>

#include "panes_fixture.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/scroll_away.h"
#include "ui/scroll_view.h"

namespace {

// Content of a fixed preferred size. Made larger than the scroll view around it, it gives that
// view something to scroll.
class Tall : public ui::View {
 public:
  explicit Tall(QSize size) : size_(size) {}
  QSize sizeHint() const override { return size_; }

 private:
  QSize size_;
};

// A document screen: its header over a scrolling page, a horizontal strip
// and a panel off the page that scrolls on its own.
class PageScreen : public ui::View {
 public:
  // The header is built first, which puts it beneath its siblings, and the page fills the whole
  // screen. Raising it at the end keeps it on top, where it can be seen and tapped.
  explicit PageScreen(DocHeaderConfig config)
      : header(new DocHeaderBar(std::move(config), this)),
        page(new ui::ScrollView(ui::ScrollAxis::Vertical, this)),
        strip(new ui::ScrollView(ui::ScrollAxis::Horizontal, this)),
        offPage(new QWidget(this)),
        offPageScroll(new ui::ScrollView(ui::ScrollAxis::Vertical, offPage)) {
    page->setContent(new Tall({300, 5000}));
    strip->setContent(new Tall({3000, 40}));
    offPageScroll->setContent(new Tall({200, 4000}));
    // Marks the panel as not being part of the page, so holds and scrolls inside it leave the
    // header's actions alone.
    new OffPage(offPage);
    header->raise();
  }
  DocHeaderBar* header;
  ui::ScrollView* page;
  ui::ScrollView* strip;
  QWidget* offPage;
  ui::ScrollView* offPageScroll;

 protected:
  // The strip is far below a quarter of the page: in a 520 by 700 window it covers 520 * 40 =
  // 20800 of 364000 pixels. The panel stays on the right, clear of the middle column where the
  // tests drag the page.
  void layoutChildren() override {
    page->setGeometry(rect());
    header->setGeometry(0, 0, width(), 44);
    strip->setGeometry(0, 60, width(), 40);
    offPage->setGeometry(width() - 160, 120, 150, 300);
    offPageScroll->setGeometry(offPage->rect());
  }
};

// Registers the page screen for notes, so opening a document builds it through the app's usual
// path. The hands are static state, so they are cleared before and after a test to keep a pressed
// one from leaking into the next.
class ScrollAwayTest : public PanesTest {
 protected:
  ScrollAwayTest() {
    Hands::resetForTests();
    startRepo();
    open_doc::registerScreen("note", [](const DocScreenArgs& args) {
      DocHeaderConfig config;
      config.docId = args.doc.id;
      return new PageScreen(config);
    });
  }
  ~ScrollAwayTest() override { Hands::resetForTests(); }

  // Opens a new document and waits 400 ms, so the screen is at rest before it is measured. The
  // outcome is kept in a member while the document is open.
  PageScreen* open(const QString& title, QSize window = {520, 700}) {
    makeShell(window);
    const QString id = makeDoc("note", title);
    opening = watch(open_doc::openDoc(home(0), {id, "note", title}, AppThemeKey::standardLight));
    run();
    env.pump(400);
    run();
    return find<PageScreen>(0);
  }
  // A mouse drag of `by` from `from`, held at the end; returns the pointer.
  ui::test_kit::TestWindow::Pointer dragHeld(QPointF from, QPointF by) {
    auto mouse = window->mouse();
    // The drag takes six steps of 16 ms. The pause after them lets a fade reach its end, and the
    // button is still down on return, so the caller decides when the hand lifts.
    mouse.down(from);
    for (int i = 1; i <= 6; ++i) {
      mouse.moveTo(from + by * (i / 6.0));
      env.pump(16);
    }
    run();
    env.pump(200);
    return mouse;
  }
  // 1 means fully shown and 0 means gone.
  double fade(PageScreen* screen) const { return screen->header->actionsFade(); }

  std::shared_ptr<TaskOutcome<void>> opening;
  const QString longTitle = "A very long title for a narrow header that cannot possibly fit";
};

TEST_F(ScrollAwayTest, ADraggedPageSendsTheActionsAwayUntilTheHandLifts) {
  PageScreen* screen = open(longTitle);
  ASSERT_TRUE(screen);
  ASSERT_DOUBLE_EQ(fade(screen), 1);
  // Measured while the actions are shown, with the same 16 added as for the later width, so the
  // two can be compared with each other and with the capsule's own figure.
  const double restingCapsule = screen->header->titleField()->parentWidget()->width() + 16;
  // From 100 below the middle to 100 above it: the hand moves up and the page scrolls down.
  auto mouse = dragHeld(centre(screen->page) + QPointF(0, 100), QPointF(0, -200));
  ASSERT_GT(screen->page->pixels(), 0) << "the page scrolled";
  EXPECT_DOUBLE_EQ(fade(screen), 0) << "gone while the hand is on the page";
  EXPECT_TRUE(screen->header->island()->testAttribute(Qt::WA_TransparentForMouseEvents))
      << "the faded actions take no taps";
  const double grown = screen->header->titleField()->parentWidget()->width() + 16;
  EXPECT_GT(grown, restingCapsule) << "the capsule grows over the actions";
  EXPECT_LE(grown, screen->header->capsuleWidth() + 1) << "never wider than the title needs";

  mouse.up();
  // Part of the way through the 150 ms return, so the fade must lie strictly between its ends. The
  // next 100 ms carry it past the end.
  env.pump(100);
  EXPECT_GT(fade(screen), 0) << "coming back";
  EXPECT_LT(fade(screen), 1);
  env.pump(100);
  EXPECT_DOUBLE_EQ(fade(screen), 1) << "back 150 ms after the release";
  EXPECT_FALSE(screen->header->island()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ScrollAwayTest, ScrollsThatAreNotAHandOnThePageLeaveTheActions) {
  PageScreen* screen = open(longTitle);
  ASSERT_TRUE(screen);
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<double()> scrolled;
  };
  // Each row pairs a way of scrolling with the position it should move, so a row that scrolls
  // nothing cannot pass.
  const Case cases[] = {
      {"the mouse wheel",
       [&] {
         window->wheel(centre(screen->page) + QPointF(0, 150), QPoint(0, -240));
         run();
         env.pump(300);
       },
       [&] { return screen->page->pixels(); }},
      {"a strip smaller than a quarter of the page",
       [&] {
         auto mouse = dragHeld(centre(screen->strip), QPointF(-150, 0));
         mouse.up();
       },
       [&] { return screen->strip->pixels(); }},
      {"content wrapped off the page",
       [&] {
         auto mouse = dragHeld(centre(screen->offPageScroll), QPointF(0, -120));
         mouse.up();
       },
       [&] { return screen->offPageScroll->pixels(); }},
  };
  for (const Case& c : cases) {
    const double before = c.scrolled();
    // Keeps the lowest fade seen during the scroll, not just the last one, so a brief dip that has
    // recovered by the end still fails.
    double lowest = 1;
    // Listens for this row alone: the subscription ends with the loop's turn, as does the variable
    // its callback writes to.
    Subscription watching = screen->header->scrollAway()->shown().listen(
        [&] { lowest = std::min(lowest, screen->header->actionsFade()); });
    c.act();
    run();
    EXPECT_NE(c.scrolled(), before) << c.name << ": it did scroll";
    EXPECT_DOUBLE_EQ(lowest, 1) << c.name;
  }
}

TEST_F(ScrollAwayTest, ATitleThatFitsKeepsItsActions) {
  // The short title fits in the 900 wide window, so there is nothing for the capsule to gain by
  // growing.
  PageScreen* screen = open("Plan", {900, 700});
  ASSERT_TRUE(screen);
  auto mouse = dragHeld(centre(screen->page) + QPointF(0, 100), QPointF(0, -200));
  EXPECT_GT(screen->page->pixels(), 0);
  EXPECT_DOUBLE_EQ(fade(screen), 1);
  mouse.up();
}

TEST_F(ScrollAwayTest, ATouchHeldOnThePageSendsThemAwayButNotOnContentOffThePage) {
  PageScreen* screen = open(longTitle);
  ASSERT_TRUE(screen);
  auto offFinger = window->finger(1);
  offFinger.down(centre(screen->offPage));
  // Longer than the 150 ms that would count as a hold on the page.
  env.pump(200);
  EXPECT_DOUBLE_EQ(fade(screen), 1) << "a hold on content off the page";
  offFinger.up();
  run();

  auto finger = window->finger(2);
  // Starts well below the strip and the panel, so the touch rests on the page itself. The finger
  // never moves, so the hold alone must send the actions away.
  finger.down(centre(screen->page) + QPointF(0, 200));
  env.pump(100);
  EXPECT_DOUBLE_EQ(fade(screen), 1) << "not before 150 ms";
  // 250 ms in all: the hold counted at 150 and the fade is under way. After 100 ms more it has
  // finished.
  env.pump(150);
  EXPECT_LT(fade(screen), 1) << "held still for 150 ms";
  env.pump(100);
  EXPECT_DOUBLE_EQ(fade(screen), 0);
  finger.up();
  run();
  env.pump(200);
  EXPECT_DOUBLE_EQ(fade(screen), 1) << "lifting the finger brings them back";
}

TEST_F(ScrollAwayTest, EditingTheTitleKeepsThemAndBringsThemBack) {
  PageScreen* screen = open(longTitle);
  ASSERT_TRUE(screen);
  // Away first, with the hand still down.
  auto mouse = dragHeld(centre(screen->page) + QPointF(0, 100), QPointF(0, -200));
  ASSERT_DOUBLE_EQ(fade(screen), 0);
  mouse.up();
  // Focus is set directly, since what matters is that the title is being edited and not how that
  // began.
  screen->header->titleField()->setFocus(Qt::OtherFocusReason);
  run();
  ASSERT_TRUE(screen->header->titleEditing());
  env.pump(200);
  EXPECT_DOUBLE_EQ(fade(screen), 1);
  // A hand dragging the page without taking the focus from the title.
  Hands::down(91, {0, 300}, false);
  Hands::move(91, {0, 100}, false);
  // Reports the scroll by hand, because a real press on the page could end the editing that this
  // part relies on.
  scroll_away::reportScroll(screen->page, 30);
  run();
  env.pump(200);
  EXPECT_DOUBLE_EQ(fade(screen), 1) << "no scroll hides them while the title is edited";
  // Lifts the hand that was put down directly. No pointer object does it here.
  Hands::up(91);
}

TEST_F(ScrollAwayTest, AReportedScrollOfAViewThatIsNoScrollViewCountsToo) {
  PageScreen* screen = open(longTitle);
  ASSERT_TRUE(screen);
  // A hand dragging somewhere, and the page widget reporting its own scroll (as the note body does).
  Hands::down(77, {0, 0}, true);
  // The movement of 40 turns the press into a drag. Together with the page's report, that is
  // enough to send the actions away.
  Hands::move(77, {0, 40}, true);
  scroll_away::reportScroll(screen->page, 12);
  run();
  env.pump(200);
  EXPECT_DOUBLE_EQ(fade(screen), 0);
  // A report from the panel off the page must not keep the actions away once the hand has lifted.
  scroll_away::reportScroll(screen->offPageScroll, 12);
  Hands::up(77);
  run();
  env.pump(200);
  EXPECT_DOUBLE_EQ(fade(screen), 1);
}

TEST_F(ScrollAwayTest, ScrollAwayActionsCollapseWithTheirFade) {
  PageScreen* screen = open(longTitle);
  ASSERT_TRUE(screen);
  auto* island = new TopBarIsland;
  island->setChildren({doc_header::docHeaderButton(icons::search, "Search", [] {})});
  // Read through the callback, so the test can change what the owner says about its title without
  // telling the widget.
  bool cut = false;
  auto* actions = new ScrollAwayActions([&] { return cut; }, island, screen);
  actions->setGeometry(300, 50, actions->sizeHint().width(), 44);
  actions->show();
  run();
  // The full width at rest, to compare with after the actions have collapsed and come back.
  const int natural = actions->sizeHint().width();
  ASSERT_GT(natural, 0);
  auto mouse = dragHeld(centre(screen->page) + QPointF(0, 150), QPointF(0, -200));
  EXPECT_DOUBLE_EQ(actions->fade(), 1) << "the owner's title is not cut";
  mouse.up();
  run();
  // The same drag again with the one condition changed, so the different result comes from the cut
  // title.
  cut = true;
  auto again = dragHeld(centre(screen->page) + QPointF(0, 150), QPointF(0, -200));
  EXPECT_DOUBLE_EQ(actions->fade(), 0);
  // The preferred width falls to nothing along with the fade, so a layout can give the room to the
  // title.
  EXPECT_EQ(actions->sizeHint().width(), 0) << "collapsed";
  again.up();
  run();
  env.pump(200);
  EXPECT_EQ(actions->sizeHint().width(), natural);
}

}  // namespace
