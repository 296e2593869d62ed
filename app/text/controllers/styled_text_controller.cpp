#include "text/controllers/styled_text_controller.h"

#include <algorithm>
#include <set>
#include <vector>

#include "text/text_diff.h"

namespace {

using ui::RichSpan;
using ui::RichStyle;
using Kind = ui::RichSpan::Kind;

// Base size of a line size when the style gives none.
constexpr double kBaseFontSize = 14;

int clampTo(int value, qsizetype length) { return std::clamp(value, 0, int(length)); }

// For each piece between two neighbouring cuts, the first range in list order that covers it, or -1. Every
// range's ends inside the text are cuts, so a range covers a piece when it starts at or before the piece's
// start and ends after it: one sweep over the cuts finds them all.
template <typename Range, typename Start, typename End>
std::vector<int> firstCovering(const std::vector<Range>& ranges, const std::vector<int>& cuts, Start start,
                               End end) {
  std::vector<int> byStart(ranges.size());
  for (size_t i = 0; i < byStart.size(); ++i) byStart[i] = int(i);
  std::vector<int> byEnd = byStart;
  std::ranges::stable_sort(byStart, {}, [&](int i) { return start(ranges[size_t(i)]); });
  std::ranges::stable_sort(byEnd, {}, [&](int i) { return end(ranges[size_t(i)]); });
  std::set<int> active;
  std::vector<int> out(cuts.empty() ? 0 : cuts.size() - 1, -1);
  size_t starts = 0;
  size_t ends = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    const int a = cuts[k];
    for (; starts < byStart.size() && start(ranges[size_t(byStart[starts])]) <= a; ++starts) {
      const Range& range = ranges[size_t(byStart[starts])];
      if (end(range) > start(range)) active.insert(byStart[starts]);
    }
    for (; ends < byEnd.size() && end(ranges[size_t(byEnd[ends])]) <= a; ++ends) active.erase(byEnd[ends]);
    if (!active.empty()) out[k] = *active.begin();
  }
  return out;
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
  RichStyle style;
  if (span.b || sizeIs(span, "l"))
    style.weight = 700;
  else if (sizeIs(span, "m"))
    style.weight = 600;
  if (span.i) style.italic = true;
  if (span.sz) style.size = base.size.value_or(kBaseFontSize) * (sizeIs(span, "l") ? 1.45 : 1.2);
  if (span.col) style.color = styled_text::colorFromHex(*span.col);
  if (span.hl) {
    QColor background = styled_text::colorFromHex(*span.hl);
    background.setAlphaF(0.45f);
    style.background = background;
  }
  return style;
}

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
    if (match.end <= offset) {
      next = k + 1;
      continue;
    }
    if (match.start >= end) break;
    const int from = std::max(match.start, offset);
    const int to = std::min(match.end, end);
    if (from > at) pieces.push_back(textSpan(style, text.mid(at - offset, from - at)));
    const RichStyle mark = matchMark(firstIndex + int(k) == currentIndex);
    pieces.push_back(textSpan(style ? style->merge(mark) : mark, text.mid(from - offset, to - from)));
    at = to;
  }
  if (pieces.empty() || at < end) pieces.push_back(textSpan(style, text.mid(at - offset)));
  return pieces;
}

RichSpan markNode(const RichSpan& node, const std::vector<styled_text::FindRange>& matches, int& offset,
                  size_t& next, int firstIndex, int currentIndex) {
  if (!node.isText()) return node;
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
  if (!change && !ui::sameBuffer(value.text, text())) {
    const qsizetype p = text_diff::commonPrefix(text(), value.text);
    const qsizetype q = text_diff::commonSuffix(QStringView(text()).mid(p), QStringView(value.text).mid(p));
    change = ui::TextChange{p, text().size() - q - p, value.text.size() - q - p};
  }
  if (change) moveSpansBy(*change);
  TextEditingController::setValue(std::move(value), change);
}

void StyledTextController::splice(ui::TextChange change, QStringView inserted, ui::TextSelection selection) {
  change.inserted = inserted.size();
  moveSpansBy(change);
  TextEditingController::splice(change, inserted, selection);
}

void StyledTextController::setContent(QString text, std::vector<StyleSpan> newSpans) {
  // Clamped before the value changes, so that listeners never see spans
  // beyond the text.
  spans = std::move(newSpans);
  styled_text::clampSpans(spans, text.size());
  TextEditingController::setValue({std::move(text), {}, {}}, std::nullopt);
}

void StyledTextController::moveSpansBy(ui::TextChange change) {
  if (change.isEmpty()) return;
  if (styled_text::moveSpans(spans, int(change.at), int(change.removed), int(change.inserted)))
    revision.set(revision.value() + 1);
}

// ---- building blocks of the commands ----

void StyledTextController::_split(int x) {
  const auto it =
      std::ranges::find_if(spans, [x](const StyleSpan& span) { return span.s < x && x < span.e; });
  if (it == spans.end()) return;
  StyleSpan tail = it->copy(x);
  it->e = x;
  spans.insert(it + 1, std::move(tail));
}

std::vector<size_t> StyledTextController::_runsIn(int a, int b) {
  _split(a);
  _split(b);
  std::ranges::stable_sort(spans, {}, &StyleSpan::s);
  std::vector<size_t> runs;
  const auto addPlain = [&](int s, int e) {
    spans.push_back(StyleSpan{s, e});
    runs.push_back(spans.size() - 1);
  };
  int c = a;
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
  std::erase_if(spans, [](const StyleSpan& span) { return span.s >= span.e || span.isPlain(); });
  size_t k = 0;
  while (k + 1 < spans.size()) {
    if (spans[k].e == spans[k + 1].s && spans[k].sameAttrs(spans[k + 1])) {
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
  for (size_t index : indices) runs.push_back(&spans[index]);
  edit(runs);
  _mergeAdjacent();
  revision.set(revision.value() + 1);
  notifyListeners();
}

// ---- formatting commands ----

void StyledTextController::restyle(int a, int b, const Edit& edit) {
  if (a < 0 || a >= b || b > text().size()) return;
  editRuns(a, b, [&](std::vector<StyleSpan*>& runs) {
    for (StyleSpan* run : runs) edit(*run);
  });
}

void StyledTextController::toggleAttr(ui::TextSelection selection, QStringView key) {
  if (!isValidSelection(selection)) return;
  editRuns(selection.start(), selection.end(), [&](std::vector<StyleSpan*>& runs) {
    const bool on = std::ranges::any_of(runs, [&](const StyleSpan* run) { return !hasAttr(*run, key); });
    for (StyleSpan* run : runs) setAttr(*run, key, on);
  });
}

void StyledTextController::clearStyle(ui::TextSelection selection) {
  if (!isValidSelection(selection)) return;
  editRuns(selection.start(), selection.end(), [](std::vector<StyleSpan*>& runs) {
    for (StyleSpan* run : runs) *run = StyleSpan{run->s, run->e};
  });
}

void StyledTextController::setColor(ui::TextSelection selection, std::optional<QString> colour,
                                    std::optional<QString> highlight, bool isHighlight) {
  if (!isValidSelection(selection)) return;
  editRuns(selection.start(), selection.end(), [&](std::vector<StyleSpan*>& runs) {
    for (StyleSpan* run : runs) (isHighlight ? run->hl : run->col) = isHighlight ? highlight : colour;
  });
}

void StyledTextController::setLineSize(ui::TextSelection selection, std::optional<QString> size) {
  if (selection.start() < 0) return;
  const QString& content = text();
  const int start = clampTo(selection.start(), content.size());
  const int end = clampTo(selection.end(), content.size());
  const int lineStart = start == 0 ? 0 : int(content.lastIndexOf(u'\n', start - 1)) + 1;
  const qsizetype breakAt = content.indexOf(u'\n', end);
  const int lineEnd = breakAt < 0 ? int(content.size()) : int(breakAt);
  if (lineStart >= lineEnd) return;
  editRuns(lineStart, lineEnd, [&](std::vector<StyleSpan*>& runs) {
    const bool again =
        size && std::ranges::all_of(runs, [&](const StyleSpan* run) { return run->sz == size; });
    for (StyleSpan* run : runs) run->sz = again ? std::nullopt : size;
  });
}

StyleSpan StyledTextController::attrsAt(ui::TextSelection selection) const {
  if (selection.start() < 0) return StyleSpan{};
  const int start = selection.start();
  if (selection.isCollapsed() && start == 0) {
    const auto it =
        std::ranges::find_if(spans, [](const StyleSpan& span) { return span.s == 0 && span.e > 0; });
    return it == spans.end() ? StyleSpan{} : *it;
  }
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
  if (findRanges_.empty() && findCurrent_ == -1) return;
  findRanges_.clear();
  findCurrent_ = -1;
  notifyListeners();
}

std::vector<StyledTextController::Piece> StyledTextController::pieces(
    int length, const ui::RichStyle& style, std::optional<ui::TextRange> composing) const {
  const bool composes = composing && composing->isValid() && composing->start != composing->end;
  std::vector<int> cuts{0, length};
  const auto addStart = [&](int x) {
    if (x < length) cuts.push_back(clampTo(x, length));
  };
  const auto addEnd = [&](int x) {
    if (x <= length) cuts.push_back(clampTo(x, length));
  };
  for (const StyleSpan& span : spans) {
    addStart(span.s);
    addEnd(span.e);
  }
  for (const auto& range : findRanges_) {
    addStart(range.start);
    addEnd(range.end);
  }
  if (composes) {
    cuts.push_back(clampTo(composing->start, length));
    cuts.push_back(clampTo(composing->end, length));
  }
  std::ranges::sort(cuts);
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  const std::vector<int> styles = firstCovering(
      spans, cuts, [](const StyleSpan& span) { return span.s; },
      [](const StyleSpan& span) { return span.e; });
  const std::vector<int> marks = firstCovering(
      findRanges_, cuts, [](const auto& range) { return range.start; },
      [](const auto& range) { return range.end; });
  std::vector<Piece> out;
  out.reserve(cuts.size());
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const int a = cuts[k];
    const int b = cuts[k + 1];
    const StyleSpan* covering = styles[k] < 0 ? nullptr : &spans[size_t(styles[k])];
    RichStyle piece = covering ? spanStyle(*covering, style) : RichStyle{};
    const bool inComposing = composes && a >= std::min(composing->start, composing->end) &&
                             b <= std::max(composing->start, composing->end);
    if ((covering && covering->u) || inComposing) piece.underline = true;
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
  for (Piece& piece : pieces(int(text.size()), style, composing))
    result.children.push_back(
        textSpan(std::move(piece.style), text.mid(piece.start, piece.end - piece.start)));
  return result;
}

std::optional<ui::TextRange> StyledTextController::composingToShow(bool withComposing) const {
  const ui::TextRange& composing = value().composing;
  return withComposing && composing.isWithin(text().size()) ? std::optional(composing) : std::nullopt;
}

ui::RichSpan StyledTextController::buildTextSpan(const ui::RichStyle& style, bool withComposing) const {
  return styledSpan(text(), style, composingToShow(withComposing));
}

QList<QTextLayout::FormatRange> StyledTextController::formatRanges(const ui::RichStyle& style,
                                                                   bool withComposing) const {
  QList<QTextLayout::FormatRange> out;
  const int length = int(text().size());
  if (length == 0) return out;
  const std::optional<ui::TextRange> composing = composingToShow(withComposing);
  if (spans.empty() && findRanges_.empty() && !(composing && composing->isValid())) {
    out.append({0, length, style.charFormat()});
    return out;
  }
  constexpr size_t kMostFormats = 64;
  if (formatsByStyle_.size() > kMostFormats) formatsByStyle_.clear();
  const auto formatOf = [&](const RichStyle& shown) -> const QTextCharFormat& {
    for (const auto& [known, format] : formatsByStyle_)
      if (known == shown) return format;
    return formatsByStyle_.emplace_back(shown, shown.charFormat()).second;
  };
  const std::vector<Piece> cut = pieces(length, style, composing);
  out.reserve(qsizetype(cut.size()));
  for (const Piece& piece : cut)
    if (piece.end > piece.start)
      out.append({piece.start, piece.end - piece.start, formatOf(style.merge(piece.style))});
  return out;
}

ui::RichSpan FindableTextController::buildTextSpan(const ui::RichStyle& style, bool withComposing) const {
  if (!query.isEmpty() && !styled_text::findMatchRanges(text(), query).empty())
    return styled_text::findHighlightSpan(text(), query, style);
  return TextEditingController::buildTextSpan(style, withComposing);
}

namespace styled_text {

ui::RichSpan findHighlightSpan(const QString& text, QStringView query, const ui::RichStyle& style) {
  const auto matches = findMatchRanges(text, query);
  if (matches.empty()) return textSpan(style, text);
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
  const auto matches = findMatchRanges(span.plainText(), query);
  if (matches.empty()) return span;
  int offset = 0;
  size_t next = 0;
  return markNode(span, matches, offset, next, firstIndex, currentIndex);
}

}  // namespace styled_text
