#pragma once
// A text selection over one PDF page's text: the selection events that mouse,
// finger and keyboard input become are applied to the page text, each answers
// whether the selection goes on before or after this page's text, and the
// geometry that the selection is painted with is published in layer pixels.
//
// Points given to the events are global screen positions; the layer maps them
// into its pixels (none while it cannot), and pixels are page units times the
// layer's width.
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "pdf/pdf_text.h"

namespace pdf_selection {

enum class Result { next, previous, end, none };
enum class Granularity { character, word, line, paragraph, document };
enum class Direction { backward, forward, previousLine, nextLine };
enum class Status { none, collapsed, uncollapsed };
enum class Handle { left, right, collapsed };

struct Point {
  QPointF at;  // the foot of the caret, in layer pixels
  double lineHeight = 0;
  Handle handle = Handle::collapsed;
  bool operator==(const Point&) const = default;
};

struct Geometry {
  Status status = Status::none;
  std::optional<Point> start;
  std::optional<Point> end;
  QList<QRectF> rects;  // layer pixels
  bool hasContent = true;
  bool operator==(const Geometry&) const = default;
};

struct Event {
  enum class Kind { startEdge, endEdge, clear, selectAll, selectWord, selectParagraph, extendBy, extendTo };
  Kind kind = Kind::clear;
  QPointF global{};  // the edges, select word and select paragraph; only x for extendTo
  Granularity granularity = Granularity::character;
  bool absorb = false;                       // select paragraph: the whole text, and on into the next
  bool forward = true;                       // extendBy
  bool isEnd = true;                         // extendBy, extendTo: the end edge moves, else the start edge
  Direction direction = Direction::forward;  // extendTo
};

}  // namespace pdf_selection

class PdfSelectable {
 public:
  using Range = PdfTextRange;

  // `toLocal` maps a global point into the layer's pixels, none when it cannot.
  explicit PdfSelectable(std::function<std::optional<QPointF>(QPointF global)> toLocal);

  // A different text resets the selection.
  void setText(PdfPageTextPtr text);
  const PdfPageTextPtr& text() const { return text_; }
  // The layer's width in pixels; a change recomputes the geometry.
  void setWidth(double width);

  pdf_selection::Result dispatchSelectionEvent(const pdf_selection::Event& event);
  // The plain text between the two edges, none while either is missing.
  std::optional<QString> getSelectedContent() const;
  // One rectangle per line, grown by a quarter of its height, in layer pixels.
  QList<QRectF> boundingBoxes() const;
  void reset();

  std::optional<int> start() const { return start_; }
  std::optional<int> end() const { return end_; }
  std::optional<Range> anchor() const { return anchor_; }
  const pdf_selection::Geometry& geometry() const { return geometry_; }

  // Told whenever the geometry changes, and whenever the selection wants painting again.
  std::function<void()> onGeometryChanged;
  std::function<void()> onRepaint;

 private:
  std::optional<QPointF> _local(QPointF global) const;
  pdf_selection::Result _moveEdge(bool isEnd, QPointF global, pdf_selection::Granularity granularity);
  void _moveEdgeBy(bool isEnd, QPointF p, const std::function<Range(int)>& unit);
  pdf_selection::Result _selectAround(QPointF global, const std::function<Range(int)>& unit);
  pdf_selection::Result _extendBy(bool forward, bool isEnd, pdf_selection::Granularity granularity);
  pdf_selection::Result _extendTo(double globalX, bool isEnd, pdf_selection::Direction direction);
  pdf_selection::Geometry _compute() const;
  void _update();
  bool inBounds(QPointF p) const;
  int length() const { return text_ ? int(text_->text().size()) : 0; }

  std::function<std::optional<QPointF>(QPointF)> toLocal_;
  PdfPageTextPtr text_;
  double width_ = 0;
  std::optional<int> start_;
  std::optional<int> end_;
  std::optional<Range> anchor_;
  pdf_selection::Geometry geometry_;
};
