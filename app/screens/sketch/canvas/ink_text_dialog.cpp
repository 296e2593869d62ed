/*
 * Builds a card with a scrolling body of field and chips above a fixed row of buttons, and carries
 * the user's choice out through the card's closing value. Each change of the text runs refit(),
 * which measures the content again and resizes or lays out the card. closeWith() packs the text
 * and the choice into a list of two, and choiceOf() unpacks it once the wait in
 * showInkTextDialog() is over.
 */
#include "screens/sketch/canvas/ink_text_dialog.h"

#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtWidgets/QPlainTextEdit>
#include <algorithm>
#include <cmath>

#include "ui/controls.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

constexpr int kInkDialogPad = 24;
constexpr int kInkDialogTitleHeight = 32;
constexpr int kTitleGap = 12;
constexpr int kChipsGap = 10;
constexpr int kChipSpacing = 6;
constexpr int kButtonsGap = 20;
constexpr int kMaxLines = 6;
const QString kInkDialogTitle = QStringLiteral("Handwriting to text");

}  // namespace

InkTextDialog::InkTextDialog(QStringList candidates, QWidget* parent)
    : ui::PopupCard(parent),
      scroll_(new ui::ScrollView(ui::ScrollAxis::Vertical, this)),
      cancel_(new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this)),
      copy_(new ui::Button(ui::Button::Variant::Text, QStringLiteral("Copy text"), {}, this)),
      replace_(new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Replace ink"), {}, this)) {
  // Makes sure that first() below has something to return.
  if (candidates.isEmpty()) candidates.append(QString());
  body_ = new QWidget;
  // The hand selects text in the field; only a finger drags the content.
  scroll_->setDragDevices({ui::PointerDevice::Touch});
  field_ = new ui::TextArea(body_);
  QPlainTextEdit* editor = field_->editor();
  editor->setPlainText(candidates.first());
  editor->setAccessibleName(kInkDialogTitle);
  editor->moveCursor(QTextCursor::End);
  // Connected after the first text is set, so filling the field does not refit a dialog still
  // being built. Later typing and chip taps do come through here.
  QObject::connect(editor, &QPlainTextEdit::textChanged, this, [this] { refit(); });
  // The first candidate is already in the field, so the chips start with the second. With eight
  // candidates, numbers 1 to 5 become chips and the last two are left out.
  for (qsizetype i = 1; i < candidates.size() && chips_.size() < kMaxChips; ++i) {
    auto* chip = new ui::Chip(candidates[i], body_);
    const QString reading = candidates[i];
    chip->onChanged = [this, chip, reading](bool) {
      // The chip serves as a button, so its selection is taken back at once. Its reading replaces
      // whatever the field holds, including the user's own edits.
      chip->setSelected(false);
      field_->editor()->setPlainText(reading);
      field_->editor()->moveCursor(QTextCursor::End);
    };
    chips_.append(chip);
  }
  scroll_->setContent(body_);
  cancel_->onPressed = [this] { close(); };
  copy_->onPressed = [this] { closeWith(false); };
  replace_->onPressed = [this] { closeWith(true); };
  setFocusProxy(field_);
}

QString InkTextDialog::text() const { return field_->editor()->toPlainText(); }

void InkTextDialog::refit() {
  const QWidget* top = window();
  // Without a host window there is no area to centre in, so only the children are laid out.
  if (!top || top == this) {
    layoutChildren();
    return;
  }
  const QRect area = top->rect();
  // Leaves 16 px free on each side of the card: in an 800 by 600 window it gets at most 768 by
  // 568.
  const QSize size = sizeHint().boundedTo(area.size() - QSize(32, 32));
  const QRect place(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
  // Setting the same geometry again would bring no resize, yet the content may have changed, so
  // the children are laid out directly.
  if (place == geometry())
    layoutChildren();
  else
    setGeometry(place);
}

void InkTextDialog::closeWith(bool replace) { close(QVariantList{text(), replace}); }

// Cancel closes without a value, which ends up here as no choice, as does anything else that is
// not a list of two.
std::optional<InkTextChoice> InkTextDialog::choiceOf(const QVariant& value) {
  const QVariantList pair = value.toList();
  if (!value.isValid() || pair.size() != 2) return std::nullopt;
  return InkTextChoice{pair[0].toString(), pair[1].toBool()};
}

int InkTextDialog::fieldHeight() const {
  const QPlainTextEdit* editor = field_->editor();
  // The plain-text layout measures the document in lines, wrapped lines included.
  const int lines = std::clamp(int(std::ceil(editor->document()->size().height())), 1, kMaxLines);
  const QMarginsF pad = ui::Theme::of(this).input.areaPadding;
  const double line = QFontMetricsF(editor->font()).lineSpacing();
  // With a line spacing of 20, paddings of 8 and a document margin of 4, three lines come to 60 +
  // 16 + 8 + 2 = 86 px.
  return int(
      std::ceil(lines * line + pad.top() + pad.bottom() + 2 * editor->document()->documentMargin() + 2));
}

// One loop both measures for sizeHint() and places for layoutChildren(), so the two follow the
// same wrapping rule. Across 360 px, chips of 150, 120 and 100 px start at 0 and 156, and the
// third would reach 282 + 100 = 382, so it opens a new row.
int InkTextDialog::chipRows(int top, int width, bool place) const {
  int x = 0;
  int y = top;
  int rowHeight = 0;
  for (ui::Chip* chip : std::as_const(chips_)) {
    const QSize size = chip->sizeHint().boundedTo(QSize(width, 1000));
    // The test for x > 0 keeps the first chip of a row where it is, however wide, so no empty row
    // arises.
    if (x > 0 && x + size.width() > width) {
      x = 0;
      y += rowHeight + kChipSpacing;
      rowHeight = 0;
    }
    if (place) chip->setGeometry(x, y, size.width(), size.height());
    x += size.width() + kChipSpacing;
    rowHeight = std::max(rowHeight, size.height());
  }
  return y + rowHeight;
}

QSize InkTextDialog::sizeHint() const {
  int body = fieldHeight();
  if (!chips_.isEmpty()) body = chipRows(body + kChipsGap, kContentWidth, false);
  const int buttons = replace_->sizeHint().height();
  return {kContentWidth + 2 * kInkDialogPad,
          kInkDialogPad + kInkDialogTitleHeight + kTitleGap + body + kButtonsGap + buttons + kInkDialogPad};
}

void InkTextDialog::layoutChildren() {
  // The actual width is used rather than kContentWidth, because refit() may have narrowed the card
  // to the window.
  const int width = std::max(1, this->width() - 2 * kInkDialogPad);
  const int field = fieldHeight();
  field_->setGeometry(0, 0, width, field);
  const int bodyHeight = chips_.isEmpty() ? field : chipRows(field + kChipsGap, width, true);
  body_->resize(width, bodyHeight);
  const QSize replaceSize = replace_->sizeHint();
  const QSize copySize = copy_->sizeHint();
  const QSize cancelSize = cancel_->sizeHint();
  // The buttons are pinned to the bottom edge and placed from right to left, so they stay in view
  // when the card is cut to the window's height.
  const int buttonsTop = height() - kInkDialogPad - replaceSize.height();
  replace_->setGeometry(this->width() - kInkDialogPad - replaceSize.width(), buttonsTop, replaceSize.width(),
                        replaceSize.height());
  copy_->setGeometry(replace_->x() - 8 - copySize.width(), buttonsTop, copySize.width(), copySize.height());
  cancel_->setGeometry(copy_->x() - 8 - cancelSize.width(), buttonsTop, cancelSize.width(),
                       cancelSize.height());
  const int top = kInkDialogPad + kInkDialogTitleHeight + kTitleGap;
  // The scroll view takes what is left between title and buttons. When that is less than the
  // body's height the body scrolls, and the floor of 0 covers a card too low for both.
  scroll_->setGeometry(kInkDialogPad, top, width, std::max(0, buttonsTop - kButtonsGap - top));
}

void InkTextDialog::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  p.setPen(theme.colors.onSurface);
  p.setFont(theme.text.titleLarge.font());
  p.drawText(QRectF(kInkDialogPad, kInkDialogPad, width() - 2 * kInkDialogPad, kInkDialogTitleHeight),
             Qt::AlignLeft | Qt::AlignVCenter, kInkDialogTitle);
}

namespace ink_text_dialog {

QCoro::Task<std::optional<InkTextChoice>> showInkTextDialog(QWidget* context, QStringList candidates) {
  if (!context) co_return std::nullopt;
  auto* dialog = new InkTextDialog(std::move(candidates));
  const ui::RouteFuture closed = ui::openModalCard(context, dialog);
  // This has to follow the opening, since refit() needs the host window that the card then belongs
  // to.
  dialog->refit();
  dialog->field()->setFocus();
  // From here on only the closing value is used and the dialog pointer is left alone, as the
  // dialog is already closed.
  const QVariant value = co_await closed;
  co_return InkTextDialog::choiceOf(value);
}

}  // namespace ink_text_dialog
