/*
 * Checks that an x between two digits keeps its ordinary glyph in Qt's line and text editors once
 * editable_text::install() has run. Strings are shaped with the font an editor reports and
 * compared by glyph index, since the characters are the same either way. The first assertion uses
 * the plain font before the install, so the later checks cannot pass for lack of a substitution.
 */
#include "ui/editable_text.h"

#include <gtest/gtest.h>

#include <QtGui/QGlyphRun>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>

namespace {

QList<quint32> glyphsOf(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QList<quint32> glyphs;
  for (const QGlyphRun& run : layout.glyphRuns()) glyphs += run.glyphIndexes();
  return glyphs;
}

TEST(EditableTextTest, AnXBetweenDigitsStaysAnXInLineAndTextEditors) {
  QFont inter(QStringLiteral("Inter"));
  inter.setPixelSize(15);
  const quint32 x = glyphsOf(QStringLiteral("x"), inter).value(0);
  // The fault: Inter's contextual alternate draws another glyph there.
  ASSERT_NE(glyphsOf(QStringLiteral("2x3"), inter).value(1), x) << "Inter (fonts-inter) is not installed";

  editable_text::install();
  QLineEdit line;
  QTextEdit text;
  line.setFont(inter);
  text.setFont(inter);
  EXPECT_EQ(glyphsOf(QStringLiteral("2x3"), line.font()).value(1), x);
  EXPECT_EQ(glyphsOf(QStringLiteral("2x3"), text.document()->defaultFont()).value(1), x);
  // Fonts set later are taken the same way.
  QFont bold = inter;
  bold.setWeight(QFont::Bold);
  line.setFont(bold);
  // The strategy is a set of flags, so only the one bit is tested.
  EXPECT_TRUE(line.font().styleStrategy() & QFont::PreferNoShaping);
  EXPECT_EQ(line.font().weight(), QFont::Bold);
}

}  // namespace
