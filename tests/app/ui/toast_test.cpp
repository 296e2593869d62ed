// The toast messenger: one toast at a time, the queue, the duration on the
// manual clock, persistence, the action, the close button and the swipe.
#include <gtest/gtest.h>

#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace ui {
namespace {

using test_kit::TestWindow;

Toast toastOf(const QString& text) {
  Toast t;
  t.content = ToastContent::plain(text);
  return t;
}

// A null toast gives an empty string, so comparing with current() fails the check instead of
// crashing when nothing is shown.
QString textOf(const Toast* t) { return t && t->content.text ? *t->content.text : QString(); }

// The messenger covers the whole window, and each closing is logged in order with its reason.
class ToastTest : public ::testing::Test {
 protected:
  ToastTest() {
    messenger->setParent(window.widget());
    messenger->setGeometry(window.widget()->rect());
    messenger->show();
    // The text is copied out of the toast, so the log does not depend on how long the toast lives.
    messenger->onClosed = [this](const Toast& t, ToastClosedReason r) { closed.emplace_back(textOf(&t), r); };
  }
  test_kit::UiEnvironment env;
  TestWindow window{QSize(400, 300)};
  ToastMessenger* messenger = new ToastMessenger;
  std::vector<std::pair<QString, ToastClosedReason>> closed;
};

TEST_F(ToastTest, ShowsOneAtATimeAndEachForItsDuration) {
  messenger->showToast(toastOf(QStringLiteral("First")));
  Toast second = toastOf(QStringLiteral("Second"));
  second.durationMs = 2000;
  messenger->showToast(second);
  EXPECT_EQ(textOf(messenger->current()), QStringLiteral("First"));
  // Only waiting toasts are counted; the one on screen is not.
  EXPECT_EQ(messenger->queued(), 1u);
  // The duration counts from the end of the 250 ms entrance, so the first toast is due at 4250 ms
  // and this stops at 4150.
  env.pump(250 + 3900);
  EXPECT_EQ(textOf(messenger->current()), QStringLiteral("First")) << "4 s after it has come in";
  // Now at 4650 ms: past the due time at 4250 and the 250 ms exit, with some room to spare.
  env.pump(200 + 250 + 50);
  EXPECT_EQ(textOf(messenger->current()), QStringLiteral("Second"));
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].second, ToastClosedReason::timeout);
  env.pump(250 + 2000 + 300);
  EXPECT_EQ(messenger->current(), nullptr);
}

// A set `persist` decides by itself; when unset, having an action decides. False with an action
// therefore goes, and unset with an action stays.
struct PersistRow {
  const char* name;
  std::optional<bool> persist;
  bool action;
  bool stays;
};

TEST_F(ToastTest, PersistsWhenAskedOrByDefaultWithAnAction) {
  const PersistRow rows[] = {
      {"unset without action", std::nullopt, false, false},
      {"unset with action", std::nullopt, true, true},
      {"off with action", false, true, false},
      {"on without action", true, false, true},
  };
  for (const PersistRow& row : rows) {
    SCOPED_TRACE(row.name);
    Toast t = toastOf(QString::fromLatin1(row.name));
    t.persist = row.persist;
    // The callback is empty because the action is never pressed here; only its presence matters.
    if (row.action) t.action = ToastAction{QStringLiteral("Undo"), {}};
    messenger->showToast(t);
    env.pump(250 + 4000 + 300);
    EXPECT_EQ(messenger->current() != nullptr, row.stays);
    // Takes away the rows that stayed, so that the next row's toast is shown at once and not
    // queued.
    messenger->removeCurrent();
    env.pump(0);
  }
}

TEST_F(ToastTest, TheActionRunsAndClosesAndTheCloseButtonDismisses) {
  int undone = 0;
  Toast t = toastOf(QStringLiteral("Deleted"));
  t.action = ToastAction{QStringLiteral("Undo"), [&] { ++undone; }};
  messenger->showToast(t);
  Toast next = toastOf(QStringLiteral("Next"));
  next.showCloseIcon = true;
  // Persisting keeps its duration from closing it before the close button is clicked.
  next.persist = true;
  messenger->showToast(next);
  env.settle();
  ToastView* view = messenger->currentView();
  window.click(view->mapTo(window.widget(), view->actionRect().center().toPoint()));
  // The callback has run by the time the click returns, before the toast has finished leaving.
  EXPECT_EQ(undone, 1);
  env.settle();
  EXPECT_EQ(textOf(messenger->current()), QStringLiteral("Next"));
  // Fetched again, because the earlier pointer belongs to the first toast's view.
  view = messenger->currentView();
  window.click(view->mapTo(window.widget(), view->closeRect().center().toPoint()));
  env.settle();
  EXPECT_EQ(messenger->current(), nullptr);
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0].second, ToastClosedReason::action);
  EXPECT_EQ(closed[1].second, ToastClosedReason::dismiss);
}

TEST_F(ToastTest, ASwipeAcrossDismissesOnlyWhenTheThemeAllowsIt) {
  for (const bool swipe : {true, false}) {
    SCOPED_TRACE(swipe);
    // Each pass changes its own copy, so the shared light theme stays as it is.
    auto theme = std::make_shared<Theme>(*Theme::neutralLight());
    theme->toast.swipeHorizontally = swipe;
    theme->toast.floating = true;
    Theme::provide(window.widget(), theme);
    Toast t = toastOf(QStringLiteral("Saved"));
    // Without a timeout, a toast that has gone can only have been swiped away.
    t.persist = true;
    messenger->showToast(t);
    env.settle();
    const QPoint at = messenger->currentView()->geometry().center();
    auto finger = window.finger(1);
    window.drag(finger, at, at + QPoint(200, 0), 8, &env);
    env.settle();
    EXPECT_EQ(messenger->current() == nullptr, swipe);
    messenger->clear();
    env.pump(0);
  }
}

// A toast taken off at once stays alive until its deferred delete: its running time must not close the
// one shown after it.
TEST_F(ToastTest, AToastRemovedWhileItsTimeRunsLeavesTheNextOneShown) {
  messenger->showToast(toastOf(QStringLiteral("Synced")));
  // The entrance and 1000 of its 4000 ms have passed, so 3000 ms are still to run when it is
  // cleared.
  env.pump(250 + 1000);
  ASSERT_EQ(textOf(messenger->current()), QStringLiteral("Synced"));
  messenger->clear();
  Toast next = toastOf(QStringLiteral("Could not save"));
  // The next toast has no timeout of its own, so if it closes, the old toast's time did it.
  next.persist = true;
  messenger->showToast(next);
  // 4550 ms, well past the 3000 ms the removed toast had left.
  env.pump(250 + 4000 + 300);
  EXPECT_EQ(textOf(messenger->current()), QStringLiteral("Could not save"));
  // A second entry would mean that the old timeout had reported a closing as well.
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].second, ToastClosedReason::remove);
}

}  // namespace
}  // namespace ui
