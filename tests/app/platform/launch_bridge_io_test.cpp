/*
 * Drives LaunchBridge against a TestHost that plays the other end of the method channel. Requests
 * put in host.waiting leave it through the bridge's "take" call and reach the handler set by
 * install(), which collects them in received. host.calls records the calls the host got, so a test
 * can compare both what arrived and how often the bridge asked. Installing takes once, and each
 * pending call from the host takes again.
 */
#include <gtest/gtest.h>

#include "kv_test_support.h"
#include "platform/launch_bridge_io.h"
#include "service_test.h"
#include "test_host.h"

namespace {

class LaunchBridgeTest : public ServiceTest {
 protected:
  void install() {
    // The throw comes before the append, so a request whose handler failed never shows up in
    // received.
    LaunchBridge::install([this](const MethodMap& map) {
      if (failOn && find(map, "n") == MethodValue(*failOn)) throw std::runtime_error("handler failed");
      received.append(map);
    });
  }
  // A key that is not in the map gives a null value, which equals no number set in failOn.
  static MethodValue find(const MethodMap& map, const QString& key) {
    for (const auto& [name, value] : map)
      if (name == key) return value;
    return {};
  }
  static MethodMap request(int n) { return MethodMap{{"type", "pdf"}, {"n", n}}; }

  TestHost host;
  QList<MethodMap> received;
  std::optional<int> failOn;
};

TEST_F(LaunchBridgeTest, InstallFetchesWhatIsAlreadyWaiting) {
  // The string between the two maps is skipped without ending the batch, so request 2 still
  // arrives.
  host.waiting = {request(1), "not a map", request(2)};
  install();
  EXPECT_EQ(received, (QList<MethodMap>{request(1), request(2)}));
  EXPECT_EQ(host.calls, QStringList{"take"});
  EXPECT_TRUE(host.waiting.empty());
}

TEST_F(LaunchBridgeTest, EveryPendingCallFetchesAndRepliesNull) {
  install();
  // Set after install(), so the first take found nothing. The first pending call delivers request
  // 1, the second finds an empty list, and with the take from install() that makes three.
  host.waiting = {request(1)};
  auto first = host.sendPending();
  auto second = host.sendPending();  // the host already handed everything out
  ASSERT_TRUE(first->succeeded());
  ASSERT_TRUE(second->succeeded());
  EXPECT_TRUE(first->value->isNull());
  EXPECT_EQ(host.calls, (QStringList{"take", "take", "take"}));
  EXPECT_EQ(received, QList<MethodMap>{request(1)});

  auto other = watch(host.channel().invokeMethod("somethingElse", 5));
  ASSERT_TRUE(other->succeeded());
  EXPECT_TRUE(other->value->isNull());
  EXPECT_EQ(host.calls.size(), 3);  // nothing fetched
}

TEST_F(LaunchBridgeTest, NullTakeCountsAsEmpty) {
  host.takeReply = MethodValue();
  install();
  EXPECT_TRUE(received.isEmpty());
}

TEST_F(LaunchBridgeTest, AFailingHandlerDropsTheRestOfItsBatchOnly) {
  // Request 1 is delivered, 2 throws and 3 is lost with it, since the host has already handed it
  // out. The exception leaves neither install() nor the next pending call broken: request 4
  // arrives as usual.
  failOn = 2;
  host.waiting = {request(1), request(2), request(3)};
  install();
  EXPECT_EQ(received, QList<MethodMap>{request(1)});
  host.waiting = {request(4)};
  EXPECT_TRUE(host.sendPending()->succeeded());
  EXPECT_EQ(received, (QList<MethodMap>{request(1), request(4)}));
}

TEST_F(LaunchBridgeTest, ABrokenTakeReplyIsLoggedNotThrown) {
  // A string where a list is expected: installing goes through and a later pending call still gets
  // its reply.
  host.takeReply = MethodValue("not a list");
  install();
  EXPECT_TRUE(received.isEmpty());
  EXPECT_TRUE(host.sendPending()->succeeded());
}

TEST_F(LaunchBridgeTest, WithoutAHostInstallFetchesNothing) {
  Host::attach(nullptr);
  LaunchBridge::resetForTests();
  install();
  EXPECT_TRUE(received.isEmpty());
  EXPECT_TRUE(host.calls.isEmpty());
}

// The association names the executable's path: the host writes it only when
// "Set default" asks for it, and a host that cannot is no failure of the row.
TEST_F(LaunchBridgeTest, OpeningTheDefaultAppSettingsFirstHasTheHostWriteTheAssociation) {
  for (const std::optional<MethodValue>& reply :
       {std::optional<MethodValue>(true), std::optional<MethodValue>()}) {
    // The whole list is compared, so the call of the previous round must go first.
    host.calls.clear();
    host.associateReply = reply;
    EXPECT_TRUE(watch(LaunchBridge::openPdfDefaultSettings())->succeeded());
    EXPECT_EQ(host.calls, QStringList{"associatePdf"});
  }
}

TEST_F(LaunchBridgeTest, TakePdfReadsTheWholeFileOrGivesNone) {
  const QString path = dirs.root() + "/in.pdf";
  writeBytes(path, "%PDF-1.7 bytes");
  auto read = watch(LaunchBridge::takePdf(path));
  ASSERT_TRUE(read->succeeded());
  EXPECT_EQ(*read->value, std::optional<QByteArray>("%PDF-1.7 bytes"));
  auto missing = watch(LaunchBridge::takePdf(dirs.root() + "/gone.pdf"));
  // A missing file is a success holding an inner nullopt: the outer optional tells that the task
  // gave a result, the inner one whether there was a file.
  ASSERT_TRUE(missing->succeeded());
  EXPECT_EQ(*missing->value, std::nullopt);
  auto widgets = watch(LaunchBridge::widgets());
  ASSERT_TRUE(widgets->succeeded());
  EXPECT_TRUE(widgets->value->isEmpty());
}

}  // namespace
