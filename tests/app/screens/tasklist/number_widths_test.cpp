// The width of a number from its characters' table is the width its layout
// has, in the faces the table is drawn in and the sizes, weights and
// letter spacings the column fitting measures with.
#include <gtest/gtest.h>
#include <QtGui/QFont>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>

#include <cmath>

#include "screens/tasklist/number_widths.h"

namespace {

struct Style {
  double pixels;
  int weight;
  double spacing;
};

// Every text of up to three of the table's characters, so that each pair and each pair of pairs is laid out.
QStringList shortTexts() {
  QStringList texts{QString()};
  QStringList last{QString()};
  for (int length = 1; length <= 3; ++length) {
    QStringList next;
    for (const QString& head : last)
      for (const QChar c : NumberWidths::kChars) next.push_back(head + c);
    texts += next;
    last = next;
  }
  return texts;
}

// Numbers as cells hold them: counts, amounts as typed and as formatted, negatives.
QStringList amountTexts() {
  QStringList texts;
  for (int i = 0; i < 2000; i += 7) {
    texts.push_back(QString::number(i * 3));
    texts.push_back(QString::number(-i * 13.25, 'f', 2));
  }
  texts += {"1,234,567.89", "-1,000,000.00", "0.5", "10.01", "1-1", "--7", "..,,", "9,999,999,999.99"};
  return texts;
}

TEST(NumberWidthsTest, ANumberIsAsWideAsItsLayoutInTheTablesFaces) {
  const Style styles[] = {{15, 400, 0}, {13, 400, 0}, {11.5, 700, 0.9}, {13, 700, 0}, {12.5, 600, 0}};
  const QStringList texts = shortTexts() + amountTexts();
  for (const QString& family : {QStringLiteral("Inter"), QStringLiteral("JetBrains Mono")}) {
    for (const Style& style : styles) {
      QFont font(family);
      font.setPixelSize(int(std::round(style.pixels)));
      font.setPointSizeF(style.pixels * 0.75);
      font.setWeight(QFont::Weight(style.weight));
      font.setLetterSpacing(QFont::AbsoluteSpacing, style.spacing);
      ASSERT_EQ(QFontInfo(font).family(), family) << "the face is installed";
      const QFontMetricsF metrics(font);
      NumberWidths numbers(metrics);
      for (const QString& text : texts) {
        ASSERT_TRUE(NumberWidths::measures(text)) << text.toStdString();
        EXPECT_EQ(numbers.width(text), metrics.horizontalAdvance(text))
            << family.toStdString() << " " << style.pixels << " px, weight " << style.weight << ": \""
            << text.toStdString() << "\"";
      }
    }
  }
}

TEST(NumberWidthsTest, ATextWithOtherCharactersIsNotMeasuredByTheTable) {
  for (const char* text : {"=2*3", "1 000", "1e5", "+4", "12%", "−3", "٣"})
    EXPECT_FALSE(NumberWidths::measures(QString::fromUtf8(text))) << text;
}

}  // namespace
