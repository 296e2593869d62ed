#include "screens/tasklist/cell_text_field.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/text_entry.h"
#include "kit/suggestion_panel.h"
#include "screens/tasklist/cell_chevron.h"
#include "ui/overlay.h"
#include "ui/text_editing.h"
#include "ui/theme.h"

namespace {

// An unfolded cell grows with its text without a limit a list would reach.
constexpr int kAllLines = 10000;

}  // namespace

CellTextField::CellTextField(CellTextFieldConfig config, QWidget* parent)
    : ui::View(parent), config_(std::move(config)) {
  bind();
}

void CellTextField::rebind(CellTextFieldConfig config) {
  release();
  config_ = std::move(config);
  bind();
  update();
}

void CellTextField::release() {
  removeSuggestNow();
  suggestWatch_.cancel();
  accepted_.reset();
  pictureWatch_.cancel();
  textWatch_.cancel();
  chevronWatch_.cancel();
  delete std::exchange(chevron_, nullptr);
  if (picture_) picture_->unbind();
  config_ = {};
  selecting_ = reported_ = focused_ = handedOver_ = false;
}

void CellTextField::bind() {
  // An unfolded cell grows with its wrapped lines, which its editor measures; a cell that takes the
  // focus as it is shown needs its editor at once.
  if (config_.expanded || (config_.editable && config_.autofocus)) {
    makeEntry();
  } else {
    if (picture_)
      picture_->rebind(entryConfig());
    else
      picture_ = std::make_unique<TextEntryPicture>(entryConfig());
    if (config_.controller)
      pictureWatch_ = config_.controller->listen([this] {
        if (picture_) picture_->invalidate();
        update();
      });
    // The focus reaches the cell as it would its field, which the cell then makes (focusInEvent).
    setFocusPolicy(config_.editable ? Qt::StrongFocus : Qt::ClickFocus);
    if (config_.editable)
      setCursor(Qt::IBeamCursor);
    else
      unsetCursor();
  }
  if (config_.atRest && config_.controller) {
    textWatch_ = config_.controller->listen([this] { syncRest(); });
    syncRest();
  }
  if (config_.overflows) {
    if (config_.controller) chevronWatch_ = config_.controller->listen([this] { syncChevron(); });
    syncChevron();
  }
  if (config_.suggest && config_.controller)
    suggestWatch_ = config_.controller->listen([this] { syncSuggest(); });
}

TextEntryConfig CellTextField::entryConfig() {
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
  e.filterEdit = config_.filterEdit;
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
    syncSuggest();
  };
  // A click on the chevron or on a suggestion leaves the edit going.
  e.tapRegion = [this](QPointF global) {
    const auto within = [global](const QWidget* w) {
      return w && w->isVisible() && QRectF(w->mapToGlobal(QPointF(0, 0)), QSizeF(w->size())).contains(global);
    };
    return within(chevron_) || within(suggestionPanel());
  };
  return e;
}

TextEntry* CellTextField::makeEntry() {
  if (entry_) return entry_;
  picture_.reset();
  pictureWatch_.cancel();
  entry_ = new TextEntry(entryConfig(), this);
  QTextEdit* field = entry_->editor()->field();
  // The field takes the cell's place among the focus stops.
  setFocusPolicy(Qt::NoFocus);
  unsetCursor();
  setFocusProxy(field);
  QWidget::setTabOrder(this, field);
  if (chevron_) chevron_->setFocusProxy(field);
  layoutChildren();
  syncRest();
  return entry_;
}

QRect CellTextField::entryBox() const {
  const int h = std::min(height(), entryHeight());
  const int room = chevron_ ? std::max(0, width() - int(cell_chevron::kWidth)) : width();
  // Unfolded, the text and the chevron keep to the top; one line sits in the middle.
  const int top = config_.expanded ? 0 : (height() - h) / 2;
  return {0, top, room, h};
}

int CellTextField::entryHeight() const {
  if (entry_) return entry_->sizeHint().height();
  TextEntryStyle style;
  style.size = config_.fontSize;
  style.lineHeight = 1.35;
  return int(std::ceil(text_entry::boxHeight(text_entry::metricsOf(style), 1, 1, std::nullopt)));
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
    if (entry_) chevron_->setFocusProxy(entry_->editor()->field());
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
  if (entry_) entry_->setVisible(!restText());
  update();
}

void CellTextField::paintEvent(QPaintEvent*) {
  const std::optional<QString> text = restText();
  if (!text) {
    if (!entry_ && picture_) {
      QPainter p(this);
      picture_->paint(p, entryBox(), this);
    }
    return;
  }
  QPainter p(this);
  QFont f = ui::fontOf(this, int(std::round(config_.fontSize)));
  if (config_.weight) f.setWeight(QFont::Weight(*config_.weight));
  p.setFont(f);
  QColor ink = ui::Theme::of(this).colors.onSurface;
  ink.setAlphaF(float(ink.alphaF() * std::clamp(config_.fade, 0.0, 1.0)));
  p.setPen(ink);
  p.drawText(rect(), int(config_.align | Qt::AlignVCenter),
             p.fontMetrics().elidedText(*text, Qt::ElideRight, width()));
}

void CellTextField::mousePressEvent(QMouseEvent* event) {
  // A press that reaches the cell itself found no field under it: the cell was drawn at rest, or
  // showed its formatted amount.
  if (event->button() != Qt::LeftButton || !entryBox().contains(event->position().toPoint()))
    return ui::View::mousePressEvent(event);
  makeEntry();
  if (config_.editable && restText()) {
    // A click on the formatted amount puts the caret into the field, which shows the text as typed.
    focused_ = true;
    syncRest();
    entry_->editor()->focusField();
    event->accept();
    return;
  }
  entry_->editor()->focusField();
  caretTo(event->position(), event->modifiers() & Qt::ShiftModifier);
  selecting_ = true;
  event->accept();
}

void CellTextField::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !entry_ || !(event->buttons() & Qt::LeftButton)) return ui::View::mouseMoveEvent(event);
  caretTo(event->position(), true);
  event->accept();
}

void CellTextField::mouseReleaseEvent(QMouseEvent* event) {
  if (!std::exchange(selecting_, false)) return ui::View::mouseReleaseEvent(event);
  event->accept();
}

void CellTextField::caretTo(QPointF at, bool select) {
  QTextEdit* field = entry_->editor()->field();
  QTextCursor cursor = field->textCursor();
  const int to = field->cursorForPosition(field->viewport()->mapFrom(this, at.toPoint())).position();
  cursor.setPosition(to, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
  field->setTextCursor(cursor);
}

void CellTextField::enterByKeys(bool back) {
  QTextEdit* field = makeEntry()->editor()->field();
  field->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  field->selectAll();
}

void CellTextField::focusInEvent(QFocusEvent* event) {
  // The keyboard reached the cell at rest: its field takes the focus over.
  makeEntry()->editor()->field()->setFocus(event->reason());
}

void CellTextField::contextMenuEvent(QContextMenuEvent* event) {
  if (!entryBox().contains(event->pos())) return ui::View::contextMenuEvent(event);
  makeEntry();
  QWidget* viewport = entry_->editor()->field()->viewport();
  QContextMenuEvent forwarded(event->reason(), viewport->mapFrom(this, event->pos()), event->globalPos(),
                              event->modifiers());
  QCoreApplication::sendEvent(viewport, &forwarded);
}

SuggestionPanel* CellTextField::suggestionPanel() const {
  const auto entry = suggestEntry_.lock();
  return entry ? static_cast<SuggestionPanel*>(entry->widget()) : nullptr;
}

bool CellTextField::suggestionKey(const QKeyEvent& key) {
  SuggestionPanel* panel = suggestionPanel();
  if (!panel || !panel->isVisible() || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return false;
  switch (key.key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
      panel->stepHighlight(key.key() == Qt::Key_Down ? 1 : -1);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (const std::optional<QString> value = panel->highlightedValue()) {
        acceptSuggestion(*value);
        return true;
      }
      return false;
    case Qt::Key_Escape:
      removeSuggestNow();
      return true;
    default:
      return false;
  }
}

void CellTextField::syncSuggest() {
  const bool active = config_.suggest && config_.controller && config_.editable && focused_;
  if (!active) {
    // The panel stays a moment, so that a click on it still lands after the field lost its focus.
    if (!suggestEntry_.expired() && !suggestCloseTimer_) {
      suggestCloseTimer_ = std::make_unique<Timer>([this] { removeSuggestNow(); });
      suggestCloseTimer_->start(kSuggestCloseMs);
    }
    return;
  }
  suggestCloseTimer_.reset();
  const QString text = config_.controller->text();
  if (accepted_ && text == *accepted_) {
    removeSuggestNow();
    return;
  }
  accepted_.reset();
  const QStringList offered = config_.suggest(text);
  if (offered.isEmpty()) {
    removeSuggestNow();
    return;
  }
  std::vector<SuggestionItem> items;
  for (const QString& s : offered) items.push_back({s, s, std::nullopt, std::nullopt});
  const double least = width() > 0 ? width() : 200;
  auto* panel = new SuggestionPanel(std::move(items), text, least, 320);
  panel->setFocusPolicy(Qt::NoFocus);
  QPointer<CellTextField> self(this);
  panel->onChoose = [self](const QString& value) {
    // The panel goes away in the pick: leave its click first.
    QMetaObject::invokeMethod(
        self.data(),
        [self, value] {
          if (self) self->acceptSuggestion(value);
        },
        Qt::QueuedConnection);
  };
  if (const auto open = suggestEntry_.lock()) open->remove();
  suggestEntry_ = ui::Overlay::of(this).insert(panel);
  placeSuggest();
}

// Under the cell, 4 below it; hidden while the cell is not shown.
void CellTextField::placeSuggest() {
  SuggestionPanel* panel = suggestionPanel();
  if (!panel) return;
  if (!isVisible()) {
    panel->hide();
    return;
  }
  const QPoint at = mapTo(window(), QPoint(0, height() + 4));
  panel->setGeometry(QRect(at, panel->sizeHint()));
  panel->show();
  panel->raise();
}

void CellTextField::removeSuggestNow() {
  // A timer may be destroyed from inside its own callback.
  suggestCloseTimer_.reset();
  if (const auto entry = suggestEntry_.lock()) entry->remove();
  suggestEntry_.reset();
}

void CellTextField::acceptSuggestion(const QString& text) {
  accepted_ = text;
  removeSuggestNow();
  if (config_.controller) {
    ui::TextEditingValue value;
    value.text = text;
    value.selection = ui::TextSelection::collapsed(int(text.size()));
    config_.controller->setValue(value);
  }
  if (config_.onChanged) config_.onChanged(text);
}

CellTextField::~CellTextField() {
  removeSuggestNow();
  // Through its proxy the cell would count as focused, and the widget's own ending would take the focus
  // from the field while the cell is half gone; the field ends with its focus as a child.
  setFocusProxy(nullptr);
  // A field that goes away while it is edited ends its row's editing.
  if (reported_ && !handedOver_ && config_.onEditing) config_.onEditing(false);
}

void CellTextField::takeOver() {
  reported_ = config_.editable;
  makeEntry()->editor()->focusField();
}

void CellTextField::report(bool editing) {
  if (editing == reported_) return;
  reported_ = editing;
  if (config_.onEditing) config_.onEditing(editing);
}

QSize CellTextField::sizeHint() const { return {200, entryHeight()}; }

void CellTextField::layoutChildren() {
  placeSuggest();
  const QRect box = entryBox();
  if (entry_) entry_->setGeometry(box);
  if (!chevron_) return;
  const int room = box.width();
  const bool reach = !config_.expanded && !(config_.editLockedHere && config_.editLockedHere());
  const int left = reach ? int(cell_chevron::kLeftReach) : 0;
  const int chevronH =
      config_.expanded ? std::min(height(), int(std::ceil(text_entry::metricsOf({}).line())) + 8) : height();
  chevron_->setGeometry(room - left, 0, width() - room + left, chevronH);
  chevron_->raise();
}
