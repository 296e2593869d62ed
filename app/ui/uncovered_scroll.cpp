#include "ui/uncovered_scroll.h"

#include <QWidget>
#include <algorithm>
#include <vector>

namespace ui {

namespace {

// The taller of the parts of the column above and below the cover.
QRect cutShortOf(const QRect& r, const QRect& over) {
  if (!r.intersects(over)) return r;
  const QRect cuts[] = {QRect(r.left(), r.top(), r.width(), over.top() - r.top()),
                        QRect(r.left(), over.bottom() + 1, r.width(), r.bottom() - over.bottom())};
  QRect best;
  for (const QRect& cut : cuts)
    if (cut.isValid() && qint64(cut.width()) * cut.height() > qint64(best.width()) * best.height())
      best = cut;
  return best;
}

}  // namespace

QList<QRect> coversOver(const QWidget* widget) {
  QList<QRect> over;
  const QWidget* level = widget;
  for (const QWidget* parent = widget->parentWidget(); parent && !level->isWindow();
       level = parent, parent = parent->parentWidget()) {
    bool above = false;
    for (const QObject* o : parent->children()) {
      const auto* sibling = qobject_cast<const QWidget*>(o);
      if (!sibling || sibling->isWindow()) continue;
      if (sibling == level) {
        above = true;
      } else if (above && sibling->isVisible()) {
        const QRect box = QRect(widget->mapFrom(parent, sibling->pos()), sibling->size()) & widget->rect();
        if (!box.isEmpty()) over.push_back(box);
      }
    }
  }
  return over;
}

QRegion scrollUncovered(QWidget* widget, const QRegion& area, int dy) {
  const QRect box = area.boundingRect() & widget->rect();
  if (box.isEmpty() || dy == 0) return {};
  const QList<QRect> over = coversOver(widget);
  std::vector<int> edges{box.left(), box.right() + 1};
  for (const QRect& r : over)
    for (int x : {r.left(), r.right() + 1})
      if (x > box.left() && x <= box.right()) edges.push_back(x);
  std::ranges::sort(edges);
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  QList<QRect> columns;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    QRect column(edges[i], box.top(), edges[i + 1] - edges[i], box.height());
    for (const QRect& r : over) column = cutShortOf(column, r);
    if (column.height() <= std::abs(dy)) continue;
    // Neighbours with the same run move as one.
    if (!columns.isEmpty() && columns.back().top() == column.top() &&
        columns.back().bottom() == column.bottom() && columns.back().right() + 1 == column.left())
      columns.back().setRight(column.right());
    else
      columns.push_back(column);
  }
  QRegion moved;
  for (const QRect& column : columns) {
    widget->scroll(0, dy, column);
    moved += column;
  }
  return moved;
}

}  // namespace ui
