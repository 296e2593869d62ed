// The store's lock and call frame, on a store of the test's own.
#include "note/doc_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "note/schema.h"

namespace qen::doc_store {
namespace {

// The step would return 1 while the missing value is 7, so the result tells which of the two
// answered. The last check shows that neither the read nor the write made an entry under the id it
// was given.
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
  // A default-made entry put straight into the map is enough for a document: it brings its own doc
  // and meta map, and no import is needed.
  store.locked([](DocStore::Entries& entries) { entries.try_emplace("d"); });
  crdt::Bytes update;
  store.write_doc("d", [&](crdt::WriteTransaction& txn, DocEntry& entry) {
    // Both writes go through the one transaction that the frame hands in, and the step does not
    // commit it. The reads below see both values, so write_doc commits once the step has returned.
    schema::write_text(txn, entry.meta, "title", "t");
    touch_updated(txn, entry, 42);
  });
  const auto title = store.read_doc("d", std::string(), [](crdt::Transaction& txn, DocEntry& entry) {
    // The two fallbacks differ on purpose: "?" means that the document is there without a title,
    // an empty string that the document itself is missing. The integer read below separates the
    // cases in the same way, with -1 and 0.
    return schema::read_text(txn, entry.meta, "title").value_or("?");
  });
  EXPECT_EQ(title, "t");
  const auto updated = store.read_doc("d", std::int64_t{0}, [](crdt::Transaction& txn, DocEntry& entry) {
    return schema::read_int(txn, entry.meta, "updated_ms").value_or(-1);
  });
  EXPECT_EQ(updated, 42);
}

// The exception of a step reaches its caller unchanged, but the store refuses to answer from then
// on, since a step that broke off may have left an entry half changed. The first throw is a
// logic_error and the later ones are runtime_errors, two separate branches of std::exception, so
// neither can pass for the other.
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
    // The text is checked as well as the type, since a runtime_error could also come from some
    // other failure.
    EXPECT_NE(std::string(fault.what()).find("poisoned"), std::string::npos) << fault.what();
  }
  // Missing ids and the map itself are out of reach as well.
  EXPECT_THROW(store.read_doc("missing", 0, [](crdt::Transaction&, DocEntry&) { return 1; }),
               std::runtime_error);
  EXPECT_THROW(store.locked([](DocStore::Entries&) {}), std::runtime_error);
}

// CLIENT_ID is shared by the whole process, so its value is saved first and put back before the
// checks; otherwise documents made by later tests would carry the ids set here. An entry reads it
// once, when it is constructed: first keeps 41 although the value moves on to 42.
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
  // 2^64-1 is cut to 2^53-1, which is 9007199254740991.
  EXPECT_EQ(third.doc->clientId(), (std::uint64_t{1} << 53) - 1);
}

// ---- parking ----

// A v1 update of a document with a title, a body and one child, written by a
// client of its own.
crdt::Bytes made_elsewhere(int n) {
  // Each n has its own client id, 100 + n, because structs are identified by client and clock: two
  // documents written under one client would be taken for copies of each other when merged. The
  // same n gives the same document again, so importing it twice brings nothing new. Tests rely on
  // both.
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

// Reads through read_meta, which leaves a parked document parked. "?" stands for a missing
// document and an empty string for a missing title.
std::string title_of(DocStore& store, const std::string& id) {
  return store.read_meta(id, std::string("?"),
                         [](const MetaView& meta) { return meta.text("title").value_or(""); });
}

std::vector<std::string> children_of(DocStore& store, const std::string& id) {
  return store.read_meta(id, std::vector<std::string>{},
                         [](const MetaView& meta) { return meta.children(); });
}

// Reads through read_doc, which needs the whole document and so decodes a parked one. Tests
// therefore also call it for that effect alone: to decode a document, or to use others until the
// store parks one that has not been used for a while.
std::string body_of(DocStore& store, const std::string& id) {
  return store.read_doc(id, std::string("?"), [](crdt::Transaction& txn, DocEntry&) {
    return txn.text(schema::root::body).toString(txn);
  });
}

// An entry without a doc is a parked one. Looking at it under the lock does not decode it, so the
// check leaves what it measures as it was. at() throws for an unknown id, so this is for ids known
// to be in the store.
bool is_parked(DocStore& store, const std::string& id) {
  return store.locked([&](DocStore::Entries& entries) { return entries.at(id).doc == nullptr; });
}

std::string stamp_of(DocStore& store, const std::string& id) {
  return store.locked([&](DocStore::Entries& entries) { return change_stamp(entries.at(id)); });
}

// The store may keep 2 documents decoded, and with 40 imported most have to be parked. The checks
// allow for kParkEvery more than the budget, as the store need not park after each use.
TEST(DocStore, ParkedDocumentsReadAndChangeAsDecodedOnes) {
  DocStore store(2);
  const int count = 40;
  std::vector<std::string> stamps;
  for (int n = 0; n < count; ++n) {
    store.import("d" + std::to_string(n), made_elsewhere(n), DocStore::Source::elsewhere);
    stamps.push_back(stamp_of(store, "d" + std::to_string(n)));
  }
  EXPECT_LE(store.decoded_count(), 2 + DocStore::kParkEvery);
  // An assertion that ends the test, since the reads below would prove nothing about parked
  // documents if d0 were still decoded.
  ASSERT_TRUE(is_parked(store, "d0"));

  // Its meta map and children read without decoding it; the stamp holds.
  EXPECT_EQ(title_of(store, "d0"), "title 0");
  EXPECT_EQ(children_of(store, "d0"), std::vector<std::string>{"child 0"});
  EXPECT_TRUE(is_parked(store, "d0"));
  EXPECT_EQ(stamp_of(store, "d0"), stamps[0]);

  // Every document reads as written, and its stamp holds across being decoded again.
  for (int n = 0; n < count; ++n) {
    const std::string id = "d" + std::to_string(n);
    // The body comes first because it decodes the document; the title and stamp after it are then
    // those of the document decoded anew, compared with what was recorded right after its import.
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
  // Uses the other documents in turn so that d1, decoded by the write, becomes the one not used
  // for longest and is parked again with its change.
  for (int n = 2; n < count; ++n) body_of(store, "d" + std::to_string(n));
  ASSERT_TRUE(is_parked(store, "d1"));
  EXPECT_EQ(title_of(store, "d1"), "renamed");
  EXPECT_EQ(body_of(store, "d1"), "body 1");
  EXPECT_EQ(stamp_of(store, "d1"), renamed);
}

// Entries are erased directly from the map here, so whatever the store notes about decoded
// documents can name an id that is gone, or one that now belongs to a new entry. Such leftovers
// must not let the number of decoded documents creep past the budget.
TEST(DocStore, ParkingKeepsItsBudgetWhenDecodedEntriesAreRemovedAndMadeAnew) {
  DocStore store(2);
  const int count = 40;
  const auto id = [](int n) { return "d" + std::to_string(n); };
  for (int n = 0; n < count; ++n) store.import(id(n), made_elsewhere(n), DocStore::Source::elsewhere);
  // Decodes d0 to d5, so that the two entries erased next were in use just before.
  for (int n = 0; n < 6; ++n) body_of(store, id(n));
  // Removed while decoded, as removing a document does, and one of them made anew under its id.
  store.locked([&](DocStore::Entries& entries) {
    entries.erase(id(4));
    entries.erase(id(5));
  });
  store.import(id(5), made_elsewhere(50), DocStore::Source::elsewhere);
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < count; ++n) {
      if (n == 4) continue;
      // d5 was made anew from document 50, so "body 50" is expected under that id. An old state
      // surviving the removal would show up as "body 5" or as a mix of both.
      EXPECT_EQ(body_of(store, id(n)), "body " + std::to_string(n == 5 ? 50 : n));
      // Checked after each read and not once at the end, as an overrun in the middle of a round
      // could be gone again by its close.
      ASSERT_LE(store.decoded_count(), 2 + DocStore::kParkEvery) << "after reading " << id(n);
    }
  }
  EXPECT_EQ(body_of(store, id(4)), "?");
}

using MetaReading = std::tuple<std::optional<std::string>, std::optional<double>, std::optional<std::int64_t>,
                               bool, bool, std::optional<std::string>, std::vector<std::string>>;

// Gathers the readings of each kind into one tuple, so that two stores, or two states of one
// document, compare in a single check. A flag is a plain bool, so an absent one reads as false,
// whereas absent texts and numbers are nullopt.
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
    // 2^60 lies beyond 2^53, the end of the range in which a double holds each integer, and has to
    // come back as the same 64-bit integer.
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
  store.import("d", source.encodeStateAsUpdate(), DocStore::Source::elsewhere);
  ASSERT_TRUE(is_parked(store, "d"));
  const MetaReading parked = store.read_meta("d", MetaReading{}, read_all);
  // The text "yes" under "archived" gives false, the nested map under "color" gives nullopt, and
  // the number 7.0 among the children is passed over, which leaves "a" and "b".
  EXPECT_EQ(parked, MetaReading("plans", 2.5, std::int64_t{1} << 60, true, false, std::nullopt,
                                std::vector<std::string>{"a", "b"}));
  // Called just to decode the document, so that the same readings are now taken from the decoded
  // form; its result is not needed.
  body_of(store, "d");
  ASSERT_FALSE(is_parked(store, "d"));
  EXPECT_EQ(store.read_meta("d", MetaReading{}, read_all), parked);
}

// The expected value is worked out apart from the store, by applying the update to a fresh
// document. Client 2 writes nothing of its own and so adds no entry to the state vector.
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
    store.import("d" + std::to_string(n), updates.back(), DocStore::Source::elsewhere);
  }
  // The count is 0 although the budget would allow 2: an import does not leave its document
  // decoded, so reading in a large store does not fill the budget with documents nobody has
  // opened.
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
  // Alternates between d1 and d2, which together fill the budget of 2, for enough reads that the
  // store gets round to parking d0.
  for (int n = 0; n < 40; ++n) body_of(store, "d" + std::to_string(1 + n % 2));
  ASSERT_TRUE(is_parked(store, "d0"));
  EXPECT_EQ(store.state_vector("d0"), changed);
}

// Both inserts go to the front of the body under one client: the first takes clocks 0 and 1, the
// second 2 and 3. Importing the second alone leaves it waiting for the clocks before it. The
// document must stay decoded through 40 further imports, and once the first update arrives the
// body is "ab" twice, "abab".
TEST(DocStore, ADocumentWithStructsWaitingForOthersStaysDecoded) {
  crdt::Doc writer(crdt::ClientId{5});
  crdt::Bytes first;
  crdt::Bytes second;
  // Capture::update makes commit return the update of that one transaction, so each of the two can
  // be delivered alone.
  for (crdt::Bytes* update : {&first, &second}) {
    auto txn = writer.write(crdt::Capture::update);
    EXPECT_TRUE(txn.text(schema::root::body).insert(txn, 0, "ab"));
    *update = txn.commit();
  }
  DocStore store(1);
  store.import("waiting", second, DocStore::Source::elsewhere);
  for (int n = 0; n < 40; ++n)
    store.import("d" + std::to_string(n), made_elsewhere(n), DocStore::Source::elsewhere);
  EXPECT_FALSE(is_parked(store, "waiting"));
  store.import("waiting", first, DocStore::Source::elsewhere);
  EXPECT_EQ(body_of(store, "waiting"), "abab");
}

// ---- summaries ----

// The part of a change stamp that counts changes; the generation differs per entry.
std::string changes_of(DocStore& store, const std::string& id) {
  const std::string stamp = stamp_of(store, id);
  // Cuts from the dot on, so that a stamp such as "3.17" would give ".17". A stamp without a dot
  // would make substr throw, as find then returns npos.
  return stamp.substr(stamp.find('.'));
}

// A document whose meta map holds values of every plain kind, nested types too.
crdt::Bytes with_every_meta_kind() {
  crdt::Doc source(crdt::ClientId{9});
  {
    auto txn = source.write();
    crdt::Map meta = txn.map(schema::root::meta);
    schema::write_text(txn, meta, "title", "plans");
    schema::write_number(txn, meta, "order", -2.5);
    schema::write_int(txn, meta, "updated_ms", std::int64_t{1} << 60);
    schema::write_flag(txn, meta, "favorite", true);
    meta.set(txn, "big", crdt::Any::bigint(-7));
    meta.set(txn, "blob", crdt::Any(crdt::Any::Bytes{0, 1, 255}));
    meta.set(txn, "tags", crdt::Any(crdt::Any::Array{crdt::Any("x"), crdt::Any(nullptr), crdt::Any(false)}));
    // A plain map stored as one value, unlike the shared map that child_map makes under "color"
    // below. The flags, texts and numbers read elsewhere do not cover such values, but a summary
    // has to cope with them.
    meta.set(txn, "nested", crdt::Any(crdt::Any::Map{{"k", crdt::Any("v")}}));
    schema::child_map(txn, meta, "color");
    EXPECT_TRUE(txn.array(schema::root::children).insert(txn, 0, {crdt::Any("a"), crdt::Any(7.0)}));
    EXPECT_TRUE(txn.text(schema::root::body).insert(txn, 0, "body"));
    txn.commit();
  }
  return source.encodeStateAsUpdate();
}

// The updates that summaries are tested on: plain documents, every kind of
// meta value, a document edited after it was made, and the empty update.
std::vector<crdt::Bytes> summarised_updates() {
  // Each pass overwrites the title, which deletes the value set before it, so the final update
  // carries deletions beside its structs: four titles are replaced and "draft 4" remains.
  crdt::Doc edited(crdt::ClientId{11});
  for (int n = 0; n < 5; ++n) {
    auto txn = edited.write();
    crdt::Map meta = txn.map(schema::root::meta);
    schema::write_text(txn, meta, "title", "draft " + std::to_string(n));
    EXPECT_TRUE(txn.text(schema::root::body).insert(txn, 0, "word "));
    txn.commit();
  }
  // The last entry is an update with no structs and an empty delete set, one zero count for each.
  return {made_elsewhere(0), made_elsewhere(1), with_every_meta_kind(), edited.encodeStateAsUpdate(),
          crdt::Bytes{0, 0}};
}

TEST(DocStore, ADocumentReadInFromItsSummaryReadsAsTheDecodedOneWithoutDecodingIt) {
  const std::vector<crdt::Bytes> updates = summarised_updates();
  DocStore decoded(2);
  DocStore summarised(2);
  for (size_t n = 0; n < updates.size(); ++n) {
    const std::string id = "d" + std::to_string(n);
    decoded.import(id, updates[n], DocStore::Source::elsewhere);
    const auto summary = decoded.summary(id);
    ASSERT_TRUE(summary) << id;
    // The result matters: false would mean that the summary was turned down and the update decoded
    // instead, and the comparisons below would then pass without having tested a summary at all.
    ASSERT_TRUE(summarised.import_summarized(id, updates[n], *summary)) << id;
  }
  EXPECT_EQ(summarised.decoded_count(), 0u);
  for (size_t n = 0; n < updates.size(); ++n) {
    const std::string id = "d" + std::to_string(n);
    SCOPED_TRACE(id);
    EXPECT_EQ(summarised.read_meta(id, MetaReading{}, read_all),
              decoded.read_meta(id, MetaReading{}, read_all));
    EXPECT_EQ(summarised.state_vector(id), decoded.state_vector(id));
    EXPECT_EQ(summarised.summary(id), decoded.summary(id));
    // Just the changes part of the stamps can be equal, since the two stores hold separate entries
    // with generations of their own.
    EXPECT_EQ(changes_of(summarised, id), changes_of(decoded, id));
    EXPECT_TRUE(is_parked(summarised, id));
    // Decoded, it holds the same document, and so does its summary.
    EXPECT_EQ(body_of(summarised, id), body_of(decoded, id));
    EXPECT_EQ(summarised.summary(id), decoded.summary(id));
    EXPECT_EQ(changes_of(summarised, id), changes_of(decoded, id));
    // A change moves its stamp as it moves the decoded one's.
    for (DocStore* store : {&decoded, &summarised}) {
      store->write_doc(id, [](crdt::WriteTransaction& txn, DocEntry& entry) {
        schema::write_text(txn, entry.meta, "title", "renamed");
      });
    }
    EXPECT_EQ(changes_of(summarised, id), changes_of(decoded, id));
    EXPECT_EQ(title_of(summarised, id), "renamed");
  }
}

// A summary is a lib0 "any" value whose top level is a map, so a test can build one, good or bad,
// from its members.
crdt::Bytes summary_of(crdt::Any::Map members) { return crdt::encodeAny(crdt::Any(std::move(members))); }

TEST(DocStore, ASummaryThatDoesNotReadAsOneIsIgnoredAndTheUpdateDecoded) {
  const crdt::Bytes update = with_every_meta_kind();
  DocStore decoded(2);
  decoded.import("d", update, DocStore::Source::elsewhere);
  const crdt::Bytes good = *decoded.summary("d");
  const crdt::Any read = crdt::decodeAny(good).value();
  // The good summary with one member replaced, or one more.
  const auto replaced = [&](const std::string& key, crdt::Any value) {
    // Works on a copy, so the cases do not affect each other. Members form a list of pairs: a
    // known key is replaced where it stands, keeping the order, and an unknown one such as "extra"
    // is appended.
    crdt::Any::Map members = read.asMap();
    bool found = false;
    for (auto& [name, member] : members) {
      if (name != key) continue;
      member = value;
      found = true;
    }
    if (!found) members.emplace_back(key, std::move(value));
    return summary_of(std::move(members));
  };
  crdt::Bytes truncated = good;
  truncated.pop_back();
  crdt::Bytes trailing = good;
  trailing.push_back(0);
  // Each case spoils one thing, so none can hide behind another. The state vector made of the
  // single byte 5, for example, is a proper byte value, but it announces five clients and then
  // ends.
  const std::vector<std::pair<std::string, crdt::Bytes>> cases = {
      {"empty", {}},
      {"not lib0", {0xff, 0x01}},
      {"truncated", truncated},
      {"bytes after it", trailing},
      {"a text, not a map", crdt::encodeAny(crdt::Any("summary"))},
      {"another version", replaced("v", crdt::Any(2.0))},
      {"no version",
       summary_of(
           {{"sv", *read.find("sv")}, {"meta", *read.find("meta")}, {"children", *read.find("children")}})},
      {"a state vector that does not decode", replaced("sv", crdt::Any(crdt::Any::Bytes{5}))},
      {"a state vector that is not bytes", replaced("sv", crdt::Any("sv"))},
      {"meta that is not a map", replaced("meta", crdt::Any(crdt::Any::Array{}))},
      {"a child that is not a text", replaced("children", crdt::Any(crdt::Any::Array{crdt::Any(1.0)}))},
      {"children that are not a list", replaced("children", crdt::Any("a"))},
      {"one member more", replaced("extra", crdt::Any(true))},
  };
  for (const auto& [name, summary] : cases) {
    SCOPED_TRACE(name);
    // A new store for each case, because a second import under "d" would meet an id already taken
    // and be merged.
    DocStore store(2);
    // False reports that the summary was not used, not that the import failed: the document is
    // there all the same, read from the update. The summary asked for afterwards equals the good
    // one, so nothing of the bad one was kept.
    EXPECT_FALSE(store.import_summarized("d", update, summary));
    EXPECT_EQ(store.read_meta("d", MetaReading{}, read_all), decoded.read_meta("d", MetaReading{}, read_all));
    EXPECT_EQ(store.summary("d"), good);
    EXPECT_EQ(body_of(store, "d"), "body");
  }
}

TEST(DocStore, ASummaryIsNotTakenForAnIdThatIsTakenAndTheUpdateMerges) {
  DocStore source(2);
  source.import("d", made_elsewhere(2), DocStore::Source::elsewhere);
  DocStore store(2);
  store.import("d", made_elsewhere(1), DocStore::Source::elsewhere);
  // False again, yet the update is merged. Taking the summary here would have replaced document 1
  // by document 2 instead of joining them.
  EXPECT_FALSE(store.import_summarized("d", made_elsewhere(2), *source.summary("d")));
  std::vector<std::string> children = children_of(store, "d");
  // The two children were inserted at the same place by different clients, so their order comes
  // from the merge rule. Sorting keeps the test from depending on it.
  std::sort(children.begin(), children.end());
  EXPECT_EQ(children, (std::vector<std::string>{"child 1", "child 2"}));
}

TEST(DocStore, NoSummaryForAMissingDocumentOrOneWithStructsWaitingForOthers) {
  crdt::Doc writer(crdt::ClientId{5});
  crdt::Bytes second;
  for (int n = 0; n < 2; ++n) {
    auto txn = writer.write(crdt::Capture::update);
    EXPECT_TRUE(txn.text(schema::root::body).insert(txn, 0, "ab"));
    // Overwritten in each pass, so it ends as the second transaction's update alone, which waits
    // for the first. A summary could not tell of structs that are still waiting, so none is given.
    second = txn.commit();
  }
  DocStore store(2);
  store.import("waiting", second, DocStore::Source::elsewhere);
  EXPECT_EQ(store.summary("waiting"), std::nullopt);
  EXPECT_EQ(store.summary("missing"), std::nullopt);
}

// ---- parked states dropped for their files ----

// A folder of the test's own for the documents' files, removed at its end.
class StoredFiles : public ::testing::Test {
 protected:
  // The folder is named after the running test, so two tests do not share files. It is cleared
  // first because a run that was broken off may have left it behind.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() / (std::string("doc_store_files_") + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Replaces what the file held before. The stream is closed on return, so the bytes are written
  // out before the caller hands the path to a store. Binary mode keeps them unchanged on platforms
  // that translate line ends.
  std::string write(const std::string& name, const crdt::Bytes& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // n documents read in from their files, each then kept as stored there.
  void read_in(DocStore& store, int n) {
    for (int at = 0; at < n; ++at) {
      const std::string id = "d" + std::to_string(at);
      const crdt::Bytes update = made_elsewhere(at);
      store.import(id, update, DocStore::Source::stored);
      // The stamp says which state the file was written from, and is read after the import that
      // set it. A failing assertion here leaves this helper but not the test that called it.
      ASSERT_TRUE(store.keep_stored(id, write(id, update), stamp_of(store, id))) << id;
    }
  }

  std::filesystem::path dir_;
};

// A released entry has dropped its encoded state and relies on its file for it. The entry itself
// stays, along with what answers meta and state vector reads.
bool is_released(DocStore& store, const std::string& id) {
  return store.locked([&](DocStore::Entries& entries) { return entries.at(id).released; });
}

TEST_F(StoredFiles, StatesBeyondTheBudgetAreDroppedAndReadFromTheirFilesAgain) {
  // No document here is smaller than document 0, so at most three states fit the budget, and at
  // least 12 - 3 = 9 must have been dropped.
  const std::size_t one = made_elsewhere(0).size();
  DocStore store(2, 3 * one);
  const int count = 12;
  read_in(store, count);
  std::vector<std::string> stamps;
  for (int n = 0; n < count; ++n) stamps.push_back(stamp_of(store, "d" + std::to_string(n)));
  EXPECT_LE(store.held_bytes(), 3 * one);
  std::vector<int> released;
  for (int n = 0; n < count; ++n) {
    if (is_released(store, "d" + std::to_string(n))) released.push_back(n);
  }
  ASSERT_GE(released.size(), size_t(count - 3));

  // Meta maps and state vectors read without the file; the whole document reads from it.
  const std::string dropped = "d" + std::to_string(released[0]);
  EXPECT_EQ(title_of(store, dropped), "title " + std::to_string(released[0]));
  EXPECT_EQ(store.state_vector(dropped), state_vector_of(made_elsewhere(released[0])));
  EXPECT_TRUE(is_released(store, dropped));
  for (int n = 0; n < count; ++n) {
    const std::string id = "d" + std::to_string(n);
    EXPECT_EQ(body_of(store, id), "body " + std::to_string(n));
    EXPECT_EQ(stamp_of(store, id), stamps[size_t(n)]);
  }
  // Parked again, the states used last are those held.
  for (int n = 0; n < 40; ++n) body_of(store, "d" + std::to_string(10 + n % 2));
  EXPECT_LE(store.held_bytes(), 3 * one);
  // Documents 10 and 11 have one digit more in title, body and child, so each state is three bytes
  // longer than that of document 0. Two of them still fit within three times that size.
  EXPECT_FALSE(is_released(store, "d10"));
  EXPECT_FALSE(is_released(store, "d11"));
  EXPECT_TRUE(is_released(store, "d0"));

  // A smaller budget drops the rest at once, the copies beside the decoded documents too.
  store.set_held_budget(0);
  EXPECT_EQ(store.held_bytes(), 0u);
  EXPECT_EQ(body_of(store, "d9"), "body 9");
  EXPECT_EQ(body_of(store, "d10"), "body 10");
}

// The bytes read from a file stay beside the document decoded from them, under the same budget as the
// parked states: passes over more documents than the budget holds (a search, a sync pass) keep within
// it while as many as the store keeps decoded are, and a copy dropped there is not encoded again when
// the document is parked unchanged.
TEST_F(StoredFiles, DocumentsDecodedFromTheirFilesHoldNoMoreThanTheBudgetBesideThem) {
  const std::size_t one = made_elsewhere(0).size();
  const int count = 12;
  DocStore store(8, 3 * one);
  read_in(store, count);
  std::vector<std::string> stamps;
  for (int n = 0; n < count; ++n) stamps.push_back(stamp_of(store, "d" + std::to_string(n)));
  std::size_t most = 0;
  for (int pass = 0; pass < 3; ++pass) {
    for (int n = 0; n < count; ++n) {
      const std::string id = "d" + std::to_string(n);
      EXPECT_EQ(body_of(store, id), "body " + std::to_string(n)) << id;
      EXPECT_EQ(stamp_of(store, id), stamps[size_t(n)]) << id;
      // The peak is taken after each read, since a copy held too long during a pass might be gone
      // by its end.
      most = std::max(most, store.held_bytes());
    }
  }
  EXPECT_LE(most, 3 * one);
  // With three or fewer decoded, their copies would fit the budget anyway and the bound above
  // would show nothing.
  ASSERT_GT(store.decoded_count(), 3u) << "the decoded documents must outnumber the budget";

  // A change leaves no copy of the state before it beside the document.
  const std::size_t before = store.held_bytes();
  ASSERT_GT(before, 0u);
  const std::string last = "d" + std::to_string(count - 1);
  store.write_doc(last, [](crdt::WriteTransaction& txn, DocEntry& entry) {
    schema::write_text(txn, entry.meta, "title", "renamed");
  });
  // The document read last still had its copy, and the write drops exactly that one: the total
  // falls by its size, and the copies of the others stay.
  EXPECT_EQ(store.held_bytes(), before - made_elsewhere(count - 1).size());
  EXPECT_EQ(title_of(store, last), "renamed");
  EXPECT_EQ(body_of(store, last), "body " + std::to_string(count - 1));
}

TEST_F(StoredFiles, AChangedDocumentKeepsItsStateUntilItsFileHoldsTheChange) {
  // With a budget of 0 a state is dropped as soon as a file is known to hold it, so a state still
  // held shows that the store does not count on the file.
  DocStore store(2, 0);
  read_in(store, 1);
  const std::string before = stamp_of(store, "d0");
  store.write_doc("d0", [](crdt::WriteTransaction& txn, DocEntry& entry) {
    schema::write_text(txn, entry.meta, "title", "renamed");
  });
  // Four documents imported over and over: the first round makes them, later rounds merge what is
  // already there. Their use is what gets d0 parked.
  for (int n = 0; n < 40; ++n)
    store.import("other" + std::to_string(n % 4), made_elsewhere(n % 4), DocStore::Source::elsewhere);
  ASSERT_TRUE(is_parked(store, "d0"));
  EXPECT_FALSE(is_released(store, "d0"));
  // A file written before the change does not hold it.
  EXPECT_FALSE(store.keep_stored("d0", (dir_ / "d0").string(), before));
  EXPECT_FALSE(store.keep_stored("missing", (dir_ / "d0").string(), before));
  EXPECT_FALSE(is_released(store, "d0"));

  // Written with the change, it may go.
  const crdt::Bytes changed = store.read_doc(
      "d0", crdt::Bytes{}, [](crdt::Transaction& txn, DocEntry&) { return txn.encodeStateAsUpdate(); });
  // Exporting d0 decoded it, so the others are used again to park it before its new file is
  // announced.
  for (int n = 0; n < 40; ++n) body_of(store, "other" + std::to_string(n % 4));
  EXPECT_TRUE(store.keep_stored("d0", write("d0", changed), stamp_of(store, "d0")));
  EXPECT_TRUE(is_released(store, "d0"));
  EXPECT_EQ(title_of(store, "d0"), "renamed");
  EXPECT_EQ(body_of(store, "d0"), "body 0");
}

TEST_F(StoredFiles, AFileThatNoLongerHoldsItsDocumentIsAnErrorThatLeavesTheStoreAnswering) {
  // Each entry spoils the file of d0 in another way. The second leaves a file that decodes well
  // but holds document 7, so being readable is not enough: the content has to be that of the
  // entry.
  const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>> cases = {
      {"removed", [](const std::filesystem::path& path) { std::filesystem::remove(path); }},
      {"another document",
       [&](const std::filesystem::path& path) { write(path.filename().string(), made_elsewhere(7)); }},
      {"cut short",
       [&](const std::filesystem::path& path) {
         const crdt::Bytes whole = made_elsewhere(0);
         write(path.filename().string(), crdt::Bytes(whole.begin(), whole.begin() + whole.size() / 2));
       }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    DocStore store(2, 0);
    read_in(store, 2);
    ASSERT_TRUE(is_released(store, "d0"));
    spoil(dir_ / "d0");
    // Unlike an exception thrown by a step, this error does not poison the lock, as the reads
    // after it show. The entry also stays released, unchanged by the failed attempt.
    EXPECT_THROW(body_of(store, "d0"), StoredFileError);
    // Nothing else is lost: the other document, and this one's meta map, still read.
    EXPECT_EQ(body_of(store, "d1"), "body 1");
    EXPECT_EQ(title_of(store, "d0"), "title 0");
    EXPECT_TRUE(is_released(store, "d0"));
  }
}

TEST_F(StoredFiles, ADocumentMadeFromItsFilesSummaryHoldsNoStateUntilItIsUsed) {
  const std::vector<crdt::Bytes> updates = summarised_updates();
  DocStore decoded(2);
  DocStore store(2);
  for (size_t n = 0; n < updates.size(); ++n) {
    const std::string id = "d" + std::to_string(n);
    decoded.import(id, updates[n], DocStore::Source::elsewhere);
    // Hands over the summary and the path, but not the bytes, so the store has nothing to hold or
    // decode until a read needs the whole document.
    ASSERT_TRUE(store.import_stored(id, *decoded.summary(id), write(id, updates[n]))) << id;
  }
  EXPECT_EQ(store.held_bytes(), 0u);
  EXPECT_EQ(store.decoded_count(), 0u);
  for (size_t n = 0; n < updates.size(); ++n) {
    const std::string id = "d" + std::to_string(n);
    SCOPED_TRACE(id);
    EXPECT_EQ(store.read_meta(id, MetaReading{}, read_all), decoded.read_meta(id, MetaReading{}, read_all));
    EXPECT_EQ(changes_of(store, id), changes_of(decoded, id));
    // Taken before the body is read, to show that the first decoding from the file does not count
    // as a change.
    const std::string stamp = stamp_of(store, id);
    EXPECT_EQ(body_of(store, id), body_of(decoded, id));
    EXPECT_EQ(stamp_of(store, id), stamp);
    EXPECT_EQ(store.summary(id), decoded.summary(id));
  }
  // Read once, a state is held under the budget as any other that its file holds.
  EXPECT_GT(store.held_bytes(), 0u);
}

TEST_F(StoredFiles, AFilesSummaryIsNotTakenForAnIdThatIsTakenOrASummaryThatDoesNotRead) {
  DocStore source(2);
  source.import("d", made_elsewhere(2), DocStore::Source::elsewhere);
  const std::string path = write("d", made_elsewhere(2));
  DocStore store(2);
  store.import("d", made_elsewhere(1), DocStore::Source::elsewhere);
  // Here false means that nothing was done: with no update at hand there is nothing to merge or
  // decode instead, so "d" keeps its one child and "e" is not made at all.
  EXPECT_FALSE(store.import_stored("d", *source.summary("d"), path));
  EXPECT_EQ(children_of(store, "d"), std::vector<std::string>{"child 1"});
  EXPECT_FALSE(store.import_stored("e", crdt::Bytes{1, 2, 3}, path));
  EXPECT_EQ(store.state_vector("e"), std::nullopt);
}

// A state that an earlier version may have kept in a document's file: body "kept", then in root "a" a
// sub-document whose options are null, on which Yjs throws part way through integrating the update.
const crdt::Bytes kKeptWithSubdocWithoutOptions{0x01, 0x02, 0x09, 0x00, 0x04, 0x01, 0x04, 'b',
                                                'o',  'd',  'y',  0x04, 'k',  'e',  'p',  't',
                                                0x09, 0x01, 0x01, 'a',  0x01, 'g',  0x7e, 0x00};

TEST_F(StoredFiles, ASubDocumentWithoutOptionsIsRefusedFromElsewhereAndOpensFromTheDocumentsOwnState) {
  DocStore store(2);
  store.import("d", made_elsewhere(1), DocStore::Source::elsewhere);
  const auto state_vector = store.state_vector("d");
  const std::string stamp = stamp_of(store, "d");
  store.import("d", kKeptWithSubdocWithoutOptions, DocStore::Source::elsewhere);
  // The update is refused as a whole: the body text in it, which would be readable by itself, does
  // not arrive either, and the stamp does not move.
  EXPECT_EQ(store.state_vector("d"), state_vector);
  EXPECT_EQ(stamp_of(store, "d"), stamp);
  EXPECT_EQ(body_of(store, "d"), "body 1");

  // Each way a stored state is read in: decoded at once, from its bytes on first use, from its file on
  // first use.
  store.import("decoded", kKeptWithSubdocWithoutOptions, DocStore::Source::stored);
  // The summary of the document decoded at once serves the other two, and all three must later
  // give the same one again.
  const auto summary = store.summary("decoded");
  ASSERT_TRUE(summary);
  ASSERT_TRUE(store.import_summarized("parked", kKeptWithSubdocWithoutOptions, *summary));
  ASSERT_TRUE(store.import_stored("in_file", *summary, write("in_file", kKeptWithSubdocWithoutOptions)));
  for (const char* id : {"decoded", "parked", "in_file"}) {
    EXPECT_EQ(body_of(store, id), "kept") << id;
    EXPECT_EQ(store.summary(id), summary) << id;
    // Its export holds the sub-document with empty options, which a peer takes.
    const crdt::Bytes exported = store.read_doc(
        id, crdt::Bytes{}, [](crdt::Transaction& txn, DocEntry&) { return txn.encodeStateAsUpdate(); });
    crdt::Doc peer(crdt::ClientId{3});
    EXPECT_TRUE(peer.applyUpdate(exported)) << id;
  }
}

TEST_F(StoredFiles, AnUpdateMergedInKeepsTheStateInMemoryAsTheFileMayGo) {
  DocStore store(2, 0);
  read_in(store, 1);
  ASSERT_TRUE(is_released(store, "d0"));
  // The same update again, so it brings nothing new, yet after a merge the store no longer leans
  // on the file. With the file removed and the budget at 0, the body can still be read after
  // parking because the state was kept in memory.
  store.import("d0", made_elsewhere(0), DocStore::Source::elsewhere);
  std::filesystem::remove(dir_ / "d0");
  for (int n = 0; n < 40; ++n)
    store.import("other" + std::to_string(n % 4), made_elsewhere(n % 4), DocStore::Source::elsewhere);
  ASSERT_TRUE(is_parked(store, "d0"));
  EXPECT_FALSE(is_released(store, "d0"));
  EXPECT_EQ(body_of(store, "d0"), "body 0");
}

}  // namespace
}  // namespace qen::doc_store
