#include "audio/audio_edit.h"

#include <algorithm>

namespace audio_edit {

int64_t mapToRecording(int64_t positionMs, const std::optional<Segments>& segs) {
  if (!segs || segs->empty()) return positionMs;
  int64_t begin = 0;
  for (const Segment& seg : *segs) {
    const int64_t length = seg.end - seg.start;
    if (positionMs < begin + length) return seg.start + std::max<int64_t>(0, positionMs - begin);
    begin += length;
  }
  return segs->back().end;
}

}  // namespace audio_edit
