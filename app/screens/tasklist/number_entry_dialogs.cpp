/*
 * Runs two modal cards that edit a number as text and return the result through a coroutine. The
 * show functions build a card, pass it to openCentred and wait for the value it is closed with.
 * Save and Enter close with the trimmed text and Cancel closes without a value, which the caller
 * receives as nullopt. The amount card also paints its total and value line afresh from the
 * field's text, so a change to the text or the format just needs a repaint.
 */
#include "screens/tasklist/number_entry_dialogs.h"

#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <cmath>

#include "base/uncaught.h"
#include "screens/tasklist/column_dialog_parts.h"
#include "tasks/amount_format.h"
#include "tasks/amount_formula.h"
#include "text/typing_rules.h"
#include "ui/controls.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace number_entry {

QString stepped(const QString& text, int delta) {
  bool ok = false;
  double value = text.trimmed().toDouble(&ok);
  // "inf" and "nan" parse successfully, hence the separate finite check; without it a nan would
  // pass through the clamp into the field.
  if (!ok || !std::isfinite(value)) value = 0;
  // The clamp comes after the addition, so "-5" goes to 0 with a step in either direction and
  // "9999" stays put on a step up.
  value = std::clamp(value + delta, 0.0, 9999.0);
  // This also removes binary noise: 1.1 - 1 gives 0.10000000000000009, which becomes 0.1 again.
  value = std::round(value * 1000) / 1000;  // std::round takes halves away from zero
  // The clamp above keeps the value well inside the range of the integer cast.
  if (value == std::floor(value)) return QString::number(qint64(value));
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

AmountFigures amountFigures(const AmountEntryAsk& ask, const AmountSpec& format, const QString& typed) {
  const std::optional<double> value = amount_formula::evalAmount(typed);
  // With a base the total follows the typing: base 100 and "10+1" give 111, and a text that does
  // not evaluate adds 0. Without a base the given total is shown unchanged.
  const double total = ask.base ? *ask.base + value.value_or(0) : ask.total;
  // A text that does not evaluate, such as a half-typed formula, is shown as typed instead of a
  // figure.
  return {amount_format::formatAmount(format.decimals, total),
          value ? amount_format::formatAmount(format.decimals, *value) : typed.trimmed()};
}

}  // namespace number_entry

namespace {

QLineEdit* bigField(QWidget* parent, const QWidget* themed) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(QStringLiteral("0"));
  field->setAlignment(Qt::AlignCenter);
  field->setFrame(false);
  ui::styleEditor(field, themed);
  // The font is read after styleEditor, so size and weight are set on top of the font the field
  // has by then.
  QFont f = field->font();
  f.setPixelSize(24);
  f.setWeight(QFont::Bold);
  field->setFont(f);
  return field;
}

}  // namespace

NumberDialog::NumberDialog(NumberAsk ask, QWidget* parent) : ui::PopupCard(parent), ask_(std::move(ask)) {
  title_ = new DialogText(ask_.title, 19, QFont::DemiBold, DialogText::Role::Plain, this);
  title_->setAlignment(Qt::AlignCenter);
  hint_ = new DialogText(ask_.hint, 13, QFont::Normal, DialogText::Role::Muted, this);
  hint_->setAlignment(Qt::AlignCenter);
  field_ = bigField(this, this);
  field_->setText(ask_.value);
  field_->setAccessibleName(ask_.title);
  // The field takes a signed decimal number only.
  QObject::connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited is emitted for the user's edits and not for setText, so neither the correction
    // below nor a step runs this again.
    const QString clean = typing_rules::sanitizeDecimal(text);
    // setText moves the cursor to the end and drops the undo history, so it is called just when a
    // character was really removed.
    if (clean != text) field_->setText(clean);
  });
  QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { close(field_->text().trimmed()); });
  lower_ = new ui::Button(ui::Button::Variant::Outlined, {}, QStringLiteral("−"), this);
  lower_->setToolTip(QStringLiteral("Lower"));
  lower_->setAccessibleName(QStringLiteral("Lower"));
  lower_->onPressed = [this] { _step(-1); };
  higher_ = new ui::Button(ui::Button::Variant::Outlined, {}, QStringLiteral("+"), this);
  higher_->setToolTip(QStringLiteral("Higher"));
  higher_->setAccessibleName(QStringLiteral("Higher"));
  higher_->onPressed = [this] { _step(+1); };
  // clear_ stays null when the dialog opens with no value, so its users have to check it first.
  if (!ask_.value.isEmpty()) {
    clear_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Clear"), {}, this);
    // An empty string is still a valid value, so the caller can tell a cleared number from a
    // cancelled dialog.
    clear_->onPressed = [this] { close(QString()); };
  }
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  cancel_->onPressed = [this] { close(); };
  save_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Save"), {}, this);
  save_->onPressed = [this] { close(field_->text().trimmed()); };
}

// The step starts from the text now in the field, saved or not.
void NumberDialog::_step(int delta) { field_->setText(number_entry::stepped(field_->text(), delta)); }

void NumberDialog::layoutChildren() {
  const int w = width();
  title_->setGeometry(20, 16, w - 40, 28);
  hint_->setGeometry(20, 46, w - 40, 20);
  const int cx = w / 2;
  // Field and step buttons are centred as a group with 12 px gaps: at width 340 they span 70–110,
  // 122–218 and 230–270.
  field_->setGeometry(cx - 48, 80, 96, 48);
  lower_->setGeometry(cx - 48 - 52, 84, 40, 40);
  higher_->setGeometry(cx + 48 + 12, 84, 40, 40);
  const int y = height() - 54;
  // The buttons run from the right edge in steps of 96, which is 88 wide plus a gap of 8: at width
  // 340 they start at 232, 136 and 40.
  save_->setGeometry(w - 20 - 88, y, 88, 36);
  cancel_->setGeometry(w - 20 - 88 - 96, y, 88, 36);
  if (clear_) clear_->setGeometry(w - 20 - 88 - 192, y, 88, 36);
}

// format_spec_ is copied from ask_, because the parameter has been moved from by then; ask_ must
// therefore stay declared before it.
AmountEntryDialog::AmountEntryDialog(AmountEntryAsk ask, QWidget* parent)
    : ui::PopupCard(parent), ask_(std::move(ask)), format_spec_(ask_.format) {
  field_ = bigField(this, this);
  field_->setText(ask_.text);
  field_->setAccessibleName(QStringLiteral("Amount"));
  QObject::connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Only the characters of a formula are taken.
    const QString clean = amount_formula::sanitizeFormula(text);
    if (clean != text) field_->setText(clean);
    update();
  });
  // textChanged also covers setText from code, which textEdited does not report, so the painted
  // figures keep up with it.
  QObject::connect(field_, &QLineEdit::textChanged, this, [this] { update(); });
  QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { close(field_->text().trimmed()); });
  format_ = new ui::Button(ui::Button::Variant::Outlined, {}, QStringLiteral("⚙"), this);
  format_->setToolTip(QStringLiteral("Format: name, symbol, decimals"));
  format_->setAccessibleName(QStringLiteral("Format: name, symbol, decimals"));
  format_->onPressed = [this] { uncaught::launch(askFormat()); };
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  cancel_->onPressed = [this] { close(); };
  save_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Save"), {}, this);
  save_->onPressed = [this] { close(field_->text().trimmed()); };
}

QCoro::Task<> AmountEntryDialog::askFormat() {
  if (!ask_.onFormat) co_return;
  // The coroutine holds its own share of the flag, so it can still read it after the dialog is
  // destroyed during the wait.
  const std::shared_ptr<bool> alive = alive_;
  auto format = ask_.onFormat();
  const std::optional<AmountSpec> spec = co_await format;
  // The flag is tested before any member is touched; no spec means the present format stays.
  if (!*alive || !spec) co_return;
  format_spec_ = *spec;
  update();
}

QString AmountEntryDialog::titleText() const {
  return format_spec_.name.isEmpty() ? QStringLiteral("Accounting") : format_spec_.name;
}

number_entry::AmountFigures AmountEntryDialog::figures() const {
  return number_entry::amountFigures(ask_, format_spec_, field_->text());
}

void AmountEntryDialog::layoutChildren() {
  const int w = width();
  // The 52 px left free hold the 44 px format button and a gap of 8.
  field_->setGeometry(20, 60, w - 40 - 52, 48);
  format_->setGeometry(w - 20 - 44, 64, 44, 40);
  const int y = height() - 54;
  save_->setGeometry(w - 20 - 88, y, 88, 36);
  cancel_->setGeometry(w - 20 - 88 - 96, y, 88, 36);
}

void AmountEntryDialog::paintEvent(QPaintEvent* event) {
  ui::PopupCard::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ui::Theme::of(this).colors;
  const number_entry::AmountFigures shown = figures();
  QFont f = ui::fontOf(this, 19, QFont::DemiBold);
  p.setFont(f);
  p.setPen(colors.onSurface);
  p.drawText(QRectF(20, 14, width() - 40, 32), Qt::AlignLeft | Qt::AlignVCenter, titleText());
  // One QFont is changed step by step through the painting, so this label keeps the title's weight
  // and reordering the blocks would alter their look.
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(colors.onSurfaceVariant);
  p.drawText(QRectF(20, 118, width() - 40, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("IN THE TASK ROW"));
  // The half-pixel offsets let the 1 px outline fall on whole pixels, so it stays sharp under
  // antialiasing.
  const QRectF box(20.5, 140.5, width() - 41, 88);
  p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.14), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 10, 10);
  f.setPixelSize(14);
  f.setWeight(QFont::Bold);
  p.setFont(f);
  const QString top = (format_spec_.symbol.isEmpty() ? QString() : format_spec_.symbol + u' ') + shown.total;
  p.setPen(colors.onSurface);
  p.drawText(QRectF(box.left() + 12, box.top(), box.width() - 24, 44), Qt::AlignRight | Qt::AlignVCenter,
             top);
  p.setPen(colors.primary);
  // Name and total share this band; the name is cut to half the box, 179 px at width 400, to leave
  // room for the total.
  p.drawText(QRectF(box.left() + 12, box.top(), box.width() / 2, 44), Qt::AlignLeft | Qt::AlignVCenter,
             p.fontMetrics().elidedText(format_spec_.name, Qt::ElideRight, int(box.width() / 2)));
  p.fillRect(QRectF(box.left(), box.top() + 44, box.width(), 1), ui::atOpacity(colors.onSurface, 0.1));
  f.setWeight(QFont::Normal);
  p.setFont(f);
  p.setPen(colors.onSurface);
  p.drawText(QRectF(box.left() + 12, box.top() + 44, box.width() - 24, 44), Qt::AlignRight | Qt::AlignVCenter,
             shown.value);
}

namespace number_entry {

namespace {
template <typename Dialog>
ui::RouteFuture openCentred(QWidget* context, Dialog* dialog) {
  ui::RouteFuture closed = ui::openModalCard(context, dialog);
  const QRect window = context->window()->rect();
  // Width and height are limited separately, leaving about 16 px on each side: in a window 360
  // wide the 400 px card becomes 328.
  const QSize size = dialog->sizeHint().boundedTo(window.size() - QSize(32, 32));
  dialog->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  dialog->field()->setFocus();
  return closed;
}
}  // namespace

QCoro::Task<std::optional<QString>> showNumberDialog(QWidget* context, NumberAsk ask) {
  const ui::RouteFuture closed = openCentred(context, new NumberDialog(std::move(ask)));
  // After the wait just the local future is used, so neither context nor the dialog has to outlive
  // it here.
  const QVariant value = co_await closed;
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

QCoro::Task<std::optional<QString>> showAmountEntry(QWidget* context, AmountEntryAsk ask) {
  const ui::RouteFuture closed = openCentred(context, new AmountEntryDialog(std::move(ask)));
  const QVariant value = co_await closed;
  if (!value.isValid()) co_return std::nullopt;
  // The text comes back as typed, so "10+1" is returned as the formula and not as 11.
  co_return value.toString();
}

}  // namespace number_entry
