#pragma once
// What the band raster's lanes keep and set for the ink painter. The outlines that a lane of the band raster
// keeps. A lane is a numbered share of a page's bands, run by whichever worker thread is free; what it kept
// serves the same page's next raster on the same lane. Private to the ink target.
#include <QtCore/QRect>
#include <optional>

namespace ink {
template <typename Value>
class StrokeCache;
}

namespace ink_lanes {

inline constexpr int kMaxLanes = 8;

// While it lives, the ink painted on this thread keeps its strokes' outlines in the lane's store, not the
// thread's own. One thread at a time may use a lane.
class UseLane {
 public:
  explicit UseLane(int lane);
  ~UseLane();
  UseLane(const UseLane&) = delete;
  UseLane& operator=(const UseLane&) = delete;

 private:
  void* before_;
};

// The whole page in the device pixels of the band drawn on this thread, none outside a band: a textured
// stroke's layer keeps to the page, not to the band, so that it is blurred and grained as over the page.
std::optional<QRect>& bandPage();

}  // namespace ink_lanes
