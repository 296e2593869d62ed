// Real documents: the B4 trace replayed, an update written by yrs, and the
// yrs compatibility cases.
#include <gtest/gtest.h>

#include "b4_trace.h"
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

}  // namespace
}  // namespace crdt
