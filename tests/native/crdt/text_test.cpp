// Text over UTF-8 offsets: clocks in UTF-16 units, offsets checked, position
// lookups that stay right however the cursor jumps, and Yjs's format cleanup.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace crdt {
namespace {

using test::fromHex;
using test::toHex;

std::string textOf(Doc& doc) {
  auto txn = doc.read();
  return txn.text("t").toString(txn);
}

struct Utf8Case {
  const char* name;
  std::string text;
  uint64_t utf16Units;  // the clock span Yjs gives the text
  size_t insideOffset;  // a byte offset inside a code point, or 0 when there is none
};

TEST(Text, clocksCountUtf16UnitsAndOffsetsInsideCodePointsAreRefused) {
  const Utf8Case cases[] = {
      {"ascii", "abc", 3, 0},
      {"two-byte", "\xC3\xA9t\xC3\xA9", 3, 1},
      {"three-byte", "\xE4\xB8\xAD\xE6\x96\x87", 2, 2},
      {"astral (a surrogate pair in UTF-16)", "\xF0\x9F\x98\x80", 2, 3},
      // 👷‍♀️: four code points, five UTF-16 units.
      {"zwj sequence", "\xF0\x9F\x91\xB7\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F", 5, 5},
      {"combining mark", "e\xCC\x81", 2, 2},
  };
  for (const Utf8Case& c : cases) {
    Doc doc(1);
    {
      auto txn = doc.write();
      ASSERT_TRUE(txn.text("t").insert(txn, 0, c.text)) << c.name;
    }
    // The state vector's clock is the UTF-16 length: 01 01 <clock>.
    EXPECT_EQ(toHex(doc.encodeStateVector()), "0101" + toHex({static_cast<uint8_t>(c.utf16Units)})) << c.name;
    if (c.insideOffset == 0) continue;
    Bytes before = doc.encodeStateAsUpdate();
    auto txn = doc.write();
    Text t = txn.text("t");
    EXPECT_EQ(t.insert(txn, c.insideOffset, "x").error().code, ErrorCode::offsetInsideCodePoint) << c.name;
    EXPECT_EQ(t.remove(txn, c.insideOffset, 1).error().code, ErrorCode::offsetInsideCodePoint) << c.name;
    EXPECT_EQ(t.remove(txn, 0, c.insideOffset).error().code, ErrorCode::offsetInsideCodePoint) << c.name;
    txn.commit();
    EXPECT_EQ(doc.encodeStateAsUpdate(), before) << c.name << ": a refused edit changed the document";
  }
}

// A range that starts inside a run and ends in it: the end is checked in the run its start found.
TEST(Text, aRangeEndingInsideACodePointOfTheRunItStartsInIsRefused) {
  struct Case {
    const char* text;
    size_t offset;
    size_t insideLength;  // ends inside a code point
    size_t wholeLength;   // ends right after it
    const char* after;    // the text once the whole range is removed
  };
  const Case cases[] = {
      {"a\xC3\xA9z", 1, 1, 2, "az"},
      {"ab\xE4\xB8\xADz", 1, 2, 4, "az"},
      {"x\xF0\x9F\x98\x80y", 1, 3, 4, "xy"},
  };
  for (const Case& c : cases) {
    Doc doc(1);
    {
      auto txn = doc.write();
      ASSERT_TRUE(txn.text("t").insert(txn, 0, c.text)) << c.text;
    }
    Bytes before = doc.encodeStateAsUpdate();
    {
      auto txn = doc.write();
      Text t = txn.text("t");
      EXPECT_EQ(t.remove(txn, c.offset, c.insideLength).error().code, ErrorCode::offsetInsideCodePoint)
          << c.text;
    }
    EXPECT_EQ(doc.encodeStateAsUpdate(), before) << c.text << ": a refused edit changed the document";
    {
      auto txn = doc.write();
      EXPECT_TRUE(txn.text("t").remove(txn, c.offset, c.wholeLength)) << c.text;
    }
    EXPECT_EQ(textOf(doc), c.after);
  }
}

// The end of a range is found by a walk from its start's run: over deleted runs and runs of
// other transactions to the run that holds it.
TEST(Text, aRangeEndingInsideACodePointOfALaterRunIsRefused) {
  Doc doc(1);
  for (const char* run : {"ab", "gone",
                          "c\xE4\xB8\xAD"
                          "d"}) {
    auto txn = doc.write();
    Text t = txn.text("t");
    ASSERT_TRUE(t.insert(txn, t.length(txn), run));
  }
  {
    auto txn = doc.write();
    ASSERT_TRUE(txn.text("t").remove(txn, 2, 4));  // "gone"
  }
  Bytes before = doc.encodeStateAsUpdate();
  for (size_t inside : {4u, 5u}) {
    auto txn = doc.write();
    EXPECT_EQ(txn.text("t").remove(txn, 1, inside - 1).error().code, ErrorCode::offsetInsideCodePoint)
        << inside;
  }
  EXPECT_EQ(doc.encodeStateAsUpdate(), before) << "a refused edit changed the document";
  {
    auto txn = doc.write();
    EXPECT_TRUE(txn.text("t").remove(txn, 1, 5));
  }
  EXPECT_EQ(textOf(doc), "ad");
}

TEST(Text, rangesPastTheEndAndInvalidUtf8AreRefused) {
  Doc doc(1);
  auto txn = doc.write();
  Text t = txn.text("t");
  ASSERT_TRUE(t.insert(txn, 0, "abc"));
  EXPECT_EQ(t.insert(txn, 4, "x").error().code, ErrorCode::indexOutOfRange);
  EXPECT_EQ(t.remove(txn, 2, 2).error().code, ErrorCode::indexOutOfRange);
  EXPECT_EQ(t.insert(txn, 1, "\xC3").error().code, ErrorCode::invalidUtf8);
  EXPECT_EQ(t.insert(txn, 1, "\xED\xA0\x80").error().code, ErrorCode::invalidUtf8);  // a UTF-8 surrogate
  EXPECT_EQ(t.toString(txn), "abc");
  EXPECT_EQ(t.length(txn), 3u);
}

// Random edits, many per transaction and across transactions, against a plain
// string: the position markers must never send an edit to the wrong place.
TEST(Text, randomEditsMatchAPlainStringModel) {
  const char* pieces[] = {"a", "bc", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "hello ", "\n"};
  std::mt19937 rng(20261215);
  Doc doc(7);
  std::string model;
  auto boundary = [&](size_t offset) {
    while (offset > 0 && offset < model.size() && (static_cast<uint8_t>(model[offset]) & 0xC0) == 0x80)
      --offset;
    return offset;
  };
  for (int round = 0; round < 300; ++round) {
    auto txn = doc.write();
    Text t = txn.text("t");
    for (int op = 0; op < 10; ++op) {
      size_t at = boundary(model.empty() ? 0 : rng() % (model.size() + 1));
      if (!model.empty() && rng() % 3 == 0) {
        size_t end = boundary(std::min(model.size(), at + 1 + rng() % 12));
        if (end <= at) continue;
        ASSERT_TRUE(t.remove(txn, at, end - at));
        model.erase(at, end - at);
      } else {
        std::string piece = pieces[rng() % std::size(pieces)];
        ASSERT_TRUE(t.insert(txn, at, piece));
        model.insert(at, piece);
      }
    }
    ASSERT_EQ(t.toString(txn), model) << "round " << round;
    ASSERT_EQ(t.length(txn), model.size());
  }
  Doc copy(8);
  ASSERT_TRUE(copy.applyUpdate(doc.encodeStateAsUpdate()));
  EXPECT_EQ(textOf(copy), model);
  EXPECT_EQ(copy.encodeStateAsUpdate(), doc.encodeStateAsUpdate());
}

// Edits around a cursor, each in its own transaction as typing makes them: runs typed on, back
// and forward deletions (long enough to leave more tombstones before the cursor than a short walk
// passes), and jumps. Searches start from the markers the edits before left, so each offset must
// land where a plain string model has it.
TEST(Text, editsAroundACursorMatchAPlainStringModel) {
  std::mt19937 rng(20261230);
  Doc doc(3);
  std::string model;
  size_t cursor = 0;
  for (int step = 0; step < 4000; ++step) {
    auto txn = doc.write();
    Text t = txn.text("t");
    uint32_t kind = rng() % 16;
    if (kind < 7 || model.empty()) {
      std::string typed(1 + rng() % 3, static_cast<char>('a' + step % 26));
      ASSERT_TRUE(t.insert(txn, cursor, typed)) << step;
      model.insert(cursor, typed);
      cursor += typed.size();
    } else if (kind < 10 && cursor > 0) {
      ASSERT_TRUE(t.remove(txn, cursor - 1, 1)) << step;
      model.erase(--cursor, 1);
    } else if (kind < 14 && cursor < model.size()) {
      size_t length = std::min(model.size() - cursor, size_t{1} + rng() % 2);
      ASSERT_TRUE(t.remove(txn, cursor, length)) << step;
      model.erase(cursor, length);
    } else {
      cursor = rng() % (model.size() + 1);
    }
    ASSERT_EQ(t.toString(txn), model) << "step " << step;
  }
  Doc copy(4);
  ASSERT_TRUE(copy.applyUpdate(doc.encodeStateAsUpdate()));
  EXPECT_EQ(textOf(copy), model);
}

// Deletions that start right after more tombstones than a short walk passes: the searches after
// them start from a marker past the range, and must land where the text says.
TEST(Text, deletionsAfterManyTombstonesLeaveTheNextEditsWhereTheTextSays) {
  Doc doc(5);
  std::string model;
  auto step = [&](size_t offset, size_t removed, const std::string& inserted) {
    auto txn = doc.write();
    Text t = txn.text("t");
    ASSERT_TRUE(t.remove(txn, offset, removed));
    ASSERT_TRUE(t.insert(txn, offset, inserted));
    model.erase(offset, removed);
    model.insert(offset, inserted);
    ASSERT_EQ(t.toString(txn), model) << "at " << offset;
  };
  step(0, 0, "L");
  // Each "x" goes in front of the one before: none merges with another, typed or deleted.
  for (int i = 0; i < 40; ++i) step(1, 0, "x");
  step(41, 0, "abcdef");
  step(1, 40, "");
  for (int i = 0; i < 3; ++i) step(1, 1, "");
  step(1, 0, "Z");
  step(2, 1, "");
  step(1, 1, "");
}

// Embeds take no offsets, so a deletion starting where a string starts right after one deletes the
// embed too, as the walk from the live text before the range passes it.
TEST(Text, aDeletionStartingAfterAnEmbedDeletesTheEmbed) {
  // Client 1: "ab", the embed {"x":1} after it, then "cd" after that.
  const Bytes update = fromHex("0103010004010174026162850101077b2278223a317d84010202636400");
  Doc doc(2);
  ASSERT_TRUE(doc.applyUpdate(update));
  ASSERT_EQ(textOf(doc), "abcd");
  auto txn = doc.write(Capture::update);
  ASSERT_TRUE(txn.text("t").remove(txn, 2, 1));
  // Deleted: client 1's clocks 2 (the embed) and 3 ("c"), as one range.
  EXPECT_EQ(toHex(txn.commit()), "000101010202");
  EXPECT_EQ(textOf(doc), "abd");
}

// Typed a character per transaction, a run merges into one item whose byte
// size walks and deletions read. A run that stays ASCII has as many bytes as
// clocks; one that takes in a longer character must not be counted so.
TEST(Text, aTypedRunCountsTheBytesOfEveryCharacterItTakesIn) {
  const std::string run(10, 'x');
  struct RunCase {
    const char* name;
    std::vector<std::string> typed;
    size_t insertAt;  // a byte offset past the longer character, where "!" goes
  };
  const RunCase cases[] = {
      {"ascii longer than an item holds in place", {run, "a", "b", "c"}, 12},
      {"a two-byte character joins a long ascii run", {run, "\xC3\xA9", "y", "z"}, 12},
      {"an astral character (two clocks, four bytes) joins a long run", {run, "\xF0\x9F\x98\x80", "y"}, 14},
      {"a long run that starts with a two-byte character", {"\xC3\xA9", run, "y"}, 12},
  };
  for (const RunCase& c : cases) {
    Doc doc(1);
    std::string model;
    for (const std::string& piece : c.typed) {
      for (size_t i = 0; i < piece.size();) {
        // One character at a time: ASCII bytes one by one, a longer character whole.
        size_t n = static_cast<uint8_t>(piece[i]) < 0x80 ? 1 : piece.size() - i;
        auto txn = doc.write();
        ASSERT_TRUE(txn.text("t").insert(txn, model.size(), piece.substr(i, n))) << c.name;
        txn.commit();
        model += piece.substr(i, n);
        i += n;
      }
    }
    auto txn = doc.write();
    Text t = txn.text("t");
    ASSERT_TRUE(t.insert(txn, c.insertAt, "!")) << c.name;
    model.insert(c.insertAt, "!");
    EXPECT_EQ(t.toString(txn), model) << c.name;
    EXPECT_EQ(t.length(txn), model.size()) << c.name;
    ASSERT_TRUE(t.remove(txn, 0, model.size())) << c.name;
    EXPECT_EQ(t.length(txn), 0u) << c.name;
    EXPECT_EQ(t.toString(txn), "") << c.name;
  }
}

// Made by make_vectors.mjs ("format ..."): "d" bolded by client 3 while client 4 deleted it.
// Yjs follows the remote deletion with a cleanup transaction of its own that deletes the
// orphaned bold mark; commit() hands back both changes as one update.
TEST(Text, remoteDeletionNextToFormatMarksRunsYjsCleanup) {
  Doc doc(2);
  doc.read().text("t");
  ASSERT_TRUE(doc.applyUpdate(fromHex("0101010004010174046162636400")));
  ASSERT_TRUE(doc.applyUpdate(fromHex("01020300c60102010304626f6c64047472756586010304626f6c64046e756c6c00")));
  auto txn = doc.write(Capture::update);
  ASSERT_TRUE(txn.applyUpdate(fromHex("000101010301")));
  Bytes update = txn.commit();
  EXPECT_EQ(toHex(update), toHex(mergeUpdates({fromHex("000101010301"), fromHex("000103010001")}).value()));
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate()),
            "02020300c1010201030186010304626f6c64046e756c6c020100040101740361626381010201020301000101010301");
  EXPECT_EQ(textOf(doc), "abc");
}

// A long ASCII text is cut at as many bytes as clocks: by an insert inside it, and by the update
// of typing that merged into it, which is written from the middle of the merged struct.
TEST(Text, cutsIntoALongAsciiTextLandAtTheirByteOffsets) {
  const std::string run = "the quick brown fox jumps over the lazy dog";
  Doc doc(1);
  Doc replica(2);
  auto edit = [&](size_t offset, const std::string& text) {
    auto txn = doc.write(Capture::update);
    ASSERT_TRUE(txn.text("t").insert(txn, offset, text));
    ASSERT_TRUE(replica.applyUpdate(txn.commit()));
  };
  edit(0, run);
  edit(run.size(), "!");
  edit(30, "X");
  std::string expected = run + "!";
  expected.insert(30, "X");
  EXPECT_EQ(textOf(doc), expected);
  EXPECT_EQ(textOf(replica), expected);
}

// One transaction applies an update, edits (leaving a position marker past the text's first
// item), applies an update that inserts before the marked place, and edits again: the second edit
// lands where the text has the offset now, not where the marker had it.
TEST(Text, anEditAfterASecondUpdateInOneTransactionLandsWhereTheTextSays) {
  Doc writer(5);
  {
    auto txn = writer.write();
    ASSERT_TRUE(txn.text("t").insert(txn, 0, "world"));
  }
  {
    auto txn = writer.write();
    ASSERT_TRUE(txn.text("t").insert(txn, 0, "hello "));
  }
  const Bytes helloWorld = writer.encodeStateAsUpdate();
  auto front = writer.write(Capture::update);
  ASSERT_TRUE(front.text("t").insert(front, 0, "123"));
  const Bytes inFront = front.commit();

  Doc doc(9);
  auto txn = doc.write();
  Text text = txn.text("t");
  ASSERT_TRUE(txn.applyUpdate(helloWorld));
  ASSERT_TRUE(text.insert(txn, 8, "X"));
  ASSERT_TRUE(txn.applyUpdate(inFront));
  ASSERT_TRUE(text.insert(txn, 12, "Y"));
  EXPECT_EQ(text.toString(txn), "123hello woXYrld");
}

// The long texts of an update are read into shared blocks of bounded length, a text too long for
// one keeping its own: texts on both sides of that bound, and enough of them to fill several blocks,
// read back and encode as written, and cuts and deletions that free them one by one in any order
// leave the text a plain string model has.
TEST(Text, longTextsOfOneUpdateReadBackAndEditAsWritten) {
  std::vector<std::string> texts;
  for (size_t length : {size_t{9}, size_t{100}, size_t{4083}, size_t{4084}, size_t{4085}, size_t{9000}})
    texts.push_back(std::string(length, static_cast<char>('a' + texts.size())));
  for (int i = 0; i < 40; ++i) texts.push_back(std::string(300 + i, static_cast<char>('A' + i % 26)));
  texts.push_back("\xC3\xA9" + std::string(4090, 'z') + "\xE4\xB8\xAD");  // not ASCII, past a block
  Doc writer(3);
  std::string model;
  // Each text goes in front of the last, so that none merges with another.
  for (const std::string& t : texts) {
    auto txn = writer.write();
    ASSERT_TRUE(txn.text("t").insert(txn, 0, t));
    model.insert(0, t);
  }
  const Bytes update = writer.encodeStateAsUpdate();
  Doc doc(4);
  ASSERT_TRUE(doc.applyUpdate(update));
  ASSERT_EQ(textOf(doc), model);
  EXPECT_EQ(toHex(doc.encodeStateAsUpdate()), toHex(update));

  std::mt19937 random(99);
  for (int step = 0; step < 300 && !model.empty(); ++step) {
    auto txn = doc.write();
    Text text = txn.text("t");
    size_t at = random() % model.size();
    // Stay off the inside of the two-byte and three-byte characters.
    while (at > 0 && (static_cast<unsigned char>(model[at]) & 0xC0) == 0x80) --at;
    size_t count = std::min<size_t>(model.size() - at, 1 + random() % (step % 3 == 0 ? 5000 : 40));
    while (at + count < model.size() && (static_cast<unsigned char>(model[at + count]) & 0xC0) == 0x80)
      ++count;
    if (step % 4 == 3) {
      ASSERT_TRUE(text.insert(txn, at, "xyz"));
      model.insert(at, "xyz");
    } else {
      ASSERT_TRUE(text.remove(txn, at, count));
      model.erase(at, count);
    }
    ASSERT_EQ(text.toString(txn), model) << "step " << step;
  }
  Doc replica(5);
  ASSERT_TRUE(replica.applyUpdate(doc.encodeStateAsUpdate()));
  EXPECT_EQ(textOf(replica), model);
}

}  // namespace
}  // namespace crdt
