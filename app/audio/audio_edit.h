#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/stored_json.h"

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

// In order: a segment that does not end after its start is dropped, one that
// starts where the last kept one ends extends it, any other is appended.
Segments normalizeSegs(const Segments& segs);
// The segments of a stored value: none for anything but an array, or when no
// entry is an array of exactly two numbers (cut to whole ms); otherwise the
// normalised segments of such entries, which may be an empty list. Never fails.
std::optional<Segments> segsFromJson(const stored_json::Value& value);
// [[start, end], ...] in order.
void segsToJson(stored_json::Writer& out, const Segments& segs);

// The position in the source recording, in ms, of position ms of the edited audio.
int64_t mapToRecording(int64_t positionMs, const std::optional<Segments>& segs);

}  // namespace audio_edit
