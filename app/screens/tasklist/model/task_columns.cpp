// The columns of a list: built from its settings and held values, named, added, dropped, renamed, moved,
// shown, hidden and sized.
#include "screens/tasklist/model/task_columns.h"

#include <QtCore/QHash>
#include <algorithm>
#include <cmath>
#include <utility>

#include "tasks/task_media.h"

namespace {

using stored_json::Object;
using stored_json::Value;

const QString kTitle = QStringLiteral("title");

// With autoShow the rows' values decide whether the column shows; with both flags false, as for
// "created", it starts hidden whatever the rows hold.
struct BuiltIn {
  const char* key;
  const char* label;
  double width;
  bool autoShow;
  bool shown;  // before any value or setting
};

// In their built-in order; the list's own columns go before "created".
constexpr BuiltIn kBuiltIns[] = {
    {"notes", "Title", 180, true, false},        {"title", "Task", 300, false, true},
    {"deadline", "Schedule", 160, true, false},  {"reminder", "Notification", 130, true, false},
    {"repeat", "Repeat", 110, true, false},      {"location", "Location", 150, true, false},
    {"priority", "Priority #", 90, true, false}, {"status", "Status", 100, true, false},
    {"effort", "Effort", 80, true, false},       {"created", "Created", 160, false, false},
};

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The case counts here, unlike in sameName.
bool isBuiltInName(const QString& name) {
  return std::ranges::any_of(kBuiltIns, [&](const BuiltIn& b) { return name == QLatin1String(b.key); });
}

QString builtInLabel(const QString& key) {
  for (const BuiltIn& b : kBuiltIns) {
    if (key == QLatin1String(b.key)) return QString::fromLatin1(b.label);
  }
  return key;
}

// Whether the row holds a text under `key` that is not only white space.
bool holdsText(const TaskRow& row, const QString& key) {
  const auto it = row.fields.constFind(key);
  // An empty text counts as holding nothing too, since all_of is true for an empty range.
  return it != row.fields.cend() && !std::ranges::all_of(*it, [](QChar c) { return c.isSpace(); });
}

// Shows each column that shows once a task has a value, and that the user has not shown or hidden, when
// some row holds a value in it, and hides it otherwise. With the names the load found held, no row is
// read; else one walk over the rows for all of them: a long list reads each row once, not once per column.
void showHeldColumns(QList<ColDef>& defs, const QList<TaskRow>& rows, const QSet<QString>* held) {
  // These pointers go into defs, so nothing may be added to or removed from it before the walk
  // ends.
  QList<ColDef*> waiting;
  for (ColDef& def : defs) {
    if (!def.autoShow || def.userShown) continue;
    // With the held names the answer is final here and nothing waits. Without them this sets
    // false, which stands when there are no rows to walk.
    def.shown = held && held->contains(def.key);
    if (!held) waiting.push_back(&def);
  }
  for (const TaskRow& row : rows) {
    if (waiting.isEmpty()) return;
    // A column leaves the list at its first text, so the walk ends early once each one has been
    // found; those still waiting after the last row stay hidden.
    waiting.removeIf([&](ColDef* def) {
      def->shown = holdsText(row, def->key);
      return def->shown;
    });
  }
}

// Values of the expected kind; anything else reads as absent.
const Object* objectOf(const Value* value) { return value ? value->asObject() : nullptr; }
const QString* textOf(const Value* value) { return value ? value->asString() : nullptr; }
const bool* boolOf(const Value* value) { return value ? value->asBool() : nullptr; }
const double* numberOf(const Value* value) { return value ? value->asNumber() : nullptr; }

}  // namespace

// The sort choice is shared, not copied: hiding or removing the sorted column here also clears it
// for its other users.
TaskColumns::TaskColumns(const ColumnFormats& formats, TaskSortChoice& sort)
    : formats_(formats), sort_(sort) {}

// ---- reading ----

QList<ColDef> TaskColumns::visible() const {
  QList<ColDef> out;
  for (const ColDef& col : cols_)
    if (col.shown) out.push_back(col);
  return out;
}

const ColDef* TaskColumns::byKey(const QString& key) const {
  const auto it = std::ranges::find(cols_, key, &ColDef::key);
  return it == cols_.end() ? nullptr : &*it;
}

ColDef* TaskColumns::find(const QString& key) { return const_cast<ColDef*>(std::as_const(*this).byKey(key)); }

QString TaskColumns::displayName(const ColDef& col) const {
  if (!col.label.isEmpty()) return col.label;
  // An empty label stands for a name made from the format, so it follows the symbol: with "€" the
  // name is "Accounting (€)".
  const QString symbol = formats_.symbolOf(col.key);
  return symbol.isEmpty() ? QStringLiteral("Accounting") : QStringLiteral("Accounting (") + symbol + u')';
}

ColumnNames TaskColumns::existingNames() const {
  ColumnNames names;
  for (const ColDef& col : cols_) {
    // The key goes in beside the label, so a renamed column still occupies its key as a name.
    names.insert(col.key.toLower(), col.shown);
    if (!col.label.isEmpty()) names.insert(col.label.toLower(), col.shown);
  }
  return names;
}

bool TaskColumns::scheduleShown() const {
  const ColDef* col = byKey(QStringLiteral("deadline"));
  return col && col->shown;
}

const ColDef* TaskColumns::named(const QString& name) const {
  const auto it = std::ranges::find_if(
      cols_, [&](const ColDef& col) { return sameName(col.key, name) || sameName(col.label, name); });
  return it == cols_.end() ? nullptr : &*it;
}

QString TaskColumns::uniqueName(const QString& base) const {
  if (!named(base)) return base;
  // Counting starts at 2: with "Budget" and "Budget 2" taken, the result is "Budget 3". A name is
  // taken when it equals a key or a label, whatever the case.
  for (int n = 2;; ++n) {
    const QString name = base + u' ' + QString::number(n);
    if (!named(name)) return name;
  }
}

QString TaskColumns::uniqueKey() const {
  // Only keys are compared here, so another column merely labelled "amount" does not block that
  // key.
  const auto taken = [&](const QString& key) {
    return std::ranges::any_of(cols_, [&](const ColDef& col) { return sameName(col.key, key); });
  };
  const QString base = QStringLiteral("amount");
  if (!taken(base)) return base;
  for (int n = 2;; ++n) {
    const QString key = base + u' ' + QString::number(n);
    if (!taken(key)) return key;
  }
}

double TaskColumns::defaultWidth(const QString& type) {
  if (type == u"text") return 120;
  if (type == u"number") return 165;
  if (type == u"count") return 90;
  if (task_media::isMediaType(type)) return 38;
  return 170;
}

bool TaskColumns::ownLabel(const ColDef& col) {
  // A column of the list's own starts with its key as label, a built-in one with the label of the
  // table; anything else, an empty label included, counts as its own.
  return col.label != (col.custom ? col.key : builtInLabel(col.key));
}

// ---- building ----

void TaskColumns::reconcile(const QStringList& columnNames, const QList<TaskRow>& rows,
                            const Object& settings, const Object& widths, const QSet<QString>* held) {
  const auto setting = [&](QStringView key) { return stored_json::memberOf(settings, key); };
  const Object* visibility = objectOf(setting(u"visibility"));
  const Object* labels = objectOf(setting(u"labels"));
  const QStringList order = stored_json::stringItems(setting(u"order"));

  // The later steps override the earlier ones: built-in defaults, then held values, then the
  // user's settings, then the stored order. The sort is checked last, once it is settled which
  // columns show.
  QList<ColDef> defs;
  for (const BuiltIn& builtIn : kBuiltIns) {
    ColDef def;
    def.key = QString::fromLatin1(builtIn.key);
    def.label = QString::fromLatin1(builtIn.label);
    def.width = builtIn.width;
    def.autoShow = builtIn.autoShow;
    def.shown = builtIn.shown && !def.autoShow;
    defs.push_back(std::move(def));
  }
  showHeldColumns(defs, rows, held);
  for (const QString& name : columnNames) {
    // A repeated name is taken once, and a stored column cannot stand in for a built-in one.
    if (isBuiltInName(name) || std::ranges::any_of(defs, [&](const ColDef& d) { return d.key == name; }))
      continue;
    ColDef def;
    def.key = name;
    def.label = name;
    def.type = formats_.typeOf(name);
    def.width = defaultWidth(def.type);
    def.custom = true;
    // The last entry is "created", so each new column lands just before it and they keep the order
    // of columnNames.
    defs.insert(defs.size() - 1, std::move(def));
  }

  for (ColDef& def : defs) {
    // The title takes no visibility from the settings, so a stored false cannot hide it. For other
    // columns a value that is not true or false leaves the state found so far.
    if (visibility && def.key != kTitle) {
      if (const bool* shown = boolOf(stored_json::memberOf(*visibility, def.key))) {
        def.userShown = *shown;
        def.shown = *shown;
      }
    }
    if (labels) {
      if (const QString* label = textOf(stored_json::memberOf(*labels, def.key))) def.label = *label;
    }
    const double* width = numberOf(stored_json::memberOf(widths, def.key));
    // A width equal to the default is not marked as the user's. Others are held between 50 and
    // 2000, so 20 becomes 50; NaN is ruled out first, as clamping cannot bring it into range.
    if (width && !std::isnan(*width) && *width != def.width) {
      def.width = std::clamp(*width, 50.0, 2000.0);
      def.userWidth = true;
    }
  }

  if (!order.isEmpty()) {
    QHash<QString, int> position;
    for (int i = 0; i < order.size(); ++i) position.insert(order[i], i);
    // Columns that the order does not name share the fallback position, and the stable sort keeps
    // them as they stood. A name listed twice takes its last position.
    std::ranges::stable_sort(defs, {}, [&](const ColDef& def) { return position.value(def.key, 999); });
  }
  cols_ = std::move(defs);
  dropHiddenSort();
}

bool TaskColumns::showHeld(const QList<TaskRow>& rows) {
  // The change is made on a copy, so that comparing it with the current columns tells whether
  // anything changed; if not, the sort is left alone as well.
  QList<ColDef> cols = cols_;
  showHeldColumns(cols, rows, nullptr);
  if (cols == cols_) return false;
  cols_ = std::move(cols);
  dropHiddenSort();
  return true;
}

void TaskColumns::dropHiddenSort() {
  const std::optional<ColumnSort>& sort = sort_.column();
  // A sort by a column that is gone or hidden is cleared, so the rows are not left in an order
  // whose column cannot be seen.
  if (sort && !std::ranges::any_of(cols_, [&](const ColDef& d) { return d.shown && d.key == sort->key; }))
    sort_.setColumn(std::nullopt);
}

// ---- changing ----

void TaskColumns::insertAfterTitle(ColDef col) {
  const auto title = std::ranges::find(cols_, kTitle, &ColDef::key);
  // Without a title column the new one goes to the end.
  cols_.insert(title == cols_.end() ? cols_.size() : (title - cols_.begin()) + 1, std::move(col));
}

void TaskColumns::markShown(const QString& key) {
  if (ColDef* col = find(key)) {
    col->shown = true;
    // Marking it as the user's choice keeps showHeld from hiding the column again while no row
    // holds a value.
    col->userShown = true;
  }
}

bool TaskColumns::remove(const QString& key) {
  if (!cols_.removeIf([&](const ColDef& c) { return c.key == key; })) return false;
  sort_.forgetColumn(key);
  return true;
}

bool TaskColumns::rename(const QString& key, const QString& name) {
  const QString trimmed = name.trimmed();
  ColDef* col = find(key);
  // A blank name is refused here, while setLabel takes an empty one, which brings back the name
  // made from the format.
  if (trimmed.isEmpty() || !col) return false;
  col->label = trimmed;
  return true;
}

void TaskColumns::setLabel(const QString& key, const QString& label) {
  if (ColDef* col = find(key)) col->label = label;
}

// Both positions count visible columns only, and `to` is a place in the list once the moved column
// is out. The result is written back into the slots of the shown columns, so hidden ones keep
// theirs: A, (H), B, C with 0 moved to 2 becomes B, (H), C, A.
bool TaskColumns::reorder(int from, int to) {
  QList<ColDef> shown = visible();
  if (from < 0 || from >= shown.size()) return false;
  const ColDef moving = shown.takeAt(from);
  shown.insert(std::clamp(to, 0, int(shown.size())), moving);
  qsizetype next = 0;
  for (ColDef& col : cols_)
    if (col.shown) col = shown[next++];
  return true;
}

bool TaskColumns::toggle(const QString& key) {
  ColDef* col = find(key);
  // The title can be brought back but not hidden.
  if (!col || (key == kTitle && col->shown)) return false;
  col->shown = !col->shown;
  col->userShown = col->shown;
  if (!col->shown) sort_.forgetColumn(key);
  return true;
}

bool TaskColumns::showUnlessHidden(const QString& key) {
  ColDef* col = find(key);
  if (!col || col->shown || col->userShown == false) return false;
  // The user's choice is left unset, so for an autoShow column a later showHeld decides again from
  // the rows' values.
  col->shown = true;
  return true;
}

bool TaskColumns::show(const QString& key, bool* widthReset) {
  ColDef* col = find(key);
  if (!col || col->shown) return false;
  // A column brought back gives up the width the user gave it, except the title. The caller's flag
  // is written only past the check above, so it keeps its old value when nothing is shown.
  const bool reset = col->userWidth && key != kTitle;
  if (reset) col->userWidth = false;
  if (widthReset) *widthReset = reset;
  return toggle(key);
}

void TaskColumns::setUserWidth(const QString& key, double width) {
  if (ColDef* col = find(key)) {
    col->width = width;
    col->userWidth = true;
  }
}

void TaskColumns::clearUserWidth(const QString& key) {
  if (ColDef* col = find(key)) col->userWidth = false;
}

QString TaskColumns::userWidthsText() const {
  stored_json::Writer out;
  out.beginObject();
  // Only widths set by the user are written, as numbers by column key, the shape reconcile reads;
  // with none the object is empty.
  for (const ColDef& col : cols_)
    if (col.userWidth) out.key(col.key).number(col.width);
  out.endObject();
  return out.text();
}
