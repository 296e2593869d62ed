/*
 * Pins down the text and byte forms that backups are kept in, and the rules that pick which
 * backups to prune, which blobs to delete and which documents to restore. The tests work on plain
 * values, with no store or Drive behind them. Some write a value and read it back, while others
 * feed in literal text, so that neither the written form nor the lenient reading of odd input can
 * drift unnoticed. Counts in a file name, keys in a manifest and entries in an index are separate
 * forms, and each has its own tests.
 */
#include <gtest/gtest.h>

#include "backup/backup_format.h"
#include "backup/backup_policy.h"
#include "qt_printers.h"

namespace {

using sync_policy::BackupNameInfo;

TEST(BackupNameTest, NamesCarryTheirCountsAndReadBack) {
  const QDateTime at(QDate(2027, 1, 4), QTime(9, 5, 3));
  struct Row {
    const char* why;
    qsizetype media;
    qsizetype missing;
    QString name;
    BackupNameInfo info;
  };
  // The number after f counts the media held and the number after m those missing, so f5m2 reads
  // as 5 and 2. With nothing missing the m group is left out, and the reader must take its absence
  // as 0.
  const Row rows[] = {
      {"nothing missing", 5, 0, "backup-20270104T090503~auto~12~f5.json", {12, 5, 0, "auto"}},
      {"two media missing", 5, 2, "backup-20270104T090503~auto~12~f5m2.json", {12, 5, 2, "auto"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const QString name = backup_format::manifestName(at, QStringLiteral("auto"), 12, row.media, row.missing);
    EXPECT_EQ(name, row.name);
    EXPECT_EQ(sync_policy::backupNameInfo(name), row.info);
  }
}

TEST(BackupNameTest, NamesOfOtherFormsReadWithTheDefaults) {
  struct Row {
    const char* why;
    QString name;
    BackupNameInfo info;
  };
  // An unknown media count reads as nullopt, which differs from f0, a known count of none. The
  // last part must match to its end: f5x gives no count at all rather than 5. The parts are read
  // independently, so "many" becomes 0 documents while f1 beside it still gives 1. The .json
  // ending may be absent.
  const Row rows[] = {
      {"no tilde at all", "backup-20260101T000000.json", {0, std::nullopt, 0, "manual"}},
      {"three parts: no files count", "backup-x~first~7.json", {7, std::nullopt, 0, "first"}},
      {"text after the digits", "backup-x~auto~3~f5x.json", {3, std::nullopt, 0, "auto"}},
      {"text after the m group", "backup-x~auto~3~f5m2b.json", {3, std::nullopt, 0, "auto"}},
      {"f and digits alone", "backup-x~update~3~f0", {3, 0, 0, "update"}},
      {"a count that is no number", "backup-x~auto~many~f1.json", {0, 1, 0, "auto"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(sync_policy::backupNameInfo(row.name), row.info);
  }
}

TEST(BackupNameTest, StampsPadEverythingButTheYear) {
  EXPECT_EQ(backup_format::stamp(QDateTime(QDate(2026, 1, 9), QTime(9, 5, 3))), "20260109T090503");
  // The year is written as it is, so 987 gives a stamp of 14 characters where 2026 gives 15.
  // Month, day and time still take two digits each.
  EXPECT_EQ(backup_format::stamp(QDateTime(QDate(987, 12, 31), QTime(23, 59, 59))), "9871231T235959");
}

TEST(BackupEntryTest, EntriesRoundTripAndReadLeniently) {
  BackupEntry folder;
  folder.id = "f1";
  folder.title = "Trips";
  folder.kind = "folder";
  folder.updatedMs = 12.5;
  const QString written = folder.toJson();
  // The id is not part of the text, because the manifest's index uses it as the key; fromJson
  // therefore takes it as an argument. Empty children, zero counts and an empty summary are left
  // out too, while u is written even when it is 0.
  EXPECT_EQ(written, R"({"t":"Trips","k":"folder","u":12.5})");
  const auto parsed = stored_json::parse(written);
  ASSERT_TRUE(parsed && parsed->asObject());
  EXPECT_EQ(BackupEntry::fromJson("f1", *parsed->asObject()), folder);

  BackupEntry list;
  list.id = "l1";
  list.kind = "tasklist";
  list.children = {"a", "b"};
  list.open = 2;
  list.total = 5;
  list.summary = "Milk · Eggs";
  EXPECT_EQ(list.toJson(),
            R"({"t":"Untitled","k":"tasklist","c":["a","b"],"n":2,"of":5,"s":"Milk · Eggs","u":0})");

  const auto empty = stored_json::parse(QStringLiteral("{}"));
  BackupEntry defaults;
  defaults.id = "x";
  EXPECT_EQ(BackupEntry::fromJson("x", *empty->asObject()), defaults);

  // A field of the wrong type falls back to its default without spoiling the entry. In the
  // children only the number 4 is dropped, 2.9 is cut to 2, and the string "7" is not converted,
  // so the total stays 0.
  const auto odd =
      stored_json::parse(QStringLiteral(R"({"t":3,"c":["a",4,"b"],"n":2.9,"of":"7","u":"late"})"));
  const BackupEntry read = BackupEntry::fromJson("y", *odd->asObject());
  EXPECT_EQ(read.title, "Untitled");
  EXPECT_EQ(read.children, QStringList({"a", "b"}));
  EXPECT_EQ(read.open, 2);
  EXPECT_EQ(read.total, 0);
  EXPECT_EQ(read.updatedMs, 0);
}

TEST(BackupManifestTest, VersionDecidesWhetherDocsAreKeysOrBytes) {
  const QByteArray bytes("\x01\x02\x03", 3);
  const QString text = QString::fromLatin1(bytes.toBase64());
  // Below version 3 the docs hold base64 of the document itself. Values that are not strings, here
  // 7 and null, are dropped and their neighbours kept.
  const auto v2 = backup_format::readManifest(
      QStringLiteral(R"({"v":2,"docs":{"a":"%1","b":7},"media":{"m":"s00","n":null}})").arg(text).toUtf8());
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->docBytes.keys(), QStringList{"a"});
  EXPECT_EQ(*v2->docBytes.find("a"), bytes);
  EXPECT_TRUE(v2->docKeys.isEmpty());
  EXPECT_EQ(v2->media.keys(), QStringList{"m"});

  // The same text under version 3 is taken as a key and left undecoded, so reading the version
  // wrongly would turn documents into keys or the reverse. The time 17.9 is cut to 17.
  const auto v3 = backup_format::readManifest(
      QStringLiteral(R"({"v":3,"at":17.9,"docs":{"a":"%1"}})").arg(text).toUtf8());
  ASSERT_TRUE(v3);
  EXPECT_EQ(*v3->docKeys.find("a"), text);
  EXPECT_TRUE(v3->docBytes.isEmpty());
  EXPECT_EQ(v3->atMs, 17);
  EXPECT_TRUE(v3->index.isEmpty());

  // Without a version the manifest reads as version 1, whose docs are bytes: AQID decodes to 1, 2,
  // 3.
  const auto noVersion = backup_format::readManifest(QByteArray(R"({"docs":{"a":"AQID"}})"));
  ASSERT_TRUE(noVersion);
  EXPECT_EQ(noVersion->version, 1);
  EXPECT_EQ(*noVersion->docBytes.find("a"), bytes);

  // Text that is not a JSON object gives no manifest at all, which a caller can tell from an empty
  // one.
  EXPECT_FALSE(backup_format::readManifest("[1,2]"));
  EXPECT_FALSE(backup_format::readManifest("not json"));
}

TEST(BackupManifestTest, ManifestsAndDeviceBackupsReadBackWhatWasWritten) {
  BackupManifest manifest;
  manifest.atMs = 1'767'225'600'123;
  manifest.slug = "auto";
  // Set as b before a on purpose: documents must come out in the order they were added, not
  // sorted. The docCount of 2 in the text comes from these keys.
  manifest.docKeys.set("b", backup_format::contentKey("two"));
  manifest.docKeys.set("a", backup_format::contentKey("one"));
  BackupEntry entry;
  entry.id = "a";
  entry.summary = "hello";
  manifest.index.set("a", entry);
  manifest.media.set("img", backup_format::contentKey("png"));
  const QByteArray json = backup_format::writeManifest(manifest);
  EXPECT_TRUE(json.startsWith(R"({"v":3,"at":1767225600123,"slug":"auto","docCount":2,"docs":{"b":)"))
      << json.toStdString();
  EXPECT_FALSE(json.contains("missing"));
  const auto read = backup_format::readManifest(json);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->docIds(), QStringList({"b", "a"}));
  EXPECT_EQ(*read->index.find("a"), entry);
  EXPECT_EQ(*read->media.find("img"), backup_format::contentKey("png"));

  // Maps the absent media file to the document that uses it. The field appears only when it has
  // entries, as the check for "missing" above shows.
  manifest.missing.set("gone", "a");
  EXPECT_TRUE(backup_format::writeManifest(manifest).endsWith(R"("missing":{"gone":"a"}})"));

  BackupManifest device;
  device.atMs = 5;
  device.slug = "manual";
  // The length is given because the bytes start with a zero, where a plain C string would end.
  // Both bytes must survive the base64 round trip.
  device.docBytes.set("a", QByteArray("\0\xff", 2));
  const auto back = backup_format::readManifest(backup_format::writeDeviceBackup(device));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version, 1);
  EXPECT_EQ(*back->docBytes.find("a"), QByteArray("\0\xff", 2));
}

TEST(BackupManifestTest, KeysMatchOnlyTheirOwnBytes) {
  const QString key = backup_format::contentKey("abc");
  // An s followed by the SHA-256 of the bytes in hex, 65 characters in all. A change to this form
  // would orphan the blobs already named by it.
  EXPECT_EQ(key, "sba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(backup_format::matchesKey("abc", key));
  EXPECT_FALSE(backup_format::matchesKey("abd", key));
}

TEST(DeviceBackupListTest, ListsReadNewestFirstAndMalformedOnesReadEmpty) {
  // The 7 is skipped without losing its neighbours. The later time, 20, comes first in the result,
  // and a record without a slug counts as manual.
  const QString list =
      R"([{"key":"lbk-1","at":10,"docCount":3,"fp":"x","size":9},7,{"key":"lbk-2","at":20,"slug":"auto"}])";
  const QList<DeviceBackupRecord> records = backup_format::readDeviceList(list);
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].key, "lbk-2");
  EXPECT_EQ(records[0].slug, "auto");
  EXPECT_EQ(records[1].fileId(), "local:lbk-1");
  EXPECT_EQ(records[1].slug, "manual");
  EXPECT_EQ(records[1].docCount, 3);
  EXPECT_EQ(backup_format::readDeviceList(backup_format::writeDeviceList(records)), records);

  // In turn: an object where the array should be, a record without a time, a key that is not a
  // string, and text that is not JSON.
  for (const char* malformed :
       {R"({"key":"a","at":1})", R"([{"key":"a"}])", R"([{"key":4,"at":1}])", "nope"}) {
    SCOPED_TRACE(malformed);
    EXPECT_TRUE(backup_format::readDeviceList(QString::fromUtf8(malformed)).isEmpty());
  }
}

TEST(BackupPolicyTest, RetentionKeepsTheNewestAutomaticBackupsAndEveryManualOne) {
  QList<std::pair<QString, QString>> backups;
  for (int i = 0; i < 9; ++i)
    backups.append({QStringLiteral("a%1").arg(i), QStringLiteral("backup-x~auto~1~f0.json")});
  for (int i = 0; i < 3; ++i)
    backups.append({QStringLiteral("m%1").arg(i), QStringLiteral("backup-x~manual~1~f0.json")});
  backups.insert(4, {QStringLiteral("old"), QStringLiteral("backup-20250101T000000.json")});
  backups.insert(2, {QStringLiteral("first"), QStringLiteral("backup-x~first~1~f2.json")});
  // The list runs newest first. The "first" backup counts as automatic and "old", which has no
  // slug, as manual, so the seven kept are a0, a1, first, a2, a3, a4 and a5.
  EXPECT_EQ(sync_policy::backupsToPrune(backups, 7), QStringList({"a6", "a7", "a8"}));
  // Zero means no limit, not that nothing is kept.
  EXPECT_TRUE(sync_policy::backupsToPrune(backups, 0).isEmpty());
  // The automatic ones number exactly ten, a0 to a8 and "first", so none is over the limit.
  EXPECT_TRUE(sync_policy::backupsToPrune(backups, 10).isEmpty());
}

TEST(BackupPolicyTest, BlobsAreDeletedOnlyWhenUnusedAndOlderThanTheCutOff) {
  const qint64 cutoff = 1'000'000;
  OrderedMap<QString, std::optional<qint64>> created;
  created.set("old", cutoff - 60'000);    // 61 minutes before now: deleted
  created.set("young", cutoff + 60'000);  // 59 minutes: kept
  created.set("unknown", std::nullopt);   // age unknown: kept
  created.set("used", cutoff - 10'000'000);
  // Zero is a real creation time, long past, and must not be taken for an unknown age.
  created.set("older", 0);
  EXPECT_EQ(sync_policy::backupFilesToDelete(created, {"used"}, cutoff), QStringList({"old", "older"}));
}

TEST(BackupPolicyTest, RestorePlansSkipSharedDocumentsAndUntombTheRest) {
  OrderedSet<QString> tombs;
  // "s" has a tomb but is shared too. Being shared wins: it is skipped and its tomb stays, so only
  // "c" is untombed.
  tombs.insert("c");
  tombs.insert("s");
  const auto plan = sync_policy::planBackupRestore(
      {"a", "s", "c", "b"}, [](const QString& id) { return id == "s"; }, tombs);
  EXPECT_EQ(plan.restore, QStringList({"a", "c", "b"}));
  EXPECT_EQ(plan.skip, QStringList{"s"});
  EXPECT_EQ(plan.unTomb, QStringList{"c"});
}

TEST(BackupFormatTest, OneLineJoinsWhitespaceRuns) {
  // Leading and trailing whitespace goes altogether, and a run of any length inside becomes one
  // space.
  EXPECT_EQ(backup_format::oneLine(" a\n\tb   c \r\n"), "a b c");
  EXPECT_EQ(backup_format::oneLine(""), "");
}

}  // namespace
