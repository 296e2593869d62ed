/*
 * Answers geometric questions about one page of text from its string and the four box coordinates
 * of each character. Everything rests on the lines, which are cut at newlines and kept once built,
 * and on an index from character to line that is built from them. Point queries pick a line first
 * and then a character or caret on it, while caret queries go from an index to its line and then
 * to an x. Characters whose box has no area take up indexes but shape no rectangle.
 */
#include "pdf/pdf_text.h"

#include <QtCore/QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ascii.h"

namespace {

bool isBreakingSpace(QChar c) {
  return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == QChar(0x00A0);
}

}  // namespace

PdfPageText::PdfPageText(QString text, std::vector<float> boxes)
    : text_(std::move(text)), boxes_(std::move(boxes)) {
  // Pads missing boxes with zeros, so that each character index has four floats to read; a padded
  // character has no area and boxed() turns it down.
  boxes_.resize(size_t(text_.size()) * 4, 0.0f);
}

bool PdfPageText::boxed(int i) const {
  const size_t at = size_t(i) * 4;
  return boxes_[at + 2] > boxes_[at] && boxes_[at + 3] > boxes_[at + 1];
}

QRectF PdfPageText::box(int i) const {
  const size_t at = size_t(i) * 4;
  return QRectF(QPointF(boxes_[at], boxes_[at + 1]), QPointF(boxes_[at + 2], boxes_[at + 3]));
}

std::vector<PdfTextLine> PdfPageText::_buildLines() const {
  std::vector<PdfTextLine> lines;
  int start = 0;
  for (int i = 0; i <= length(); ++i) {
    if (i < length() && text_[i] != u'\n') continue;
    QRectF rect;
    bool any = false;
    for (int k = start; k < i; ++k) {
      if (!boxed(k)) continue;
      rect = any ? rect.united(box(k)) : box(k);
      any = true;
    }
    // A line without any boxed character gets no entry, so line numbers skip blank lines and
    // lineOf() keeps -1 for their characters.
    if (any) lines.push_back({start, i, rect});
    start = i + 1;
  }
  return lines;
}

std::vector<int> PdfPageText::_buildLineOf() const {
  std::vector<int> of(size_t(length()), -1);
  const std::vector<PdfTextLine>& all = lines();
  // The newline counts as part of the line it ends. The last line may end at the text's length,
  // where no character stands, hence the cap.
  for (int k = 0; k < int(all.size()); ++k)
    for (int i = all[k].start; i <= std::min(all[k].end, length() - 1); ++i) of[size_t(i)] = k;
  return of;
}

const std::vector<PdfTextLine>& PdfPageText::lines() const {
  if (!lines_) lines_ = _buildLines();
  return *lines_;
}

const std::vector<int>& PdfPageText::lineOf() const {
  if (!lineOf_) lineOf_ = _buildLineOf();
  return *lineOf_;
}

QRectF PdfPageText::bounds() const {
  if (!bounds_) {
    QRectF all;
    for (const PdfTextLine& line : lines()) all = all.isNull() ? line.rect : all.united(line.rect);
    bounds_ = all;
  }
  return *bounds_;
}

double PdfPageText::_lineEndX(const PdfTextLine& line) const {
  for (int i = line.end - 1; i >= line.start; --i)
    if (boxed(i)) return right(i);
  return line.rect.right();
}

int PdfPageText::lineOfCaret(int caret) const {
  // Without lines the text may be empty, and the clamp below would then get an upper bound under
  // its lower one.
  if (lines().empty()) return -1;
  const std::vector<int>& of = lineOf();
  // Walks back to the closest line at or before the caret, so a caret on a blank line belongs to
  // the line above it; the 0 below serves a caret that precedes the first line.
  for (int i = std::clamp(caret, 0, length() - 1); i >= 0; --i)
    if (of[size_t(i)] >= 0) return of[size_t(i)];
  return 0;
}

std::optional<PdfCaretGeometry> PdfPageText::caret(int caret) const {
  const int index = lineOfCaret(caret);
  if (index < 0) return std::nullopt;
  const PdfTextLine& line = lines()[size_t(index)];
  if (caret < line.start) return PdfCaretGeometry{line, line.rect.left()};
  if (caret < line.end) {
    if (boxed(caret)) return PdfCaretGeometry{line, left(caret)};
    for (int k = caret - 1; k >= line.start; --k)
      if (boxed(k)) return PdfCaretGeometry{line, right(k)};
    return PdfCaretGeometry{line, line.rect.left()};
  }
  return PdfCaretGeometry{line, _lineEndX(line)};
}

std::optional<PdfCaretGeometry> PdfPageText::edge(int caret, bool forward, int limit) const {
  // In "ab\ncd" a selection from 2 to 5 begins on the newline; stepping forward puts its edge at
  // 3, before the c, rather than at the end of the first line.
  if (forward) {
    while (caret < limit && caret < length() && text_[caret] == u'\n') ++caret;
  } else {
    while (caret > limit && caret > 0 && text_[caret - 1] == u'\n') --caret;
  }
  return this->caret(caret);
}

QList<QRectF> PdfPageText::rectsFor(int start, int end) const {
  QList<QRectF> rects;
  if (start >= end) return rects;
  const std::vector<PdfTextLine>& all = lines();
  for (size_t k = size_t(std::max(0, lineOfCaret(start))); k < all.size(); ++k) {
    const PdfTextLine& line = all[k];
    if (line.start >= end) break;
    const int from = std::max(start, line.start);
    const int to = std::min(end, line.end);
    if (from >= to) continue;
    // Runs of characters; a gap wider than 1.2 line heights starts a new one.
    const double split = 1.2 * line.rect.height();
    std::optional<std::pair<double, double>> run;
    const auto addRun = [&] {
      rects.append(QRectF(run->first, line.rect.top(), run->second - run->first, line.rect.height()));
    };
    for (int i = from; i < to; ++i) {
      if (!boxed(i)) continue;
      const double l = left(i);
      const double r = right(i);
      // With a line height of 0.02 the limit is 0.024. Only a gap to the right splits; a character
      // further left widens the run instead.
      if (run && l - run->second > split) {
        addRun();
        run = {l, r};
      } else if (run) {
        run = {std::min(run->first, l), std::max(run->second, r)};
      } else {
        run = {l, r};
      }
    }
    if (run) addRun();
  }
  return rects;
}

int PdfPageText::caretOnLine(int index, double x) const {
  const PdfTextLine& line = lines()[size_t(index)];
  // A box from 0.10 to 0.20 has its middle at 0.15: an x of 0.14 gives the caret before it, while
  // 0.16 moves on to the next character.
  for (int i = line.start; i < line.end; ++i)
    if (boxed(i) && x < (left(i) + right(i)) / 2) return i;
  return line.end;
}

int PdfPageText::lineNear(QPointF p) const {
  const std::vector<PdfTextLine>& all = lines();
  int best = -1;
  double bestScore = 0;
  bool seenBand = false;
  for (int k = 0; k < int(all.size()); ++k) {
    const QRectF& r = all[size_t(k)].rect;
    const double dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
    const double dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
    double score = 0;
    // Lines no further from the point vertically than 0.35 of their height form a band that beats
    // the lines outside it, however far away they lie sideways. The first one found discards the
    // best candidate so far, and later lines outside the band are skipped. On equal scores the
    // earlier line stays.
    if (dy <= 0.35 * r.height()) {
      if (!seenBand) best = -1;
      seenBand = true;
      score = dx + 2 * dy;
    } else {
      if (seenBand) continue;
      score = 4 * dy + dx;
    }
    if (best < 0 || score < bestScore) {
      best = k;
      bestScore = score;
    }
  }
  return best;
}

int PdfPageText::charAt(QPointF p) const {
  const int index = lineNear(p);
  if (index < 0) return -1;
  const PdfTextLine& line = lines()[size_t(index)];
  int nearest = -1;
  double nearestDistance = std::numeric_limits<double>::infinity();
  for (int i = line.start; i < line.end; ++i) {
    if (!boxed(i)) continue;
    if (left(i) <= p.x() && p.x() < right(i)) return i;
    const double distance = std::abs((left(i) + right(i)) / 2 - p.x());
    if (distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  return nearest >= 0 ? nearest : line.start;
}

int PdfPageText::caretAt(QPointF p) const {
  const int index = lineNear(p);
  return index < 0 ? 0 : caretOnLine(index, p.x());
}

bool PdfPageText::_wordChar(QChar c) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}\\p{M}_]"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  return word.match(QString(c)).hasMatch();
}

bool PdfPageText::_isWordUnit(int i) const {
  const QChar c = text_[i];
  // One half of a surrogate pair cannot be classified on its own, so both halves count as word
  // units and a word is not cut inside a pair.
  if (c.isSurrogate()) return true;
  if (c.unicode() >= 0x80) return _wordChar(c);
  return ascii::isDigit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool PdfPageText::_joins(int i) const {
  if (_isWordUnit(i)) return true;
  // A mark joins only between two word units: the apostrophe in don't does, and so does the point
  // in 3.14, but a full stop before a space does not.
  if (i == 0 || i + 1 >= length()) return false;
  if (!_isWordUnit(i - 1) || !_isWordUnit(i + 1)) return false;
  const QChar c = text_[i];
  if (c == u'\'' || c == QChar(0x2019)) return true;
  return (c == u',' || c == u'.') && ascii::isDigit(text_[i - 1]) && ascii::isDigit(text_[i + 1]);
}

int PdfPageText::previousWordStart(int caret) const {
  caret = std::clamp(caret, 0, length());
  while (caret > 0 && !_isWordUnit(caret - 1)) --caret;
  while (caret > 0 && _joins(caret - 1)) --caret;
  return caret;
}

int PdfPageText::nextWordEnd(int caret) const {
  caret = std::clamp(caret, 0, length());
  while (caret < length() && !_isWordUnit(caret)) ++caret;
  while (caret < length() && _joins(caret)) ++caret;
  return caret;
}

PdfTextRange PdfPageText::wordAt(int index) const {
  if (index < 0 || index >= length()) return {index, index};
  int k = index;
  if (!_isWordUnit(index)) {
    if (!isBreakingSpace(text_[index])) return {index, index + 1};
    // A space stands for the word before it, or else for the one after it.
    if (index > 0 && _isWordUnit(index - 1))
      k = index - 1;
    else if (index + 1 < length() && _isWordUnit(index + 1))
      k = index + 1;
    else
      return {index, index + 1};
  }
  int start = k;
  while (start > 0 && _joins(start - 1)) --start;
  int end = k + 1;
  while (end < length() && _joins(end)) ++end;
  return {start, end};
}

PdfTextRange PdfPageText::lineRangeAt(int index) const {
  if (index < 0 || index >= length() || lineOf()[size_t(index)] < 0) return {index, index};
  const PdfTextLine& line = lines()[size_t(lineOf()[size_t(index)])];
  return {line.start, line.end};
}
