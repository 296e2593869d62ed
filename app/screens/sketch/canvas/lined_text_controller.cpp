/*
 * Edits a styled text held as plain text plus style runs, converting it from and to markup and
 * building its display from the same runs. Each style command goes one of two ways: over a
 * selected range it rewrites the runs, while at a caret it usually fills a pending style tied to
 * that offset. The value setter then settles the pending style, giving it to text inserted there,
 * keeping it while the caret stays, or dropping it. Colour and gap feed only the display, not the
 * markup.
 */
#include "screens/sketch/canvas/lined_text_controller.h"

#include <algorithm>

namespace {

// A character format as the rich style of the text views.
ui::RichStyle richStyleOf(const QTextCharFormat& format) {
  ui::RichStyle style;
  style.weight = format.fontWeight();
  style.italic = format.fontItalic();
  style.underline = format.fontUnderline();
  // An unset property must be skipped, not read: foreground() on such a format gives an empty
  // brush whose colour is black, which would then pass for a chosen one.
  if (format.hasProperty(QTextFormat::FontPixelSize))
    style.size = format.property(QTextFormat::FontPixelSize).toInt();
  if (format.hasProperty(QTextFormat::ForegroundBrush)) style.color = format.foreground().color();
  if (format.hasProperty(QTextFormat::BackgroundBrush)) style.background = format.background().color();
  return style;
}

}  // namespace

void LinedTextController::configure(const QColor& color, double gap) {
  baseColor = color;
  lineGap = gap;
}

void LinedTextController::loadMarkdown(QStringView markup) {
  // The pending offset refers to the old text, so it goes before the new content comes in.
  pendingStyle_.reset();
  pendingAt_ = -1;
  SketchText read = sketch_text::parseSketchText(markup);
  setContent(std::move(read.text), std::move(read.runs));
}

QString LinedTextController::toMarkdown() const { return sketch_text::serializeSketchText(text(), spans); }

void LinedTextController::setValue(ui::TextEditingValue value, std::optional<ui::TextChange> change) {
  const QString old = text();
  const std::optional<StyleSpan> pending = std::move(pendingStyle_);
  // Moving out of an optional leaves it engaged, so this reset is what really empties the member.
  pendingStyle_.reset();
  const int p = pendingAt_;
  StyledTextController::setValue(std::move(value), change);
  if (!pending) return;
  const ui::TextSelection selection = this->value().selection;
  const QString& now = text();
  if (now == old) {
    // Same text, so only the selection may have moved; the style survives if the caret is still at
    // its offset.
    if (selection.isCollapsed() && selection.base == p) pendingStyle_ = pending;
    return;
  }
  // With "abcd" and a pending style at 2, typing X gives "abXcd" and caret 3: added is 1, "ab" and
  // "cd" still frame the text, and 2 to 3 is restyled. Deletions and same-length replacements fail
  // on added > 0.
  const int added = int(now.size() - old.size());
  const bool pureInsertion = added > 0 && p >= 0 && p <= old.size() && selection.isCollapsed() &&
                             selection.base == p + added &&
                             QStringView(now).startsWith(QStringView(old).left(p)) &&
                             QStringView(now).endsWith(QStringView(old).sliced(p));
  if (!pureInsertion) return;
  restyle(p, p + added, [&](StyleSpan& run) {
    run.b = pending->b;
    run.i = pending->i;
    run.u = pending->u;
    run.sz = pending->sz;
    run.ff = pending->ff;
    run.col = pending->col;
    run.hl = pending->hl;
  });
}

LinedSpan LinedTextController::linedSpan() const {
  return sketch_text::buildSpans(text(), spans, baseColor, lineGap);
}

ui::RichSpan LinedTextController::buildTextSpan(const ui::RichStyle&, bool) const {
  const LinedSpan lined = linedSpan();
  ui::RichSpan root;
  root.style = richStyleOf(lined.base);
  // The tree's text is made up solely of these slices, so characters outside every range would not
  // appear in it.
  for (const QTextLayout::FormatRange& range : lined.formats) {
    ui::RichSpan child;
    child.text = lined.text.mid(range.start, range.length);
    child.style = richStyleOf(range.format);
    root.children.push_back(std::move(child));
  }
  return root;
}

StyleSpan LinedTextController::currentAttrs() const {
  const ui::TextSelection selection = value().selection;
  if (pendingStyle_ && selection.isCollapsed() && selection.base == pendingAt_) return *pendingStyle_;
  return attrsAt(selection);
}

void LinedTextController::apply(const Edit& edit) {
  const ui::TextSelection selection = value().selection;
  if (selection.start() < 0 || selection.end() < 0) return;
  if (selection.isCollapsed()) {
    // Starting from the current attributes lets picks add up: bold, then italic at the same caret,
    // leaves both pending. The zero range is harmless, as setValue copies just the attributes.
    StyleSpan pending = currentAttrs().copy(0, 0);
    edit(pending);
    pendingStyle_ = std::move(pending);
    pendingAt_ = selection.base;
    // Neither text nor selection changed here, so listeners must be told explicitly.
    notifyListeners();
    return;
  }
  restyle(selection.start(), selection.end(), edit);
}

void LinedTextController::toggle(QStringView key) {
  const ui::TextSelection selection = value().selection;
  if (selection.start() < 0 || selection.end() < 0) return;
  if (!selection.isCollapsed()) {
    toggleAttr(selection, key);
    return;
  }
  const StyleSpan now = currentAttrs();
  if (key == u"b")
    apply([on = !now.b](StyleSpan& r) { r.b = on; });
  else if (key == u"i")
    apply([on = !now.i](StyleSpan& r) { r.i = on; });
  else
    apply([on = !now.u](StyleSpan& r) { r.u = on; });
}

void LinedTextController::setSize(const QString& key) {
  apply([size = key == u"s" ? std::optional<QString>() : std::optional<QString>(key)](StyleSpan& r) {
    r.sz = size;
  });
}

void LinedTextController::setFont(const QString& key) {
  apply([font = key == u"sans" ? std::optional<QString>() : std::optional<QString>(key)](StyleSpan& r) {
    r.ff = font;
  });
}

void LinedTextController::setTextColor(std::optional<QString> hex) {
  // An empty optional is assigned as it stands, which removes the colour.
  apply([hex = std::move(hex)](StyleSpan& r) { r.col = hex; });
}

void LinedTextController::setHighlight(std::optional<QString> hex) {
  apply([hex = std::move(hex)](StyleSpan& r) { r.hl = hex; });
}

void LinedTextController::heading(const QString& key) {
  const ui::TextSelection selection = value().selection;
  if (selection.start() < 0 || selection.end() < 0) return;
  const QString& all = text();
  const int n = int(all.size());
  // In "ab\ncd\nef" a caret at 4 gives a = 3 and b = 5, the line "cd" without its newline.
  int a = std::clamp(selection.start(), 0, n);
  while (a > 0 && all[a - 1] != u'\n') --a;
  const int from = std::clamp(selection.end(), 0, n);
  const qsizetype lineEnd = all.indexOf(u'\n', from);
  const int b = lineEnd < 0 ? n : int(lineEnd);
  // An empty line has no characters to carry a run, so the heading waits as a pending style.
  if (a >= b) {
    apply([key](StyleSpan& r) {
      r.sz = key;
      r.b = true;
    });
    return;
  }
  // Every character, newlines between lines included, must lie in a bold run of this size; one
  // exception makes the whole range a heading instead of clearing it.
  bool already = true;
  for (int at = a; at < b && already; ++at)
    already = std::any_of(spans.begin(), spans.end(),
                          [&](const StyleSpan& r) { return r.s <= at && at < r.e && r.sz == key && r.b; });
  restyle(a, b, [&](StyleSpan& r) {
    r.sz = already ? std::nullopt : std::optional<QString>(key);
    r.b = !already;
  });
}

void LinedTextController::clearAll() {
  const ui::TextSelection selection = value().selection;
  if (selection.start() >= 0 && !selection.isCollapsed()) {
    clearStyle(selection);
    return;
  }
  // A blank pending style overrides the surrounding run, so text typed next inside bold comes out
  // plain. Without a selection it waits at the end of the text.
  pendingStyle_ = StyleSpan();
  pendingAt_ = selection.start() >= 0 ? selection.base : int(text().size());
  notifyListeners();
}
