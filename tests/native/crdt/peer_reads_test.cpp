// Updates that once read otherwise on our engine than on Yjs: we read them, and Yjs reads what we
// export, to the same content; so does our engine reading its own export, as after a restart.
#include <gtest/gtest.h>

#include <crdt/crdt.h>

#include <string>
#include <vector>

#include "support/hex.h"
#include "support/peer_process.h"
#include "test_support.h"

namespace {

using crdt::test::subdocAfterText;
using nlohmann::json;
using qen::test::PeerProcess;
using test_hex::fromHex;
using test_hex::toHex;

struct HeldUpdates {
  const char* what;
  std::vector<std::string> updates;  // hex, applied in order
  const char* root;
  const char* kind;  // "map", "array" or "text"
  const char* expected;
};

const HeldUpdates kHeldUpdates[] = {
    {"a struct we hold whose origin comes from a client we lack does not hold up the next struct: "
     "tasks.t = \"x\", then that clock again with client 69's struct, which we lack, for origin and \"y\" "
     "after it",
     {"01014d002801057461736b7301740177017800", "01024d008845000177017a884d000177017900"},
     "tasks",
     "map",
     R"({"t":"y"})"},
    {"the rest of a struct we hold in part follows our last clock, whatever origin it was written with: "
     "tasks.t = \"x\", then \"z\" \"y\" at the same clocks after a struct of client 69, which we lack",
     {"01014d002801057461736b7301740177017800", "01014d008845000277017a77017900"},
     "tasks",
     "map",
     R"({"t":"y"})"},
    {"a string item under a map key reads as its last UTF-16 unit, here the low half of U+1F600",
     {"01014d002401046d65746102696404f09f988000"},
     "meta",
     "map",
     "{\"id\":\"\xEF\xBF\xBD\"}"},
    {"a string item in an array reads unit by unit, each half of a pair as U+FFFD",
     {"01014d0004010570616765730561f09f988000"},
     "pages",
     "array",
     "[\"a\",\"\xEF\xBF\xBD\",\"\xEF\xBF\xBD\"]"},
    {"a struct waiting for a client we lack goes on after its own first clock once that comes with "
     "other content, and the deletion waiting for it applies: \"abc\" at clock 0 of client 5 after client "
     "7's struct, its \"b\" deleted, then \"x\" at that clock",
     {"01010500840700036162630105010101", "01010500040104626f6479017800"},
     "body",
     "text",
     R"("xc")"},
    {"a struct waiting for a clock of a client whose later structs wait too integrates once that clock "
     "comes: client 7's \"abc\" after clock 1 of client 5, with client 5's \"z\" at clock 4, then "
     "client 5's \"ab\" at clocks 0 and 1",
     {"0201070084050103616263010504040104626f6479017a00", "01010500040104626f647902616200"},
     "body",
     "text",
     R"("ababc")"},
};

std::string rootJson(crdt::Doc& doc, const std::string& root, const std::string& kind) {
  auto txn = doc.read();
  if (kind == "text") return crdt::toJson(crdt::Any(txn.text(root).toString(txn)));
  return crdt::toJson(kind == "map" ? txn.map(root).toJson(txn) : txn.array(root).toJson(txn));
}

TEST(PeerReads, heldUpdatesReadTheSameHereOnYjsAndAfterARoundTrip) {
  PeerProcess peer = PeerProcess::replicaDriver();
  int replicas = 0;
  auto yjsView = [&](const std::vector<std::string>& updates, const HeldUpdates& c) {
    const std::string name = "r" + std::to_string(replicas++);
    peer.call({{"cmd", "create"}, {"replica", name}, {"client", 99}, {"roots", {{c.root, c.kind}}}});
    for (const std::string& update : updates)
      peer.call({{"cmd", "apply"}, {"replica", name}, {"update", update}});
    return std::pair(name, peer.call({{"cmd", "json"}, {"replica", name}})["json"][c.root]);
  };
  for (const HeldUpdates& c : kHeldUpdates) {
    SCOPED_TRACE(c.what);
    crdt::Doc doc(1);
    for (const std::string& update : c.updates) ASSERT_TRUE(doc.applyUpdate(fromHex(update)));
    const std::string ours = rootJson(doc, c.root, c.kind);
    EXPECT_EQ(ours, c.expected);

    const crdt::Bytes exported = doc.encodeStateAsUpdate();
    crdt::Doc reloaded(2);
    ASSERT_TRUE(reloaded.applyUpdate(exported));
    EXPECT_EQ(rootJson(reloaded, c.root, c.kind), ours) << "our export reads otherwise";

    EXPECT_EQ(yjsView({toHex(exported)}, c).second, json::parse(ours)) << "Yjs reads our export otherwise";
    // Yjs given the same updates writes a state that another Yjs replica reads as we do.
    const std::string first = yjsView(c.updates, c).first;
    const std::string written = peer.call({{"cmd", "encode"}, {"replica", first}})["update"];
    EXPECT_EQ(yjsView({written}, c).second, json::parse(ours)) << "Yjs reads its own export otherwise";
  }
}

TEST(PeerReads, aSubDocumentWithoutOptionsIsRefusedHereAsOnYjsAndItsStoredStateReadsTheSameOnBoth) {
  PeerProcess peer = PeerProcess::replicaDriver();
  int replicas = 0;
  auto yjsReplica = [&] {
    const std::string name = "s" + std::to_string(replicas++);
    peer.call(
        {{"cmd", "create"}, {"replica", name}, {"client", 99}, {"roots", {{"t", "text"}, {"a", "array"}}}});
    return name;
  };
  for (const char* options : {"7e", "7f"}) {
    SCOPED_TRACE(options);
    const std::string update = subdocAfterText(options);
    EXPECT_THROW(peer.call({{"cmd", "apply"}, {"replica", yjsReplica()}, {"update", update}}),
                 qen::test::PeerError);
    crdt::Doc doc(1);
    const auto refused = doc.applyUpdate(fromHex(update));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, crdt::ErrorCode::missingOptions);
    EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), "0000");

    crdt::Doc stored(1);
    ASSERT_TRUE(stored.applyStoredUpdate(fromHex(update)));
    EXPECT_EQ(rootJson(stored, "t", "text"), R"("x")");
    // Yjs takes our export and writes back the same bytes: the sub-document with empty options.
    const std::string exported = toHex(stored.encodeStateAsUpdate());
    const std::string yjs = yjsReplica();
    peer.call({{"cmd", "apply"}, {"replica", yjs}, {"update", exported}});
    EXPECT_EQ(peer.call({{"cmd", "encode"}, {"replica", yjs}})["update"], exported);
  }
}

}  // namespace
