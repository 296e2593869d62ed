#include "screens/tasklist/cell_text_field.h"

#include <algorithm>

#include "editor/text_entry.h"
#include "ui/theme.h"

CellTextField::CellTextField(CellTextFieldConfig config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)) {
  TextEntryConfig e;
  e.controller = config_.controller;
  e.hint = config_.editable ? config_.hint : QString();
  e.style.size = config_.fontSize;
  e.style.lineHeight = 1.35;
  e.style.weight = config_.weight;
  QColor ink = ui::Theme::of(this).colors.onSurface;
  ink.setAlphaF(float(ink.alphaF() * std::clamp(config_.fade, 0.0, 1.0)));
  e.style.color = ink;
  e.textAlign = config_.align;
  e.readOnly = !config_.editable;
  e.autofocus = config_.editable && config_.autofocus;
  e.sentenceCase = config_.sentenceCase;
  e.acceptEdit = config_.acceptEdit;
  e.dismissOnTapOutside = true;
  if (config_.onEnter) {
    e.action = QStringLiteral("enter");
    e.onSubmitted = [this](const QString&) { config_.onEnter(); };
  }
  e.onChanged = [this](const QString& text) {
    if (config_.onChanged) config_.onChanged(text);
  };
  e.onFocusChanged = [this](bool focused) { report(focused && config_.editable); };
  entry_ = new TextEntry(std::move(e), this);
}

CellTextField::~CellTextField() {
  // A field that goes away while it is edited ends its row's editing.
  if (reported_ && config_.onEditing) config_.onEditing(false);
}

void CellTextField::report(bool editing) {
  if (editing == reported_) return;
  reported_ = editing;
  if (config_.onEditing) config_.onEditing(editing);
}

QSize CellTextField::sizeHint() const { return entry_->sizeHint(); }

void CellTextField::layoutChildren() {
  const int h = std::min(height(), entry_->sizeHint().height());
  entry_->setGeometry(0, (height() - h) / 2, width(), h);
}
