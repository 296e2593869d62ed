// Rich text as a tree of spans: each span has an optional style, an optional
// text and child spans, and inherits what its style leaves unset from its
// parent. Views lay it out with Qt's text classes through flatten().
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <optional>
#include <vector>

namespace ui {

// A partial text style; unset fields are inherited.
struct RichStyle {
  std::optional<int> weight;  // CSS weight, 100..900
  std::optional<bool> italic;
  std::optional<double> size;  // pixels
  std::optional<QColor> color;
  std::optional<QColor> background;
  std::optional<bool> underline;

  // This style with every field that `over` sets taken from it.
  RichStyle merge(const RichStyle& over) const;
  // The set fields as a character format.
  QTextCharFormat charFormat() const;
  friend bool operator==(const RichStyle&, const RichStyle&) = default;
};

struct RichSpan {
  // A placeholder holds the place of something that is not text (an inline
  // view); it has neither text nor children.
  enum class Kind { Text, Placeholder };

  Kind kind = Kind::Text;
  std::optional<RichStyle> style;
  std::optional<QString> text;
  std::vector<RichSpan> children;

  static RichSpan placeholder() { return RichSpan{Kind::Placeholder, {}, {}, {}}; }
  bool isText() const { return kind == Kind::Text; }
  // The text of the whole tree in order; placeholders add nothing.
  QString plainText() const;
  friend bool operator==(const RichSpan&, const RichSpan&) = default;
};

// A tree as one text with the format of each stretch, each format resolved
// along its ancestors (for QTextLayout::setFormats or a highlighter).
struct FlatRichText {
  QString text;
  QList<QTextLayout::FormatRange> formats;
};
FlatRichText flatten(const RichSpan& root);

}  // namespace ui
