// The start-up index's digest of stored bytes and its file.
#include "repo/start_index.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Fixed expected values tie the digest to XXH64 itself; a hash that only agreed with itself would
// pass the other tests here. The last input, at 39 bytes, is the only one long enough for the
// hash's 32-byte block step.
TEST(StartIndexDigest, IsXxHash64OfTheBytes) {
  const std::vector<std::pair<QByteArray, quint64>> cases = {
      {"", 0xEF46DB3751D8E999ULL},
      {"a", 0xD24EC4F1A98C6E5BULL},
      {"abc", 0x44BC2CF5AD770999ULL},
      {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ULL},
  };
  for (const auto& [bytes, digest] : cases) EXPECT_EQ(start_index::digestOf(bytes), digest) << bytes.data();
}

TEST(StartIndexDigest, EveryByteOfEveryLengthCounts) {
  // Lengths 1 to 31 use only the hash's tail steps, 32 to 63 add one whole block before each
  // possible tail, and 64 to 80 reach a second block.
  for (int size = 1; size <= 80; ++size) {
    QByteArray bytes(size, '\0');
    // 37 is odd, so no two of these at most 80 bytes are equal: size 3 gives 3, 40 and 77.
    for (int n = 0; n < size; ++n) bytes[n] = char(n * 37 + size);
    const quint64 whole = start_index::digestOf(bytes);
    for (int n = 0; n < size; ++n) {
      QByteArray flipped = bytes;
      flipped[n] = char(flipped[n] ^ 0x10);
      EXPECT_NE(start_index::digestOf(flipped), whole) << "size " << size << ", byte " << n;
    }
    // The added byte is zero, so a check that took missing bytes for zeros would wrongly match
    // here.
    EXPECT_FALSE(start_index::describes(start_index::entryOf(bytes, "s"), bytes + '\0'));
    EXPECT_TRUE(start_index::describes(start_index::entryOf(bytes, "s"), bytes));
  }
}

// Covers an id with non-ASCII letters, a slash, a colon and spaces, 5000 stored bytes, and an
// empty summary. The first log test replaces n1 and removes the last entry by these ids.
start_index::Entries sampleEntries() {
  return {{QStringLiteral("n1"), start_index::entryOf("one", "summary one")},
          {QStringLiteral("ünïcode/id:with spaces"), start_index::entryOf(QByteArray(5000, 'x'), "s")},
          {QStringLiteral("empty summary"), start_index::entryOf("three", {})}};
}

const QByteArray kIndexKey(32, 'k');

TEST(StartIndexFile, ReadsBackWhatItWroteUnderTheSameKey) {
  for (const start_index::Entries& entries : {sampleEntries(), start_index::Entries{}}) {
    EXPECT_EQ(start_index::decode(start_index::encode(entries, kIndexKey), kIndexKey), entries);
  }
}

// A refused file gives an empty result, not an error. The cases are made from entries that are not
// empty, so a file wrongly accepted shows.
TEST(StartIndexFile, AnyOtherFileReadsAsNoEntries) {
  const QByteArray good = start_index::encode(sampleEntries(), kIndexKey);
  QByteArray flipped = good;
  flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 1);
  QByteArray olderFormat = good;
  olderFormat.replace("qen-start-index 1", "qen-start-index 0");
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"empty", {}},
      {"garbage", QByteArray(300, '\x7f')},
      {"its first half", good.left(good.size() / 2)},
      {"all but its last byte", good.chopped(1)},
      {"one byte more", good + 'x'},
      {"one bit changed", flipped},
      {"another format's mark", olderFormat},
      {"made with another key", start_index::encode(sampleEntries(), QByteArray(32, 'j'))},
      {"its mark only", good.left(18)},
  };
  for (const auto& [name, file] : cases) EXPECT_TRUE(start_index::decode(file, kIndexKey).isEmpty()) << name;
}

// A log adds its records, in order, to the file it follows.
TEST(StartIndexLog, AppliesItsRecordsInOrderOverTheFileItFollows) {
  const QByteArray file = start_index::encode(sampleEntries(), kIndexKey);
  const start_index::Entry changed = start_index::entryOf("one, changed", "summary two");
  const start_index::Entry added = start_index::entryOf("new", "summary new");
  // The header is made from the file's bytes and binds the log to them. A null entry removes its
  // id. "added" is set, removed and set again, so it stays only if records apply one by one;
  // taking all removals last would lose it.
  const QByteArray log = start_index::logHeader(file) +
                         start_index::logRecord(QStringLiteral("n1"), &changed, kIndexKey) +
                         start_index::logRecord(QStringLiteral("empty summary"), nullptr, kIndexKey) +
                         start_index::logRecord(QStringLiteral("added"), &added, kIndexKey) +
                         start_index::logRecord(QStringLiteral("added"), nullptr, kIndexKey) +
                         start_index::logRecord(QStringLiteral("added"), &added, kIndexKey);
  start_index::Entries entries = start_index::decode(file, kIndexKey);
  // The result is how many bytes of the log were used, so the full size means that no record was
  // refused.
  EXPECT_EQ(start_index::applyLog(entries, file, log, kIndexKey), log.size());
  start_index::Entries expected = sampleEntries();
  expected[QStringLiteral("n1")] = changed;
  expected.remove(QStringLiteral("empty summary"));
  expected[QStringLiteral("added")] = added;
  EXPECT_EQ(entries, expected);

  // With no file at all, as on a first start.
  start_index::Entries fromNothing;
  const QByteArray firstLog =
      start_index::logHeader({}) + start_index::logRecord(QStringLiteral("added"), &added, kIndexKey);
  // Empty bytes stand for the missing file both in the header and in this call, so the two match.
  EXPECT_EQ(start_index::applyLog(fromNothing, {}, firstLog, kIndexKey), firstLog.size());
  EXPECT_EQ(fromNothing, (start_index::Entries{{QStringLiteral("added"), added}}));
}

// A run that ends mid-write leaves a record cut short; the records before it
// still count, and nothing from it on does, not even a good record after it.
TEST(StartIndexLog, ReadsUpToItsFirstDamagedRecordAndNotALogOfAnotherFile) {
  const QByteArray file = start_index::encode(sampleEntries(), kIndexKey);
  const start_index::Entry first = start_index::entryOf("first", "summary first");
  const start_index::Entry second = start_index::entryOf("second", "summary second");
  const QByteArray head =
      start_index::logHeader(file) + start_index::logRecord(QStringLiteral("first"), &first, kIndexKey);
  const QByteArray secondRecord = start_index::logRecord(QStringLiteral("second"), &second, kIndexKey);
  QByteArray flipped = secondRecord;
  flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 1);
  QByteArray hugeLength = secondRecord;
  // A record starts with four length bytes. Changing the last of them makes the length reach past
  // the log's end, which must be noticed before that many bytes are taken.
  hugeLength[3] = char(0x7f);
  const std::vector<std::pair<const char*, QByteArray>> tails = {
      {"the next record cut short", secondRecord.chopped(1)},
      {"only the next record's length", secondRecord.left(4)},
      {"the next record with one bit changed", flipped},
      {"the next record marked with another key",
       start_index::logRecord(QStringLiteral("second"), &second, QByteArray(32, 'j'))},
      {"a length beyond the log", hugeLength},
      {"garbage", QByteArray(100, '\x7f')},
  };
  start_index::Entries expected = sampleEntries();
  expected[QStringLiteral("first")] = first;
  for (const auto& [name, tail] : tails) {
    start_index::Entries entries = sampleEntries();
    // The good record also fills the gap of a cut one: with one byte chopped, the damaged record's
    // length takes in the good one's first byte. The length then looks right, and only the check
    // made with the key can refuse the record.
    EXPECT_EQ(start_index::applyLog(entries, file, head + tail + secondRecord, kIndexKey), head.size())
        << name;
    EXPECT_EQ(entries, expected) << name;
  }

  const QByteArray otherFile = start_index::encode({}, kIndexKey);
  const std::vector<std::pair<const char*, QByteArray>> otherLogs = {
      {"none", {}},
      {"of another file", start_index::logHeader(otherFile) + secondRecord},
      {"of no file", start_index::logHeader({}) + secondRecord},
      {"its header cut short", head.left(10)},
  };
  for (const auto& [name, log] : otherLogs) {
    start_index::Entries entries = sampleEntries();
    // Zero says that not even the header counted. Two of these logs carry a record that is good
    // under this key, and it still must not be applied.
    EXPECT_EQ(start_index::applyLog(entries, file, log, kIndexKey), 0) << name;
    EXPECT_EQ(entries, sampleEntries()) << name;
  }
}

}  // namespace
