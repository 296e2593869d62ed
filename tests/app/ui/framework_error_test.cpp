// An exception from a gesture callback does not unwind into Qt's event loop
// (which would end the program): the UI foundation reports it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ui/framework_error.h"
#include "ui/pointer_router.h"
#include "ui/tap_gestures.h"
#include "ui/test_kit/ui_test_kit.h"

namespace ui {
namespace {

TEST(FrameworkErrorTest, AGestureCallbackThatThrowsIsReportedAsAnInputError) {
  test_kit::UiEnvironment env;
  test_kit::TestWindow window{QSize(200, 200)};
  std::vector<FrameworkErrorDetails> reported;
  FrameworkError::setHandler([&](const FrameworkErrorDetails& details) { reported.push_back(details); });

  auto* detector = new GestureDetector(window.widget());
  auto* tap = detector->add(std::make_unique<TapGestureRecognizer>());
  tap->onTap = [] { throw std::runtime_error("tap broke"); };
  auto finger = window.finger(1);
  finger.down({50, 50});
  env.pump(20);
  finger.up();
  env.pump(400);

  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].exception, QStringLiteral("tap broke"));
  EXPECT_EQ(reported[0].context, QStringLiteral("handling input"));
  FrameworkError::resetForTests();
}

}  // namespace
}  // namespace ui
