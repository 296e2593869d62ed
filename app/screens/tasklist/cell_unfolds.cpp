// Unfolded cells, the unfold of a cell whose text grows too wide, and the chevron's glow.
#include "screens/tasklist/cell_unfolds.h"

#include <QtGui/QFontMetricsF>

#include "screens/tasklist/cell_editors.h"

namespace {

// Left and right margins of 8, the border and one more.
constexpr double kCellInset = 18;
// The cached keys hold the measured text itself, so each new wording of a cell adds an entry. At
// this many the cache is emptied whole instead of evicting single entries.
constexpr qsizetype kOverflowCacheLimit = 1000;

}  // namespace

CellUnfolds::CellUnfolds(TaskListModel& model, const ColumnFitting& fitting)
    : model_(model), fitting_(fitting) {}

// Titles are stored by bare task id and other cells by their combined cell key, so a column has to
// be sorted into its set before any lookup.
bool CellUnfolds::expanded(const QString& taskId, const QString& columnKey) const {
  return columnKey == u"title" ? titles_.contains(taskId)
                               : cells_.contains(CellEditors::key(taskId, columnKey));
}

// Does nothing for a cell that is already open, so only a real unfold starts the glow. Unlike
// toggle, it sends the model no rowsChanged.
void CellUnfolds::unfoldForNewline(const QString& taskId, const QString& columnKey) {
  const QString cellKey = CellEditors::key(taskId, columnKey);
  const bool title = columnKey == u"title";
  QSet<QString>& open = title ? titles_ : cells_;
  const QString openKey = title ? taskId : cellKey;
  if (open.contains(openKey)) return;
  open.insert(openKey);
  flash(cellKey);
}

void CellUnfolds::toggle(const QString& taskId, const QString& columnKey) {
  const bool title = columnKey == u"title";
  QSet<QString>& open = title ? titles_ : cells_;
  const QString key = title ? taskId : CellEditors::key(taskId, columnKey);
  // remove() tells whether the key was there, so a failed removal means the cell was folded and is
  // to be opened.
  if (!open.remove(key)) open.insert(key);
  model_.rowsChanged({taskId}, false);
}

void CellUnfolds::fold(const QString& taskId, const QString& columnKey) {
  if (columnKey == u"title" ? titles_.remove(taskId) : cells_.remove(CellEditors::key(taskId, columnKey)))
    model_.rowsChanged({taskId}, false);
}

// An unknown column counts as not overflowing. A column 120 wide leaves 102 for the text, so an
// advance of 102 still fits and 102.5 does not.
bool CellUnfolds::overflows(const QFont& font, const QString& columnKey, const QString& text) {
  const ColDef* col = model_.columns().byKey(columnKey);
  if (!col) return false;
  const double room = fitting_.width(*col) - kCellInset;
  // Font and room are part of the key, so a resized column or another font measures anew without
  // the cache being told.
  const QString key = text + QChar(0x1f) + font.key() + QChar(0x1f) + QString::number(room);
  if (const auto it = overflowCache_.constFind(key); it != overflowCache_.cend()) return *it;
  const bool wider = QFontMetricsF(font).horizontalAdvance(text) > room;
  if (overflowCache_.size() >= kOverflowCacheLimit) overflowCache_.clear();
  overflowCache_.insert(key, wider);
  return wider;
}

// overflowing_ remembers that the text was already too wide. With room for 102, growing to 110
// unfolds the cell; at 115 the mark is found and nothing happens, so a cell folded by hand
// meanwhile stays folded; back at 90 the mark goes and an open cell folds, and the next growth may
// unfold it again.
void CellUnfolds::unfoldOnOverflow(const QFont& font, const QString& taskId, const QString& columnKey,
                                   const QString& text) {
  // A text of several lines keeps whatever fold it has.
  if (text.contains(u'\n')) return;
  const QString cellKey = CellEditors::key(taskId, columnKey);
  const bool title = columnKey == u"title";
  QSet<QString>& open = title ? titles_ : cells_;
  const QString openKey = title ? taskId : cellKey;
  if (!text.isEmpty() && overflows(font, columnKey, text)) {
    // One unfold for each time the text grows too wide.
    if (overflowing_.contains(cellKey)) return;
    overflowing_.insert(cellKey);
    if (open.contains(openKey)) return;
    open.insert(openKey);
    flash(cellKey);
    model_.rowsChanged({taskId}, false);
    return;
  }
  overflowing_.remove(cellKey);
  if (!open.remove(openKey)) return;
  model_.rowsChanged({taskId}, false);
}

// Each glow gets a new number, and the callback clears the entry only if it still carries that
// number, so an older callback cannot end a newer glow. The timers are members declared after
// flash_ and so are destroyed before it.
void CellUnfolds::flash(const QString& cellKey) {
  const int generation = ++flashSeq_;
  flash_.insert(cellKey, generation);
  std::unique_ptr<Timer>& timer = flashTimers_[cellKey];
  if (!timer) timer = std::make_unique<Timer>();
  timer->setCallback([this, cellKey, generation] {
    if (flash_.value(cellKey) == generation) flash_.remove(cellKey);
  });
  timer->start(kFlashMs);
}

std::optional<CellUnfolds::Open> CellUnfolds::foldRow(const QString& taskId) {
  Open open;
  // The keys are gathered first and removed afterwards, because removing from the set while
  // iterating over it would invalidate the loop.
  for (const QString& key : cells_)
    if (CellEditors::taskOf(key) == taskId) open.cells.push_back(key);
  open.title = titles_.contains(taskId);
  if (open.cells.isEmpty() && !open.title) return std::nullopt;
  titles_.remove(taskId);
  for (const QString& key : open.cells) cells_.remove(key);
  return open;
}

// Only adds to what is open now, and like foldRow it leaves telling the model to the caller.
void CellUnfolds::reopen(const QString& taskId, const Open& open) {
  if (open.title) titles_.insert(taskId);
  for (const QString& key : open.cells) cells_.insert(key);
}

void CellUnfolds::forgetIf(const std::function<bool(const QString& taskId)>& gone) {
  titles_.removeIf(gone);
  cells_.removeIf([&](const QString& key) { return gone(CellEditors::taskOf(key)); });
}
