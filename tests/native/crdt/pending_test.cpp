// Updates that arrive before what they depend on, and a peer reusing our id.
#include <gtest/gtest.h>

#include "test_support.h"

namespace crdt {
namespace {

using test::fromHex;
using test::toHex;

// Made by make_vectors.mjs ("pending ..."): client 5 types "ab", "cd", then deletes "bc";
// the receiver gets the three updates last first. Full encodings keep what waits, as Yjs's do.
TEST(Pending, deletionsAndStructsWaitAndEncodingsKeepThem) {
  Doc doc(1);
  ASSERT_TRUE(doc.applyUpdate(fromHex("000105010102")));
  EXPECT_TRUE(doc.hasPending());
  EXPECT_EQ(toHex(doc.encodeStateVector()), "00");
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), "000105010102");

  ASSERT_TRUE(doc.applyUpdate(fromHex("0101050284050102636400")));
  EXPECT_EQ(toHex(doc.encodeStateVector()), "00") << "pending structs never count";
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), "010105028405010263640105010102");
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate(doc.encodeStateVector()).value()),
            "010105028405010263640105010102");

  ASSERT_TRUE(doc.applyUpdate(fromHex("010105000401017402616200")));
  EXPECT_FALSE(doc.hasPending());
  auto txn = doc.read();
  EXPECT_EQ(txn.text("t").toString(txn), "ad");
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), "010305000401017401618105000284050201640105010102");
}

TEST(Pending, aRepeatedUpdateChangesNothing) {
  Doc doc(1);
  Bytes u = fromHex("010105000401017402616200");
  ASSERT_TRUE(doc.applyUpdate(u));
  Bytes once = doc.encodeStateAsUpdate();
  auto txn = doc.write(Capture::update);
  ASSERT_TRUE(txn.applyUpdate(u));
  EXPECT_TRUE(txn.commit().empty());
  EXPECT_EQ(doc.encodeStateAsUpdate(), once);
}

// Yjs: "Changed the client-id because another client seems to be using it".
TEST(ClientId, aRemoteUpdateUnderOurIdMovesUsToAFreshOne) {
  Doc other(9);
  {
    auto txn = other.write();
    ASSERT_TRUE(txn.text("t").insert(txn, 0, "theirs"));
  }
  Doc doc(9);
  ASSERT_TRUE(doc.applyUpdate(other.encodeStateAsUpdate()));
  EXPECT_NE(doc.clientId(), 9u);
  auto txn = doc.write(Capture::update);
  ASSERT_TRUE(txn.text("t").insert(txn, 0, "ours "));
  Bytes mine = txn.commit();
  ASSERT_TRUE(other.applyUpdate(mine));
  auto r = other.read();
  EXPECT_EQ(r.text("t").toString(r), "ours theirs");
  EXPECT_EQ(other.clientId(), 9u) << "the update came under a fresh id, so no clash for the other side";
}

TEST(ClientId, fiftyThreeBitIdsRoundTrip) {
  const ClientId big = (ClientId{1} << 53) - 1;
  Doc doc(big);
  {
    auto txn = doc.write();
    txn.map("m").set(txn, "k", 1);
  }
  Doc copy(1);
  ASSERT_TRUE(copy.applyUpdate(doc.encodeStateAsUpdate()));
  EXPECT_EQ(copy.encodeStateVector(), doc.encodeStateVector());
  EXPECT_EQ(toHex(doc.encodeStateVector()), "01ffffffffffffff0f01");
  EXPECT_THROW(Doc(big + 1), std::invalid_argument);
}

}  // namespace
}  // namespace crdt
