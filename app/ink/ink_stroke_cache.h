#pragma once
// Values kept per stroke object, for exactly as long as the stroke lives:
// bounds, outlines. Private to the ink target.
#include <QtCore/QPointF>
#include <memory>
#include <unordered_map>

#include "ink/ink.h"

namespace ink {

// What a cached value was computed from; a live stroke that grows or moves
// its last point no longer matches. Points compare exactly: QPointF's own
// comparison is fuzzy.
struct StrokeShapeKey {
  qsizetype count = 0;
  QPointF first, last;

  static StrokeShapeKey of(const InkStroke& stroke) {
    return {stroke.pts.size(), stroke.pts.first(), stroke.pts.last()};
  }
  bool matches(const InkStroke& stroke) const {
    return count == stroke.pts.size() && same(first, stroke.pts.first()) && same(last, stroke.pts.last());
  }

 private:
  static bool same(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }
};

template <typename Value>
class StrokeCache {
 public:
  // The value stored for this very stroke, or null.
  Value* find(const InkStrokePtr& stroke) {
    const auto it = entries_.find(stroke.get());
    // An expired entry belonged to an earlier stroke at the same address.
    if (it == entries_.end() || it->second.stroke.expired()) return nullptr;
    return &it->second.value;
  }

  // The slot of this stroke, to be filled in.
  Value& store(const InkStrokePtr& stroke) {
    if (entries_.size() >= 2 * liveAtLastSweep_ + 1024) sweep();
    Entry& entry = entries_[stroke.get()];
    entry.stroke = stroke;
    return entry.value;
  }

 private:
  struct Entry {
    std::weak_ptr<const InkStroke> stroke;
    Value value{};
  };

  // Entries live only as long as their strokes.
  void sweep() {
    std::erase_if(entries_, [](const auto& item) { return item.second.stroke.expired(); });
    liveAtLastSweep_ = entries_.size();
  }

  std::unordered_map<const InkStroke*, Entry> entries_;
  size_t liveAtLastSweep_ = 0;
};

}  // namespace ink
