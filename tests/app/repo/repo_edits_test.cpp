#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include "repo/held_edits.h"
#include "repo_test.h"

namespace {

void holdFromSync(const QString& id) { KV::set("qen:syncHold:" + Repo::_storeNs(), "[\"" + id + "\"]"); }

class RepoEditsTest : public RepoTest {
 protected:
  RepoEditsTest() { start(); }

  template <typename Armable>
  static bool armed(const std::unique_ptr<Armable>& timer) {
    return timer && timer->isActive();
  }
  static void createDoc(const QString& id, const QString& kind = QStringLiteral("note")) {
    qen::createDoc(id, kind, repo::nowMs());
  }
};

// What one edit mark leads to, per kind of document.
struct TouchCase {
  const char* name;
  std::function<void(RecordingServices&)> setup;
  QString id = QStringLiteral("d");
  bool credit = true;
  bool housekeeping = false;
  // Expected:
  bool counted = true;       // localEdits, the dirty set and the save timer
  bool remote = true;        // the push set
  bool pushArmed = false;    // the push timer
  bool healthBumped = true;  // syncHealth
  bool authored = false;     // an authored time
  bool toldShareClient = false;
  QString folderResync = {};  // the root re-synced 2 s later
};
void PrintTo(const TouchCase& c, std::ostream* out) { *out << c.name; }

class TouchRuleTest : public RepoEditsTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TouchRuleTest, EditMarkFollowsItsRules) {
  const TouchCase& c = GetParam();
  createDoc("d");
  createDoc("folder", "folder");
  c.setup(services);
  const int edits = Repo::localEdits.value();
  const int health = Repo::syncHealth.value();

  if (c.housekeeping) {
    await(Repo::housekeeping([&]() -> QCoro::Task<> {
      Repo::_touch(c.id, doc_change::kAnyKind, c.credit);
      co_return;
    }));
  } else {
    Repo::_touch(c.id, doc_change::kAnyKind, c.credit);
  }

  EXPECT_EQ(Repo::localEdits.value(), edits + (c.counted ? 1 : 0));
  EXPECT_EQ(Repo::_state._dirty.contains(c.id), c.counted);
  EXPECT_EQ(armed(Repo::_state._flushTimer), c.counted);
  EXPECT_EQ(Repo::_state._remoteDirty.contains(c.id), c.remote);
  EXPECT_EQ(armed(Repo::_state._pushTimer), c.pushArmed);
  EXPECT_EQ(Repo::syncHealth.value(), health + (c.healthBumped ? 1 : 0));
  EXPECT_EQ(Repo::_shareAuthoredAt(c.id).has_value(), c.authored);
  EXPECT_EQ(KV::get("qen:shareAuthored").has_value(),
            c.authored);  // the first authored time is saved at once
  EXPECT_EQ(services.calls("shares.noteLocalEdit").size(), c.toldShareClient ? 1 : 0);

  clock.advance(Repo::kFolderShareDelayMs);
  const QStringList resyncs = services.calls("sync.syncFolderShare");
  EXPECT_EQ(resyncs,
            c.folderResync.isEmpty() ? QStringList() : QStringList{"sync.syncFolderShare " + c.folderResync});
}

const auto noSetup = [](RecordingServices&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, TouchRuleTest,
    ::testing::Values(
        // Without a Drive store the document becomes unsynced: health is told.
        TouchCase{.name = "PlainWithoutDrive", .setup = noSetup},
        // With one, the push follows 2 s later instead.
        TouchCase{.name = "PlainWithDrive",
                  .setup = [](RecordingServices& s) { s.sync->driveStore = true; },
                  .pushArmed = true,
                  .healthBumped = false},
        // Demo documents are never saved or pushed.
        TouchCase{.name = "Demo",
                  .setup = [](RecordingServices&) { Repo::_state._demoSandboxIds.insert("d"); },
                  .counted = false,
                  .remote = false,
                  .healthBumped = false},
        // A viewer cannot edit: nothing to save.
        TouchCase{.name = "ViewOnly",
                  .setup = [](RecordingServices& s) { s.shares->share("d", "d", ShareRole::viewer); },
                  .counted = false,
                  .remote = false,
                  .healthBumped = false},
        // Held back from sync: saved locally, neither pushed nor sent to the share.
        TouchCase{.name = "HeldShared",
                  .setup =
                      [](RecordingServices& s) {
                        s.sync->driveStore = true;
                        s.shares->share("d", "d");
                        holdFromSync("d");
                      },
                  .remote = false,
                  .healthBumped = false},
        // An author's edit of a shared document.
        TouchCase{.name = "SharedCredited",
                  .setup = [](RecordingServices& s) { s.shares->share("d", "d", ShareRole::editor); },
                  .authored = true,
                  .toldShareClient = true},
        // Not credited: the share client hears of it, no authored time.
        TouchCase{.name = "SharedNotCredited",
                  .setup = [](RecordingServices& s) { s.shares->share("d", "d"); },
                  .credit = false,
                  .toldShareClient = true},
        // Housekeeping is never credited either.
        TouchCase{.name = "SharedHousekeeping",
                  .setup = [](RecordingServices& s) { s.shares->share("d", "d"); },
                  .housekeeping = true,
                  .toldShareClient = true},
        // A folder inside a share re-syncs its share's list of documents.
        TouchCase{.name = "FolderInShare",
                  .setup = [](RecordingServices& s) { s.shares->share("folder", "root"); },
                  .id = QStringLiteral("folder"),
                  .authored = true,
                  .toldShareClient = true,
                  .folderResync = QStringLiteral("root")},
        // A folder outside any share has no list to re-sync.
        TouchCase{.name = "FolderNotShared", .setup = noSetup, .id = QStringLiteral("folder")}),
    [](const auto& info) { return std::string(info.param.name); });

// While a housekeeping body waits, the user's edits are the user's; a body
// written as a housekeeping task is housekeeping after its waits as well.
TEST_F(RepoEditsTest, HousekeepingHoldsForItsOwnCodeAndNotForWhatRunsDuringItsWaits) {
  createDoc("body");
  createDoc("user");
  services.shares->share("body", "body");
  services.shares->share("user", "user");
  std::function<HousekeepingTask()> zoned = []() -> HousekeepingTask {
    co_await Clock::delay(10);
    Repo::_touch("body");
    co_await Clock::delay(10);
  };
  const auto running = watch(Repo::housekeeping(zoned));
  Repo::_touch("user");
  EXPECT_TRUE(Repo::_shareAuthoredAt("user").has_value()) << "an edit made while housekeeping waits";
  clock.advance(10);
  EXPECT_FALSE(Repo::_shareAuthoredAt("body").has_value()) << "the body's edit after its wait";
  Repo::_authoredMap().remove("user");
  Repo::_touch("user");
  EXPECT_TRUE(Repo::_shareAuthoredAt("user").has_value());
  clock.advance(10);
  EXPECT_TRUE(running->succeeded());
  EXPECT_FALSE(HousekeepingTask::running());

  // A plain task holds the zone up to its first wait only.
  Repo::_authoredMap().clear();
  const auto plain = watch(Repo::housekeeping([]() -> QCoro::Task<> {
    Repo::_touch("body");
    co_await Clock::delay(10);
  }));
  Repo::_touch("user");
  EXPECT_FALSE(Repo::_shareAuthoredAt("body").has_value());
  EXPECT_TRUE(Repo::_shareAuthoredAt("user").has_value());
  clock.advance(10);
  EXPECT_TRUE(plain->succeeded());
  EXPECT_FALSE(HousekeepingTask::running());
}

TEST_F(RepoEditsTest, AFailingHousekeepingTaskPassesItsErrorOnAndLeavesTheZone) {
  std::function<HousekeepingTask()> failing = []() -> HousekeepingTask {
    co_await Clock::delay(10);
    throw std::runtime_error("repair failed");
  };
  const auto running = watch(Repo::housekeeping(failing));
  clock.advance(10);
  EXPECT_TRUE(running->failed());
  EXPECT_FALSE(HousekeepingTask::running());
}

TEST_F(RepoEditsTest, HealthIsToldOncePerDocumentUntilItIsPushed) {
  createDoc("a");
  Repo::_touch("a");
  Repo::_touch("a");
  EXPECT_EQ(Repo::syncHealth.value(), 1);
  Repo::_state._remoteDirty.remove("a");  // pushed
  Repo::_touch("a");
  EXPECT_EQ(Repo::syncHealth.value(), 2);
}

TEST_F(RepoEditsTest, LaterAuthoredTimesStayInMemoryUntilTheMapIsSaved) {
  createDoc("s");
  services.shares->share("s", "s");
  Repo::_touch("s");
  const QString saved = KV::get("qen:shareAuthored").value();
  clock.advance(5000);
  Repo::_touch("s");
  EXPECT_EQ(KV::get("qen:shareAuthored"), saved);
  EXPECT_EQ(Repo::_shareAuthoredAt("s"), qint64(repo::nowMs()));

  Repo::_shareAuthoredSent("s", qint64(repo::nowMs()) - 1);  // an older report keeps it
  EXPECT_TRUE(Repo::_shareAuthoredAt("s"));
  Repo::_shareAuthoredSent("s", qint64(repo::nowMs()));
  EXPECT_FALSE(Repo::_shareAuthoredAt("s"));
  EXPECT_EQ(KV::get("qen:shareAuthored"), "{}");
}

TEST_F(RepoEditsTest, SaveFollowsAPauseOf600MsOrComes900MsAfterTheFirstEditAndPush2sAfterTheLast) {
  services.sync->driveStore = true;
  writeNote("n", "one");
  clock.advance(500);
  writeNote("n", "two");  // re-arms the pause and the push
  clock.advance(399);
  settleTurn();  // a save started by now has reached the disk
  EXPECT_FALSE(storedBytes("n"));
  clock.advance(1);  // 900 ms after the first edit, before the pause after the second ends
  settleTurn();
  EXPECT_EQ(storedState("n"), qen::docExport("n"));
  EXPECT_FALSE(armed(Repo::_state._flushTimer));

  writeNote("n", "three");  // a new run: a lone edit waits for the pause
  clock.advance(599);
  settleTurn();
  EXPECT_NE(storedState("n"), qen::docExport("n"));
  clock.advance(1);
  settleTurn();
  EXPECT_EQ(storedState("n"), qen::docExport("n"));

  clock.advance(1399);  // 2.499 s after "two"
  EXPECT_TRUE(services.calls("sync.pushPending").isEmpty());
  clock.advance(1);
  EXPECT_EQ(services.calls("sync.pushPending").size(), 1);
}

// Pen input every second from 0 to 4 s: the save does not wait for the pen
// (it follows the edit's pause), the push re-arms for 1 s at a time from 2 s
// until ink has been quiet for more than 2.5 s (giving 7 s).
TEST_F(RepoEditsTest, InkPostponesThePushButNotTheSave) {
  services.sync->driveStore = true;
  writeNote("n", "text");
  for (int second = 0; second <= 4; ++second) {
    Repo::noteInkActivity();
    if (second == 0) {
      clock.advance(Repo::kFlushDelayMs);
      settleTurn();
      EXPECT_EQ(storedState("n"), qen::docExport("n")) << "saved while the pen goes on";
      clock.advance(1000 - Repo::kFlushDelayMs);
    } else if (second < 4) {
      clock.advance(1000);
    }
  }
  EXPECT_FALSE(Repo::_inkQuiet());
  clock.advance(2999);  // 6.999 s
  EXPECT_TRUE(services.calls("sync.pushPending").isEmpty());
  clock.advance(1);
  EXPECT_EQ(services.calls("sync.pushPending").size(), 1);
  EXPECT_TRUE(Repo::_inkQuiet());
}

// Each kind of document edited steadily through its repository operation,
// never pausing for the 600 ms the save waits for.
struct SteadyCase {
  const char* name;
  QString id;
  QString kind;
  qint64 everyMs;
  std::function<void(const QString& id)> prepare;  // the document as it is before the edits
  std::function<QCoro::Task<>(const QString& id, int n)> edit;
};
void PrintTo(const SteadyCase& c, std::ostream* out) { *out << c.name; }

class SteadyEditTest : public RepoEditsTest, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P(SteadyEditTest, EveryEditIsOnDiskAtMost900MsAfterItWhileEditsGoOn) {
  const SteadyCase& c = GetParam();
  qen::createDoc(c.id, c.kind, repo::nowMs());
  c.prepare(c.id);
  await(Repo::flush());
  std::vector<std::pair<qint64, QByteArray>> made;  // each edit's time and the document after it
  int lateChecks = 0;
  for (qint64 now = 0; now <= 5000; now += 50) {
    clock.advance(now - Clock::monotonicMs());
    settleTurn();
    if (now % c.everyMs == 0) {
      await(c.edit(c.id, int(made.size())));
      made.emplace_back(now, *qen::docExport(c.id));
    }
    const auto owed = std::find_if(made.rbegin(), made.rend(), [&](const auto& edit) {
      return edit.first <= now - Repo::kFlushLongestWaitMs;
    });
    if (owed == made.rend()) continue;
    ++lateChecks;
    const std::optional<QByteArray> stored = storedState(c.id);
    const auto found =
        std::find_if(made.begin(), made.end(), [&](const auto& edit) { return edit.second == stored; });
    ASSERT_NE(found, made.end()) << "at " << now << " ms the file holds no state an edit left";
    ASSERT_GE(found->first, owed->first)
        << "at " << now << " ms the file lacks the edit of " << owed->first << " ms";
  }
  EXPECT_GT(lateChecks, 70);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SteadyEditTest,
    ::testing::Values(
        SteadyCase{"NoteWords", "n", "note", 250, [](const QString&) {},
                   [](const QString& id, int n) {
                     return Repo::noteSetText(id, QStringLiteral("word ").repeated(n + 1));
                   }},
        // The pen stays active all along: strokes are saved as they are drawn.
        SteadyCase{"Strokes", "s", "sketchpad", 500,
                   [](const QString& id) { qen::sketchAddPage(id, repo::nowMs()); },
                   [](const QString& id, int n) {
                     Repo::noteInkActivity();
                     return Repo::sketchAddStroke(id, 0, QStringLiteral(R"({"p":[%1,1]})").arg(n));
                   }},
        SteadyCase{"TaskCell", "l", "tasklist", 300,
                   [](const QString& id) { qen::taskAdd(id, "t", "title", repo::nowMs()); },
                   [](const QString& id, int n) {
                     return Repo::taskSetField(id, "t", "title", QStringLiteral("title ").repeated(n + 1));
                   }},
        SteadyCase{"CardSide", "d", "deck", 350,
                   [](const QString& id) { qen::cardAdd(id, "c", "front", "back", repo::nowMs()); },
                   [](const QString& id, int n) {
                     return Repo::cardSetBack(id, "c", QStringLiteral("back ").repeated(n + 1));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// A screen holds typing in its own pause the whole time: the save asks for it.
TEST_F(RepoEditsTest, ASaveTakesTheEditsTheScreensHoldAlong) {
  writeNote("n", "stored");
  await(Repo::flush());
  QString held;
  int asked = 0;
  const Subscription screen = Repo::writeHeldEdits.listen([&] {
    ++asked;
    if (!held.isEmpty()) await(Repo::noteSetText("n", std::exchange(held, QString())));
  });
  for (int key = 0; key < 5; ++key) {  // a key every 200 ms from 0 to 0.8 s, written by none
    if (key > 0) clock.advance(200);
    held = QStringLiteral("typed ").repeated(key + 1);
    Repo::noteHeldEdit();
  }
  clock.advance(99);
  settleTurn();
  EXPECT_EQ(asked, 0);
  clock.advance(1);  // 900 ms after the first key
  settleTurn();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(qen::noteText("n"), QStringLiteral("typed ").repeated(5));
  EXPECT_EQ(storedState("n"), qen::docExport("n"));
  EXPECT_FALSE(armed(Repo::_state._flushTimer)) << "the screen's write belongs to this save";
  clock.advance(5000);
  EXPECT_EQ(asked, 1);
}

// Two shared folders of different shares edited within 2 s: both shares
// get their list; two edits of one share's folders give one re-sync.
TEST_F(RepoEditsTest, EachShareRootKeepsItsOwnPendingResync) {
  for (const char* id : {"f1", "f2", "g1"}) createDoc(id, "folder");
  services.shares->share("f1", "rootF");
  services.shares->share("f2", "rootF");
  services.shares->share("g1", "rootG");
  Repo::_touch("f1");
  clock.advance(1000);
  Repo::_touch("g1");
  Repo::_touch("f2");
  clock.advance(1999);
  EXPECT_TRUE(services.calls("sync.syncFolderShare").isEmpty());
  clock.advance(1);
  EXPECT_EQ(services.calls("sync.syncFolderShare"),
            QStringList({"sync.syncFolderShare rootG", "sync.syncFolderShare rootF"}));
}

// Two sync notices in one turn (a live room's and a pass's): each told the first document's listeners
// nothing once the second had replaced the changed ids.
TEST_F(RepoEditsTest, ChangesFromElsewhereInOneTurnReachEveryDocumentsListeners) {
  QList<DocChangeBatch> batches;
  int heardA = 0;
  Subscription all =
      Repo::changes.listenAll(doc_change::kRemote, [&](const DocChangeBatch& b) { batches << b; });
  Subscription a = Repo::changes.listen("a", doc_change::kRemote, [&](DocChangeFlags) { ++heardA; });
  Repo::_notifyDocUpdates({});
  Repo::_notifyDocUpdates({"a"});
  Repo::_notifyDocUpdates({"b", "c"});
  QCoreApplication::processEvents();
  ASSERT_EQ(batches.size(), 1);
  EXPECT_EQ(QSet<QString>(batches[0].keyBegin(), batches[0].keyEnd()), QSet<QString>({"a", "b", "c"}));
  EXPECT_EQ(heardA, 1);
}

TEST_F(RepoEditsTest, EditsTellWhatTheyChangedAndNotAsChangesFromElsewhere) {
  const QString id = QStringLiteral("box");
  createDoc(id);
  QList<DocChangeFlags> heard;
  int remote = 0;
  Subscription mine = Repo::changes.listen(id, doc_change::kAnyKind, [&](DocChangeFlags f) { heard << f; });
  Subscription fromElsewhere =
      Repo::changes.listen(id, doc_change::kRemote, [&](DocChangeFlags) { ++remote; });
  // Both steps finish at once, in this turn.
  QCoro::Task<> titled = Repo::setDocTitle(id, "Crate");
  QCoro::Task<> coloured = Repo::setDocColor(id, "#336699");
  QCoreApplication::processEvents();
  await(std::move(titled));
  await(std::move(coloured));
  await(Repo::trashDoc(id));
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, (QList<DocChangeFlags>{DocChange::settings, DocChange::trash}))
      << "a title and a colour in one turn are one notice";
  EXPECT_EQ(remote, 0);
}

// The clock between ids: frozen, stepped back, then forward again.
TEST_F(RepoEditsTest, IdsStrictlyIncreaseWhateverTheClockDoes) {
  const qint64 start = clock.wallMs();
  struct Step {
    qint64 wallMs;
    qint64 expected;  // microseconds
  };
  const Step steps[] = {
      {start, start * 1000},                // the clock in microseconds
      {start, start * 1000 + 1},            // frozen: one more
      {start, start * 1000 + 2},            // and one more
      {start - 60'000, start * 1000 + 3},   // a minute back: still increasing
      {start + 1, (start + 1) * 1000},      // the clock has passed the last id
      {start + 1, (start + 1) * 1000 + 1},  // frozen again
  };
  for (const Step& step : steps) {
    clock.setWallMs(step.wallMs);
    EXPECT_EQ(repo::newId(), QString::number(step.expected)) << "at " << step.wallMs;
  }
  EXPECT_EQ(repo::nowMs(), double(start + 1));
}

}  // namespace
