#include "kit/text_metrics.h"

#include <gtest/gtest.h>

namespace {

ui::TextStyle style(double size, double lineHeight, int weight = 400) {
  return {QStringLiteral("Inter"), size, weight, lineHeight, 0, QColor()};
}

// A style no other test measures, since the cache lives for the process.
TEST(TextInkCentre, IsMeasuredOncePerStyleKey) {
  const int before = text_metrics::_layoutCount();
  const double first = text_metrics::textInkCentre(style(13.25, 1.05, 500));
  EXPECT_EQ(text_metrics::textInkCentre(style(13.25, 1.05, 500)), first);
  EXPECT_EQ(text_metrics::_layoutCount(), before + 1) << "the same style twice lays out once";
  text_metrics::textInkCentre(style(13.25, 1.05, 700));
  text_metrics::textInkCentre(style(13.25, 1.05, 500), 1.5);
  EXPECT_EQ(text_metrics::_layoutCount(), before + 3) << "weight and scaled size are in the key";
}

TEST(TextInkCentre, LiesAboveTheMiddleOfTheLineByTheCapHeight) {
  // In a 1.0 line the capitals' middle is a little above the line's middle.
  const double c = text_metrics::textInkCentre(style(20, 1.0));
  EXPECT_GT(c, 4);
  EXPECT_LT(c, 14);
  // A taller line moves the text down by half the extra height.
  EXPECT_NEAR(text_metrics::textInkCentre(style(20, 2.0)) - c, 10, 1);
  // Scaled text: the centre grows with the size.
  EXPECT_GT(text_metrics::textInkCentre(style(20, 1.0), 2), c * 1.6);
}

TEST(TextInkCentre, AStyleWithoutASizeIsMeasuredAt14) {
  EXPECT_EQ(text_metrics::textInkCentre(style(0, 1.2)), text_metrics::textInkCentre(style(14, 1.2)));
}

}  // namespace
