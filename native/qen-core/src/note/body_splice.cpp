#include "note/body_splice.h"

#include <algorithm>

namespace qen::body_splice {

namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::optional<Splice> splice_of(std::string_view old_text, std::string_view new_text) {
  if (old_text == new_text) return std::nullopt;
  const std::size_t old_len = old_text.size();
  const std::size_t new_len = new_text.size();
  const std::size_t shorter = std::min(old_len, new_len);

  std::size_t prefix = 0;
  while (prefix < shorter && old_text[prefix] == new_text[prefix]) ++prefix;
  while (prefix > 0 && prefix < new_len && is_continuation(new_text[prefix])) --prefix;

  // Limited after the prefix moved back, so the suffix may take the bytes it gave up.
  const std::size_t suffix_limit = shorter - prefix;
  std::size_t suffix = 0;
  while (suffix < suffix_limit && old_text[old_len - 1 - suffix] == new_text[new_len - 1 - suffix]) ++suffix;
  while (suffix > 0 && is_continuation(new_text[new_len - suffix])) --suffix;

  Splice splice;
  splice.position = prefix;
  splice.removed = old_len - prefix - suffix;
  splice.inserted = new_text.substr(prefix, new_len - suffix - prefix);
  return splice;
}

}  // namespace qen::body_splice
