#pragma once
// Widths of numbers without laying each one out: a text of digits, points,
// commas and minus signs is as wide as the advances of its characters plus
// the kerning of each neighbouring pair, each measured once per font at its
// first use. A column of thousands of different amounts is then measured
// from one small table, and a few numbers measure only the pairs they hold.
#include <QtCore/QString>
#include <QtGui/QFontMetricsF>
#include <array>

class NumberWidths {
 public:
  explicit NumberWidths(const QFontMetricsF& metrics);

  // Whether every character of `text` is one the table measures.
  static bool measures(const QString& text);
  // The laid-out width of a text the table measures.
  double width(const QString& text);
  // The most a text of these characters may measure, whatever its digits and their order.
  double widest(int digits, int commas, int points, int minuses);

  // The characters the table measures.
  static constexpr QStringView kChars = u"0123456789.,-";

 private:
  static constexpr int kCount = int(kChars.size());
  static int indexOf(QChar c);
  double advance(int at);
  double kerning(int before, int at);
  // The widest digit's advance and the largest kerning of any pair, at least 0; measured at the first bound.
  void measureBounds();

  QFontMetricsF metrics_;
  // NaN until measured.
  std::array<double, kCount> advance_;
  std::array<std::array<double, kCount>, kCount> kerning_;
  double widestDigit_ = -1;
  double mostKerning_ = 0;
};
