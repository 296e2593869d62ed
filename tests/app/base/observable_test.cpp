/*
 * Checks how listeners hear of changes and when they stop hearing, above all when a listener
 * alters the set of listeners, the value or the notifier itself during a notification. A
 * `Subscription` owns its registration: cancelling, replacing or destroying it ends the listening.
 * Listeners run in the order in which they joined, and a notification reaches those present at its
 * start unless they are cancelled before their turn.
 */
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QtCore/QString>

#include "base/observable.h"

namespace {

TEST(Observable, NotifiesOnChangeOnly) {
  Observable<int> value(1);
  std::vector<int> seen;
  Subscription sub = value.listen([&](const int& v) { seen.push_back(v); });
  // 1 is already the value, so nobody is called. `listen` does not report the starting value
  // either, so `seen` begins with 2.
  value.set(1);
  value.set(2);
  value.set(2);
  value.set(3);
  EXPECT_EQ(seen, (std::vector<int>{2, 3}));
  EXPECT_EQ(value.value(), 3);
}

TEST(Observable, SubscriptionEndsWithItsOwner) {
  Observable<int> value;
  int calls = 0;
  {
    Subscription sub = value.listen([&](const int&) { ++calls; });
    value.set(1);
  }
  value.set(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(value.listenerCount(), 0);
}

TEST(Observable, MovedSubscriptionKeepsListeningAndReassignmentCancels) {
  Notifier notifier;
  int first = 0, second = 0;
  Subscription sub = notifier.listen([&] { ++first; });
  Subscription moved = std::move(sub);
  notifier.notify();
  moved = notifier.listen([&] { ++second; });  // ends the first listener
  notifier.notify();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(sub.active());
}

TEST(Notifier, ListenerUnsubscribingAnotherDuringNotificationSkipsIt) {
  Notifier notifier;
  std::vector<QString> calls;
  Subscription second;
  Subscription first = notifier.listen([&] {
    calls.push_back("first");
    // `second` is registered but has not had its turn in this round, so the cancel has to take
    // effect at once and not from the next round.
    second.cancel();
  });
  second = notifier.listen([&] { calls.push_back("second"); });
  notifier.notify();
  EXPECT_EQ(calls, (std::vector<QString>{"first"}));
}

TEST(Notifier, ListenerUnsubscribingItselfDuringNotificationIsSafe) {
  Notifier notifier;
  int calls = 0;
  Subscription self;
  self = notifier.listen([&] {
    ++calls;
    self.cancel();  // destroys the running listener's registration
  });
  Subscription other = notifier.listen([&] { ++calls; });
  notifier.notify();
  notifier.notify();
  // Two calls come from the first round and one from the second, when only `other` is left.
  EXPECT_EQ(calls, 3);
}

TEST(Notifier, ListenerAddedDuringNotificationStartsWithTheNextOne) {
  Notifier notifier;
  int late = 0;
  Subscription added;
  Subscription adder = notifier.listen([&] {
    // The check keeps later rounds from replacing `added`, which would put off its first call
    // again and again.
    if (!added.active()) added = notifier.listen([&] { ++late; });
  });
  notifier.notify();
  EXPECT_EQ(late, 0);
  notifier.notify();
  EXPECT_EQ(late, 1);
}

TEST(Notifier, SubscriptionOutlivingTheNotifierIsHarmless) {
  Subscription sub;
  {
    Notifier notifier;
    sub = notifier.listen([] {});
  }
  // The subscription has to notice that its notifier is gone, or this call would reach into a
  // destroyed object.
  sub.cancel();
  EXPECT_FALSE(sub.active());
}

TEST(Notifier, ListenerDestroyingTheNotifierDuringNotificationIsSafe) {
  auto notifier = std::make_unique<Notifier>();
  int calls = 0;
  Subscription a = notifier->listen([&] {
    ++calls;
    // From here on the running round has to finish without the notifier object.
    notifier.reset();
  });
  Subscription b = notifier->listen([&] { ++calls; });
  notifier->notify();
  EXPECT_EQ(notifier, nullptr);
  EXPECT_EQ(calls, 2);  // b was present when the notification started
}

TEST(Observable, ListenersSeeTheValueTheNotificationStartedWith) {
  Observable<QString> value;
  std::vector<QString> seenByLater;
  Subscription rewriter = value.listen([&](const QString& v) {
    // Testing for "a" ends the recursion. The inner `set` runs a whole notification before the
    // outer one goes on, so `later` hears "b" first and then the outdated "a".
    if (v == "a") value.set("b");
  });
  Subscription later = value.listen([&](const QString& v) { seenByLater.push_back(v); });
  value.set("a");
  // The nested notification for "b" runs inside the first listener.
  EXPECT_EQ(seenByLater, (std::vector<QString>{"b", "a"}));
  EXPECT_EQ(value.value(), "b");
}

}  // namespace
