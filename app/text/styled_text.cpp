#include "text/styled_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "text/text_diff.h"

namespace {

using stored_json::Value;

// A bound read from a stored span: none when absent or null; a number with
// a fraction is truncated toward zero.
std::optional<int> readBound(const Value* value, bool& typeError) {
  if (!value || value->isNull()) return std::nullopt;
  const double* number = value->asNumber();
  if (!number) {
    typeError = true;
    return std::nullopt;
  }
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  return int(std::clamp(std::trunc(*number), lowest, highest));
}

// Only the number 1 is set; true, "1" and everything else read as not set.
bool readFlag(const Value* value) {
  const double* number = value ? value->asNumber() : nullptr;
  return number && *number == 1;
}

std::optional<QString> readText(const Value* value, bool& typeError) {
  if (!value || value->isNull()) return std::nullopt;
  const QString* text = value->asString();
  if (!text) {
    typeError = true;
    return std::nullopt;
  }
  return *text;
}

void addText(stored_json::Object& members, const char* name, const std::optional<QString>& text) {
  if (text) members.emplace_back(QString::fromLatin1(name), Value(*text));
}

void addFlag(stored_json::Object& members, const char* name, bool flag) {
  if (flag) members.emplace_back(QString::fromLatin1(name), Value(1.0));
}

// A lower-case form of the same length, code point by code point, so that
// offsets of matches in it are offsets in the text itself. A character
// whose lower case would change the length is kept as it is.
QString foldedForFind(QStringView text) {
  QString folded;
  folded.reserve(text.size());
  for (qsizetype at = 0; at < text.size();) {
    const bool pair = at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
    const qsizetype units = pair ? 2 : 1;
    const char32_t code = pair ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
    const char32_t lower = QChar::toLower(code);
    if (QChar::requiresSurrogates(lower) == pair)
      folded += QStringView(QChar::fromUcs4(lower));
    else
      folded += text.mid(at, units);
    at += units;
  }
  return folded;
}

}  // namespace

StyleSpan StyleSpan::copy(int start, std::optional<int> end) const {
  StyleSpan span = *this;
  span.s = start;
  span.e = end.value_or(e);
  return span;
}

bool StyleSpan::sameAttrs(const StyleSpan& other) const {
  return b == other.b && i == other.i && u == other.u && col == other.col && hl == other.hl &&
         sz == other.sz && ff == other.ff;
}

bool StyleSpan::isPlain() const { return !b && !i && !u && !col && !hl && !sz && !ff; }

stored_json::Object StyleSpan::toMap() const {
  stored_json::Object members;
  members.emplace_back(QStringLiteral("s"), Value(double(s)));
  members.emplace_back(QStringLiteral("e"), Value(double(e)));
  addFlag(members, "b", b);
  addFlag(members, "i", i);
  addFlag(members, "u", u);
  addText(members, "col", col);
  addText(members, "hl", hl);
  addText(members, "sz", sz);
  addText(members, "ff", ff);
  return members;
}

std::optional<StyleSpan> StyleSpan::fromMap(const stored_json::Value& value, bool* typeError) {
  if (!value.asObject()) return std::nullopt;
  bool wrongType = false;
  const auto start = readBound(value.member(u"s"), wrongType);
  const auto end = readBound(value.member(u"e"), wrongType);
  StyleSpan span;
  span.b = readFlag(value.member(u"b"));
  span.i = readFlag(value.member(u"i"));
  span.u = readFlag(value.member(u"u"));
  span.col = readText(value.member(u"col"), wrongType);
  span.hl = readText(value.member(u"hl"), wrongType);
  span.sz = readText(value.member(u"sz"), wrongType);
  span.ff = readText(value.member(u"ff"), wrongType);
  if (typeError && wrongType) *typeError = true;
  if (wrongType || !start || !end || *start >= *end) return std::nullopt;
  span.s = *start;
  span.e = *end;
  return span;
}

std::vector<StyleSpan> StyleSpan::parseList(QStringView text) {
  if (text.isEmpty()) return {};
  const auto document = stored_json::parse(text);
  const stored_json::Array* items = document ? document->asArray() : nullptr;
  if (!items) return {};
  std::vector<StyleSpan> spans;
  for (const Value& item : *items) {
    bool typeError = false;
    auto span = fromMap(item, &typeError);
    if (typeError) return {};
    if (span) spans.push_back(std::move(*span));
  }
  std::ranges::stable_sort(spans, {}, &StyleSpan::s);
  return spans;
}

QString StyleSpan::encodeList(const std::vector<StyleSpan>& spans) {
  if (spans.empty()) return {};
  stored_json::Writer writer;
  writer.beginArray();
  for (const StyleSpan& span : spans) writer.value(Value(span.toMap()));
  writer.endArray();
  return writer.text();
}

namespace styled_text {

std::vector<FindRange> findMatchRanges(QStringView text, QStringView query) {
  if (text.isEmpty() || query.isEmpty()) return {};
  const QString folded = foldedForFind(text);
  const QString needle = foldedForFind(query);
  std::vector<FindRange> ranges;
  for (qsizetype at = folded.indexOf(needle); at >= 0 && int(ranges.size()) < kMaxFindMatches;
       at = folded.indexOf(needle, at + needle.size())) {
    ranges.push_back({int(at), int(at + needle.size())});
  }
  return ranges;
}

QColor colorFromHex(QStringView text) {
  const bool negative = text.startsWith(u'-');
  const QStringView digits = (negative || text.startsWith(u'+')) ? text.mid(1) : text;
  if (digits.isEmpty()) return QColor(0, 0, 0);
  quint32 low = 0;  // only the low 24 bits are kept
  for (QChar c : digits) {
    const int digit = ascii::hexValue(c);
    if (digit < 0) return QColor(0, 0, 0);
    low = ((low << 4) | quint32(digit)) & 0xFFFFFFu;
  }
  if (negative) low = (0u - low) & 0xFFFFFFu;  // two's complement, as the number's low bits
  return QColor::fromRgb(QRgb(0xFF000000u | low));
}

void clampSpans(std::vector<StyleSpan>& spans, qsizetype length) {
  for (StyleSpan& span : spans) {
    span.s = std::clamp(span.s, 0, int(length));
    span.e = std::clamp(span.e, 0, int(length));
  }
  std::erase_if(spans, [](const StyleSpan& span) { return span.s >= span.e; });
}

bool moveSpans(std::vector<StyleSpan>& spans, const QString& oldText, const QString& newText) {
  if (spans.empty()) return false;
  const qsizetype p = text_diff::commonPrefix(oldText, newText);
  const qsizetype q = text_diff::commonSuffix(QStringView(oldText).mid(p), QStringView(newText).mid(p));
  return moveSpans(spans, int(p), int(oldText.size() - q - p), int(newText.size() - q - p));
}

bool moveSpans(std::vector<StyleSpan>& spans, int at, int removed, int inserted) {
  if (spans.empty()) return false;
  const int middleEnd = at + removed;  // the replaced middle of the old text is [at, middleEnd)
  const auto moved = [&](int x) {
    if (x >= middleEnd) return x + (inserted - removed);
    return x > at ? at : x;
  };
  bool changed = false;
  for (StyleSpan& span : spans) {
    const int s = moved(span.s);
    const int e = moved(span.e);
    changed = changed || s != span.s || e != span.e;
    span.s = s;
    span.e = e;
  }
  const size_t before = spans.size();
  std::erase_if(spans, [](const StyleSpan& span) { return span.s >= span.e; });
  return changed || spans.size() != before;
}

}  // namespace styled_text
