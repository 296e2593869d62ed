// The notification feed over the real core: what a scan logs, hides and
// drops, the marks and their synchronised state, and the stored log.
#include "calendar/notification_center.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <algorithm>
#include <ostream>

#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "repo/repo_calendar.h"
#include "repo_ops_test.h"
#include "tasks/schedule.h"

namespace {

constexpr qint64 kMinute = 60'000;
constexpr qint64 kDay = 24 * 60 * kMinute;

NotifSyncChanges clearing(QStringList ids) {
  NotifSyncChanges out;
  out.cleared = std::move(ids);
  return out;
}

// What a put-off scan did once the tiles were shown, on a SteppingScanClock.
struct PutOffScan {
  bool loggedInFirstSlice = false;
  int slices = 0;  // the turns it gave the event loop
};

class NotificationCenterTest : public RepoOpsTest {
 protected:
  void SetUp() override {
    NotificationCenter::resetForTests();
    RepoOpsTest::SetUp();
    // A wall time off the clock's start, without running the repository's timers through the gap.
    clock.setWallMs(clock.wallMs() + 40 * kDay);
    list_ = makeDoc("tasklist", "Home");
  }
  void TearDown() override { NotificationCenter::resetForTests(); }

  static QString isoAt(qint64 ms) { return schedule::isoMinute(QDateTime::fromMSecsSinceEpoch(ms)); }
  // A task due at the given ms, with optional reminder text.
  QString task(const QString& title, qint64 dueMs, const QString& reminder = {}) {
    const QString id = repo::newId();
    qen::taskAdd(list_, id, title, repo::nowMs());
    qen::taskSetField(list_, id, "deadline", isoAt(dueMs), repo::nowMs());
    if (!reminder.isEmpty()) qen::taskSetField(list_, id, "reminder", reminder, repo::nowMs());
    return id;
  }
  // The synchronised state counts as checked from now on.
  static void markChecked() { Repo::_markTilePrefsChecked(); }
  static QStringList ids() {
    QStringList out;
    for (const NotificationEntry& e : NotificationCenter::entries()) out.push_back(e.id);
    return out;
  }
  QString idOf(const QString& taskId, const QString& kind, qint64 atMs) const {
    return NotificationCenter::entryId(list_, taskId, kind, atMs);
  }
  static qint64 minuteStart(qint64 ms) { return ms - ms % kMinute; }
  // Shows the tiles and runs the put-off scan to its log on a SteppingScanClock.
  PutOffScan runPutOffScan();

  QString list_;
};

TEST_F(NotificationCenterTest, AFreshScanLogsTheLastThirtyDaysNewestFirst) {
  const qint64 now = Clock::nowMs();
  const QString due = task("Pay rent", now - 2 * kDay, "15");
  const QString atNow = task("Call", now);
  task("Too old", now - 30 * kDay);
  task("Later", now + kDay);
  markChecked();
  NotificationCenter::scan();

  const QList<NotificationEntry> feed = NotificationCenter::entries();
  ASSERT_EQ(feed.size(), 3);
  // A trigger exactly at the scan is logged; one exactly 30 days old is not.
  EXPECT_EQ(feed[0].id, idOf(atNow, "deadline", now));
  EXPECT_EQ(feed[0].body, "Due now");
  EXPECT_EQ(feed[1].id, idOf(due, "deadline", now - 2 * kDay));
  EXPECT_EQ(feed[1].name, "Pay rent");
  EXPECT_EQ(feed[1].listTitle, "Home");
  EXPECT_EQ(feed[2].id, idOf(due, "reminder", now - 2 * kDay - 15 * kMinute));
  EXPECT_EQ(feed[2].body, "Due in 15m");
  EXPECT_EQ(NotificationCenter::unreadCount(), 3);
  EXPECT_EQ(NotificationCenter::revision.value(), 1);

  // The log, and the synchronised state carries each logged entry.
  const NotifSyncState synced = Repo::notifSyncState();
  EXPECT_EQ(synced.entries.size(), 3u);
  const stored_json::Value* logged = stored_json::memberOf(synced.entries, feed[1].id);
  ASSERT_TRUE(logged);
  EXPECT_EQ(stored_json::stringOr(logged->member(u"b")), "Due now");
  EXPECT_EQ(stored_json::numberOr(logged->member(u"a"), 0), double(now - 2 * kDay));
  EXPECT_EQ(KV::get(NotificationCenter::kSeenAtKey), QString::number(now));
  const auto stored = stored_json::parse(KV::get(NotificationCenter::kLogKey).value_or(QString()));
  ASSERT_TRUE(stored && stored->asArray());
  EXPECT_EQ(stored->asArray()->size(), 3u);

  // A second scan logs nothing new and saves nothing.
  NotificationCenter::scan();
  EXPECT_EQ(ids().size(), 3);
  EXPECT_EQ(NotificationCenter::revision.value(), 1);
}

TEST_F(NotificationCenterTest, WithoutFreshStateOnlyTriggersAfterTheLastFreshScanAfterSettling) {
  const qint64 start = Clock::nowMs();
  KV::set(NotificationCenter::kSeenAtKey, QString::number(start - kDay));
  const QString old = task("Old", start - 2 * kDay);
  const QString recent = task("Recent", start - kDay / 2);
  NotificationCenter::scan();
  EXPECT_TRUE(ids().isEmpty()) << "nothing in the first 45 s after waking";

  clock.advance(46'000);
  NotificationCenter::scan();
  EXPECT_EQ(ids(), QStringList{idOf(recent, "deadline", start - kDay / 2)});

  // Once the synchronised preferences were checked, older triggers follow,
  // except those the other devices cleared.
  const QString cleared = task("Cleared", start - 3 * kDay);
  Repo::notifSyncAdd(clearing({idOf(cleared, "deadline", start - 3 * kDay)}));
  markChecked();
  NotificationCenter::scan();
  EXPECT_EQ(ids(), (QStringList{idOf(recent, "deadline", start - kDay / 2),
                                idOf(old, "deadline", start - 2 * kDay)}));
}

TEST_F(NotificationCenterTest, ScansFarApartMakeTheStateStaleAgain) {
  const qint64 start = Clock::nowMs();
  markChecked();
  NotificationCenter::scan();
  clock.advance(121'000);
  const QString late = task("Late", Clock::nowMs() - kMinute);
  NotificationCenter::scan();
  EXPECT_TRUE(ids().isEmpty()) << "woken again: the check lies before the waking";
  clock.advance(46'000);
  NotificationCenter::scan();
  // Later than the fresh scan at start: logged now.
  EXPECT_EQ(ids().size(), 1);
  EXPECT_GT(NotificationCenter::entries()[0].atMs, start);
  (void)late;
}

TEST_F(NotificationCenterTest, CompletedTasksAndGoneListsHideTheirEntriesWithTheirMarks) {
  const qint64 now = Clock::nowMs();
  const QString a = task("A", now - kDay);
  const QString b = task("B", now - 2 * kDay);
  markChecked();
  NotificationCenter::scan();
  const QString idA = idOf(a, "deadline", now - kDay);
  NotificationCenter::markRead(idA);

  await(Repo::taskSetCompleted(list_, a, true));
  NotificationCenter::scan();
  EXPECT_EQ(ids(), QStringList{idOf(b, "deadline", now - 2 * kDay)});
  EXPECT_EQ(NotificationCenter::unreadCount(), 1);
  EXPECT_EQ(KV::get(NotificationCenter::kGoneKey), "[" + stored_json::quote(idA) + "]");

  await(Repo::taskSetCompleted(list_, a, false));
  NotificationCenter::scan();
  ASSERT_EQ(ids().size(), 2);
  EXPECT_TRUE(NotificationCenter::entries()[0].read);

  await(Repo::trashDoc(list_));
  NotificationCenter::scan();
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_EQ(NotificationCenter::unreadCount(), 0);
}

TEST_F(NotificationCenterTest, RenamesReachTheEntries) {
  const qint64 now = Clock::nowMs();
  const QString a = task("Old name", now - kDay);
  markChecked();
  NotificationCenter::scan();
  qen::taskSetField(list_, a, "title", "  ", repo::nowMs());
  qen::setDocTitle(list_, "Errands", repo::nowMs());
  NotificationCenter::scan();
  ASSERT_EQ(NotificationCenter::entries().size(), 1);
  EXPECT_EQ(NotificationCenter::entries()[0].name, "Task");
  EXPECT_EQ(NotificationCenter::entries()[0].listTitle, "Errands");
}

TEST_F(NotificationCenterTest, AChangedReminderDropsTheOldReminderEntryOnly) {
  const qint64 due = minuteStart(Clock::nowMs()) - kDay;
  const QString t = task("T", due, "15");
  markChecked();
  NotificationCenter::scan();
  ASSERT_EQ(ids().size(), 2);
  // The next scan records the task's signature; the first one seen drops nothing.
  NotificationCenter::scan();
  EXPECT_TRUE(KV::get(NotificationCenter::kSchedKey).value_or(QString()).contains(t));
  EXPECT_EQ(ids().size(), 2);

  qen::taskSetField(list_, t, "reminder", "30", repo::nowMs());
  NotificationCenter::scan();
  const QString oldReminder = idOf(t, "reminder", due - 15 * kMinute);
  EXPECT_EQ(ids(), (QStringList{idOf(t, "deadline", due), idOf(t, "reminder", due - 30 * kMinute)}));
  EXPECT_TRUE(Repo::notifSyncState().cleared.contains(oldReminder));
}

TEST_F(NotificationCenterTest, MarksChangeOnlyWhatTheySayAndReachTheSynchronisedState) {
  const qint64 now = Clock::nowMs();
  const QString a = task("A", now - kDay);
  const QString b = task("B", now - 2 * kDay);
  markChecked();
  NotificationCenter::scan();
  const QString idA = idOf(a, "deadline", now - kDay);
  const QString idB = idOf(b, "deadline", now - 2 * kDay);
  const int saved = NotificationCenter::revision.value();

  NotificationCenter::markUnread(idA);  // already unread
  EXPECT_EQ(NotificationCenter::revision.value(), saved);
  NotificationCenter::markRead(idA);
  EXPECT_EQ(NotificationCenter::revision.value(), saved + 1);
  EXPECT_TRUE(Repo::notifSyncState().read.contains(idA));
  NotificationCenter::markRead(idA);  // already read
  EXPECT_EQ(NotificationCenter::revision.value(), saved + 1);
  clock.advance(1);
  NotificationCenter::markUnread(idA);
  EXPECT_FALSE(Repo::notifSyncState().read.contains(idA));
  EXPECT_EQ(NotificationCenter::unreadCount(), 2);

  clock.advance(1);
  NotificationCenter::markAllRead();
  EXPECT_EQ(NotificationCenter::unreadCount(), 0);
  EXPECT_EQ(Repo::notifSyncState().read, (QSet<QString>{idA, idB}));
  const int afterAll = NotificationCenter::revision.value();
  NotificationCenter::markAllRead();
  EXPECT_EQ(NotificationCenter::revision.value(), afterAll) << "nothing unread: no save";

  NotificationCenter::dismiss(idB);
  EXPECT_EQ(ids(), QStringList{idA});
  const QString unknown = NotificationCenter::entryId("x", "y", "deadline", now);
  NotificationCenter::dismiss(unknown);
  EXPECT_EQ(NotificationCenter::revision.value(), afterAll + 2) << "dismissing an unknown id still saves";
  EXPECT_TRUE(Repo::notifSyncState().cleared.contains(unknown));
  // A cleared id is not logged again.
  NotificationCenter::scan();
  EXPECT_EQ(ids(), QStringList{idA});
}

TEST_F(NotificationCenterTest, AnotherDevicesStateIsAdoptedWhenFresh) {
  const qint64 now = Clock::nowMs();
  const QString t = task("T", now - kDay);
  const QString mine = idOf(t, "deadline", now - kDay);
  markChecked();
  NotificationCenter::start();
  const auto logged = [](const QString& b, double a) {
    stored_json::Object o{{"d", stored_json::Value(QString("doc"))},
                          {"t", stored_json::Value(QString("task"))},
                          {"k", stored_json::Value(QString("deadline"))},
                          {"l", stored_json::Value(QString("L"))},
                          {"n", stored_json::Value(QString("N"))}};
    if (!b.isEmpty()) o.emplace_back("b", stored_json::Value(b));
    o.emplace_back("a", stored_json::Value(a));
    return stored_json::Value(std::move(o));
  };
  const qint64 at = now - 3 * kDay;
  const QString fractional = "doc/task/deadline/" + QString::number(at / kMinute);
  const QString noBody = "doc/task/reminder/" + QString::number(at / kMinute);
  // Another device logged two entries and read this device's one.
  NotifSyncChanges other;
  other.read = {mine};
  other.logged = {{fractional, logged("Due now", double(at) + 0.75)}, {noBody, logged({}, double(at))}};
  Repo::notifSyncAdd(other);
  const QList<NotificationEntry> feed = NotificationCenter::entries();
  ASSERT_EQ(feed.size(), 2);
  EXPECT_TRUE(feed[0].read);
  EXPECT_EQ(feed[1].id, fractional);
  EXPECT_EQ(feed[1].atMs, at);
  // The other list is not held here: its entry stays shown.
  Repo::notifSyncAdd(clearing({fractional}));
  EXPECT_EQ(ids(), QStringList{mine});
}

TEST_F(NotificationCenterTest, TheFeedKeepsTheNewestHundredFifty) {
  const qint64 now = minuteStart(Clock::nowMs());
  QStringList tasks;
  for (int i = 0; i < 151; ++i) tasks.push_back(task("T", now - (i + 1) * 60 * kMinute));
  markChecked();
  NotificationCenter::scan();
  ASSERT_EQ(ids().size(), 150);
  EXPECT_EQ(ids().back(), idOf(tasks[149], "deadline", now - 150 * 60 * kMinute));
  // Full: an older trigger is not logged, a newer one is and the save trims.
  task("Older", now - 200 * 60 * kMinute);
  const QString newer = task("Newer", now - 30 * kMinute);
  NotificationCenter::scan();
  ASSERT_EQ(ids().size(), 150);
  EXPECT_EQ(ids().front(), idOf(newer, "deadline", now - 30 * kMinute));
  EXPECT_EQ(ids().back(), idOf(tasks[148], "deadline", now - 149 * 60 * kMinute));
}

TEST_F(NotificationCenterTest, EqualTimesAreOrderedById) {
  NotificationEntry a{"b/1/deadline/5", "b", "1", "", "", "deadline", "", 300000, false};
  NotificationEntry b{"a/1/deadline/5", "a", "1", "", "", "deadline", "", 300000, false};
  NotificationEntry c{"c/1/deadline/6", "c", "1", "", "", "deadline", "", 360000, false};
  EXPECT_TRUE(NotificationCenter::_newestFirst(b, a));
  EXPECT_FALSE(NotificationCenter::_newestFirst(a, b));
  EXPECT_TRUE(NotificationCenter::_newestFirst(c, b));
}

struct LogCase {
  const char* name;
  const char* stored;
  int entries;
};

class StoredLogTest : public NotificationCenterTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(StoredLogTest, Reads) {
  KV::set(NotificationCenter::kLogKey, QString::fromUtf8(GetParam().stored));
  EXPECT_EQ(NotificationCenter::entries().size(), GetParam().entries);
}

#define ENTRY(extra)                                                                                \
  "{\"id\":\"d/t/deadline/1\",\"docId\":\"d\",\"taskId\":\"t\",\"listTitle\":\"L\",\"name\":\"N\"," \
  "\"kind\":\"deadline\",\"body\":\"Due now\"" extra "}"

INSTANTIATE_TEST_SUITE_P(
    Table, StoredLogTest,
    ::testing::Values(
        LogCase{"Whole", "[" ENTRY(",\"atMs\":60000,\"read\":true") "]", 1},
        // A fractional time is cut; a read mark that is no bool drops the entry alone.
        LogCase{"FractionAndBadRead",
                "[" ENTRY(",\"atMs\":60000.5,\"read\":false") "," ENTRY(",\"atMs\":1,\"read\":1") "]", 1},
        LogCase{"MissingTime", "[" ENTRY(",\"read\":false") "]", 0},
        // One element that is no object empties the whole log.
        LogCase{"ElementNotObject", "[" ENTRY(",\"atMs\":60000,\"read\":true") ",3]", 0},
        LogCase{"NotAList", "{}", 0}, LogCase{"NotJson", "[{", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationCenterTest, AnEntryReadsBackFromItsJson) {
  const NotificationEntry e{"d/t/reminder/7", "d",         "t",    "L \"x\"", "N",
                            "reminder",       "Due in 1h", 420000, true};
  EXPECT_EQ(e.toJson(),
            "{\"id\":\"d/t/reminder/7\",\"docId\":\"d\",\"taskId\":\"t\",\"listTitle\":\"L \\\"x\\\"\","
            "\"name\":\"N\",\"kind\":\"reminder\",\"body\":\"Due in 1h\",\"atMs\":420000,\"read\":true}");
  EXPECT_EQ(NotificationEntry::fromJson(*stored_json::parse(e.toJson())), e);
  EXPECT_EQ(e.copyWith(std::nullopt, std::nullopt, std::nullopt), e);
  EXPECT_EQ(e.copyWith("M", std::nullopt, false).listTitle, "M");
}

// At the program's start the home's first tiles go first: no scan runs, by
// start, timers or edits, until they are shown; then one runs when idle. A
// home that never paints a tile holds it back no longer than the wait.
TEST_F(NotificationCenterTest, AtStartUpTheScanWaitsForTheHomesFirstTiles) {
  const qint64 now = Clock::nowMs();
  task("A", now - kDay);
  markChecked();
  Repo::tilesAwaited = true;
  NotificationCenter::start();
  clock.advance(NotificationCenter::kPeriodMs);
  Repo::localEdits.set(Repo::localEdits.value() + 1);
  clock.advance(5000);
  settleTurn();
  EXPECT_TRUE(ids().isEmpty());
  Repo::tilesShown.set(true);
  settleTurn();
  EXPECT_EQ(ids().size(), 1);
}

// A clock whose monotonic time moves 1 ms further at every read, as if each
// step of a scan took that long; it counts the timers made on it.
class SteppingScanClock : public ManualClock {
 public:
  qint64 monotonicMs() const override { return ManualClock::monotonicMs() + ++extra_; }
  std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override {
    ++timersMade;
    return ManualClock::createTimer(std::move(onFire));
  }
  int timersMade = 0;

 private:
  mutable qint64 extra_ = 0;
};

PutOffScan NotificationCenterTest::runPutOffScan() {
  markChecked();
  Repo::tilesAwaited = true;
  NotificationCenter::start();
  SteppingScanClock stepping;
  stepping.setWallMs(clock.wallMs());
  Clock::install(&stepping);
  PutOffScan out;
  const int before = stepping.timersMade;
  Repo::tilesShown.set(true);
  out.loggedInFirstSlice = !NotificationCenter::entries().isEmpty();
  for (int turn = 0; turn < 100 && NotificationCenter::entries().isEmpty(); ++turn) {
    stepping.advance(0);
    settleTurn();
  }
  out.slices = stepping.timersMade - before;
  Clock::install(&clock);
  return out;
}

// Once the tiles are shown, the put-off scan walks the lists in slices that
// give the event loop a turn, and logs at its end what one scan logs.
TEST_F(NotificationCenterTest, AfterTheTilesThePutOffScanWalksInSlicesThenLogsAsOneScan) {
  const qint64 now = Clock::nowMs();
  QStringList expected;
  for (int i = 0; i < 12; ++i) {
    const qint64 due = now - kDay - i * kMinute;
    expected.push_back(idOf(task(QStringLiteral("T%1").arg(i), due), "deadline", due));
  }
  const PutOffScan scan = runPutOffScan();
  // The first slice ran out before the walk did, and more than one followed.
  EXPECT_FALSE(scan.loggedInFirstSlice);
  EXPECT_GT(scan.slices, 2);
  EXPECT_EQ(ids(), expected);
}

// Lists whose tasks give no trigger still give the event loop its turns: the
// walk over them yields by the slice's time, not only after a trigger.
TEST_F(NotificationCenterTest, ThePutOffScanYieldsInSlicesOverListsThatGiveNoTrigger) {
  const qint64 now = Clock::nowMs();
  constexpr int kQuietLists = 40;
  for (int i = 0; i < kQuietLists; ++i) {
    list_ = makeDoc("tasklist", QStringLiteral("Quiet %1").arg(i));
    const QString id = repo::newId();
    qen::taskAdd(list_, id, "No date", repo::nowMs());
    qen::taskSetField(list_, id, "deadline", "not a date", repo::nowMs());
  }
  list_ = makeDoc("tasklist", "Last");
  const QString due = task("Due", now - kDay);
  const PutOffScan scan = runPutOffScan();
  // Each task the walk passes reads the clock at least once, so a slice passes at most kSliceMs of them.
  EXPECT_GE(scan.slices, kQuietLists / int(NotificationCenter::kSliceMs));
  EXPECT_EQ(ids(), QStringList{idOf(due, "deadline", now - kDay)});
}

// After a start without the index or the heads, the put-off scan takes the rows that the load's workers
// read of each list and reads none itself; it logs what reading every list logs, and saves its record,
// larger than several parts, a part at a time between its slices, whole: the next start reads no list.
TEST_F(NotificationCenterTest, AfterAStartWithoutTheIndexThePutOffScanTakesTheWorkersRowsAndSavesItsRecord) {
  const qint64 now = Clock::nowMs();
  // Long titles, so that a few lists fill several parts of the record.
  const QString title = QString(qsizetype(Repo::kTriggerPartChars / 16), u'x');
  constexpr int kLists = 16;
  QStringList expected;
  QStringList lists;
  for (int n = 0; n < kLists; ++n) {
    list_ = makeDoc("tasklist", QStringLiteral("L%1").arg(n));
    lists.append(list_);
    for (int t = 0; t < 3; ++t) {
      const qint64 due = now - kDay - (n * 3 + t) * kMinute;
      expected.append(idOf(task(title + QStringLiteral(" %1.%2").arg(n).arg(t), due), "deadline", due));
    }
  }
  for (const QString& id : lists) Repo::_touch(id);
  await(Repo::flush());
  Repo::flushSync();
  restart([] {
    file_io::waitForWrites();
    for (const char* name : {"/#start-index", "/#start-index-log"}) QFile::remove(storeDir() + name);
    QDir(storeDir() + QStringLiteral("/#heads")).removeRecursively();
  });
  ASSERT_EQ(Repo::_state._startIndexTaken, 0);
  await(Repo::_listRowsRead().wait());
  ASSERT_EQ(Repo::_state._triggerListsReadBehind, kLists);

  Repo::_state._triggerListsRead = 0;
  const PutOffScan scan = runPutOffScan();
  EXPECT_EQ(Repo::_state._triggerListsRead, 0);
  EXPECT_GT(scan.slices, 3);
  QStringList logged = ids();
  std::ranges::sort(logged);
  std::ranges::sort(expected);
  EXPECT_EQ(logged, expected);
  int parts = 0;
  for (const QString& key : KV::keys()) parts += key.startsWith(u"qen:listTriggers") ? 1 : 0;
  EXPECT_GE(parts, 3);

  restart();
  TriggerWalk walk = Repo::_reminderTriggers(QDateTime::fromMSecsSinceEpoch(Clock::nowMs()), std::nullopt);
  int triggers = 0;
  while (walk.next()) ++triggers;
  EXPECT_EQ(triggers, 3 * kLists);
  EXPECT_EQ(Repo::_state._triggerListsRead, 0) << "every list's rows from the record";
}

TEST_F(NotificationCenterTest, TheWaitForTilesEndsOnItsOwnWhenNoTilePaints) {
  Repo::resetForTests();
  KV::resetForTests();
  Repo::tilesAwaited = true;
  ASSERT_TRUE(watch(KV::init())->succeeded());
  ASSERT_TRUE(settle(Repo::init())->succeeded());
  list_ = makeDoc("tasklist", "Home");
  task("A", Clock::nowMs() - kDay);
  markChecked();
  NotificationCenter::start();
  settleTurn();
  EXPECT_TRUE(ids().isEmpty());
  clock.advance(Repo::kTilesWaitMs);
  settleTurn();
  EXPECT_FALSE(Repo::waitingForTiles());
  EXPECT_EQ(ids().size(), 1);
}

TEST_F(NotificationCenterTest, StartScansAtOnceThenOnItsTimersAndOnEdits) {
  const qint64 now = Clock::nowMs();
  task("A", now - kDay);
  markChecked();
  NotificationCenter::start();
  EXPECT_EQ(ids().size(), 1);
  NotificationCenter::start();  // once per process

  // A task due 10 s from now is logged by the periodic scan after it.
  const QString soon = task("Soon", now + 10'000);
  clock.advance(NotificationCenter::kPeriodMs);
  settleTurn();
  EXPECT_EQ(ids().size(), 2);
  (void)soon;

  // An edit brings a scan 600 ms later.
  const QString edited = task("Edited", Clock::nowMs() - kMinute);
  Repo::_touch(list_);
  clock.advance(NotificationCenter::kSoonMs - 1);
  settleTurn();
  EXPECT_EQ(ids().size(), 2);
  clock.advance(1);
  settleTurn();
  EXPECT_EQ(ids().size(), 3);
  (void)edited;
}

}  // namespace

// What a start of the store lost, and how it reads the task list back in: from the start index, from the
// heads beside the list's file, or from its stored structs; with the settings' record of the lists'
// trigger rows kept or lost as well. listsRead: the lists the scan reads again itself, not from the
// record (the load reads a list's structs without decoding it, so it keeps none of its rows).
struct LostAtStart {
  const char* name;
  bool index;
  bool heads;
  bool triggerRecord;
  int fromIndex;
  int fromHeads;
  int listsRead;
};

void PrintTo(const LostAtStart& lost, std::ostream* out) { *out << lost.name; }

class ReminderAfterAStartTest : public NotificationCenterTest,
                                public ::testing::WithParamInterface<LostAtStart> {};

// A list's scheduled task saved, the program closed, and a start on what is left: the scan logs the
// task's reminder and deadline however the start read the list in, reading the list again only when
// the record does not give its rows.
TEST_P(ReminderAfterAStartTest, TheScanLogsTheDueReminder) {
  const LostAtStart& lost = GetParam();
  const qint64 due = Clock::nowMs() - kDay;
  const QString rent = task("Pay rent", due, "15");
  Repo::_touch(list_);
  await(Repo::flush());
  Repo::flushSync();
  // A walk of the triggers after a start from the index records the list's trigger rows: the record
  // that a row loses.
  restart();
  TriggerWalk walk = Repo::_reminderTriggers(QDateTime::fromMSecsSinceEpoch(Clock::nowMs()), std::nullopt);
  while (walk.next()) {
  }
  restart([&] {
    file_io::waitForWrites();
    if (lost.index) {
      for (const char* name : {"/#start-index", "/#start-index-log"}) QFile::remove(storeDir() + name);
    }
    if (lost.heads) QDir(storeDir() + QStringLiteral("/#heads")).removeRecursively();
    if (lost.triggerRecord) {
      KV::remove("qen:listTriggers");
      ASSERT_TRUE(settle(KV::flush())->succeeded());
    }
  });
  ASSERT_EQ(Repo::_state._startIndexTaken, lost.fromIndex);
  ASSERT_EQ(Repo::_state._startHeadsTaken, lost.fromHeads);
  markChecked();
  Repo::_state._triggerListsRead = 0;
  NotificationCenter::scan();
  EXPECT_EQ(ids(), QStringList({idOf(rent, "deadline", due), idOf(rent, "reminder", due - 15 * kMinute)}));
  EXPECT_EQ(Repo::_state._triggerListsRead, lost.listsRead);
}

INSTANTIATE_TEST_SUITE_P(Table, ReminderAfterAStartTest,
                         ::testing::Values(LostAtStart{"Nothing", false, false, false, 1, 0, 0},
                                           LostAtStart{"TheIndex", true, false, false, 0, 1, 0},
                                           LostAtStart{"TheIndexAndTheRecord", true, false, true, 0, 1, 1},
                                           LostAtStart{"TheIndexAndTheHeads", true, true, false, 0, 0, 0},
                                           LostAtStart{"EverythingButTheFile", true, true, true, 0, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });
