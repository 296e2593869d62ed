/*
 * Holds the README's house table against two things: the includes written in the sources, and the
 * include directories the build wrote down. parseReadme yields the Map that the other steps take;
 * check and uses walk the source files, resolve each include to a path relative to the root and
 * look up the folder holding it. readFloors turns the build's notes into Floors, which
 * compareFloors sets beside the rows, and unusedEntries combines both sides, needing the result of
 * uses as well. Paths are plain strings with forward slashes, relative to the root, so map keys,
 * include targets and floors can be compared directly. Nothing is kept between calls, and findings
 * come back as data for the caller to print.
 */
#include "layering.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace layering {
namespace {

// Where an include that is not beside its file is looked for, in the order the build's include roots
// give: the application's folders, then the native core's public roots.
const std::vector<std::string> kIncludeRoots = {
    "app",   "native/crdt/include", "native/qen-core/src", "native/src/api", "native/src", "native/interface",
    "runner"};

// Takes each run of text between a pair of backticks, in the order written, and ignores what
// stands outside them: "`app/repo` and `app/base`" gives app/repo, then app/base. A cell without
// backticks gives an empty list, which is how an empty last cell comes to mean "may include
// nothing else".
std::vector<std::string> backticked(const std::string& cell) {
  std::vector<std::string> out;
  static const std::regex item("`([^`]+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), item); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// The size is compared first because the subtraction is unsigned: with a tail longer than the
// string it would wrap round, and compare would throw.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A prefix counts only when a slash follows it, so app/ui holds app/ui/view.h but not
// app/uikit/view.h. The path may also be the folder itself.
bool isUnder(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// The deepest folder of the map that holds `path`, or "" when none does.
std::string folderOf(const std::string& path, const Map& map) {
  // The longest match wins, so with rows for both app and app/ui the file app/ui/view.h belongs to
  // app/ui. Only the keys of mayInclude count as folders; a row for a private header makes none.
  std::string best;
  for (const auto& [folder, deps] : map.mayInclude) {
    if (isUnder(path, folder) && folder.size() > best.size()) best = folder;
  }
  return best;
}

// Tries the roots in order and stops at the first that has the file, so the order of kIncludeRoots
// decides between two headers of one name. The result keeps the root in front: repo/repo.h becomes
// app/repo/repo.h, the form the map's keys have. A header found on no root, such as vector, gives
// "".
std::string resolveOnRoots(const fs::path& root, const std::string& include) {
  for (const auto& dir : kIncludeRoots) {
    const fs::path candidate = fs::path(dir) / include;
    if (fs::is_regular_file(root / candidate)) return candidate.lexically_normal().generic_string();
  }
  return {};
}

// A quoted include is looked for beside its file before the roots. Normalising matters here:
// ../base/clock.h in app/ui/climb.cpp becomes app/base/clock.h, which folderOf can place.
std::string resolve(const fs::path& root, const std::string& file, const std::string& include) {
  const fs::path beside = fs::path(file).parent_path() / include;
  if (fs::is_regular_file(root / beside)) return beside.lexically_normal().generic_string();
  return resolveOnRoots(root, include);  // "" when generated at build time; the compiler checks that
}

// Other files, CMakeLists.txt among them, are passed over without being opened.
bool isSource(const fs::path& p) {
  const auto ext = p.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".inc" || ext == ".def";
}

// Where a violation's message says to mend a crossing.
std::string widenHint(const std::string& from) {
  return " (to widen the floor, add the folder to the row of " + from +
         " in README.md's house table and link its target in " + from + "/CMakeLists.txt)";
}

// The order of the fields matters: includesOf fills them by position, and checkFile unpacks them
// the same way.
struct Include {
  int line = 0;
  bool quoted = false;
  std::string include;  // as written
  std::string target;   // the header of the tree it names
};

// The includes of `file` that name a header of the tree.
std::vector<Include> includesOf(const fs::path& root, const std::string& file) {
  std::vector<Include> found;
  std::ifstream in(root / file);
  // Anchored at the start of the line, so an include behind "//" is not matched, while spaces
  // before or after the # are accepted. Lines are read one by one with no regard to #if, so an
  // include counts on whichever platform it would be compiled.
  static const std::regex includeLine(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::smatch m;
    if (!std::regex_search(text, m, includeLine)) continue;
    const bool quoted = m[1] == "\"";
    const std::string include = m[2];
    // Angle brackets skip the folder of the including file and search only the roots. System
    // headers resolve to "" and are dropped on the next line.
    std::string target = quoted ? resolve(root, file, include) : resolveOnRoots(root, include);
    if (!target.empty()) found.push_back({line, quoted, include, std::move(target)});
  }
  return found;
}

std::vector<std::string> sourcesUnder(const fs::path& root, const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
    if (entry.is_regular_file() && isSource(entry.path())) {
      files.push_back(fs::relative(entry.path(), root).generic_string());
    }
  }
  // Directory iteration has no defined order; sorting gives the findings the same order on every
  // run and machine, which the tests compare as text.
  std::sort(files.begin(), files.end());
  return files;
}

// The private headers that `header` brings along through its own includes, however deep.
const std::set<std::string>& privatesReached(const fs::path& root, const std::string& header, const Map& map,
                                             std::map<std::string, std::set<std::string>>& memo) {
  // Returning a reference is sound because a std::map never moves its elements when others are
  // added, so the recursion below may grow the memo freely.
  if (auto known = memo.find(header); known != memo.end()) return known->second;
  memo[header];  // empty while it is being read, so that a cycle ends
  std::set<std::string> found;
  for (const auto& include : includesOf(root, header)) {
    // A private header is recorded and still followed, since it can bring along further ones.
    if (map.privateHeaders.count(include.target)) found.insert(include.target);
    const auto& deeper = privatesReached(root, include.target, map, memo);
    found.insert(deeper.begin(), deeper.end());
  }
  return memo[header] = std::move(found);
}

// Every crossing of the file's includes, among them a header that is not private but brings along one that
// is into a folder that may not include it: the back door of an interface.
void checkFile(const fs::path& root, const std::string& file, const Map& map,
               std::map<std::string, std::set<std::string>>& privatesMemo, std::vector<Violation>& out) {
  const std::string from = folderOf(file, map);
  if (from.empty()) {
    out.push_back({file, 0, "",
                   "lies in no folder of the map (a new folder is a new target: add its row to README.md's "
                   "house table, as CONTRIBUTING.md's \"Adding a target\" says)"});
    return;
  }
  // at() cannot throw here, because folderOf returned a key of mayInclude.
  const auto& allowed = map.mayInclude.at(from);
  for (const auto& [line, quoted, include, target] : includesOf(root, file)) {
    if (!quoted) {
      out.push_back({file, line, include,
                     "names a header of the tree in angle brackets: write #include \"" + include + "\""});
    }
    // No continue follows this or the bracket finding, so one include can be reported for its
    // spelling and again for where it leads.
    if (include.find("../") != std::string::npos) {
      out.push_back({file, line, include,
                     "climbs with \"../\": name the header from its include root, as \"" +
                         (target.rfind("app/", 0) == 0 ? target.substr(4) : target) + "\""});
    }
    // For a private header its own row decides alone: a folder named there may include it even
    // when the map does not list the header's folder, and for others the finding is privacy, not a
    // crossing as well.
    if (auto priv = map.privateHeaders.find(target); priv != map.privateHeaders.end()) {
      if (!priv->second.count(from)) out.push_back({file, line, include, "is private to its folder"});
      continue;
    }
    for (const auto& reached : privatesReached(root, target, map, privatesMemo)) {
      // A folder the private header is open to may also receive it indirectly, so app/repo can
      // include repo/repo.h, which includes repo/repo_internal.h. The at() holds because
      // privatesReached collects only keys of privateHeaders.
      if (map.privateHeaders.at(reached).count(from)) continue;
      out.push_back({file, line, include,
                     "brings along " + reached +
                         ", which is private to its folder: a header others include may not include it"});
    }
    // A row may list a single file instead of its folder, hence the look-up of the target itself.
    // When the target lies in no folder of the map, `to` is "" and only such a file entry permits
    // it.
    const std::string to = folderOf(target, map);
    if (to == from || allowed.count(to) || allowed.count(target)) continue;
    out.push_back(
        {file, line, include, from + " may not include " + (to.empty() ? target : to) + widenHint(from)});
  }
}

}  // namespace

Map parseReadme(const std::string& readme) {
  Map map;
  std::istringstream in(readme);
  std::string line;
  bool inHouse = false;
  while (std::getline(in, line)) {
    // Each second-level heading opens or closes the section; a "###" heading does not start with
    // "## " and leaves it as it was.
    if (line.rfind("## ", 0) == 0) inHouse = line == "## The house";
    if (!inHouse || line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    // Dropping the leading bar makes cells[0] the first column. The closing bar adds no cell: "|
    // `app/base` | `app_base` | the `Clock` | |" gives four, the last a blank.
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    const auto first = backticked(cells[0]);
    if (first.size() != 1 || cells.size() < 2) continue;
    const auto listed = backticked(cells.back());
    const std::set<std::string> deps(listed.begin(), listed.end());
    if (endsWith(first[0], ".h")) {
      map.privateHeaders[first[0]] = deps;
      continue;
    }
    map.mayInclude[first[0]] = deps;
    // In a row of two cells the second is already the last, holding the permitted folders, so
    // targets are read only from three cells up.
    if (cells.size() >= 3) {
      const auto targets = backticked(cells[1]);
      map.targets[first[0]] = std::set<std::string>(targets.begin(), targets.end());
    }
  }
  return map;
}

std::vector<Violation> check(const fs::path& root, const std::vector<std::string>& folders, const Map& map) {
  std::vector<Violation> out;
  // One memo serves the whole run, so a header included by many files is read once for its private
  // headers. It depends on the map and the tree, so it must not outlive either.
  std::map<std::string, std::set<std::string>> memo;
  for (const auto& folder : folders) {
    for (const auto& file : sourcesUnder(root, folder)) checkFile(root, file, map, memo, out);
  }
  return out;
}

std::map<std::string, std::set<std::string>> uses(const fs::path& root,
                                                  const std::vector<std::string>& folders, const Map& map) {
  std::map<std::string, std::set<std::string>> used;
  for (const auto& folder : folders) {
    for (const auto& file : sourcesUnder(root, folder)) {
      const std::string from = folderOf(file, map);
      if (from.empty()) continue;
      // Creates the entry even when nothing is added, so a folder with sources but no outside
      // includes appears with an empty set.
      auto& mine = used[from];
      for (const auto& include : includesOf(root, file)) {
        const std::string to = folderOf(include.target, map);
        // The file entry is tried before the folder, so native/interface/names.h is counted under
        // its own name when the row lists it, and as native/interface otherwise.
        if (map.mayInclude.at(from).count(include.target)) {
          mine.insert(include.target);
        } else if (to != from && !to.empty()) {
          mine.insert(to);
        }
      }
    }
  }
  return used;
}

std::string describe(const Violation& v) {
  std::ostringstream s;
  s << v.file << ':' << v.line;
  if (!v.include.empty()) s << ": #include \"" << v.include << "\"";
  s << ": " << v.why;
  return s.str();
}

// The folders and files of the tree that the include directories read from `in`, one a line, show.
std::set<std::string> shownBy(std::istream& in, const fs::path& sourceDir, const fs::path& buildDir) {
  const fs::path roots = buildDir / "include_roots";
  std::set<std::string> out;
  for (std::string dir; std::getline(in, dir);) {
    if (dir.empty()) continue;
    const fs::path path(dir);
    // A build folder may lie inside the source tree, where its generated folders would look like
    // sources. A path counts as source only if it is below sourceDir and this relative path leads
    // out of the build or is empty.
    const auto inBuild = path.lexically_relative(buildDir).generic_string();
    // A directory directly under include_roots stands for what its .shows file lists, so those
    // lines are taken in its place.
    if (path.parent_path() == roots) {
      std::ifstream shows(roots / (path.filename().string() + ".shows"));
      for (std::string shown; std::getline(shows, shown);) {
        if (!shown.empty()) out.insert(shown);
      }
    } else if (const auto rel = path.lexically_relative(sourceDir).generic_string();
               !rel.empty() && rel.rfind("..", 0) != 0 && (inBuild.empty() || inBuild.rfind("..", 0) == 0)) {
      out.insert(rel);
    }  // Qt's folders and files generated into the build
  }
  return out;
}

std::vector<Floor> readFloors(const fs::path& sourceDir, const fs::path& buildDir) {
  std::vector<Floor> floors;
  for (const auto& entry : fs::directory_iterator(buildDir / "house")) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path());
    Floor floor{entry.path().stem().string(), {}, {}, {}};
    // The first line must be taken off before shownBy reads the rest of the same stream as include
    // directories.
    std::getline(in, floor.folder);
    floor.shows = shownBy(in, sourceDir, buildDir);
    // A target sees its own folder, which its row does not list; left in, compareFloors would
    // report it. In passes it stays, as users of the floor do see it.
    floor.shows.erase(floor.folder);
    std::ifstream passes(fs::path(entry.path()).replace_extension(".passes"));
    floor.passes = shownBy(passes, sourceDir, buildDir);
    floors.push_back(std::move(floor));
  }
  std::sort(floors.begin(), floors.end(), [](const Floor& a, const Floor& b) { return a.folder < b.folder; });
  return floors;
}

std::vector<std::string> compareFloors(const Map& map, const std::vector<Floor>& floors) {
  std::vector<std::string> out;
  std::set<std::string> built;
  for (const Floor& floor : floors) {
    built.insert(floor.folder);
    const std::string cmake = floor.folder + "/CMakeLists.txt";
    const auto row = map.mayInclude.find(floor.folder);
    if (row == map.mayInclude.end()) {
      std::string shows;
      for (const auto& s : floor.shows) shows += " `" + s + "`";
      out.push_back(floor.folder + " (" + floor.target +
                    ") has no row in README.md's house table: add \"| `" + floor.folder + "` | `" +
                    floor.target + "` | what it holds |" + shows + " |\"");
      // Without a row there is nothing to compare, and the iterator must not be followed.
      continue;
    }
    if (const auto named = map.targets.find(floor.folder);
        named == map.targets.end() || !named->second.count(floor.target)) {
      out.push_back("the row of " + floor.folder + " in README.md names not its target " + floor.target +
                    ": write `" + floor.target + "` in its target column");
    }
    // The two loops check opposite directions: first what the row permits but the build does not
    // show, then what the build shows but the row leaves out.
    for (const auto& dep : row->second) {
      if (!floor.shows.count(dep)) {
        out.push_back("README.md lets " + floor.folder + " include " + dep + ", which " + floor.target +
                      " does not see: remove `" + dep + "` from its row, or link the target of " + dep +
                      " in " + cmake);
      }
    }
    for (const auto& shown : floor.shows) {
      if (!row->second.count(shown)) {
        out.push_back(
            floor.target + " sees " + shown + " through its links in " + cmake +
            ", which README.md's row of " + floor.folder + " does not list: add `" + shown +
            "` to that row, or drop the link (a link that only a target's sources need is one of its "
            "PRIVATE_DEPS, and then not passed on)");
      }
    }
  }
  for (const auto& [folder, targets] : map.targets) {
    // Rows outside app/, such as runner, need no floor.
    if (folder.rfind("app/", 0) == 0 && !built.count(folder)) {
      out.push_back("README.md has a row for " + folder + ", which no qen_app_library of the build defines");
    }
  }
  return out;
}

std::vector<std::string> unusedEntries(const Map& map, const std::vector<Floor>& floors,
                                       const std::map<std::string, std::set<std::string>>& used) {
  std::map<std::string, const Floor*> byFolder;
  // Points into `floors`, which must stay unchanged while the map is in use.
  for (const Floor& floor : floors) byFolder[floor.folder] = &floor;
  std::vector<std::string> out;
  for (const Floor& floor : floors) {
    const auto row = map.mayInclude.find(floor.folder);
    if (row == map.mayInclude.end()) continue;  // compareFloors names it
    const auto mine = used.find(floor.folder);
    std::set<std::string> reached;
    if (mine != used.end()) {
      for (const auto& u : mine->second) {
        reached.insert(u);
        // What a used floor passes on counts as used too, but only one step is taken: the passes
        // of those passed on are not looked up. An entry without a floor, such as a single header,
        // counts for itself alone.
        if (const auto below = byFolder.find(u); below != byFolder.end()) {
          reached.insert(below->second->passes.begin(), below->second->passes.end());
        }
      }
    }
    for (const auto& dep : row->second) {
      if (reached.count(dep)) continue;
      out.push_back("README.md lets " + floor.folder + " include " + dep +
                    ", which no file of it includes and nothing it includes passes on: drop the link that "
                    "brings it in " +
                    floor.folder + "/CMakeLists.txt and `" + dep + "` from its row");
    }
  }
  return out;
}

}  // namespace layering
