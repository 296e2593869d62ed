// The store's lock and call frame, on a store of the test's own.
#include "note/doc_store.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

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

// ---- parking ----

// A v1 update of a document with a title, a body and one child, written by a
// client of its own.
crdt::Bytes made_elsewhere(int n) {
  crdt::Doc source(crdt::ClientId{100} + static_cast<crdt::ClientId>(n));
  {
    auto txn = source.write();
    crdt::Map meta = txn.map(schema::root::meta);
    schema::write_text(txn, meta, "title", "title " + std::to_string(n));
    EXPECT_TRUE(txn.text(schema::root::body).insert(txn, 0, "body " + std::to_string(n)));
    EXPECT_TRUE(txn.array(schema::root::children).insert(txn, 0, {crdt::Any("child " + std::to_string(n))}));
    txn.commit();
  }
  return source.encodeStateAsUpdate();
}

std::string title_of(DocStore& store, const std::string& id) {
  return store.read_meta(id, std::string("?"),
                         [](const MetaView& meta) { return meta.text("title").value_or(""); });
}

std::vector<std::string> children_of(DocStore& store, const std::string& id) {
  return store.read_meta(id, std::vector<std::string>{},
                         [](const MetaView& meta) { return meta.children(); });
}

std::string body_of(DocStore& store, const std::string& id) {
  return store.read_doc(id, std::string("?"), [](crdt::Transaction& txn, DocEntry&) {
    return txn.text(schema::root::body).toString(txn);
  });
}

bool is_parked(DocStore& store, const std::string& id) {
  return store.locked([&](DocStore::Entries& entries) { return entries.at(id).doc == nullptr; });
}

std::string stamp_of(DocStore& store, const std::string& id) {
  return store.locked([&](DocStore::Entries& entries) { return change_stamp(entries.at(id)); });
}

TEST(DocStore, ParkedDocumentsReadAndChangeAsDecodedOnes) {
  DocStore store(2);
  const int count = 40;
  std::vector<std::string> stamps;
  for (int n = 0; n < count; ++n) {
    store.import("d" + std::to_string(n), made_elsewhere(n));
    stamps.push_back(stamp_of(store, "d" + std::to_string(n)));
  }
  EXPECT_LE(store.decoded_count(), 2 + DocStore::kParkEvery);
  ASSERT_TRUE(is_parked(store, "d0"));

  // Its meta map and children read without decoding it; the stamp holds.
  EXPECT_EQ(title_of(store, "d0"), "title 0");
  EXPECT_EQ(children_of(store, "d0"), std::vector<std::string>{"child 0"});
  EXPECT_TRUE(is_parked(store, "d0"));
  EXPECT_EQ(stamp_of(store, "d0"), stamps[0]);

  // Every document reads as written, and its stamp holds across being decoded again.
  for (int n = 0; n < count; ++n) {
    const std::string id = "d" + std::to_string(n);
    EXPECT_EQ(body_of(store, id), "body " + std::to_string(n));
    EXPECT_EQ(title_of(store, id), "title " + std::to_string(n));
    EXPECT_EQ(stamp_of(store, id), stamps[size_t(n)]);
  }
  EXPECT_LE(store.decoded_count(), 2 + DocStore::kParkEvery);

  // A change to a parked document lands, moves its stamp, and outlasts parking it again.
  ASSERT_TRUE(is_parked(store, "d1"));
  store.write_doc("d1", [](crdt::WriteTransaction& txn, DocEntry& entry) {
    schema::write_text(txn, entry.meta, "title", "renamed");
  });
  const std::string renamed = stamp_of(store, "d1");
  EXPECT_NE(renamed, stamps[1]);
  for (int n = 2; n < count; ++n) body_of(store, "d" + std::to_string(n));
  ASSERT_TRUE(is_parked(store, "d1"));
  EXPECT_EQ(title_of(store, "d1"), "renamed");
  EXPECT_EQ(body_of(store, "d1"), "body 1");
  EXPECT_EQ(stamp_of(store, "d1"), renamed);
}

using MetaReading = std::tuple<std::optional<std::string>, std::optional<double>, std::optional<std::int64_t>,
                               bool, bool, std::optional<std::string>, std::vector<std::string>>;

MetaReading read_all(const MetaView& meta) {
  return {meta.text("title"),    meta.number("order"),  meta.integer("updated_ms"),
          meta.flag("favorite"), meta.flag("archived"), meta.text("color"),
          meta.children()};
}

TEST(DocStore, MetaReadsOfAParkedDocumentAreThoseOfTheDecodedOne) {
  crdt::Doc source(crdt::ClientId{7});
  {
    auto txn = source.write();
    crdt::Map meta = txn.map(schema::root::meta);
    schema::write_text(txn, meta, "title", "plans");
    schema::write_number(txn, meta, "order", 2.5);
    schema::write_int(txn, meta, "updated_ms", std::int64_t{1} << 60);
    schema::write_flag(txn, meta, "favorite", true);
    // A text under a flag's key and a nested map under a text's key read as absent.
    schema::write_text(txn, meta, "archived", "yes");
    schema::child_map(txn, meta, "color");
    EXPECT_TRUE(
        txn.array(schema::root::children).insert(txn, 0, {crdt::Any("a"), crdt::Any(7.0), crdt::Any("b")}));
    txn.commit();
  }
  DocStore store(2);
  store.import("d", source.encodeStateAsUpdate());
  ASSERT_TRUE(is_parked(store, "d"));
  const MetaReading parked = store.read_meta("d", MetaReading{}, read_all);
  EXPECT_EQ(parked, MetaReading("plans", 2.5, std::int64_t{1} << 60, true, false, std::nullopt,
                                std::vector<std::string>{"a", "b"}));
  body_of(store, "d");
  ASSERT_FALSE(is_parked(store, "d"));
  EXPECT_EQ(store.read_meta("d", MetaReading{}, read_all), parked);
}

crdt::Bytes state_vector_of(const crdt::Bytes& update) {
  crdt::Doc doc(crdt::ClientId{2});
  EXPECT_TRUE(doc.applyUpdate(update));
  return doc.encodeStateVector();
}

TEST(DocStore, ADocumentReadInIsParkedAtOnceAndAnswersItsStateVectorParked) {
  DocStore store(2);
  std::vector<crdt::Bytes> updates;
  for (int n = 0; n < 3; ++n) {
    updates.push_back(made_elsewhere(n));
    store.import("d" + std::to_string(n), updates.back());
  }
  EXPECT_EQ(store.decoded_count(), 0u);
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(store.state_vector("d" + std::to_string(n)), state_vector_of(updates[size_t(n)]));
  EXPECT_EQ(store.decoded_count(), 0u);
  EXPECT_EQ(store.state_vector("missing"), std::nullopt);

  // After a change and parking again, the kept state vector is the changed document's.
  store.write_doc("d0", [](crdt::WriteTransaction& txn, DocEntry& entry) {
    schema::write_text(txn, entry.meta, "title", "renamed");
  });
  const auto changed = store.state_vector("d0");
  EXPECT_NE(changed, state_vector_of(updates[0]));
  for (int n = 0; n < 40; ++n) body_of(store, "d" + std::to_string(1 + n % 2));
  ASSERT_TRUE(is_parked(store, "d0"));
  EXPECT_EQ(store.state_vector("d0"), changed);
}

TEST(DocStore, ADocumentWithStructsWaitingForOthersStaysDecoded) {
  crdt::Doc writer(crdt::ClientId{5});
  crdt::Bytes first;
  crdt::Bytes second;
  for (crdt::Bytes* update : {&first, &second}) {
    auto txn = writer.write(crdt::Capture::update);
    EXPECT_TRUE(txn.text(schema::root::body).insert(txn, 0, "ab"));
    *update = txn.commit();
  }
  DocStore store(1);
  store.import("waiting", second);
  for (int n = 0; n < 40; ++n) store.import("d" + std::to_string(n), made_elsewhere(n));
  EXPECT_FALSE(is_parked(store, "waiting"));
  store.import("waiting", first);
  EXPECT_EQ(body_of(store, "waiting"), "abab");
}

}  // namespace
}  // namespace qen::doc_store
