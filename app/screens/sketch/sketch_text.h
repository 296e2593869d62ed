#pragma once
// The lined-text markup of page text boxes: plain text with line breaks,
// "**", "__" and "*" pairs for bold, underline and italic, attribute runs
// "{{tokens|text}}" for size, font, colour and highlight, and "## " / "### "
// heading prefixes that are read but never written. A backslash protects a
// marker character that the text itself holds, so typed text reads back as
// it was typed; older markup without escapes reads as before.
//
// Also the tables of text-box sizes and fonts.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <vector>

#include "text/styled_text.h"

struct SketchTextSize {
  QString key;
  QString label;
  double factor;  // of the line gap
};

struct SketchFont {
  QString key;
  QString family;      // as the text engine knows it
  QString label;       // as the user sees it
  QString category;    // the heading of the font list it is grouped under
  double scale;        // evens out the families' optical sizes
  QStringList assets;  // files loaded on first use; none for built-in families
};

// Plain text and the style runs over it, in text order.
struct SketchText {
  QString text;
  std::vector<StyleSpan> runs;
};

namespace sketch_text {

// "xs", "s" (the default), "m", "l".
const QList<SketchTextSize>& sketchTextSizes();
// Fifteen fonts in the order of the font list; "sans" is the default.
const QList<SketchFont>& sketchFonts();
const SketchFont* fontOf(QStringView key);

SketchText parseSketchText(QStringView markup);
QString serializeSketchText(QStringView text, const std::vector<StyleSpan>& runs);
// The text as displayed: a line that starts with "- " or "* " shows a bullet
// in place of its marker.
QString linedPlainText(QStringView markup);

}  // namespace sketch_text
