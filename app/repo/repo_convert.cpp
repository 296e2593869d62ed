// Turning a note into a task list and back in place: both forms live in the
// document, the kind says which one shows, and a stamp of the two forms'
// signatures lets a conversion straight back only switch the kind.
#include <algorithm>

#include "base/doc_kinds.h"
#include "bridge/qen.h"
#include "repo/repo_internal.h"
#include "tasks/note_task_convert.h"
#include "tasks/task_fields.h"
#include "tasks/task_sort.h"

namespace {

using stored_json::Object;
using stored_json::Value;

using doc_kinds::kNote;
using doc_kinds::kTaskList;
using task_fields::kTitle;
// Names of the note's stored properties. The one under kConv holds the stamp, a JSON object with
// the strings n and t, written by _finishConversion and read by _convStamp.
const QString kStyles = QStringLiteral("styles");
const QString kImages = QStringLiteral("images");
const QString kConv = QStringLiteral("conv");
using task_fields::kOrder;
using task_fields::kParentLink;
using task_fields::kSub;
using task_fields::kTitleStyles;

// The entries as a JSON array; "" for none.
QString entriesText(const QList<Object>& entries) {
  // None gives an empty string rather than "[]", so an emptied cell compares equal to a field that
  // was never set, and _taskSig skips both alike.
  if (entries.isEmpty()) return {};
  stored_json::Writer out;
  out.beginArray();
  for (const Object& entry : entries) out.value(Value(entry));
  out.endArray();
  return out.text();
}

// Entries that stay in a task row when its images and recordings come back
// from the note: links, and files that are neither images nor audio.
bool staysInRow(const Object& entry) {
  // The order of the tests matters: a link stays whatever its mime type says, and a recording goes
  // even when its mime type is not audio.
  if (note_task_convert::_isLinkEntry(entry)) return true;
  if (note_task_convert::_isRecEntry(entry)) return false;
  const QString mime = note_task_convert::_mimeOf(entry);
  return !mime.startsWith(u"image/") && !mime.startsWith(u"audio/");
}

using CellMap = QList<std::pair<QString, QList<Object>>>;  // media column → entries, in column order

// Finds the column's entries or appends an empty cell for it at the end. The reference points into
// the list, so it must not be kept across a further call, which may grow the list and move its
// cells.
QList<Object>& cellOf(CellMap& cells, const QString& column) {
  for (auto& [name, entries] : cells) {
    if (name == column) return entries;
  }
  cells.push_back({column, {}});
  return cells.back().second;
}

// The kept cells include media columns without entries, so the list's own size does not tell
// whether there is any media.
bool hasEntries(const CellMap& cells) {
  return std::ranges::any_of(cells, [](const auto& cell) { return !cell.second.isEmpty(); });
}

}  // namespace

namespace {

// The tasks of the note written over the old rows: matched by title, then
// by position; media of rows no task took go to the nearest matched row's task.
void writeTasksOfNote(const QString& id, const QString& text, const QList<TaskRow>& rows, bool fromStamp,
                      double now) {
  ConvNote note{text, StyleSpan::parseList(qen::noteProp(id, kStyles)),
                Repo::_cellEntries(qen::noteProp(id, kImages)), Repo::_cellEntries(qen::noteRecordings(id))};
  QList<ConvTask> tasks = note_task_convert::noteToTasks(note);

  // Tasks to old rows, each row used once: by title, then by position.
  QList<qsizetype> rowOf(tasks.size(), -1);
  QList<bool> taken(rows.size(), false);
  // First pass: each task takes the first free row with the same trimmed title, so duplicates pair
  // up in order. With rows Milk, Eggs, Milk, two tasks named Milk take rows 0 and 2.
  for (qsizetype i = 0; i < tasks.size(); ++i) {
    const QString title = tasks[i].title.trimmed();
    for (qsizetype r = 0; r < rows.size(); ++r) {
      if (!taken[r] && rows[r].fields.value(kTitle).trimmed() == title) {
        rowOf[i] = r;
        taken[r] = true;
        break;
      }
    }
  }
  // Second pass, for retitled tasks: one without a row takes the row right after its
  // predecessor's, if that is free. With rows A, B, C and tasks A, X, C, the first pass gives rows
  // 0 and 2, and X then takes row 1, keeping that row's id and its other fields.
  for (qsizetype i = 0; i < tasks.size(); ++i) {
    if (rowOf[i] >= 0) continue;
    // When the predecessor found no row there is no position to count from, so this task becomes a
    // new row too.
    if (i > 0 && rowOf[i - 1] < 0) continue;
    const qsizetype next = (i == 0 ? -1 : rowOf[i - 1]) + 1;
    if (next < rows.size() && !taken[next]) {
      rowOf[i] = next;
      taken[next] = true;
    }
  }

  const QStringList mediaColumns = Repo::_mediaColumns(id);
  // What a row keeps of its own media, with a cell for each media column even if nothing is left
  // in it. With fromStamp the images and recordings are left out, because they return with the
  // note's media and would otherwise appear twice.
  const auto kept = [&](const TaskRow& row) {
    CellMap cells;
    for (const QString& column : mediaColumns) {
      QList<Object>& entries = cellOf(cells, column);
      for (Object& entry : Repo::_cellEntries(row.fields.value(column))) {
        if (!fromStamp || staysInRow(entry)) entries.push_back(std::move(entry));
      }
    }
    return cells;
  };
  // A note that yields no tasks would drop all rows and their media with them; one untitled task
  // is added to hold what must be kept.
  if (tasks.isEmpty() && std::ranges::any_of(rows, [&](const TaskRow& row) { return hasEntries(kept(row)); }))
    tasks.push_back(ConvTask(QString()));
  // Covers the task that may just have been added; it has no row.
  rowOf.resize(tasks.size(), -1);

  // Media of rows no task took go to the task of the nearest matched row.
  QList<qsizetype> taskOfRow(rows.size(), -1);
  // The reverse of rowOf, from row to task, for the search by distance below.
  for (qsizetype i = 0; i < tasks.size(); ++i) {
    if (rowOf[i] >= 0) taskOfRow[rowOf[i]] = i;
  }
  QList<QList<Object>> extra(tasks.size());
  for (qsizetype r = 0; r < rows.size(); ++r) {
    if (taken[r]) continue;
    const CellMap cells = kept(rows[r]);
    if (!hasEntries(cells)) continue;
    // Looks outward one row at a time, and the earlier row wins a tie: for row 2 with rows 1 and 3
    // both matched, the media go to the task of row 1.
    qsizetype owner = -1;
    for (qsizetype d = 1; d <= rows.size() && owner < 0; ++d) {
      if (r - d >= 0 && taskOfRow[r - d] >= 0) {
        owner = taskOfRow[r - d];
      } else if (r + d < rows.size() && taskOfRow[r + d] >= 0) {
        owner = taskOfRow[r + d];
      }
    }
    // Reached when no row was matched. The row's index is capped to the last task, so row 4 of a
    // list with three tasks gives its media to task 2. There is a task here, since media without
    // any task led to one being added above.
    if (owner < 0) owner = std::min(r, tasks.size() - 1);
    for (const auto& cell : cells) extra[owner] += cell.second;
  }

  // New tasks count up from one fresh id, which keeps the ids of this pass distinct from each
  // other.
  const qint64 base = repo::newId().toLongLong();
  qint64 counter = 0;
  std::optional<QString> firstMedia =
      mediaColumns.isEmpty() ? std::nullopt : std::optional(mediaColumns.front());
  // Orders are written afresh for the matched tasks as well, rising by a fixed step from now, so
  // the list follows the note's sequence and not the old rows'.
  double order = now;
  for (qsizetype i = 0; i < tasks.size(); ++i) {
    const ConvTask& task = tasks[i];
    const TaskRow* row = rowOf[i] >= 0 ? &rows[rowOf[i]] : nullptr;
    const QString taskId = row ? row->id : QString::number(base + counter++);
    const auto current = [&](const QString& field) { return row ? row->fields.value(field) : QString(); };
    // Writes just what differs. For a new task the old value counts as empty, so empty fields are
    // not written.
    const auto write = [&](const QString& field, const QString& value) {
      if (current(field) != value) qen::taskSetField(id, taskId, field, value, now);
    };
    if (!row) qen::taskAdd(id, taskId, task.title, now);
    if (row && row->fields.value(kTitle) != task.title)
      qen::taskSetField(id, taskId, kTitle, task.title, now);
    qen::taskSetField(id, taskId, kOrder, stored_json::numberPointZero(order), now);
    if ((row && row->completed) != task.done) qen::taskSetCompleted(id, taskId, task.done, now);
    write(kSub, task.sub ? QStringLiteral("1") : QString());
    // The sub flag alone carries the nesting of a converted task. The parent link is also left out
    // of _taskSig, so clearing it does not alter the signature.
    write(kParentLink, QString());
    write(kTitleStyles, StyleSpan::encodeList(task.styles));

    CellMap cells = row ? kept(*row) : CellMap{};
    // The note's media for this task come first, then those inherited from dropped rows. They join
    // the first media column, which is created once, when the first task needs it.
    QList<Object> own = task.media + extra[i];
    if (!own.isEmpty()) {
      if (!firstMedia) firstMedia = Repo::_addMediaColumn(id, now);
      cellOf(cells, *firstMedia) += own;
    }
    // Columns left empty are written too: that clears the images and recordings the note has
    // handed back.
    for (const auto& [column, entries] : cells) write(column, entriesText(entries));
    order += task_sort::kOrderStep;
  }
  // The kept media of these rows have already been written to other tasks through extra.
  for (qsizetype r = 0; r < rows.size(); ++r) {
    if (!taken[r]) qen::taskRemove(id, rows[r].id, now);
  }
}

}  // namespace

// ---- signatures and the stamp ----

QString Repo::_convSig(const QString& text) { return _fingerprint(text.toUtf8()); }

// Covers the parts of the note form that a conversion reads. The separator keeps the parts apart:
// without it, text "ab" with images "c" would sign the same as "a" with "bc".
QString Repo::_noteSig(const QString& id) {
  const QChar sep(0x0001);
  return _convSig(qen::noteText(id) + sep + qen::noteProp(id, kImages) + sep + qen::noteRecordings(id) + sep +
                  qen::noteProp(id, kStyles));
}

// Covers the columns and each row's id, done mark and filled fields. Empty fields are skipped, so
// clearing a field and never having set it give the same signature.
QCoro::Task<QString> Repo::_taskSig(QString id) {
  const QChar rowSep(0x0001);
  const QChar fieldSep(0x0002);
  QString text = qen::tasklistColumns(id).join(fieldSep);
  const auto rows = co_await loadTasks(id);
  for (const TaskRow& row : rows) {
    text += rowSep + row.id + (row.completed ? u'+' : u'-');
    QStringList names = row.fields.keys();
    // The signature must not depend on the order in which the map hands out its keys.
    std::ranges::sort(names);
    for (const QString& name : names) {
      const QString& value = row.fields[name];
      if (name == kParentLink || value.isEmpty()) continue;
      text += fieldSep + name + u'=' + value;
    }
  }
  co_return _convSig(text);
}

// Both signatures must be present as strings. A missing or unreadable stamp gives nullopt, which
// leads the callers to a full conversion.
std::optional<ConvStamp> Repo::_convStamp(const QString& id) {
  const std::optional<Value> parsed = stored_json::parse(qen::noteProp(id, kConv));
  const Value* n = parsed ? parsed->member(u"n") : nullptr;
  const Value* t = parsed ? parsed->member(u"t") : nullptr;
  if (!n || !n->asString() || !t || !t->asString()) return std::nullopt;
  return ConvStamp{*n->asString(), *t->asString()};
}

// Must run after the contents of both forms are written, as the stamp signs them as they stand
// now. Storing the stamp does not disturb it, because kConv is not part of _noteSig.
QCoro::Task<DocSummary> Repo::_finishConversion(QString id, QString kind, double now) {
  qen::setDocKind(id, kind, now);
  const QString taskSig = co_await _taskSig(id);
  stored_json::Writer stamp;
  stamp.beginObject().key(u"n").string(_noteSig(id)).key(u"t").string(taskSig).endObject();
  qen::noteSetProp(id, kConv, stamp.text(), now);
  _touch(id, doc_change::kAnyKind);
  co_await flush();
  co_return _summary(id);
}

// ---- stored parts ----

Object Repo::_listSettingsMap(const QString& id) {
  const std::optional<Value> parsed = stored_json::parse(qen::tasklistSettings(id));
  const Object* settings = parsed ? parsed->asObject() : nullptr;
  return settings ? *settings : Object{};
}

// Columns typed "files" or "audio", in the order of the list's columns; the first of them is where
// writeTasksOfNote puts the note's media.
QStringList Repo::_mediaColumns(const QString& id) {
  const Object settings = _listSettingsMap(id);
  const Value* types = stored_json::memberOf(settings, u"colTypes");
  if (!types || !types->asObject()) return {};
  QStringList out;
  for (const QString& column : qen::tasklistColumns(id)) {
    const QString type = stored_json::stringOr(types->member(column));
    if (type == u"files" || type == u"audio") out.push_back(column);
  }
  return out;
}

// Text that is not a JSON array counts as no entries, and items that are not objects are passed
// over.
QList<Object> Repo::_cellEntries(QStringView text) {
  QList<Object> out;
  if (text.isEmpty()) return out;
  const std::optional<Value> parsed = stored_json::parse(text);
  const stored_json::Array* items = parsed ? parsed->asArray() : nullptr;
  if (!items) return out;
  for (const Value& item : *items) {
    if (const Object* entry = item.asObject()) out.push_back(*entry);
  }
  return out;
}

QString Repo::_addMediaColumn(const QString& id, double now) {
  const QStringList columns = qen::tasklistColumns(id);
  // Names are compared without case: if "attachments" exists, the new column becomes "Attachments
  // 2".
  const auto taken = [&](const QString& name) { return columns.contains(name, Qt::CaseInsensitive); };
  QString name = QStringLiteral("Attachments");
  for (int n = 2; taken(name); ++n) name = QStringLiteral("Attachments ") + QString::number(n);
  qen::tasklistAddColumn(id, name, now);

  // The type has to be recorded as well, since _mediaColumns finds a column by its type and would
  // miss an untyped one.
  Object settings = _listSettingsMap(id);
  const Value* types = stored_json::memberOf(settings, u"colTypes");
  Object colTypes = types && types->asObject() ? *types->asObject() : Object{};
  stored_json::setMember(colTypes, name, Value(QStringLiteral("files")));
  stored_json::setMember(settings, QStringLiteral("colTypes"), Value(std::move(colTypes)));
  // Only a list with a stored column order needs the new name in it: right after the title, or at
  // the end when the title is not listed.
  const Value* order = stored_json::memberOf(settings, kOrder);
  if (order && order->asArray() && !order->asArray()->empty()) {
    stored_json::Array keys = *order->asArray();
    const auto title = std::ranges::find_if(
        keys, [](const Value& key) { return key.asString() && *key.asString() == kTitle; });
    keys.insert(title == keys.end() ? keys.end() : title + 1, Value(name));
    stored_json::setMember(settings, kOrder, Value(std::move(keys)));
  }
  qen::tasklistSetSettings(id, stored_json::jsonText(Value(std::move(settings))), now);
  return name;
}

// ---- the older form of conversion ----

QCoro::Task<QString> Repo::_legacyTaskListMarkdown(QString id) {
  QString text;
  const auto rows = co_await loadTasks(id);
  // A finished task "Milk" becomes the line "- [x] Milk". _adoptLegacyList compares the whole text
  // for equality, so any change of this format would stop old notes from being matched.
  for (const TaskRow& row : rows)
    text += QStringLiteral("- [") + (row.completed ? u'x' : u' ') + QStringLiteral("] ") +
            row.fields.value(kTitle) + u'\n';
  co_return text;
}

QCoro::Task<bool> Repo::_adoptLegacyList(QString id, QString noteText, double now) {
  // An empty list in the trash has empty markdown too and would otherwise match an empty note.
  if (noteText.trimmed().isEmpty()) co_return false;
  std::optional<QString> source;
  double newest = 0;
  for (const QString& other : qen::listDocIds()) {
    if (other == id || !qen::isTrashed(other) || qen::docKind(other) != kTaskList) continue;
    const QString markdown = co_await _legacyTaskListMarkdown(other);
    if (markdown != noteText) continue;
    const double updated = qen::docUpdatedMs(other);
    // Of several equal lists the one updated last is taken. The source itself is only read and
    // stays in the trash.
    if (!source || updated > newest) {
      source = other;
      newest = updated;
    }
  }
  if (!source) co_return false;

  const QStringList own = qen::tasklistColumns(id);
  for (const QString& column : qen::tasklistColumns(*source)) {
    if (!own.contains(column)) qen::tasklistAddColumn(id, column, now);
  }
  if (const QString settings = qen::tasklistSettings(*source); !settings.isEmpty())
    qen::tasklistSetSettings(id, settings, now);
  const auto sourceRows = co_await loadTasks(*source);
  for (const TaskRow& row : sourceRows) {
    qen::taskAdd(id, row.id, row.fields.value(kTitle), now);
    for (auto it = row.fields.cbegin(); it != row.fields.cend(); ++it) {
      if (it.key() != kTitle && !it.value().isEmpty())
        qen::taskSetField(id, row.id, it.key(), it.value(), now);
    }
    // Comes after the copied fields, so that row.order is the value that stands.
    qen::taskSetField(id, row.id, kOrder, stored_json::numberPointZero(row.order), now);
    if (row.completed) qen::taskSetCompleted(id, row.id, true, now);
  }
  co_return true;
}

// ---- conversions ----

QCoro::Task<ConversionToNote> Repo::convertTaskListToNote(QString id) {
  const double now = repo::nowMs();
  const std::optional<ConvStamp> stamp = _convStamp(id);
  const QString taskSig = co_await _taskSig(id);
  // Neither form has changed since the stamp, so the stored note still matches the tasks and
  // switching the kind is enough; nothing is set aside.
  if (stamp && stamp->t == taskSig && stamp->n == _noteSig(id)) {
    const DocSummary doc = co_await _finishConversion(id, kNote, now);
    co_return ConversionToNote{doc, 0};
  }

  const QStringList mediaColumns = _mediaColumns(id);
  QList<ConvTask> tasks;
  const auto rows = co_await loadTasks(id);
  for (const TaskRow& row : rows) {
    QList<Object> media;
    // The entries of a row's media columns are joined into one list; which column they came from
    // is not passed on.
    for (const QString& column : mediaColumns) media += Repo::_cellEntries(row.fields.value(column));
    tasks.push_back(ConvTask(row.fields.value(kTitle), row.completed, row.fields.value(kSub) == u"1",
                             StyleSpan::parseList(row.fields.value(kTitleStyles)), std::move(media)));
  }
  const NoteFromTasks converted = note_task_convert::tasksToNote(tasks);
  // The four parts are overwritten even when empty, so nothing of an earlier note remains. The
  // task rows are left as they are, which is what allows a plain switch back.
  qen::noteSetText(id, converted.note.text, now);
  qen::noteSetProp(id, kStyles, StyleSpan::encodeList(converted.note.styles), now);
  qen::noteSetProp(id, kImages, entriesText(converted.note.images), now);
  qen::noteSetRecordings(id, entriesText(converted.note.recordings), now);
  const DocSummary doc = co_await _finishConversion(id, kNote, now);
  co_return ConversionToNote{doc, int(converted.aside.size())};
}

QCoro::Task<DocSummary> Repo::convertNoteToTaskList(QString id) {
  const double now = repo::nowMs();
  const bool hasTasks = !qen::taskIds(id).isEmpty();
  const std::optional<ConvStamp> stamp = _convStamp(id);
  const QString taskSig = co_await _taskSig(id);
  if (hasTasks && stamp && stamp->n == _noteSig(id) && stamp->t == taskSig) {
    const DocSummary doc = co_await _finishConversion(id, kTaskList, now);
    co_return doc;
  }
  // True when rows and a stamp exist but a signature differs: the note then already carries the
  // rows' images and recordings, and kept leaves them out.
  const bool fromStamp = hasTasks && stamp;

  const QString text = qen::noteText(id);
  bool adopted = false;
  // Adopted rows come with fromStamp false, because the older text held just titles and done
  // marks; their media therefore stay in the rows.
  if (!hasTasks) adopted = co_await _adoptLegacyList(id, text, now);
  QList<TaskRow> rows;
  if (hasTasks || adopted) rows = co_await loadTasks(id);
  writeTasksOfNote(id, text, rows, fromStamp, now);
  const DocSummary doc = co_await _finishConversion(id, kTaskList, now);
  co_return doc;
}

QCoro::Task<std::optional<DocSummary>> Repo::revertConversion(QString id, DocSummary before) {
  const double now = repo::nowMs();
  // The same id means a conversion in place: the kind goes back and the stamp is renewed, while
  // the contents of both forms stay. With different ids, the earlier document returns from the
  // trash and the converted one takes its place there.
  if (before.id == id) {
    if (!qen::docExists(id)) co_return std::nullopt;
    co_return co_await _finishConversion(id, before.kind, now);
  }
  if (!qen::docExists(before.id)) co_return std::nullopt;
  qen::restoreDoc(before.id, now);
  qen::trashDoc(id, now);
  _touch(before.id, doc_change::kAnyKind);
  _touch(id, doc_change::kAnyKind);
  co_await flush();
  co_return _summary(before.id);
}
