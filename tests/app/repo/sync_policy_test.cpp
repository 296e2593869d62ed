/*
 * Checks the rules that decide what is deleted for good and when. The first group follows a
 * folder's descendants and spares what the trash or a surviving folder still holds. The second
 * compares trash times with a cutoff, and the third chooses the number of days between a synced
 * setting and the device's own. The tables name their cases through PrintTo and the name
 * generator, so a failure shows the case and not raw bytes.
 */
#include "repo/sync_policy.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

#include "qt_printers.h"

namespace {

using Folders = QHash<QString, QStringList>;

// One small document tree: folders maps a folder to the ids it lists, id is the document being
// deleted, and doomed is the expected result, in any order.
struct DoomedCase {
  const char* name;
  Folders folders;
  QStringList otherIds;  // documents that are not folders
  QStringList trashed;
  QString id;
  QStringList doomed;
};

void PrintTo(const DoomedCase& c, std::ostream* out) { *out << c.name; }

// Gathers the known ids from the folder keys and otherIds, but not from the child lists. A child
// named only in a list, such as "ghost", therefore stays unknown, which ChildTheCoreLacks relies
// on.
QSet<QString> allIdsOf(const DoomedCase& c) {
  QSet<QString> ids(c.otherIds.begin(), c.otherIds.end());
  for (auto it = c.folders.cbegin(); it != c.folders.cend(); ++it) ids.insert(it.key());
  return ids;
}

class DeleteForeverDoomedTest : public ::testing::TestWithParam<DoomedCase> {};

TEST_P(DeleteForeverDoomedTest, Doomed) {
  const DoomedCase& c = GetParam();
  const QSet<QString> trashed(c.trashed.begin(), c.trashed.end());
  const auto doomed =
      sync_policy::deleteForeverDoomed(allIdsOf(c), c.folders, c.id, c.folders.contains(c.id), trashed);
  QStringList got = doomed.values();
  QStringList want = c.doomed;
  // Has to run before the sort: the deleted id must come first in the result, while the order of
  // the others is left open.
  EXPECT_EQ(got.first(), c.id);
  got.sort();
  want.sort();
  EXPECT_EQ(got, want);
}

// In DeepSurvivorChain, F lists G, G lists K and K lists z, while S, outside the deleted tree,
// lists K too. K survives through S and keeps z, but nothing outside lists G, so F and G go. In
// CycleBelowId, G and H list each other, yet both are below F, so neither can save the other and
// the whole cycle goes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteForeverDoomedTest,
    ::testing::Values(
        // A note goes alone, however many folders list it.
        DoomedCase{"NoteListedTwice", {{"f", {"n"}}, {"g", {"n"}}}, {"n"}, {}, "n", {"n"}},
        DoomedCase{"FolderTakesDescendants",
                   {{"F", {"a", "G"}}, {"G", {"b"}}},
                   {"a", "b"},
                   {},
                   "F",
                   {"F", "a", "G", "b"}},
        // Trashed on its own: stays in the trash with its children.
        DoomedCase{
            "TrashedDescendantStays", {{"F", {"a", "T"}}, {"T", {"c"}}}, {"a", "c"}, {"T"}, "F", {"F", "a"}},
        DoomedCase{
            "ChildOfTrashedFolderSurvivesThere", {{"F", {"T", "c"}}, {"T", {"c"}}}, {"c"}, {"T"}, "F", {"F"}},
        // Listed by a folder elsewhere: survives, and so do its children.
        DoomedCase{"ListedElsewhereSurvivesWithChildren",
                   {{"F", {"a", "G"}}, {"G", {"b"}}, {"S", {"G"}}},
                   {"a", "b"},
                   {},
                   "F",
                   {"F", "a"}},
        // G survives through S, then p survives through G: the repetition.
        DoomedCase{"SparedFolderSparesItsOtherChildren",
                   {{"F", {"G", "p"}}, {"G", {"q", "p"}}, {"S", {"G"}}},
                   {"p", "q"},
                   {},
                   "F",
                   {"F"}},
        DoomedCase{"DeepSurvivorChain",
                   {{"F", {"G"}}, {"G", {"K"}}, {"K", {"z"}}, {"S", {"K"}}},
                   {"z"},
                   {},
                   "F",
                   {"F", "G"}},
        // A folder elsewhere listing the deleted folder itself keeps nothing.
        DoomedCase{"SurvivorListingIdKeepsNothing", {{"F", {"a"}}, {"S", {"F"}}}, {"a"}, {}, "F", {"F", "a"}},
        DoomedCase{"SelfListingFolder", {{"F", {"F", "a"}}}, {"a"}, {}, "F", {"F", "a"}},
        DoomedCase{"CycleThroughId", {{"F", {"G"}}, {"G", {"F", "x"}}}, {"x"}, {}, "F", {"F", "G", "x"}},
        DoomedCase{"CycleBelowId",
                   {{"F", {"G"}}, {"G", {"H"}}, {"H", {"G", "y"}}},
                   {"y"},
                   {},
                   "F",
                   {"F", "G", "H", "y"}},
        DoomedCase{"ChildTheCoreLacks", {{"F", {"ghost", "a"}}}, {"a"}, {}, "F", {"F", "a"}},
        DoomedCase{"EmptyFolder", {{"F", {}}}, {}, {}, "F", {"F"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each folder i lists i + 1, and the last id is a plain document, so the result holds 100,001 ids.
// A walk that called itself for each level would need about that many stack frames; keep the
// implementation iterative.
TEST(DeleteForeverDoomed, DeepChainOfFoldersDoesNotExhaustTheStack) {
  Folders folders;
  QSet<QString> all;
  constexpr int kDepth = 100'000;
  for (int i = 0; i < kDepth; ++i) {
    folders.insert(QString::number(i), {QString::number(i + 1)});
    all.insert(QString::number(i));
  }
  all.insert(QString::number(kDepth));
  const auto doomed = sync_policy::deleteForeverDoomed(all, folders, "0", true, {});
  EXPECT_EQ(doomed.size(), kDepth + 1);
}

constexpr qint64 kNow = 1'767'225'600'000;
constexpr qint64 kDay = sync_policy::kDayMs;

// One document in the trash, with the retention in days and its trash time in milliseconds. A
// trash time of 0 counts as unknown and is never purged.
struct PurgeCase {
  const char* name;
  qint64 days;
  qint64 trashedAt;
  bool purged;
};

void PrintTo(const PurgeCase& c, std::ostream* out) { *out << c.name; }

class AutoPurgeCandidatesTest : public ::testing::TestWithParam<PurgeCase> {};

TEST_P(AutoPurgeCandidatesTest, Purged) {
  const PurgeCase& c = GetParam();
  OrderedMap<QString, qint64> trashed;
  trashed.set("doc", c.trashedAt);
  EXPECT_EQ(sync_policy::autoPurgeCandidates(kNow, c.days, trashed).contains("doc"), c.purged);
}

// The limit is inclusive: at 30 days a document trashed exactly 30 days ago goes, and one trashed
// a millisecond later stays. Taken literally, -5 days would move the cutoff five days ahead and
// purge a document stamped tomorrow; counted as zero, it stays. The largest qint64 times the
// milliseconds of a day doesn't fit in a qint64, so the days can't simply be multiplied. That case
// uses trash time 1 because 0 would be kept by the other rule.
INSTANTIATE_TEST_SUITE_P(Cases, AutoPurgeCandidatesTest,
                         ::testing::Values(PurgeCase{"ExactlyOldEnough", 30, kNow - 30 * kDay, true},
                                           PurgeCase{"OneMsTooYoung", 30, kNow - 30 * kDay + 1, false},
                                           PurgeCase{"TrashTimeZeroNever", 30, 0, false},
                                           PurgeCase{"TrashTimeZeroNeverEvenAtZeroDays", 0, 0, false},
                                           PurgeCase{"ZeroDaysPurgesAtOnce", 0, kNow, true},
                                           // Trashed on a device whose clock runs ahead.
                                           PurgeCase{"ZeroDaysKeepsFutureTrashTime", 0, kNow + kDay, false},
                                           PurgeCase{"NegativeDaysCountAsZero", -5, kNow + kDay, false},
                                           PurgeCase{"HugeDaysNeverOverflow",
                                                     std::numeric_limits<qint64>::max(), 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "young" is left out from the middle, and "c" still comes before "a", so the result isn't sorted
// by id.
TEST(AutoPurgeCandidates, KeepsTheGivenOrder) {
  OrderedMap<QString, qint64> trashed;
  trashed.set("c", 5);
  trashed.set("young", kNow);
  trashed.set("a", 7);
  EXPECT_EQ(sync_policy::autoPurgeCandidates(kNow, 1, trashed), (QStringList{"c", "a"}));
}

// device is the device's own setting and want the expected days. An empty value in either means
// that nothing is purged by age.
struct RetentionCase {
  const char* name;
  std::optional<QString> syncedJson;  // none: the entry lacks "r"
  std::optional<qint64> device;
  std::optional<qint64> want;
};

void PrintTo(const RetentionCase& c, std::ostream* out) { *out << c.name; }

class TrashRetentionDaysTest : public ::testing::TestWithParam<RetentionCase> {};

TEST_P(TrashRetentionDaysTest, Days) {
  const RetentionCase& c = GetParam();
  std::optional<stored_json::Value> synced;
  if (c.syncedJson) synced = stored_json::parse(*c.syncedJson);
  // Text that fails to parse would reach the policy as a null pointer and silently test the absent
  // case instead, so the test stops here.
  ASSERT_EQ(bool(synced), bool(c.syncedJson));
  // A null pointer means the synced entry is absent. That differs from a parsed JSON null, which
  // is a real value and switches purging off.
  EXPECT_EQ(sync_policy::trashRetentionDays(synced ? &*synced : nullptr, c.device), c.want);
}

// An absent or unusable synced value falls back to the device's days, while "off" and null
// override them: with 30 on the device, absent gives 30 and null gives none. The text must match
// exactly, so "OFF" counts as unusable. Fractions are cut, 2.9 to 2, and 1e300, far beyond the
// range of qint64, is clamped to the maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrashRetentionDaysTest,
    ::testing::Values(RetentionCase{"AbsentUsesDevice", std::nullopt, 30, 30},
                      RetentionCase{"AbsentUsesDeviceOff", std::nullopt, std::nullopt, std::nullopt},
                      RetentionCase{"Off", "\"off\"", 30, std::nullopt},
                      RetentionCase{"NullNeverPurges", "null", 30, std::nullopt},
                      RetentionCase{"Number", "14", 30, 14}, RetentionCase{"IntegerPart", "2.9", 30, 2},
                      RetentionCase{"Zero", "0", 30, 0},
                      // A bad synced value must not empty the trash.
                      RetentionCase{"NegativeUsesDevice", "-3", 30, 30},
                      RetentionCase{"NumericTextUsesDevice", "\"14\"", 30, 30},
                      RetentionCase{"OtherTextUsesDevice", "\"OFF\"", 30, 30},
                      RetentionCase{"BoolUsesDevice", "true", 7, 7},
                      RetentionCase{"ObjectUsesDevice", "{\"d\":1}", 7, 7},
                      RetentionCase{"HugeIsClamped", "1e300", 30, sync_policy::kMaxRetentionDays}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
