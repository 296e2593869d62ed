/*
 * Checks how launch requests handed over by the host become a queue of typed records, and how the
 * quick-add settings are kept in KV. Maps placed in TestHost's waiting list are drained by
 * install() or sendPending(), converted by LaunchRequest::fromMap, and appended to
 * QuickLaunch::pending, from which takeNext() removes the oldest. The settings tests compare the
 * typed accessors with the raw KV text, so a change of key or stored form shows up here. KV has to
 * be initialised first, which the fixture does.
 */
#include <gtest/gtest.h>

#include "platform/kv_io.h"
#include "platform/quick_launch.h"
#include "platform/storage_io.h"
#include "service_test.h"
#include "task_outcome.h"
#include "test_host.h"

namespace {

class QuickLaunchTest : public ServiceTest {
 protected:
  QuickLaunchTest() { EXPECT_TRUE(watch(KV::init())->succeeded()); }
  TestHost host;
};

MethodMap pdf(const QString& path) { return MethodMap{{"type", "pdf"}, {"path", path}, {"name", "a.pdf"}}; }

TEST_F(QuickLaunchTest, RequestsAreQueuedOldestFirstAndTakenOneByOne) {
  // Of these three maps only the first has a non-empty type, so one request is queued; a missing
  // type and an empty one are both dropped without an error.
  host.waiting = {pdf("/a.pdf"), MethodMap{{"path", "/no-type.pdf"}}, MethodMap{{"type", ""}}};
  int changes = 0;
  auto subscription = QuickLaunch::pending.listen([&](const QList<LaunchRequest>&) { ++changes; });
  QuickLaunch::install();
  // This assignment replaces the list, so /a.pdf reaches the queue only if install() has already
  // drained the first batch by itself.
  host.waiting = {pdf("/b.pdf")};
  ASSERT_TRUE(host.sendPending()->succeeded());
  ASSERT_EQ(QuickLaunch::pending.value().size(), 2);
  // One notification for each of the two accepted requests. Neither subscribing nor the two
  // dropped maps add to the count.
  EXPECT_EQ(changes, 2);

  const auto first = QuickLaunch::takeNext();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->path, "/a.pdf");
  EXPECT_EQ(first->name, "a.pdf");
  EXPECT_EQ(QuickLaunch::takeNext()->path, "/b.pdf");
  EXPECT_EQ(QuickLaunch::takeNext(), std::nullopt);
  // The two successful takes raise the count from 2 to 4; the take on the empty queue changes
  // nothing and so notifies nobody.
  EXPECT_EQ(changes, 4);
}

TEST_F(QuickLaunchTest, RequestFieldsFromMaps) {
  const LaunchRequest full = LaunchRequest::fromMap(MethodMap{{"type", "widget"},
                                                              {"kind", "note"},
                                                              {"docId", "d1"},
                                                              {"error", "e"},
                                                              {"widgetId", 7.9},
                                                              {"widgetType", "list"},
                                                              {"extra", MethodList{}}});
  // The fractional widgetId 7.9 is cut to 7, the unknown member "extra" is ignored, and absent
  // members stay nullopt instead of becoming empty text.
  EXPECT_EQ(full, (LaunchRequest{"widget", "note", "d1", std::nullopt, std::nullopt, "e", 7, "list",
                                 std::nullopt}));
  EXPECT_EQ(LaunchRequest::fromMap(MethodMap{{"widgetId", qint64(12)}}).widgetId, 12);
  // The fraction is cut towards zero: rounding down would give -3 here.
  EXPECT_EQ(LaunchRequest::fromMap(MethodMap{{"widgetId", -2.5}}).widgetId, -2);
  EXPECT_EQ(LaunchRequest::fromMap({}), LaunchRequest{});
  EXPECT_EQ(LaunchRequest::fromMap(MethodMap{{"type", "shareLink"}, {"link", "marrowleaf://x"}}).link,
            QStringLiteral("marrowleaf://x"));

  // A member that is present but of the wrong kind throws instead of reading as absent. There is
  // no conversion between text, bytes and numbers, and NaN is refused because it has no integer
  // value.
  for (const MethodMap& wrong :
       {MethodMap{{"type", 1}}, MethodMap{{"path", QByteArray("/a")}}, MethodMap{{"widgetId", "7"}},
        MethodMap{{"widgetId", std::nan("")}}, MethodMap{{"link", qint64(3)}}}) {
    EXPECT_THROW(LaunchRequest::fromMap(wrong), MethodCallError);
  }
}

TEST_F(QuickLaunchTest, AWrongKindLosesTheRestOfTheBatch) {
  // Requests join the queue as they are read, so /a.pdf is already in it when the second map
  // throws; /c.pdf is well formed but is not reached.
  host.waiting = {pdf("/a.pdf"), MethodMap{{"type", "pdf"}, {"path", 5}}, pdf("/c.pdf")};
  QuickLaunch::install();
  ASSERT_EQ(QuickLaunch::pending.value().size(), 1);
  EXPECT_EQ(QuickLaunch::pending.value().first().path, "/a.pdf");
}

TEST_F(QuickLaunchTest, PerAccountSettingsFollowTheStoreOwner) {
  QuickLaunch::setFolder("f-anon");
  EXPECT_EQ(KV::get("qen:quickAddFolder:"), "f-anon");
  // The owner is looked up on each call, so the change takes effect at once and the folder of the
  // ownerless store is no longer seen. The key uses the trimmed, lower-case address.
  storage_io::saveStoreOwner(" Ann@Example.com ");
  EXPECT_EQ(QuickLaunch::folder(), std::nullopt);
  QuickLaunch::setFolder("f-ann");
  EXPECT_EQ(KV::get("qen:quickAddFolder:ann@example.com"), "f-ann");
  EXPECT_EQ(QuickLaunch::folder(), "f-ann");
  QuickLaunch::setFolder(std::nullopt);
  EXPECT_EQ(KV::get("qen:quickAddFolder:ann@example.com"), std::nullopt);

  KV::set("qen:pdfSaveFolder:ann@example.com", "pdfs");
  EXPECT_EQ(QuickLaunch::pdfFolder(), "pdfs");
}

TEST_F(QuickLaunchTest, PdfLimboRecord) {
  // The stored text has the record's second field first: "1700|abc" reads as {"abc", "1700"}. An
  // empty part before the bar gives no record, while an empty part after it is accepted.
  const std::pair<const char*, std::optional<PdfLimbo>> rows[] = {
      {"1700|abc", PdfLimbo{"abc", "1700"}}, {"|abc", std::nullopt},          {"1700", std::nullopt},
      {"1700|", PdfLimbo{"", "1700"}},       {"d|a|b", PdfLimbo{"a|b", "d"}},  // split at the first bar
  };
  for (const auto& [stored, expected] : rows) {
    KV::set("qen:pdfLimbo:", stored);
    EXPECT_EQ(QuickLaunch::pdfLimbo(), expected) << stored;
  }
  QuickLaunch::setPdfLimbo(PdfLimbo{"9f", "d2"});
  EXPECT_EQ(KV::get("qen:pdfLimbo:"), "d2|9f");
  QuickLaunch::setPdfLimbo(std::nullopt);
  EXPECT_EQ(KV::get("qen:pdfLimbo:"), std::nullopt);
}

TEST_F(QuickLaunchTest, FingerprintHashIsFnv1aOverUtf16Units) {
  // With no units to mix in, the result is the FNV-1a starting value itself, written as lower-case
  // hexadecimal.
  EXPECT_EQ(QuickLaunch::fingerprintHash(""), "811c9dc5");
  EXPECT_EQ(QuickLaunch::fingerprintHash("abc"), "1a47e90b");
  // "é" enters as the one unit 0x00E9, not as its two UTF-8 bytes:
  // (0x811C9DC5 ^ 0xE9) * 16777619 mod 2^32.
  EXPECT_EQ(QuickLaunch::fingerprintHash(QString::fromUtf16(u"\u00e9")), "6c0b6c44");
  // The 16-bit unit is mixed in with one XOR and one multiplication, not byte by byte; the
  // unsigned product wraps at 2^32.
  EXPECT_EQ(QuickLaunch::fingerprintHash(QString::fromUtf16(u"\u4e2d")),
            QString::number(quint32((0x811C9DC5u ^ 0x4E2Du) * 16777619u), 16));
}

}  // namespace
