#include "screens/tasklist/number_widths.h"

#include <algorithm>

NumberWidths::NumberWidths(const QFontMetricsF& metrics) {
  for (int a = 0; a < kCount; ++a) advance_[a] = metrics.horizontalAdvance(kChars.mid(a, 1).toString());
  for (int a = 0; a < kCount; ++a) {
    for (int b = 0; b < kCount; ++b) {
      const QString pair = QString(kChars[a]) + kChars[b];
      kerning_[a][b] = metrics.horizontalAdvance(pair) - advance_[a] - advance_[b];
    }
  }
}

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

double NumberWidths::width(const QString& text) const {
  double sum = 0;
  int before = -1;
  for (const QChar c : text) {
    const int at = indexOf(c);
    sum += advance_[at];
    if (before >= 0) sum += kerning_[before][at];
    before = at;
  }
  return sum;
}
