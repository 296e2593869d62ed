// The reset list of static services.
#include "base/service_resets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Both resets write their name here, which shows which of them ran and in what order.
std::vector<std::string> resetsRun;
void resetEarlier() { resetsRun.push_back("earlier"); }
void resetLater() { resetsRun.push_back("later"); }
// These variables exist for their initialisers, which join the list during static initialisation.
// Within one source file they run in the order of definition, so `earlier` joins first.
[[maybe_unused]] const bool joinedEarlier = ServiceResets::join("ResetListEarlier", &resetEarlier);
[[maybe_unused]] const bool joinedLater = ServiceResets::join("ResetListLater", &resetLater);

long positionOf(const std::vector<const char*>& names, const std::string& name) {
  const auto at = std::find_if(names.begin(), names.end(), [&](const char* n) { return name == n; });
  return at == names.end() ? -1 : long(at - names.begin());
}

TEST(ServiceResets, RunsEveryJoinedResetOnceInTheOrderOfJoining) {
  resetsRun.clear();
  ServiceResets::resetAll();
  EXPECT_EQ(resetsRun, (std::vector<std::string>{"earlier", "later"}));
  const std::vector<const char*> names = ServiceResets::names();
  ASSERT_GE(positionOf(names, "ResetListEarlier"), 0);
  // Other services in the same program may have joined too, so the test asks only that these two
  // are neighbours.
  EXPECT_EQ(positionOf(names, "ResetListLater"), positionOf(names, "ResetListEarlier") + 1);
}

}  // namespace
