// Real documents: the B4 trace replayed, an update written by yrs, and the
// yrs compatibility cases.
#include <gtest/gtest.h>

#include <algorithm>

#include "b4_trace.h"
#include "lib0_encoding.h"
#include "sha256.h"
#include "test_support.h"

namespace crdt {
namespace {

using test::toHex;

// Golden digest from the data README: yjs 13.6.33, client id 1, one transaction per patch.
TEST(Dataset, b4ReplayGivesTheGoldenFullStateAndStateVector) {
  auto trace = test::loadB4Trace(test::dataDir() + "/automerge-paper.json.gz");
  QEN_SKIP_WITHOUT(trace, "automerge-paper.json.gz");
  Doc doc(1);
  for (const auto& p : trace->patches) {
    auto txn = doc.write();
    Text text = txn.text("text");
    if (p.deleted > 0) {
      ASSERT_TRUE(text.remove(txn, p.position, p.deleted));
    }
    if (!p.inserted.empty()) {
      ASSERT_TRUE(text.insert(txn, p.position, p.inserted));
    }
  }
  EXPECT_EQ(doc.read().text("text").toString(doc.read()), trace->endContent);
  Bytes update = doc.encodeStateAsUpdate();
  EXPECT_EQ(update.size(), 223414u);
  EXPECT_EQ(test::sha256Hex(update), "5b1ee44ce61e094b8afd4eeca73a8f5a7541f29bacde8710806fc6117c8c1265");
  EXPECT_EQ(toHex(doc.encodeStateVector()), "0101ab900b");
}

// Maps compare without regard to key order (Yjs and yrs order keys differently).
Any sortedKeys(const Any& v) {
  if (v.kind() == Any::Kind::array) {
    Any::Array out;
    for (const Any& item : v.asArray()) out.push_back(sortedKeys(item));
    return Any(std::move(out));
  }
  if (v.kind() != Any::Kind::map) return v;
  Any::Map out;
  for (const auto& [k, item] : v.asMap()) out.emplace_back(k, sortedKeys(item));
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return Any(std::move(out));
}

// Each case: its updates applied in order give the expected text, map and array.
TEST(Dataset, yrsCompatibilityCasesGiveTheExpectedContent) {
  auto data = test::readDataFile("small-test-dataset.bin");
  QEN_SKIP_WITHOUT(data, "small-test-dataset.bin");
  Bytes bytes = test::bytesOf(*data);
  Decoder d(bytes);
  uint64_t cases = d.readVarUint();
  ASSERT_GT(cases, 0u);
  for (uint64_t c = 0; c < cases; ++c) {
    Doc doc(1);
    uint64_t updates = d.readVarUint();
    for (uint64_t u = 0; u < updates; ++u) {
      Bytes update = d.readBytes();
      auto applied = doc.applyUpdate(update);
      ASSERT_TRUE(applied) << "case " << c << " update " << u << ": " << applied.error().message;
    }
    std::string text = d.readString();
    Any map = d.readAny();
    Any array = d.readAny();
    auto txn = doc.read();
    ASSERT_EQ(txn.text("text").toString(txn), text) << "case " << c;
    ASSERT_EQ(toJson(sortedKeys(txn.map("map").toJson(txn))), toJson(sortedKeys(map))) << "case " << c;
    ASSERT_EQ(toJson(sortedKeys(txn.array("array").toJson(txn))), toJson(sortedKeys(array))) << "case " << c;
  }
}

// yrs writes its own struct layout and unsorted delete ranges; the content must survive.
TEST(Dataset, yrsWrittenB4UpdateDecodesToTheTraceText) {
  auto update = test::readDataFile("b4-update.bin");
  QEN_SKIP_WITHOUT(update, "b4-update.bin");
  auto trace = test::loadB4Trace(test::dataDir() + "/automerge-paper.json.gz");
  QEN_SKIP_WITHOUT(trace, "automerge-paper.json.gz");
  Doc doc(1);
  ASSERT_TRUE(doc.applyUpdate(test::bytesOf(*update)));
  EXPECT_FALSE(doc.hasPending());
  EXPECT_EQ(doc.read().text("text").toString(doc.read()), trace->endContent);

  Doc copy(2);
  ASSERT_TRUE(copy.applyUpdate(doc.encodeStateAsUpdate()));
  EXPECT_EQ(copy.read().text("text").toString(copy.read()), trace->endContent);
  EXPECT_EQ(copy.encodeStateVector(), doc.encodeStateVector());
}

}  // namespace
}  // namespace crdt
