/*
 * Finds the one stretch of bytes in which two UTF-8 texts differ, and converts between counts of
 * UTF-16 units and counts of bytes. splice_of matches the texts from the front, then from the
 * back, and what neither match covers becomes the splice. byte_of_unit scans from a known place,
 * forwards or backwards, or else from the start of the text. No state is kept between calls.
 */
#include "note/body_splice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qen::body_splice {

namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Whole blocks go through memcmp, which compares many bytes per step; a note
// is handed over whole on every keystroke.
constexpr std::size_t kBlock = 64;

// `limit` must not exceed either size, as neither loop checks them. A block that differs is left
// to the byte loop, which finds the exact place in it.
std::size_t common_prefix(std::string_view a, std::string_view b, std::size_t limit) {
  std::size_t n = 0;
  while (n + kBlock <= limit && std::memcmp(a.data() + n, b.data() + n, kBlock) == 0) n += kBlock;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
  std::size_t n = 0;
  while (n + kBlock <= limit &&
         std::memcmp(a.data() + a.size() - n - kBlock, b.data() + b.size() - n - kBlock, kBlock) == 0) {
    n += kBlock;
  }
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

}  // namespace

std::optional<Splice> splice_of(std::string_view old_text, std::string_view new_text) {
  if (old_text == new_text) return std::nullopt;
  const std::size_t old_len = old_text.size();
  const std::size_t new_len = new_text.size();
  const std::size_t shorter = std::min(old_len, new_len);

  // Different characters can share leading bytes: é (C3 A9) and è (C3 A8) match for one byte, so
  // the prefix moves back to 0 and the whole character is replaced.
  std::size_t prefix = common_prefix(old_text, new_text, shorter);
  while (prefix > 0 && prefix < new_len && is_continuation(new_text[prefix])) --prefix;

  // Limited after the prefix moved back, so the suffix may take the bytes it gave up.
  std::size_t suffix = common_suffix(old_text, new_text, shorter - prefix);
  while (suffix > 0 && is_continuation(new_text[new_len - suffix])) --suffix;

  Splice splice;
  splice.position = prefix;
  // Prefix and suffix together fit in the shorter text, so the subtractions cannot wrap: "aa" to
  // "aaa" gives prefix 2, suffix 0, nothing removed and "a" inserted.
  splice.removed = old_len - prefix - suffix;
  splice.inserted = new_text.substr(prefix, new_len - suffix - prefix);
  return splice;
}

std::optional<std::size_t> bytes_of_units(std::string_view text, std::size_t from, std::size_t units) {
  if (from > text.size()) return std::nullopt;
  std::size_t at = from;
  std::size_t counted = 0;
  while (counted < units) {
    // Eight ASCII bytes at a time: a long note is mostly ASCII.
    std::uint64_t word = 0;
    if (units - counted >= 8 && text.size() - at >= 8) {
      std::memcpy(&word, text.data() + at, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += 8;
        counted += 8;
        continue;
      }
    }
    if (at >= text.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[at]);
    // A four-byte character takes a surrogate pair, so the count can pass `units` by one: 1 unit
    // asked at 😀 counts 2, which the check after the loop turns into nothing.
    counted += lead >= 0xF0 ? 2 : 1;
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  if (counted != units || at > text.size()) return std::nullopt;
  return at - from;
}

std::optional<std::size_t> bytes_before_units(std::string_view text, std::size_t to, std::size_t units) {
  if (to > text.size()) return std::nullopt;
  std::size_t at = to;
  std::size_t counted = 0;
  while (counted < units) {
    std::uint64_t word = 0;
    if (units - counted >= 8 && at >= 8) {
      std::memcpy(&word, text.data() + at - 8, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        at -= 8;
        counted += 8;
        continue;
      }
    }
    if (at == 0) return std::nullopt;
    // Only the lead byte tells one unit from two, so the scan steps back to it before counting.
    --at;
    while (at > 0 && is_continuation(text[at])) --at;
    counted += static_cast<unsigned char>(text[at]) >= 0xF0 ? 2 : 1;
  }
  if (counted != units) return std::nullopt;
  return to - at;
}

std::optional<std::size_t> byte_of_unit(std::string_view text, std::size_t units,
                                        std::optional<Place> known) {
  if (known && known->bytes <= text.size()) {
    if (units >= known->units) {
      const auto ahead = bytes_of_units(text, known->bytes, units - known->units);
      if (!ahead) return std::nullopt;
      return known->bytes + *ahead;
    }
    // With a place known at unit 100, unit 70 is 30 back and is scanned backwards; unit 40 is 60
    // back, so it is counted from the start.
    if (known->units - units < units) {
      const auto back = bytes_before_units(text, known->bytes, known->units - units);
      if (!back) return std::nullopt;
      return known->bytes - *back;
    }
  }
  return bytes_of_units(text, 0, units);
}

}  // namespace qen::body_splice
