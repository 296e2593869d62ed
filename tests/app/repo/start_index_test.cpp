// The start-up index's digest of stored bytes and its file.
#include "repo/start_index.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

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
  for (int size = 1; size <= 80; ++size) {
    QByteArray bytes(size, '\0');
    for (int n = 0; n < size; ++n) bytes[n] = char(n * 37 + size);
    const quint64 whole = start_index::digestOf(bytes);
    for (int n = 0; n < size; ++n) {
      QByteArray flipped = bytes;
      flipped[n] = char(flipped[n] ^ 0x10);
      EXPECT_NE(start_index::digestOf(flipped), whole) << "size " << size << ", byte " << n;
    }
    EXPECT_FALSE(start_index::describes(start_index::entryOf(bytes, "s"), bytes + '\0'));
    EXPECT_TRUE(start_index::describes(start_index::entryOf(bytes, "s"), bytes));
  }
}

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

}  // namespace
