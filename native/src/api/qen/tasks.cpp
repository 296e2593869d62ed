// Tasks, the list's own columns and its settings text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "note/doc_store.h"
#include "note/schema.h"
#include "qen/api.h"
#include "qen/op_frame.h"
#include "qen/packing.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;
using namespace schema;

namespace {

// Never stored: every list shows them first.
constexpr std::array<std::string_view, 9> kBuiltInColumns = {
    "title", "notes", "deadline", "reminder", "repeat", "location", "priority", "status", "effort"};
constexpr std::string_view kTaskListSettingsKey = "ui";

// Takes the task map, making it when missing, writes with `write`, then touches.
template <class Write>
void change_task(const Text& doc_id, const Text& task_id, F64 now, Write&& write) {
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    crdt::Map tasks = txn.map(root::tasks);
    crdt::Map task = child_map(txn, tasks, task_id);
    write(txn, task);
  });
}

}  // namespace

Nothing task_add(const Text& doc_id, const Text& task_id, const Text& title, F64 now) {
  change_task(doc_id, task_id, now, [&](crdt::WriteTransaction& txn, crdt::Map& task) {
    write_text(txn, task, "title", title);
    write_flag(txn, task, "completed", false);
  });
}

namespace {

// Walks every task once: row(task_id) before its fields, field(name, text) for each text field, then
// flag(completed). The flag is read on the way through the fields: a lookup of its own costs as much
// as the walk. An entry that is not a map is a row with no fields.
template <class Row, class Field, class Flag>
void walk_rows(crdt::Transaction& txn, Row&& row, Field&& field, Flag&& flag) {
  txn.map(root::tasks).forEach(txn, [&](std::string_view task_id, const crdt::ValueView& entry) {
    row(task_id);
    bool completed = false;
    if (const auto task = entry.map()) {
      task->forEach(txn, [&](std::string_view name, const crdt::ValueView& value) {
        if (name == "completed") {
          const crdt::Any* plain = value.plain();
          completed = plain && plain->kind() == crdt::Any::Kind::boolean && plain->asBool();
        }
        if (const auto text = value.string()) field(name, *text);
      });
    }
    flag(completed);
  });
}

// Per task its id, one byte 1 or 0 for the completed flag and the number of fields that follow, then per
// field the place of its name among the names and its value; see task_rows_packed.
void pack_rows(crdt::Transaction& txn, const std::vector<std::string_view>& names, Bytes& out) {
  std::unordered_map<std::string_view, std::uint32_t> places;
  for (std::size_t i = 0; i < names.size(); ++i) places.emplace(names[i], static_cast<std::uint32_t>(i));
  std::size_t flag_at = 0;
  std::uint32_t count = 0;
  walk_rows(
      txn,
      [&](std::string_view task_id) {
        packing::append_text(out, task_id);
        flag_at = out.size();
        out.push_back(0);
        packing::append_u32(out, 0);
        count = 0;
      },
      [&](std::string_view name, std::string_view text) {
        const auto place = places.find(name);
        if (place == places.end()) return;
        packing::append_u32(out, place->second);
        packing::append_text(out, text);
        ++count;
      },
      [&](bool completed) {
        out[flag_at] = completed ? 1 : 0;
        packing::put_u32(out, flag_at + 1, count);
      });
}

}  // namespace

// Every row in one read: per task its id, "1" or "0" for the completed flag,
// the number of text fields, then each field's name and value. An entry that
// is not a map is a row with no fields.
TextList task_rows(const Text& doc_id) {
  return DocStore::process().read_doc(doc_id, TextList{}, [](crdt::Transaction& txn, DocEntry&) {
    TextList out;
    std::size_t flag_at = 0;
    std::size_t count = 0;
    walk_rows(
        txn,
        [&](std::string_view task_id) {
          out.emplace_back(task_id);
          flag_at = out.size();
          out.emplace_back("0");
          out.emplace_back();
          count = 0;
        },
        [&](std::string_view name, std::string_view text) {
          out.emplace_back(name);
          out.emplace_back(text);
          ++count;
        },
        [&](bool completed) {
          if (completed) out[flag_at][0] = '1';
          out[flag_at + 1] = std::to_string(count);
        });
    return out;
  });
}

// Every row with only the named fields (names one per line): per task its id,
// "1" or "0" for the completed flag, a mask with one "1" or "0" per name
// telling whether that text field is there, then one value per name (empty
// where absent). What a tile reads of a long list, without the rest.
namespace {

// The lines of a text, one entry each; none for an empty text.
std::vector<std::string_view> lines_of(const Text& text) {
  std::vector<std::string_view> lines;
  const std::string_view list(text);
  for (std::size_t at = 0; !list.empty() && at <= list.size();) {
    const std::size_t end = std::min(list.find('\n', at), list.size());
    lines.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// One row as task_rows_fields gives it: id, completed flag, presence mask,
// one value per name. A task that is not a map has no fields.
void append_row(const crdt::Transaction& txn, std::string_view task_id, const std::optional<crdt::Map>& task,
                const std::vector<std::string_view>& names, TextList& out) {
  out.emplace_back(task_id);
  out.emplace_back(task && read_flag(txn, *task, "completed") ? "1" : "0");
  std::string mask(names.size(), '0');
  const std::size_t mask_at = out.size();
  out.emplace_back();
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::optional<std::string> text = task ? read_text(txn, *task, names[i]) : std::nullopt;
    if (text) mask[i] = '1';
    out.push_back(text ? std::move(*text) : std::string());
  }
  out[mask_at] = std::move(mask);
}

TextList every_row(crdt::Transaction& txn, const std::vector<std::string_view>& names) {
  TextList out;
  txn.map(root::tasks).forEach(txn, [&](std::string_view task_id, const crdt::ValueView& entry) {
    append_row(txn, task_id, entry.map(), names, out);
  });
  return out;
}

}  // namespace

TextList task_rows_fields(const Text& doc_id, const Text& fields) {
  const std::vector<std::string_view> names = lines_of(fields);
  return DocStore::process().read_doc(
      doc_id, TextList{}, [&](crdt::Transaction& txn, DocEntry&) { return every_row(txn, names); });
}

// Reads in a document's stored state as doc_load does; when that makes a new task list, gives its rows
// with the named fields as task_rows_fields does, read from the same decode. None for any other document.
// The update goes last, as the call's argument buffer then grows to its length once.
TextList doc_import_task_rows(const Text& doc_id, const Text& fields, const Bytes& update) {
  const std::vector<std::string_view> names = lines_of(fields);
  TextList out;
  DocStore::process().import(
      doc_id, update, DocStore::Source::stored, [&](crdt::Transaction& txn, DocEntry& entry) {
        if (parse_kind(read_text(txn, entry.meta, "kind").value_or("")) == DocKind::tasklist)
          out = every_row(txn, names);
      });
  return out;
}

// The named rows only (ids one per line), in the order named, laid out as
// task_rows_fields lays them out; an id the list does not hold is left out.
TextList task_rows_of(const Text& doc_id, const Text& task_ids, const Text& fields) {
  const std::vector<std::string_view> names = lines_of(fields);
  const std::vector<std::string_view> ids = lines_of(task_ids);
  return DocStore::process().read_doc(doc_id, TextList{}, [&](crdt::Transaction& txn, DocEntry&) {
    TextList out;
    const crdt::Map tasks = txn.map(root::tasks);
    for (const std::string_view id : ids) {
      if (!tasks.has(txn, id)) continue;
      append_row(txn, id, find_map(txn, tasks, id), names, out);
    }
    return out;
  });
}

// Every row with its text fields among the named ones (names one per line), packed so that the reader
// makes no text of a name: per task its id, one byte 1 or 0 for the completed flag and the number of
// fields that follow, then per field the place of its name among the names and its value. A text is its
// byte length and its bytes; numbers are 4-byte little-endian. Fields come in the task's own order; a
// name given twice counts at its first place.
Bytes task_rows_packed(const Text& doc_id, const Text& fields) {
  const std::vector<std::string_view> names = lines_of(fields);
  return DocStore::process().read_doc(doc_id, Bytes{}, [&](crdt::Transaction& txn, DocEntry&) {
    Bytes out;
    pack_rows(txn, names, out);
    return out;
  });
}

// The summary that doc_summary would give for a new document of these bytes, read on a document of its
// own outside the store, so that it may run on any thread: its length (4 bytes, little-endian) and its
// bytes, then one byte, 1 when the rows of a task list follow with the named fields as task_rows_packed
// lays them out, 0 when none do. Most documents are read from their structs without the decode, a task
// list among them, whose rows are then left to its first read. Empty when the bytes do not read as a
// document whole.
Bytes doc_summary_of(const Text& fields, const Bytes& update) {
  const std::vector<std::string_view> names = lines_of(fields);
  Bytes rows;
  bool rows_read = false;
  auto summary = doc_store::summary_read(update);
  if (!summary) {
    summary = doc_store::summary_of_update(update, [&](crdt::Transaction& txn, DocEntry& entry) {
      if (parse_kind(read_text(txn, entry.meta, "kind").value_or("")) != DocKind::tasklist) return;
      pack_rows(txn, names, rows);
      rows_read = true;
    });
  }
  if (!summary) return {};
  Bytes out;
  packing::append_u32(out, summary->size());
  out.insert(out.end(), summary->begin(), summary->end());
  out.push_back(rows_read ? 1 : 0);
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// The rows of the task list these bytes hold, with the named fields as task_rows_packed lays them out,
// read on a document of its own outside the store, so that it may run on any thread. None when the bytes
// do not read as a document whole, or hold no task list.
OptBytes doc_task_rows_of(const Text& fields, const Bytes& update) {
  const std::vector<std::string_view> names = lines_of(fields);
  OptBytes rows;
  const auto read = doc_store::summary_of_update(update, [&](crdt::Transaction& txn, DocEntry& entry) {
    if (parse_kind(read_text(txn, entry.meta, "kind").value_or("")) != DocKind::tasklist) return;
    rows.emplace();
    pack_rows(txn, names, *rows);
  });
  if (!read) return std::nullopt;
  return rows;
}

Nothing task_set_completed(const Text& doc_id, const Text& task_id, Bool completed, F64 now) {
  change_task(doc_id, task_id, now, [&](crdt::WriteTransaction& txn, crdt::Map& task) {
    write_flag(txn, task, "completed", completed);
  });
}

Nothing task_set_field(const Text& doc_id, const Text& task_id, const Text& field, const Text& value,
                       F64 now) {
  change_task(doc_id, task_id, now,
              [&](crdt::WriteTransaction& txn, crdt::Map& task) { write_text(txn, task, field, value); });
}

Bool task_completed(const Text& doc_id, const Text& task_id) {
  return DocStore::process().read_doc(doc_id, false, [&](crdt::Transaction& txn, DocEntry&) {
    const auto task = find_map(txn, txn.map(root::tasks), task_id);
    return task && read_flag(txn, *task, "completed");
  });
}

OptText task_field(const Text& doc_id, const Text& task_id, const Text& field) {
  return DocStore::process().read_doc(doc_id, OptText{}, [&](crdt::Transaction& txn, DocEntry&) -> OptText {
    const auto task = find_map(txn, txn.map(root::tasks), task_id);
    if (!task) return std::nullopt;
    return read_text(txn, *task, field);
  });
}

TextList task_ids(const Text& doc_id) {
  return DocStore::process().read_doc(doc_id, TextList{}, [](crdt::Transaction& txn, DocEntry&) {
    return map_keys(txn, txn.map(root::tasks));
  });
}

Nothing task_remove(const Text& doc_id, const Text& task_id, F64 now) {
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    txn.map(root::tasks).remove(txn, task_id);
  });
}

Nothing tasklist_add_column(const Text& doc_id, const Text& name, F64 now) {
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    crdt::Array columns = txn.array(root::columns);
    if (!array_has_text(txn, columns, name)) {
      ensure(columns.insert(txn, columns.length(txn), {crdt::Any(name)}), "appending a column");
    }
  });
}

TextList tasklist_columns(const Text& doc_id) {
  return DocStore::process().read_doc(doc_id, TextList{}, [](crdt::Transaction& txn, DocEntry&) {
    TextList names(kBuiltInColumns.begin(), kBuiltInColumns.end());
    for (auto& name : array_texts(txn, txn.array(root::columns))) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
  });
}

Nothing tasklist_remove_column(const Text& doc_id, const Text& name, F64 now) {
  op_frame::change_and_touch(doc_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    crdt::Array columns = txn.array(root::columns);
    return array_remove_text(txn, columns, name);
  });
}

Nothing tasklist_set_settings(const Text& doc_id, const Text& settings, F64 now) {
  op_frame::write_setting(doc_id, root::tasklist_settings, kTaskListSettingsKey, settings, now);
}

Text tasklist_settings(const Text& doc_id) {
  return op_frame::read_setting(doc_id, root::tasklist_settings, kTaskListSettingsKey).value_or("");
}

}  // namespace qen::api
