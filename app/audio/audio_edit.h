#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Lossless audio edits: an edited audio is the concatenation of ranges of its
// source, kept as a list of segments in list order.
namespace audio_edit {

// The half-open range [start, end) of a source audio.
struct Segment {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const Segment&) const = default;
};
using Segments = std::vector<Segment>;

// The position in the source recording, in ms, of position ms of the edited audio.
int64_t mapToRecording(int64_t positionMs, const std::optional<Segments>& segs);

}  // namespace audio_edit
