#pragma once
// The lined-text markup of page text boxes: plain text with line breaks,
// "**", "__" and "*" pairs for bold, underline and italic, attribute runs
// "{{tokens|text}}" for size, font, colour and highlight, and "## " / "### "
// heading prefixes that are read but never written. There is no escape
// character: a marker character that the text itself holds is written as an
// attribute run of its own ("{{s|*}}"), where it pairs with nothing, so typed
// text reads back as it was typed, by any reader of the markup.
//
// Also the tables of text-box sizes and fonts.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtGui/QColor>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextLayout>
#include <functional>
#include <memory>
#include <optional>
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

// Lined text ready to lay out: the text as displayed (a bullet in place of
// a list marker, so positions match the plain text one to one), the base
// format and the format of every stretch, each line break a stretch of its
// own.
struct LinedSpan {
  QString text;
  QTextCharFormat base;
  QList<QTextLayout::FormatRange> formats;
};

// How every line of lined text is laid out: one line gap tall whatever the
// sizes in it, so typed lines sit on the paper's ruled lines.
struct LinedStrut {
  double fontSize = 0;  // pixels
  double height = 1;    // of the font size
  double leading = 0;
  bool forced = true;
  QString family;

  double lineHeight() const { return fontSize * height; }
};

class QPainter;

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

// The unstyled format: the colour, 0.62 of the line gap, regular, upright,
// family "Inter".
QTextCharFormat bodyStyleFor(const QColor& color, double lineGap);
LinedStrut strutFor(double lineGap);
// Plain text and runs in the formats their attributes give; not cached.
LinedSpan buildSpans(const QString& text, const std::vector<StyleSpan>& runs, const QColor& color,
                     double lineGap);
// The markup read and built, from a cache of the 128 most recently used
// texts, gaps and colours; the same object while it stays cached.
std::shared_ptr<const LinedSpan> linedTextSpan(const QString& markup, const QColor& color, double lineGap);
// The height in pixels of the markup laid out at that width: a line gap per
// line, wrapped lines counted; 0 for markup of only white space.
double measureLinedText(const QString& markup, double lineGap, double width);
// Paints lined text laid out at that width with its top left at the point:
// every line one line gap tall, as measureLinedText counts them.
void paintLinedText(QPainter& canvas, const LinedSpan& span, QPointF topLeft, double width, double lineGap);

// Reads one asset file of the application's bundle: its bytes, or none.
using AssetReader = std::function<QCoro::Task<std::optional<QByteArray>>(QString path)>;
// Replaces the reader of font files (files under the program's "data"
// folder by default); for tests.
void setFontAssetReader(AssetReader reader);
// Completes when the font of the key can be used: at once for no key, an
// unknown key or a family that needs no files; else once its one shared load
// ends. A failed load completes too, and the next call tries again.
QCoro::Task<> ensureSketchFont(std::optional<QString> key);
// Every font that the attribute runs of the texts name.
QCoro::Task<> ensureSketchFontsIn(QStringList markups);
// Every font of the table.
QCoro::Task<> ensureAllSketchFonts();
// At start-up: makes every family of the table known by its table name,
// also those the system's font packages name with spaces ("JetBrains
// Mono"), adding the program's own files of those the system lacks, and
// warns of those still unknown; their labels.
QStringList installSketchFonts();
// Back to a fresh start: no font loaded or loading, files read from data/, no
// span cached. The faces added to the text engine stay.
void resetForTests();

}  // namespace sketch_text
