/*
 * Pins down what KV holds in memory, what it writes and when. Short values go into one JSON
 * settings file; values of 65,536 units or more go into sidecar files named after their keys,
 * which a reserved member of the settings file lists. The tests change values, let the save fall
 * due on a fake clock or flush it, and compare the exact bytes on disk; others plant damaged files
 * first and check what init rescues. A save writes nothing until init has run, and restart loads
 * the files afresh.
 */
#include <gtest/gtest.h>

#include "kv_test_support.h"
#include "platform/kv_io.h"
#include "service_test.h"
#include "task_outcome.h"

namespace {

// The reserved key as it stands in the file, with its NUL character escaped; the raw string keeps
// the backslash. The list it holds is a JSON array stored as a text, which is why its quotes are
// escaped in the expected bytes.
const QString kReservedJson = R"("\u0000kv:sidecars")";

class KvTest : public ServiceTest {
 protected:
  void init() { ASSERT_TRUE(watch(KV::init())->succeeded()); }
  // Starts over as a new process would: memory gone, files kept.
  void restart() {
    KV::resetForTests();
    init();
  }
  // A missing file gives a text that no save writes, so a comparison fails with a readable
  // message.
  QByteArray settings() { return fileBytes(settingsPath()).value_or("<missing>"); }
  // Moves the clock by the whole delay, so that a save scheduled by a change just made falls due.
  void save() { advance(KV::kSaveDelayMs); }
};

TEST_F(KvTest, ValuesSurviveARestartInInsertionOrder) {
  init();
  // NUL, quote, backslash and newline need escaping in JSON, and the emoji is a surrogate pair in
  // UTF-16 but four bytes in UTF-8.
  const QString awkward = QString(QChar(0)) + R"(q"u\o)" + QString::fromUtf8("te 😀 é\n");
  KV::set("qen:b", "1");
  KV::set("qen:a", awkward);
  KV::set("qen:empty", "");
  KV::set("qen:b", "2");  // keeps its place
  save();
  restart();
  EXPECT_EQ(KV::keys(), (QStringList{"qen:b", "qen:a", "qen:empty"}));
  EXPECT_EQ(KV::get("qen:b"), "2");
  EXPECT_EQ(KV::get("qen:a"), awkward);
  EXPECT_EQ(KV::get("qen:empty"), "");  // empty differs from absent
  EXPECT_EQ(KV::get("qen:missing"), std::nullopt);
  EXPECT_EQ(KV::get("QEN:B"), std::nullopt);  // keys are case-sensitive
}

TEST_F(KvTest, SettingAnEqualValueSchedulesNoSave) {
  init();
  KV::set("k", "v");
  save();
  // With the file gone, a needless write would show itself by creating it again.
  ASSERT_TRUE(QFile::remove(settingsPath()));
  KV::set("k", "v");
  KV::remove("absent");
  EXPECT_EQ(clock.pendingTimers(), 0);
  advance(10'000);
  EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(KvTest, LongValueBoundaryAndTheReservedMember) {
  init();
  // The two values sit on either side of the limit: 65,535 units stay inline, 65,536 move to a
  // sidecar.
  const QString shortest65535(65535, u'x');
  const QString long65536(65536, u'y');
  KV::set("short", shortest65535);
  KV::set("long", long65536);
  save();
  // The long value leaves no member of its own; only its key appears, in the list at the end.
  EXPECT_EQ(settings(), R"({"short":")" + shortest65535.toUtf8() + R"(",)" + kReservedJson.toUtf8() +
                            R"(:"[\"long\"]"})");
  EXPECT_EQ(sidecarNames(), QStringList{KV::_sidecar("long")});
  EXPECT_EQ(fileBytes(sidecarDir() + "/" + KV::_sidecar("long")), long65536.toUtf8());

  restart();
  EXPECT_EQ(KV::get("long"), long65536);
  EXPECT_EQ(KV::keys(), (QStringList{"short", "long"}));  // the reserved key never shows
}

TEST_F(KvTest, LongValueMadeShortOrRemovedLosesItsSidecarAtTheNextSave) {
  init();
  KV::set("a", QString(70'000, u'a'));
  KV::set("b", QString(70'000, u'b'));
  save();
  ASSERT_EQ(sidecarNames().size(), 2);

  // Both ways to stop needing a sidecar, by a short value and by removal. Deleting the files
  // before the save would leave a settings file on disk that lists sidecars which no longer exist.
  KV::set("a", "small");
  KV::remove("b");
  EXPECT_EQ(sidecarNames().size(), 2);  // nothing happens before the save
  save();
  EXPECT_TRUE(sidecarNames().isEmpty());
  // With no sidecar left, the reserved member is dropped as well.
  EXPECT_EQ(settings(), R"({"a":"small"})");

  KV::remove("a");
  save();
  EXPECT_EQ(settings(), "{}");
}

TEST_F(KvTest, ChangesOfABurstAreSavedTogether300MsAfterTheFirst) {
  init();
  KV::set("k1", "a");  // at 0 ms
  advance(200);
  KV::set("k2", "b");  // at 200 ms
  advance(50);
  KV::set("k3", "c");  // at 250 ms
  // 200 + 50 + 49 = 299 ms after the first change: the later changes have not pushed the save
  // back.
  advance(49);
  EXPECT_FALSE(QFile::exists(settingsPath()));
  advance(1);  // 300 ms
  EXPECT_EQ(settings(), R"({"k1":"a","k2":"b","k3":"c"})");

  advance(50);
  KV::set("k4", "d");  // at 350 ms
  // The new burst began at 350 ms, so it is due at 350 + 300 = 650 ms; this stops at 649.
  advance(299);
  EXPECT_EQ(settings(), R"({"k1":"a","k2":"b","k3":"c"})");
  advance(1);  // 650 ms
  EXPECT_EQ(settings(), R"({"k1":"a","k2":"b","k3":"c","k4":"d"})");
}

TEST_F(KvTest, FlushSavesAtOnceAndCancelsThePendingTimer) {
  init();
  KV::set("k", "v");
  EXPECT_TRUE(settle(KV::flush())->succeeded());
  EXPECT_EQ(settings(), R"({"k":"v"})");
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(KvTest, SaveBeforeInitWritesNothingAndStaysDirty) {
  // Nothing has been loaded yet, so a save now would replace whatever is stored with this one key.
  // Neither the flush nor the passing of the delay may write.
  KV::set("early", "1");
  EXPECT_TRUE(settle(KV::flush())->succeeded());
  advance(1000);
  EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(KvTest, FailedSettingsWriteKeepsTheStoreDirtyUntilTheNextFlush) {
  init();
  KV::set("k", "old");
  save();
  // A directory in the way of the temporary file makes the write fail.
  ASSERT_TRUE(QDir().mkpath(settingsPath() + ".tmp"));
  KV::set("k", "new");
  save();
  // The new bytes go to the temporary file first, so a failure there leaves the old settings
  // whole.
  EXPECT_EQ(settings(), R"({"k":"old"})");
  EXPECT_EQ(clock.pendingTimers(), 1);  // the retry

  ASSERT_TRUE(QDir(settingsPath() + ".tmp").removeRecursively());
  EXPECT_TRUE(settle(KV::flush())->succeeded());
  EXPECT_EQ(settings(), R"({"k":"new"})");
}

TEST_F(KvTest, FailedSidecarSaveRestoresItsPendingWritesAndDeletes) {
  init();
  KV::set("gone", QString(70'000, u'g'));
  save();
  const QString goneSidecar = sidecarDir() + "/" + KV::_sidecar("gone");
  ASSERT_TRUE(QFile::exists(goneSidecar));

  // The sidecar directory cannot be written while its temporary file's name
  // is taken by a directory.
  const QString blocker = sidecarDir() + "/" + KV::_sidecar("big") + ".tmp";
  ASSERT_TRUE(QDir().mkpath(blocker));
  KV::set("big", QString(70'000, u'b'));
  KV::remove("gone");
  save();
  EXPECT_FALSE(QFile::exists(sidecarDir() + "/" + KV::_sidecar("big")));
  EXPECT_TRUE(QFile::exists(goneSidecar));  // the delete waits for a good save

  ASSERT_TRUE(QDir(blocker).removeRecursively());
  // Advancing by the ordinary delay is enough after this change: the save it schedules must carry
  // the failed write of "big" and the held-back delete of "gone" too.
  KV::set("other", "1");  // the next change retries everything
  save();
  EXPECT_EQ(fileBytes(sidecarDir() + "/" + KV::_sidecar("big")), QString(70'000, u'b').toUtf8());
  EXPECT_FALSE(QFile::exists(goneSidecar));
  restart();
  EXPECT_EQ(KV::get("big"), QString(70'000, u'b'));
  EXPECT_EQ(KV::get("gone"), std::nullopt);
}

TEST_F(KvTest, InlineLongValueIsMigratedToASidecarAtTheFirstSave) {
  const QString big(65536, u'm');
  // Long enough for a sidecar but stored inline, which a save does not do for a key with a usable
  // sidecar name.
  writeBytes(settingsPath(), R"({"a":"1","big":")" + big.toUtf8() + R"("})");
  init();
  EXPECT_EQ(KV::get("big"), big);
  EXPECT_EQ(clock.pendingTimers(), 1);  // the migration schedules a save
  save();
  EXPECT_EQ(settings(), R"({"a":"1",)" + kReservedJson.toUtf8() + R"(:"[\"big\"]"})");
  EXPECT_EQ(fileBytes(sidecarDir() + "/" + KV::_sidecar("big")), big.toUtf8());
}

TEST_F(KvTest, StartUpDeletesLeftoverAndUnlistedSidecarFiles) {
  // Written without spaces, just as a save writes it. The form matters: beside a readable file in
  // another form, unlisted sidecars are adopted instead of deleted, as
  // StraysStayUntilTheSettingsFileIsOneThisStoreWrote shows.
  writeBytes(settingsPath(), R"({)" + kReservedJson.toUtf8() + R"(:"[\"kept\"]"})");
  writeBytes(sidecarDir() + "/" + KV::_sidecar("kept"), "kept value");
  writeBytes(sidecarDir() + "/" + KV::_sidecar("kept") + ".tmp", "half written");
  writeBytes(sidecarDir() + "/" + KV::_sidecar("unlisted"), "orphan");
  writeBytes(sidecarDir() + "/not base64!", "junk");
  // The sidecar name of "a" is "YQ==". The unpadded form decodes to the same key but is not the
  // name a save would use, so it counts as junk.
  writeBytes(sidecarDir() + "/YQ", "unpadded spelling of \"a\"");
  init();
  EXPECT_EQ(sidecarNames(), QStringList{KV::_sidecar("kept")});
  EXPECT_EQ(KV::get("kept"), "kept value");
  EXPECT_EQ(clock.pendingTimers(), 0);  // a clean load writes nothing
}

TEST_F(KvTest, WithoutAReadableSettingsFileTheSidecarsAreAdopted) {
  const char* const unreadable[] = {
      nullptr,       // no settings file at all
      "{\"a\":",     // cut short
      R"({"a":1})",  // only a value that is not a text
      R"(["a"])",    // not an object
  };
  for (const char* content : unreadable) {
    KV::resetForTests();
    QFile::remove(settingsPath());
    if (content) writeBytes(settingsPath(), content);
    writeBytes(sidecarDir() + "/" + KV::_sidecar("long"), "value");
    writeBytes(sidecarDir() + "/x.tmp", "leftover");
    init();
    EXPECT_EQ(KV::keys(), QStringList{"long"}) << (content ? content : "missing");  // adopted
    EXPECT_EQ(KV::get("long"), "value");
    // The adopted sidecar and x.tmp: beside a settings file that is missing or cannot be used, not
    // even a leftover is deleted.
    EXPECT_EQ(sidecarNames().size(), 2) << (content ? content : "missing");
    advance(1000);
    EXPECT_EQ(fileBytes(settingsPath()), content ? std::optional<QByteArray>(content) : std::nullopt)
        << "nothing is written until the next change";
  }
}

TEST_F(KvTest, ValuesThatAreNotTextsCostOnlyThemselvesAndTheUserIsToldOnce) {
  // "n" is a number and "o" an object; the texts before, between and after them must all be read.
  const QByteArray damaged = R"({"a":"1","n":2,"b":"x","o":{"k":"v"},"c":"3"})";
  writeBytes(settingsPath(), damaged);
  init();
  EXPECT_EQ(KV::keys(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(KV::get("b"), "x");
  EXPECT_TRUE(KV::takeUnreadableNotice());
  EXPECT_FALSE(KV::takeUnreadableNotice());  // once
  KV::set("d", "4");
  save();
  // The save drops "n" and "o" for good, which is why the original bytes have to be in a copy.
  EXPECT_EQ(settings(), R"({"a":"1","b":"x","c":"3","d":"4"})");
  const QStringList copies =
      QDir(app_dirs::supportDir())
          .entryList({QStringLiteral("qen_kv.json") + KV::kUnreadableInfix + "*"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(fileBytes(app_dirs::supportDir() + "/" + copies[0]), damaged);
  restart();
  EXPECT_FALSE(KV::takeUnreadableNotice());  // the file is whole again
}

TEST_F(KvTest, ACleanOrMissingSettingsFileTellsTheUserNothing) {
  init();
  EXPECT_FALSE(KV::takeUnreadableNotice());
  KV::set("a", "1");
  save();
  restart();
  EXPECT_FALSE(KV::takeUnreadableNotice());
}

TEST_F(KvTest, MalformedSidecarListKeepsEveryValueAndRewritesTheFile) {
  // The number in the list makes it malformed, so it cannot decide which sidecars to delete:
  // "three", which stands after the bad entry, must survive.
  writeBytes(settingsPath(), R"({"s":"1",)" + kReservedJson.toUtf8() + R"(:"[\"one\",2,\"three\"]"})");
  writeBytes(sidecarDir() + "/" + KV::_sidecar("one"), "first");
  writeBytes(sidecarDir() + "/" + KV::_sidecar("three"), "third");
  init();
  EXPECT_EQ(KV::keys(), (QStringList{"s", "one", "three"}));  // "three" is adopted, not deleted
  EXPECT_EQ(KV::get("three"), "third");
  // No value was changed, so the load itself asked for the rewrite.
  EXPECT_EQ(clock.pendingTimers(), 1);
  save();
  EXPECT_EQ(settings(), R"({"s":"1",)" + kReservedJson.toUtf8() + R"(:"[\"one\",\"three\"]"})");
}

TEST_F(KvTest, MissingListedSidecarDropsItsKey) {
  writeBytes(settingsPath(), R"({"s":"1",)" + kReservedJson.toUtf8() + R"(:"[\"lost\"]"})");
  init();
  EXPECT_EQ(KV::get("lost"), std::nullopt);
  // Nothing is set between init and here; dropping the lost key is what scheduled this save.
  save();
  EXPECT_EQ(settings(), R"({"s":"1"})");
}

TEST_F(KvTest, ListedSidecarThatCannotBeReadStaysListedUntilItCanBe) {
  writeBytes(settingsPath(), R"({"s":"1",)" + kReservedJson.toUtf8() + R"(:"[\"held\"]"})");
  // A directory where the file belongs cannot be read, by root neither.
  const QString held = sidecarDir() + "/" + KV::_sidecar("held");
  ASSERT_TRUE(QDir().mkpath(held));
  init();
  EXPECT_EQ(KV::get("held"), std::nullopt);
  EXPECT_EQ(KV::keys(), QStringList{"s"});
  KV::set("s", "2");
  save();
  // Unlike a missing sidecar, one that exists but cannot be read keeps its place in the list,
  // though get and keys do not show it. Without the entry, the next start would take the file for
  // a stray and delete it.
  EXPECT_EQ(settings(), R"({"s":"2",)" + kReservedJson.toUtf8() + R"(:"[\"held\"]"})");

  ASSERT_TRUE(QDir(held).removeRecursively());
  writeBytes(held, "readable again");
  restart();
  EXPECT_EQ(KV::get("held"), "readable again");
}

TEST_F(KvTest, UnreadableSettingsFileIsKeptAsideByTheNextSaveAndOnlyTheLastFewStay) {
  // Two more damaged files than KV keeps copies of, so the two oldest copies have to go.
  const int starts = KV::kKeptUnreadable + 2;
  for (int n = 1; n <= starts; ++n) {
    const QByteArray damaged = R"({"k":"cut short )" + QByteArray::number(n);
    writeBytes(settingsPath(), damaged);
    restart();
    advance(1000);
    EXPECT_EQ(settings(), damaged) << "nothing is written before a change";
    // The change leads to a save, and that save sets the damaged bytes aside before the good ones
    // replace them.
    KV::set("k", QString::number(n));
    save();
    EXPECT_EQ(settings(), R"({"k":")" + QByteArray::number(n) + R"("})");
  }
  restart();  // a readable file is not copied
  KV::set("k", "again");
  save();

  const QDir dir(app_dirs::supportDir());
  const QStringList copies =
      dir.entryList({QStringLiteral("qen_kv.json") + KV::kUnreadableInfix + "*"}, QDir::Files, QDir::Name);
  ASSERT_EQ(copies.size(), KV::kKeptUnreadable) << copies.join(", ").toStdString();
  for (int i = 0; i < KV::kKeptUnreadable; ++i) {
    // With starts = kKeptUnreadable + 2, the first n is 3, so the copies of rounds 1 and 2 are
    // gone. Reading them in this order also requires that the copies' names sort by age.
    const int n = starts - KV::kKeptUnreadable + 1 + i;  // the newest, oldest first
    EXPECT_EQ(fileBytes(dir.filePath(copies[i])), R"({"k":"cut short )" + QByteArray::number(n));
  }
}

TEST_F(KvTest, StraysStayUntilTheSettingsFileIsOneThisStoreWrote) {
  writeBytes(settingsPath(), R"({ "s": "1" })");  // readable, spaced as no save writes it
  writeBytes(sidecarDir() + "/" + KV::_sidecar("doc"), "long value");
  init();
  EXPECT_EQ(KV::keys(), (QStringList{"s", "doc"}));
  // Adopting "doc" is no reason to write; the list gains it at the next save.
  EXPECT_EQ(clock.pendingTimers(), 0);
  KV::set("t", "2");
  save();
  EXPECT_EQ(settings(), R"({"s":"1","t":"2",)" + kReservedJson.toUtf8() + R"(:"[\"doc\"]"})");

  // The save above put the file into the store's own form with "doc" in the list. An unlisted
  // sidecar is now a stray, so the kind of file that was adopted before is deleted.
  writeBytes(sidecarDir() + "/" + KV::_sidecar("stray"), "unlisted");
  restart();
  EXPECT_EQ(sidecarNames(), QStringList{KV::_sidecar("doc")});
  EXPECT_EQ(KV::get("doc"), "long value");
}

TEST_F(KvTest, FailingSaveIsRetriedAndItsErrorClearedByTheNextGoodSave) {
  init();
  KV::set("k", "old");
  save();
  const QString blocker = settingsPath() + ".tmp";
  ASSERT_TRUE(QDir().mkpath(blocker));
  std::vector<std::optional<QString>> notices;
  const auto sub = KV::saveError.listen([&](const auto& error) { notices.push_back(error); });
  KV::set("k", "new");
  save();
  ASSERT_EQ(notices.size(), 1u);
  ASSERT_TRUE(notices[0]);
  EXPECT_TRUE(notices[0]->contains(settingsPath())) << notices[0]->toStdString();

  advance(KV::kRetryFirstMs);     // the retry fails as well
  EXPECT_EQ(notices.size(), 1u);  // with the same text
  EXPECT_EQ(KV::get("k"), "new");
  EXPECT_EQ(settings(), R"({"k":"old"})");

  ASSERT_TRUE(QDir(blocker).removeRecursively());
  // The first retry failed after kRetryFirstMs, so the next one waits twice as long. The blocker
  // is already gone, yet one millisecond short of that nothing may be written.
  advance(2 * KV::kRetryFirstMs - 1);
  EXPECT_EQ(settings(), R"({"k":"old"})");  // the delay doubled
  advance(1);
  EXPECT_EQ(settings(), R"({"k":"new"})");
  EXPECT_EQ(notices.back(), std::nullopt);
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(KvTest, FlushNowWritesTheLongValuesOfASaveThatHadJustFailed) {
  init();
  const QString big(70'000, u'b');
  const QString blocker = sidecarDir() + "/" + KV::_sidecar("big") + ".tmp";
  ASSERT_TRUE(QDir().mkpath(blocker));
  KV::set("big", big);
  KV::set("k", "1");
  // Starts the save without running the event loop to its end, so the failure can happen on disk
  // while KV still counts the write as under way.
  const auto saving = watch(KV::flush());
  file_io::waitForWrites();  // the save has failed; the UI thread has not heard of it yet
  ASSERT_TRUE(QDir(blocker).removeRecursively());
  // Has to write "big" again although KV has not been told that the first attempt failed. Taking
  // it as written would leave a list that names a sidecar which is not there.
  KV::flushNow();  // the process ends here
  EXPECT_EQ(fileBytes(sidecarDir() + "/" + KV::_sidecar("big")), big.toUtf8());
  restart();
  EXPECT_EQ(KV::get("big"), big);
  EXPECT_EQ(KV::get("k"), "1");
}

TEST_F(KvTest, KeysWithoutAUsableSidecarNameKeepLongValuesInline) {
  init();
  const QString big(70'000, u'z');
  // 200 bytes make 67 groups of three, the last one padded, and so 67 x 4 = 268 base64 characters.
  // The empty key has the opposite problem: its name would be empty.
  const QString longKey(200, u'k');  // its base64 name would pass 255 bytes
  KV::set("", big);
  KV::set(longKey, big);
  save();
  EXPECT_TRUE(sidecarNames().isEmpty());
  restart();
  EXPECT_EQ(KV::get(""), big);
  EXPECT_EQ(KV::get(longKey), big);
  // These values are over the limit and inline by design. Treating them as due for migration would
  // cause a save at every start.
  EXPECT_EQ(clock.pendingTimers(), 0);  // nothing to migrate
}

struct SidecarCase {
  const char* why;
  QString key;
  QString name;
};

TEST(KvSidecarNames, AreBase64UrlOfTheKeyWithPadding) {
  const SidecarCase cases[] = {
      {"plain key", "qen:doc:1", "cWVuOmRvYzox"},
      {"@, : and padding", "a@b.c:x", "YUBiLmM6eA=="},
      {"accents", QString::fromUtf8("çé"), "w6fDqQ=="},
      {"emoji, URL-safe minus", QString::fromUtf8("😀"), "8J-YgA=="},
      {"URL-safe minus", "?>>", "Pz4-"},
      {"URL-safe underscore", "???", "Pz8_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KV::_sidecar(c.key), c.name) << c.why;
    EXPECT_EQ(KV::_keyOf(c.name), c.key) << c.why;
  }
  EXPECT_EQ(KV::_keyOf("!!!!"), std::nullopt);  // not base64url
  // The same key as "Pz8_" above, but spelled with a slash, which would split a file name into a
  // path.
  EXPECT_EQ(KV::_keyOf("Pz8/"), std::nullopt);  // standard alphabet
  EXPECT_EQ(KV::_keyOf("_w=="), std::nullopt);  // byte 0xFF is not UTF-8
  // The dot is outside the base64url alphabet, so a temporary file's name cannot be read as a key.
  EXPECT_EQ(KV::_keyOf("x.tmp"), std::nullopt);
}

}  // namespace
