#pragma once
// The ink of one sketchpad page as its views see it: the strokes read from the
// document with the stored text of each, and the page's text. Every change of
// the strokes is made here and comes back as a PageInkChange, which writes
// itself to the document and gives its undo step; the views paint and route
// input only.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "ink/ink.h"
#include "ink/ink_block_list.h"
#include "ink/ink_index.h"
#include "screens/sketch/model/sketch_history.h"

// A change of a page's strokes: the stored texts it takes away (wherever they stand) and those it appends,
// or else runs of strokes it replaces where they stand.
struct PageInkChange {
  QString docId;
  int page = 0;
  QStringList removed;
  QStringList added;
  QList<sketch_history::StrokeRun> runs;

  bool empty() const { return removed.isEmpty() && added.isEmpty() && runs.isEmpty(); }
  // Writes the change on what the page holds when it runs.
  QCoro::Task<> write() const;
  // Undo takes the added strokes away and puts the removed ones back at the end of the page; the runs it
  // takes back where they stand.
  SketchEdit undoStep() const;
};

// A page's strokes and text as read, before a PageInk takes them; the strokes filed for hit tests as
// they were read (an index that does not cover them all is filed anew when taken).
struct PageInkRead {
  InkStrokeList strokes;
  QStringList texts;
  QString pageText;
  ink::StrokeIndex index;
};

namespace page_ink {

// Turns the page's near-black ink white on a page now dark, its near-white ink dark on one now light,
// and writes it; the step that takes it back, none when no stroke changed.
QCoro::Task<std::optional<SketchEdit>> flipPrimaryInk(QString docId, int page, bool dark);

}  // namespace page_ink

class PageInk {
 public:
  // Reads the page, parsing and filing its strokes in slices with `yieldSlice` between them; none when
  // `current` stops answering true (the reader went away or wants a newer read).
  static QCoro::Task<std::optional<PageInkRead>> read(QString docId, int page,
                                                      InkStroke::YieldSlice yieldSlice,
                                                      std::function<bool()> current);

  void setPage(QString docId, int page);
  const QString& docId() const { return docId_; }
  int page() const { return page_; }

  void adopt(PageInkRead read);
  const ink::PageStrokes& strokes() const { return strokes_; }
  // The stored text of each stroke, in the same order; during a cut (below) the text of each stroke as
  // it was read.
  const QStringList& texts() const { return texts_; }
  const QString& pageText() const { return pageText_; }
  // The indexes, ascending, of the strokes whose bounds may meet `area` (page-width units): every
  // stroke whose bounds do, and few others.
  QList<int> near(const QRectF& area) const { return index_.near(area); }
  // The indexes, ascending, of exactly the strokes whose bounds intersect `area`.
  QList<int> meeting(const QRectF& area) const { return index_.meeting(area); }
  // The stored texts of those strokes; indexes outside the page are left out.
  QStringList textsAt(const QList<int>& indexes) const;
  // Whether the strokes stored as `stored` still stand at those indexes (a read since may have moved them).
  bool holds(const QList<int>& indexes, const QStringList& stored) const;

  // A stroke drawn on the page, appended.
  PageInkChange append(const InkStrokePtr& stroke);
  // The strokes at `indexes` taken away (those outside the page skipped) and `added` appended.
  PageInkChange replace(QList<int> indexes, const InkStrokeList& added);
  // A change of what is stored that this page takes in by reading the page again.
  PageInkChange stored(QStringList removed, QStringList added) const;
  // The same, of strokes replaced where they stand.
  PageInkChange storedInPlace(QList<sketch_history::StrokeRun> runs) const;

  // A step of a pixel erase in progress: each stroke a cut names (by index, ascending, each once) shown
  // as its pieces (none when it is gone); what is stored changes only when the erase is written, after
  // which the page is read again.
  void cut(const std::vector<ink::StrokeCut>& cuts);

 private:
  QString docId_;
  int page_ = 0;
  ink::PageStrokes strokes_;
  QStringList texts_;
  QString pageText_;
  ink::StrokeIndex index_;
};
