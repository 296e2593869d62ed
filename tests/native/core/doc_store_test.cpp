// The store's lock and call frame, on a store of the test's own.
#include "note/doc_store.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "note/schema.h"

namespace qen::doc_store {
namespace {

TEST(DocStore, FrameGivesTheMissingValueWithoutRunningTheStep) {
  DocStore store;
  bool ran = false;
  EXPECT_EQ(store.read_doc("x", 7, [&](crdt::Transaction&, DocEntry&) { return ran = true, 1; }), 7);
  store.write_doc("x", [&](crdt::WriteTransaction&, DocEntry&) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(store.locked([](DocStore::Entries& entries) { return entries.empty(); }));
}

TEST(DocStore, AWriteAndItsTouchCommitAsOneChange) {
  DocStore store;
  store.locked([](DocStore::Entries& entries) { entries.try_emplace("d"); });
  crdt::Bytes update;
  store.write_doc("d", [&](crdt::WriteTransaction& txn, DocEntry& entry) {
    schema::write_text(txn, entry.meta, "title", "t");
    touch_updated(txn, entry, 42);
  });
  const auto title = store.read_doc("d", std::string(), [](crdt::Transaction& txn, DocEntry& entry) {
    return schema::read_text(txn, entry.meta, "title").value_or("?");
  });
  EXPECT_EQ(title, "t");
  const auto updated = store.read_doc("d", std::int64_t{0}, [](crdt::Transaction& txn, DocEntry& entry) {
    return schema::read_int(txn, entry.meta, "updated_ms").value_or(-1);
  });
  EXPECT_EQ(updated, 42);
}

TEST(DocStore, AFaultPoisonsTheLockForEveryLaterCall) {
  DocStore store;
  store.locked([](DocStore::Entries& entries) { entries.try_emplace("d"); });
  EXPECT_THROW(
      store.write_doc("d", [](crdt::WriteTransaction&, DocEntry&) { throw std::logic_error("broken"); }),
      std::logic_error);
  try {
    store.read_doc("d", 0, [](crdt::Transaction&, DocEntry&) { return 1; });
    FAIL() << "a poisoned store answered";
  } catch (const std::runtime_error& fault) {
    EXPECT_NE(std::string(fault.what()).find("poisoned"), std::string::npos) << fault.what();
  }
  // Missing ids and the map itself are out of reach as well.
  EXPECT_THROW(store.read_doc("missing", 0, [](crdt::Transaction&, DocEntry&) { return 1; }),
               std::runtime_error);
  EXPECT_THROW(store.locked([](DocStore::Entries&) {}), std::runtime_error);
}

TEST(DocStore, AnEntryTakesTheClientIdOfTheMomentItIsMade) {
  const auto saved = CLIENT_ID.load();
  CLIENT_ID = 41;
  DocEntry first;
  CLIENT_ID = 42;
  DocEntry second;
  // Beyond what lib0 decoders accept: the document gets the largest id they read.
  CLIENT_ID = ~std::uint64_t{0};
  DocEntry third;
  CLIENT_ID = saved;
  EXPECT_EQ(first.doc->clientId(), 41u);
  EXPECT_EQ(second.doc->clientId(), 42u);
  EXPECT_EQ(third.doc->clientId(), (std::uint64_t{1} << 53) - 1);
}

}  // namespace
}  // namespace qen::doc_store
