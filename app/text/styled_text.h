#pragma once
// Styled text: a plain text with a list of style spans beside it, counted in
// UTF-16 code units, and the JSON form in which the list is stored (a note's
// "styles", a task's "title_styles"), and how an edit of the text moves the
// spans. The controllers that edit and render it are in
// text/controllers/styled_text_controller.h.
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtGui/QColor>
#include <optional>
#include <vector>

#include "base/stored_json.h"

// One styled run over [s, e). Mutable: edits move its bounds and commands
// change its attributes in place.
struct StyleSpan {
  StyleSpan() = default;
  StyleSpan(int s, int e, bool b = false, bool i = false, bool u = false, std::optional<QString> col = {},
            std::optional<QString> hl = {}, std::optional<QString> sz = {}, std::optional<QString> ff = {})
      : s(s),
        e(e),
        b(b),
        i(i),
        u(u),
        col(std::move(col)),
        hl(std::move(hl)),
        sz(std::move(sz)),
        ff(std::move(ff)) {}

  int s = 0;
  int e = 0;
  bool b = false;
  bool i = false;
  bool u = false;
  std::optional<QString> col;  // RRGGBB, no "#"
  std::optional<QString> hl;   // highlight, same form
  std::optional<QString> sz;   // "m" subheading, "l" heading
  std::optional<QString> ff;   // font key, carried but not rendered here

  StyleSpan copy(int start, std::optional<int> end = {}) const;
  bool sameAttrs(const StyleSpan& other) const;
  // No attribute at all.
  bool isPlain() const;

  stored_json::Object toMap() const;
  // None when the element is skipped (not an object, a bound missing, an
  // empty range). Sets *typeError when a member has a value of the wrong
  // type, which voids the whole list it came from.
  static std::optional<StyleSpan> fromMap(const stored_json::Value& value, bool* typeError = nullptr);
  // Never fails: malformed text gives an empty list. Sorted by start.
  static std::vector<StyleSpan> parseList(QStringView text);
  // "" for an empty list, else a compact array with keys in stored order.
  static QString encodeList(const std::vector<StyleSpan>& spans);
};

namespace styled_text {

struct FindRange {
  int start = 0;
  int end = 0;
  friend bool operator==(const FindRange&, const FindRange&) = default;
};

// Case-insensitive, left to right, non-overlapping; at most this many.
constexpr int kMaxFindMatches = 500;

std::vector<FindRange> findMatchRanges(QStringView text, QStringView query);

// The low 24 bits of a hexadecimal text as an opaque colour; opaque black
// when the text does not read as a hexadecimal number.
QColor colorFromHex(QStringView text);

// Clamps every span to a text of `length` code units and drops those left
// empty.
void clampSpans(std::vector<StyleSpan>& spans, qsizetype length);
// Moves every span bound by the edit that turned oldText into newText: the
// common head and tail keep their characters, the replaced middle is placed
// after the longest common head, and a span it swallows goes. Whether a span
// moved or went.
bool moveSpans(std::vector<StyleSpan>& spans, const QString& oldText, const QString& newText);
// The same for a known edit: `removed` units at `at` replaced by `inserted` ones.
bool moveSpans(std::vector<StyleSpan>& spans, int at, int removed, int inserted);

}  // namespace styled_text
