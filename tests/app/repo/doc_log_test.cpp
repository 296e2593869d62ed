// The framing of a document's log: a reader takes every record up to the
// first one that a crash cut short or that was damaged, and nothing after it.
#include <gtest/gtest.h>

#include "repo/doc_log.h"

namespace {

// The second update is longer than 65,535 bytes, so a length stored in two bytes could not
// describe it.
const QList<QByteArray> kUpdates = {"first update", QByteArray(70'000, 'x'), "third"};

// One header, then the records back to back with nothing between them.
QByteArray logOf(const QList<QByteArray>& updates) {
  QByteArray log = doc_log::header();
  for (const QByteArray& update : updates) log += doc_log::record(update);
  return log;
}

TEST(DocLogTest, ReadsEveryRecordUpToTheFirstDamagedOne) {
  const QByteArray log = logOf(kUpdates);
  // The size of a log with only the first two updates is the offset at which the third record
  // begins.
  const qsizetype lastRecord = logOf(kUpdates.mid(0, 2)).size();
  struct Case {
    const char* what;
    QByteArray bytes;
    qsizetype updates;
    bool whole;
  };
  QByteArray flipped = log;
  // Offset 6 lies behind the record's four length bytes, so the length still reads correctly and
  // the change must be noticed by other means.
  flipped[lastRecord + 6] = char(flipped[lastRecord + 6] ^ 0x20);
  QByteArray flippedFirst = log;
  flippedFirst[doc_log::header().size() + 5] ^= 1;
  // Read with the lowest byte first, the length is 2,147,483,647, while only four bytes follow.
  // The record counts as cut short and the one before it is kept.
  QByteArray hugeLength = logOf(kUpdates.mid(0, 1)) + QByteArray("\xff\xff\xff\x7f", 4) + "rest";
  const Case cases[] = {
      {"intact", log, 3, true},
      {"the header alone", doc_log::header(), 0, true},
      {"cut inside the last record", log.chopped(10), 2, false},
      {"cut inside the last record's length", log.left(lastRecord + 2), 2, false},
      {"a byte of the last record changed", flipped, 2, false},
      {"a byte of the first record changed", flippedFirst, 0, false},
      {"a record announcing 2 GiB", hugeLength, 1, false},
      {"bytes after the records", log + "junk", 3, false},
      {"no header", log.mid(doc_log::header().size()), 0, false},
      {"empty", QByteArray(), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const doc_log::Read read = doc_log::read(c.bytes);
    EXPECT_EQ(read.updates, kUpdates.mid(0, c.updates));
    // Whole means that the bytes end exactly after a good record or the header. Trailing junk
    // therefore keeps all three updates but is not whole, and empty input is not whole either.
    EXPECT_EQ(read.whole, c.whole);
  }
}

}  // namespace
