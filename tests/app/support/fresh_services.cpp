// Linked into every application test program: each test starts and ends with every static service the
// program links reset to a fresh start, whatever its fixture and whatever order the tests run in.
#include <gtest/gtest.h>

#include "base/service_resets.h"

namespace {

class FreshServices : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { ServiceResets::resetAll(); }
  void OnTestEnd(const ::testing::TestInfo&) override { ServiceResets::resetAll(); }
};

// While the program starts, before its main runs the tests.
[[maybe_unused]] const bool freshServicesListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshServices);
  return true;
}();

}  // namespace
