#include "ui/bounded_wrap.h"

#include <QAbstractTextDocumentLayout>
#include <QObject>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace ui {

namespace {

bool lineHoldsLongUnbrokenRun(QStringView text) {
  if (text.size() <= kLongestUnbrokenRun) return false;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text.data(), text.size());
  // A stretch runs from one opportunity to the next, less the spaces it ends in.
  const auto tooLong = [&](qsizetype from, qsizetype to) {
    while (to > from && text[to - 1].isSpace()) --to;
    return to - from > kLongestUnbrokenRun;
  };
  qsizetype last = 0;
  for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
    if (tooLong(last, at)) return true;
    last = at;
  }
  return tooLong(last, text.size());
}

}  // namespace

// A line always breaks after a line feed, so only the lines longer than a stretch are looked into: the
// break finder costs far more a character than finding the line feeds.
bool holdsLongUnbrokenRun(QStringView text) {
  qsizetype from = 0;
  while (text.size() - from > kLongestUnbrokenRun) {
    const qsizetype feed = text.indexOf(u'\n', from);
    const qsizetype end = feed < 0 ? text.size() : feed + 1;
    if (end - from > kLongestUnbrokenRun && lineHoldsLongUnbrokenRun(text.sliced(from, end - from)))
      return true;
    from = end;
  }
  return false;
}

QTextOption::WrapMode boundedWrapMode(QStringView text, QTextOption::WrapMode preferred) {
  if (preferred != QTextOption::WrapAtWordBoundaryOrAnywhere) return preferred;
  return holdsLongUnbrokenRun(text) ? QTextOption::WrapAnywhere : preferred;
}

namespace {

const QString kName = QStringLiteral("boundedWrap");

// Watches one document's changes and switches its wrap mode before the changed text is laid out.
class WrapGuard : public QObject {
 public:
  explicit WrapGuard(QTextDocument* document)
      : QObject(document), document_(document), preferred_(document->defaultTextOption().wrapMode()) {
    setObjectName(kName);
    // A document reports where its text changed only once it has a layout (an editor's has its own).
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this, &WrapGuard::changed);
    if (preferred_ == QTextOption::WrapAtWordBoundaryOrAnywhere &&
        holdsAnywhere(0, document->characterCount()))
      setMode(QTextOption::WrapAnywhere);
  }

  void ahead(QStringView around) {
    if (preferred_ == QTextOption::WrapAtWordBoundaryOrAnywhere && holdsLongUnbrokenRun(around))
      setMode(QTextOption::WrapAnywhere);
  }

 private:
  void changed(int from, int removed, int added) {
    if (preferred_ != QTextOption::WrapAtWordBoundaryOrAnywhere) return;
    // Wrapping anywhere already, an insertion that makes no break opportunity leaves every stretch as long
    // as it was, or longer: a letter typed into a long line costs no look around it.
    if (document_->defaultTextOption().wrapMode() == QTextOption::WrapAnywhere && removed == 0 &&
        !opensABreak(from, added))
      return;
    // A long stretch the change made or kept reaches into the change; farther than that it cannot matter.
    const bool near = holdsAnywhere(from - kLongestUnbrokenRun, added + 2 * kLongestUnbrokenRun);
    if (near) {
      setMode(QTextOption::WrapAnywhere);
    } else if (document_->defaultTextOption().wrapMode() == QTextOption::WrapAnywhere &&
               mayHaveEndedAStretch(from, removed, added) && !holdsAnywhere(0, document_->characterCount())) {
      setMode(preferred_);
    }
  }

  // Whether the text inserted at `from` holds a line-break opportunity, or makes one at its edges, read with
  // a little of the paragraph around it; a long insertion or one across paragraphs is taken to.
  bool opensABreak(int from, int added) const {
    constexpr int kContext = 32;
    const QTextBlock block = document_->findBlock(from);
    const int end = block.position() + block.length() - 1;
    if (!block.isValid() || added > kLongestUnbrokenRun || from + added > end) return true;
    const int begin = std::max(block.position(), from - kContext);
    const int stop = std::min(end, from + added + kContext);
    QString text(stop - begin, Qt::Uninitialized);
    for (int k = begin; k < stop; ++k) text[k - begin] = document_->characterAt(k);
    // The window's own edges are no opportunities: the paragraph's, or cut where the context ends.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < text.size(); at = breaks.toNextBoundary())
      if (begin + at >= from && begin + at <= from + added) return true;
    return false;
  }

  // Whether the paragraphs the change touched held enough text before it for a long stretch: an edit
  // within short paragraphs leaves the stretches elsewhere as they were.
  bool mayHaveEndedAStretch(int from, int removed, int added) const {
    const QTextBlock first = document_->findBlock(from);
    const QTextBlock last = document_->findBlock(from + added);
    if (!first.isValid() || !last.isValid()) return true;
    const int before = last.position() + last.length() - first.position() - added + removed;
    return before > kLongestUnbrokenRun;
  }

  // Whether a paragraph's part within [from, from + length) holds a long unbroken stretch.
  bool holdsAnywhere(int from, int length) const {
    const int begin = std::max(0, from);
    const int end = from + length;
    for (QTextBlock block = document_->findBlock(begin); block.isValid() && block.position() < end;
         block = block.next()) {
      if (block.length() <= kLongestUnbrokenRun) continue;
      const int start = std::max(block.position(), begin);
      const int stop = std::min(block.position() + block.length() - 1, end);
      if (stop <= start) continue;
      // A part is read alone (a cursor placed during a change reads no layout), the whole paragraph at once.
      const bool whole = start == block.position() && stop == block.position() + block.length() - 1;
      if (holdsLongUnbrokenRun(whole ? block.text() : textOf(start, stop))) return true;
    }
    return false;
  }

  // The document's text over [from, to), within one paragraph.
  QString textOf(int from, int to) const {
    QTextCursor cursor(document_);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return cursor.selectedText();
  }

  void setMode(QTextOption::WrapMode mode) {
    QTextOption option = document_->defaultTextOption();
    if (option.wrapMode() == mode) return;
    option.setWrapMode(mode);
    document_->setDefaultTextOption(option);
  }

  QTextDocument* document_;
  QTextOption::WrapMode preferred_;
};

}  // namespace

void keepWrapBounded(QTextDocument* document) {
  if (!document->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) new WrapGuard(document);
}

void boundWrapAhead(QTextDocument* document, QStringView around) {
  // Only a guard carries the name.
  if (auto* guard = static_cast<WrapGuard*>(document->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)))
    guard->ahead(around);
}

}  // namespace ui
