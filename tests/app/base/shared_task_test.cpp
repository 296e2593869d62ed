/*
 * Checks that several coroutines can await one task that runs a single time, and that its result
 * or its exception reaches each of them. The manual clock decides when the task ends, so awaiters
 * can join before and after that moment.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/clock.h"
#include "base/shared_task.h"
#include "task_outcome.h"

namespace {

class SharedTaskTest : public ::testing::Test {
 protected:
  SharedTaskTest() { Clock::install(&clock); }
  ~SharedTaskTest() override { Clock::install(nullptr); }
  ManualClock clock;
};

QCoro::Task<int> slowNumber(qint64 ms, int value) {
  co_await Clock::delay(ms);
  co_return value;
}

QCoro::Task<int> slowFailure(qint64 ms) {
  co_await Clock::delay(ms);
  throw std::runtime_error("disk gone");
}

QCoro::Task<int> plusOne(SharedTask<int> shared) { co_return co_await shared + 1; }

TEST_F(SharedTaskTest, EveryAwaiterGetsTheOneResult) {
  int runs = 0;
  // A coroutine lambda reaches its captures through the lambda object, so `counted` is a named
  // variable that outlives the task.
  auto counted = [&]() -> QCoro::Task<int> {
    ++runs;
    co_return co_await slowNumber(100, 41);
  };
  SharedTask<int> shared(counted());
  auto a = watch(plusOne(shared));
  auto b = watch(shared.wait());
  EXPECT_FALSE(a->done);
  clock.advance(100);
  ASSERT_TRUE(a->succeeded());
  ASSERT_TRUE(b->succeeded());
  EXPECT_EQ(*a->value, 42);
  EXPECT_EQ(*b->value, 41);

  auto late = watch(plusOne(shared));  // already done: no suspension
  ASSERT_TRUE(late->succeeded());
  EXPECT_EQ(*late->value, 42);
  EXPECT_EQ(runs, 1);
}

TEST_F(SharedTaskTest, FailureReachesEveryAwaiter) {
  SharedTask<int> shared(slowFailure(10));
  auto a = watch(shared.wait());
  clock.advance(10);
  // `b` joins after the failure, so the exception has to be stored and not just passed to those
  // already waiting.
  auto b = watch(shared.wait());
  for (const auto& outcome : {a, b}) {
    ASSERT_TRUE(outcome->failed());
    EXPECT_THROW(std::rethrow_exception(outcome->error), std::runtime_error);
  }
}

TEST(SharedTaskVoid, DefaultIsAlreadyComplete) {
  // With no task given there is nothing to wait for, so awaiting it completes at once.
  SharedTask<> done;
  EXPECT_TRUE(done.isDone());
  EXPECT_TRUE(watch(done.wait())->succeeded());
}

}  // namespace
