#pragma once
// A paragraph too long to lay out within a frame, laid out as a chain of
// layouts over slices of it. Qt itemizes and shapes a paragraph whole each
// time it lays one out; here each slice of about kSliceChars characters is cut
// at a line-break opportunity (or, when there is none, at a grapheme
// boundary), so that its lines break as the paragraph's would, and the lines
// of a slice start below the last line of the one before. Only the slices
// asked for (a paint, a hit, a caret) are laid out; the heights of the others
// are estimated until then, the estimate corrected by the slices laid out. An edit lays out again only the
// slices it touches, from the line before its own: a slice is split where that line starts.
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace ui {

// How far back from an edit shaping reads: a ligature or a joined letter before it may change.
constexpr int kShapingReach = 8;
// Text that an edit does not reorder in a left-to-right line: no right-to-left letters, numbers or marks.
bool staysLeftToRight(QStringView text);

class SlicedParagraph {
 public:
  // About how many characters each slice holds.
  static constexpr int kSliceChars = 1024;
  // A paragraph longer than this is worth laying out in slices.
  static constexpr int kLongChars = 16384;

  // Gives a new slice's layout its font, options and formats; `start` is where its text begins.
  using Prepare = std::function<void(QTextLayout& layout, int start)>;
  // Sets the line's width and position at y (within its slice, which starts at 0); gives the next
  // line's y. `first` is the paragraph's first line.
  using PlaceLine = std::function<qreal(QTextLayout& layout, QTextLine& line, qreal y, bool first)>;
  // The estimated height of so many characters not laid out yet.
  using Estimate = std::function<qreal(int chars)>;
  // Told each time a slice's height changes, with the slice's top and its heights before and after.
  using Resized = std::function<void(qreal top, qreal before, qreal after)>;

  SlicedParagraph(Prepare prepare, PlaceLine place, Estimate estimate);

  void onResized(Resized resized) { resized_ = std::move(resized); }

  // The positions where the text is cut into slices, after its start and before its end.
  static std::vector<int> cutsOf(QStringView text);

  // A new text: every slice cut and estimated again.
  void setText(const QString& text);
  // The text after an edit that replaced `removed` characters at `from`: the slices clear of it keep
  // their layouts.
  void edit(const QString& text, int from, int removed, int added);
  // The same told only what the edit inserted: the text is changed in place, not copied whole.
  void edit(int from, int removed, QStringView inserted);
  // Every slice estimated again, as after a change of the width or the font.
  void relayout();

  const QString& text() const { return text_; }
  int sliceCount() const { return int(slices_.size()); }
  bool isLaidOut(int slice) const { return slices_[size_t(slice)].laid; }
  int sliceStart(int slice) const { return slices_[size_t(slice)].start; }
  int sliceLength(int slice) const { return slices_[size_t(slice)].length; }
  qreal height() const;
  qreal sliceTop(int slice) const;
  // The slice holding the position (the end in the last), or y (clamped).
  int sliceOf(int position) const;
  int sliceAt(qreal y) const;

  // The top of the line holding the position where its slice is laid out, else of its slice; lays out
  // nothing.
  qreal lineTop(int position) const;
  // Before an edit at the position that inserts `inserted`: the part of its line the edit may change, from
  // a few characters before it to the line's right end, as laid out now; its top and bottom are the line's
  // slot. Nothing where its slice is not laid out, or where glyphs on either side of it may move: a line
  // not aligned left, or right-to-left text in the line or inserted.
  std::optional<QRectF> lineAfter(int position, QStringView inserted) const;
  // After an edit at the position: the top of its first line that may look different, laying out its
  // slice; the line above the edit's own is passed over when it holds the same text as before.
  qreal editedTop(int position);
  // Lays the slice out unless it is; gives its layout, placed at its top.
  const QTextLayout& layOut(int slice);
  // Lays out the slices between the two y, until the heights laid out leave them there.
  void layOutBetween(qreal from, qreal to);

  // Geometry within the paragraph, each laying out the slice it reads; the view shown around a caret is
  // laid out as it scrolls there, kept on its text by the heights it learns.
  QRectF caretRect(int position);
  int hitTest(QPointF point);
  int lineStart(int position);
  int lineEnd(int position);
  // The position on the line `lines` above (negative) or below, nearest x; -1 past the paragraph.
  int lineMove(int position, int lines, qreal x);

  // Draws the slices within the clip, `origin` the paragraph's top left; selections and the cursor in the
  // paragraph's positions (a cursor of -1 draws none).
  void draw(QPainter* painter, QPointF origin, const QList<QTextLayout::FormatRange>& selections,
            const QRectF& clip, int cursor = -1, int cursorWidth = 1);

 private:
  struct Slice {
    int start = 0;
    int length = 0;
    qreal height = 0;
    bool laid = false;
    std::unique_ptr<QTextLayout> layout;
    // Where each of its lines was placed, within the slice.
    std::vector<qreal> lineTops;
  };
  Slice sliceOver(int start, int length) const;
  qreal estimateOf(int chars) const;
  void learn(int index);
  void setHeight(int index, qreal top, qreal height);
  void cut(int from, int to, std::vector<Slice>& into) const;
  // Splits a laid-out slice where the position's line starts, or the one before it when an edit there
  // could change that one, unless that is the slice's start.
  void splitAbove(int position);
  // Whether an edit at the position (in the paragraph) on the line leaves the line above it as it is.
  bool keepsLineAbove(const QTextLayout& layout, const QTextLine& line, int sliceStart, int position) const;
  // The slices over the edited stretch of the old text laid out again, the cuts kept.
  void reshape(int from, int removed);
  // The slices touching an edit cut again over the new text, those after it moved.
  void recut(int from, int removed, int added);
  QTextLine lineOf(int slice, int position);
  // The position on the slice's line nearest x.
  int onLine(int slice, const QTextLine& line, qreal x);

  Prepare prepare_;
  PlaceLine place_;
  Estimate estimate_;
  Resized resized_;
  QString text_;
  std::vector<Slice> slices_;
  // The estimated and the true heights of the slices laid out since the text was set.
  // The line above the last edit's own in its slice, as it was laid out before the edit.
  struct LineAbove {
    int start = 0;
    int length = 0;
  };
  std::optional<LineAbove> lineAbove_;
  qreal laidEstimate_ = 0;
  qreal laidHeight_ = 0;
};

}  // namespace ui
