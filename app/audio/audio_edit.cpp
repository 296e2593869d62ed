#include "audio/audio_edit.h"

#include <algorithm>
#include <cmath>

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

Segments normalizeSegs(const Segments& segs) {
  Segments kept;
  for (const Segment& seg : segs) {
    if (seg.end <= seg.start) continue;
    if (!kept.empty() && kept.back().end == seg.start)
      kept.back().end = seg.end;
    else
      kept.push_back(seg);
  }
  return kept;
}

std::optional<Segments> segsFromJson(const stored_json::Value& value) {
  const stored_json::Array* items = value.asArray();
  if (!items) return std::nullopt;
  // Any number another device stored, held inside int64_t.
  const auto whole = [](double v) { return int64_t(std::clamp(std::trunc(v), -9.2e18, 9.2e18)); };
  Segments taken;
  for (const stored_json::Value& item : *items) {
    const stored_json::Array* pair = item.asArray();
    if (!pair || pair->size() != 2) continue;
    const double* start = (*pair)[0].asNumber();
    const double* end = (*pair)[1].asNumber();
    if (!start || !end || !std::isfinite(*start) || !std::isfinite(*end)) continue;
    taken.push_back({whole(*start), whole(*end)});
  }
  if (taken.empty()) return std::nullopt;
  return normalizeSegs(taken);
}

void segsToJson(stored_json::Writer& out, const Segments& segs) {
  out.beginArray();
  for (const Segment& seg : segs) out.beginArray().integer(seg.start).integer(seg.end).endArray();
  out.endArray();
}

}  // namespace audio_edit
