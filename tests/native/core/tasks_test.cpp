// Tasks, columns and list settings.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "api_fixture.h"
#include "note/doc_store.h"

namespace qen::test {
namespace {

using namespace qen::api;

// The order matters: tasklist_columns must give these names first, in this sequence, before the
// columns a user added.
const TextList kBuiltIn = {"title",    "notes",    "deadline", "reminder", "repeat",
                           "location", "priority", "status",   "effort"};

// For checks where the order of the ids is not the point. The list is taken by value, so the
// caller's stays as it was.
TextList sortedTasks(TextList list) {
  std::sort(list.begin(), list.end());
  return list;
}

// task_add is an upsert: on an id already there it writes the title and sets the flag back to
// false, and leaves other fields such as "order" alone.
TEST(Tasks, AddOverwritesTitleResetsCompletedAndKeepsOtherFields) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_add(id, "t1", "Buy milk", 2);
  EXPECT_EQ(task_field(id, "t1", "title"), "Buy milk");
  EXPECT_FALSE(task_completed(id, "t1"));
  task_set_field(id, "t1", "order", "0.5", 3);
  task_set_completed(id, "t1", true, 4);
  EXPECT_TRUE(task_completed(id, "t1"));
  EXPECT_EQ(task_field(id, "t1", "completed"), std::nullopt);  // a flag, not a text
  task_add(id, "t1", "Buy oat milk", 5);
  EXPECT_EQ(task_field(id, "t1", "title"), "Buy oat milk");
  EXPECT_FALSE(task_completed(id, "t1"));
  EXPECT_EQ(task_field(id, "t1", "order"), "0.5");
  EXPECT_EQ(doc_updated_ms(id), 5);

  auto doc = replica_of(id);
  auto txn = doc->read();
  auto task = txn.map("tasks").get(txn, "t1");
  ASSERT_TRUE(task && std::holds_alternative<crdt::Map>(*task));
  // The raw entry shows the stored types: the flag is a boolean and "order" a text, even though
  // its text looks like a number.
  EXPECT_EQ(plain_value(txn, std::get<crdt::Map>(*task), "completed"), crdt::Any(false));
  EXPECT_EQ(plain_value(txn, std::get<crdt::Map>(*task), "order"), crdt::Any("0.5"));
}

// A setter on an unknown id makes the task. Its title is then absent, which reads as no value and
// not as an empty text.
TEST(Tasks, SettersMakeATaskHoldingOnlyTheirField) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_set_field(id, "a", "notes", "n", 2);
  task_set_completed(id, "b", true, 3);
  EXPECT_EQ(sortedTasks(task_ids(id)), (TextList{"a", "b"}));
  EXPECT_EQ(task_field(id, "a", "title"), std::nullopt);
  EXPECT_EQ(task_field(id, "b", "title"), std::nullopt);
  EXPECT_TRUE(task_completed(id, "b"));
  EXPECT_EQ(doc_updated_ms(id), 3);
}

TEST(Tasks, CompletedAsATextIsNotTheFlag) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_set_completed(id, "t", true, 2);
  // Flag and field share the key "completed", so the text replaces the boolean. A text is not read
  // as the flag, even when it says "true".
  task_set_field(id, "t", "completed", "true", 3);
  EXPECT_FALSE(task_completed(id, "t"));
  EXPECT_EQ(task_field(id, "t", "completed"), "true");
}

TEST(Tasks, RemoveTouchesEvenWhenThereWasNoTask) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_add(id, "t", "x", 2);
  // The list is touched even though nothing was removed, unlike tasklist_remove_column, which
  // leaves the time alone when there is no match.
  task_remove(id, "nope", 3);
  EXPECT_EQ(task_ids(id), TextList{"t"});
  EXPECT_EQ(doc_updated_ms(id), 3);
  task_remove(id, "t", 4);
  EXPECT_TRUE(task_ids(id).empty());
  EXPECT_EQ(task_field(id, "t", "title"), std::nullopt);
  // Writing a field after the removal starts a fresh task under the old id: the earlier title does
  // not come back.
  task_set_field(id, "t", "notes", "again", 5);
  EXPECT_EQ(task_field(id, "t", "title"), std::nullopt);
}

TEST(Tasks, AnEntryThatIsNotAMapIsListedButNotReadAndIsReplacedByWrites) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  // A text is stored where a task's map belongs. Its key is still listed as an id, but there are
  // no fields to read in it.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) { txn.map("tasks").set(txn, "odd", crdt::Any("text")); });
  EXPECT_EQ(task_ids(id), TextList{"odd"});
  EXPECT_EQ(task_field(id, "odd", "title"), std::nullopt);
  EXPECT_FALSE(task_completed(id, "odd"));
  // The write can't add a field to a text, so it puts a map in its place and the old value is
  // gone.
  task_set_field(id, "odd", "notes", "now a task", 2);
  EXPECT_EQ(task_field(id, "odd", "notes"), "now a task");
}

TEST(Tasks, MissingIdAndEmptyList) {
  const std::string id = doc_id();
  EXPECT_TRUE(task_ids(id).empty());
  EXPECT_FALSE(task_completed(id, "t"));
  EXPECT_EQ(task_field(id, "t", "title"), std::nullopt);
  EXPECT_TRUE(tasklist_columns(id).empty());
  EXPECT_EQ(tasklist_settings(id), "");
  // None of these writes creates the document. They return nothing here, so doc_exists is the
  // check that they were ignored.
  task_add(id, "t", "x", 1);
  task_set_field(id, "t", "f", "v", 1);
  task_set_completed(id, "t", true, 1);
  task_remove(id, "t", 1);
  tasklist_add_column(id, "c", 1);
  tasklist_remove_column(id, "c", 1);
  tasklist_set_settings(id, "s", 1);
  EXPECT_FALSE(doc_exists(id));

  create_doc(id, "tasklist", 1);
  EXPECT_TRUE(task_ids(id).empty());
  EXPECT_EQ(tasklist_settings(id), "");
}

// One decoded task. The flag stays the text "0" or "1" as it came, so a wrong value shows up in a
// comparison and is not turned into a boolean.
struct Row {
  std::string completed;
  std::map<std::string, std::string> fields;
  bool operator==(const Row&) const = default;
};

// Reads task_rows back into rows by id, failing on a count that runs past the end.
std::map<std::string, Row> decode_rows(const TextList& flat) {
  // The flat list repeats id, flag and field count, followed by that many name and value pairs.
  // The count is what tells where the next row begins, since rows differ in length.
  std::map<std::string, Row> rows;
  std::size_t at = 0;
  while (at < flat.size()) {
    EXPECT_LE(at + 3, flat.size());
    // An EXPECT records a failure but carries on, so the loop has to stop by itself before it
    // reads past the end.
    if (at + 3 > flat.size()) break;
    Row& row = rows[flat[at]];
    row.completed = flat[at + 1];
    const std::size_t count = std::stoul(flat[at + 2]);
    at += 3;
    EXPECT_LE(at + 2 * count, flat.size());
    // The second condition stops a count that is too large. Each pair moves `at` by two, which
    // leaves it on the next row's id.
    for (std::size_t i = 0; i < count && at + 1 < flat.size(); ++i, at += 2)
      row.fields[flat[at]] = flat[at + 1];
  }
  return rows;
}

TEST(TaskRows, EveryTaskWithItsFlagAndTextFieldsInOneRead) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_add(id, "t1", "Buy milk", 2);
  task_set_field(id, "t1", "notes", "", 3);
  task_set_field(id, "t1", "Cost", "4.5", 4);
  task_add(id, "t2", "Call\nAnn", 5);
  task_set_completed(id, "t2", true, 6);
  // t1 has three fields, among them an empty "notes" that is kept; t2 has one, and its line break
  // comes through unchanged. The flag has its own cell and is not counted as a field.
  const TextList expected = {"t1",   "0",   "3",  "title", "Buy milk", "notes", "",
                             "Cost", "4.5", "t2", "1",     "1",        "title", "Call\nAnn"};
  EXPECT_EQ(task_rows(id), expected);
  EXPECT_EQ(doc_updated_ms(id), 6);  // a read
}

// Whatever a peer stored, the rows say what the single reads say.
TEST(TaskRows, MalformedEntriesReadAsTheSingleReadsDo) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_add(id, "t", "x", 2);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    crdt::Map tasks = txn.map("tasks");
    tasks.set(txn, "odd", crdt::Any("text"));
    tasks.set(txn, "num", crdt::Any(3.0));
    auto task = tasks.get(txn, "t");
    ASSERT_TRUE(task && std::holds_alternative<crdt::Map>(*task));
    crdt::Map map = std::get<crdt::Map>(*task);
    // The task gets values of the wrong type on purpose: a number, a text in the place of the
    // flag, a boolean and a nested map. Of these, the text alone can appear among the fields.
    map.set(txn, "order", crdt::Any(12.0));
    map.set(txn, "completed", crdt::Any("true"));
    map.set(txn, "deadline", crdt::Any(true));
    map.setMap(txn, "notes");
  });
  const auto rows = decode_rows(task_rows(id));
  // Entries that are not tasks still get a row, so there must be as many rows as ids.
  ASSERT_EQ(rows.size(), task_ids(id).size());
  for (const std::string& task : task_ids(id)) {
    ASSERT_TRUE(rows.contains(task)) << task;
    const Row& row = rows.at(task);
    EXPECT_EQ(row.completed, task_completed(id, task) ? "1" : "0") << task;
    for (const char* field : {"title", "order", "completed", "deadline", "notes"}) {
      const auto it = row.fields.find(field);
      // A field missing from the row stands for no value, so an empty text and an absent field
      // stay distinct in the comparison.
      const OptText read = it == row.fields.end() ? OptText{} : OptText{it->second};
      EXPECT_EQ(read, task_field(id, task, field)) << task << " " << field;
    }
  }
  // The text "true" is listed as a field while the flag reads "0": the number, the boolean and the
  // nested map are left out.
  EXPECT_EQ(rows.at("t"), (Row{"0", {{"title", "x"}, {"completed", "true"}}}));
  EXPECT_EQ(rows.at("odd"), (Row{"0", {}}));
}

TEST(TaskRows, MissingDocumentAndEmptyList) {
  const std::string id = doc_id();
  EXPECT_TRUE(task_rows(id).empty());
  create_doc(id, "tasklist", 1);
  EXPECT_TRUE(task_rows(id).empty());
  task_add(id, "t", "x", 2);
  task_remove(id, "t", 3);
  EXPECT_TRUE(task_rows(id).empty());
}

// Only the named fields, in the order named, with a mask that tells an absent
// field from an empty one; whatever a peer stored reads as the single reads do.
TEST(TaskRowsFields, TheNamedFieldsOfEveryRowWithTheirPresence) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_add(id, "t1", "Buy milk", 2);
  task_set_field(id, "t1", "notes", "long text the tile never shows", 3);
  task_set_field(id, "t1", "st", "", 4);
  task_set_field(id, "t1", "order", "0.5", 4);
  task_add(id, "t2", "Call\nAnn", 5);
  task_set_completed(id, "t2", true, 6);
  task_set_field(id, "t2", "st", "1", 7);
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    crdt::Map tasks = txn.map("tasks");
    tasks.set(txn, "odd", crdt::Any("text"));
    auto task = tasks.get(txn, "t2");
    ASSERT_TRUE(task && std::holds_alternative<crdt::Map>(*task));
    // The order is stored as a number, so it must read as absent although the key is there.
    std::get<crdt::Map>(*task).set(txn, "order", crdt::Any(12.0));
  });
  // Each row is id, flag, mask, then one cell for each name asked. For t1 the mask 111 marks its
  // empty "st" as present; for t2, 101 marks the empty second cell as absent. The entry that is
  // not a map gets 000 and three empty cells.
  const TextList expected = {"t1",        "0", "111", "Buy milk", "0.5", "",    "t2", "1", "101",
                             "Call\nAnn", "",  "1",   "odd",      "0",   "000", "",   "",  ""};
  EXPECT_EQ(task_rows_fields(id, "title\norder\nst"), expected);
  const TextList ids = task_ids(id);
  const TextList flat = task_rows_fields(id, "title\norder");
  // With two names a row is always 3 + 2 = 5 cells wide, so rows can be found by multiplying and
  // need no field count.
  ASSERT_EQ(flat.size(), ids.size() * 5);
  for (std::size_t row = 0; row < ids.size(); ++row) {
    const std::string& task = flat[row * 5];
    EXPECT_EQ(task, ids[row]);
    EXPECT_EQ(flat[row * 5 + 1], task_completed(id, task) ? "1" : "0");
    for (std::size_t i = 0; i < 2; ++i) {
      const OptText single = task_field(id, task, i == 0 ? "title" : "order");
      // The mask has one character for each name, in the order asked, so character i belongs to
      // cell 3 + i.
      const bool present = flat[row * 5 + 2][i] == '1';
      EXPECT_EQ(present ? OptText{flat[row * 5 + 3 + i]} : OptText{}, single) << task << " " << i;
    }
  }
  // Without names each row shrinks to three cells, the last being an empty mask.
  EXPECT_EQ(task_rows_fields(id, ""), (TextList{"t1", "0", "", "t2", "1", "", "odd", "0", ""}));
  EXPECT_TRUE(task_rows_fields(id + "-missing", "title").empty());
}

// Read in as a new document, a task list gives its rows from the decode that reads it in, as
// task_rows_fields gives them, and is parked like any document read in. Any other document, bytes
// merged into a document already held, and bytes that do not read give none.
TEST(TaskRowsFields, ANewTaskListReadInGivesItsRowsFromTheSameDecode) {
  const std::string list = doc_id("list");
  create_doc(list, "tasklist", 1);
  task_add(list, "t1", "Buy milk", 2);
  task_set_field(list, "t1", "deadline", "2026-03-04", 3);
  task_add(list, "t2", "Call", 4);
  task_set_completed(list, "t2", true, 5);
  const std::string note = doc_id("note");
  create_doc(note, "note", 1);
  const std::string fields = "title\ndeadline";
  const TextList rows = task_rows_fields(list, fields);
  // Two tasks with two named fields give 2 × 5 cells. This keeps the comparison below from passing
  // on two empty lists.
  ASSERT_EQ(rows.size(), 10u);
  const Bytes stored = *doc_export(list);

  const std::string copy = doc_id("copy");
  EXPECT_EQ(doc_import_task_rows(copy, fields, stored), rows);
  // Parked here means that the store has an entry for the document but holds no decoded one. The
  // check stands before task_rows_fields, so no later read has had a chance to affect it.
  EXPECT_TRUE(doc_store::DocStore::process().locked(
      [&](doc_store::DocStore::Entries& entries) { return entries.at(copy).doc == nullptr; }));
  EXPECT_EQ(task_rows_fields(copy, fields), rows);

  // The same bytes give no rows the second time, because the document is held already. An empty
  // answer therefore doesn't mean that the list has no tasks.
  EXPECT_TRUE(doc_import_task_rows(copy, fields, stored).empty()) << "merged into a document held";
  EXPECT_TRUE(doc_import_task_rows(doc_id("note copy"), fields, *doc_export(note)).empty());
  EXPECT_TRUE(doc_import_task_rows(doc_id("unreadable"), fields, Bytes{0x7f, 0x01, 0x02}).empty());
}

// Made from the bytes alone, a document's summary is the one the store gives once the bytes are read
// in as a new document; where the core decoded a task list for it (its structs alone do not tell the
// summary), the list's rows follow it as task_rows_packed packs them, and otherwise none do. Bytes that
// do not read whole give nothing, and nothing of them reaches the store. The rows read of the bytes on
// their own (doc_task_rows_of) are a task list's packed rows whatever its structs tell, none for any other
// kind or for bytes that do not read.
TEST(DocSummaryOf, TheSummaryAndRowsOfBytesAreThoseOfTheDocumentReadIn) {
  const std::string fields = "title\ndeadline";
  // The id is built from kind and name, so the second task list needs a name of its own to be a
  // separate document.
  const auto made = [](const std::string& kind, const std::string& name = "") {
    const std::string id = doc_id(kind + name);
    create_doc(id, kind, 1);
    return id;
  };
  const std::string list = made("tasklist");
  task_add(list, "t1", "Buy milk", 2);
  task_set_field(list, "t1", "deadline", "2026-03-04", 3);
  task_add(list, "t2", "Call", 4);
  task_set_completed(list, "t2", true, 5);
  const std::string note = made("note");
  note_set_text(note, "a line\nand another", 2);
  const std::string sketch = made("sketchpad");
  sketch_add_page(sketch, 2);
  const std::string deck = made("deck");
  card_add(deck, "c1", "front", "back", 2);
  const std::string folder = made("folder");
  folder_add_child(folder, note, 2);
  const std::string emptyList = made("tasklist", " without tasks");
  // A children list's order needs the decode: a task list with one is decoded, and gives its rows.
  crdt::Doc withChildren(crdt::ClientId{77});
  ASSERT_TRUE(withChildren.applyUpdate(*doc_export(list)));
  {
    // The inner block ends the write transaction before the document is encoded further down.
    auto txn = withChildren.write();
    ASSERT_TRUE(txn.array("children").insert(txn, 0, {crdt::Any(std::string("a child"))}));
    txn.commit();
  }

  // rowsRead is the expected flag: whether packed rows follow the summary in the result of
  // doc_summary_of.
  struct Case {
    std::string name;
    Bytes stored;
    bool rowsRead;
  };
  const std::vector<Case> cases = {
      {"task list", *doc_export(list), false},
      {"note", *doc_export(note), false},
      {"sketchpad", *doc_export(sketch), false},
      {"deck", *doc_export(deck), false},
      {"folder", *doc_export(folder), false},
      {"task list without tasks", *doc_export(emptyList), false},
      {"task list decoded", withChildren.encodeStateAsUpdate(), true},
  };
  for (const auto& [name, stored, rowsRead] : cases) {
    SCOPED_TRACE(name);
    // The result is a 4-byte little-endian length, the summary of that length, one flag byte, then
    // the packed rows up to the end.
    const Bytes read = doc_summary_of(fields, stored);
    ASSERT_GE(read.size(), 4u);
    // The top byte is widened before the shift: a byte is promoted to int, and shifting a large
    // one by 24 would reach the sign bit.
    const std::size_t length = read[0] | read[1] << 8 | read[2] << 16 | std::size_t(read[3]) << 24;
    // Strictly less, because the flag byte must still follow the summary at offset 4 + length.
    ASSERT_LT(4 + length, read.size());
    const Bytes summary(read.begin() + 4, read.begin() + 4 + std::ptrdiff_t(length));
    EXPECT_EQ(read[4 + length], rowsRead ? 1 : 0);
    const Bytes rows(read.begin() + 5 + std::ptrdiff_t(length), read.end());

    const std::string copy = doc_id(name + " copy");
    doc_import(copy, stored);
    EXPECT_EQ(doc_summary(copy), summary);
    EXPECT_EQ(rows, rowsRead ? task_rows_packed(copy, fields) : Bytes{});
    // This call doesn't depend on the flag. A task list without tasks gives a value that holds no
    // bytes, while another kind gives no value at all.
    EXPECT_EQ(doc_task_rows_of(fields, stored),
              doc_kind(copy) == "tasklist" ? OptBytes(task_rows_packed(copy, fields)) : std::nullopt);
    // The summary cut out of the result is accepted along with the bytes it was made from, under a
    // fresh id.
    EXPECT_EQ(doc_import_summarized(doc_id(name + " from summary"), summary, stored), true);
  }
  // Shows that the packed rows of a list with tasks are not empty, so the equalities above compare
  // real content.
  EXPECT_FALSE(task_rows_packed(list, fields).empty());

  crdt::Doc writer(crdt::ClientId{5});
  Bytes later;
  // The loop keeps the last update alone. It inserts at 2, after "ab", and so refers to structs of
  // the first update, which the reader of these bytes never gets.
  for (const auto& [at, text] : {std::pair{0, "ab"}, std::pair{2, "cd"}}) {
    auto txn = writer.write(crdt::Capture::update);
    ASSERT_TRUE(txn.text("body").insert(txn, at, text));
    later = txn.commit();
  }
  const Bytes stored = *doc_export(list);
  const std::vector<std::pair<std::string, Bytes>> unreadable = {
      {"no bytes", {}},
      {"garbage", {0x7f, 0x01, 0x02}},
      {"cut short", Bytes(stored.begin(), stored.begin() + std::ptrdiff_t(stored.size() / 2))},
      {"structs waiting for others", later},
  };
  // The number of entries is taken before the failing reads and compared afterwards, which would
  // show any entry they left in the store.
  const std::size_t held = doc_store::DocStore::process().locked(
      [](doc_store::DocStore::Entries& entries) { return entries.size(); });
  for (const auto& [name, bytes] : unreadable) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(doc_summary_of(fields, bytes).empty());
    EXPECT_FALSE(doc_task_rows_of(fields, bytes));
  }
  EXPECT_EQ(doc_store::DocStore::process().locked(
                [](doc_store::DocStore::Entries& entries) { return entries.size(); }),
            held);
}

// The named rows in one read give what the single reads give, row by row,
// in the order named, whatever the list holds.
struct RowsOfCase {
  // One kind of list: `fill` writes it into a task list that the test has just created, so both
  // parameterized tests run on the same contents.
  const char* name;
  std::function<void(const std::string& id)> fill;
};

// googletest finds this overload by argument lookup and prints the case name when a test fails,
// where it would otherwise dump the object's bytes.
void PrintTo(const RowsOfCase& c, std::ostream* out) { *out << c.name; }

class TaskRowsOf : public ::testing::TestWithParam<RowsOfCase> {};

TEST_P(TaskRowsOf, GivesTheNamedRowsAsTheSingleReadsDo) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  GetParam().fill(id);
  const std::vector<std::string> names = {"title", "deadline", "st", "sp", "order", "Cost"};
  TextList ids = task_ids(id);
  // The ids are asked for in reverse, so rows that come back in stored order would fail on any
  // list with more than one task.
  std::reverse(ids.begin(), ids.end());
  std::string asked;
  // Each real id is followed by one the list does not have. Nothing is added to the expected rows
  // for it, so an unknown id must be skipped without an empty row.
  for (const std::string& task : ids) asked += task + "\nmissing-" + task + "\n";
  // The last line break is dropped so that the request doesn't end with an empty id. For the empty
  // list there is nothing to drop.
  if (!asked.empty()) asked.pop_back();
  TextList expected;
  for (const std::string& task : ids) {
    expected.push_back(task);
    expected.push_back(task_completed(id, task) ? "1" : "0");
    std::string mask;
    TextList values;
    for (const std::string& name : names) {
      const OptText single = task_field(id, task, name);
      mask += single ? '1' : '0';
      // An absent field still fills its cell with an empty text, which keeps the cells in step
      // with the mask.
      values.push_back(single.value_or(""));
    }
    expected.push_back(mask);
    expected.insert(expected.end(), values.begin(), values.end());
  }
  EXPECT_EQ(task_rows_of(id, asked, "title\ndeadline\nst\nsp\norder\nCost"), expected);
}

// A packed row read back: id, completed flag, then the fields as (place, value) in the order packed.
struct PackedRow {
  std::string id;
  std::uint8_t completed = 0;
  std::vector<std::pair<std::uint32_t, std::string>> fields;
};

// Reads task_rows_packed back, failing on anything that runs past the end.
std::vector<PackedRow> unpack(const Bytes& packed) {
  // The two readers below share the position and the short_read mark. Once a read would run past
  // the end it sets the mark and gives 0 or an empty text, and the loops stop on it.
  std::vector<PackedRow> rows;
  std::size_t at = 0;
  bool short_read = false;
  const auto number = [&]() -> std::uint32_t {
    if (at + 4 > packed.size()) return short_read = true, 0;
    std::uint32_t value = 0;
    // Little-endian: byte i counts 8 × i bits up, so 2, 0, 0, 0 reads as 2.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(packed[at + i]) << (8 * i);
    at += 4;
    return value;
  };
  const auto text = [&]() -> std::string {
    const std::uint32_t length = number();
    // The mark is tested first, because a length that could not be read comes back as 0 and would
    // look like a valid empty text.
    if (short_read || at + length > packed.size()) return short_read = true, std::string();
    std::string out(packed.begin() + std::ptrdiff_t(at), packed.begin() + std::ptrdiff_t(at + length));
    at += length;
    return out;
  };
  while (at < packed.size() && !short_read) {
    PackedRow row;
    row.id = text();
    if (at >= packed.size()) break;
    row.completed = packed[at++];
    const std::uint32_t count = number();
    // A damaged count could be huge, so the loop also ends at the first failed read.
    for (std::uint32_t i = 0; i < count && !short_read; ++i) {
      // The place is read in its own statement because it comes before the text in the bytes, and
      // the order in which call arguments are evaluated is not fixed.
      const std::uint32_t place = number();
      row.fields.emplace_back(place, text());
    }
    rows.push_back(std::move(row));
  }
  EXPECT_FALSE(short_read);
  EXPECT_EQ(at, packed.size());
  return rows;
}

// Every row, each named text field once under the first place of its name, as the single reads give it.
TEST_P(TaskRowsOf, PackedRowsGiveTheNamedFieldsAsTheSingleReadsDo) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  GetParam().fill(id);
  // "title" is named twice, at places 0 and 6. Its value must come under place 0, and place 6 must
  // never appear.
  const std::vector<std::string> names = {"title", "deadline", "st", "sp", "order", "Cost", "title"};
  const std::vector<PackedRow> rows =
      unpack(task_rows_packed(id, "title\ndeadline\nst\nsp\norder\nCost\ntitle"));
  const TextList ids = task_ids(id);
  ASSERT_EQ(rows.size(), ids.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const PackedRow& row = rows[r];
    EXPECT_EQ(row.id, ids[r]);
    EXPECT_EQ(row.completed, task_completed(id, row.id) ? 1 : 0) << row.id;
    std::map<std::uint32_t, std::string> byPlace;
    // emplace reports false when the place is there already, so a field packed twice within a row
    // fails here.
    for (const auto& [place, value] : row.fields) EXPECT_TRUE(byPlace.emplace(place, value).second) << row.id;
    // The loop stops before the last name, the repeated "title", which gets its own check below.
    for (std::uint32_t place = 0; place + 1 < names.size(); ++place) {
      const auto it = byPlace.find(place);
      const OptText packed = it == byPlace.end() ? OptText{} : OptText{it->second};
      EXPECT_EQ(packed, task_field(id, row.id, names[place])) << row.id << " " << names[place];
    }
    EXPECT_FALSE(byPlace.contains(std::uint32_t(names.size() - 1))) << row.id;
  }
}

// Both tests above run once for each list. The case names become part of the test names, so
// googletest needs them to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Lists, TaskRowsOf,
    ::testing::Values(RowsOfCase{"Empty", [](const std::string&) {}},
                      RowsOfCase{"SubTasksAndCompletedRows",
                                 [](const std::string& id) {
                                   task_add(id, "p", "Parent", 2);
                                   task_add(id, "s1", "First under it", 3);
                                   task_set_field(id, "s1", "st", "1", 4);
                                   // The reads treat "st" and "sp" as plain texts here, and the
                                   // completed parent and child rows are returned like open ones.
                                   task_set_field(id, "s1", "sp", "p@2000", 4);
                                   task_add(id, "s2", "Done under it", 5);
                                   task_set_field(id, "s2", "st", "1", 6);
                                   task_set_completed(id, "s2", true, 7);
                                   task_set_completed(id, "p", true, 8);
                                 }},
                      RowsOfCase{"OrdersPinnedSpoiledAndEmpty",
                                 [](const std::string& id) {
                                   task_add(id, "a", "Pinned first", 2);
                                   task_set_field(id, "a", "order", "-5", 3);
                                   task_add(id, "b", "Spoiled", 4);
                                   // A text that is no number must come back as it is stored:
                                   // these reads return the order without parsing it.
                                   task_set_field(id, "b", "order", "not a number", 5);
                                   task_add(id, "c", "", 6);
                                   // An empty order is a value that is present, so it must set its
                                   // mask digit and be packed with length 0.
                                   task_set_field(id, "c", "order", "", 7);
                                   task_set_field(id, "c", "deadline", "2026-03-04T09:00:00", 8);
                                 }},
                      RowsOfCase{"UnknownFieldsAndValuesAPeerStored",
                                 [](const std::string& id) {
                                   task_add(id, "t", "Has more", 2);
                                   task_set_field(id, "t", "Cost", "12", 3);
                                   task_set_field(id, "t", "gcalId", "abc", 4);
                                   task_add(id, "u", "Odd values", 5);
                                   edit_as_peer(id, [](crdt::WriteTransaction& txn) {
                                     crdt::Map tasks = txn.map("tasks");
                                     // This entry is not a task but is still listed, so it gets a
                                     // row with the flag off and no fields.
                                     tasks.set(txn, "plain", crdt::Any("not a row"));
                                     auto task = tasks.get(txn, "u");
                                     ASSERT_TRUE(task && std::holds_alternative<crdt::Map>(*task));
                                     // The number, the boolean and the nested map below have names
                                     // that are asked for, yet they must read as absent because
                                     // they are not texts.
                                     std::get<crdt::Map>(*task).set(txn, "order", crdt::Any(12.0));
                                     std::get<crdt::Map>(*task).set(txn, "Cost", crdt::Any(true));
                                     std::get<crdt::Map>(*task).setMap(txn, "deadline");
                                   });
                                 }}),
    [](const ::testing::TestParamInfo<RowsOfCase>& info) { return std::string(info.param.name); });

// Here an empty list of ids means no rows, not all of them, while an empty list of names still
// gives the rows asked for.
TEST(TaskRowsOfNames, NoIdsNoFieldsAndAMissingDocument) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_add(id, "t1", "x", 2);
  task_add(id, "t2", "y", 3);
  task_set_completed(id, "t2", true, 4);
  EXPECT_TRUE(task_rows_of(id, "", "title").empty());
  // A row named twice comes twice; no names give each row's id, flag and an empty mask.
  EXPECT_EQ(task_rows_of(id, "t2\nt1\nt2", ""), (TextList{"t2", "1", "", "t1", "0", "", "t2", "1", ""}));
  EXPECT_TRUE(task_rows_of(id + "-missing", "t1", "title").empty());
}

// The layout byte by byte: lengths and counts as 4-byte little-endian numbers, the flag as one byte,
// fields in the task's own order; fields not named and a list without names carry no fields.
TEST(TaskRowsPacked, LayoutOfTwoRowsAndAMissingDocument) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  task_add(id, "t1", "Ann", 2);
  task_set_field(id, "t1", "Cost", "4", 3);
  task_set_field(id, "t1", "notes", "not named", 4);
  // One accented letter of two UTF-8 bytes: its length is packed as 2, so lengths count bytes and
  // not characters.
  task_add(id, "t2", "\xc3\xa9", 5);
  task_set_completed(id, "t2", true, 6);
  // Each field starts with its place among the names asked, 0 for "title" and 1 for "Cost", then
  // the length and the bytes. "notes" was not asked for, so it is missing from t1's count of 2.
  const Bytes expected = {2, 0, 0, 0, 't', '1', 0, 2, 0,    0,   0,    // t1, open, 2 fields
                          0, 0, 0, 0, 3,   0,   0, 0, 'A',  'n', 'n',  // title
                          1, 0, 0, 0, 1,   0,   0, 0, '4',             // Cost
                          2, 0, 0, 0, 't', '2', 1, 1, 0,    0,   0,    // t2, completed, 1 field
                          0, 0, 0, 0, 2,   0,   0, 0, 0xc3, 0xa9};     // title
  EXPECT_EQ(task_rows_packed(id, "title\nCost"), expected);
  // Without names each row is still there, ending in a field count of 0.
  EXPECT_EQ(task_rows_packed(id, ""),
            (Bytes{2, 0, 0, 0, 't', '1', 0, 0, 0, 0, 0, 2, 0, 0, 0, 't', '2', 1, 0, 0, 0, 0}));
  EXPECT_TRUE(task_rows_packed(id + "-missing", "title").empty());
}

TEST(Columns, BuiltInNamesFirstAndEachNameOnce) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  EXPECT_EQ(tasklist_columns(id), kBuiltIn);

  tasklist_add_column(id, "Cost", 2);
  // Names are compared with their case, so "cost" is a second column beside "Cost".
  tasklist_add_column(id, "cost", 3);
  tasklist_add_column(id, "priority", 4);  // stored, but listed at its built-in place
  tasklist_add_column(id, "Cost", 5);      // already there: no change, still a touch
  EXPECT_EQ(doc_updated_ms(id), 5);
  TextList expected = kBuiltIn;
  expected.insert(expected.end(), {"Cost", "cost"});
  EXPECT_EQ(tasklist_columns(id), expected);

  auto doc = replica_of(id);
  auto txn = doc->read();
  // The array holds "Cost", "cost" and "priority": the repeated add stored nothing, and the
  // built-in names are listed without being stored.
  EXPECT_EQ(txn.array("columns").length(txn), 3u);
}

TEST(Columns, RemoveTakesTheFirstMatchAndTouchesOnlyThen) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  tasklist_add_column(id, "A", 2);
  // Two devices added the same name, and a foreign item stands first.
  edit_as_peer(id, [](crdt::WriteTransaction& txn) {
    // The column array ends up as 1.0, A, B, A. The listing skips the number and shows the
    // repeated name once, at its first place.
    crdt::Array columns = txn.array("columns");
    ASSERT_TRUE(columns.insert(txn, 0, {crdt::Any(1.0)}));
    ASSERT_TRUE(columns.insert(txn, 2, {crdt::Any("B"), crdt::Any("A")}));
  });
  TextList expected = kBuiltIn;
  expected.insert(expected.end(), {"A", "B"});
  EXPECT_EQ(tasklist_columns(id), expected);

  // No column matches, so the time stays at 2; the next removal finds one and sets 4.
  tasklist_remove_column(id, "missing", 3);
  EXPECT_EQ(doc_updated_ms(id), 2);
  tasklist_remove_column(id, "A", 4);
  EXPECT_EQ(doc_updated_ms(id), 4);
  {
    auto doc = replica_of(id);
    auto txn = doc->read();
    crdt::Array columns = txn.array("columns");
    // One copy is removed and the rest stays in order: 1.0, B, A. The foreign number in front is
    // neither matched nor dropped.
    ASSERT_EQ(columns.length(txn), 3u);
    EXPECT_EQ(std::get<crdt::Any>(*columns.get(txn, 0)), crdt::Any(1.0));
    EXPECT_EQ(std::get<crdt::Any>(*columns.get(txn, 1)), crdt::Any("B"));
    EXPECT_EQ(std::get<crdt::Any>(*columns.get(txn, 2)), crdt::Any("A"));
  }
  expected = kBuiltIn;
  expected.insert(expected.end(), {"B", "A"});  // the second copy still lists it
  EXPECT_EQ(tasklist_columns(id), expected);
  // Each call removes a single copy, so a name added on two devices needs a second removal before
  // it leaves the list.
  tasklist_remove_column(id, "A", 5);
  expected.pop_back();
  EXPECT_EQ(tasklist_columns(id), expected);
}

TEST(ListSettings, ReplacedWholeAndAlwaysTouching) {
  const std::string id = doc_id();
  create_doc(id, "tasklist", 1);
  tasklist_set_settings(id, "{\"a\":1}", 2);
  // The same settings are written again on purpose: the value does not change, but the updated
  // time still moves from 2 to 3.
  tasklist_set_settings(id, "{\"a\":1}", 3);
  EXPECT_EQ(tasklist_settings(id), "{\"a\":1}");
  EXPECT_EQ(doc_updated_ms(id), 3);
  auto doc = replica_of(id);
  auto txn = doc->read();
  // The settings are one text under the key "ui" of the map "tasklist_settings". The line after it
  // checks that they did not go into a top-level map named "ui".
  EXPECT_EQ(plain_value(txn, txn.map("tasklist_settings"), "ui"), crdt::Any("{\"a\":1}"));
  EXPECT_FALSE(txn.map("ui").has(txn, "ui"));
}

}  // namespace
}  // namespace qen::test
