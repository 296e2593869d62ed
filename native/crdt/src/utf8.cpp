#include "crdt/utf8.h"

#include <cstdint>
#include <cstring>

namespace crdt {

namespace {

// The bytes from `i` on are well-formed.
bool isUtf8From(std::string_view s, size_t i) {
  size_t n = s.size();
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c < 0x80) {
      ++i;
      // Text is mostly ASCII: skip it eight bytes at a time.
      uint64_t word;
      while (i + 8 <= n && (std::memcpy(&word, s.data() + i, 8), !(word & 0x8080808080808080ULL))) i += 8;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      uint8_t cc = static_cast<uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

}  // namespace

bool isUtf8(std::string_view s) { return isUtf8From(s, 0); }

bool isUtf8(std::string_view s, bool& ascii) {
  // Text is mostly ASCII: its bytes go eight at a time until one is not.
  size_t i = 0;
  uint64_t word;
  while (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), !(word & 0x8080808080808080ULL))) i += 8;
  while (i < s.size() && static_cast<uint8_t>(s[i]) < 0x80) ++i;
  ascii = i == s.size();
  return ascii || isUtf8From(s, i);
}

}  // namespace crdt
