#pragma once

#include <string_view>

namespace crdt {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF. Shared by the update decoder and the library's wire
// codec, so that both refuse the same bytes.
bool isUtf8(std::string_view s);
// The same, telling also whether every byte is ASCII.
bool isUtf8(std::string_view s, bool& ascii);

}  // namespace crdt
