/*
 * Builds a page's change stamp by feeding its stroke texts one by one into a running hash and a
 * count, which stamp() prints without altering them.
 */
#include "note/page_stamp.h"

#include <bit>
#include <cstring>

namespace qen::page_stamp {

namespace {

// The FxHash multiplier and step; the framing around it (length, 8-byte
// little-endian words, then single bytes) is this system's own.
constexpr std::uint64_t kMultiplier = 0x517cc1b727220a95ULL;

std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
  return (std::rotl(hash, 5) ^ word) * kMultiplier;
}

std::uint64_t little_endian_word(const char* bytes) {
  std::uint64_t word = 0;
  // Both branches give the same word for the same bytes, so a stamp does not depend on the
  // machine's byte order.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return word;
}

}  // namespace

void StrokeHash::add(std::string_view stroke) {
  // The length goes in first so that the borders between strokes count: "ab", "c" mixes
  // differently from "a", "bc".
  hash_ = mix(hash_, stroke.size());
  std::size_t at = 0;
  // A stroke of 11 bytes gives one word here and three single bytes below.
  for (; at + 8 <= stroke.size(); at += 8) hash_ = mix(hash_, little_endian_word(stroke.data() + at));
  for (; at < stroke.size(); ++at) hash_ = mix(hash_, static_cast<unsigned char>(stroke[at]));
  ++count_;
}

std::string StrokeHash::stamp() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = std::to_string(count_);
  text.push_back(':');
  for (int shift = 60; shift >= 0; shift -= 4) text.push_back(kHex[(hash_ >> shift) & 0xF]);
  return text;
}

}  // namespace qen::page_stamp
