// The HTTP client against a loopback server over real sockets: a reply
// whose body never ends is cut at its cap while it streams, on every path a
// request can take, and what arrived before the cut stays bounded.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "endless_replies.h"
#include "fake_http_server.h"
#include "platform/http_io.h"
#include "service_test.h"
#include "until.h"

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;

class HttpIoTest : public ServiceTest {};

TEST_F(HttpIoTest, AnEndlessReplyIsCutAtItsCapWhileItStreams) {
  FakeHttpServer server(
      [](const FakeRequest&) { return FakeResponse::streaming({QByteArray(256 * kKiB, 'x')}); });
  const QUrl url(server.base() + QStringLiteral("/endless"));
  const QByteArray upload(http_io::kOffThreadPartBytes, 'u');
  struct Row {
    const char* why;
    std::function<QCoro::Task<>()> request;
    qint64 cap;
    // A request with a body takes its read limit only once its reply's headers are in; until the calling
    // thread has seen them, the network thread reads ahead unbounded, so a busy machine sees up to about
    // one cap more streamed.
    qint64 readAhead = 0;
  };
  const Row rows[] = {
      {"a request of the calling thread with a cap of its own",
       [&]() -> QCoro::Task<> {
         http_io::Limits limits;
         limits.maxBodyBytes = 2 * kMiB;
         co_await http_io::send("GET", url, {}, {}, limits);
       },
       2 * kMiB},
      {"a request of the calling thread with the default cap",
       [&]() -> QCoro::Task<> { co_await http_io::send("POST", url, {}, "{}"); }, http_io::kMaxBodyBytes},
      {"a large part sent from the network thread",
       [&]() -> QCoro::Task<> { co_await http_io::sendPart("PUT", url, {}, upload, 0, upload.size()); },
       http_io::kMaxBodyBytes, http_io::kMaxBodyBytes},
      {"a ranged read into a buffer from the network thread",
       [&]() -> QCoro::Task<> {
         co_await http_io::receivePart(url, {}, std::make_shared<QByteArray>(3 * kMiB, '\0'), kMiB);
       },
       3 * kMiB},
  };
  for (const Row& row : rows) {
    const auto outcome = watch(row.request());
    SCOPED_TRACE(row.why);
    const qint64 streamed = fakes::expectCutAtCap(server, outcome, row.cap, row.readAhead);
    EXPECT_GT(streamed, row.cap);
    if (outcome->failed()) {
      EXPECT_THROW(std::rethrow_exception(outcome->error), HttpReplyTooLarge);
    }
  }
}

TEST_F(HttpIoTest, AReplyAnnouncingMoreThanItsCapFailsBeforeItsBodyIsRead) {
  FakeHttpServer server([](const FakeRequest&) {
    FakeResponse response = FakeResponse::streaming({QByteArray(256 * kKiB, 'x')});
    response.headers.append({"Content-Length", QByteArray::number(qint64(2) << 30)});
    return response;
  });
  http_io::Limits limits;
  limits.maxBodyBytes = 8 * kMiB;
  const auto outcome =
      watch(http_io::send("GET", QUrl(server.base() + QStringLiteral("/big")), {}, {}, limits));
  const qint64 streamed = fakes::streamedUntil(server, limits.maxBodyBytes, [&] { return outcome->done; });
  ASSERT_GE(streamed, 0);
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "ReplyTooLargeError: the reply ran past 8388608 bytes");
  EXPECT_LT(streamed, limits.maxBodyBytes);
}

// The total time of a request is on the application's clock, whatever the
// stall watch allows.
TEST_F(HttpIoTest, ARequestEndsAtItsTotalDeadline) {
  FakeHttpServer server([](const FakeRequest&) { return FakeResponse::never(); });
  http_io::Limits limits;
  limits.stallMs = 10 * 60'000;
  limits.totalMs = 60'000;
  const auto outcome =
      watch(http_io::send("GET", QUrl(server.base() + QStringLiteral("/held")), {}, {}, limits));
  ASSERT_TRUE(until([&] { return server.requests.size() == 1; }));
  clock.advance(limits.totalMs - 1);
  for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  EXPECT_FALSE(outcome->done);
  clock.advance(1);
  ASSERT_TRUE(until([&] { return outcome->done; }));
  ASSERT_TRUE(outcome->failed());
  EXPECT_EQ(errorText(outcome->error), "TimeoutError: no whole reply within 60 s");
}

}  // namespace
