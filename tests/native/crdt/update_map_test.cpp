// A root map read from an update's structs alone is the map a new document shows once it applies
// the update, and its state vector that document's: for concurrent writers of one key, runs of
// values written over each other, deletions, nested and binary values, random traces of several
// writers and every update of the kept vectors and shared data. Where the read cannot tell, it gives
// nothing, and the caller applies the update.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crdt/update_map.h"
#include "lib0_encoding.h"
#include "test_support.h"

namespace crdt {
namespace {

using Entries = std::vector<std::pair<std::string, Any>>;

constexpr std::string_view kOrdered[] = {"children"};

// Keys in order: the order among keys is not what a map tells.
Entries sortedEntries(Entries entries) {
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return entries;
}

// The map and state vector of a new document that applied `update`; none when it does not apply
// whole or the name is a root of another kind there.
std::optional<UpdateMap> integrated(const Bytes& update, std::string_view mapName) {
  Doc doc(1);
  if (!doc.applyUpdate(update) || doc.hasPending()) return std::nullopt;
  UpdateMap out;
  try {
    auto txn = doc.read();
    txn.map(mapName).forEach(txn, [&](std::string_view key, const ValueView& value) {
      if (value.plain()) out.entries.emplace_back(key, *value.plain());
    });
  } catch (const std::logic_error&) {
    return std::nullopt;
  }
  out.stateVector = doc.encodeStateVector();
  return out;
}

// Whether the read told the map; it never tells one the document does not show.
bool readAsApplied(const Bytes& update, std::string_view mapName,
                   std::span<const std::string_view> emptyRoots = {}) {
  const auto read = readUpdateMap(update, mapName, emptyRoots);
  const auto applied = integrated(update, mapName);
  if (!read) return false;
  EXPECT_TRUE(applied) << "read an update that does not apply whole";
  if (!applied) return true;
  EXPECT_EQ(sortedEntries(read->entries), sortedEntries(applied->entries));
  EXPECT_EQ(test::toHex(read->stateVector), test::toHex(applied->stateVector));
  return true;
}

using Edit = std::function<void(WriteTransaction&)>;

void edit(Doc& doc, const Edit& change) {
  auto txn = doc.write();
  change(txn);
  txn.commit();
}

Edit setKey(std::string key, Any value) {
  return [key, value](WriteTransaction& t) { t.map("meta").set(t, key, value); };
}

void sync(Doc& to, Doc& from) { ASSERT_TRUE(to.applyUpdate(from.encodeStateAsUpdate())); }

struct WritersCase {
  const char* name;
  std::function<Bytes()> make;
  bool read;  // whether the structs alone tell it
};

std::vector<WritersCase> writersCases() {
  return {
      {"one writer, each key written over many times, one removed",
       [] {
         Doc doc(4);
         for (int i = 0; i < 20; ++i) edit(doc, setKey("updatedAt", Any(double(i))));
         edit(doc, setKey("title", Any(std::string("a"))));
         edit(doc, setKey("kind", Any(std::string("note"))));
         edit(doc, [](WriteTransaction& t) { t.map("meta").remove(t, "title"); });
         edit(doc, [](WriteTransaction& t) { ASSERT_TRUE(t.text("body").insert(t, 0, "some text")); });
         return doc.encodeStateAsUpdate();
       },
       true},
      {"two writers set one key at once: the higher client's value stays",
       [] {
         Doc low(3), high(7);
         edit(low, setKey("title", Any(std::string("base"))));
         sync(high, low);
         edit(low, setKey("title", Any(std::string("low"))));
         edit(high, setKey("title", Any(std::string("high"))));
         sync(low, high);
         return low.encodeStateAsUpdate();
       },
       true},
      {"the lower client writes again over both: its later value stays",
       [] {
         Doc low(3), high(7);
         edit(low, setKey("title", Any(std::string("low"))));
         edit(high, setKey("title", Any(std::string("high"))));
         sync(low, high);
         sync(high, low);
         edit(low, setKey("title", Any(std::string("low again"))));
         for (int i = 0; i < 3; ++i) edit(high, setKey("n", Any(double(i))));
         sync(low, high);
         return low.encodeStateAsUpdate();
       },
       true},
      {"one removes a key while another writes over it",
       [] {
         Doc a(11), b(5);
         edit(a, setKey("colour", Any(std::string("red"))));
         edit(a, setKey("pinned", Any(true)));
         sync(b, a);
         edit(a, [](WriteTransaction& t) { t.map("meta").remove(t, "colour"); });
         edit(b, setKey("colour", Any(std::string("blue"))));
         edit(b, [](WriteTransaction& t) { t.map("meta").remove(t, "pinned"); });
         sync(a, b);
         return a.encodeStateAsUpdate();
       },
       true},
      {"three writers over one value, each seeing part of the others",
       [] {
         Doc nine(9), two(2), five(5);
         edit(nine, setKey("title", Any(std::string("nine"))));
         sync(two, nine);
         sync(five, nine);
         edit(two, setKey("title", Any(std::string("two"))));
         edit(five, setKey("title", Any(std::string("five"))));
         sync(nine, two);
         edit(nine, setKey("title", Any(std::string("nine over two"))));
         sync(nine, five);
         return nine.encodeStateAsUpdate();
       },
       true},
      {"nested, binary and structured values",
       [] {
         Doc doc(6);
         edit(doc, setKey("tags", Any(Any::Array{Any(std::string("x")), Any(1.0)})));
         edit(doc, setKey("cover", Any(Bytes{1, 2, 3})));
         edit(doc, [](WriteTransaction& t) { t.map("meta").setMap(t, "nested").set(t, "k", Any(2.0)); });
         edit(doc, setKey("none", Any(nullptr)));
         return doc.encodeStateAsUpdate();
       },
       true},
      {"the children list holds items: their order needs the integration",
       [] {
         Doc doc(6);
         edit(doc, setKey("kind", Any(std::string("folder"))));
         edit(doc, [](WriteTransaction& t) {
           ASSERT_TRUE(t.array("children").insert(t, 0, {Any(std::string("c1"))}));
         });
         return doc.encodeStateAsUpdate();
       },
       false},
      // Client 5 sets meta.k, then comes again with no structs: a document keeps only that last part.
      {"one client twice, the second time without structs",
       [] { return test::fromHex("020105002801046d657461016b017800050100"); }, false},
      // meta.colour holds an XML text, which a document shows as undefined.
      {"a key holding an XML type", [] { return test::fromHex("010106002701046d65746106636f6c6f75720600"); },
       false},
      // meta.k: a run of 2^40 deleted values in a few bytes.
      {"a deleted run of one key far longer than the update",
       [] { return test::fromHex("010101002101046d657461016b80808080802000"); }, false},
      {"structs that wait for another client's",
       [] {
         Doc a(3), b(8);
         edit(a, setKey("title", Any(std::string("a"))));
         sync(b, a);
         auto txn = b.write(Capture::update);
         txn.map("meta").set(txn, "title", Any(std::string("b")));
         return txn.commit();
       },
       false},
  };
}

TEST(UpdateMap, ConcurrentWritersOfAKeyReadAsTheDocumentAppliesThem) {
  for (const WritersCase& c : writersCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAsApplied(c.make(), "meta", kOrdered), c.read);
  }
}

TEST(UpdateMap, BytesThatDoNotReadWholeGiveNothing) {
  Doc doc(4);
  edit(doc, setKey("title", Any(std::string("a title"))));
  edit(doc, [](WriteTransaction& t) { ASSERT_TRUE(t.text("body").insert(t, 0, "text")); });
  const Bytes whole = doc.encodeStateAsUpdate();
  Bytes badUtf8 = whole;
  const auto at = std::search(badUtf8.begin(), badUtf8.end(), std::begin("text"), std::end("text") - 1);
  ASSERT_NE(at, badUtf8.end());
  *at = 0xFF;
  // A deletion of clocks the update does not hold waits for them.
  Bytes laterDelete(whole.begin(), whole.end() - 1);
  for (uint8_t byte : {1, 4, 1, 50, 1}) laterDelete.push_back(byte);
  for (const Bytes& bytes : {Bytes{}, Bytes{0x7f, 0x01},
                             Bytes(whole.begin(), whole.begin() + whole.size() / 2), badUtf8, laterDelete}) {
    EXPECT_FALSE(readUpdateMap(bytes, "meta", {})) << test::toHex(bytes);
    EXPECT_FALSE(integrated(bytes, "meta")) << test::toHex(bytes);
  }
}

// Random writers of one map (and of a text beside it), each syncing with others now and then; every
// state read as its document shows it.
TEST(UpdateMap, RandomWritersReadAsTheirDocuments) {
  std::mt19937 random(67);
  int told = 0;
  int states = 0;
  for (int trace = 0; trace < 150; ++trace) {
    std::vector<std::unique_ptr<Doc>> docs;
    const int writers = 2 + int(random() % 3);
    for (int i = 0; i < writers; ++i) docs.push_back(std::make_unique<Doc>(ClientId(1 + random() % 40)));
    for (int step = 0; step < 30; ++step) {
      Doc& doc = *docs[random() % docs.size()];
      const std::string key(1, char('a' + random() % 4));
      switch (random() % 6) {
        case 0:
          edit(doc, [&](WriteTransaction& t) { t.map("meta").remove(t, key); });
          break;
        case 1:
          edit(doc, [&](WriteTransaction& t) {
            auto body = t.text("body");
            ASSERT_TRUE(body.insert(t, random() % (body.length(t) + 1), "xy"));
          });
          break;
        case 2:
          sync(doc, *docs[random() % docs.size()]);
          break;
        default:
          edit(doc, setKey(key, Any(double(random() % 100))));
      }
    }
    for (const auto& doc : docs) {
      SCOPED_TRACE("trace " + std::to_string(trace));
      told += readAsApplied(doc->encodeStateAsUpdate(), "meta") ? 1 : 0;
      ++states;
    }
  }
  // Most states are told: the read is worth its place.
  EXPECT_GT(told, states * 9 / 10);
}

// Every update of the kept vectors, the hostile fixtures and the shared data, for the roots their
// maps use: read as applied, or not read.
TEST(UpdateMap, StoredUpdatesReadAsApplied) {
  std::vector<Bytes> updates;
  if (const auto vectors = test::readTreeFile("vectors/yjs-vectors.txt")) {
    std::istringstream lines(*vectors);
    for (std::string line; std::getline(lines, line);) {
      const bool hex = line.size() >= 4 && line.size() % 2 == 0 &&
                       line.find_first_not_of("0123456789abcdef") == std::string::npos;
      if (hex) updates.push_back(test::fromHex(line));
    }
  }
  for (const char* name : {"hostile/null-item-1.bin", "hostile/null-item-2.bin", "hostile/slow-import.bin"}) {
    if (const auto file = test::readDataFile(name)) updates.push_back(test::bytesOf(*file));
  }
  if (const auto data = test::readDataFile("small-test-dataset.bin")) {
    const Bytes bytes = test::bytesOf(*data);
    Decoder d(bytes);
    const uint64_t cases = d.readVarUint();
    for (uint64_t c = 0; c < cases; ++c) {
      Doc doc(1);
      const uint64_t count = d.readVarUint();
      for (uint64_t u = 0; u < count; ++u) {
        updates.push_back(d.readBytes());
        ASSERT_TRUE(doc.applyUpdate(updates.back()));
      }
      updates.push_back(doc.encodeStateAsUpdate());
      d.readString();
      d.readAny();
      d.readAny();
    }
  }
  QEN_SKIP_WITHOUT(updates.size() > 20, "yjs-vectors.txt and small-test-dataset.bin");
  int told = 0;
  for (size_t i = 0; i < updates.size(); ++i) {
    SCOPED_TRACE("update " + std::to_string(i));
    for (const char* map : {"m", "map", "meta"}) told += readAsApplied(updates[i], map) ? 1 : 0;
  }
  EXPECT_GT(told, 0);
}

}  // namespace
}  // namespace crdt
