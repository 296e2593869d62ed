#include "screens/tasklist/cell_text_field.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "editor/text_entry.h"
#include "ui/text_editing.h"
#include "ui/theme.h"

namespace {

// An unfolded cell grows with its text without a limit a list would reach.
constexpr int kAllLines = 10000;

}  // namespace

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
  if (config_.expanded) {
    e.minLines = 2;
    e.maxLines = kAllLines;
  }
  e.acceptEdit = config_.acceptEdit;
  e.dismissOnTapOutside = true;
  if (config_.onEnter) {
    e.action = QStringLiteral("enter");
    e.onSubmitted = [this](const QString&) { config_.onEnter(); };
  }
  e.onChanged = [this](const QString& text) {
    if (config_.onChanged) config_.onChanged(text);
  };
  e.onFocusChanged = [this](bool focused) {
    focused_ = focused;
    syncRest();
    report(focused && config_.editable);
  };
  entry_ = new TextEntry(std::move(e), this);
  if (config_.atRest && config_.controller) {
    textWatch_ = config_.controller->listen([this] { syncRest(); });
    syncRest();
  }
}

std::optional<QString> CellTextField::restText() const {
  if (!config_.atRest || focused_ || !config_.controller || config_.controller->text().isEmpty())
    return std::nullopt;
  return config_.atRest(config_.controller->text());
}

void CellTextField::syncRest() {
  entry_->setVisible(!restText());
  update();
}

void CellTextField::paintEvent(QPaintEvent*) {
  const std::optional<QString> text = restText();
  if (!text) return;
  QPainter p(this);
  QFont f = p.font();
  f.setPixelSize(int(std::round(config_.fontSize)));
  if (config_.weight) f.setWeight(QFont::Weight(*config_.weight));
  p.setFont(f);
  QColor ink = ui::Theme::of(this).colors.onSurface;
  ink.setAlphaF(float(ink.alphaF() * std::clamp(config_.fade, 0.0, 1.0)));
  p.setPen(ink);
  p.drawText(rect(), int(config_.align | Qt::AlignVCenter),
             p.fontMetrics().elidedText(*text, Qt::ElideRight, width()));
}

void CellTextField::mousePressEvent(QMouseEvent* event) {
  if (!restText() || !config_.editable) return ui::View::mousePressEvent(event);
  // A click on the formatted amount puts the caret into the field, which shows the text as typed.
  focused_ = true;
  syncRest();
  entry_->editor()->focusField();
  event->accept();
}

CellTextField::~CellTextField() {
  // A field that goes away while it is edited ends its row's editing.
  if (reported_ && !handedOver_ && config_.onEditing) config_.onEditing(false);
}

void CellTextField::takeOver() {
  reported_ = config_.editable;
  entry_->editor()->focusField();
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
