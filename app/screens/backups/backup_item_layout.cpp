/*
 * Computes the rectangles for one card from its width and the sizes of its parts, without touching
 * a widget. layoutItem picks one of two arrangements by width; both wrap the action buttons into
 * rows, measure the rows as one block and turn that block into right-aligned rectangles. The
 * body's height is asked for only once its width is settled, as it is a function of that width.
 */
#include "screens/backups/backup_item_layout.h"

#include <algorithm>

namespace backup_ui {

namespace {

// The actions in rows no wider than the width, each row as wide as it needs.
QList<QList<QSize>> wrapActions(const QList<QSize>& actions, int width) {
  // Fills each row greedily, in order. With width 200 and actions 90, 90 and 60 wide, the first
  // two take 90 + 8 + 90 = 188; the third would need 256 and starts a second row.
  QList<QList<QSize>> rows;
  int used = 0;
  for (const QSize& action : actions) {
    // An action wider than the width is still placed, alone in its row, so a row can stick out
    // past the width.
    if (rows.isEmpty() || (used > 0 && used + kActionGap + action.width() > width)) {
      rows.push_back({});
      used = 0;
    }
    used += (used > 0 ? kActionGap : 0) + action.width();
    rows.back().push_back(action);
  }
  return rows;
}

int rowWidth(const QList<QSize>& row) {
  int width = 0;
  for (const QSize& action : row) width += (width > 0 ? kActionGap : 0) + action.width();
  return width;
}

int rowHeight(const QList<QSize>& row) {
  int height = 0;
  for (const QSize& action : row) height = std::max(height, action.height());
  return height;
}

struct Block {
  QList<QList<QSize>> rows;
  int width = 0;
  int height = 0;
};

// With no actions both sizes stay 0, which layoutItem reads as "no block" and then adds no gap for
// it.
Block blockOf(const QList<QSize>& actions, int width) {
  Block block;
  block.rows = wrapActions(actions, width);
  for (const QList<QSize>& row : block.rows) {
    block.width = std::max(block.width, rowWidth(row));
    block.height += (block.height > 0 ? kActionGap : 0) + rowHeight(row);
  }
  return block;
}

// Places the rows right-aligned to right, from top.
QList<QRect> placeBlock(const Block& block, int right, int top) {
  // The rows are flattened in order, so the rectangle at index i belongs to action i of the input.
  QList<QRect> places;
  int y = top;
  for (const QList<QSize>& row : block.rows) {
    const int h = rowHeight(row);
    int x = right - rowWidth(row);
    for (const QSize& action : row) {
      // A lower action is centred in its row: 30 high in a row of 40, it sits 5 down.
      places.push_back(QRect(x, y + (h - action.height()) / 2, action.width(), action.height()));
      x += action.width() + kActionGap;
    }
    y += h + kActionGap;
  }
  return places;
}

}  // namespace

ItemPlaces layoutItem(int width, const ItemParts& parts) {
  ItemPlaces out;
  const int inner = std::max(1, width - 2 * parts.pad);
  const int lead = parts.leading.isEmpty() ? 0 : parts.leading.width() + parts.gap;
  const int trail = parts.trailing ? parts.trailing->width() + parts.gap : 0;
  const int right = parts.pad + inner - trail;
  if (width >= kWideItemFrom) {
    // The actions take at most half of what the leading and trailing views leave.
    const Block block = blockOf(parts.actions, std::max(1, (inner - lead - trail) / 2));
    // For width 600, pad 16, gap 8, a leading view 40 wide and actions 188 wide: inner is 568,
    // lead 48, and the body gets 568 - 48 - 196 = 324. It spans 64 to 388, and the actions start
    // at 584 - 188 = 396, one gap later.
    const int bodyWidth = std::max(1, inner - lead - trail - (block.width > 0 ? block.width + parts.gap : 0));
    const int bodyHeight = parts.bodyHeight ? parts.bodyHeight(bodyWidth) : 0;
    const int row = std::max(
        {parts.leading.height(), bodyHeight, block.height, parts.trailing ? parts.trailing->height() : 0});
    // Each part is centred on the tallest one: in a row of 60 with pad 16, a part 40 high starts
    // at 26.
    const auto centred = [&](int h) { return parts.pad + (row - h) / 2; };
    if (lead > 0) out.leading = QRect(QPoint(parts.pad, centred(parts.leading.height())), parts.leading);
    out.body = QRect(parts.pad + lead, centred(bodyHeight), bodyWidth, bodyHeight);
    out.actions = placeBlock(block, right, centred(block.height));
    if (parts.trailing)
      out.trailing = QRect(QPoint(right + parts.gap, centred(parts.trailing->height())), *parts.trailing);
    out.height = parts.pad + row + parts.pad;
    return out;
  }
  const int bodyWidth = std::max(1, inner - lead - trail);
  const int bodyHeight = parts.bodyHeight ? parts.bodyHeight(bodyWidth) : 0;
  const int row =
      std::max({parts.leading.height(), bodyHeight, parts.trailing ? parts.trailing->height() : 0});
  if (lead > 0) out.leading = QRect(QPoint(parts.pad, parts.pad), parts.leading);
  out.body = QRect(parts.pad + lead, parts.pad, bodyWidth, bodyHeight);
  if (parts.trailing) out.trailing = QRect(QPoint(right + parts.gap, parts.pad), *parts.trailing);
  // Below the text the actions may use the whole inner width, also under the leading and trailing
  // views.
  const Block block = blockOf(parts.actions, inner);
  out.actions = placeBlock(block, parts.pad + inner, parts.pad + row + parts.gap);
  // The gap counts only when there are actions: pad 16, a row of 60, gap 8 and a block of 40 make
  // 140; without actions it is 92.
  out.height = parts.pad + row + (block.height > 0 ? parts.gap + block.height : 0) + parts.pad;
  return out;
}

}  // namespace backup_ui
