// Pane navigators: the route list each pane keeps, the split and expand
// buttons drawn again above a shaded popup (lightened, taking the taps, with
// pane dialogs opening below them), their rectangles for others, and Back
// going only to the focused pane through the root navigator.

#include "screens/panes/pane_controls.h"
#include "audio/sketch_recordings.h"
#include "kit/mouse_back_button.h"
#include "panes_fixture.h"
#include "screens/panes/attachments/attachment_pager.h"
#include "screens/panes/doc_header.h"
#include "screens/panes/pane_popup.h"

namespace {

using split_layout::Axis;

// At 2000 px the card wants far more height than the 800 px window has. It cannot end up below the
// floated controls just by being short and centred, so its top edge really tests the clearance.
class TallCard : public ui::PopupCard {
 public:
  QSize sizeHint() const override { return {300, 2000}; }
};

// A popup whose barrier colour the test chooses.
class TestPopup : public ui::PopupRoute {
 public:
  // An empty page function gives a plain view. The tests vary the barrier's alpha, because that
  // decides whether the popup counts as shading.
  explicit TestPopup(QColor barrier, std::function<QWidget*()> page = {})
      : PopupRoute(
            page ? std::move(page) : [] { return static_cast<QWidget*>(new ui::View); }, barrier, true) {}
};

class PaneControlsTest : public PanesTest {
 protected:
  PaneControlsTest() {
    startRepo();
    // Documents of type "note" open as a bare screen with a real document header, which brings the
    // split and expand buttons these tests look for.
    open_doc::registerScreen("note", [](const DocScreenArgs& args) {
      DocHeaderConfig config;
      config.docId = args.doc.id;
      return new HeaderScreen(config);
    });
  }
  // The shell as the app has it: the current route of a root navigator above another page.
  void makeRootedShell(QSize size) {
    // The root gets two routes, a plain page and then the shell. Back at home therefore has
    // something to pop, and the tests read it as the root's route count going from 2 to 1. The
    // shell pointer is set by the page builder, so it can be used only once that has run.
    root = new ui::Navigator;
    window = std::make_unique<ui::test_kit::TestWindow>(size, root);
    root->push(std::make_unique<ui::PageRoute>([] { return new ui::View; }));
    root->push(std::make_unique<ui::PageRoute>([this] {
      shell = new SplitShell(AppThemeKey::standardLight);
      return shell;
    }));
    run();
    env.pump(400);
    run();
  }
  void split() {
    // The pump lets the split settle before a test reads any geometry, as positions taken midway
    // would not match later ones.
    SplitScope::maybeOf(home(0))->toggleSplit(window->widget()->size());
    run();
    env.pump(600);
    run();
  }
  // Makes a document in the repository and opens it from the pane's top page, keeping the outcome
  // of the opening in the fixture. The header found can be null, so callers assert on it before
  // use.
  DocHeaderBar* openNote(int pane, const QString& title) {
    const QString id = makeDoc("note", title);
    openings.push_back(
        watch(open_doc::openDoc(topPage(pane), {id, "note", title}, AppThemeKey::standardLight)));
    run();
    env.pump(400);
    run();
    return find<DocHeaderBar>(pane);
  }
  void settleFrames() {
    run();
    env.pump(300);
    run();
  }
  std::vector<QWidget*> copies(int pane) const { return shell->pane(pane)->layer()->floatedCopies(); }

  ui::Navigator* root = nullptr;
  std::vector<std::shared_ptr<TaskOutcome<void>>> openings;
};

TEST(PaneRouteObserverRules, PopupShadesAndTheScreenUnderIt) {
  ui::test_kit::UiEnvironment env;
  struct Case {
    const char* name;
    std::vector<int> stack;  // 0 page, 1 shaded popup, 2 clear popup; bottom first
    bool shades;
    int under;  // index of the screen under the popup, -1 for none
  };
  const Case cases[] = {
      {"a page alone is under nothing", {0}, false, -1},
      {"two pages: the top one is not covered", {0, 0}, false, -1},
      {"a shaded popup over a page", {0, 1}, true, 0},
      {"a clear popup does not shade but covers", {0, 2}, false, 0},
      {"a shaded popup below a clear one still shades", {0, 0, 1, 2}, true, 1},
      {"a popup under a later page does not count", {0, 1, 0}, false, -1},
      {"popups without a page below", {1, 2}, true, -1},
  };
  // Every row gets a fresh navigator and observer. In {0, 0, 1, 2} the clear popup on top does not
  // hide the shaded one below it, so the stack shades and the screen under it is index 1. In {0,
  // 1, 0} the top is a page, so the popup beneath it counts for nothing.
  for (const Case& c : cases) {
    auto navigator = std::make_unique<ui::Navigator>();
    PaneRouteObserver observer;
    navigator->addObserver(&observer);
    // The navigator owns the routes. These raw pointers serve only to compare identity and order.
    std::vector<ui::Route*> pushed;
    for (int kind : c.stack) {
      std::unique_ptr<ui::Route> route;
      if (kind == 0) {
        route = std::make_unique<ui::PageRoute>([] { return new QWidget; });
      } else {
        route = std::make_unique<TestPopup>(kind == 1 ? QColor(0, 0, 0, 80) : QColor(Qt::transparent));
      }
      pushed.push_back(route.get());
      navigator->push(std::move(route));
    }
    ASSERT_EQ(observer.routes(), pushed) << c.name;
    EXPECT_EQ(observer.popupShades(), c.shades) << c.name;
    EXPECT_EQ(observer.screenUnderPopup(), c.under < 0 ? nullptr : pushed[c.under]) << c.name;
    // The observer is declared after the navigator and so is destroyed first. It has to be taken
    // off here, or the navigator would be left with a dangling pointer.
    navigator->removeObserver(&observer);
  }
}

TEST(PaneRouteObserverRules, ReplacingKeepsThePlaceAndNoticesComeOncePerFrame) {
  ui::test_kit::UiEnvironment env;
  auto navigator = std::make_unique<ui::Navigator>();
  PaneRouteObserver observer;
  navigator->addObserver(&observer);
  int heard = 0;
  Subscription listening = observer.listen([&] { ++heard; });
  // No frame is pumped between the three pushes made with this, so they fall into one notice.
  auto page = [] { return std::make_unique<ui::PageRoute>([] { return new QWidget; }); };
  navigator->push(page());
  ui::Route* middle = nullptr;
  {
    auto route = page();
    middle = route.get();
    navigator->push(std::move(route));
  }
  navigator->push(page());
  EXPECT_EQ(heard, 0) << "told after the frame, not at once";
  env.pump(50);
  EXPECT_EQ(heard, 1) << "three pushes in one frame give one notice";

  auto converted = page();
  ui::Route* replacement = converted.get();
  // Only the new route's pointer is used from here on, since the navigator may already have
  // dropped the old route.
  navigator->replace(*middle, std::move(converted));
  ASSERT_EQ(observer.routes().size(), 3u);
  EXPECT_EQ(observer.routes()[1], replacement) << "a converted document keeps its position";
  // The replacement and this pop share one frame, so together they raise the count by one, from 1
  // to 2.
  navigator->pop();
  EXPECT_EQ(observer.routes().size(), 2u);
  env.pump(50);
  EXPECT_EQ(heard, 2);

  // The observer is still attached during the next pop, so the silence comes from dispose() and
  // not from being removed.
  observer.dispose();
  navigator->pop();
  env.pump(50);
  EXPECT_EQ(heard, 2) << "a disposed observer tells nobody";
  navigator->removeObserver(&observer);
}

TEST_F(PaneControlsTest, AShadedPopupFloatsTheSplitAndExpandButtonsLightAndClickable) {
  makeShell({1280, 800});
  split();
  DocHeaderBar* header = openNote(1, "Beside");
  ASSERT_TRUE(header);
  ASSERT_TRUE(header->splitButton()->isVisible());
  ASSERT_TRUE(header->expandButton()->isVisible());
  EXPECT_TRUE(copies(1).empty()) << "nothing floats without a popup";
  EXPECT_TRUE(split_shell::floatedPaneControlRects(header).empty());

  const ui::RouteFuture dialog = pane_popup::show(header, [] { return new TallCard; });
  settleFrames();
  // The copies come in no promised order, so each is matched to its control by its rectangle
  // below.
  const std::vector<QWidget*> floated = copies(1);
  ASSERT_EQ(floated.size(), 2u) << "the split and the expand button of the screen under the popup";
  EXPECT_TRUE(copies(0).empty()) << "the other pane is untouched";

  // Each copy sits over its control with the hit area grown 3 px and 6 px.
  auto copyOver = [&](QWidget* control) -> QWidget* {
    // Control and copy have different parents, so both are mapped to the window before comparing.
    // A 36 by 36 control would need a copy of 42 by 48, starting 3 px to the left and 6 px higher.
    const QRect at(control->mapTo(window->widget(), QPoint()), control->size());
    for (QWidget* copy : floated)
      if (QRect(copy->mapTo(window->widget(), QPoint()), copy->size()) == at.marginsAdded({3, 6, 3, 6}))
        return copy;
    return nullptr;
  };
  QWidget* splitCopy = copyOver(header->splitButton());
  QWidget* expandCopy = copyOver(header->expandButton());
  ASSERT_TRUE(splitCopy);
  ASSERT_TRUE(expandCopy);
  EXPECT_EQ(splitCopy->toolTip(), header->splitButton()->toolTip());

  // The split icon is drawn light; the expand icon keeps its ink.
  auto inkRange = [](QWidget* copy) {
    // Gives the number of solid pixels and the darkest grey among them. With no solid pixel the
    // darkest stays at 255 and would pass for a light icon, which is why the count is asserted
    // first.
    const QImage image = copy->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int darkest = 255, count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        // Faint pixels, such as the smoothed edges of the icon, are left out so that only its
        // solid ink is judged.
        if (qAlpha(pixel) < 160) continue;
        ++count;
        darkest = std::min(darkest, qGray(pixel));
      }
    return std::pair(count, darkest);
  };
  const auto [splitInk, splitDarkest] = inkRange(splitCopy);
  const auto [expandInk, expandDarkest] = inkRange(expandCopy);
  ASSERT_GT(splitInk, 10) << "the copy shows the icon";
  ASSERT_GT(expandInk, 10);
  EXPECT_GT(splitDarkest, 180) << "the lightened split icon";
  EXPECT_LT(expandDarkest, 120) << "the expand icon as it is";

  // The dialog keeps below the floated controls.
  ui::Route* popup = shell->pane(1)->navigator()->top();
  ASSERT_TRUE(popup && popup->page());
  // The bottom edge is taken in the navigator's coordinates, to compare with the popup page's y
  // and the layer's clearance.
  const int controlsBottom =
      header->splitButton()
          ->mapTo(shell->pane(1)->navigator(), QPoint(0, header->splitButton()->height()))
          .y();
  EXPECT_GE(popup->page()->y(), controlsBottom);
  EXPECT_GE(shell->pane(1)->layer()->popupClearance(), controlsBottom);

  // A click on the copy at the button's place presses the button under the shade.
  window->click(centre(header->splitButton()));
  // The copy grows equally on opposite sides, so its centre is also the button's centre and the
  // click lands on the copy.
  run();
  EXPECT_EQ(shell->axis(), Axis::vertical) << "the split button rotated the split";
  EXPECT_FALSE(dialog.isDone()) << "the click did not reach the barrier";

  shell->pane(1)->navigator()->pop();
  settleFrames();
  EXPECT_TRUE(copies(1).empty()) << "the copies go with the popup";
}

TEST_F(PaneControlsTest, AClearBarrierFloatsNothingButTheRectanglesAreStillReported) {
  makeShell({1280, 800});
  split();
  DocHeaderBar* header = openNote(0, "Under");
  ASSERT_TRUE(header);
  // This popup covers the screen but does not shade it. Copies depend on the shade, while the
  // reported rectangles depend only on there being a popup.
  shell->pane(0)->navigator()->push(std::make_unique<TestPopup>(QColor(Qt::transparent)));
  settleFrames();
  EXPECT_TRUE(copies(0).empty());
  const std::vector<QRect> rects = split_shell::floatedPaneControlRects(header);
  ASSERT_EQ(rects.size(), 2u);
  // The reported rectangles are global and have the control's own size, without the margins a
  // floated copy gets.
  const QRect splitGlobal(header->splitButton()->mapToGlobal(QPoint()), header->splitButton()->size());
  EXPECT_TRUE(std::find(rects.begin(), rects.end(), splitGlobal) != rects.end());
  EXPECT_EQ(split_shell::floatedPaneControlsListenable(header), shell->pane(0)->observer());
  EXPECT_EQ(shell->pane(0)->layer()->popupClearance(), 0) << "nothing floats, nothing to keep clear of";
}

// The attachment viewer over a screen with floated window controls draws a
// disc under each and keeps its header's buttons clear of them.
TEST_F(PaneControlsTest, TheAttachmentViewersHeaderKeepsClearOfTheFloatedControls) {
  makeShell({1280, 800});
  split();
  DocHeaderBar* header = openNote(1, "Files");
  ASSERT_TRUE(header);
  TaskAtt file;
  file.id = "att-1";
  file.name = "plan.txt";
  file.mime = "text/plain";
  attachment_pager::Options options;
  // The task does nothing. It is set so that the viewer's header has a remove button, which is the
  // one measured against the discs.
  options.onDelete = [](TaskAtt) -> QCoro::Task<> { co_return; };
  auto showing = watch(attachment_pager::showAttachmentsPreview(header, {file}, 0, {}, std::move(options)));
  settleFrames();
  settleFrames();
  AttachmentPager* pager = find<AttachmentPager>(1);
  ASSERT_NE(pager, nullptr);
  const std::vector<QRect> rects = split_shell::floatedPaneControlRects(header);
  ASSERT_EQ(rects.size(), 2u);
  ASSERT_EQ(pager->header()->floated().size(), rects.size());
  // Starts at the pager's right edge and moves to the leftmost disc edge, taking each disc to
  // reach 18 px from the centre of its rectangle. With a centre at x = 500 the edge is 482, and
  // the remove button may reach 474 at most.
  double discsLeft = pager->width();
  for (size_t i = 0; i < rects.size(); ++i) {
    const QRectF mine = pager->header()->floated()[i];
    EXPECT_EQ(mine.size(), QSizeF(rects[i].size()));
    // The header keeps the rectangles in its own coordinates, so they are mapped back to global
    // ones. The loop also relies on both lists having the same order.
    EXPECT_EQ(pager->header()->mapToGlobal(mine.topLeft().toPoint()), rects[i].topLeft());
    discsLeft = std::min(discsLeft, mine.center().x() - 18);
  }
  ASSERT_NE(pager->header()->removeButton(), nullptr);
  EXPECT_LE(pager->header()->removeButton()->geometry().right(), discsLeft - 8)
      << "the buttons keep left of the discs";
  // The preview's task finishes only once the pager has closed, so the frames have to settle
  // before its outcome is checked.
  pager->close();
  settleFrames();
  EXPECT_TRUE(showing->done);
}

TEST_F(PaneControlsTest, UnderTwoPopupsOnlyTheScreensControlsFloatNeverAPopupsOwn) {
  makeShell({1280, 800});
  split();
  DocHeaderBar* header = openNote(1, "Deep");
  ASSERT_TRUE(header);
  shell->pane(1)->navigator()->push(std::make_unique<TestPopup>(QColor(0, 0, 0, 120)));
  // The second popup carries a split button of its own.
  QPointer<DocSplitButton> popupButton;
  // The builder fills in the button pointer when the navigator makes the page, so the pointer is
  // null until then. The local variable is captured by reference and has to outlive that call.
  shell->pane(1)->navigator()->push(std::make_unique<TestPopup>(QColor(0, 0, 0, 60), [&] {
    auto* page = new ui::View;
    popupButton = new DocSplitButton(page);
    popupButton->setGeometry(300, 300, 36, 36);
    return static_cast<QWidget*>(page);
  }));
  settleFrames();
  ASSERT_TRUE(popupButton && popupButton->isVisible());
  // The popup's button did register with the pane. It is missing from the copies because of the
  // route it sits on, not because the pane does not know it.
  ASSERT_TRUE(PaneWindowControl::of(popupButton)->registered());
  const std::vector<QWidget*> floated = copies(1);
  EXPECT_EQ(floated.size(), 2u) << "the header's two buttons, not the popup's";
  EXPECT_EQ(shell->pane(1)->observer()->screenUnderPopup(), ui::Navigator::routeOf(header));
}

TEST_F(PaneControlsTest, OutsideTheShellTheControlRegistersNowhere) {
  // There is no shell above this view, so the lookups find no pane. They answer with an empty list
  // and a null pointer, which callers have to expect.
  ui::View bare;
  auto* button = new DocSplitButton(&bare);
  ASSERT_TRUE(PaneWindowControl::of(button));
  EXPECT_FALSE(PaneWindowControl::of(button)->registered());
  EXPECT_TRUE(split_shell::floatedPaneControlRects(button).empty());
  EXPECT_EQ(split_shell::floatedPaneControlsListenable(button), nullptr);
}

TEST_F(PaneControlsTest, LighteningKeepsHueAndAlphaAndLiftsToFullLuminance) {
  const ui::ColorMatrix filter = split_shell::lighteningFilter();
  EXPECT_EQ(filter.map(QColor(0, 0, 0, 200)), QColor(255, 255, 255, 200)) << "black becomes white";
  // This blue starts at a qGray of 68, from (20 * 11 + 60 * 16 + 200 * 5) / 32. It has to rise
  // above 200 and still keep more blue than red.
  const QColor blue = filter.map(QColor(20, 60, 200));
  EXPECT_LT(blue.red(), blue.blue()) << "blue stays bluish";
  EXPECT_GT(qGray(blue.rgb()), 200);
}

TEST_F(PaneControlsTest, BackGoesToTheFocusedPaneOnlyAndAtHomeThroughToTheApp) {
  makeRootedShell({1280, 800});
  split();
  ASSERT_TRUE(openNote(0, "Left"));
  ASSERT_TRUE(openNote(1, "Right"));
  window->click(centre(shell->pane(1)) + QPointF(0, 200));
  // A press inside a pane gives it the focus, and Back follows that focus whichever pane the
  // request is sent to.
  run();
  ASSERT_EQ(shell->focusedPane(), 1);

  // The pointer over the left pane; the request still goes to the focused right one.
  MouseBackButton::sendBackRequest(shell->pane(0));
  settleFrames();
  // A pane with a document open has two routes, its home and the document. One left means that
  // only the home remains.
  EXPECT_EQ(shell->pane(1)->navigator()->routes().size(), 1u) << "the right pane's document closed";
  EXPECT_EQ(shell->pane(0)->navigator()->routes().size(), 2u) << "the left pane is untouched";
  EXPECT_EQ(root->routes().size(), 2u);

  window->click(centre(shell->pane(0)) + QPointF(0, 200));
  run();
  ASSERT_EQ(shell->focusedPane(), 0);
  MouseBackButton::sendBackRequest(shell->pane(1));
  settleFrames();
  EXPECT_EQ(shell->pane(0)->navigator()->routes().size(), 1u) << "a press in the left pane moved Back to it";

  // Both panes at home with nothing to close: Back is the app's.
  MouseBackButton::sendBackRequest(shell->pane(0));
  run();
  // Each pane is down to its home route, so the request goes on to the root, which pops the
  // shell's route and keeps the plain page.
  EXPECT_EQ(root->routes().size(), 1u) << "the root navigator popped";
}

TEST_F(PaneControlsTest, BackAtHomeWithAnOpenLayerStaysInThePane) {
  makeRootedShell({1280, 800});
  // The home screen has something to close first.
  bool closed = false;
  // The first route in the list is the bottom one, the pane's home.
  ui::Route* homeRoute = shell->pane(0)->navigator()->routes().front().get();
  // The first Back is refused because closed is still false, and the refusal sets it to true. The
  // second finds nothing left to close and goes on to the root. Both functions hold a reference to
  // the local flag, so no Back may reach this route after the test body ends.
  homeRoute->canPopBySelf = [&] { return closed; };
  homeRoute->onPopRefused = [&] { closed = true; };
  MouseBackButton::sendBackRequest(shell);
  run();
  EXPECT_TRUE(closed) << "the home's own guard ran";
  EXPECT_EQ(root->routes().size(), 2u) << "the app did not go back";
  MouseBackButton::sendBackRequest(shell);
  run();
  EXPECT_EQ(root->routes().size(), 1u);
}

}  // namespace
