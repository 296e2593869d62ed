// The house's map: which folder may include which, checked over the includes of the source tree.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace layering {

struct Map {
  // Folder (relative to the tree's root) → the folders and files it may include besides its own.
  std::map<std::string, std::set<std::string>> mayInclude;
  // Header → the only folders that may include it.
  std::map<std::string, std::set<std::string>> privateHeaders;
};

struct Violation {
  std::string file;  // relative to the root
  int line = 0;
  std::string include;
  std::string why;
};

// Reads the tables of the README's "The house" section: rows "| `folder` | `dep` `dep` … |", and rows
// whose first cell is a header ("….h") for the headers private to some folders.
Map parseReadme(const std::string& readme);

// Every `#include "…"` of the C++ files under `folders` of `root` that crosses the map, and every file
// that lies in no folder of the map.
std::vector<Violation> check(const std::filesystem::path& root, const std::vector<std::string>& folders,
                             const Map& map);

std::string describe(const Violation& v);

}  // namespace layering
