// The stroke eraser of a page canvas: the radius is the eraser size in screen pixels at every zoom;
// a touched stroke vanishes at once and is removed, whole, when the pointer lifts.
#include <QtCore/QPointer>
#include <algorithm>

#include "ink/ink_bounds.h"
#include "repo/repo.h"
#include "screens/sketch/page_canvas.h"

// The hit test works in fractions of the page width, so the pointer and the radius are both
// divided by it: an eraser size of 9 is 0.02 on a page 450 wide and 0.01 on one 900 wide, the same
// 9 pixels. Strokes already hidden are skipped, and a move that touches nothing new costs no
// repaint.
void PageCanvas::_eraseAt(QPointF local) {
  const double width = params_.pageWidth;
  if (width <= 0) return;
  const QPointF p = local / width;
  const double r = params_.tools->eraserSize / width;
  bool hit = false;
  for (int i = 0; i < strokes_.size(); ++i) {
    if (erased_.contains(i) || !ink::strokeHit(strokes_[i], p, r)) continue;
    erased_.insert(i);
    hit = true;
  }
  if (!hit) return;
  inkDirty_ = true;
  update();
}

InkStrokeList PageCanvas::_shownStrokes() const {
  if (erased_.isEmpty()) return strokes_;
  InkStrokeList shown;
  shown.reserve(strokes_.size());
  for (int i = 0; i < strokes_.size(); ++i)
    if (!erased_.contains(i)) shown.append(strokes_[i]);
  return shown;
}

QCoro::Task<> PageCanvas::_commitErase() {
  if (erased_.isEmpty()) co_return;
  // A QSet has no order, and the removal loop at the end relies on ascending indexes.
  QList<int> indexes = erased_.values();
  std::sort(indexes.begin(), indexes.end());
  QList<qint64> stored;
  QStringList removed;
  for (int i : std::as_const(indexes)) {
    if (i >= strokes_.size()) continue;
    stored << i;
    removed << strokes_[i]->toJson();
  }
  // The canvas can be destroyed during the write, so what the undo step needs is copied out first
  // and members are touched again only after the check of self.
  QPointer<PageCanvas> self(this);
  const QString docId = params_.docId;
  const int page = params_.pageIndex;
  std::function<void(SketchEdit)> onEdit = params_.onEdit;
  co_await Repo::sketchRemoveStrokes(docId, page, stored);
  if (onEdit) onEdit(sketch_history::strokeReplaceEdit(docId, page, {}, removed));
  if (!self) co_return;
  // Going from the highest index down keeps the lower ones valid: for 1 and 3, removing 1 first
  // would move stroke 3 to place 2. Until the new list is in place, erased_ keeps the strokes
  // hidden.
  InkStrokeList next = strokes_;
  for (qsizetype k = stored.size() - 1; k >= 0; --k)
    if (stored[k] < next.size()) next.removeAt(stored[k]);
  strokes_ = next;
  erased_.clear();
  inkDirty_ = true;
  update();
}

void PageCanvas::_cancelErase() {
  if (erased_.isEmpty()) return;
  erased_.clear();
  inkDirty_ = true;
  update();
}
