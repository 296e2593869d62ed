/*
 * Tests the layering checker in two ways. Some tests run it over the real tree, its README and the
 * floors in the build folder, and expect no finding; these are what fails when a source, a row or
 * a link drifts from the others. The rest use small trees in the temporary folder or maps and
 * floors written by hand, and compare the messages word for word, including their order.
 * QEN_SOURCE_DIR and QEN_BINARY_DIR must therefore name the tree and a build of it that has
 * written its floors.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "layering.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as "", which parseReadme turns into an empty map; the
// ASSERT_GE checks on the real README stop there with a clear message.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the parent folders first, since opening a stream for writing does not create them. The
// temporary stream is closed at the end of the statement, so the file is complete before the
// checker reads it.
void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Joins the findings into one text, a line each, so that a failed comparison prints them all and
// not only how many there are.
std::string describeAll(const std::vector<layering::Violation>& vs) {
  std::string out;
  for (const auto& v : vs) out += layering::describe(v) + "\n";
  return out;
}

TEST(HouseLayering, EveryIncludeOfTheTreeKeepsToTheMap) {
  const fs::path root = QEN_SOURCE_DIR;
  const auto map = layering::parseReadme(readFile(root / "README.md"));
  // A renamed heading would leave the map empty and every file a stray; this stops before such a
  // flood.
  ASSERT_GE(map.mayInclude.size(), 10u) << "the README's house table was not found";
  const auto violations = layering::check(root, {"app", "runner", "native"}, map);
  EXPECT_TRUE(violations.empty()) << describeAll(violations);
}

// A small tree with one include that crosses a floor, one private header included from outside and one
// brought along by a public header that includes it, a header of the tree in angle brackets, one reached
// with "../", and a folder the map does not list: the checker names each file and line.
TEST(HouseLayering, TheCheckerNamesTheFileAndLineOfACrossing) {
  // The process id keeps apart test processes running at the same time, and the removal clears
  // what an earlier run with the same id left behind.
  const fs::path root = fs::temp_directory_path() / ("qen_layering_" + std::to_string(::getpid()));
  fs::remove_all(root);
  // The table carries traps for the parser: `Clock` in backticks in a middle cell, an empty last
  // cell, a two-cell row for a private header, and a second section whose row would let app/ui
  // include app/repo if it were read.
  writeFile(root / "README.md",
            "# x\n## The house\n| folder | target | holds | may use |\n|---|---|---|---|\n"
            "| `app/base` | `app_base` | the `Clock` | |\n| `app/ui` | `app_ui` | views | `app/base` |\n"
            "| `app/repo` | `app_repo` | `Repo` | `app/base` |\n"
            "| `app/home` | `app_home` | home | `app/repo` `app/base` |\n"
            "| `app/repo/repo_internal.h` | `app/repo` |\n"
            "## Other\n| `app/ui` | `app_ui` | `app/repo` |\n");
  writeFile(root / "app/base/clock.h", "#pragma once\n");
  // A file with nothing to report: its own header, a folder its row lists, and a system header
  // that resolves to nothing in the tree.
  writeFile(root / "app/ui/view.cpp",
            "#include \"ui/view.h\"\n#include \"base/clock.h\"\n#include <vector>\n");
  writeFile(root / "app/ui/view.h", "#pragma once\n");
  writeFile(root / "app/repo/repo_internal.h", "#include \"base/clock.h\"\n");
  writeFile(root / "app/repo/repo.cpp", "#include \"repo/repo_internal.h\"\n#include <base/clock.h>\n");
  writeFile(root / "app/base/bad.cpp",
            "// a service that reaches up\n#include \"base/clock.h\"\n#include \"ui/view.h\"\n");
  // The second line breaks two rules at once and must give two findings, the brackets first.
  writeFile(root / "app/ui/peek.cpp", "#include \"repo/repo_internal.h\"\n#include <repo/repo_internal.h>\n");
  writeFile(root / "app/ui/climb.cpp", "#include \"../base/clock.h\"\n");
  // The way in through the back door: door.cpp includes repo_docs.h, that includes repo.h, and
  // that the private header. The two headers in between lie in app/repo and are not reported
  // themselves.
  writeFile(root / "app/repo/repo.h", "#pragma once\n#include \"repo/repo_internal.h\"\n");
  writeFile(root / "app/repo/repo_docs.h", "#pragma once\n#include \"repo/repo.h\"\n");
  writeFile(root / "app/home/door.cpp", "#include \"base/clock.h\"\n\n#include \"repo/repo_docs.h\"\n");
  writeFile(root / "app/stray/x.cpp", "\n");

  const auto map = layering::parseReadme(readFile(root / "README.md"));
  // Would be app/repo if the row under "## Other" had replaced the one in the house table.
  EXPECT_EQ(map.mayInclude.at("app/ui"), std::set<std::string>{"app/base"})
      << "rows outside the section count";
  EXPECT_EQ(map.targets.at("app/ui"), std::set<std::string>{"app_ui"});
  const std::string widen =
      " (to widen the floor, add the folder to the row of app/base in README.md's house "
      "table and link its target in app/base/CMakeLists.txt)";
  // The files come sorted by path, so app/base is first and app/ui last; within a file the
  // findings follow its lines. The include is printed in quotes even where the source has angle
  // brackets.
  const auto found = describeAll(layering::check(root, {"app"}, map));
  EXPECT_EQ(
      found,
      "app/base/bad.cpp:3: #include \"ui/view.h\": app/base may not include app/ui" + widen + "\n" +
          "app/home/door.cpp:3: #include \"repo/repo_docs.h\": brings along app/repo/repo_internal.h, which "
          "is private to its folder: a header others include may not include it\n"
          "app/repo/repo.cpp:2: #include \"base/clock.h\": names a header of the tree in angle brackets: "
          "write #include \"base/clock.h\"\n"
          "app/stray/x.cpp:0: lies in no folder of the map (a new folder is a new target: add its row to "
          "README.md's house table, as CONTRIBUTING.md's \"Adding a target\" says)\n"
          "app/ui/climb.cpp:1: #include \"../base/clock.h\": climbs with \"../\": name the header from its "
          "include root, as \"base/clock.h\"\n"
          "app/ui/peek.cpp:1: #include \"repo/repo_internal.h\": is private to its folder\n"
          "app/ui/peek.cpp:2: #include \"repo/repo_internal.h\": names a header of the tree in angle "
          "brackets: write #include \"repo/repo_internal.h\"\n"
          "app/ui/peek.cpp:2: #include \"repo/repo_internal.h\": is private to its folder\n");
  fs::remove_all(root);
}

// The README's map and the build's include directories name the same floors, so that a floor is widened
// in both places or not at all.
TEST(HouseLayering, EveryRowOfTheReadmeIsWhatTheBuildShows) {
  const fs::path root = QEN_SOURCE_DIR;
  const auto map = layering::parseReadme(readFile(root / "README.md"));
  const auto floors = layering::readFloors(root, QEN_BINARY_DIR);
  ASSERT_GE(floors.size(), 10u) << "the build wrote no floors into " << QEN_BINARY_DIR << "/house";
  std::string differences;
  for (const auto& d : layering::compareFloors(map, floors)) differences += d + "\n";
  EXPECT_EQ(differences, "");
}

// A row allows only what its folder uses: what its files include and what those floors pass on.
TEST(HouseLayering, EveryEntryOfARowIsUsedByItsFolder) {
  const fs::path root = QEN_SOURCE_DIR;
  const auto map = layering::parseReadme(readFile(root / "README.md"));
  const auto floors = layering::readFloors(root, QEN_BINARY_DIR);
  // Without floors unusedEntries has nothing to go through and the test would pass having checked
  // nothing.
  ASSERT_GE(floors.size(), 10u) << "the build wrote no floors into " << QEN_BINARY_DIR << "/house";
  std::string unused;
  for (const auto& u : layering::unusedEntries(map, floors, layering::uses(root, {"app"}, map))) {
    unused += u + "\n";
  }
  EXPECT_EQ(unused, "");
}

// The clock uses the views, which pass on the service kit, and one file of the interface; its links to the
// kit and the theme are used by nothing of it, nor what the header include of the kit brings along.
TEST(HouseLayering, AnEntryNoFileUsesIsNamed) {
  const fs::path root = fs::temp_directory_path() / ("qen_layering_use_" + std::to_string(::getpid()));
  fs::remove_all(root);
  writeFile(root / "app/ui/view.h", "#pragma once\n#include \"base/clock.h\"\n");
  writeFile(root / "app/base/clock.h", "#pragma once\n");
  writeFile(root / "native/interface/names.h", "#pragma once\n");
  writeFile(root / "app/kit/glass.h", "#pragma once\n#include \"ui/view.h\"\n");
  writeFile(root / "app/clock/dial.h", "#pragma once\n#include \"ui/view.h\"\n");
  // names.h is found through the native/interface root. missing/generated.h exists nowhere in the
  // tree and must be skipped without a finding, like a header made during the build.
  writeFile(root / "app/clock/dial.cpp",
            "#include \"clock/dial.h\"\n#include \"names.h\"\n#include \"missing/generated.h\"\n");
  // Written by hand, without targets, which neither uses nor unusedEntries reads.
  layering::Map map;
  map.mayInclude = {{"app/base", {}},
                    {"app/ui", {"app/base"}},
                    {"app/kit", {"app/ui", "app/base"}},
                    {"app/theme", {"app/ui", "app/base"}},
                    {"app/clock", {"app/base", "app/kit", "app/theme", "app/ui", "native/interface/names.h"}},
                    {"native/interface", {}}};
  const auto used = layering::uses(root, {"app", "native"}, map);
  // The header appears by its own name because the row of app/clock lists that file; its own
  // dial.h is left out.
  EXPECT_EQ(used.at("app/clock"), (std::set<std::string>{"app/ui", "native/interface/names.h"}));
  // app/base is not included by app/clock directly but is passed on by app_ui, so it counts as
  // used. glass.h includes the views as well, yet app/kit stays unused, because what matters is
  // what app/clock includes. app/theme has no floor here and is still named.
  const std::vector<layering::Floor> floors = {
      {"app_ui", "app/ui", {"app/base"}, {"app/ui", "app/base"}},
      {"app_kit", "app/kit", {"app/ui", "app/base"}, {"app/kit", "app/ui", "app/base"}},
      {"app_clock", "app/clock", map.mayInclude.at("app/clock"), {"app/clock"}}};
  const std::string tail =
      ", which no file of it includes and nothing it includes passes on: drop the link that brings it in "
      "app/clock/CMakeLists.txt and `";
  const std::vector<std::string> expected = {
      "README.md lets app/clock include app/kit" + tail + "app/kit` from its row",
      "README.md lets app/clock include app/theme" + tail + "app/theme` from its row"};
  EXPECT_EQ(layering::unusedEntries(map, floors, used), expected);
  fs::remove_all(root);
}

// Each way the two can differ is named with what to change where.
TEST(HouseLayering, TheComparisonNamesEachDifference) {
  layering::Map map;
  // app/ui agrees on every point and must give no message. runner has a row but no floor, and is
  // passed over because it has no targets entry and lies outside app/.
  map.mayInclude = {{"app/ui", {"app/base"}},
                    {"app/repo", {"app/base", "app/ui"}},
                    {"app/gone", {}},
                    {"runner", {"app/main/app_entry.h"}}};
  map.targets = {{"app/ui", {"app_ui"}}, {"app/repo", {"app_repository"}}, {"app/gone", {"app_gone"}}};
  // app_repo differs in three ways: its row names app_repository, permits app/ui that it does not
  // see, and omits app/bridge that it does. app_new has no row at all.
  const std::vector<layering::Floor> floors = {{"app_ui", "app/ui", {"app/base"}, {}},
                                               {"app_repo", "app/repo", {"app/base", "app/bridge"}, {}},
                                               {"app_new", "app/new", {"app/base"}, {}}};
  // Messages follow the order of the floors, and within one the target, then entries to remove,
  // then entries to add. Rows without a floor come last, so app/gone closes the list.
  const std::vector<std::string> expected = {
      "the row of app/repo in README.md names not its target app_repo: write `app_repo` in its target column",
      "README.md lets app/repo include app/ui, which app_repo does not see: remove `app/ui` from its row, or "
      "link the target of app/ui in app/repo/CMakeLists.txt",
      "app_repo sees app/bridge through its links in app/repo/CMakeLists.txt, which README.md's row of "
      "app/repo does not list: add `app/bridge` to that row, or drop the link (a link that only a target's "
      "sources need is one of its PRIVATE_DEPS, and then not passed on)",
      "app/new (app_new) has no row in README.md's house table: add \"| `app/new` | `app_new` | what it "
      "holds | "
      "`app/base` |\"",
      "README.md has a row for app/gone, which no qen_app_library of the build defines"};
  EXPECT_EQ(layering::compareFloors(map, floors), expected);
}

}  // namespace
