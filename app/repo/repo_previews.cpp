// Previews: what each tile draws of a document, built on demand from the
// core and the overlays (a document's content read again only after it
// changed), and the lists of the home, folder, archive and trash
// views. Home and folder lists are built in slices that give the event loop
// a turn every few milliseconds. Also the test by which an untouched new
// document is discarded.
#include <algorithm>
#include <map>

#include "base/doc_kinds.h"
#include "base/give_way.h"
#include "bridge/qen.h"
#include "repo/first_tiles.h"
#include "repo/repo_internal.h"
#include "tasks/schedule.h"
#include "tasks/task_fields.h"

namespace {

using doc_kinds::kFlashcards;
using doc_kinds::kFolder;
using doc_kinds::kNote;
using doc_kinds::kSketchpad;
using doc_kinds::kTaskList;
const QString kPlain = QStringLiteral("plain");
using doc_kinds::kUntitled;

constexpr qsizetype kMaxTaskLines = 20;
constexpr qsizetype kMaxCards = 20;
constexpr qsizetype kChildPreviews = 4;
// What a task tile reads of every row: its place, its part and its date of
// completion, which settle the order of the lines.
const QStringList kPlaceFields = {task_fields::kOrder, task_fields::kSub, task_fields::kParentLink,
                                  task_fields::kCompletedDate};
// What it reads of the rows it shows: the line and the fields of its
// schedule (TaskSchedule::read).
const QStringList kShownFields = {task_fields::kTitle,      QStringLiteral("deadline"),
                                  QStringLiteral("allDay"), QStringLiteral("dur"),
                                  QStringLiteral("repeat"), QStringLiteral("rstart"),
                                  QStringLiteral("rexc"),   QStringLiteral("reminder")};
// The export of a document without content: the empty update.
const qsizetype kPreviewEmptyUpdateBytes = doc_kinds::kEmptyUpdate.size();

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return text.left(end);
}

bool hasKind(const QString& id) { return qen::docExists(id) && qen::docKind(id).has_value(); }

// In the core, not trashed, with a kind: what folders list and count.
bool isLive(const QString& id) { return hasKind(id) && !qen::isTrashed(id); }

bool holdsContent(const QString& id) {
  if (!hasKind(id)) return false;
  const auto bytes = qen::docExport(id);
  return bytes && bytes->size() > kPreviewEmptyUpdateBytes;
}

// A document inside a shared folder that no local folder lists shows on
// home only once sync is quiet and both it and the share's root hold
// content: until then it may be a shell that the share fills in shortly.
bool passesShareMemberRule(const QString& id) {
  const auto share = Repo::_shareClient->infoFor(id);
  if (!share || share->docId == id || Repo::_state._shareMoveKeep.contains(id)) return true;
  const bool syncQuiet =
      !Repo::syncProgress.value() && Repo::pendingRemoteIds.isEmpty() && Repo::_state._rebaselining.isEmpty();
  return syncQuiet && holdsContent(share->docId) && holdsContent(id);
}

bool homeShows(const QString& id) {
  return hasKind(id) && !qen::isTrashed(id) && !qen::isArchived(id) && passesShareMemberRule(id);
}

const stored_json::Array* arrayOf(const std::optional<stored_json::Value>& value) {
  return value ? value->asArray() : nullptr;
}

bool isNonEmptyList(const QString& json) {
  const auto parsed = stored_json::parse(json);
  const stored_json::Array* list = arrayOf(parsed);
  return list && !list->empty();
}

bool isNonEmptyList(const stored_json::Value* value) {
  return value && value->asArray() && !value->asArray()->empty();
}

// ---- notes, sketchpads, decks, folders ----

void fillNote(const QString& id, DocPreview& preview) {
  const QString text = qen::noteText(id);
  preview.noteAtts = NoteTileAtt::parse(qen::noteProp(id, QStringLiteral("images")), qen::noteRecordings(id),
                                        qen::noteProp(id, QStringLiteral("atts")),
                                        qen::noteProp(id, QStringLiteral("attLines")));
  // Markers are placed by line, so leading blank lines stay where they are.
  const QString shown = preview.noteAtts.isEmpty() ? text.trimmed() : trimmedEnd(text);
  if (!shown.isEmpty() || !preview.noteAtts.isEmpty()) preview.note = shown;
}

void fillSketchpad(const QString& id, DocPreview& preview) {
  if (qen::sketchPageCount(id) >= 1) {
    preview.strokes = PageStrokes::ofPage(id, qen::sketchPageStamp(id, 0));
    preview.sketchSettings = qen::sketchPageSettings(id, 0);
    preview.sketchText = qen::sketchPageText(id, 0);
  }
  const QString paper = qen::sketchPaper(id);
  preview.sketchPaper = paper.isEmpty() ? kPlain : paper;
}

void fillDeck(const QString& id, DocPreview& preview) {
  const QStringList cardIds = Repo::_sortedCardIds(id);
  preview.badge = int(cardIds.size());
  for (const QString& card : cardIds.first(std::min(cardIds.size(), kMaxCards))) {
    preview.cards.push_back(qen::cardFront(id, card).value_or(QString()).trimmed());
    preview.cardBacks.push_back(qen::cardBack(id, card).value_or(QString()).trimmed());
  }
}

void fillFolder(const QString& id, int depth, const std::optional<QList<DocPreview>>& kidPreviews,
                DocPreview& preview) {
  const QStringList kids = Repo::_previewKids(id);
  preview.badge = int(kids.size());
  for (const QString& kid : kids) {
    const QString title = qen::docTitle(kid);
    preview.children.push_back(isBlank(title) ? kUntitled : title);
  }
  if (depth <= 0) return;
  if (kidPreviews) {
    preview.childPreviews = *kidPreviews;
    return;
  }
  for (const QString& kid : kids.first(std::min(kids.size(), kChildPreviews)))
    preview.childPreviews.push_back(Repo::_preview(kid, depth - 1));
}

// ---- task lists ----

// The list's view settings as the tile needs them.
struct TileView {
  QSet<QString> collapsed;
  QSet<QString> collapsedDone;
  QHash<QString, QString> colTypes;
  std::optional<QString> sortColumn;
  bool sortAsc = true;
  bool completedAsc = false;
};

QSet<QString> textSet(const stored_json::Value* value) {
  QSet<QString> out;
  if (!value || !value->asArray()) return out;
  for (const stored_json::Value& item : *value->asArray()) {
    if (item.asString()) out.insert(*item.asString());
  }
  return out;
}

// The list's own settings, with this user's view choices over them. Settings
// that cannot be read leave every default, the user's choices included.
TileView readTileView(const QString& listId) {
  TileView view;
  const auto parsed = stored_json::parse(qen::tasklistSettings(listId));
  const stored_json::Object* settings = parsed ? parsed->asObject() : nullptr;
  if (!settings) return view;
  view.collapsed = textSet(stored_json::memberOf(*settings, u"collapsed"));
  view.collapsedDone = textSet(stored_json::memberOf(*settings, u"collapsedDone"));
  if (const stored_json::Value* types = stored_json::memberOf(*settings, u"colTypes");
      types && types->asObject()) {
    for (const auto& [column, type] : *types->asObject()) {
      if (type.asString()) view.colTypes.insert(column, *type.asString());
    }
  }
  const auto prefs = Repo::tasklistViewPrefs(listId);
  const auto chosen = [&](QStringView prefKey, QStringView settingsKey) {
    const stored_json::Value* pref = prefs ? stored_json::memberOf(*prefs, prefKey) : nullptr;
    return pref && !pref->isNull() ? pref : stored_json::memberOf(*settings, settingsKey);
  };
  if (const stored_json::Value* sort = chosen(u"cs", u"columnSort"); sort && sort->asObject()) {
    const stored_json::Value* key = sort->member(u"key");
    if (key && key->asString()) {
      view.sortColumn = *key->asString();
      view.sortAsc = stored_json::boolOr(sort->member(u"asc"), true);
    }
  }
  if (!view.sortColumn) {
    const QString mode = stored_json::stringOr(chosen(u"sm", u"sortMode"));
    if (mode == QLatin1String("deadline")) view.sortColumn = QStringLiteral("deadline");
    if (mode == QLatin1String("number")) view.sortColumn = QStringLiteral("priority");
  }
  view.completedAsc = stored_json::boolOr(chosen(u"ca", u"completedSortAsc"), false);
  return view;
}

struct TileRow {
  QString id;
  bool completed = false;
  bool sub = false;
  QString completedDate;
  int parent = -1;  // row index; -1 for a row listed on its own
};

// One entry of the completed part: a completed row, or an open parent shown
// as the header of its completed sub-tasks.
struct DoneEntry {
  int row = 0;
  bool ghost = false;
  QString date;
  QList<int> subs;
};

class TaskTile {
 public:
  explicit TaskTile(const QString& listId) : listId_(listId), view_(readTileView(listId)) { readRows(); }

  int openCount() const {
    return int(std::ranges::count_if(rows_, [](const TileRow& row) { return !row.completed; }));
  }

  QList<TaskLine> lines() {
    addOpenLines();
    addDoneLines();
    readShown();
    QList<TaskLine> lines;
    for (const ShownLine& shown : shown_) lines.push_back(lineOf(shown));
    return lines;
  }

 private:
  // A line the tile shows, before its title and schedule are read.
  struct ShownLine {
    int row = 0;
    bool done = false;
    bool sub = false;
    int count = 0;
    bool ghost = false;
    bool withDue = false;
  };

  // Rows as qen::taskRowsFields lays them out: per row its id, completed
  // flag, presence mask and one value per name, kept as read.
  struct RowsRead {
    QStringList names;
    QStringList flat;
    QHash<QString, qsizetype> at;  // by task id: where its row starts in flat
  };

  static RowsRead indexed(QStringList names, QStringList flat) {
    RowsRead read{std::move(names), std::move(flat), {}};
    const qsizetype stride = 3 + read.names.size();
    for (qsizetype at = 0; at + stride <= read.flat.size(); at += stride) read.at.insert(read.flat[at], at);
    return read;
  }

  // One read of every row's place, in place of a read per row and field: a
  // long list otherwise costs the home its start. What the lines show is
  // read once they are chosen (readShown).
  void readRows() {
    QStringList names = kPlaceFields;
    // A name the one read cannot carry is read row by row (field()).
    if (view_.sortColumn && !view_.sortColumn->contains(u'\n') && !names.contains(*view_.sortColumn))
      names.push_back(*view_.sortColumn);
    const QString joined = names.join(u'\n');
    place_ = indexed(std::move(names), qen::taskRowsFields(listId_, joined));
    QStringList ids;
    QHash<QString, bool> completed;
    const qsizetype stride = 3 + place_.names.size();
    for (qsizetype at = 0; at + stride <= place_.flat.size(); at += stride) {
      ids.push_back(place_.flat[at]);
      completed.insert(place_.flat[at], place_.flat[at + 1] == QLatin1String("1"));
    }
    for (const QString& id : ids) orders_.insert(id, Repo::_taskOrderOf(id, stored(id, task_fields::kOrder)));
    std::ranges::sort(ids, [&](const QString& a, const QString& b) { return cmpOrder(a, b) < 0; });
    // Rows that a merge moved away from their parent show where the repair
    // will put them.
    QList<SubLinkEntry> links;
    for (const QString& id : ids)
      links.push_back(
          SubLinkEntry{id, orders_.value(id), field(id, task_fields::kParentLink), isSubField(id)});
    const ParentRepairs repairs = task_sort::parentRepairs(links);
    if (!repairs.orders.isEmpty()) {
      const auto repaired = [&](const QString& id) { return repairs.orders.value(id, orders_.value(id)); };
      std::ranges::sort(ids, [&](const QString& a, const QString& b) {
        return task_sort::manualOrderCmp(a, b, repaired(a), repaired(b)) < 0;
      });
    }
    int parent = -1;
    for (const QString& id : ids) {
      TileRow row{id, completed.value(id), isSubField(id) && !repairs.unSub.contains(id),
                  field(id, task_fields::kCompletedDate)};
      // A sub-task ahead of every other row is listed on its own and heads
      // the sub-tasks after it.
      if (row.sub && parent >= 0) {
        row.parent = parent;
      } else {
        row.sub = false;
        parent = int(rows_.size());
      }
      rows_.push_back(std::move(row));
    }
  }

  // The title and schedule of the rows shown, in one read.
  void readShown() {
    QStringList ids;
    for (const ShownLine& shown : shown_) ids.push_back(rows_[shown.row].id);
    if (ids.isEmpty()) return;
    QStringList names = kShownFields;
    names.removeIf([&](const QString& name) { return place_.names.contains(name); });
    const QString joined = names.join(u'\n');
    shownRead_ = indexed(std::move(names), qen::taskRowsOf(listId_, ids.join(u'\n'), joined));
  }

  // A chosen line, with the end of its schedule for an open one.
  TaskLine lineOf(const ShownLine& shown) const {
    const QString& id = rows_[shown.row].id;
    TaskLine line{
        field(id, task_fields::kTitle), shown.done, shown.sub, shown.count, shown.ghost, std::nullopt};
    if (!shown.withDue) return line;
    const auto schedule = TaskSchedule::read([&](const QString& key) { return stored(id, key); });
    if (schedule) line.due = schedule->end();
    return line;
  }

  // The stored text of a field of the reads; none where the task has none.
  std::optional<QString> stored(const QString& taskId, const QString& name) const {
    for (const RowsRead* read : {&place_, &shownRead_}) {
      const qsizetype i = read->names.indexOf(name);
      if (i < 0) continue;
      const auto at = read->at.constFind(taskId);
      if (at == read->at.cend()) return std::nullopt;
      const QString& mask = read->flat[*at + 2];
      if (i < mask.size() && mask[i] == u'1') return read->flat[*at + 3 + i];
      return std::nullopt;
    }
    return qen::taskField(listId_, taskId, name);
  }

  QString field(const QString& taskId, const QString& name) const {
    return stored(taskId, name).value_or(QString());
  }

  bool isSubField(const QString& taskId) const {
    return field(taskId, task_fields::kSub) == QLatin1String("1");
  }

  int cmpOrder(const QString& a, const QString& b) const {
    return task_sort::manualOrderCmp(a, b, orders_.value(a), orders_.value(b));
  }

  // Completion dates newest first (oldest first when asked), then manual order.
  bool doneBefore(int a, const QString& dateA, int b, const QString& dateB) const {
    if (dateA != dateB) return view_.completedAsc ? dateA < dateB : dateA > dateB;
    return cmpOrder(rows_[a].id, rows_[b].id) < 0;
  }

  bool full() const { return shown_.size() >= kMaxTaskLines; }

  void addLine(int row, bool done, bool sub, int count, bool ghost) {
    shown_.push_back(ShownLine{row, done, sub, count, ghost, false});
  }

  // An open line, with the end of its schedule.
  void addOpenLine(int row, bool sub, int count) {
    shown_.push_back(ShownLine{row, false, sub, count, false, true});
  }

  void addOpenLines() {
    QList<int> open;
    QHash<QString, QList<int>> openSubs;  // by the parent's id
    for (int i = 0; i < rows_.size(); ++i) {
      if (rows_[i].completed) continue;
      const int parent = rows_[i].parent;
      if (parent < 0) {
        open.push_back(i);
        continue;
      }
      QList<int>& subs = openSubs[rows_[parent].id];
      // A completed parent heads its open sub-tasks as a ghost.
      if (subs.isEmpty() && rows_[parent].completed) open.push_back(parent);
      subs.push_back(i);
    }
    if (view_.sortColumn) {
      const QString& column = *view_.sortColumn;
      const auto toTask = [&](int row) {
        const QString& id = rows_[row].id;
        return SortTask{{{column, field(id, column)}}, id};
      };
      TaskSorter(view_.colTypes).sortWithSubs(open, openSubs, column, view_.sortAsc, toTask);
    }
    for (const int row : open) {
      if (full()) return;
      const QList<int> subs = openSubs.value(rows_[row].id);
      const bool ghost = rows_[row].completed;
      if (ghost) {
        addLine(row, true, false, int(subs.size()), true);
      } else {
        addOpenLine(row, false, int(subs.size()));
        if (view_.collapsed.contains(rows_[row].id)) continue;
      }
      for (const int sub : subs) {
        if (full()) return;
        addOpenLine(sub, true, 0);
      }
    }
  }

  void addDoneLines() {
    if (full()) return;
    QList<DoneEntry> entries;
    std::map<int, QList<int>> doneSubs;
    for (int i = 0; i < rows_.size(); ++i) {
      if (!rows_[i].completed) continue;
      if (rows_[i].parent >= 0) {
        doneSubs[rows_[i].parent].push_back(i);
      } else {
        entries.push_back(DoneEntry{i, false, rows_[i].completedDate, {}});
      }
    }
    for (DoneEntry& entry : entries) {
      if (const auto it = doneSubs.find(entry.row); it != doneSubs.end()) {
        entry.subs = std::move(it->second);
        doneSubs.erase(it);
      }
    }
    for (auto& [parent, subs] : doneSubs) {
      QString newest;
      for (const int sub : subs) newest = std::max(newest, rows_[sub].completedDate);
      entries.push_back(DoneEntry{parent, true, newest, std::move(subs)});
    }
    std::ranges::stable_sort(entries, [&](const DoneEntry& a, const DoneEntry& b) {
      return doneBefore(a.row, a.date, b.row, b.date);
    });
    for (DoneEntry& entry : entries) {
      if (full()) return;
      addLine(entry.row, !entry.ghost, false, int(entry.subs.size()), entry.ghost);
      if (!entry.ghost && view_.collapsedDone.contains(rows_[entry.row].id)) continue;
      std::ranges::stable_sort(entry.subs, [&](int a, int b) {
        return doneBefore(a, rows_[a].completedDate, b, rows_[b].completedDate);
      });
      for (const int sub : entry.subs) {
        if (full()) return;
        addLine(sub, true, true, 0, false);
      }
    }
  }

  QString listId_;
  TileView view_;
  RowsRead place_;
  RowsRead shownRead_;
  QHash<QString, double> orders_;
  QList<TileRow> rows_;
  QList<ShownLine> shown_;
};

void fillTaskList(const QString& id, DocPreview& preview) {
  TaskTile tile(id);
  preview.badge = tile.openCount();
  preview.tasks = tile.lines();
}

}  // namespace

// ---- one preview ----

DocSummary Repo::_summary(const QString& id) {
  return DocSummary{id, qen::docKind(id).value_or(kNote), qen::docTitle(id)};
}

namespace {

// What every preview has: summary, colour, favourite, order and edit time.
DocPreview previewHead(const QString& id) {
  DocPreview preview;
  preview.summary = Repo::_summary(id);
  preview.color = Repo::_effColor(id).value_or(QString());
  preview.favorite = Repo::_effFavorite(id);
  preview.updatedMs = qen::docUpdatedMs(id);
  const double order = Repo::_effOrder(id);
  preview.order = order == 0 ? preview.updatedMs : order;
  return preview;
}

// A document's head as the core holds it, before this user's overlays.
struct CoreHead {
  QString id;
  std::optional<QString> kind;
  QString title;
  QString color;
  bool favorite = false;
  bool archived = false;
  bool trashed = false;
  double updatedMs = 0;
  double order = 0;
};

// The heads of every document in the core, read in one call.
QList<CoreHead> coreHeads() {
  constexpr qsizetype kFields = 9;
  const QStringList values = qen::docHeads();
  QList<CoreHead> heads;
  heads.reserve(values.size() / kFields);
  for (qsizetype at = 0; at + kFields <= values.size(); at += kFields) {
    CoreHead head;
    head.id = values[at];
    if (!values[at + 1].isEmpty()) head.kind = values[at + 1];
    head.title = values[at + 2];
    head.color = values[at + 3];
    head.favorite = values[at + 4] == u'1';
    head.archived = values[at + 5] == u'1';
    head.trashed = values[at + 6] == u'1';
    head.updatedMs = values[at + 7].toDouble();
    head.order = values[at + 8].toDouble();
    heads.push_back(std::move(head));
  }
  return heads;
}

// homeShows over a head already read.
bool homeShowsHead(const CoreHead& head) {
  return head.kind && !head.trashed && !head.archived && passesShareMemberRule(head.id);
}

// previewHead from a head already read.
DocPreview previewHead(const CoreHead& head) {
  DocPreview preview;
  preview.summary = DocSummary{head.id, *head.kind, head.title};
  preview.color = Repo::_effColor(head.id, head.color).value_or(QString());
  preview.favorite = Repo::_effFavorite(head.id, head.favorite);
  preview.updatedMs = head.updatedMs;
  const double order = Repo::_effOrder(head.id, head.order);
  preview.order = order == 0 ? preview.updatedMs : order;
  return preview;
}

// The fields previewHead reads, from `head` over `preview`.
void putHead(const DocPreview& head, DocPreview& preview) {
  preview.summary = head.summary;
  preview.color = head.color;
  preview.favorite = head.favorite;
  preview.updatedMs = head.updatedMs;
  preview.order = head.order;
}

void fillContent(const QString& id, DocPreview& preview) {
  ++Repo::_state._previewContentReads;
  const QString& kind = preview.summary.kind;
  if (kind == kNote) {
    fillNote(id, preview);
  } else if (kind == kTaskList) {
    fillTaskList(id, preview);
  } else if (kind == kSketchpad) {
    fillSketchpad(id, preview);
  } else if (kind == kFlashcards) {
    fillDeck(id, preview);
  }
}

// What a document's content was read under: the core's stamp of its changes
// and, for a task list, this user's view choices, which order its lines.
QString contentKey(const QString& id, const QString& kind) {
  QString key = qen::docChangeStamp(id);
  if (kind != kTaskList) return key;
  if (const auto prefs = Repo::tasklistViewPrefs(id))
    key += u' ' + stored_json::Writer().value(stored_json::Value(*prefs)).text();
  return key;
}

// The preview with the document's content, read again only when the document
// changed since the last read; the head is read anew every time.
DocPreview withContent(const QString& id, DocPreview head) {
  const QString key = contentKey(id, head.summary.kind);
  auto& cache = Repo::_state._previewContent;
  if (const auto found = cache.constFind(id); found != cache.cend() && found->key == key) {
    DocPreview preview = found->preview;
    putHead(head, preview);
    return preview;
  }
  fillContent(id, head);
  cache.insert(id, Repo::KeptPreview{key, head});
  return head;
}

// The head of a tile the view reads when it comes near, with the content
// kept from an earlier read while the document has not changed since.
DocPreview headWithContentAtHand(DocPreview preview) {
  const QString& id = preview.summary.id;
  const auto& cache = Repo::_state._previewContent;
  const auto found = cache.constFind(id);
  if (preview.summary.kind != kFolder && found != cache.cend() &&
      found->key == contentKey(id, preview.summary.kind)) {
    DocPreview head = std::move(preview);
    preview = found->preview;
    putHead(head, preview);
  } else {
    preview.contentRead = false;
  }
  preview.collaborators = Repo::_shareClient->collaboratorsFor(id);
  preview.mergePending = Repo::_state._mergePending.contains(id);
  return preview;
}

}  // namespace

DocPreview Repo::_preview(const QString& id, int depth, const std::optional<QList<DocPreview>>& kidPreviews) {
  DocPreview preview = previewHead(id);
  if (preview.summary.kind == kFolder) {
    fillFolder(id, depth, kidPreviews, preview);
  } else {
    preview = withContent(id, std::move(preview));
  }
  preview.collaborators = _shareClient->collaboratorsFor(id);
  preview.mergePending = _state._mergePending.contains(id);
  return preview;
}

void Repo::_dropGonePreviews(const QStringList& ids) {
  const QSet<QString> present(ids.cbegin(), ids.cend());
  _state._previewContent.removeIf(
      [&](QHash<QString, KeptPreview>::iterator kept) { return !present.contains(kept.key()); });
}

QStringList Repo::_previewKids(const QString& folderId) {
  QStringList kids;
  for (const QString& child : qen::folderChildren(folderId)) {
    if (isLive(child)) kids.push_back(child);
  }
  sortChildIds(kids, sortMode(folderId));
  return kids;
}

QStringList Repo::_previewStrokes(const QString& id) {
  const QString key = StrokeCache::keyOf(id, qen::sketchPageStamp(id, 0));
  if (auto cached = _state._pageStrokes.get(key)) return *std::move(cached);
  QStringList strokes = qen::sketchStrokes(id, 0);
  _state._pageStrokes.put(key, strokes);
  return strokes;
}

// ---- first-page strokes ----

PageStrokes PageStrokes::ofPage(const QString& docId, const QString& stamp) {
  PageStrokes strokes;
  strokes.docId_ = docId;
  strokes.stamp_ = stamp;
  return strokes;
}

QStringList PageStrokes::texts() const {
  if (stamp_.isEmpty()) return held_;
  return Repo::_previewStrokes(docId_);
}

bool PageStrokes::isEmpty() const {
  if (stamp_.isEmpty()) return held_.isEmpty();
  return stamp_.startsWith(QLatin1String("0:"));
}

bool operator==(const PageStrokes& a, const PageStrokes& b) {
  if (a.stamp_.isEmpty() && b.stamp_.isEmpty()) return a.held_ == b.held_;
  if (!a.stamp_.isEmpty() && !b.stamp_.isEmpty()) return a.docId_ == b.docId_ && a.stamp_ == b.stamp_;
  return a.texts() == b.texts();
}

std::optional<DocPreview> Repo::docPreview(const QString& id) {
  if (!ready.value() || !qen::docExists(id)) return std::nullopt;
  return _preview(id);
}

bool Repo::waitingForTiles() { return tilesAwaited && !tilesShown.value(); }

void Repo::_armTilesWait() {
  if (!waitingForTiles()) return;
  _state._tilesWaitTimer = std::make_unique<Timer>([] { tilesShown.set(true); });
  _state._tilesWaitTimer->start(kTilesWaitMs);
}

// ---- slicing ----

QCoro::Task<> Repo::_previewYield(Stopwatch& stopwatch) { return giveWayAfter(stopwatch, kPreviewSliceMs); }

QCoro::Task<DocPreview> Repo::_previewSliced(QString id, Stopwatch& stopwatch) {
  if (qen::docKind(id) != kFolder) co_return _preview(id);
  QList<DocPreview> kids;
  const QStringList kidIds = _previewKids(id);
  for (const QString& kid : kidIds.first(std::min(kidIds.size(), kChildPreviews))) {
    co_await _previewYield(stopwatch);
    // A child may have gone while the loop gave way.
    if (isLive(kid)) kids.push_back(_preview(kid, 1));
  }
  co_await _previewYield(stopwatch);
  co_return _preview(id, 2, kids);
}

namespace {

// Builds the previews of the candidates that still pass when their turn
// comes, giving the event loop a turn whenever a slice has run its time;
// onSlice runs after each turn.
QCoro::Task<QList<DocPreview>> slicedPreviews(QStringList candidates,
                                              std::function<bool(const QString&)> shows,
                                              std::function<void()> onSlice = {}) {
  QList<DocPreview> out;
  Stopwatch stopwatch;
  for (const QString& id : candidates) {
    if (!shows(id)) continue;
    out.push_back(co_await Repo::_previewSliced(id, stopwatch));
    if (stopwatch.elapsedMs() >= Repo::kPreviewSliceMs) {
      co_await Clock::delay(0);
      if (onSlice) onSlice();
      stopwatch.reset();
    }
  }
  co_return out;
}

}  // namespace

// ---- the views' lists ----

QCoro::Task<QList<DocPreview>> Repo::loadPreviews() { co_return co_await loadHomePreviews(FirstTiles{}); }

QCoro::Task<QList<DocPreview>> Repo::loadHomePreviews(FirstTiles first) {
  struct Building {
    Building() { ++_state._homeListsBuilding; }
    ~Building() { --_state._homeListsBuilding; }
    Building(const Building&) = delete;
    Building& operator=(const Building&) = delete;
  } building;
  co_await Clock::delay(0);
  if (!ready.value() || _state._accountSwitching) co_return {};
  const QList<CoreHead> all = coreHeads();
  QStringList ids;
  ids.reserve(all.size());
  for (const CoreHead& head : all) ids.push_back(head.id);
  _dropGonePreviews(ids);
  // Trashed and archived folders count too: their children are not home's.
  QSet<QString> inFolders;
  for (const CoreHead& head : all) {
    if (_state._demoSandboxIds.contains(head.id) || head.kind != kFolder) continue;
    for (const QString& child : qen::folderChildren(head.id)) inFolders.insert(child);
  }
  QList<CoreHead> candidates;
  for (const CoreHead& head : all) {
    if (!_state._demoSandboxIds.contains(head.id) && !inFolders.contains(head.id)) candidates.push_back(head);
  }
  // The home's tiles are on their way: what waits for them keeps waiting
  // however long a slow machine takes to build them.
  QList<DocPreview> previews;
  if (first.pick && first.shown) {
    QList<DocPreview> heads;
    QList<CoreHead> shownHeads;
    for (const CoreHead& head : candidates) {
      if (!homeShowsHead(head)) continue;
      heads.push_back(previewHead(head));
      shownHeads.push_back(head);
    }
    const QStringList picked = first.pick(heads);
    previews = co_await slicedPreviews(picked, homeShows, _armTilesWait);
    const QSet<QString> done(picked.cbegin(), picked.cend());
    QStringList rest;
    candidates.clear();
    for (const CoreHead& head : shownHeads) {
      if (done.contains(head.id)) continue;
      rest.push_back(head.id);
      candidates.push_back(head);
    }
    // With every tile picked, the whole list follows at once.
    if (!rest.isEmpty()) first.shown(previews, rest);
  }
  if (first.headsBeyond) {
    // The heads were read before the list gave way; a change since brings a
    // new list, and a document removed meanwhile is left out of this one.
    Stopwatch stopwatch;
    for (const CoreHead& head : candidates) {
      if (homeShowsHead(head) && qen::docExists(head.id))
        previews.push_back(headWithContentAtHand(previewHead(head)));
      co_await _previewYield(stopwatch);
    }
  } else {
    QStringList candidateIds;
    for (const CoreHead& head : candidates) candidateIds.push_back(head.id);
    previews.append(co_await slicedPreviews(candidateIds, homeShows, _armTilesWait));
  }
  _armTilesWait();
  co_return previews;
}

QCoro::Task<QList<DocPreview>> Repo::folderPreviews(QString folderId) {
  co_await Clock::delay(0);
  if (_state._accountSwitching) co_return {};
  co_return co_await slicedPreviews(qen::folderChildren(folderId), isLive);
}

QCoro::Task<QList<DocPreview>> Repo::archivePreviews() {
  if (_state._accountSwitching) co_return {};
  QList<DocPreview> out;
  for (const QString& id : qen::listDocIds()) {
    if (hasKind(id) && qen::isArchived(id) && !qen::isTrashed(id)) out.push_back(_preview(id));
  }
  co_return out;
}

QCoro::Task<QList<DocPreview>> Repo::trashPreviews() {
  if (_state._accountSwitching) co_return {};
  QList<DocPreview> out;
  for (const QString& id : qen::listDocIds()) {
    if (hasKind(id) && qen::isTrashed(id)) out.push_back(_preview(id));
  }
  co_return out;
}

// ---- untouched new documents ----

namespace {

// Attached files and linked tiles are content, even in a document with no text.
bool hasAttachments(const QString& id) { return isNonEmptyList(qen::noteProp(id, QStringLiteral("atts"))); }

bool isBlankNote(const QString& id) {
  return isBlank(qen::noteText(id)) && !isNonEmptyList(qen::noteRecordings(id)) &&
         !isNonEmptyList(qen::noteProp(id, QStringLiteral("images"))) && !hasAttachments(id);
}

bool isBlankSketchpad(const QString& id) {
  if (hasAttachments(id) || isNonEmptyList(qen::sketchRecordings(id))) return false;
  const qint64 pages = qen::sketchPageCount(id);
  if (pages > 1) return false;
  if (pages < 1) return true;
  if (!qen::sketchStrokes(id, 0).isEmpty() || !isBlank(qen::sketchPageText(id, 0))) return false;
  const auto settings = qen::sketchPageSettings(id, 0);
  const auto parsed = settings ? stored_json::parse(*settings) : std::nullopt;
  const stored_json::Object* object = parsed ? parsed->asObject() : nullptr;
  if (!object) return true;
  // A page made from a PDF or holding placed media is content.
  if (stored_json::memberOf(*object, u"pdfId")) return false;
  for (const QStringView key : {u"images", u"audio", u"texts"}) {
    if (isNonEmptyList(stored_json::memberOf(*object, key))) return false;
  }
  return true;
}

}  // namespace

QCoro::Task<bool> Repo::isBlankFreshDoc(QString id, QString kind) {
  const DocSummary summary = _summary(id);
  if (summary.kind != kind || !isBlank(summary.title)) co_return false;
  if (kind == kNote) co_return isBlankNote(id);
  if (kind == kTaskList) {
    for (const TaskRow& task : co_await loadTasks(id)) {
      for (const QString& value : task.fields) {
        if (!isBlank(value)) co_return false;
      }
    }
    co_return true;
  }
  if (kind == kFlashcards) co_return qen::cardIds(id).isEmpty();
  if (kind == kSketchpad) co_return isBlankSketchpad(id);
  co_return false;
}
