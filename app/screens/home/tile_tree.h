#pragma once
// The tile tree: every live document under its folders, with a root "Home"
// for those in no folder, built afresh each time a picker opens; and the
// state of the tree picker, which the dialog view draws.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "repo/doc_preview.h"

struct TileNode;
using TileNodePtr = std::shared_ptr<TileNode>;

struct TileNode {
  QString id;    // "" for the root
  QString kind;  // "home" for the root
  QString title;
  QList<TileNodePtr> children;
  TileNode* parent = nullptr;  // none for the root and for nodes made on the spot

  bool isFolder() const;
  QString label() const;
  DocSummary doc() const;
};

enum class TileTreeMode { single, destination, multi };

// What a picker closes with.
struct TileTreePick {
  bool copy = false;
  QList<TileNodePtr> picked;
};

namespace tile_tree {

QCoro::Task<TileNodePtr> loadTileTree();
// Folders first, then lower-cased labels by code units.
bool byName(const TileNode& a, const TileNode& b);

}  // namespace tile_tree

// One visible row of the picker.
struct TileTreeRow {
  bool canOpen = false;
  int depth = 0;
  TileNodePtr node;
  bool open = false;
};

// The picker's state apart from its view: the index and filter verdicts,
// the open set, the search toggles, the picks and the copy flag.
class TileTreePickerState {
 public:
  using Filter = std::function<bool(const TileNode&)>;
  struct Options {
    TileTreeMode mode = TileTreeMode::single;
    Filter filter{};
    TileNodePtr tree{};
    bool allowMove = true;
    bool moveCopy = false;
    QStringList initial{};
    std::optional<int> maxPicks{};
  };

  explicit TileTreePickerState(Options options);

  QList<TileTreeRow> rows() const;
  bool dimmed(const TileTreeRow& row) const;
  bool passes(const TileNode& node) const { return verdicts_.value(&node, false); }
  // A tap on a row away from its chevron and mark; gives the result when the
  // tap closes the picker.
  std::optional<TileTreePick> tap(const TileTreeRow& row);
  void toggleOpen(const TileNode& node);
  void togglePick(const TileNode& node);
  void search(const QString& text);
  // The confirm button's result: the picks in pick order.
  TileTreePick confirm() const;
  TileTreePick closeWith(QList<TileNodePtr> nodes) const { return {copy_, std::move(nodes)}; }

  bool full() const;
  const QStringList& picks() const { return picks_; }
  const QString& query() const { return query_; }
  bool copy() const { return copy_; }
  void setCopy(bool copy) { copy_ = copy; }
  const Options& options() const { return options_; }
  TileNodePtr node(const QString& id) const { return index_.value(id); }

 private:
  bool indexNode(const TileNodePtr& node);
  bool mark(const TileNode& node, QHash<const TileNode*, bool>& shown, QSet<const TileNode*>& hitBelow) const;
  void walk(const TileNodePtr& node, int depth, const QHash<const TileNode*, bool>* shown,
            const QSet<const TileNode*>* hitBelow, QList<TileTreeRow>& out) const;

  Options options_;
  QString query_;
  QHash<QString, TileNodePtr> index_;
  QHash<const TileNode*, bool> verdicts_;
  QHash<const TileNode*, bool> subtree_;
  QSet<QString> open_{QString()};
  QSet<QString> searchToggles_;
  QStringList picks_;
  bool copy_ = false;
};
