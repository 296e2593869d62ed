/*
 * Sums a number's width from cached advances and pair kernings, and bounds the width of numbers
 * from their character counts. The caches fill at first use. They belong to the metrics given at
 * construction, so another font needs another object.
 */
#include "screens/tasklist/number_widths.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kUnmeasured = std::numeric_limits<double>::quiet_NaN();

}  // namespace

NumberWidths::NumberWidths(const QFontMetricsF& metrics) : metrics_(metrics) {
  advance_.fill(kUnmeasured);
  for (auto& row : kerning_) row.fill(kUnmeasured);
}

// The indices must follow the order of kChars; widest() also relies on 10, 11 and 12.
int NumberWidths::indexOf(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u == u'.') return 10;
  if (u == u',') return 11;
  if (u == u'-') return 12;
  return -1;
}

bool NumberWidths::measures(const QString& text) {
  return std::ranges::all_of(text, [](QChar c) { return indexOf(c) >= 0; });
}

double NumberWidths::advance(int at) {
  double& width = advance_[at];
  if (std::isnan(width)) width = metrics_.horizontalAdvance(QString(kChars[at]));
  return width;
}

double NumberWidths::kerning(int before, int at) {
  double& kern = kerning_[before][at];
  if (std::isnan(kern))
    kern = metrics_.horizontalAdvance(QString(kChars[before]) + kChars[at]) - advance(before) - advance(at);
  return kern;
}

// The text must pass measures() first, since an index of -1 would read outside the tables.
double NumberWidths::width(const QString& text) {
  double sum = 0;
  int before = -1;
  for (const QChar c : text) {
    const int at = indexOf(c);
    sum += advance(at);
    if (before >= 0) sum += kerning(before, at);
    before = at;
  }
  return sum;
}

void NumberWidths::measureBounds() {
  widestDigit_ = 0;
  for (int digit = 0; digit < 10; ++digit) widestDigit_ = std::max(widestDigit_, advance(digit));
  // The maximum starts at 0, so pairs that kern closer cannot shrink the bound.
  for (int before = 0; before < kCount; ++before)
    for (int at = 0; at < kCount; ++at) mostKerning_ = std::max(mostKerning_, kerning(before, at));
}

double NumberWidths::widest(int digits, int commas, int points, int minuses) {
  if (widestDigit_ < 0) measureBounds();
  const int chars = digits + commas + points + minuses;
  return digits * widestDigit_ + commas * advance(11) + points * advance(10) + minuses * advance(12) +
         std::max(0, chars - 1) * mostKerning_;
}
