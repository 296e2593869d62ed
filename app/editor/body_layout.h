#pragma once
// The layout of a scrollable editor body. Qt's own document layout moves every
// block after an edit and lays a new text out whole before the first frame;
// this one keeps the blocks' heights in a sum tree, so that an edit lays out
// its own blocks and moves none, and lays out from the top only as far as
// something is asked for (a paint, a hit, a block's box), the rest in slices
// after the frame. Below the laid-out part the heights are estimated from the
// blocks' lengths, so the scroll range is near right at once and exact once
// the last slice has run. Lines are placed as Qt's own layout places them.
// A paragraph too long to lay out within a frame is laid out in slices, only
// those asked for (a paint, a hit, the caret, a position), the rest estimated;
// its own QTextLayout holds no lines, so the editor reads its caret, hits and
// line moves from here.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/sliced_paragraph.h"

class QTextEdit;

class BodyLayout : public QAbstractTextDocumentLayout {
 public:
  // The characters laid out in one slice after a frame.
  static constexpr int kSliceChars = 8192;
  // A block longer than this is laid out in slices.
  static constexpr int kLongBlockChars = ui::SlicedParagraph::kLongChars;

  explicit BodyLayout(QTextDocument* document);

  // Gives the document a body layout, unless it has one.
  static void install(QTextDocument* document);

  void draw(QPainter* painter, const PaintContext& context) override;
  int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
  int pageCount() const override { return 1; }
  QSizeF documentSize() const override;
  QRectF frameBoundingRect(QTextFrame* frame) const override;
  QRectF blockBoundingRect(const QTextBlock& block) const override;

  // The blocks laid out from the top; those after are estimated.
  int laidOutBlocks() const { return laid_; }
  bool isComplete() const { return laid_ == int(heights_.size()); }

  // The editor's cursor. A long block's box stands at its caret when the caret is in it: Qt places the
  // caret (and scrolls to it) from the box's corner when the block's own layout holds no lines.
  void followCursor(std::function<QTextCursor()> cursor) { cursor_ = std::move(cursor); }
  // Lays out the block holding the position at least through its line.
  void layOutPosition(int position) const;
  // The view's top in the document, and how to scroll it by so many pixels: a slice of a long block laid
  // out above the view's top scrolls it by the change of its height, so that the text shown stays put.
  void followView(std::function<qreal()> top, std::function<void(int)> scrollBy) {
    viewTop_ = std::move(top);
    scrollBy_ = std::move(scrollBy);
  }
  // Lays out what a view of the height shows at the view's top, which laying out may move.
  void layOutView(qreal height) const;

  // Whether the position lies in a block laid out in slices.
  bool inLongBlock(int position) const;
  // In such a block: the caret's rectangle at the position, in the document.
  std::optional<QRectF> caretRect(int position) const;
  // The position the caret moves to on its line (start or end) in such a block, or to the line above or
  // below at x (in the document) within one, out of one to the block beyond, or into one from the edge
  // line of the block next to it; nothing for any other move, which Qt's own layout answers.
  enum class LineMove { start, end, up, down };
  std::optional<int> moveInLine(int position, LineMove move, qreal x) const;
  // The x in the document where lines start, from which a QTextCursor counts its vertical movement x.
  qreal textLeft() const;
  // The slices of a block laid out in slices, once it has been laid out; null for any other block.
  ui::SlicedParagraph* slicesOf(int blockNumber) const {
    return blockNumber < int(long_.size()) && long_[size_t(blockNumber)]
               ? long_[size_t(blockNumber)]->paragraph.get()
               : nullptr;
  }
  // The field's cursorRect, read from here where the cursor stands in a block laid out in slices.
  static QRect cursorRect(const QTextEdit* field, const QTextCursor& cursor);
  // Scrolls the field so that its caret stands wholly in view, where it is in a block laid out in slices;
  // false elsewhere, where the field's own ensureCursorVisible serves.
  static bool showCaret(QTextEdit* field);
  // Whether every block is laid out before the size is given (a box that grows with its text), but the
  // remainder of a long block.
  void setWhole(bool whole) { whole_ = whole; }

  // While one lives, a box asked for below the laid-out part is its estimate and nothing is laid out: for
  // a caret placed while the text is not shown, whose old selection's repaint would lay out all of it.
  class Estimating {
   public:
    explicit Estimating(QTextDocument* document);
    ~Estimating();
    Estimating(const Estimating&) = delete;
    Estimating& operator=(const Estimating&) = delete;

   private:
    BodyLayout* layout_;
  };

 protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override;

 private:
  // Heights in 64ths of a pixel, Qt's own unit of layout, so that sums are exact.
  class Sums {
   public:
    void assign(const std::vector<qint64>& heights);
    void add(int index, qint64 delta);
    // The sum of the heights before the index.
    qint64 before(int index) const;
    // The index whose span holds y (clamped to the last one).
    int indexAt(qint64 y) const;

   private:
    std::vector<qint64> tree_;
  };

  bool hasWidth() const;
  bool sidesChanged() const;
  void reset();
  qint64 estimate(const QTextBlock& block) const;
  qint64 estimateChars(int chars, qreal advance) const;
  qreal sampledAdvance(const QString& text) const;
  // A block's wrapping and the bounds of its lines (in 64ths, from the page's left).
  struct Lines {
    QTextOption option;
    QTextBlockFormat format;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    qint64 left = 0;
    qint64 right = 0;
  };
  Lines linesOf(const QTextBlock& block) const;
  // Breaks and places one line at y (in 64ths) as Qt's layout does; gives the next line's y and sets
  // `bottom` to the line's bottom.
  qint64 placeLine(QTextLayout& layout, QTextLine& line, const Lines& lines, qint64 y, bool first,
                   qint64& bottom) const;
  qint64 layOut(const QTextBlock& block) const;
  // A long block in slices, made on first use; the block it lays out stays current through edits.
  struct Long {
    QTextBlock block;
    // The block's wrapping, read as each slice is laid out.
    Lines lines;
    // The mean advance its slices not laid out are estimated with.
    qreal advance = 8;
    std::unique_ptr<ui::SlicedParagraph> paragraph;
  };
  ui::SlicedParagraph& paragraphOf(const QTextBlock& block) const;
  // A short block's lines as an edit within it laid them out.
  struct EditedLines {
    struct Line {
      int start = 0;
      QPointF position;
      qreal width = 0;
    };
    int block = -1;
    int position = 0;
    int length = 0;
    bool leftToRight = false;
    std::vector<Line> lines;
  };
  static EditedLines editedLinesOf(const QTextBlock& block);
  // After an edit at `at` in the block laid out again: where it changed only its own line, that line
  // from a few characters before the edit to its right end, in the block's coordinates. Nothing where a
  // line moved or took other text, or where glyphs on the edit's left may move: a line not aligned left,
  // right-to-left text, or an empty text (its placeholder).
  static std::optional<QRectF> editedLine(const QTextBlock& block, const EditedLines& before, int at,
                                          int removed, int added, qreal height);
  // Up or down from the position (in a block laid out whole, only from its first or last line); x in the
  // lines' own coordinates.
  std::optional<int> lineBeside(int position, bool up, qreal x) const;
  // Whether the position lies on the first (or last) line of its block laid out whole.
  bool onEdgeLine(const QTextBlock& block, int position, bool first) const;
  // The position on the block's first or last line nearest x.
  int onLineOf(const QTextBlock& block, bool last, qreal x) const;
  ui::SlicedParagraph* paragraphAt(int position) const;
  void prepareSlice(const QTextBlock& block, const QTextOption& option, QTextLayout& layout, int start) const;
  // Takes a long block's height after its slices were laid out; gives whether it moved the blocks below.
  bool followSlices(int index) const;
  // A slice of the long block at the index changed its height (its top within the block).
  void sliceResized(int index, qreal top, qreal before, qreal after) const;
  // Scrolls the view by the heights changed above its top.
  void keepView() const;
  // Lays out the slices of the long blocks between the two y (in 64ths); gives whether heights changed.
  bool layOutSlicesBetween(qint64 from, qint64 to) const;
  void setHeight(int index, qint64 height) const;
  // Lays out from the top through the block, or until y (in 64ths) is laid out.
  void layOutThrough(int index) const;
  void layOutToY(qint64 y) const;
  // The same, and the long blocks between the two y (in 64ths) down to the second.
  void layOutBetween(qint64 from, qint64 to) const;
  void changedSince() const;
  void layOutNext(QTextBlock& block) const;
  // Places the block's layout at its top and gives that top.
  qint64 place(const QTextBlock& block) const;
  qint64 top() const;
  qint64 bottom() const;
  void sliceLater() const;
  void slice();
  // Lays out slices of the long blocks from the view's top down, not yet laid out, up to about so many
  // characters: those above the view wait until it is scrolled onto them, so that none moves what is
  // shown. Gives the characters laid out.
  int layOutAhead(int chars);
  void tellSize();

  mutable std::vector<qint64> heights_;
  // For each block, its slices when it is long and has been laid out.
  mutable std::vector<std::unique_ptr<Long>> long_;
  mutable Sums sums_;
  mutable int laid_ = 0;
  mutable qint64 left_ = 0;
  mutable qint64 right_ = 0;
  qreal width_ = -1;
  qreal averageChar_ = 8;
  qreal lineStep_ = 20;
  QSizeF told_;
  mutable bool sliceQueued_ = false;
  // Whether a long block may hold slices below the view's top not laid out yet, and whether any block was
  // laid out as a long one since the last reset.
  mutable bool ahead_ = false;
  mutable bool anyLong_ = false;
  std::function<QTextCursor()> cursor_;
  std::function<qreal()> viewTop_;
  std::function<void(int)> scrollBy_;
  // The heights changed above the view's top, not yet scrolled by.
  mutable qreal aboveView_ = 0;
  // The top of the first slice whose height changed since the last time a long block's height was taken,
  // and at that time.
  mutable std::optional<qreal> resizedFrom_;
  mutable std::optional<qreal> movedFrom_;
  // The lines of the block the last edit changed, when it was an edit within one short block.
  std::optional<EditedLines> edited_;
  mutable bool painting_ = false;
  mutable bool scrolling_ = false;
  bool whole_ = false;
  bool estimating_ = false;
};
