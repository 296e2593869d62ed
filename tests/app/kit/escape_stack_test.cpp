// The escape and back stack on a navigator: the order in which layers close,
// the soft keyboard first, and the close guard before a screen leaves.
#include "kit/escape_stack.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <stdexcept>

#include "base/uncaught.h"
#include "kit/doc_close_guard.h"
#include "platform/widgets/keyboard_inset_io.h"
#include "ui/navigator.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using ui::Navigator;
using ui::test_kit::TestWindow;
using ui::test_kit::UiEnvironment;
using Log = std::vector<std::string>;
using namespace escape_stack;

// A close guard whose questions the test answers.
struct Question {
  int asked = 0;
  std::vector<std::shared_ptr<ui::RouteFuture::State>> open;
  bool throws = false;

  DocCloseGuard::ConfirmClose callback() {
    return [this](QWidget*) -> QCoro::Task<bool> {
      ++asked;
      // Thrown before a state is stored, so `open` holds only questions that can still be
      // answered. Inside a coroutine the exception reaches whoever awaits the task, not the caller
      // that created it.
      if (throws) throw std::runtime_error("no answer");
      // The state is shared between `open` and the waiting coroutine: the coroutine suspends on it
      // until answer() completes it.
      auto answer = std::make_shared<ui::RouteFuture::State>();
      open.push_back(answer);
      const QVariant value = co_await ui::RouteFuture(answer);
      co_return value.toBool();
    };
  }
  // Answers the newest open question. One must be open, as back() on an empty vector is undefined.
  void answer(bool yes) {
    ui::RouteFuture::complete(open.back(), yes);
    open.pop_back();
  }
};

// A navigator with one plain page at the bottom, so depth 1 means that the screen under test has
// left and depth 2 that it is still there. openScreen() adds the screen, layer() puts layers into
// its content, and esc() and back() drive the two ways of closing.
class EscapeStackTest : public ::testing::Test {
 protected:
  EscapeStackTest() {
    navigator->resize(400, 300);
    navigator->show();
    navigator->push(std::make_unique<ui::PageRoute>([] { return new QWidget; }));
    env.settle();
  }

  // Pushes a screen wrapped in a boundary, under a close guard when given one.
  void openScreen(Question* guard = nullptr) {
    // `content` and `boundary` are set when the route builds its page, so they are valid only
    // after openScreen(). The guard is provided on the page, the parent of the boundary.
    navigator->push(std::make_unique<ui::PageRoute>([this, guard] {
      auto* page = new QWidget;
      if (guard) DocCloseGuard::provide(page, guard->callback());
      content = new QWidget;
      boundary = new EscapeBoundary(content, keyboard, page);
      boundary->resize(400, 300);
      return page;
    }));
    env.settle();
  }
  // A layer that closes itself when escaped.
  EscapeLayer* layer(const char* name, int priority, bool saveOnLeave = false) {
    // The view is a child of the content, which lies inside the boundary; a layer registers with
    // the boundary around its view.
    auto* view = new QWidget(content);
    auto* l = new EscapeLayer(view, priority, QString::fromLatin1(name), {}, saveOnLeave);
    // Set after construction because the handler needs the layer itself. Activation comes last, so
    // the layer is never open without its handler.
    l->setOnEscape([this, l, name] {
      log.push_back(name);
      l->setActive(false);
    });
    l->setActive(true);
    return l;
  }
  void esc() {
    window.key(Qt::Key_Escape);
    env.pump(16);
  }
  void back() {
    navigator->maybePop();
    env.pump(16);
  }
  size_t depth() const { return navigator->routes().size(); }

  UiEnvironment env;
  TestWindow window{QSize(400, 300)};
  Navigator* navigator = new Navigator(window.widget());
  // Declared before `keyboard`, which is built from it; members are initialised in the order of
  // their declaration.
  Observable<bool> keyboardUp{false};
  int keyboardDismissals = 0;
  // Returning false with the keyboard down lets the same back go on to the layers. True ends the
  // back here.
  SoftKeyboard keyboard{keyboardUp, [this] {
                          if (!keyboardUp.value()) return false;
                          ++keyboardDismissals;
                          keyboardUp.set(false);
                          return true;
                        }};
  QWidget* content = nullptr;
  EscapeBoundary* boundary = nullptr;
  Log log;
};

TEST_F(EscapeStackTest, EscClosesTheTopmostLayerFirstThenLeaves) {
  openScreen();
  EXPECT_TRUE(boundary->hasFocus()) << "the boundary takes the focus after its start";
  layer("selection", kSelectionPriority);
  layer("menu", kPanelPriority);
  esc();
  EXPECT_EQ(log, (Log{"menu"}));
  esc();
  EXPECT_EQ(log, (Log{"menu", "selection"}));
  EXPECT_EQ(depth(), 2u);
  esc();
  EXPECT_EQ(depth(), 1u) << "nothing left to close: the screen leaves";
}

TEST_F(EscapeStackTest, AFocusedFieldThatGoesGivesTheKeysBackToItsBoundary) {
  openScreen();
  layer("menu", kPanelPriority);
  auto* field = new QLineEdit(content);
  field->show();
  field->setFocus();
  env.settle();
  ASSERT_TRUE(field->hasFocus());
  // Deleting the focused widget leaves the window without a focus, and Esc would reach no one. The
  // boundary has to take it back, which the test allows it to do by settling.
  delete field;  // as when the rows holding it are built again
  env.settle();
  EXPECT_TRUE(boundary->hasFocus());
  esc();
  EXPECT_EQ(log, (Log{"menu"})) << "Esc still reaches the screen's layers";
}

TEST_F(EscapeStackTest, AFieldThatKeepsTheFocusIsLeftWithIt) {
  openScreen();
  auto* first = new QLineEdit(content);
  auto* second = new QLineEdit(content);
  first->show();
  second->show();
  first->setFocus();
  env.settle();
  // The focus moves before the first field is deleted, so a field that goes without having the
  // focus must not pull it to the boundary.
  second->setFocus();
  delete first;
  env.settle();
  EXPECT_TRUE(second->hasFocus()) << "the focus moved on to a field, not to the boundary";
}

TEST_F(EscapeStackTest, OfEqualPrioritiesTheNewestClosesFirst) {
  openScreen();
  layer("first panel", kPanelPriority);
  layer("second panel", kPanelPriority);
  esc();
  EXPECT_EQ(log, (Log{"second panel"}));
}

TEST_F(EscapeStackTest, BackClosesTheKeyboardBeforeAnyLayer) {
  openScreen();
  layer("search", kBarPriority);
  keyboardUp.set(true);
  back();
  EXPECT_EQ(keyboardDismissals, 1);
  EXPECT_TRUE(log.empty()) << "the search bar stays open";
  back();
  EXPECT_EQ(log, (Log{"search"}));
  EXPECT_EQ(depth(), 2u);
  // With no layer, no keyboard and no guard the boundary steps aside, and the next back is an
  // ordinary pop.
  EXPECT_FALSE(boundary->intercepts());
  back();
  EXPECT_EQ(depth(), 1u) << "nothing to close: the route pops by itself";
}

// The notices count changes of the list: two pushes make 2, the removal of the refusing entry
// makes 3, and the first dispose of the consuming one makes 4. The refusing entry has the higher
// priority, so it is asked first, and its false passes the same dismissal on to the bar.
TEST_F(EscapeStackTest, AnEntryThatDoesNotConsumeIsRemovedAndTheNextIsAsked) {
  EscapeRegistry registry;
  int notices = 0;
  const Subscription sub = registry.listen([&] { ++notices; });
  Log asked;
  const auto refusing = registry.push(
      [&] {
        asked.push_back("refusing");
        return false;
      },
      kPanelPriority);
  const auto bar = registry.push(
      [&] {
        asked.push_back("bar");
        return true;
      },
      kBarPriority);
  EXPECT_EQ(notices, 2);
  EXPECT_TRUE(registry.dismissTop());
  EXPECT_EQ(asked, (Log{"refusing", "bar"}));
  EXPECT_TRUE(refusing->removed());
  EXPECT_FALSE(bar->removed()) << "a consuming entry stays until its owner disposes it";
  EXPECT_EQ(notices, 3);
  bar->dispose();
  bar->dispose();
  EXPECT_EQ(notices, 4) << "disposing twice notifies once";
  EXPECT_FALSE(registry.hasOpenLayer());
  EXPECT_FALSE(registry.dismissTop());
}

TEST_F(EscapeStackTest, AGuardThatSaysNoKeepsTheScreen) {
  Question guard;
  openScreen(&guard);
  EXPECT_TRUE(boundary->intercepts()) << "a guard always intercepts";
  back();
  EXPECT_EQ(guard.asked, 1);
  // Both ways of leaving are tried while the first question waits. Without this rule each press
  // would stack another question over the same screen.
  back();
  esc();
  EXPECT_EQ(guard.asked, 1) << "a second back while the question is open does nothing";
  guard.answer(false);
  env.pump(16);
  EXPECT_EQ(depth(), 2u);

  back();
  EXPECT_EQ(guard.asked, 2) << "asked again after a no";
  guard.answer(true);
  env.pump(16);
  EXPECT_EQ(depth(), 1u);
}

TEST_F(EscapeStackTest, AGuardThatThrowsDoesNotBlockTheNextLeave) {
  Question guard;
  guard.throws = true;
  openScreen(&guard);
  back();
  EXPECT_EQ(guard.asked, 1);
  EXPECT_EQ(depth(), 2u);
  // The failed question must clear the state that marks one as open; otherwise this back would be
  // swallowed like the second press in the test before.
  guard.throws = false;
  back();
  EXPECT_EQ(guard.asked, 2);
}

// Regression: the leave was started and never awaited, so the guard's error was dropped.
TEST_F(EscapeStackTest, TheErrorOfAGuardThatThrowsReachesTheUncaughtErrorHook) {
  QStringList reported;
  uncaught::setHook([&](const QString& error) {
    reported.append(error);
    return true;
  });
  Question guard;
  guard.throws = true;
  openScreen(&guard);
  back();
  esc();
  // True here says that a boundary took the leave on, not that the screen went: the guard fails
  // and the depth stays 2.
  EXPECT_TRUE(EscapeBoundary::leave(content));
  env.pump(16);
  // The hook is global and captures a local list by reference, so it is removed before the list
  // goes out of scope.
  uncaught::setHook({});
  EXPECT_EQ(guard.asked, 3);
  EXPECT_EQ(reported, (QStringList{"no answer", "no answer", "no answer"}));
  EXPECT_EQ(depth(), 2u);
}

TEST_F(EscapeStackTest, LeaveSavesTheOpenRenameAndPopsWhileBackOnlySavesIt) {
  openScreen();
  EscapeLayer* rename = layer("rename", kPanelPriority, true);
  // The menu is newer but one lower in priority, so a back still reaches the rename first:
  // priority decides before age.
  layer("menu", kPanelPriority - 1);
  back();
  EXPECT_EQ(log, (Log{"rename"}));
  EXPECT_EQ(depth(), 2u) << "a plain back only commits the rename";

  // The first escape made the layer inactive, so it is opened again for the leave to find.
  rename->setActive(true);
  log.clear();
  EXPECT_TRUE(EscapeBoundary::leave(content));
  EXPECT_EQ(log, (Log{"rename"})) << "saved, and the menu left as it was";
  // Read without pumping a frame, so the pop has to happen inside leave() itself.
  EXPECT_EQ(depth(), 1u) << "popped in the same step";
}

TEST_F(EscapeStackTest, LayersOutsideEveryBoundaryDoNotRegister) {
  auto* loose = new QWidget(window.widget());
  EscapeLayer layer(loose, kPanelPriority, QStringLiteral("loose"), [] {});
  layer.setActive(true);
  EXPECT_FALSE(layer.registered());
  EXPECT_FALSE(EscapeBoundary::leave(loose));
}

TEST_F(EscapeStackTest, ALayerMovedIntoABoundaryRegistersThere) {
  openScreen();
  auto* view = new QWidget;
  EscapeLayer* moved = new EscapeLayer(view, kBarPriority, QStringLiteral("bar"), [] {});
  moved->setActive(true);
  EXPECT_FALSE(moved->registered());
  // Reparenting alone must register the active layer; it is not activated again.
  view->setParent(content);
  EXPECT_TRUE(moved->registered());
  EXPECT_TRUE(boundary->registry().hasOpenLayer());
  // The layer goes with its view, so `moved` must not be used after this.
  delete view;
  EXPECT_FALSE(boundary->registry().hasOpenLayer()) << "a layer that goes takes its entry along";
}

TEST_F(EscapeStackTest, OnTheRootScreenLeavingDoesNothing) {
  Navigator* root = new Navigator(window.widget());
  root->resize(400, 300);
  root->show();
  EscapeBoundary* only = nullptr;
  root->push(
      std::make_unique<ui::PageRoute>([&] { return only = new EscapeBoundary(new QWidget, keyboard); }));
  env.settle();
  // Key presses go to the focused widget, so the new boundary needs the focus for Esc to reach it
  // and not the fixture's own navigator.
  only->setFocus();
  esc();
  EXPECT_EQ(root->routes().size(), 1u);
}

}  // namespace
