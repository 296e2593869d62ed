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
  // Folder → the targets its row names.
  std::map<std::string, std::set<std::string>> targets;
};

// What the build shows one target of the application: its folder and the folders and files of the tree
// that its include directories publish, its own folder left out.
struct Floor {
  std::string target;
  std::string folder;
  std::set<std::string> shows;
  std::set<std::string> passes;  // what its users see through it, its own folder included
};

struct Violation {
  std::string file;  // relative to the root
  int line = 0;
  std::string include;
  std::string why;
};

// Reads the tables of the README's "The house" section: rows "| `folder` | `target` … | what it holds |
// `dep` `dep` … |", and rows "| `header.h` | `folder` … |" for the headers private to some folders. What
// a folder may include is always the last cell.
Map parseReadme(const std::string& readme);

// Every include of a header of the tree, in quotes or angle brackets, from the C++ files under `folders`
// of `root` that crosses the map, names a header of the tree in angle brackets or climbs with "../"; and
// every file that lies in no folder of the map.
std::vector<Violation> check(const std::filesystem::path& root, const std::vector<std::string>& folders,
                             const Map& map);

std::string describe(const Violation& v);

// The floors the build wrote (<build>/house/<target>.txt: the folder, then one include directory a line;
// <target>.passes: the include directories passed on; <build>/include_roots/<target>.shows: what that
// root publishes).
std::vector<Floor> readFloors(const std::filesystem::path& sourceDir, const std::filesystem::path& buildDir);

// Where the README's rows of app/ and the build's floors differ, each with what to change and where.
std::vector<std::string> compareFloors(const Map& map, const std::vector<Floor>& floors);

// Folder → the folders and files of the tree that its files include, its own left out (a file where the
// map names that file, else its folder).
std::map<std::string, std::set<std::string>> uses(const std::filesystem::path& root,
                                                  const std::vector<std::string>& folders, const Map& map);

// Each entry of a floor's row that neither a file of its folder includes nor a floor it uses passes on:
// a link that nothing needs, or one to a floor wider than what is used of it.
std::vector<std::string> unusedEntries(const Map& map, const std::vector<Floor>& floors,
                                       const std::map<std::string, std::set<std::string>>& used);

}  // namespace layering
