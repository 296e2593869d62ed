// Text and title cells that unfold to all their lines: by Enter, and by
// themselves once their text grows wider than the column while it is typed.
#include <QFontMetricsF>

#include "screens/tasklist/tasklist_screen.h"

namespace {

// Left and right margins of 8, the border and one more.
constexpr double kCellInset = 18;
constexpr qsizetype kOverflowCacheLimit = 1000;

}  // namespace

bool TaskListScreenState::_cellExpanded(const QString& taskId, const QString& columnKey) const {
  return columnKey == u"title" ? _expandedTitles.contains(taskId)
                               : _expandedCells.contains(CellEditors::key(taskId, columnKey));
}

bool TaskListScreenState::_overflowsCell(const QFont& font, const QString& columnKey, const QString& text) {
  const ColDef* col = model_.columns().byKey(columnKey);
  if (!col) return false;
  const double room = fitting_.width(*col) - kCellInset;
  const QString key = text + QChar(0x1f) + font.key() + QChar(0x1f) + QString::number(room);
  if (const auto it = _overflowCache.constFind(key); it != _overflowCache.cend()) return *it;
  const bool overflows = QFontMetricsF(font).horizontalAdvance(text) > room;
  if (_overflowCache.size() >= kOverflowCacheLimit) _overflowCache.clear();
  _overflowCache.insert(key, overflows);
  return overflows;
}

void TaskListScreenState::_unfoldOnOverflow(const QFont& font, const QString& taskId,
                                            const QString& columnKey, const QString& text) {
  // A text of several lines keeps whatever fold it has.
  if (text.contains(u'\n')) return;
  const QString cellKey = CellEditors::key(taskId, columnKey);
  const bool title = columnKey == u"title";
  QSet<QString>& expanded = title ? _expandedTitles : _expandedCells;
  const QString expandKey = title ? taskId : cellKey;
  if (!text.isEmpty() && _overflowsCell(font, columnKey, text)) {
    // One unfold for each time the text grows too wide.
    if (_overflowing.contains(cellKey)) return;
    _overflowing.insert(cellKey);
    if (expanded.contains(expandKey)) return;
    expanded.insert(expandKey);
    _flashChevron(cellKey);
    model_.rowsChanged({taskId}, false);
    return;
  }
  _overflowing.remove(cellKey);
  if (!expanded.remove(expandKey)) return;
  model_.rowsChanged({taskId}, false);
}

void TaskListScreenState::_toggleCellExpanded(const QString& taskId, const QString& columnKey) {
  const bool title = columnKey == u"title";
  QSet<QString>& expanded = title ? _expandedTitles : _expandedCells;
  const QString key = title ? taskId : CellEditors::key(taskId, columnKey);
  if (!expanded.remove(key)) expanded.insert(key);
  model_.rowsChanged({taskId}, false);
}

void TaskListScreenState::_flashChevron(const QString& cellKey) {
  const int generation = ++_chevronFlashSeq;
  _chevronFlash.insert(cellKey, generation);
  std::unique_ptr<Timer>& timer = _chevronFlashTimers[cellKey];
  if (!timer) timer = std::make_unique<Timer>();
  timer->setCallback([this, cellKey, generation] {
    if (_chevronFlash.value(cellKey) == generation) _chevronFlash.remove(cellKey);
  });
  timer->start(kChevronFlashMs);
}
