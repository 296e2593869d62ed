/*
 * Lists the dynamic symbols a library defines by running nm and reading its output through a pipe.
 */
#include "loaded_library.h"

#include <cstdio>
#include <memory>
#include <sstream>

namespace wire_test {

std::vector<std::string> exported_symbols(const char* path) {
  const std::string command = std::string("nm -D --defined-only --format=posix '") + path + "'";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) throw std::runtime_error("cannot run nm");
  std::vector<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string name;
    // The posix format puts the name first on each line, so the first field is enough.
    fields >> name;
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace wire_test
