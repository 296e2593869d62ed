// The pure plans of the full sync pass: deletions in both directions,
// the kept file among duplicates, and the two waves of the pull.
#include <gtest/gtest.h>

#include "qt_printers.h"
#include "repo/sync_policy.h"

namespace {

OrderedSet<QString> setOf(const QStringList& ids) {
  OrderedSet<QString> out;
  for (const QString& id : ids) out.insert(id);
  return out;
}

QSet<QString> plainSet(const QStringList& ids) { return QSet<QString>(ids.begin(), ids.end()); }

struct TombCase {
  const char* name;
  QStringList cleared, local, shared, remote, remoteTombs, tombs, untomb;
  QStringList remoteDelete, localPurge, newTombs, newUntomb, tombWrite;
};

void PrintTo(const TombCase& c, std::ostream* out) { *out << c.name; }

class TombReconcileTest : public ::testing::TestWithParam<TombCase> {};

TEST_P(TombReconcileTest, Plan) {
  const TombCase& c = GetParam();
  const QSet<QString> local = plainSet(c.local);
  const QSet<QString> shared = plainSet(c.shared);
  const QSet<QString> remote = plainSet(c.remote);
  const sync_policy::TombPlan plan = sync_policy::planTombReconcile(
      plainSet(c.cleared), [&](const QString& id) { return local.contains(id); },
      [&](const QString& id) { return shared.contains(id); },
      [&](const QString& id) { return remote.contains(id); }, setOf(c.remoteTombs), setOf(c.tombs),
      setOf(c.untomb));
  EXPECT_EQ(plan.remoteDelete.values(), c.remoteDelete);
  EXPECT_EQ(plan.localPurge.values(), c.localPurge);
  EXPECT_EQ(plan.tombs.values(), c.newTombs);
  EXPECT_EQ(plan.untomb.values(), c.newUntomb);
  EXPECT_EQ(plan.tombWrite.values(), c.tombWrite);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TombReconcileTest,
    ::testing::Values(
        // Another device deleted it: purged here and its file deleted; the
        // tombstone exists already.
        TombCase{"RemoteTombPurgesHere", {}, {"a"}, {}, {"a"}, {"a"}, {}, {}, {"a"}, {"a"}, {"a"}, {}, {}},
        // Deleted here: the tombstone is written.
        TombCase{"LocalTombIsWritten", {}, {}, {}, {}, {}, {"b"}, {}, {}, {}, {"b"}, {}, {"b"}},
        // A shared document is rescued instead of tombed.
        TombCase{"SharedIsRescued", {}, {"s"}, {"s"}, {"s"}, {"s"}, {}, {}, {}, {}, {}, {"s"}, {}},
        // Its tombstone was just removed: the listing's stale tombstone
        // does not tomb it again.
        TombCase{"ClearedIsNotRetombed", {"c"}, {"c"}, {}, {"c"}, {"c"}, {}, {}, {}, {}, {}, {}, {}},
        // Waiting in untomb: the remote tombstone is not taken up.
        TombCase{"UntombWins", {}, {"u"}, {}, {"u"}, {"u"}, {}, {"u"}, {}, {}, {}, {"u"}, {}},
        // Order: local tombs first, then the new ones from Drive.
        TombCase{"KeepsOrder",
                 {},
                 {"y", "x"},
                 {},
                 {},
                 {"y", "x"},
                 {"z"},
                 {},
                 {},
                 {"y", "x"},
                 {"z", "y", "x"},
                 {},
                 {"z"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocDedupe, OldestKeptUndatedLastTiesById) {
  struct Row {
    const char* name;
    QList<sync_policy::DedupeCandidate> candidates;
    QString keep;
    QStringList drop;
  };
  const Row rows[] = {
      {"oldest", {{"2026-03", "f3"}, {"2026-01", "f1"}, {"2026-02", "f2"}}, "f1", {"f2", "f3"}},
      {"undated never kept over dated", {{"", "a"}, {"2026-05", "z"}}, "z", {"a"}},
      {"equal times by id", {{"2026-01", "f9"}, {"2026-01", "f10"}}, "f10", {"f9"}},
      {"one", {{"", "only"}}, "only", {}},
  };
  for (const Row& row : rows) {
    const auto plan = sync_policy::planDocDedupe(row.candidates);
    EXPECT_EQ(plan.keep, row.keep) << row.name;
    EXPECT_EQ(plan.drop, row.drop) << row.name;
  }
}

TEST(PullWaves, FoldersAndUnknownFirstUnchangedAndRebaseliningSkipped) {
  OrderedMap<QString, sync_policy::RemoteDoc> remote;
  remote.set("note-changed", {QStringLiteral("note"), "t2"});
  remote.set("folder-new", {QStringLiteral("folder"), "t1"});
  remote.set("note-same", {QStringLiteral("note"), "t1"});
  remote.set("unknown", {std::nullopt, "t1"});
  remote.set("same-but-missing", {QStringLiteral("tasklist"), "t1"});
  remote.set("rebasing", {QStringLiteral("note"), "t9"});
  OrderedMap<QString, QString> stamps;
  stamps.set("note-changed", "t1");
  stamps.set("note-same", "t1");
  stamps.set("same-but-missing", "t1");
  const auto waves =
      sync_policy::planPullWaves(remote, {"note-changed", "note-same", "rebasing"}, stamps, {"rebasing"});
  EXPECT_EQ(waves.first, (QStringList{"folder-new", "unknown"}));
  EXPECT_EQ(waves.second, (QStringList{"note-changed", "same-but-missing"}));
}

}  // namespace
