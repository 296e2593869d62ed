#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "layering.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::string describeAll(const std::vector<layering::Violation>& vs) {
  std::string out;
  for (const auto& v : vs) out += layering::describe(v) + "\n";
  return out;
}

TEST(HouseLayering, EveryIncludeOfTheTreeKeepsToTheMap) {
  const fs::path root = QEN_SOURCE_DIR;
  const auto map = layering::parseReadme(readFile(root / "README.md"));
  ASSERT_GE(map.mayInclude.size(), 10u) << "the README's house table was not found";
  const auto violations = layering::check(root, {"app", "runner", "native"}, map);
  EXPECT_TRUE(violations.empty()) << describeAll(violations);
}

// A small tree with one include that crosses a floor, one private header included from outside, and a
// folder the map does not list: the checker names each file and line.
TEST(HouseLayering, TheCheckerNamesTheFileAndLineOfACrossing) {
  const fs::path root = fs::temp_directory_path() / ("qen_layering_" + std::to_string(::getpid()));
  fs::remove_all(root);
  writeFile(
      root / "README.md",
      "# x\n## The house\n| folder | may use |\n|---|---|\n| `app/base` | |\n"
      "| `app/ui` | `app/base` |\n| `app/repo` | `app/base` |\n| `app/repo/repo_internal.h` | `app/repo` |\n"
      "## Other\n| `app/ui` | `app/repo` |\n");
  writeFile(root / "app/base/clock.h", "#pragma once\n");
  writeFile(root / "app/ui/view.cpp",
            "#include \"ui/view.h\"\n#include \"base/clock.h\"\n#include <vector>\n");
  writeFile(root / "app/ui/view.h", "#pragma once\n");
  writeFile(root / "app/repo/repo_internal.h", "#include \"base/clock.h\"\n");
  writeFile(root / "app/repo/repo.cpp", "#include \"repo/repo_internal.h\"\n");
  writeFile(root / "app/base/bad.cpp",
            "// a service that reaches up\n#include \"base/clock.h\"\n#include \"ui/view.h\"\n");
  writeFile(root / "app/ui/peek.cpp", "#include \"repo/repo_internal.h\"\n");
  writeFile(root / "app/stray/x.cpp", "\n");

  const auto map = layering::parseReadme(readFile(root / "README.md"));
  EXPECT_EQ(map.mayInclude.at("app/ui"), std::set<std::string>{"app/base"})
      << "rows outside the section count";
  const auto found = describeAll(layering::check(root, {"app"}, map));
  EXPECT_EQ(found,
            "app/base/bad.cpp:3: #include \"ui/view.h\": app/base may not include app/ui\n"
            "app/stray/x.cpp:0: lies in no folder of the map\n"
            "app/ui/peek.cpp:1: #include \"repo/repo_internal.h\": is private to its folder\n");
  fs::remove_all(root);
}

}  // namespace
