#include "layering.h"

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

std::vector<std::string> backticked(const std::string& cell) {
  std::vector<std::string> out;
  static const std::regex item("`([^`]+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), item); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isUnder(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// The deepest folder of the map that holds `path`, or "" when none does.
std::string folderOf(const std::string& path, const Map& map) {
  std::string best;
  for (const auto& [folder, deps] : map.mayInclude) {
    if (isUnder(path, folder) && folder.size() > best.size()) best = folder;
  }
  return best;
}

std::string resolve(const fs::path& root, const std::string& file, const std::string& include) {
  const fs::path beside = fs::path(file).parent_path() / include;
  if (fs::exists(root / beside)) return beside.lexically_normal().generic_string();
  for (const auto& dir : kIncludeRoots) {
    const fs::path candidate = fs::path(dir) / include;
    if (fs::exists(root / candidate)) return candidate.lexically_normal().generic_string();
  }
  return {};  // generated at build time; the compiler checks that it exists
}

bool isSource(const fs::path& p) {
  const auto ext = p.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".inc" || ext == ".def";
}

void checkFile(const fs::path& root, const std::string& file, const Map& map, std::vector<Violation>& out) {
  const std::string from = folderOf(file, map);
  if (from.empty()) {
    out.push_back({file, 0, "", "lies in no folder of the map"});
    return;
  }
  const auto& allowed = map.mayInclude.at(from);
  std::ifstream in(root / file);
  static const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::smatch m;
    if (!std::regex_search(text, m, includeLine)) continue;
    const std::string include = m[1];
    const std::string target = resolve(root, file, include);
    if (target.empty()) continue;
    if (auto priv = map.privateHeaders.find(target); priv != map.privateHeaders.end()) {
      if (!priv->second.count(from)) out.push_back({file, line, include, "is private to its folder"});
      continue;
    }
    const std::string to = folderOf(target, map);
    if (to == from || allowed.count(to) || allowed.count(target)) continue;
    out.push_back({file, line, include, from + " may not include " + (to.empty() ? target : to)});
  }
}

}  // namespace

Map parseReadme(const std::string& readme) {
  Map map;
  std::istringstream in(readme);
  std::string line;
  bool inHouse = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inHouse = line == "## The house";
    if (!inHouse || line.rfind("| `", 0) != 0) continue;
    const auto bar = line.find('|', 1);
    const auto first = backticked(line.substr(0, bar));
    if (first.size() != 1) continue;
    const auto rest = backticked(line.substr(bar));
    std::set<std::string> deps(rest.begin(), rest.end());
    if (endsWith(first[0], ".h")) {
      map.privateHeaders[first[0]] = deps;
    } else {
      map.mayInclude[first[0]] = deps;
    }
  }
  return map;
}

std::vector<Violation> check(const fs::path& root, const std::vector<std::string>& folders, const Map& map) {
  std::vector<Violation> out;
  for (const auto& folder : folders) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (entry.is_regular_file() && isSource(entry.path())) {
        files.push_back(fs::relative(entry.path(), root).generic_string());
      }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) checkFile(root, file, map, out);
  }
  return out;
}

std::string describe(const Violation& v) {
  std::ostringstream s;
  s << v.file << ':' << v.line;
  if (!v.include.empty()) s << ": #include \"" << v.include << "\"";
  s << ": " << v.why;
  return s.str();
}

}  // namespace layering
