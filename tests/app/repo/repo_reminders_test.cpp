#include <QtCore/QDir>
#include <QtCore/QFile>
#include <ostream>

#include "platform/file_io.h"
#include "platform/kv_io.h"
#include "repo/repo_calendar.h"
#include "repo_ops_test.h"
#include "tasks/schedule.h"

namespace {

// One field of a copy changed.
template <typename T, typename V>
GoogleLink::Changes changes(std::optional<T> GoogleLink::Changes::*field, V value) {
  GoogleLink::Changes out;
  // T comes from the field and V from the argument, so a plain 77 can be given for the time field
  // and is converted here.
  out.*field = T(value);
  return out;
}

// The result is dereferenced unchecked, so the text must be a date and time that readIso accepts.
QDateTime local(const char* iso) { return *schedule::readIso(QString::fromLatin1(iso)); }

QStringList& listWarnings() {
  static QStringList warnings;
  return warnings;
}

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) listWarnings().append(message);
}

// Every trigger of one scan as its time and task, sorted, and how many lists the scan read.
std::pair<QStringList, int> scanTriggers() {
  Repo::_state._triggerListsRead = 0;
  QStringList found;
  TriggerWalk walk = Repo::_reminderTriggers(local("2026-01-01T00:00"), std::nullopt);
  while (const auto record = walk.next())
    found.push_back(record->at.toString("yyyy-MM-dd HH:mm") + " " + record->name);
  std::ranges::sort(found);
  return {found, Repo::_state._triggerListsRead};
}

class RepoRemindersTest : public RepoOpsTest {
 protected:
  QString scheduled(const QString& list, const QString& title, const FieldList& fields) {
    const QString id = repo::newId();
    qen::taskAdd(list, id, title, repo::nowMs());
    for (const auto& [key, value] : fields) qen::taskSetField(list, id, key, value, repo::nowMs());
    return id;
  }
  // Two task lists: one with an open task with a deadline, one without and one done with a deadline,
  // and one with a task with a reminder, which a test edits after a start.
  std::pair<QString, QString> keptAndEditedLists() {
    const QString kept = makeDoc("tasklist", "K");
    scheduled(kept, "due", {{"deadline", "2026-03-04T10:00"}});
    scheduled(kept, "plain", {});
    const QString done = scheduled(kept, "done", {{"deadline", "2026-03-05T10:00"}});
    qen::taskSetCompleted(kept, done, true, repo::nowMs());
    const QString edited = makeDoc("tasklist", "E");
    scheduled(edited, "first", {{"deadline", "2026-04-01T09:00"}, {"reminder", "15"}});
    return {kept, edited};
  }
  // The lists saved, as the program saves them.
  void saveLists(const QStringList& ids) {
    for (const QString& id : ids) Repo::_touch(id);
    await(Repo::flush());
    Repo::flushSync();
  }
  // The start-up index, its log and the heads beside the files lost, as before a start that reads
  // every document from its structs.
  static void dropIndexAndHeads() {
    file_io::waitForWrites();
    for (const char* name : {"/#start-index", "/#start-index-log"}) QFile::remove(storeDir() + name);
    QDir(storeDir() + QStringLiteral("/#heads")).removeRecursively();
  }
  // "kind at body" of every trigger from the start of the year.
  QStringList triggers() {
    QStringList out;
    TriggerWalk walk = Repo::_reminderTriggers(local("2026-01-01T00:00"), std::nullopt);
    while (const auto record = walk.next())
      out.push_back(record->kind + " " + record->at.toString("yyyy-MM-dd HH:mm") + " " + record->body);
    return out;
  }
};

// One row of the table: the stored fields of a single task and the lines expected from triggers(),
// in walk order.
struct TriggerCase {
  const char* name;
  FieldList fields;
  QStringList records;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const TriggerCase& c, std::ostream* out) { *out << c.name; }

class TriggerTextTest : public RepoRemindersTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerTextTest, RecordsOfOneTask) {
  const QString list = makeDoc("tasklist", "L");
  scheduled(list, "T", GetParam().fields);
  EXPECT_EQ(triggers(), GetParam().records);
}

// An all-day deadline fires at 09:00, but its reminder counts from midnight: 1440 minutes before 4
// March is 3 March 00:00. A duration changes "Due" to "Starts". Lead times come out from shortest
// to longest whatever their stored order, and use the largest unit that divides them evenly: 120
// gives 2h and 2880 gives 2d, while 90 stays 90m.
INSTANTIATE_TEST_SUITE_P(
    Table, TriggerTextTest,
    ::testing::Values(
        TriggerCase{"AllDay",
                    {{"deadline", "2026-03-04"}, {"allDay", "1"}, {"reminder", "1440"}},
                    {"deadline 2026-03-04 09:00 All day · Wed 4 Mar",
                     "reminder 2026-03-03 00:00 All day · Wed 4 Mar"}},
        TriggerCase{"Event",
                    {{"deadline", "2026-03-04T10:00"}, {"dur", "60"}, {"reminder", "15"}},
                    {"deadline 2026-03-04 10:00 Starting now", "reminder 2026-03-04 09:45 Starts in 15m"}},
        TriggerCase{"DueLeadTimes",
                    {{"deadline", "2026-03-04T10:00"}, {"reminder", "0,15,120,2880,90"}},
                    {"deadline 2026-03-04 10:00 Due now", "reminder 2026-03-04 10:00 Due now",
                     "reminder 2026-03-04 09:45 Due in 15m", "reminder 2026-03-04 08:30 Due in 90m",
                     "reminder 2026-03-04 08:00 Due in 2h", "reminder 2026-03-02 10:00 Due in 2d"}},
        TriggerCase{"EmailRemindersMakeNoRecord",
                    {{"deadline", "2026-03-04T10:00"}, {"reminder", "e30"}},
                    {"deadline 2026-03-04 10:00 Due now"}},
        TriggerCase{"NoScheduleNoRecord", {{"deadline", "soon"}}, {}},
        // Without an end time a repeating task gives five occurrences after the start.
        TriggerCase{"RepeatingStopsAfterFive",
                    {{"deadline", "2026-01-05T08:00"}, {"repeat", "FREQ=DAILY"}},
                    {"deadline 2026-01-05 08:00 Due now", "deadline 2026-01-06 08:00 Due now",
                     "deadline 2026-01-07 08:00 Due now", "deadline 2026-01-08 08:00 Due now",
                     "deadline 2026-01-09 08:00 Due now"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RepoRemindersTest, RecordsNameTheTaskAndItsList) {
  const QString list = makeDoc("tasklist", "Home");
  const QString blank = scheduled(list, "   ", {{"deadline", "2026-03-04T10:00"}});
  scheduled(list, " Pay rent ", {{"deadline", "2026-03-05T10:00"}});
  TriggerWalk walk = Repo::_reminderTriggers(local("2026-01-01T00:00"), std::nullopt);
  const auto first = walk.next();
  ASSERT_TRUE(first);
  // A title of blanks falls back to "Task", while the spaces around " Pay rent " below are kept as
  // typed.
  EXPECT_EQ(first->name, "Task");
  EXPECT_EQ(first->taskId, blank);
  EXPECT_EQ(first->docId, list);
  EXPECT_EQ(first->listTitle, "Home");
  EXPECT_EQ(walk.next()->name, " Pay rent ");
  // Two tasks without reminders give one deadline record each, so the walk must be finished here.
  EXPECT_FALSE(walk.next());
}

// Each list gets a task with the same deadline and a title telling why it should be left out, so a
// wrong record names the rule that failed.
TEST_F(RepoRemindersTest, OnlyLiveListsAndOpenTasksCount) {
  const FieldList due{{"deadline", "2026-03-04T10:00"}};
  const QString done = makeDoc("tasklist");
  qen::taskSetCompleted(done, scheduled(done, "done", due), true, repo::nowMs());
  const QString trashed = makeDoc("tasklist");
  scheduled(trashed, "trashed", due);
  qen::trashDoc(trashed, repo::nowMs());
  const QString archivedFolder = makeDoc("folder");
  const QString archivedChild = makeDoc("tasklist");
  scheduled(archivedChild, "archived", due);
  // The child is not archived itself. It drops out because the only folder that holds it is.
  list(archivedFolder, {archivedChild});
  qen::archiveDoc(archivedFolder, repo::nowMs());
  const QString demoFolder = makeDoc("folder");
  const QString demoChild = makeDoc("tasklist");
  scheduled(demoChild, "demo", due);
  list(demoFolder, {demoChild});
  KV::set("qen:demoFolderId", demoFolder);
  const QString sandbox = makeDoc("tasklist");
  scheduled(sandbox, "sandbox", due);
  Repo::_state._demoSandboxIds.insert(sandbox);
  // One trashed and one live folder: still live.
  const QString trashedFolder = makeDoc("folder");
  const QString liveFolder = makeDoc("folder");
  const QString shared = makeDoc("tasklist");
  scheduled(shared, "live", due);
  list(trashedFolder, {shared});
  list(liveFolder, {shared});
  qen::trashDoc(trashedFolder, repo::nowMs());

  QStringList names;
  TriggerWalk walk = Repo::_reminderTriggers(local("2026-01-01T00:00"), std::nullopt);
  while (const auto record = walk.next()) names.push_back(record->name);
  // The live list sits in two folders but its task must appear once.
  EXPECT_EQ(names, QStringList{"live"});
}

// The window leaves out its start and includes its end. The reminder of "early" falls 60 minutes
// before 10:00, exactly on the 09:00 start, and is dropped; the deadline of "late" falls exactly
// on the end and stays. "late" is added first, so the result also proves the sorting.
TEST_F(RepoRemindersTest, UpcomingWindowIsSortedAndExcludesItsStart) {
  const QString list = makeDoc("tasklist");
  scheduled(list, "late", {{"deadline", "2026-03-05T10:00"}});
  scheduled(list, "early", {{"deadline", "2026-03-04T10:00"}, {"reminder", "60"}});
  scheduled(list, "outside", {{"deadline", "2026-04-01T10:00"}});
  QStringList out;
  for (const ReminderTrigger& t :
       Repo::upcomingTriggers(local("2026-03-04T09:00"), local("2026-03-05T10:00")))
    out.push_back(t.name + " " + t.kind);
  EXPECT_EQ(out, (QStringList{"early deadline", "late deadline"}));
}

TEST_F(RepoRemindersTest, Horizon) {
  // Anything but a positive number followed by a known unit reads as 7 days: a zero, a negative
  // number, a missing or unreadable number, or the unit w.
  const std::pair<const char*, NotifHorizon> cases[] = {
      {"3m", {3, "m"}}, {"14d", {14, "d"}}, {"0d", {7, "d"}}, {"d", {7, "d"}},
      {"5w", {7, "d"}}, {"xd", {7, "d"}},   {"-2d", {7, "d"}}};
  for (const auto& [stored, want] : cases) {
    Repo::_setOv("~settings", "nh", stored_json::Value(QString::fromLatin1(stored)));
    EXPECT_EQ(Repo::notifHorizon(), want) << stored;
  }
  Repo::setNotifHorizon(2, "m");
  EXPECT_EQ(Repo::notifHorizon(), (NotifHorizon{2, "m"}));
}

TEST_F(RepoRemindersTest, TheLaterMarkWins) {
  Repo::notifSyncAdd({.read = {"a/1/deadline/5"}});
  EXPECT_TRUE(Repo::notifSyncState().read.contains("a/1/deadline/5"));
  // The clock moves between the calls so that the marks carry different times; the later one
  // decides whether the id counts as read.
  clock.advance(1000);
  Repo::notifSyncAdd({.unread = {"a/1/deadline/5"}});
  EXPECT_FALSE(Repo::notifSyncState().read.contains("a/1/deadline/5"));
  clock.advance(1000);
  // Marking the id read again beats the unread mark from a second earlier. Cleared ids are a
  // separate set and do not affect it.
  Repo::notifSyncAdd({.read = {"a/1/deadline/5"}, .cleared = {"b", "a"}});
  const NotifSyncState state = Repo::notifSyncState();
  EXPECT_TRUE(state.read.contains("a/1/deadline/5"));
  EXPECT_EQ(state.cleared, (QSet<QString>{"a", "b"}));
}

TEST_F(RepoRemindersTest, StateOfOtherFormsIsReadLeniently) {
  // Here the marks are plain arrays without times, and the number 5 is read as the id "5". The
  // unread mark for x has no usable time, so x stays read.
  Repo::_setOv("~settings", "n",
               *stored_json::parse(uR"({"r":["x",5],"u":{"x":"soon"},"c":["c",7],"e":{"k":{"n":"N"}}})"));
  const NotifSyncState state = Repo::notifSyncState();
  EXPECT_EQ(state.read, (QSet<QString>{"x", "5"}));
  EXPECT_EQ(state.cleared, (QSet<QString>{"c", "7"}));
  EXPECT_EQ(state.entries.size(), 1u);
  // Text in place of the whole object reads as an empty state.
  Repo::_setOv("~settings", "n", stored_json::Value(QStringLiteral("junk")));
  EXPECT_TRUE(Repo::notifSyncState().read.isEmpty());
}

TEST_F(RepoRemindersTest, AddingNothingNewWritesNothing) {
  stored_json::Object logged{{"a/1/k/5", stored_json::Value(stored_json::Object{})}};
  Repo::notifSyncAdd({.logged = logged});
  // Writes out the whole settings entry as text, so even a changed time inside it would show up in
  // the comparison.
  const auto settingsText = [] {
    stored_json::Writer out;
    out.value(stored_json::Value(*Repo::_state._tileOv.find("~settings")));
    return out.text();
  };
  const QString before = settingsText();
  // Without this step a needless rewrite could store the same time again and go unnoticed.
  clock.advance(5000);
  Repo::notifSyncAdd({.logged = logged});
  Repo::notifSyncAdd({});
  // A cutoff of 0 removes nothing, as the logged id carries minute 5.
  Repo::notifSyncPrune(0);
  EXPECT_EQ(settingsText(), before);
}

// The last part of an id is a time in minutes. The cutoff of 600000 ms is minute 10, so the read
// mark of minute 3 goes and that of 190 stays. More than 150 log entries are still left after the
// cutoff, and the cap then keeps minutes 51 to 200.
TEST_F(RepoRemindersTest, PruneDropsOldEntriesAndKeepsTheNewest150) {
  stored_json::Object logged;
  for (int minute = 1; minute <= 200; ++minute)
    logged.emplace_back(QStringLiteral("l/t/deadline/%1").arg(minute),
                        stored_json::Value(stored_json::Object{}));
  logged.emplace_back("l/t/deadline/soon", stored_json::Value(stored_json::Object{}));
  Repo::notifSyncAdd({.read = {"l/t/deadline/3", "l/t/deadline/190"}, .logged = logged});

  Repo::notifSyncPrune(10 * 60000);
  const NotifSyncState state = Repo::notifSyncState();
  EXPECT_EQ(state.read, QSet<QString>{"l/t/deadline/190"});
  ASSERT_EQ(state.entries.size(), 150u);
  // Newest first decides who stays; the stored entries are sorted by id.
  QSet<QString> kept;
  for (const auto& [id, entry] : state.entries) kept.insert(id);
  EXPECT_TRUE(kept.contains("l/t/deadline/200"));
  EXPECT_TRUE(kept.contains("l/t/deadline/51"));
  EXPECT_FALSE(kept.contains("l/t/deadline/50"));
  // An id without a minute number survives the cutoff but sorts as minute 0.
  EXPECT_FALSE(kept.contains("l/t/deadline/soon"));
}

TEST_F(RepoRemindersTest, PruneKeepsIdsWithoutAMinuteNumber) {
  Repo::notifSyncAdd({.cleared = {"l/t/k/soon", "l/t/k/1"}});
  // Minute 1 is 60000 ms and lies before the cutoff of 600000 ms, so it goes. "soon" cannot be
  // compared with the cutoff and is kept.
  Repo::notifSyncPrune(10 * 60000);
  EXPECT_EQ(Repo::notifSyncState().cleared, QSet<QString>{"l/t/k/soon"});
}

TEST_F(RepoRemindersTest, PruneReadsMinuteNumbersBeyondTheMsRange) {
  // Minute numbers whose value in ms does not fit 64 bits: the far future stays, the far past goes.
  Repo::notifSyncAdd({.cleared = {"l/t/k/200000000000000", "l/t/k/-200000000000000",
                                  "l/t/k/9223372036854775807", "l/t/k/-9223372036854775808", "l/t/k/11"}});
  // 200000000000000 minutes are 1.2e19 ms, above the 64-bit limit of about 9.2e18. A product that
  // wrapped round would turn negative and drop an id from the far future. Minute 11 checks that
  // ordinary ids just after the cutoff still stay.
  Repo::notifSyncPrune(10 * 60000);
  EXPECT_EQ(Repo::notifSyncState().cleared,
            (QSet<QString>{"l/t/k/200000000000000", "l/t/k/9223372036854775807", "l/t/k/11"}));
}

TEST_F(RepoRemindersTest, LiveLookups) {
  const QString list = makeDoc("tasklist");
  const QString t =
      scheduled(list, "t", {{"deadline", "2026-03-04T10:00"}, {"dur", "30"}, {"gkind", "task"}});
  EXPECT_EQ(Repo::liveTaskIds(list), QSet<QString>{t});
  // An unknown list gives no value rather than an empty set, so a caller can tell it from a list
  // without tasks.
  EXPECT_EQ(Repo::liveTaskIds("absent"), std::nullopt);
  // Only the schedule comes back; the gkind field stored on the same task is left out.
  EXPECT_EQ(Repo::liveTaskSchedule(list, t), (FieldList{{"deadline", "2026-03-04T10:00"}, {"dur", "30"}}));
}

TEST_F(RepoRemindersTest, NoEmailChoicePerTaskOverTheListWideOne) {
  const QString list = makeDoc("tasklist");
  EXPECT_FALSE(Repo::gcalNoEmailFor(list, "t1", "me@x"));
  // This setting is the default for tasks without a choice of their own.
  Repo::_setOv("~settings", "ne", stored_json::Value(true));
  EXPECT_TRUE(Repo::gcalNoEmailFor(list, "t1", "me@x"));
  // The call takes no value. Here and for t2 below, the answer was true before the call and is
  // false after it.
  Repo::setGcalNoEmailFor(list, "t1", "me@x");
  EXPECT_FALSE(Repo::gcalNoEmailFor(list, "t1", "me@x"));
  // Another task of the same list keeps the default.
  EXPECT_TRUE(Repo::gcalNoEmailFor(list, "t2", "me@x"));

  // A choice kept for the whole list under the account reads as the default of tasks without their own.
  Repo::_setOv("~settings", "ne", stored_json::Value(false));
  // The map mixes two kinds of key, an account and a task id. For me@x, t2 has no entry and takes
  // the account's true, while t1 uses its own false. other@x matches neither key and falls back to
  // the setting, which is now false.
  stored_json::Object old{{"me@x", stored_json::Value(stored_json::Object{{"v", stored_json::Value(true)}})},
                          {"t1", stored_json::Value(stored_json::Object{{"v", stored_json::Value(false)}})}};
  Repo::_setOv(list, "nt", stored_json::Value(old));
  EXPECT_TRUE(Repo::gcalNoEmailFor(list, "t2", "me@x"));
  EXPECT_FALSE(Repo::gcalNoEmailFor(list, "t2", "other@x"));
  EXPECT_FALSE(Repo::gcalNoEmailFor(list, "t1", "me@x"));
  Repo::setGcalNoEmailFor(list, "t2", "me@x");
  EXPECT_FALSE(Repo::gcalNoEmailFor(list, "t2", "me@x"));
  // The new choice for t2 must not replace the account entry, which t3 still reads.
  EXPECT_TRUE(Repo::gcalNoEmailFor(list, "t3", "me@x"));
}

// The tests have three answers: false for a live list, true for one known to be gone, and no value
// for an id nobody knows. A tombstone is enough for true, even without a document.
TEST_F(RepoRemindersTest, GoneTests) {
  const QString live = makeDoc("tasklist");
  const QString note = makeDoc("note");
  const QString trashed = makeDoc("tasklist");
  qen::trashDoc(trashed, repo::nowMs());
  Repo::_state._tombs.insert("tomb");
  const auto gone = Repo::listGoneTest();
  EXPECT_EQ(gone(live), false);
  EXPECT_EQ(gone(trashed), true);
  EXPECT_EQ(gone("tomb"), true);
  EXPECT_EQ(gone("absent"), std::nullopt);
  const auto calendarGone = Repo::calendarListGoneTest();
  EXPECT_EQ(calendarGone(live), false);
  // The calendar test is stricter: a live document that is not a task list also counts as gone.
  EXPECT_EQ(calendarGone(note), true);
  EXPECT_EQ(calendarGone("absent"), std::nullopt);
}

TEST_F(RepoRemindersTest, GoogleLinksStoreChangesAndGoneMarkers) {
  const QString list = makeDoc("tasklist");
  // The settings notice changes when something is written, so an equal value shows that the call
  // stored nothing.
  const int before = Repo::notices.settings.value();
  Repo::setGoogleLinks(list, {{"t1", std::nullopt}});
  EXPECT_EQ(Repo::notices.settings.value(), before) << "removing nothing writes nothing";
  EXPECT_TRUE(Repo::googleLinkDocs().isEmpty());

  const GoogleLink link{"bday", "ev1", "", "", "b=1", "", "https://u", 0, false};
  Repo::setGoogleLinks(list, {{"t1", link}});
  const qint64 first = Clock::nowMs();
  ASSERT_TRUE(Repo::googleLinks(list).find("t1"));
  // The link is passed with time 0 and comes back with the current time, so the store sets the
  // time itself.
  EXPECT_EQ(*Repo::googleLinks(list).find("t1"), link.copyWith(changes(&GoogleLink::Changes::t, first)));
  EXPECT_EQ(Repo::googleLinkDocs(), QStringList{list});

  // The same link again keeps its time; a removal leaves a gone marker of its kind.
  clock.advance(1000);
  // Only the time differs from the stored link, and that does not count as a change: neither 77
  // nor the present time replaces the first one.
  Repo::setGoogleLinks(list, {{"t1", link.copyWith(changes(&GoogleLink::Changes::t, 77))}});
  EXPECT_EQ(Repo::googleLinks(list).find("t1")->t, first);
  Repo::setGoogleLinks(list, {{"t1", std::nullopt}});
  // The marker keeps the kind "bday", blanks the other texts and takes the time of the removal,
  // 1000 ms after the first store.
  EXPECT_EQ(*Repo::googleLinks(list).find("t1"),
            (GoogleLink{"bday", "", "", "", "", "", "", first + 1000, true}));
  // The marker is dropped by the first store after 45 days.
  clock.setWallMs(Clock::nowMs() + google_links::kGoneTtlMs + 1);
  // The clock now stands 1 ms past the marker's lifetime. Storing a different task is enough to
  // sweep out the marker of t1.
  Repo::setGoogleLinks(list, {{"t2", link}});
  EXPECT_EQ(Repo::googleLinks(list).keys(), QList<QString>{"t2"});
}

// A list is read by the first scan after a start and passed by on later
// starts while its stored bytes stay the same, its triggers coming from the
// record of them; a change, saved or not, has it read again.
TEST_F(RepoRemindersTest, ScansAfterAStartReadOnlyTheListsThatChanged) {
  const FieldList due{{"deadline", "2026-03-04T10:00"}};
  const QString withDeadline = makeDoc("tasklist", "S");
  const QString dueTask = scheduled(withDeadline, "due", due);
  scheduled(withDeadline, "later", {{"deadline", "2026-05-06T08:30"}, {"reminder", "15"}});
  const QString plain = makeDoc("tasklist", "P");
  scheduled(plain, "plain", {});
  const QString allDone = makeDoc("tasklist", "D");
  const QString doneTask = scheduled(allDone, "done", due);
  qen::taskSetCompleted(allDone, doneTask, true, repo::nowMs());
  // The edits are made directly in qen, so each id is touched first to have the flush write it.
  const auto save = [&](const QStringList& ids) {
    for (const QString& id : ids) Repo::_touch(id);
    await(Repo::flush());
    Repo::flushSync();
  };
  save({withDeadline, plain, allDone});
  const QStringList later{"reminder 2026-05-06 08:15 Due in 15m", "deadline 2026-05-06 08:30 Due now"};
  const QStringList one = QStringList{"deadline 2026-03-04 10:00 Due now"} + later;
  // The reopened task of the list "D" has the same deadline as "due", so the same line appears
  // twice.
  const QStringList two = QStringList{"deadline 2026-03-04 10:00 Due now"} + one;
  // The triggers of one scan, in time order, and how many lists it read.
  const auto scan = [this] {
    // Set to zero before each scan, so the number returned counts the lists read by that scan
    // alone.
    Repo::_state._triggerListsRead = 0;
    QStringList found = triggers();
    // Sorts by the second and third words, the date and the time, and skips the kind. Written from
    // year down to minute, they sort as text in time order.
    std::ranges::stable_sort(found, {}, [](const QString& line) { return line.section(u' ', 1, 2); });
    return std::pair(found, Repo::_state._triggerListsRead);
  };

  restart();
  // No record describes the saved bytes yet, so all three lists are read. This scan leaves the
  // record that lets the following starts read none.
  EXPECT_EQ(scan(), std::pair(one, 3));
  for (int start = 0; start < 2; ++start) {
    restart();
    EXPECT_EQ(scan(), std::pair(one, 0)) << "unchanged, start " << start;
    EXPECT_EQ(scan(), std::pair(one, 0)) << "a second scan of the same start";
  }
  // Opened again and not saved yet: the scan reads the list as it is now.
  qen::taskSetCompleted(allDone, doneTask, false, repo::nowMs());
  // Only the reopened list is read; the other two are still answered from their records.
  EXPECT_EQ(scan(), std::pair(two, 1));
  save({allDone});
  restart();
  // The save changed the bytes, so the old record no longer matches and the list is read once
  // more. That renews the record, and the next start reads nothing.
  EXPECT_EQ(scan(), std::pair(two, 1)) << "saved bytes the record does not describe";
  restart();
  EXPECT_EQ(scan(), std::pair(two, 0));
  // A scheduled task removed, then the list saved: its trigger goes at once and after a start.
  qen::taskRemove(withDeadline, dueTask, repo::nowMs());
  // The line of the removed task still appears once, because the reopened task in the other list
  // has the same deadline.
  const QStringList removed = QStringList{"deadline 2026-03-04 10:00 Due now"} + later;
  EXPECT_EQ(scan(), std::pair(removed, 1));
  save({withDeadline});
  restart();
  EXPECT_EQ(scan(), std::pair(removed, 1));
}

// The record keeps no rows of its own beside the settings' text: each scan reads them from that text, as
// written by the last scan of this start or read at the start. Titles with quotes, backslashes, commas and
// brackets, and an empty title (named "Task"), come back as they were, and no list is read again.
TEST_F(RepoRemindersTest, ScansReadTheRecordedRowsFromItsTextAsTheyWere) {
  const QString escaped = makeDoc("tasklist", "E");
  scheduled(escaped, R"(Say "hi", then \ [leave])", {{"deadline", "2026-03-04T10:00"}});
  scheduled(escaped, "tab\there", {{"deadline", "2026-03-05T10:00"}});
  const QString plain = makeDoc("tasklist", "P");
  scheduled(plain, "plain, with [brackets] and \u00e9 \u65e5", {{"deadline", "2026-03-06T10:00"}});
  scheduled(plain, "", {{"deadline", "2026-03-07T10:00"}, {"reminder", "15"}});
  for (const QString& id : {escaped, plain}) Repo::_touch(id);
  await(Repo::flush());
  Repo::flushSync();
  const QStringList expected{"2026-03-04 10:00 Say \"hi\", then \\ [leave]", "2026-03-05 10:00 tab\there",
                             "2026-03-06 10:00 plain, with [brackets] and \u00e9 \u65e5",
                             "2026-03-07 09:45 Task", "2026-03-07 10:00 Task"};
  restart();
  EXPECT_EQ(scanTriggers(), std::pair(expected, 2)) << "read from the lists and recorded";
  EXPECT_EQ(scanTriggers(), std::pair(expected, 0)) << "from the text the first scan wrote";
  restart();
  EXPECT_EQ(scanTriggers(), std::pair(expected, 0)) << "from the text read at the start";
  EXPECT_EQ(scanTriggers(), std::pair(expected, 0));
}

// A start without the start index and the heads beside the files reads every list from its structs, not
// decoding it, so the first scan reads each list itself, finds what it holds, a list changed between the
// load and the scan as it is now, and records them: later starts read no list again.
TEST_F(RepoRemindersTest, AStartWithoutTheIndexLeavesEachListsRowsToTheFirstScan) {
  const auto [kept, edited] = keptAndEditedLists();
  saveLists({kept, edited});
  const auto scan = [this] {
    Repo::_state._triggerListsRead = 0;
    QStringList found = triggers();
    std::ranges::stable_sort(found, {}, [](const QString& line) { return line.section(u' ', 1, 2); });
    return std::pair(found, Repo::_state._triggerListsRead);
  };
  const QStringList stored{"deadline 2026-03-04 10:00 Due now", "reminder 2026-04-01 08:45 Due in 15m",
                           "deadline 2026-04-01 09:00 Due now"};

  restart(dropIndexAndHeads);
  ASSERT_EQ(Repo::_state._startIndexTaken, 0);
  scheduled(edited, "second", {{"deadline", "2026-04-02T09:00"}});
  EXPECT_EQ(scan(), std::pair(stored + QStringList{"deadline 2026-04-02 09:00 Due now"}, 2));
  crashAndRestart(dropIndexAndHeads);
  EXPECT_EQ(scan(), std::pair(stored, 1)) << "the unsaved task is gone; the list read as stored";
  restart();
  EXPECT_EQ(scan(), std::pair(stored, 0)) << "from the record";
}

// After a start without the index, which keeps no list's rows, the first scan reads the lists it does not
// pass by, and what stays of their rows is the record's text the settings keep: no list's rows, nor a text
// of its own, beside it. Titles with quotes, backslashes and brackets come through as they were.
TEST_F(RepoRemindersTest, AfterAStartWithoutTheIndexTheFirstScanKeepsOnlyTheRecordsText) {
  const QString escaped = makeDoc("tasklist", "E");
  scheduled(escaped, R"(Say "hi", then \ [leave])", {{"deadline", "2026-03-04T10:00"}});
  scheduled(escaped, "plain", {});
  const QString tabbed = makeDoc("tasklist", "T");
  scheduled(tabbed, "tab\there", {{"deadline", "2026-03-05T10:00"}});
  // Passed by the scan, which takes no rows of it.
  const QString trashed = makeDoc("tasklist", "X");
  scheduled(trashed, "trashed", {{"deadline", "2026-03-06T10:00"}});
  qen::trashDoc(trashed, repo::nowMs());
  for (const QString& id : {escaped, tabbed, trashed}) Repo::_touch(id);
  await(Repo::flush());
  Repo::flushSync();
  restart(dropIndexAndHeads);
  ASSERT_EQ(Repo::_state._startIndexTaken, 0);
  ASSERT_TRUE(Repo::_state._importedTriggerRows.isEmpty());

  const auto [found, listsRead] = scanTriggers();
  EXPECT_EQ(found,
            (QStringList{"2026-03-04 10:00 Say \"hi\", then \\ [leave]", "2026-03-05 10:00 tab\there"}));
  EXPECT_EQ(Repo::_state._triggerListsRead, 2);

  EXPECT_TRUE(Repo::_state._importedTriggerRows.isEmpty());
  const std::optional<QString> record = KV::get("qen:listTriggers");
  ASSERT_TRUE(record);
  ASSERT_EQ(Repo::_state._listTriggers.size(), 2);
  for (auto it = Repo::_state._listTriggers.cbegin(); it != Repo::_state._listTriggers.cend(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    EXPECT_TRUE(it->stored.isSharedWith(*record)) << "a text of its own is still held";
  }
}

// After a start without the index or the heads, the load's workers read each list's rows from its file.
// The first scan takes them for a list still as it was loaded, reading it no more, and reads a list
// edited since the load as it is now; its triggers are those that reading every list in the core gives.
// The rows taken are recorded: the next start reads only the list whose saved bytes changed.
TEST_F(RepoRemindersTest, TheRowsTheWorkersReadAfterTheLoadServeTheFirstScanWhileTheListIsAsLoaded) {
  const auto [kept, edited] = keptAndEditedLists();
  scheduled(kept, R"(Say "hi", then \ [leave])", {{"deadline", "2026-03-06T10:00"}, {"reminder", "0,15"}});
  scheduled(kept, "all day", {{"deadline", "2026-03-07"}, {"allDay", "1"}, {"reminder", "1440"}});
  scheduled(kept, "daily", {{"deadline", "2026-01-05T08:00"}, {"repeat", "FREQ=DAILY"}});
  saveLists({kept, edited});

  restart(dropIndexAndHeads);
  ASSERT_EQ(Repo::_state._startIndexTaken, 0);
  ASSERT_TRUE(Repo::_state._importedTriggerRows.isEmpty()) << "the load read every list from its structs";
  await(Repo::_listRowsRead().wait());
  EXPECT_EQ(Repo::_state._triggerListsReadBehind, 2);
  scheduled(edited, "second", {{"deadline", "2026-04-02T09:00"}});

  const auto [found, listsRead] = scanTriggers();
  EXPECT_EQ(listsRead, 1) << "only the edited list is read in the core";
  EXPECT_TRUE(found.contains("2026-04-02 09:00 second")) << found.join(u',').toStdString();
  EXPECT_EQ(found.size(), 14) << found.join(u',').toStdString();
  const QHash<QString, Repo::ListTriggers> recorded = Repo::_state._listTriggers;
  EXPECT_TRUE(recorded.contains(kept));
  Repo::_state._listTriggers.clear();
  EXPECT_EQ(scanTriggers(), std::pair(found, 2)) << "every list read in the core";
  Repo::_state._listTriggers = recorded;

  Repo::_touch(edited);
  restart();
  EXPECT_EQ(scanTriggers(), std::pair(found, 1)) << "the edited list, saved since, alone read again";
}

// A list's file damaged after the load, while the core holds the list decoded: the workers' read passes
// over it with a warning that names it, the first scan reads it in the core, and nothing of it is lost;
// the other lists' rows are taken from the workers as before.
TEST_F(RepoRemindersTest, AListFileDamagedAfterTheLoadIsPassedOverByTheWorkersAndReadInTheCore) {
  const QString damaged = makeDoc("tasklist", "D");
  scheduled(damaged, "rent", {{"deadline", "2026-03-04T10:00"}});
  const QString whole = makeDoc("tasklist", "W");
  scheduled(whole, "tax", {{"deadline", "2026-03-05T10:00"}});
  for (const QString& id : {damaged, whole}) Repo::_touch(id);
  await(Repo::flush());
  Repo::flushSync();
  restart(dropIndexAndHeads);
  ASSERT_EQ(Repo::_state._startIndexTaken, 0);
  // Read once, so that the core holds it decoded beside its file.
  ASSERT_FALSE(qen::taskRowsFields(damaged, Repo::_triggerFieldNames()).isEmpty());
  const QByteArray stored = *storedBytes(damaged);
  const QByteArray cut = stored.left(stored.size() / 2);
  {
    QFile file(docPath(damaged));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(cut);
  }

  listWarnings().clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
  await(Repo::_listRowsRead().wait());
  qInstallMessageHandler(previous);
  ASSERT_EQ(listWarnings().size(), 1) << listWarnings().join(u'\n').toStdString();
  EXPECT_TRUE(listWarnings()[0].startsWith("trigger rows of " + damaged + " not read from its file"))
      << listWarnings()[0].toStdString();
  EXPECT_EQ(Repo::_state._triggerListsReadBehind, 1);

  EXPECT_EQ(scanTriggers(), std::pair(QStringList{"2026-03-04 10:00 rent", "2026-03-05 10:00 tax"}, 1));
  EXPECT_EQ(storedBytes(damaged), cut) << "the file is left as it is";
  EXPECT_TRUE(qen::taskRowsFields(damaged, Repo::_triggerFieldNames()).contains("rent"));
}

// The settings' entries that hold the record of trigger rows, by key.
QHash<QString, QString> triggerRecordParts() {
  QHash<QString, QString> parts;
  for (const QString& key : KV::keys()) {
    if (key == u"qen:listTriggers" || key.startsWith(u"qen:listTriggers:")) parts.insert(key, *KV::get(key));
  }
  return parts;
}

// A record larger than a part is saved in parts, none of them the whole record, which read back as they
// were after a save and two starts, no list read again; the whole record in one entry, as the build
// before wrote it, reads as well, and its next save puts it in parts again.
TEST_F(RepoRemindersTest, ARecordLargerThanAPartIsSavedInPartsThatReadBackAsTheyWere) {
  constexpr int kLists = 24;
  constexpr int kTasks = 30;
  // Long titles, so that a few lists fill several parts.
  const QString title = QString(qsizetype(Repo::kTriggerPartChars / 256), u'x');
  QStringList lists;
  for (int n = 0; n < kLists; ++n) {
    lists.append(makeDoc("tasklist", QStringLiteral("L%1").arg(n)));
    for (int t = 0; t < kTasks; ++t) {
      const QString day = QStringLiteral("2026-03-%1T10:00").arg(1 + t % 28, 2, 10, QChar(u'0'));
      scheduled(lists.last(), title + QStringLiteral(" %1.%2").arg(n).arg(t), {{"deadline", day}});
    }
  }
  for (const QString& id : lists) Repo::_touch(id);
  await(Repo::flush());
  Repo::flushSync();
  restart();
  const auto [expected, listsRead] = scanTriggers();
  ASSERT_EQ(listsRead, kLists);
  ASSERT_EQ(expected.size(), kLists * kTasks);
  await(KV::flush());

  const QHash<QString, QString> parts = triggerRecordParts();
  qsizetype whole = 0;
  for (const QString& part : parts) whole += part.size();
  ASSERT_GT(whole, 2 * Repo::kTriggerPartChars);
  EXPECT_GE(parts.size(), 3);
  for (auto it = parts.cbegin(); it != parts.cend(); ++it)
    EXPECT_LT(it->size(), whole / 2) << it.key().toStdString();
  for (int start = 0; start < 2; ++start) {
    restart();
    EXPECT_EQ(scanTriggers(), std::pair(expected, 0)) << "start " << start;
    EXPECT_EQ(triggerRecordParts(), parts) << "start " << start;
  }

  QStringList lines;
  for (const QString& part : parts) lines.append(part);
  for (const QString& key : parts.keys()) KV::remove(key);
  KV::set("qen:listTriggers", lines.join(u'\n'));
  restart();
  EXPECT_EQ(scanTriggers(), std::pair(expected, 0)) << "from the whole record";
  // One list changed and saved: its part is written again, and the whole record goes into parts.
  scheduled(lists[0], "added", {{"deadline", "2026-03-29T10:00"}});
  Repo::_touch(lists[0]);
  await(Repo::flush());
  Repo::flushSync();
  restart();
  EXPECT_EQ(scanTriggers().second, 1);
  EXPECT_EQ(triggerRecordParts().size(), parts.size());
  restart();
  QStringList added = expected + QStringList{"2026-03-29 10:00 added"};
  std::ranges::sort(added);
  EXPECT_EQ(scanTriggers(), std::pair(added, 0));
}

// A walk with a span gives every trigger in it that the walk without one
// gives, and builds no schedule of a recorded task that does not repeat and
// whose triggers all lie outside it.
TEST_F(RepoRemindersTest, AScanOverASpanReadsOnlyTheSchedulesThatCanReachIt) {
  struct SpanCase {
    const char* name;
    FieldList fields;
    bool built;
  };
  // The span is February 2026; the walk starts at its end, as a scan does.
  const SpanCase cases[] = {
      {"DueInside", {{"deadline", "2026-02-20T10:00"}}, true},
      {"LongBefore", {{"deadline", "2026-01-05T10:00"}, {"reminder", "15"}}, false},
      {"LongAfter", {{"deadline", "2026-04-10T10:00"}}, false},
      {"LeadReachesBack", {{"deadline", "2026-03-20T10:00"}, {"reminder", "0,40320"}}, true},
      {"AfterTheDueReachesOn", {{"deadline", "2026-01-25T10:00"}, {"reminder", "-10080"}}, true},
      // 99 hours behind: February 1st, 23:00 UTC.
      {"ZoneMovesItIn", {{"deadline", "2026-01-28T20:00-99:00"}}, true},
      {"AllDayOnTheLastDay", {{"deadline", "2026-02-28"}, {"allDay", "1"}}, true},
      {"RepeatingFromLongAgo", {{"deadline", "2025-06-01T08:00"}, {"repeat", "FREQ=WEEKLY"}}, true},
  };
  const QString list = makeDoc("tasklist", "S");
  for (const SpanCase& c : cases) scheduled(list, c.name, c.fields);
  Repo::_touch(list);
  await(Repo::flush());
  Repo::flushSync();
  const QDateTime end = local("2026-03-01T00:00");
  const TriggerSpan span{local("2026-02-01T00:00").toMSecsSinceEpoch(), end.toMSecsSinceEpoch()};
  // The names of the tasks with triggers in the span, and the schedules built.
  const auto walkOver = [&](const std::optional<TriggerSpan>& over) {
    Repo::_state._triggerSchedulesRead = 0;
    QStringList found;
    TriggerWalk walk = Repo::_reminderTriggers(end, std::nullopt, over);
    while (const auto record = walk.next()) {
      const qint64 at = record->at.toMSecsSinceEpoch();
      if (at > span.afterMs && at <= span.upToMs) found.push_back(record->name + " " + record->kind);
    }
    found.sort();
    return std::pair(found, Repo::_state._triggerSchedulesRead);
  };
  restart();
  const auto [unrecorded, builtUnrecorded] = walkOver(span);
  EXPECT_EQ(builtUnrecorded, int(std::size(cases))) << "a list read from its bytes builds every one";
  restart();
  const auto [all, builtAll] = walkOver(std::nullopt);
  const auto [within, builtWithin] = walkOver(span);
  EXPECT_EQ(within, all);
  EXPECT_EQ(unrecorded, all);
  EXPECT_EQ(builtAll, int(std::size(cases)));
  QStringList built;
  for (const SpanCase& c : cases) {
    if (c.built) built.push_back(c.name);
  }
  EXPECT_EQ(builtWithin, int(built.size()));
  // The tasks built are those with a trigger in the span.
  QStringList reached;
  for (const QString& line : all) {
    const QString name = line.section(u' ', 0, 0);
    if (!reached.contains(name)) reached.push_back(name);
  }
  reached.sort();
  built.sort();
  EXPECT_EQ(reached, built);
}

// A record in the settings that names other bytes than the stored ones, or
// that cannot be read, never hides a list's triggers nor makes up others.
TEST_F(RepoRemindersTest, AStaleOrBrokenRecordOfTriggersHidesNoneAndAddsNone) {
  const QString list = makeDoc("tasklist", "S");
  scheduled(list, "due", {{"deadline", "2026-03-04T10:00"}});
  Repo::_touch(list);
  await(Repo::flush());
  Repo::flushSync();
  restart();
  const QString digest = QString::number(Repo::_state._startIndex.value(list).digest, 16);
  // Rows of a made-up task, one row long: id, open, the deadline alone stored.
  const QString madeUp = R"(["x","","10000000","2026-02-02T09:00","","","","","","",""])";
  const QString records[] = {
      list + " 0 []",
      list + " 0 " + madeUp,
      list + " zz []",
      list,
      list + " " + digest,
      list + " " + digest + " [",
      list + " " + digest + R"( ["x",1])",
      list + " " + digest + R"( ["x","","1"])",
      "\n\n" + list + " ffffffffffffffff []",
  };
  for (const QString& record : records) {
    KV::set("qen:listTriggers", record);
    crashAndRestart();
    EXPECT_EQ(triggers(), QStringList{"deadline 2026-03-04 10:00 Due now"}) << record.toStdString();
    EXPECT_EQ(triggers(), QStringList{"deadline 2026-03-04 10:00 Due now"})
        << "again: " << record.toStdString();
  }
}

TEST_F(RepoRemindersTest, GoneTestBeforeStartUpAnswersNone) {
  // Before start-up is done even a tombstone gives no answer, so an id is not reported as gone on
  // the strength of state that may be incomplete.
  Repo::ready.set(false);
  const auto gone = Repo::listGoneTest();
  Repo::_state._tombs.insert("tomb");
  EXPECT_EQ(gone("tomb"), std::nullopt);
}

}  // namespace
