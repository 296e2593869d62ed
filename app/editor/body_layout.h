#pragma once
// The layout of a scrollable editor body. Qt's own document layout moves every
// block after an edit and lays a new text out whole before the first frame;
// this one keeps the blocks' heights in a sum tree, so that an edit lays out
// its own blocks and moves none, and lays out from the top only as far as
// something is asked for (a paint, a hit, a block's box), the rest in slices
// after the frame. Below the laid-out part the heights are estimated from the
// blocks' lengths, so the scroll range is near right at once and exact once
// the last slice has run. Lines are placed as Qt's own layout places them.
// A paragraph too long to lay out within a frame is laid out from its start
// only as far as is asked for (a paint, a hit, the caret, a position), with
// some lines to spare, and its remainder estimated.
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <functional>
#include <vector>

class BodyLayout : public QAbstractTextDocumentLayout {
 public:
  // The characters laid out in one slice after a frame.
  static constexpr int kSliceChars = 8192;
  // A block longer than this is laid out from its start only as far as asked for.
  static constexpr int kLongBlockChars = 2 * kSliceChars;
  // How far below what was asked for a long block's lines reach, in pixels.
  static constexpr int kAheadPx = 2048;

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

  // The editor's cursor, whose position and anchor a long block is laid out through whenever it is bounded
  // (as Qt does before it places or moves the caret).
  void followCursor(std::function<QTextCursor()> cursor) { cursor_ = std::move(cursor); }
  // Lays out the block holding the position at least through its line.
  void layOutPosition(int position) const;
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
  // How far down a long block is to be laid out: past the character, and down to y within the block
  // (in 64ths), and kAheadPx beyond both.
  struct Reach {
    int chars = 0;
    qint64 y = 0;
  };
  qint64 estimate(const QTextBlock& block) const;
  qint64 estimateChars(int chars) const;
  qint64 layOut(const QTextBlock& block, Reach reach) const;
  // Whether a long block's lines stop short of its end, or of the reach.
  static bool isPartial(const QTextBlock& block);
  bool reaches(const QTextBlock& block, Reach reach) const;
  // Lays a long block out again farther down when it does not reach; gives whether it did.
  bool extend(const QTextBlock& block, Reach reach) const;
  // Lays out the long blocks between the two y (in 64ths) down to the second.
  bool extendBetween(qint64 from, qint64 to) const;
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
  void tellSize();

  mutable std::vector<qint64> heights_;
  mutable Sums sums_;
  mutable int laid_ = 0;
  mutable qint64 left_ = 0;
  mutable qint64 right_ = 0;
  qreal width_ = -1;
  qreal averageChar_ = 8;
  qreal lineStep_ = 20;
  QSizeF told_;
  mutable bool sliceQueued_ = false;
  std::function<QTextCursor()> cursor_;
  bool whole_ = false;
  bool estimating_ = false;
};
