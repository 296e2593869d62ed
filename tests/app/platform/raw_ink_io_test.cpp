/*
 * Checks that raw ink support reads as unknown until a probe has finished and as false afterwards,
 * and that resetting the services makes it unknown again.
 */
#include "platform/raw_ink_io.h"

#include "service_test.h"
#include "task_outcome.h"

#include <gtest/gtest.h>

namespace {

class RawInkTest : public ServiceTest {};

TEST_F(RawInkTest, UnknownUntilProbedThenUnsupported) {
  EXPECT_EQ(RawInk::supported(), std::nullopt);
  ASSERT_TRUE(watch(RawInk::probe())->succeeded());
  EXPECT_EQ(RawInk::supported(), std::optional<bool>(false));
}

TEST_F(RawInkTest, ResetForgetsTheProbe) {
  ASSERT_TRUE(watch(RawInk::probe())->succeeded());
  resetServices();
  EXPECT_EQ(RawInk::supported(), std::nullopt);
}

}  // namespace
