#pragma once
// Runs AI client calls against the fake proxy on the manual clock.
#include <QtCore/QCoreApplication>

#include "ai/gemini.h"
#include "fake_ai_proxy.h"
#include "service_test.h"

class AiClientTest : public ServiceTest {
 protected:
  AiClientTest() { proxy.install(); }

  // Turns of the event loop that deliver an in-process reply and resume its caller.
  static void pump() {
    for (int turn = 0; turn < 40; ++turn) QCoreApplication::processEvents();
  }
  // Pumps and moves the clock in steps of stepMs until the task ends or
  // limitMs have passed; the time it took.
  template <typename T>
  qint64 runOut(const std::shared_ptr<TaskOutcome<T>>& outcome, qint64 limitMs = 30 * 60'000,
                qint64 stepMs = 100) {
    const qint64 start = Clock::monotonicMs();
    pump();
    while (!outcome->done && Clock::monotonicMs() - start < limitMs) {
      clock.advance(stepMs);
      pump();
    }
    return Clock::monotonicMs() - start;
  }
  template <typename T>
  std::shared_ptr<TaskOutcome<T>> run(QCoro::Task<T>&& task) {
    auto outcome = watch(std::move(task));
    runOut(outcome);
    return outcome;
  }

  // The exception a failed outcome ended with; fails the test for any other end.
  template <typename T>
  static GeminiException failureOf(const std::shared_ptr<TaskOutcome<T>>& outcome) {
    if (!outcome->failed()) {
      ADD_FAILURE() << "the call did not fail";
      return GeminiException(QString(), GeminiErrorKind::other);
    }
    try {
      std::rethrow_exception(outcome->error);
    } catch (const GeminiException& error) {
      return error;
    } catch (const std::exception& error) {
      ADD_FAILURE() << "not a GeminiException: " << error.what();
    }
    return GeminiException(QString(), GeminiErrorKind::other);
  }

  FakeAiProxy proxy;
};
