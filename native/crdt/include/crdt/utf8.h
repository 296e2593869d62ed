#pragma once

#include <string_view>

namespace crdt {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF. Shared by the update decoder and the library's wire
// codec, so that both refuse the same bytes.
bool isUtf8(std::string_view s);

}  // namespace crdt
