/*
 * Exercises the line exchange with the replica driver, with a child that exits before answering
 * and with a program that does not exist. Each test starts its own process, so no replica state
 * passes from one to the next. Driver tests create a replica first, then address it by name in
 * later commands.
 */
#include "support/peer_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qen::test {
namespace {

using nlohmann::json;

// The first of the Yjs golden vectors: one transaction of client 1 touching a map, an array
// with binary content, a nested array and a text with a non-BMP character.
constexpr const char* kVector1 =
    "010701002801016d017301770568656c6c6f2801016d016e017d2a2701016d036172720008000102057d01770374776f787e7c"
    "4060000008010161057d017c402000007701787601016b77017675027d017d0283010c03010203040101740a61f09f988062e4"
    "b8ad6300";

TEST(PeerProcess, DriverBuildsTheGoldenUpdateAndItsView) {
  PeerProcess peer = PeerProcess::replicaDriver();
  peer.call({{"cmd", "create"}, {"replica", "a"}, {"client", 1}});
  // The operations run in order within one transaction: "arr" must exist before values go into it,
  // and index 5 of "a" follows the five values inserted just before.
  json ops = json::array({
      {{"op", "map_set"}, {"root", "m"}, {"key", "s"}, {"value", "hello"}},
      {{"op", "map_set"}, {"root", "m"}, {"key", "n"}, {"value", 42}},
      {{"op", "map_set"}, {"root", "m"}, {"key", "arr"}, {"type", "array"}},
      {{"op", "array_insert"},
       {"root", "m"},
       {"path", {"arr"}},
       {"index", 0},
       {"values", {1, "two", true, nullptr, 3.5}}},
      {{"op", "array_insert"}, {"root", "a"}, {"index", 0}, {"values", {1, 2.5, "x", {{"k", "v"}}, {1, 2}}}},
      {{"op", "array_insert"}, {"root", "a"}, {"index", 5}, {"values", {{{"$bytes", "010203"}}}}},
      {{"op", "text_insert"},
       {"root", "t"},
       {"index", 0},
       {"text",
        "a\xF0\x9F\x98\x80"
        "b\xE4\xB8\xAD"
        "c"}},
  });
  EXPECT_EQ(peer.call({{"cmd", "transact"}, {"replica", "a"}, {"ops", ops}})["update"], kVector1);
  EXPECT_EQ(peer.call({{"cmd", "state_vector"}, {"replica", "a"}})["sv"], "010114");

  // Positions count code points: index 2 lies after the emoji, which is two UTF-16 units.
  peer.call({{"cmd", "transact"},
             {"replica", "a"},
             {"ops", {{{"op", "text_delete"}, {"root", "t"}, {"index", 1}, {"length", 2}}}}});
  json view = peer.call({{"cmd", "json"}, {"replica", "a"}})["json"];
  // The text held five code points; removing two from index 1 takes the emoji and "b".
  EXPECT_EQ(view["t"],
            "a\xE4\xB8\xAD"
            "c");
  EXPECT_EQ(view["m"]["arr"], json::parse(R"([1,"two",true,null,3.5])"));
  EXPECT_EQ(view["a"][5], json::parse(R"({"$bytes":"010203"})"));
}

TEST(PeerProcess, ErrorRepliesThrowAndThePeerKeepsServing) {
  PeerProcess peer = PeerProcess::replicaDriver();
  EXPECT_THROW(peer.call({{"cmd", "json"}, {"replica", "missing"}}), PeerError);
  // Uses request to see the raw reply, as call would throw on its "error" key.
  EXPECT_THAT(peer.request("not json"), testing::HasSubstr("\"error\""));
  peer.call({{"cmd", "create"}, {"replica", "a"}, {"client", 5}});
  EXPECT_THROW(peer.call({{"cmd", "apply"}, {"replica", "a"}, {"update", "ff"}}), PeerError);
  // Index 1 lies past the end of a text that is still empty.
  EXPECT_THROW(peer.call({{"cmd", "transact"},
                          {"replica", "a"},
                          {"ops", {{{"op", "text_insert"}, {"root", "t"}, {"index", 1}, {"text", "x"}}}}}),
               PeerError);
  // A correct answer here shows that the failures above neither ended the child nor left a stray
  // reply in the pipe.
  EXPECT_EQ(peer.call({{"cmd", "state_vector"}, {"replica", "a"}})["sv"], "00");
}

TEST(PeerProcess, RepliesLargerThanOnePipeBufferArriveWhole) {
  PeerProcess peer = PeerProcess::replicaDriver();
  peer.call({{"cmd", "create"}, {"replica", "a"}, {"client", 1}});
  std::string text(200000, 'x');
  peer.call({{"cmd", "transact"},
             {"replica", "a"},
             {"ops", {{{"op", "text_insert"}, {"root", "t"}, {"index", 0}, {"text", text}}}}});
  std::string update = peer.call({{"cmd", "encode"}, {"replica", "a"}})["update"];
  // Hex takes two digits per byte, so the text alone needs 400,000; readLine must join several
  // reads of at most 65,536 bytes.
  EXPECT_GT(update.size(), 2 * text.size());
}

TEST(PeerProcess, AChildThatDiesGivesAClearError) {
  // The script exits on its first input without answering, so readLine meets end of file.
  PeerProcess peer(QEN_NODE_PROGRAM, {"-e", "process.stdin.once('data', () => process.exit(3))"});
  try {
    peer.request("hello");
    FAIL() << "no error";
  } catch (const PeerError& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("exit status 3"));
  }
  // The first failure left both descriptors at -1, so writeAll throws before touching a pipe.
  EXPECT_THROW(peer.request("again"), PeerError);
}

TEST(PeerProcess, AProgramThatCannotStartThrows) {
  EXPECT_THROW(PeerProcess("/nonexistent/node", {}), PeerError);
}

}  // namespace
}  // namespace qen::test
