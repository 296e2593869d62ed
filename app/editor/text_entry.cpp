#include "editor/text_entry.h"

#include <QPainter>
#include <cmath>

#include "ui/theme.h"

namespace text_entry {

Metrics metricsOf(const TextEntryStyle& style, double textScale) {
  Metrics m;
  m.size = style.size.value_or(14) * textScale;
  m.factor = style.lineHeight.value_or(1.35);
  if (m.size > 0 && std::round(m.size * m.factor) > 0) m.factor = std::round(m.size * m.factor) / m.size;
  return m;
}

double boxHeight(const Metrics& m, int minLines, int maxLines, std::optional<double> content) {
  const double line = m.line();
  if (maxLines <= 1) return line + 4;
  const double least = minLines * line + 4;
  return std::clamp(content.value_or(least), least, maxLines * line + 4);
}

}  // namespace text_entry

TextEntry::TextEntry(TextEntryConfig config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)), metrics_(text_entry::metricsOf(config_.style)) {
  handle_ = config_.handle ? config_.handle : std::make_shared<EditorHandle>();
  const bool single = config_.maxLines <= 1;
  TextEditorConfig e;
  e.controller = config_.controller;
  e.handle = handle_;
  e.placeholder = config_.hint;
  e.fontSize = metrics_.size;
  e.lineHeight = metrics_.factor;
  e.textColor = config_.style.color;
  e.fontWeight = config_.style.weight;
  e.textAlign = config_.textAlign;
  e.trailingPadding = single ? 0 : config_.trailingPadding;
  e.singleLine = single;
  e.growWithContent = !single;
  e.decimal = config_.decimal;
  e.formula = config_.formula;
  e.acceptEdit = config_.acceptEdit;
  e.sentenceCase = config_.sentenceCase;
  e.readOnly = config_.readOnly;
  e.tapToEdit = config_.tapToEdit;
  e.dismissOnTapOutside = config_.dismissOnTapOutside;
  e.dismissOnTouchOutside = config_.dismissOnTouchOutside;
  e.tapRegion = config_.tapRegion;
  e.keyboard = config_.keyboard;
  e.action = config_.action;
  e.autofocus = config_.autofocus;
  e.openTap = config_.openTap;
  e.onFocusChanged = config_.onFocusChanged;
  e.onSubmitted = config_.onSubmitted;
  e.onPointerDown = config_.onPointerDown;
  e.onFirstFrame = config_.onFirstFrame;
  if (config_.onChanged) {
    e.onChanged = [this] { config_.onChanged(config_.controller->text()); };
  }
  if (!single) e.onHeight = [this](double h) { onHeight(h); };
  editor_ = new TextEditor(std::move(e), this);
}

double TextEntry::boxHeight() const {
  return text_entry::boxHeight(metrics_, config_.minLines, config_.maxLines,
                               height_ ? height_ : config_.initialHeight);
}

QSize TextEntry::sizeHint() const { return {200, int(std::ceil(boxHeight() + (config_.underline ? 4 : 0)))}; }

void TextEntry::onHeight(double h) {
  const std::optional<double> c = height_ ? height_ : config_.initialHeight;
  if (c && std::abs(h - *c) <= 1) return;
  height_ = h;
  updateGeometry();
  requestLayout();
}

void TextEntry::layoutChildren() {
  const double box = boxHeight();
  const double nudge = config_.maxLines <= 1 ? text_editor::editorInkNudge(
                                                   config_.style.weight, metrics_.size, metrics_.factor, box)
                                             : 0;
  editor_->setGeometry(QRectF(0, nudge, width(), box).toRect());
}

void TextEntry::paintEvent(QPaintEvent*) {
  if (!config_.underline) return;
  QColor rule = ui::Theme::of(this).colors.onSurface;
  rule.setAlphaF(0.35f);
  QPainter(this).fillRect(QRectF(0, boxHeight() + 3, width(), 1), rule);
}
