/*
 * Builds the tree of folders and documents from the repository and keeps the state of a picker
 * over it. The picker indexes the tree once, on construction, with the filter's verdict for each
 * node and its subtree. rows() derives the visible list from the open folders or the search text,
 * so it has to be asked again after tap() or search(). Picks are held as ids in the order they
 * were made, and confirm() turns them back into nodes.
 */
#include "screens/home/tile_tree.h"

#include <algorithm>

#include "base/doc_kinds.h"
#include "repo/repo_docs.h"

namespace {

using doc_kinds::kFolder;
const QString kHome = QStringLiteral("Home");
// Deeper chains, and loops of parent links, are left out of the tree.
constexpr int kMaxDepth = 32;

void sortTree(TileNode& node) {
  // The sort is stable, so equal names keep the order in which the repository listed them.
  std::stable_sort(node.children.begin(), node.children.end(),
                   [](const TileNodePtr& a, const TileNodePtr& b) { return tile_tree::byName(*a, *b); });
  for (const TileNodePtr& child : node.children) sortTree(*child);
}

}  // namespace

bool TileNode::isFolder() const { return id.isEmpty() || kind == kFolder; }

QString TileNode::label() const {
  if (id.isEmpty()) return kHome;
  return doc_kinds::shownTitle(title);
}

DocSummary TileNode::doc() const { return {id, kind, title}; }

bool tile_tree::byName(const TileNode& a, const TileNode& b) {
  // Folders come first; within each group the shown label counts, not the stored title, and case
  // is ignored.
  if (a.isFolder() != b.isFolder()) return a.isFolder();
  return a.label().toLower() < b.label().toLower();
}

QCoro::Task<TileNodePtr> tile_tree::loadTileTree() {
  QStringList order;
  QHash<QString, QString> kinds;
  QSet<QString> gone;
  const QStringList ids = co_await Repo::docIds();
  for (const QString& id : ids) {
    const std::optional<QString> kind = co_await Repo::docKind(id);
    if (!kind) continue;
    order.append(id);
    kinds.insert(id, *kind);
    bool isGone = co_await Repo::isTrashed(id);
    if (!isGone) isGone = co_await Repo::isArchived(id);
    if (isGone) gone.insert(id);
  }

  QHash<QString, QString> parentOf;
  // Trashed and archived folders take part too, since their contents are hidden by finding them as
  // a parent.
  for (const QString& id : order) {
    if (kinds.value(id) != kFolder) continue;
    const QStringList children = co_await Repo::folderChildren(id);
    // The first folder to list a child keeps it, so a document listed in two folders appears once.
    // A folder that lists itself is ignored.
    for (const QString& child : children)
      if (child != id && !parentOf.contains(child)) parentOf.insert(child, id);
  }

  // Climbs from the document to the top and hides it when it or a folder above is gone. The step
  // limit also ends loops, which have no top: a document below 32 folders is shown, one below 33
  // is not.
  const auto hidden = [&](const QString& id) {
    QString at = id;
    for (int step = 0;; ++step) {
      if (gone.contains(at) || !kinds.contains(at) || step > kMaxDepth) return true;
      const auto up = parentOf.constFind(at);
      if (up == parentOf.cend()) return false;
      at = *up;
    }
  };

  auto root = std::make_shared<TileNode>();
  root->kind = QStringLiteral("home");
  root->title = kHome;
  QHash<QString, TileNodePtr> nodes;
  QStringList shown;
  // All nodes are made before they are linked, because a child may come before its folder in the
  // order.
  for (const QString& id : order) {
    if (hidden(id)) continue;
    auto node = std::make_shared<TileNode>();
    node->id = id;
    node->kind = kinds.value(id);
    node->title = Repo::docTitleOf(id);
    nodes.insert(id, node);
    shown.append(id);
  }
  for (const QString& id : shown) {
    const TileNodePtr& node = nodes[id];
    // The parent of a shown document is shown as well, since hidden() climbed through it, so the
    // lookup finds a node.
    TileNode* parent = parentOf.contains(id) ? nodes.value(parentOf.value(id)).get() : root.get();
    // A plain pointer upwards avoids a cycle of shared ones; it holds only while the root is kept
    // alive.
    node->parent = parent;
    parent->children.append(node);
  }
  sortTree(*root);
  co_return root;
}

// ---- the picker's state ----

TileTreePickerState::TileTreePickerState(Options options) : options_(std::move(options)) {
  // Where moving is not allowed, the choice starts as copy.
  copy_ = options_.moveCopy && !options_.allowMove;
  indexNode(options_.tree);
  for (const QString& id : options_.initial) {
    const TileNodePtr node = index_.value(id);
    // Unknown, filtered and repeated ids are skipped without using up the limit: with a limit of
    // 2, the passing ids a, a, b, c give a and b.
    if (!node || !passes(*node) || picks_.contains(id)) continue;
    if (full()) break;
    picks_.append(id);
    // Opens every folder above the pick, so that it is in view at the start.
    for (TileNode* up = node->parent; up; up = up->parent) open_.insert(up->id);
  }
}

bool TileTreePickerState::indexNode(const TileNodePtr& node) {
  index_.insert(node->id, node);
  const bool own = options_.filter(*node);
  verdicts_.insert(node.get(), own);
  bool below = false;
  // The recursive call stands first on purpose: the other way round, the first passing child would
  // leave its later siblings out of the index.
  for (const TileNodePtr& child : node->children) below = indexNode(child) || below;
  subtree_.insert(node.get(), own || below);
  return own || below;
}

bool TileTreePickerState::full() const { return options_.maxPicks && picks_.size() >= *options_.maxPicks; }

bool TileTreePickerState::mark(const TileNode& node, QHash<const TileNode*, bool>& shown,
                               QSet<const TileNode*>& hitBelow) const {
  // A subtree with nothing that passes the filter stays out, even if its name matches the search.
  if (!subtree_.value(&node, false)) {
    shown.insert(&node, false);
    return false;
  }
  bool hit = false;
  for (const TileNodePtr& child : node.children) hit = mark(*child, shown, hitBelow) || hit;
  // Records a match further down, apart from a match of the node's own name; walk() treats the two
  // differently.
  if (hit) hitBelow.insert(&node);
  const bool isShown = hit || node.label().toLower().contains(query_);
  shown.insert(&node, isShown);
  return isShown;
}

void TileTreePickerState::walk(const TileNodePtr& node, int depth, const QHash<const TileNode*, bool>* shown,
                               const QSet<const TileNode*>* hitBelow, QList<TileTreeRow>& out) const {
  QList<TileNodePtr> candidates;
  for (const TileNodePtr& child : node->children)
    if (subtree_.value(child.get(), false)) candidates.append(child);
  bool open = false;
  QList<TileNodePtr> visited = candidates;
  if (!shown) {
    open = open_.contains(node->id);
  } else {
    const bool hit = hitBelow->contains(node.get());
    // In a search, folders with matches below start open and the others closed, and a toggle flips
    // either one.
    open = hit != searchToggles_.contains(node->id);
    // A folder that matched only by its own name lists all its candidates once opened; one with
    // matches below lists just those that lead to them.
    if (hit) {
      visited.clear();
      for (const TileNodePtr& child : candidates)
        if (shown->value(child.get(), false)) visited.append(child);
    }
  }
  out.append({!candidates.isEmpty(), depth, node, open});
  if (!open) return;
  for (const TileNodePtr& child : visited) walk(child, depth + 1, shown, hitBelow, out);
}

QList<TileTreeRow> TileTreePickerState::rows() const {
  QList<TileTreeRow> out;
  const TileNodePtr& root = options_.tree;
  if (query_.isEmpty()) {
    if (subtree_.value(root.get(), false)) walk(root, 0, nullptr, nullptr, out);
    return out;
  }
  QHash<const TileNode*, bool> shown;
  QSet<const TileNode*> hitBelow;
  if (mark(*root, shown, hitBelow)) walk(root, 0, &shown, &hitBelow, out);
  return out;
}

bool TileTreePickerState::dimmed(const TileTreeRow& row) const {
  switch (options_.mode) {
    case TileTreeMode::single:
      return false;
    case TileTreeMode::destination:
      return !passes(*row.node);
    case TileTreeMode::multi:
      // A row that can be opened stays bright at the limit, since a tap on it still does
      // something.
      return passes(*row.node) && !picks_.contains(row.node->id) && full() && !row.canOpen;
  }
  return false;
}

std::optional<TileTreePick> TileTreePickerState::tap(const TileTreeRow& row) {
  const TileNode& node = *row.node;
  const bool pass = passes(node);
  switch (options_.mode) {
    case TileTreeMode::single:
      if (pass) return closeWith({row.node});
      if (row.canOpen) toggleOpen(node);
      break;
    case TileTreeMode::destination: {
      // The first tap on a folder picks it and opens it; a further tap on the sole pick only opens
      // or closes it.
      const bool onlyPick = picks_.size() == 1 && picks_.first() == node.id;
      if (pass && !onlyPick) {
        picks_ = {node.id};
        if (row.canOpen && !row.open) toggleOpen(node);
      } else if (row.canOpen) {
        toggleOpen(node);
      }
      break;
    }
    case TileTreeMode::multi:
      // Opening goes first, so a row with something below it cannot be picked here, even if it
      // passes.
      if (row.canOpen)
        toggleOpen(node);
      else if (pass)
        togglePick(node);
      break;
  }
  return std::nullopt;
}

void TileTreePickerState::toggleOpen(const TileNode& node) {
  // Toggles made during a search are kept apart, so the plain tree returns as it was when the
  // search is cleared.
  QSet<QString>& set = query_.isEmpty() ? open_ : searchToggles_;
  if (!set.remove(node.id)) set.insert(node.id);
}

void TileTreePickerState::togglePick(const TileNode& node) {
  // Removing comes before the limit check, so a pick can be taken back when the picker is full.
  if (picks_.removeOne(node.id)) return;
  if (!full()) picks_.append(node.id);
}

void TileTreePickerState::search(const QString& text) {
  // mark() compares against lower-case labels, so the query must be lower-case too. Text of blanks
  // alone counts as no search.
  query_ = text.trimmed().toLower();
  // The toggles are relative to the matches of the last query and would mean something else for
  // the new one.
  searchToggles_.clear();
}

TileTreePick TileTreePickerState::confirm() const {
  QList<TileNodePtr> nodes;
  for (const QString& id : picks_)
    if (const TileNodePtr node = index_.value(id)) nodes.append(node);
  return closeWith(nodes);
}
