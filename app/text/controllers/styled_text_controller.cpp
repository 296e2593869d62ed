/*
 * Keeps style spans and find marks beside an edited text and turns them into rich spans or Qt
 * format ranges for display. Edits come through setValue, splice or setContent, which bring the
 * spans in line before the base class takes the text. Formatting commands go through editRuns,
 * which cuts the spans at the range's ends, changes the runs between and merges equal neighbours.
 * Rendering goes through pieces, which picks one span and one mark for each piece; overlayRanges
 * also remembers its last result, so that the next call can recut just the stretch that changed.
 * The remaining functions mark search matches in a text or a span tree.
 */
#include "text/controllers/styled_text_controller.h"

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "text/text_diff.h"

namespace {

using ui::RichSpan;
using ui::RichStyle;
using Kind = ui::RichSpan::Kind;

// Base size of a line size when the style gives none.
constexpr double kBaseFontSize = 14;

int clampTo(int value, qsizetype length) { return std::clamp(value, 0, int(length)); }

// For each piece between two neighbouring cuts, the first of the ranges (indices in list order) that
// covers it, or -1. Every range's ends within the cut stretch are cuts, so a range covers a piece when it
// starts at or before the piece's start and ends after it: one sweep over the cuts finds them all.
template <typename Range, typename Start, typename End>
std::vector<int> firstCovering(const std::vector<Range>& ranges, const std::vector<int>& within,
                               const std::vector<int>& cuts, Start start, End end) {
  // Ranges enter the sweep in order of start and leave in order of end, so both positions only
  // move forward over the cuts.
  std::vector<int> byStart = within;
  std::vector<int> byEnd = within;
  std::ranges::stable_sort(byStart, {}, [&](int i) { return start(ranges[size_t(i)]); });
  std::ranges::stable_sort(byEnd, {}, [&](int i) { return end(ranges[size_t(i)]); });
  // Indices stay sorted, so the first one is the covering range that stands first in the list.
  // Ranges 0 = [2, 6) and 1 = [0, 4) with cuts 0, 2, 4, 6 give 1, 0, 0.
  std::set<int> active;
  std::vector<int> out(cuts.empty() ? 0 : cuts.size() - 1, -1);
  size_t starts = 0;
  size_t ends = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    const int a = cuts[k];
    for (; starts < byStart.size() && start(ranges[size_t(byStart[starts])]) <= a; ++starts) {
      const Range& range = ranges[size_t(byStart[starts])];
      // A reversed range would have its end passed before its start, and once inserted would stay
      // active to the last piece.
      if (end(range) > start(range)) active.insert(byStart[starts]);
    }
    for (; ends < byEnd.size() && end(ranges[size_t(byEnd[ends])]) <= a; ++ends) active.erase(byEnd[ends]);
    if (!active.empty()) out[k] = *active.begin();
  }
  return out;
}

// The indices, in list order, of the ranges reaching into [from, to); the bounds of every range within
// it are cuts.
template <typename Range, typename Start, typename End>
std::vector<int> reachingInto(const std::vector<Range>& ranges, int from, int to, std::vector<int>& cuts,
                              Start start, End end) {
  std::vector<int> within;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const int a = start(ranges[i]);
    const int b = end(ranges[i]);
    // Bounds equal to from or to are not added, as the caller already has those two as cuts.
    if (a > from && a < to) cuts.push_back(a);
    if (b > from && b < to) cuts.push_back(b);
    // A range that merely touches the stretch does not reach into it. One without length is left
    // out as well, though its position has still become a cut.
    if (b > from && a < to && b > a) within.push_back(int(i));
  }
  return within;
}

// Every attribute that affects the look has to be compared here; with one left out, recutGiven
// would take a changed span for a kept one and reuse its old formats.
bool sameSpan(const StyleSpan& a, const StyleSpan& b, int shift) {
  return a.s + shift == b.s && a.e + shift == b.e && a.b == b.b && a.i == b.i && a.u == b.u &&
         a.col == b.col && a.hl == b.hl && a.sz == b.sz && a.ff == b.ff;
}

bool sameMark(const styled_text::FindRange& a, const styled_text::FindRange& b, int shift) {
  return a.start + shift == b.start && a.end + shift == b.end;
}

// Widens [lo, hi) (in the old text) to every range that changed between two lists, the text's length
// having changed by `shift`. The ranges kept at the list's start are taken to stay, those kept at its end
// to move by the shift: the stretch reaches beyond every range that stays and starts before every range
// that moves, in the old text and the new, so that around it the old cuts are the new ones. Gives how many
// ranges were kept at the start and at the end.
template <typename Range, typename Same, typename Start, typename End>
std::pair<size_t, size_t> widenTo(const std::vector<Range>& old, const std::vector<Range>& now, int shift,
                                  Same same, Start start, End end, qint64& lo, qint64& hi) {
  // The changed ranges are what is left between the longest equal run at the start and the longest
  // at the end.
  const size_t n = old.size();
  const size_t m = now.size();
  size_t p = 0;
  while (p < n && p < m && same(old[p], now[p], 0)) ++p;
  // The count stops short of the ranges already kept at the start, so none is counted twice: from
  // one range to two equal ones with no shift, p is 1 and s is 0.
  size_t s = 0;
  while (s < n - p && s < m - p && same(old[n - 1 - s], now[m - 1 - s], shift)) ++s;
  for (size_t k = p; k < n - s; ++k) {
    lo = std::min<qint64>(lo, std::min(start(old[k]), end(old[k])));
    hi = std::max<qint64>(hi, std::max(start(old[k]), end(old[k])));
  }
  // Offsets before the stretch are the same in both texts, so lo takes the new start directly,
  // while hi is brought back to the old text: after an insertion of 3, a new end of 10 counts as
  // 7.
  for (size_t k = p; k < m - s; ++k) {
    lo = std::min<qint64>(lo, std::min(start(now[k]), end(now[k])));
    hi = std::max<qint64>(hi, qint64(std::max(start(now[k]), end(now[k]))) - shift);
  }
  if (shift == 0) return {p, s};
  // A range that stays with its end at 8 while the text shrinks by 2 ends where old offset 10 now
  // lies, so hi goes to at least 10.
  for (size_t k = 0; k < p; ++k) {
    const int last = std::max(start(old[k]), end(old[k]));
    hi = std::max<qint64>(hi, std::max(last, last - shift));
  }
  // A range that moves from 8 to 6 lies, in one text or the other, from 6 on, so lo goes down to
  // at least 6.
  for (size_t k = n - s; k < n; ++k) {
    const int first = std::min(start(old[k]), end(old[k]));
    lo = std::min<qint64>(lo, std::min(first, first + shift));
  }
  return {p, s};
}

RichSpan textSpan(std::optional<RichStyle> style, QString text) {
  return RichSpan{Kind::Text, std::move(style), std::move(text), {}};
}

RichStyle matchMark(bool current) {
  RichStyle mark;
  mark.background = current ? styled_text::kFindCurrentBackground : styled_text::kFindMatchBackground;
  if (current) mark.color = styled_text::kFindCurrentText;
  return mark;
}

bool sizeIs(const StyleSpan& span, const char* size) { return span.sz && *span.sz == QLatin1String(size); }

// The attributes of a span as a style over the given one.
RichStyle spanStyle(const StyleSpan& span, const RichStyle& base) {
  // The result holds just what the span sets; the base is read for its size alone, and callers
  // merge or nest the two.
  RichStyle style;
  // Size "l" is as heavy as bold, and bold wins over the 600 of size "m".
  if (span.b || sizeIs(span, "l"))
    style.weight = 700;
  else if (sizeIs(span, "m"))
    style.weight = 600;
  if (span.i) style.italic = true;
  // With no base size, "l" gives 14 * 1.45 = 20.3 and any other size 14 * 1.2 = 16.8.
  if (span.sz) style.size = base.size.value_or(kBaseFontSize) * (sizeIs(span, "l") ? 1.45 : 1.2);
  if (span.col) style.color = styled_text::colorFromHex(*span.col);
  if (span.hl) {
    QColor background = styled_text::colorFromHex(*span.hl);
    background.setAlphaF(0.45f);
    style.background = background;
  }
  return style;
}

// Any key other than b and i means u, here and in setAttr; the two must agree, or toggleAttr would
// test one attribute and set another.
bool hasAttr(const StyleSpan& span, QStringView key) {
  if (key == u"b") return span.b;
  if (key == u"i") return span.i;
  return span.u;
}

void setAttr(StyleSpan& span, QStringView key, bool on) {
  if (key == u"b")
    span.b = on;
  else if (key == u"i")
    span.i = on;
  else
    span.u = on;
}

// Marks the matches within one node's text, which starts at `offset` of the
// tree's plain text; `next` is the first match not yet passed for good.
std::vector<RichSpan> markedPieces(const QString& text, const std::optional<RichStyle>& style, int offset,
                                   const std::vector<styled_text::FindRange>& matches, size_t& next,
                                   int firstIndex, int currentIndex) {
  std::vector<RichSpan> pieces;
  const int end = offset + int(text.size());
  int at = offset;  // in plain-text offsets
  for (size_t k = next; k < matches.size(); ++k) {
    const auto& match = matches[k];
    // Only a match that ends at or before this node is passed for good. One that runs on is met
    // again in the next node: with texts of 5 characters each, match [3, 8) marks 3 to 5 in the
    // first and 5 to 8 in the second.
    if (match.end <= offset) {
      next = k + 1;
      continue;
    }
    if (match.start >= end) break;
    const int from = std::max(match.start, offset);
    const int to = std::min(match.end, end);
    if (from > at) pieces.push_back(textSpan(style, text.mid(at - offset, from - at)));
    // k counts the matches of this tree, and firstIndex turns it into the numbering that
    // currentIndex uses.
    const RichStyle mark = matchMark(firstIndex + int(k) == currentIndex);
    pieces.push_back(textSpan(style ? style->merge(mark) : mark, text.mid(from - offset, to - from)));
    at = to;
  }
  // An empty text still gives one piece, so the node keeps its style; a match that reaches the end
  // leaves no tail to add.
  if (pieces.empty() || at < end) pieces.push_back(textSpan(style, text.mid(at - offset)));
  return pieces;
}

RichSpan markNode(const RichSpan& node, const std::vector<styled_text::FindRange>& matches, int& offset,
                  size_t& next, int firstIndex, int currentIndex) {
  // Other kinds are returned as they are and do not move the offset, which counts the text of text
  // nodes.
  if (!node.isText()) return node;
  // When the node has text, its style goes onto the pieces cut from that text; otherwise it stays
  // on the node itself.
  RichSpan marked{Kind::Text, node.text ? std::nullopt : node.style, std::nullopt, {}};
  if (node.text) {
    marked.children = markedPieces(*node.text, node.style, offset, matches, next, firstIndex, currentIndex);
    offset += int(node.text->size());
  }
  for (const RichSpan& child : node.children)
    marked.children.push_back(markNode(child, matches, offset, next, firstIndex, currentIndex));
  return marked;
}

}  // namespace

// ---- editing ----

void StyledTextController::setValue(ui::TextEditingValue value, std::optional<ui::TextChange> change) {
  // text() is the old text until the base class is called, so the change has to be worked out and
  // the spans moved before that.
  if (!change && !ui::sameBuffer(value.text, text())) {
    const qsizetype p = text_diff::commonPrefix(text(), value.text);
    // The suffix is measured beyond the prefix so that the two cannot overlap: "aa" becoming "aaa"
    // has a prefix of 2 and a suffix of 0, which gives the change {2, 0, 1}.
    const qsizetype q = text_diff::commonSuffix(QStringView(text()).mid(p), QStringView(value.text).mid(p));
    change = ui::TextChange{p, text().size() - q - p, value.text.size() - q - p};
  }
  if (change) moveSpansBy(*change);
  TextEditingController::setValue(std::move(value), change);
}

void StyledTextController::splice(ui::TextChange change, QStringView inserted, ui::TextSelection selection) {
  // The count is taken from the text itself, so the spans move by what is really inserted,
  // whatever the caller filled in.
  change.inserted = inserted.size();
  moveSpansBy(change);
  TextEditingController::splice(change, inserted, selection);
}

void StyledTextController::setContent(QString text, std::vector<StyleSpan> newSpans) {
  // Clamped before the value changes, so that listeners never see spans
  // beyond the text.
  spans = std::move(newSpans);
  styled_text::clampSpans(spans, text.size());
  // The base method is called directly, because this class's setValue would shift the new spans by
  // the difference between the old and new texts.
  TextEditingController::setValue({std::move(text), {}, {}}, std::nullopt);
}

void StyledTextController::moveSpansBy(ui::TextChange change) {
  if (change.isEmpty()) return;
  // The revision goes up only when moveSpans returns true, so an edit for which it returns false
  // leaves the number as it was.
  if (styled_text::moveSpans(spans, int(change.at), int(change.removed), int(change.inserted)))
    revision.set(revision.value() + 1);
}

// ---- building blocks of the commands ----

void StyledTextController::_split(int x) {
  // A position on a span's edge needs no cut. The first span around x is the one split, which
  // relies on spans not overlapping.
  const auto it =
      std::ranges::find_if(spans, [x](const StyleSpan& span) { return span.s < x && x < span.e; });
  if (it == spans.end()) return;
  // Splitting [2, 8) at 5 leaves [2, 5) and adds [5, 8). The insertion comes last because it may
  // move the vector's storage and leave the iterator dangling.
  StyleSpan tail = it->copy(x);
  it->e = x;
  spans.insert(it + 1, std::move(tail));
}

std::vector<size_t> StyledTextController::_runsIn(int a, int b) {
  // With both ends cut, each span that reaches into [a, b) lies wholly inside it, so a command can
  // change whole spans without touching text outside.
  _split(a);
  _split(b);
  std::ranges::stable_sort(spans, {}, &StyleSpan::s);
  std::vector<size_t> runs;
  // Adding a span may move the storage, so runs are kept as indices, and the loop below copies a
  // span's bounds before it calls this.
  const auto addPlain = [&](int s, int e) {
    spans.push_back(StyleSpan{s, e});
    runs.push_back(spans.size() - 1);
  };
  // c is the end of the part already covered; each gap gets a plain span. Over [0, 10) with a span
  // at [3, 6), the runs are [0, 3), [3, 6) and [6, 10).
  int c = a;
  // The size is fixed first so that the plain spans appended during the loop are not visited.
  const size_t sorted = spans.size();
  for (size_t k = 0; k < sorted; ++k) {
    const StyleSpan& span = spans[k];
    if (span.e <= a || span.s >= b) continue;
    const int s = span.s;
    const int e = span.e;
    if (s > c) addPlain(c, s);
    runs.push_back(k);
    c = e;
  }
  if (c < b) addPlain(c, b);
  return runs;
}

void StyledTextController::_mergeAdjacent() {
  std::ranges::stable_sort(spans, {}, &StyleSpan::s);
  // This also drops the plain spans that _runsIn put into gaps and that the command left plain.
  std::erase_if(spans, [](const StyleSpan& span) { return span.s >= span.e || span.isPlain(); });
  size_t k = 0;
  while (k + 1 < spans.size()) {
    if (spans[k].e == spans[k + 1].s && spans[k].sameAttrs(spans[k + 1])) {
      // k stays put after a merge so that the grown span meets its next neighbour: equal spans [0,
      // 3), [3, 6) and [6, 9) end up as [0, 9).
      spans[k].e = spans[k + 1].e;
      spans.erase(spans.begin() + qsizetype(k) + 1);
    } else {
      ++k;
    }
  }
}

bool StyledTextController::isValidSelection(ui::TextSelection selection) const {
  return selection.start() >= 0 && !selection.isCollapsed() && selection.end() <= text().size();
}

void StyledTextController::editRuns(int a, int b, const std::function<void(std::vector<StyleSpan*>&)>& edit) {
  const std::vector<size_t> indices = _runsIn(a, b);
  std::vector<StyleSpan*> runs;
  runs.reserve(indices.size());
  // Pointers are taken once _runsIn has finished adding spans, and hold only while the edit adds
  // or removes none.
  for (size_t index : indices) runs.push_back(&spans[index]);
  edit(runs);
  _mergeAdjacent();
  // The revision goes up before the listeners run, so they read the new number. Both happen even
  // when the edit left the spans as they were.
  revision.set(revision.value() + 1);
  notifyListeners();
}

// ---- formatting commands ----

void StyledTextController::restyle(int a, int b, const Edit& edit) {
  // A range that is empty or outside the text is ignored, not clamped.
  if (a < 0 || a >= b || b > text().size()) return;
  editRuns(a, b, [&](std::vector<StyleSpan*>& runs) {
    for (StyleSpan* run : runs) edit(*run);
  });
}

void StyledTextController::toggleAttr(ui::TextSelection selection, QStringView key) {
  if (!isValidSelection(selection)) return;
  editRuns(selection.start(), selection.end(), [&](std::vector<StyleSpan*>& runs) {
    // Gaps count as runs without the attribute, so a partly bold selection becomes bold
    // throughout, and only one that is bold everywhere is switched off.
    const bool on = std::ranges::any_of(runs, [&](const StyleSpan* run) { return !hasAttr(*run, key); });
    for (StyleSpan* run : runs) setAttr(*run, key, on);
  });
}

void StyledTextController::clearStyle(ui::TextSelection selection) {
  if (!isValidSelection(selection)) return;
  editRuns(selection.start(), selection.end(), [](std::vector<StyleSpan*>& runs) {
    // A span with nothing but its bounds is plain, so _mergeAdjacent removes it.
    for (StyleSpan* run : runs) *run = StyleSpan{run->s, run->e};
  });
}

void StyledTextController::setColor(ui::TextSelection selection, std::optional<QString> colour,
                                    std::optional<QString> highlight, bool isHighlight) {
  if (!isValidSelection(selection)) return;
  editRuns(selection.start(), selection.end(), [&](std::vector<StyleSpan*>& runs) {
    // Just the chosen one of the two attributes is written, and an empty optional clears it.
    for (StyleSpan* run : runs) (isHighlight ? run->hl : run->col) = isHighlight ? highlight : colour;
  });
}

void StyledTextController::setLineSize(ui::TextSelection selection, std::optional<QString> size) {
  // A bare caret is accepted here, unlike in the other commands, since the size applies to whole
  // lines.
  if (selection.start() < 0) return;
  const QString& content = text();
  const int start = clampTo(selection.start(), content.size());
  const int end = clampTo(selection.end(), content.size());
  // In "ab\ncd\nef" with the caret at 4, the line runs from 3 to 5. Start 0 is handled apart
  // because a search position of -1 means the last character to lastIndexOf.
  const int lineStart = start == 0 ? 0 : int(content.lastIndexOf(u'\n', start - 1)) + 1;
  const qsizetype breakAt = content.indexOf(u'\n', end);
  const int lineEnd = breakAt < 0 ? int(content.size()) : int(breakAt);
  if (lineStart >= lineEnd) return;
  editRuns(lineStart, lineEnd, [&](std::vector<StyleSpan*>& runs) {
    // Asking for the size that the lines already have throughout takes it off again.
    const bool again =
        size && std::ranges::all_of(runs, [&](const StyleSpan* run) { return run->sz == size; });
    for (StyleSpan* run : runs) run->sz = again ? std::nullopt : size;
  });
}

StyleSpan StyledTextController::attrsAt(ui::TextSelection selection) const {
  if (selection.start() < 0) return StyleSpan{};
  const int start = selection.start();
  // At the start of the text there is no character before the caret, so the span that begins there
  // is used.
  if (selection.isCollapsed() && start == 0) {
    const auto it =
        std::ranges::find_if(spans, [](const StyleSpan& span) { return span.s == 0 && span.e > 0; });
    return it == spans.end() ? StyleSpan{} : *it;
  }
  // A caret takes the style of the character before it, a selection that of its first character.
  // With bold at [2, 5), a caret at 5 is bold and one at 2 is not, while a selection from 2 is.
  const int probe = selection.isCollapsed() ? start : start + 1;
  const auto it = std::ranges::find_if(
      spans, [probe](const StyleSpan& span) { return span.s < probe && probe <= span.e; });
  return it == spans.end() ? StyleSpan{} : *it;
}

// ---- find marks and rendering ----

void StyledTextController::setFindMarks(std::vector<styled_text::FindRange> ranges, int current) {
  findRanges_ = std::move(ranges);
  findCurrent_ = current;
  notifyListeners();
}

void StyledTextController::clearFindMarks() {
  // Listeners are not called when there is nothing to clear.
  if (findRanges_.empty() && findCurrent_ == -1) return;
  findRanges_.clear();
  findCurrent_ = -1;
  notifyListeners();
}

std::vector<StyledTextController::Piece> StyledTextController::pieces(
    int from, int to, const ui::RichStyle& style, std::optional<ui::TextRange> composing) const {
  const bool composes = composing && composing->isValid() && composing->start != composing->end;
  std::vector<int> cuts{from, to};
  const std::vector<int> inSpans = reachingInto(
      spans, from, to, cuts, [](const StyleSpan& span) { return span.s; },
      [](const StyleSpan& span) { return span.e; });
  const std::vector<int> inMarks = reachingInto(
      findRanges_, from, to, cuts, [](const auto& range) { return range.start; },
      [](const auto& range) { return range.end; });
  if (composes) {
    // Clamping puts a composing range outside the stretch onto from or to, and the repeated cut is
    // removed below. When from equals to, a single cut is left and no piece results.
    cuts.push_back(std::clamp(composing->start, from, to));
    cuts.push_back(std::clamp(composing->end, from, to));
  }
  std::ranges::sort(cuts);
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  const std::vector<int> styles = firstCovering(
      spans, inSpans, cuts, [](const StyleSpan& span) { return span.s; },
      [](const StyleSpan& span) { return span.e; });
  const std::vector<int> marks = firstCovering(
      findRanges_, inMarks, cuts, [](const auto& range) { return range.start; },
      [](const auto& range) { return range.end; });
  std::vector<Piece> out;
  out.reserve(cuts.size());
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const int a = cuts[k];
    const int b = cuts[k + 1];
    // Styles of overlapping spans do not add up: the first in the list decides the piece.
    const StyleSpan* covering = styles[k] < 0 ? nullptr : &spans[size_t(styles[k])];
    RichStyle piece = covering ? spanStyle(*covering, style) : RichStyle{};
    const bool inComposing = composes && a >= std::min(composing->start, composing->end) &&
                             b <= std::max(composing->start, composing->end);
    if ((covering && covering->u) || inComposing) piece.underline = true;
    // The mark comes after the span's style, so its background replaces a highlight; the text
    // colour changes for the current match alone.
    if (marks[k] >= 0) {
      const bool current = marks[k] == findCurrent_;
      piece.background = current ? styled_text::kFindCurrentBackground : styled_text::kFindMatchBackground;
      if (current) piece.color = styled_text::kFindCurrentText;
    }
    out.push_back({a, b, std::move(piece)});
  }
  return out;
}

ui::RichSpan StyledTextController::styledSpan(const QString& text, const ui::RichStyle& style,
                                              std::optional<ui::TextRange> composing) const {
  if (spans.empty() && findRanges_.empty() && !(composing && composing->isValid()))
    return textSpan(style, text);
  RichSpan result{Kind::Text, style, std::nullopt, {}};
  // The pieces follow one another from 0 to the text's end, uncovered ones with an empty style, so
  // the children together spell the whole text.
  for (Piece& piece : pieces(0, int(text.size()), style, composing))
    result.children.push_back(
        textSpan(std::move(piece.style), text.mid(piece.start, piece.end - piece.start)));
  return result;
}

std::optional<ui::TextRange> StyledTextController::composingToShow(bool withComposing) const {
  const ui::TextRange& composing = value().composing;
  // A composing range that does not fit the present text is not shown, which keeps its offsets
  // usable as cuts.
  return withComposing && composing.isWithin(text().size()) ? std::optional(composing) : std::nullopt;
}

ui::RichSpan StyledTextController::buildTextSpan(const ui::RichStyle& style, bool withComposing) const {
  return styledSpan(text(), style, composingToShow(withComposing));
}

const QTextCharFormat& StyledTextController::formatOf(const ui::RichStyle& shown) const {
  for (const auto& [known, format] : formatsByStyle_)
    if (known == shown) return format;
  // The reference is meant to be used at once, as a later call may add to the list or
  // appendFormats may clear it.
  return formatsByStyle_.emplace_back(shown, shown.charFormat()).second;
}

void StyledTextController::appendFormats(QList<QTextLayout::FormatRange>& out, int from, int to,
                                         const ui::RichStyle& style, std::optional<ui::TextRange> composing,
                                         bool overlay) const {
  constexpr size_t kMostFormats = 64;
  // Clearing happens before the loop, so no format in use is dropped; a single call may still go
  // past the limit.
  if (formatsByStyle_.size() > kMostFormats) formatsByStyle_.clear();
  const QTextCharFormat plain = overlay ? style.charFormat() : QTextCharFormat();
  for (const Piece& piece : pieces(from, to, style, composing)) {
    if (piece.end <= piece.start) continue;
    const QTextCharFormat& format = formatOf(style.merge(piece.style));
    // As an overlay, pieces that look like the base style are left out, and recutGiven relies on
    // such gaps; otherwise each piece is given.
    if (!overlay || format != plain) out.append({piece.start, piece.end - piece.start, format});
  }
}

std::optional<QList<QTextLayout::FormatRange>> StyledTextController::recutGiven(const ui::RichStyle& style,
                                                                                int length) const {
  if (!given_ || !(given_->style == style)) return std::nullopt;
  const Given& given = *given_;
  const int shift = length - given.length;
  constexpr qint64 kNone = std::numeric_limits<int>::max();
  // lo above any offset and hi below any stand for an empty stretch, which both calls of widenTo
  // then widen together.
  qint64 lo = kNone;
  qint64 hi = -1;
  widenTo(
      given.spans, spans, shift, sameSpan, [](const StyleSpan& span) { return span.s; },
      [](const StyleSpan& span) { return span.e; }, lo, hi);
  const auto [keptFirst, keptLast] = widenTo(
      given.marks, findRanges_, shift, sameMark, [](const auto& range) { return range.start; },
      [](const auto& range) { return range.end; }, lo, hi);
  // The current mark is known by its place in the list, which marks found or lost before it change: unless
  // it is one kept at the start or the end, the current one in either list is cut anew.
  const int now = findCurrent_;
  const size_t count = findRanges_.size();
  const bool sameCurrent =
      now == given.current && (now < 0 || size_t(now) < keptFirst ||
                               (count == given.marks.size() && size_t(now) >= count - keptLast));
  for (const auto& [marks, current, back] :
       {std::tuple(&given.marks, given.current, 0), std::tuple(&findRanges_, findCurrent_, shift)})
    if (!sameCurrent && current >= 0 && current < int(marks->size())) {
      lo = std::min<qint64>(lo, (*marks)[size_t(current)].start);
      hi = std::max<qint64>(hi, qint64((*marks)[size_t(current)].end) - back);
    }
  // The text's end moves with its length.
  if (shift != 0) lo = std::min<qint64>(lo, std::min(length, given.length));
  // Nothing moved or changed, so the remembered formats hold; they depend on the ranges, the style
  // and the length, not on the characters.
  if (lo == kNone) return given.formats;
  lo = std::max<qint64>(lo, 0);
  // After a deletion of 3 with lo at 5, hi is at least 8, so that its place in the new text, 5,
  // does not fall before lo.
  hi = std::max({hi, lo, lo - shift});
  // Only the pieces out of the base style are given, each from one cut to the next: the stretch cut anew
  // runs from the last cut short of lo (the start of the piece over it, or the end of the one before) to
  // the first cut beyond hi (the start of the next piece).
  const QList<QTextLayout::FormatRange>& old = given.formats;
  const auto endOf = [](const QTextLayout::FormatRange& range) { return range.start + range.length; };
  // The old pieces are in order and do not overlap, so both their ends and their starts can be
  // searched by halving.
  const auto before = std::ranges::lower_bound(old, lo, {}, endOf);
  const auto after = std::ranges::upper_bound(old, hi, {}, [](const auto& range) { return range.start; });
  int from = 0;
  // With old pieces [0, 4) and [10, 15), lo 6, hi 8 and no shift, the stretch cut anew is [4, 10),
  // the gap between them.
  if (before != old.end() && before->start < lo)
    from = before->start;
  else if (before != old.begin())
    from = endOf(*std::prev(before));
  const int to = std::min((after == old.end() ? given.length : after->start) + shift, length);
  // With no usable stretch the caller cuts the whole text instead.
  if (from > to) return std::nullopt;
  QList<QTextLayout::FormatRange> out;
  out.reserve(old.size());
  out.append(QList<QTextLayout::FormatRange>(old.begin(), before));
  // These arguments must match those of the full cut in overlayRanges, or the new pieces would not
  // fit the kept ones around them.
  appendFormats(out, from, to, style, std::nullopt, true);
  for (auto it = after; it != old.end(); ++it) out.append({it->start + shift, it->length, it->format});
  return out;
}

QList<QTextLayout::FormatRange> StyledTextController::formatRanges(const ui::RichStyle& style,
                                                                   bool withComposing) const {
  QList<QTextLayout::FormatRange> out;
  const int length = int(text().size());
  if (length == 0) return out;
  const std::optional<ui::TextRange> composing = composingToShow(withComposing);
  if (spans.empty() && findRanges_.empty() && !(composing && composing->isValid())) {
    // With nothing to mark, one range in the base style covers the text; an overlay would give
    // none here.
    out.append({0, length, style.charFormat()});
    return out;
  }
  appendFormats(out, 0, length, style, composing, false);
  return out;
}

QList<QTextLayout::FormatRange> StyledTextController::overlayRanges(const ui::RichStyle& style) const {
  QList<QTextLayout::FormatRange> out;
  const int length = int(text().size());
  if (length == 0 || (spans.empty() && findRanges_.empty())) {
    // Forgetting the last result makes the next overlay with spans or marks start from a full cut.
    given_.reset();
    return out;
  }
  if (std::optional<QList<QTextLayout::FormatRange>> recut = recutGiven(style, length))
    out = std::move(*recut);
  else
    appendFormats(out, 0, length, style, std::nullopt, true);
  // The result is stored together with copies of all it was made from, because recutGiven compares
  // these with the lists as they stand at the next call.
  given_ = Given{out, style, spans, findRanges_, findCurrent_, length};
  return out;
}

ui::RichSpan FindableTextController::buildTextSpan(const ui::RichStyle& style, bool withComposing) const {
  // While the query has matches, their highlighting replaces the base class's rendering and the
  // composing range is not shown.
  if (!query.isEmpty() && !styled_text::findMatchRanges(text(), query).empty())
    return styled_text::findHighlightSpan(text(), query, style);
  return TextEditingController::buildTextSpan(style, withComposing);
}

namespace styled_text {

ui::RichSpan findHighlightSpan(const QString& text, QStringView query, const ui::RichStyle& style) {
  const auto matches = findMatchRanges(text, query);
  if (matches.empty()) return textSpan(style, text);
  // The style sits on the root, so the unmarked children carry none of their own.
  RichSpan result{Kind::Text, style, std::nullopt, {}};
  int at = 0;
  for (const FindRange& match : matches) {
    if (match.start > at) result.children.push_back(textSpan(std::nullopt, text.mid(at, match.start - at)));
    result.children.push_back(textSpan(matchMark(false), text.mid(match.start, match.end - match.start)));
    at = match.end;
  }
  if (at < text.size()) result.children.push_back(textSpan(std::nullopt, text.mid(at)));
  return result;
}

ui::RichSpan markFindsInSpan(const ui::RichSpan& span, QStringView query, int firstIndex, int currentIndex) {
  if (query.isEmpty()) return span;
  // The search runs over the text of the whole tree, so a match may begin in one node and end in
  // another.
  const auto matches = findMatchRanges(span.plainText(), query);
  if (matches.empty()) return span;
  // Both counters are passed by reference through the recursion, so each node goes on where the
  // one before it stopped.
  int offset = 0;
  size_t next = 0;
  return markNode(span, matches, offset, next, firstIndex, currentIndex);
}

}  // namespace styled_text
