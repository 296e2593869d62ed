// Navigator, overlay, scopes and views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "ui/navigator.h"
#include "ui/overlay.h"
#include "ui/pointer_router.h"
#include "ui/scope.h"
#include "ui/tap_gestures.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/view.h"

namespace ui {
namespace {

using test_kit::TestWindow;
using Log = std::vector<std::string>;

struct Recorder : NavigatorObserver {
  Log log;
  // A missing route or page becomes "-", so a callback without a previous route can still be
  // logged.
  static std::string name(const Route* r) {
    return r && r->page() ? r->page()->objectName().toStdString() : "-";
  }
  void didPush(Route& r, Route* p) override { log.push_back("pushed " + name(&r) + " over " + name(p)); }
  void didPop(Route& r, Route* p) override { log.push_back("popped " + name(&r) + " to " + name(p)); }
  void didRemove(Route& r, Route*) override { log.push_back("removed " + name(&r)); }
  void didReplace(Route& r, Route* old) override {
    log.push_back("replaced " + name(old) + " by " + name(&r));
  }
  // Logged apart from the pop, because a popped route lives on until its closing transition has
  // ended.
  void didDiscard(Route& r) override { log.push_back("discarded " + name(&r)); }
};

// The builder keeps the bare pointer and not a copy, so the name must live at least as long as the
// route may still build its page. The tests pass string literals.
std::unique_ptr<Route> page(const char* name) {
  return std::make_unique<PageRoute>([name] {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
  });
}

// Stands in for a caller that awaits the route's result. QCoro tasks start at once, so the route
// is already pushed when this returns, and the coroutine goes on although the tests drop the task.
// Both pointers must stay valid until the route has completed.
QCoro::Task<> pushAndKeep(Navigator& navigator, std::unique_ptr<Route> route, QVariant* out, bool* done) {
  *out = co_await navigator.push(std::move(route));
  *done = true;
}

class NavigatorTest : public ::testing::Test {
 protected:
  // Tests begin with the home page at rest and an empty log: the first push is settled and its
  // entries are cleared, so later logs hold only what the test did.
  NavigatorTest() {
    navigator->resize(400, 300);
    navigator->show();
    navigator->addObserver(&recorder);
    navigator->push(page("home"));
    env.settle();
    recorder.log.clear();
  }
  test_kit::UiEnvironment env;
  TestWindow window{QSize(400, 300)};
  Navigator* navigator = new Navigator(window.widget());
  Recorder recorder;
};

TEST_F(NavigatorTest, PusherAwaitsTheResultOfThePop) {
  QVariant result;
  bool done = false;
  pushAndKeep(*navigator, page("picker"), &result, &done);
  env.settle();
  // The opening transition is over, yet the pusher still waits: only the pop completes the push.
  EXPECT_FALSE(done);
  ASSERT_TRUE(navigator->pop(QStringLiteral("blue")));
  // One frame is enough for the result to arrive. It does not wait for the closing transition,
  // which the next test finds still running after 100 ms.
  env.pump(16);
  EXPECT_TRUE(done);
  EXPECT_EQ(result.toString(), QStringLiteral("blue"));
}

TEST_F(NavigatorTest, ObserversHearPushPopAndTheDiscardAfterTheClosingTransition) {
  navigator->push(page("doc"));
  env.settle();
  Route* doc = navigator->top();
  // The future is taken before the pop, since top() is the home route afterwards.
  const auto discarded = doc->discarded();
  navigator->pop();
  EXPECT_EQ(recorder.log, (Log{"pushed doc over home", "popped doc to home"}));
  env.pump(100);
  EXPECT_FALSE(discarded.isDone()) << "still sliding out";
  env.settle();
  EXPECT_TRUE(discarded.isDone());
  EXPECT_EQ(recorder.log.back(), "discarded doc");
}

TEST_F(NavigatorTest, TransitionMovesThePageAndHidesWhatAnOpaqueRouteCovers) {
  navigator->push(page("doc"));
  QWidget* home = navigator->routes()[0]->page();
  QWidget* doc = navigator->top()->page();
  env.pump(16);
  env.pump(120);
  // Halfway through, the page lies between the right edge at 400 and its resting place at 0. Both
  // pages must be visible during the slide; home may be hidden only once it is fully covered.
  EXPECT_GT(doc->x(), 0);
  EXPECT_LT(doc->x(), 400);
  EXPECT_TRUE(home->isVisible());
  EXPECT_LT(home->x(), 0) << "the covered page drifts left";
  env.settle();
  EXPECT_EQ(doc->x(), 0);
  EXPECT_FALSE(home->isVisible());
  navigator->pop();
  EXPECT_TRUE(home->isVisible()) << "uncovered as soon as the pop starts";
}

TEST_F(NavigatorTest, BackIsRefusedWhileTheRouteWillNotPop) {
  navigator->push(page("doc"));
  env.settle();
  int refused = 0;
  bool allow = false;
  // The callback reads the variable by reference, so changing it below changes the answer of the
  // same route without setting the callback again.
  navigator->top()->canPopBySelf = [&] { return allow; };
  navigator->top()->onPopRefused = [&] { ++refused; };
  // True means that the back request was dealt with, even though the route refused to go. False is
  // kept for the root, where there is nothing to go back to.
  EXPECT_TRUE(navigator->maybePop());
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(navigator->routes().size(), 2u);
  allow = true;
  EXPECT_TRUE(navigator->maybePop());
  EXPECT_EQ(navigator->routes().size(), 1u);
  EXPECT_FALSE(navigator->maybePop()) << "the root route stays";
  EXPECT_FALSE(navigator->pop());
}

TEST_F(NavigatorTest, ReplaceAndRemoveCompleteEmptyAndDiscardAtOnce) {
  navigator->push(page("a"));
  env.settle();
  Route* a = navigator->top();
  // Taken before the replacement, because the old route is discarded within that call.
  const auto aResult = a->popped();
  navigator->replace(*a, page("b"));
  EXPECT_TRUE(aResult.isDone());
  // An invalid QVariant is how a route that ends without a result reports that.
  EXPECT_FALSE(aResult.value().isValid());
  EXPECT_EQ(navigator->top()->page()->objectName(), QStringLiteral("b"));
  EXPECT_EQ(navigator->top()->animation().value(), 1.0) << "no transition";

  Route* b = navigator->top();
  navigator->push(page("c"));
  env.settle();
  // b lies in the middle of the stack, under c. Its removal leaves home and c, and c stays on top.
  navigator->remove(*b);
  EXPECT_EQ(navigator->routes().size(), 2u);
  // Nothing is pumped between the removal and this check, so the discard must come within the call
  // itself.
  EXPECT_EQ(recorder.log, (Log{"pushed a over home", "replaced a by b", "discarded a", "pushed c over b",
                               "removed b", "discarded b"}));
}

TEST_F(NavigatorTest, DismissiblePopupClosesOnABarrierTap) {
  // Starts out valid, so an invalid value at the end proves that the coroutine stored an empty
  // result and did not merely leave the variable alone.
  QVariant result = QStringLiteral("unset");
  bool done = false;
  auto popup = std::make_unique<PopupRoute>(
      [] {
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("menu"));
        return card;
      },
      QColor(0, 0, 0, 128), true);
  pushAndKeep(*navigator, std::move(popup), &result, &done);
  env.settle();
  // The page of a popup here fills the pane; give it a small card size so the barrier shows.
  navigator->top()->page()->setGeometry(100, 100, 50, 50);
  navigator->top()->page()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // The point is outside the card, which covers 100 to 150 in both directions, so the barrier gets
  // the click.
  window.click({10, 10});
  env.settle();
  EXPECT_TRUE(done);
  EXPECT_FALSE(result.isValid());
  EXPECT_EQ(navigator->routes().size(), 1u);
}

// Esc is the barrier's tap: it closes a dismissible popup, from its barrier or from a field on its card,
// and leaves one that is not; the screen below never hears it and has the focus back afterwards.
TEST_F(NavigatorTest, EscClosesADismissiblePopupOnlyAndStaysInIt) {
  struct Case {
    const char* name;
    bool dismissible;
    bool focusOnCard;
  };
  const Case cases[] = {
      {"dismissible", true, false}, {"dismissible, typing", true, true}, {"kept", false, false}};
  // Plays a screen that handles Esc itself: a key press that the popup lets through shows up in
  // the counter.
  struct Below : QWidget {
    int escapes = 0;
    void keyPressEvent(QKeyEvent* event) override {
      if (event->key() == Qt::Key_Escape) ++escapes;
    }
  };
  auto* below = new Below;
  below->setParent(navigator->top()->page());
  below->setFocusPolicy(Qt::StrongFocus);
  below->show();
  // The focus is set before any popup opens, so there is a known widget for it to come back to.
  below->setFocus();
  for (const Case& c : cases) {
    QVariant result = QStringLiteral("unset");
    bool done = false;
    // The builder fills this in when the route builds its page, so a null after settling means
    // that no page was built. The QPointer also clears itself when the popup takes the field down
    // with it.
    QPointer<QLineEdit> field;
    auto popup = std::make_unique<PopupRoute>(
        [&field] {
          auto* card = new QWidget;
          field = new QLineEdit(card);
          return card;
        },
        QColor(0, 0, 0, 128), c.dismissible);
    pushAndKeep(*navigator, std::move(popup), &result, &done);
    env.settle();
    ASSERT_TRUE(field) << c.name;
    // With the focus in the field, Esc first goes to a line edit on the card, and the popup must
    // close all the same.
    if (c.focusOnCard) field->setFocus();
    window.key(Qt::Key_Escape);
    env.settle();
    EXPECT_EQ(done, c.dismissible) << c.name;
    EXPECT_EQ(below->escapes, 0) << c.name;
    if (!done) {
      // The popup that ignored Esc is closed by hand. The waiting coroutine writes to result and
      // done, which are locals of this iteration, and the next case needs the root route alone.
      navigator->pop();
      env.settle();
    }
    EXPECT_EQ(navigator->routes().size(), 1u) << c.name;
    EXPECT_EQ(QApplication::focusWidget(), below) << c.name << ": the focus is back below";
  }
  // The counterpart to the zeros above: the widget does hear Esc when no popup is open.
  window.key(Qt::Key_Escape);
  EXPECT_EQ(below->escapes, 1) << "with no popup left, Esc is the screen's";
}

TEST_F(NavigatorTest, DestroyedNavigatorCompletesEveryFuture) {
  // Not settled on purpose of the check below: the navigator goes while this route is still
  // opening, and both futures must complete even so.
  navigator->push(page("doc"));
  const auto popped = navigator->top()->popped();
  const auto discarded = navigator->top()->discarded();
  // Deleting a child widget takes it out of its parent, so the window does not delete it a second
  // time.
  delete navigator;
  EXPECT_TRUE(popped.isDone());
  EXPECT_TRUE(discarded.isDone());
}

class OverlayTest : public ::testing::Test {
 protected:
  test_kit::UiEnvironment env;
  TestWindow window{QSize(300, 200)};
  QWidget* label(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
  }
  // Lists the entries from the lowest to the topmost.
  static std::vector<QString> names(Overlay& o) {
    std::vector<QString> out;
    for (auto* e : o.entries()) out.push_back(e->widget()->objectName());
    return out;
  }
};

TEST_F(OverlayTest, EntriesKeepTheirOrderAboveTheWindowsContent) {
  auto* content = new QWidget(window.widget());
  content->setGeometry(0, 0, 300, 200);
  content->show();
  Overlay& overlay = Overlay::of(content);
  EXPECT_EQ(&overlay, &Overlay::of(window.widget())) << "one overlay per window";
  auto toast = overlay.insert(label("toast"));
  auto menu = overlay.insert(label("menu"), true);
  // The handles of proxy and tooltip are dropped at once, yet both entries stay in the overlay.
  overlay.insertBelow(label("proxy"), menu.get());
  overlay.insert(label("tooltip"), false, toast.get());
  // The order builds up as toast; toast, menu; then proxy goes just under menu and tooltip just
  // over toast.
  EXPECT_EQ(names(overlay), (std::vector<QString>{"toast", "tooltip", "proxy", "menu"}));
  EXPECT_EQ(menu->widget()->geometry(), QRect(0, 0, 300, 200)) << "filling entries fill the window";

  auto* later = new QWidget(window.widget());  // added after the overlay
  later->show();
  env.pump(0);
  // Qt stacks sibling widgets in the order of the child list, the last one on top, so comparing
  // indexes compares what covers what.
  const auto kids = window.widget()->children();
  EXPECT_LT(kids.indexOf(later), kids.indexOf(menu->widget())) << "new content stays below the overlay";

  toast->remove();
  EXPECT_FALSE(toast->isMounted());
  EXPECT_EQ(names(overlay), (std::vector<QString>{"tooltip", "proxy", "menu"}));
  window.widget()->resize(320, 240);
  // Checked right after the resize, with no pump between: filling entries follow the window at
  // once.
  EXPECT_EQ(menu->widget()->geometry(), QRect(0, 0, 320, 240));
}

TEST_F(OverlayTest, ModalBarrierKeepsTapsFromWhatLiesBelow) {
  auto* below = new QWidget(window.widget());
  below->setGeometry(0, 0, 300, 200);
  below->show();
  int belowTaps = 0;
  auto* detector = new GestureDetector(below);
  detector->add(std::make_unique<TapGestureRecognizer>())->onTap = [&] { ++belowTaps; };

  Overlay& overlay = Overlay::of(below);
  // Declared ahead of the insertion because the dismiss callback needs the entry that insertModal
  // returns. It is captured by reference; a copy made at that point would still be null.
  std::shared_ptr<OverlayEntry> dialog;
  auto* card = new QWidget;
  card->setGeometry(100, 50, 100, 100);
  dialog = overlay.insertModal(card, QColor(0, 0, 0, 100), [&] { dialog->remove(); });
  // The card spans 100 to 200 across and 50 to 150 down, so this is its middle. A tap there must
  // not count as a tap on the barrier.
  window.click({150, 100});  // on the card
  EXPECT_TRUE(dialog->isMounted());
  window.click({20, 20});  // on the barrier
  EXPECT_FALSE(dialog->isMounted());
  EXPECT_EQ(belowTaps, 0);
  env.pump(0);
  // The same spot now reaches the content, which shows that it was the barrier that kept the count
  // at 0.
  window.click({20, 20});
  EXPECT_EQ(belowTaps, 1);
}

class Probe : public View {
 public:
  using View::View;
  int paints = 0;
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(Scopes, NearestProviderWinsAndChangesReachWatchers) {
  test_kit::UiEnvironment env;
  TestWindow window(QSize(200, 200));
  auto* outer = new QWidget(window.widget());
  auto* inner = new QWidget(outer);
  auto* probe = new Probe(inner);
  Scope<int>::provide(outer, 1);
  // The inner widget provides nothing yet, so the lookup goes on up to the outer one and finds 1.
  EXPECT_EQ(Scope<int>::valueOr(probe, 0), 1);
  Scope<int>* near = Scope<int>::provide(inner, 2);
  EXPECT_EQ(Scope<int>::valueOr(probe, 0), 2);
  EXPECT_EQ(Scope<QString>::valueOr(probe, QStringLiteral("none")), QStringLiteral("none"))
      << "types do not mix";

  // Returns the current value and also subscribes the view, so later changes lay it out again.
  EXPECT_EQ(probe->watchScope<int>(0, View::OnChange::Relayout), 2);
  // Taken after the subscription, so layouts done before the changes do not count.
  const int layouts = probe->layoutCount();
  near->set(3);
  near->set(4);
  env.pump(0);
  EXPECT_EQ(probe->layoutCount(), layouts + 1) << "two changes, one layout";
  delete probe;
  near->set(5);  // the probe's subscription ended with it
}

TEST(Views, CoroutineGuardSeesTheViewGo) {
  test_kit::UiEnvironment env;
  auto* view = new Probe;
  bool touched = false;
  // The lambda captures nothing and takes what it needs as parameters, because a coroutine copies
  // its parameters into its own frame and can use them after the call has returned.
  auto work = [](QPointer<View> guard, bool* touched) -> QCoro::Task<> {
    co_await Clock::delay(100);
    if (guard) *touched = true;
  };
  work(view->guard(), &touched);
  // The view goes while the coroutine waits. The QPointer clears itself, so when the delay ends
  // within the 200 ms pumped below, the guard is null and the flag stays untouched.
  delete view;
  env.pump(200);
  EXPECT_FALSE(touched);
}

}  // namespace
}  // namespace ui
