/*
 * Checks the pure decisions of media clean-up on literal input: which copies and files may be
 * deleted, which digit runs count as cores, and how removal marks are merged and applied. The time
 * is passed in as a constant, so the age limits don't depend on the clock of the machine. The
 * cores collected from document text are the kind of set that the check for unused files takes as
 * its mentioned ids.
 */
#include "repo/sync_policy_media.h"

#include <gtest/gtest.h>

namespace {

using namespace sync_policy;

constexpr qint64 kHour = 3'600'000;
constexpr qint64 kMediaNow = 1'767'225'600'000;

// With A as the queued owner, fa goes because A is queued, fc because C is tombstoned, and fb
// stays because B is neither. Only fe depends on holdsAll: a copy without an owner could belong to
// a document that isn't here yet.
TEST(MediaCopiesToDeleteTest, OnlyCopiesNoLivingDocumentOwnsGo) {
  const auto tombstoned = [](const QString& doc) { return doc == u"C"; };
  const QList<MediaCopy> copies{{"fa", QStringLiteral("A")},
                                {"fb", QStringLiteral("B")},
                                {"fc", QStringLiteral("C")},
                                {"fe", QString()}};
  struct Row {
    const char* why;
    bool holdsAll;
    QStringList deleted;
    bool keep;
  };
  const Row rows[] = {
      {"every document is here: the ownerless copy goes too", true, {"fa", "fc", "fe"}, false},
      {"some documents may be missing: the ownerless copy stays and so does the entry",
       false,
       {"fa", "fc"},
       true},
  };
  for (const Row& row : rows) {
    const auto verdict = mediaCopiesToDelete(copies, tombstoned, row.holdsAll, QStringLiteral("A"));
    EXPECT_EQ(verdict.deleteIds, row.deleted) << row.why;
    EXPECT_EQ(verdict.keepQueued, row.keep) << row.why;
  }
  const auto unowned = mediaCopiesToDelete({{"fb", QStringLiteral("B")}}, tombstoned, true, std::nullopt);
  EXPECT_TRUE(unowned.deleteIds.isEmpty()) << "a living owner keeps its copy even without a queued owner";
}

TEST(MentionedCoresTest, CoresAreFoundAloneAndInsideLongerRuns) {
  QSet<QString> cores;
  addMentionedCores(QLatin1StringView("see 1767225600000 and x123456789012y and 99176722560000011"), cores);
  EXPECT_TRUE(cores.contains("1767225600000")) << "a run of 13";
  EXPECT_FALSE(cores.contains("123456789012")) << "12 digits are no core";
  EXPECT_TRUE(cores.contains("99176722560000011")) << "the whole longer run";
  EXPECT_TRUE(cores.contains("1767225600000")) << "a 13-digit core inside it";
  EXPECT_TRUE(cores.contains("9176722560000011")) << "16 digits inside a 17-digit run";
  QSet<QString> huge;
  // Taking every run of 13 or more digits out of 41 sevens would give 29 different strings, one
  // for each length from 13 to 41. A size of 1 shows that only the whole run was added.
  addMentionedCores(QLatin1StringView(QByteArray(41, '7')), huge);
  EXPECT_EQ(huge.size(), 1) << "runs beyond 40 digits count only whole";
}

// A file goes only when no reason to keep it applies. The rows after the age cases use 50 hours,
// past the limit of 48, so age can't be what keeps those files. Mentions match by core alone:
// rec-1767225600002 stays because 1767225600002 is mentioned, whatever its prefix.
TEST(UnusedMediaFilesTest, OnlyOldUnmentionedUnprotectedFilesWithACoreGo) {
  const QString fresh = QStringLiteral("img-1767225600001.png");
  struct Row {
    const char* why;
    MediaCandidate candidate;
    bool unused;
  };
  const QSet<QString> mentioned{"1767225600002"};
  const QSet<QString> protectedIds{"img-1767225600003"};
  const QSet<QString> inUse{"img-1767225600004"};
  const Row rows[] = {
      {"48 hours old and referenced by nothing", {kMediaNow - 48 * kHour, "img-1767225600000"}, true},
      {"47 hours old", {kMediaNow - 47 * kHour, "img-1767225600000"}, false},
      {"no creation time", {std::nullopt, "img-1767225600000"}, false},
      {"its core is mentioned in some document", {kMediaNow - 50 * kHour, "rec-1767225600002"}, false},
      {"protected (pending, journaled, queued or in a session)",
       {kMediaNow - 50 * kHour, "img-1767225600003"},
       false},
      {"in use", {kMediaNow - 50 * kHour, "img-1767225600004"}, false},
      {"no run of 13 digits", {kMediaNow - 50 * kHour, "logo-123.png"}, false},
  };
  for (const Row& row : rows) {
    // Each call gets a single candidate, so a result of size 1 is the verdict on that row.
    const QStringList unused = unusedMediaFiles({row.candidate}, mentioned, kMediaNow, protectedIds, inUse);
    EXPECT_EQ(unused.size() == 1, row.unused) << row.why;
  }
}

TEST(RemovedMarksTest, MergingKeepsEarlierTimesAndDropsMarksOf120Days) {
  constexpr qint64 kDay = 86'400'000;
  RemovedMarks marks;
  marks.set("old", kMediaNow - 121 * kDay);
  marks.set("kept", kMediaNow - 5 * kDay);
  // The merge returns a value only if something changed. Here "old" is dropped at 121 days and
  // "new" is added after "kept" with the current time.
  const auto merged = mergeRemovedMarks(marks, {"kept", "new"}, kMediaNow);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->keys(), QStringList({"kept", "new"}));
  EXPECT_EQ(*merged->find("kept"), kMediaNow - 5 * kDay) << "an id already marked keeps its time";
  EXPECT_EQ(*merged->find("new"), kMediaNow);
  EXPECT_FALSE(mergeRemovedMarks(*merged, {"kept"}, kMediaNow)) << "nothing changed";
}

TEST(RemovedMarksTest, UnappliedMarksAreDeletedOrHealed) {
  RemovedMarks marks;
  marks.set("gone", kMediaNow);
  marks.set("back", kMediaNow);
  marks.set("done", kMediaNow);
  // The second argument holds marks already applied, the third ids that are present. "done" is in
  // both and appears in neither result, so having been applied wins over being present.
  const auto apply = removedMarksToApply(marks, {"done"}, {"back", "done"});
  EXPECT_EQ(apply.deleteIds, QStringList({"gone"}));
  EXPECT_EQ(apply.healIds, QStringList({"back"}));
}

}  // namespace
