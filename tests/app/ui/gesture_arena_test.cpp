// The arena's rules, with members that only record what they are told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/gesture_arena.h"

namespace ui {
namespace {

// Both verdicts go to one log shared by the members of a test, so a single comparison covers who
// won and in which order they were told.
struct Member : GestureArenaMember {
  explicit Member(std::string n, std::vector<std::string>* log) : name(std::move(n)), log(log) {}
  void acceptGesture(int) override { log->push_back(name + " won"); }
  void rejectGesture(int) override { log->push_back(name + " lost"); }
  std::string name;
  std::vector<std::string>* log;
};

class ArenaTest : public ::testing::Test {
 protected:
  // The arena is reached through static calls and outlives the fixture, so it is emptied before
  // and after each test; the members it points to die with the fixture.
  ArenaTest() { GestureArena::reset(); }
  ~ArenaTest() override { GestureArena::reset(); }
  std::vector<std::string> log;
  Member a{"a", &log}, b{"b", &log}, c{"c", &log};
};

using Log = std::vector<std::string>;

TEST_F(ArenaTest, LoneMemberWinsWhenTheArenaCloses) {
  GestureArena::add(1, &a);
  EXPECT_TRUE(log.empty());
  GestureArena::close(1);
  EXPECT_EQ(log, Log{"a won"});
}

TEST_F(ArenaTest, EagerAcceptanceWhileOpenWinsAtClose) {
  GestureArena::add(1, &a);
  GestureArena::add(1, &b);
  // The early acceptance is kept until close, where it beats a's earlier place in the arena. The
  // loser hears first.
  GestureArena::resolve(1, &b, GestureDisposition::Accepted);
  EXPECT_TRUE(log.empty()) << "nothing is decided while the arena is open";
  GestureArena::close(1);
  EXPECT_EQ(log, (Log{"a lost", "b won"}));
}

TEST_F(ArenaTest, FirstAcceptanceAfterCloseWinsAndLaterOnesChangeNothing) {
  GestureArena::add(1, &a);
  GestureArena::add(1, &b);
  GestureArena::add(1, &c);
  GestureArena::close(1);
  GestureArena::resolve(1, &c, GestureDisposition::Accepted);
  // The arena is already settled, so this call adds no entry to the log.
  GestureArena::resolve(1, &a, GestureDisposition::Accepted);
  EXPECT_EQ(log, (Log{"a lost", "b lost", "c won"}));
}

TEST_F(ArenaTest, RejectionsLeaveTheLastMemberTheWinner) {
  GestureArena::add(1, &a);
  GestureArena::add(1, &b);
  GestureArena::close(1);
  // b never accepts; it wins because nobody else is left.
  GestureArena::resolve(1, &a, GestureDisposition::Rejected);
  EXPECT_EQ(log, (Log{"a lost", "b won"}));
}

TEST_F(ArenaTest, SweepGivesTheFirstMemberTheWin) {
  GestureArena::add(1, &a);
  GestureArena::add(1, &b);
  GestureArena::close(1);
  GestureArena::sweep(1);
  EXPECT_EQ(log, (Log{"a won", "b lost"}));
}

TEST_F(ArenaTest, HeldArenaSweepsOnlyOnRelease) {
  GestureArena::add(1, &a);
  GestureArena::add(1, &b);
  GestureArena::close(1);
  GestureArena::hold(1);
  // The hold defers this sweep, and release carries it out without a second call.
  GestureArena::sweep(1);
  EXPECT_TRUE(log.empty());
  GestureArena::release(1);
  EXPECT_EQ(log, (Log{"a won", "b lost"}));
}

TEST_F(ArenaTest, ArenasOfDifferentPointersAreIndependent) {
  GestureArena::add(1, &a);
  GestureArena::add(2, &a);
  GestureArena::add(2, &b);
  GestureArena::close(1);
  GestureArena::close(2);
  // a is alone for pointer 1 and wins there, while the same object is still undecided against b
  // for pointer 2.
  EXPECT_EQ(log, Log{"a won"});
  EXPECT_EQ(GestureArena::memberCount(2), 2);
}

TEST_F(ArenaTest, ForgottenMemberLeavesAndTheRestResolve) {
  GestureArena::add(1, &a);
  GestureArena::add(1, &b);
  GestureArena::close(1);
  // a gets no verdict here, not even a loss, so the log holds b's win alone.
  GestureArena::forget(&a);
  EXPECT_EQ(log, Log{"b won"});
}

}  // namespace
}  // namespace ui
