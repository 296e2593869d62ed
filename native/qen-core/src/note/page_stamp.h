#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The short change stamp of a page's strokes: the count of stroke texts, ":",
// and a 64-bit hash over them as 16 lower-case hex digits.
namespace qen::page_stamp {

class StrokeHash {
 public:
  // Mixes one stroke text in; order matters.
  void add(std::string_view stroke);
  std::string stamp() const;

 private:
  std::uint64_t hash_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace qen::page_stamp
