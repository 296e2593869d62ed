/*
 * Keeps finished bakes in one list with a byte count beside it, and the two must change together.
 * remember() appends and evicts from the front, while both lookups scan from the back so that the
 * newest match wins. adopt() also moves its match to the end, which delays its eviction;
 * recentInkBake() leaves the order alone.
 */
#include "screens/sketch/canvas/ink_bake_cache.h"

#include "base/service_resets.h"

void InkBakeCache::remember(const QImage& image, const InkStrokeList& strokes, QSizeF pageSize) {
  if (image.isNull()) return;
  recent_.append(Entry{image, strokes, pageSize});
  // A 4096 by 3072 image counts as exactly the budget, so the next bake pushes it out.
  bytes_ += bytesOf(image);
  while (bytes_ > kBudgetBytes && recent_.size() > 1) bytes_ -= bytesOf(recent_.takeFirst().image);
}

std::optional<QImage> InkBakeCache::adopt(const InkStrokeList& strokes, QSizeF pageSize, QSize pixels) {
  for (qsizetype i = recent_.size() - 1; i >= 0; --i) {
    const Entry& e = recent_[i];
    // The very same stroke objects: a page read again gives them back for unchanged texts.
    if (e.pageSize != pageSize || e.image.size() != pixels || e.strokes != strokes) continue;
    // After the move e may refer to another entry, so the image is read from the back.
    recent_.move(i, recent_.size() - 1);
    return recent_.back().image;
  }
  return std::nullopt;
}

std::optional<QImage> page_canvas::recentInkBake(const InkStrokeList& strokes) {
  if (strokes.isEmpty()) return std::nullopt;
  const QList<InkBakeCache::Entry>& recent = InkBakeCache::recent_;
  for (qsizetype i = recent.size() - 1; i >= 0; --i)
    if (recent[i].strokes == strokes) return recent[i].image;
  return std::nullopt;
}

int InkBakeCache::entries() { return int(recent_.size()); }

void InkBakeCache::reset() {
  recent_.clear();
  bytes_ = 0;
}

namespace {
[[maybe_unused]] const bool joinedInkBakeCacheResets =
    ServiceResets::join("InkBakeCache", &InkBakeCache::reset);
}  // namespace
