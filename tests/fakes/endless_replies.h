#pragma once
// Checks for a client whose reply a loopback server streams without end.
#include <gtest/gtest.h>

#include <memory>

#include "fake_http_server.h"
#include "task_outcome.h"

namespace fakes {

// Waits for the request of outcome while server streams its reply without
// end, and expects it cut at capBytes: the client's error for a reply past
// its cap, and no more streamed than the cap and what sockets hold in flight.
// Gives the bytes streamed, -1 when the client was still reading. readAheadBytes: what the client may
// read past its cap before the cut takes hold, beyond what the sockets hold.
template <typename T>
qint64 expectCutAtCap(const FakeHttpServer& server, const std::shared_ptr<TaskOutcome<T>>& outcome,
                      qint64 capBytes, qint64 readAheadBytes = 0) {
  const qint64 streamed = streamedUntil(server, capBytes, [&] { return outcome->done; });
  EXPECT_GE(streamed, 0) << "the request had not ended";
  if (streamed < 0) return streamed;
  if (!outcome->failed()) {
    ADD_FAILURE() << "the request did not fail";
    return streamed;
  }
  EXPECT_EQ(errorText(outcome->error),
            QStringLiteral("ReplyTooLargeError: the reply ran past %1 bytes").arg(capBytes).toStdString());
  EXPECT_LE(streamed, capBytes + kInFlightBytes + readAheadBytes);
  return streamed;
}

}  // namespace fakes
