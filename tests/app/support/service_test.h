#pragma once
// Base fixture of tests that use the static services: each test gets its own
// empty application-support and cache directories (through the XDG
// variables), a manual clock, and services reset before and after it.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "base/clock.h"
#include "give_way_turn.h"
#include "qt_printers.h"
#include "task_outcome.h"

// Points the XDG data, cache and config directories at a fresh temporary
// folder for its lifetime and restores the previous values afterwards.
class TempAppDirs {
 public:
  TempAppDirs();
  ~TempAppDirs();
  TempAppDirs(const TempAppDirs&) = delete;
  TempAppDirs& operator=(const TempAppDirs&) = delete;

  QString root() const { return root_.path(); }

 private:
  QTemporaryDir root_;
  QByteArray saved_[3];
  bool wasSet_[3] = {};
};

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest();
  ~ServiceTest() override;

  // Resets every static service the program links to its initial state (base/service_resets.h).
  static void resetServices();

  // Starts task and lets the document writer and the event loop run, turn
  // by turn, until the task completes or a bounded number of turns brought
  // nothing (the task waits for something else, such as the clock).
  template <typename T>
  static std::shared_ptr<TaskOutcome<T>> settle(QCoro::Task<T>&& task) {
    auto outcome = watch(std::move(task));
    settle(outcome);
    return outcome;
  }
  // The same for a task already watched.
  template <typename T>
  static void settle(const std::shared_ptr<TaskOutcome<T>>& outcome) {
    for (int turn = 0; turn < kSettleTurns && !outcome->done; ++turn) settleTurn();
  }
  // The same for work that gives way (base/give_way.h): each turn lets the
  // manual clock's zero delays fall due first.
  template <typename T>
  std::shared_ptr<TaskOutcome<T>> settleGivingWay(QCoro::Task<T>&& task) {
    auto outcome = watch(std::move(task));
    for (int turn = 0; turn < kSettleTurns && !outcome->done; ++turn) giveWayTurn(clock);
    return outcome;
  }
  // Waits for the writer and for the files being opened, then delivers what they reported.
  static void settleTurn();
  static constexpr int kSettleTurns = 1000;
  // Advances the clock, then lets the saves its timers started reach the disk.
  void advance(qint64 ms) {
    clock.advance(ms);
    settleWrites();
  }
  // A few turns of the writer and the event loop, for saves nobody awaits.
  static void settleWrites();

  TempAppDirs dirs;
  ManualClock clock;
};
