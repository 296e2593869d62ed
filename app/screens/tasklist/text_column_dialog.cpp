/*
 * Asks for the name of a new text or count column in a modal card and hands it back through a
 * coroutine. Both the display and the submit path go through checkTextColumnName: each edit runs
 * rebuild(), which shows its verdict, and _submit() runs it again before closing. The value given
 * to close() travels through the route's future to showTextColumnDialog, which turns it into an
 * optional name. Cancel closes without a value, which becomes nullopt.
 */
#include "screens/tasklist/text_column_dialog.h"

#include <QLineEdit>

#include "screens/tasklist/column_dialog_parts.h"
#include "screens/tasklist/column_dialogs_model.h"
#include "ui/controls.h"
#include "ui/text_field.h"

namespace {
// The side margin of the contents. The 44 that sizeHint() adds to kContentWidth is two of these,
// so the two must change together.
constexpr int kDialogPad = 22;
}

TextColumnDialog::TextColumnDialog(bool isCount, ColumnNames existing, QWidget* parent)
    : ui::PopupCard(parent), isCount_(isCount), existing_(std::move(existing)) {
  const QString kind = isCount_ ? QStringLiteral("count") : QStringLiteral("text");
  title_ = new ColumnDialogTitle(
      column_dialogs::kindGlyph(column_dialogs::colKindIcon({}, kind)),
      isCount_ ? QStringLiteral("New count column") : QStringLiteral("New text column"), this);
  description_ = new DialogText(
      isCount_ ? QStringLiteral("A number for each task: a quantity, a score, pages… Decimals are fine. No "
                                "symbol, no total.")
               : QStringLiteral("Free-form text for anything: an owner, a phone number, a link, a note."),
      13, QFont::Normal, DialogText::Role::Muted, this);
  description_->setWrap(true);
  label_ = new DialogText(isCount_ ? QStringLiteral("Name (optional)") : QStringLiteral("Name"), 12,
                          QFont::Bold, DialogText::Role::Muted, this);
  name_ = new QLineEdit(this);
  name_->setPlaceholderText(isCount_ ? QStringLiteral("Count") : QStringLiteral("e.g. Owner"));
  name_->setFrame(false);
  name_->setAccessibleName(QStringLiteral("Name"));
  ui::styleEditor(name_, this);
  QObject::connect(name_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  QObject::connect(name_, &QLineEdit::returnPressed, this, [this] { _submit(); });
  status_ = new DialogText({}, 12, QFont::Normal, DialogText::Role::Muted, this);
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  cancel_->onPressed = [this] { close(); };
  submit_ = new ui::Button(ui::Button::Variant::Filled, QString(), {}, this);
  submit_->onPressed = [this] { _submit(); };
  name_->setFocus();
  // The submit button was made without a label and textChanged has not fired yet, so this first
  // run sets its text, its enabled state and the status line.
  rebuild();
}

QString TextColumnDialog::statusText() const { return status_->text(); }

void TextColumnDialog::rebuild() {
  const column_dialogs::NameCheck check =
      column_dialogs::checkTextColumnName(name_->text(), isCount_, existing_);
  status_->setText(check.status);
  status_->setRole(check.statusIsError ? DialogText::Role::Error : DialogText::Role::Muted);
  submit_->setText(check.button);
  submit_->setEnabled(check.allowed);
}

void TextColumnDialog::_submit() {
  // Return in the field comes here directly, even while the submit button is disabled, so the name
  // has to be checked again.
  if (!column_dialogs::checkTextColumnName(name_->text(), isCount_, existing_).allowed) return;
  close(name_->text().trimmed());
}

void TextColumnDialog::layoutChildren() {
  const int w = kContentWidth;
  title_->setGeometry(kDialogPad, 16, w, 36);
  description_->setGeometry(kDialogPad, 62, w, 40);
  label_->setGeometry(kDialogPad, 110, w, 18);
  name_->setGeometry(kDialogPad, 130, w, 32);
  status_->setGeometry(kDialogPad, 166, w, 18);
  const int y = height() - 54;
  // The buttons are placed from the right edge: at the hinted width of 404, submit covers 242 to
  // 382 and cancel 142 to 234, leaving a gap of 8.
  submit_->setGeometry(width() - kDialogPad - 140, y, 140, 36);
  cancel_->setGeometry(width() - kDialogPad - 240, y, 92, 36);
}

namespace column_dialogs {

QCoro::Task<std::optional<QString>> showTextColumnDialog(QWidget* context, bool isCount,
                                                         ColumnNames existing) {
  auto* dialog = new TextColumnDialog(isCount, std::move(existing));
  const ui::RouteFuture closed = ui::openModalCard(context, dialog);
  const QRect window = context->window()->rect();
  const QSize size = dialog->sizeHint().boundedTo(window.size() - QSize(32, 32));
  dialog->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  dialog->nameField()->setFocus();
  // The context is used only before this wait.
  const QVariant value = co_await closed;
  // Validity, not emptiness, tells a cancel from a submit: an empty count column name is still a
  // valid value.
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

}  // namespace column_dialogs
