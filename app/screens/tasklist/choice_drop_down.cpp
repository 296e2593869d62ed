/*
 * Opens a popup list of a column's values under a cell and hands the choice back to a waiting
 * coroutine. show() builds the options, gives them to a card that makes one row for each, and
 * suspends until the card closes; a pressed row closes it with its own value. Keyboard focus is
 * the only record of the row the keys are on: showEvent places it, keyPressEvent moves it and the
 * rows paint it. Measuring and layout use the same row height and padding constants.
 */
#include "screens/tasklist/choice_drop_down.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "kit/suggestion_panel.h"
#include "screens/tasklist/model/field_editors.h"
#include "ui/theme.h"

namespace choice_drop_down {

QList<Option> optionsFor(const QString& key, const QString& value) {
  QList<Option> out = {{QString(), QStringLiteral("—")}};
  // An empty value counts as known because the "—" entry already stands for it.
  bool known = value.isEmpty();
  for (const ChoiceTileSpec& spec : FieldEditors::choiceValues(key)) {
    out.push_back({spec.value, spec.label});
    known = known || spec.value == value;
  }
  // With column values A and B and a stored X, the list becomes "—", X, A, B.
  if (!known) out.insert(1, {value, value});
  return out;
}

}  // namespace choice_drop_down

namespace {

// Used both to measure in sizeHint and to draw in the rows; different fonts there would cut labels
// that were given enough room.
QFont labelFont(const QWidget* widget) {
  QFont font = ui::fontOf(widget, 15);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  return font;
}

}  // namespace

ChoiceOptionRow::ChoiceOptionRow(choice_drop_down::Option option, QWidget* parent)
    : ui::Pressable(parent), option_(std::move(option)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Reads the member, since the parameter has been moved from by now.
  setAccessibleName(option_.label);
}

void ChoiceOptionRow::focusInEvent(QFocusEvent* event) {
  ui::Pressable::focusInEvent(event);
  // Focus is part of what paintEvent draws, so gaining or losing it needs a repaint.
  update();
}

void ChoiceOptionRow::focusOutEvent(QFocusEvent* event) {
  ui::Pressable::focusOutEvent(event);
  update();
}

void ChoiceOptionRow::paintEvent(QPaintEvent*) {
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The keys' place and the pointer's show as a layer of onSurface.
  const double layer = (hasFocus() ? 0.08 : 0) + 0.06 * stateLayer();
  // A focused row with a stateLayer of 1 gets 0.08 + 0.06 = 0.14.
  if (layer > 0) p.fillRect(rect(), ui::withOpacity(colors.onSurface, layer));
  p.setFont(labelFont(this));
  p.setPen(option_.value.isEmpty() ? ui::withOpacity(colors.onSurface, 0.4) : colors.onSurface);
  const QRectF text = QRectF(rect()).adjusted(ChoiceDropDown::kPadX, 0, -ChoiceDropDown::kPadX, 0);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(option_.label, Qt::ElideRight, int(text.width())));
}

ChoiceDropDown::ChoiceDropDown(QList<choice_drop_down::Option> options, const QString& current, int minWidth)
    : ui::PopupCard(nullptr, &ui::Theme::popupMenu), current_(current), minWidth_(minWidth) {
  for (const choice_drop_down::Option& option : options) {
    auto* row = new ChoiceOptionRow(option, this);
    // The value is copied into the handler, which runs long after the loop's reference has ended.
    row->onPressed = [this, value = option.value] { close(value); };
    rows_.push_back(row);
  }
}

ChoiceOptionRow* ChoiceDropDown::row(const QString& value) const {
  const auto found =
      std::ranges::find_if(rows_, [&](const ChoiceOptionRow* r) { return r->option().value == value; });
  return found == rows_.end() ? nullptr : *found;
}

// As wide as the cell, or as the widest label needs.
QSize ChoiceDropDown::sizeHint() const {
  const QFontMetricsF metrics(labelFont(this));
  double w = minWidth_;
  for (const ChoiceOptionRow* r : rows_)
    w = std::max(w, std::ceil(metrics.horizontalAdvance(r->option().label)) + 2 * kPadX);
  // A widest label of 120.3 px needs 121 + 32 = 153 px, which wins over a 140 px cell; five rows
  // are 5 × 36 + 12 = 192 px high.
  return {int(std::ceil(w)), int(std::ceil(rows_.size() * kRowHeight + 2 * kPadY))};
}

void ChoiceDropDown::layoutChildren() {
  for (size_t i = 0; i < rows_.size(); ++i)
    rows_[i]->setGeometry(QRectF(0, kPadY + double(i) * kRowHeight, width(), kRowHeight).toRect());
}

void ChoiceDropDown::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Inset by half a pixel so that the 1 px outline lies wholly inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  p.fillPath(shape, SuggestionPanel::surfaceOf(theme.colors, theme.dark));
  p.strokePath(shape, QPen(theme.colors.outlineVariant, 1));
}

void ChoiceDropDown::showEvent(QShowEvent* event) {
  ui::PopupCard::showEvent(event);
  // Without rows, front() below would be undefined.
  if (rows_.empty()) return;
  ChoiceOptionRow* now = row(current_);
  (now ? now : rows_.front())->setFocus(Qt::OtherFocusReason);
}

void ChoiceDropDown::keyPressEvent(QKeyEvent* event) {
  if (ui::focusRowAfterKey(rows_, focusWidget(), event->key()))
    event->accept();
  else
    ui::PopupCard::keyPressEvent(event);
}

namespace choice_drop_down {

// Key and value are taken by value, so the coroutine holds its own copies while suspended.
QCoro::Task<std::optional<QString>> show(QWidget* cell, QString key, QString value) {
  auto* card = new ChoiceDropDown(optionsFor(key, value), value, cell->width());
  const ui::RouteFuture closed = ui::showBelow(cell, card);
  const QVariant chosen = co_await closed;
  // An invalid result means closed without a choice; choosing "—" gives a valid, empty text, which
  // must stay distinct because it clears the value.
  if (!chosen.isValid()) co_return std::nullopt;
  co_return chosen.toString();
}

}  // namespace choice_drop_down
