#include "screens/tasklist/cell_text_field.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "editor/text_entry.h"
#include "screens/tasklist/cell_chevron.h"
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
    syncChevronFocus();
    syncRest();
    report(focused && config_.editable);
  };
  // A click on the chevron leaves the edit going.
  e.tapRegion = [this](QPointF global) {
    return chevron_ &&
           QRectF(chevron_->mapToGlobal(QPointF(0, 0)), QSizeF(chevron_->size())).contains(global);
  };
  entry_ = new TextEntry(std::move(e), this);
  if (config_.atRest && config_.controller) {
    textWatch_ = config_.controller->listen([this] { syncRest(); });
    syncRest();
  }
  if (config_.overflows) {
    if (config_.controller) chevronWatch_ = config_.controller->listen([this] { syncChevron(); });
    syncChevron();
  }
}

void CellTextField::syncChevronFocus() {
  // While the cell is edited a click on the chevron keeps the focus in the field: a widget that takes
  // no focus would hand the click's focus to the row's ancestors and end the edit.
  if (chevron_) chevron_->setFocusPolicy(focused_ ? Qt::ClickFocus : Qt::NoFocus);
}

void CellTextField::syncChevron() {
  const QString text = config_.controller ? config_.controller->text() : QString();
  const bool shows = config_.expanded || text.contains(u'\n') || (!text.isEmpty() && config_.overflows(text));
  if (shows == (chevron_ != nullptr)) return;
  if (shows) {
    chevron_ = new CellChevron(config_.expanded, config_.turnFrom, config_.chevronGlow, this);
    chevron_->onToggle = [this] {
      if (config_.onChevron) config_.onChevron();
    };
    chevron_->setFocusProxy(entry_->editor()->field());
    syncChevronFocus();
    chevron_->show();
  } else {
    delete std::exchange(chevron_, nullptr);
  }
  // The glow and the turn belong to the chevron shown when the cell was made.
  config_.turnFrom.reset();
  config_.chevronGlow = false;
  layoutChildren();
  if (auto* row = dynamic_cast<ui::View*>(parentWidget())) row->requestLayout();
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
  const int room = chevron_ ? std::max(0, width() - int(cell_chevron::kWidth)) : width();
  // Unfolded, the text and the chevron keep to the top; one line sits in the middle.
  const int top = config_.expanded ? 0 : (height() - h) / 2;
  entry_->setGeometry(0, top, room, h);
  if (!chevron_) return;
  const bool reach = !config_.expanded && !(config_.editLockedHere && config_.editLockedHere());
  const int left = reach ? int(cell_chevron::kLeftReach) : 0;
  const int chevronH =
      config_.expanded ? std::min(height(), int(std::ceil(text_entry::metricsOf({}).line())) + 8) : height();
  chevron_->setGeometry(room - left, 0, width() - room + left, chevronH);
  chevron_->raise();
}
