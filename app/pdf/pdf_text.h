#pragma once
// The text of one PDF page with the place of every character, and the
// geometric questions that selecting and finding text over the page ask:
// its lines, where a caret stands, what lies under a point, the word or line
// around a character, and the rectangles that cover a range.
//
// Geometry is in page units: fractions of the page width from the top-left
// corner, y downwards. Positions are UTF-16 indexes of the text; a caret runs
// from 0 to the length. Lines break only at U+000A. The lazily built parts
// are built on first use, from the thread that queries.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct PdfTextLine {
  int start = 0;  // its first character
  int end = 0;    // the newline that ends it, or the text's length
  QRectF rect;    // the union of its characters' boxes
  bool operator==(const PdfTextLine&) const = default;
};

// Where a caret is drawn: on its line, from the line's top to its bottom, at x.
struct PdfCaretGeometry {
  PdfTextLine line;
  double x = 0;
};

// A range of text indexes, end excluded.
using PdfTextRange = std::pair<int, int>;

class PdfPageText {
 public:
  // Four floats per character in text order: left, top, right, bottom.
  PdfPageText(QString text, std::vector<float> boxes);

  const QString& text() const { return text_; }
  const std::vector<PdfTextLine>& lines() const;
  // The smallest rectangle holding every line; the zero rectangle without lines.
  QRectF bounds() const;

  int lineOfCaret(int caret) const;  // -1 without lines
  std::optional<PdfCaretGeometry> caret(int caret) const;
  // One end of a selection whose other end is at limit: it does not stand on
  // a line break it could step over towards the other end.
  std::optional<PdfCaretGeometry> edge(int caret, bool forward, int limit) const;
  QList<QRectF> rectsFor(int start, int end) const;
  int caretOnLine(int line, double x) const;
  int lineNear(QPointF point) const;  // -1 without lines
  int charAt(QPointF point) const;    // -1 without lines
  int caretAt(QPointF point) const;   // 0 without lines
  PdfTextRange wordAt(int index) const;
  PdfTextRange lineRangeAt(int index) const;
  int previousWordStart(int caret) const;
  int nextWordEnd(int caret) const;

  bool _isWordUnit(int index) const;
  bool _joins(int index) const;
  static bool _wordChar(QChar c);

 private:
  bool boxed(int index) const;
  QRectF box(int index) const;
  double left(int index) const { return boxes_[size_t(index) * 4]; }
  double right(int index) const { return boxes_[size_t(index) * 4 + 2]; }
  std::vector<PdfTextLine> _buildLines() const;
  std::vector<int> _buildLineOf() const;
  const std::vector<int>& lineOf() const;
  // The right edge of the line's last boxed character.
  double _lineEndX(const PdfTextLine& line) const;
  int length() const { return int(text_.size()); }

  QString text_;
  std::vector<float> boxes_;
  mutable std::optional<std::vector<PdfTextLine>> lines_;
  mutable std::optional<std::vector<int>> lineOf_;
  mutable std::optional<QRectF> bounds_;
};

using PdfPageTextPtr = std::shared_ptr<const PdfPageText>;
