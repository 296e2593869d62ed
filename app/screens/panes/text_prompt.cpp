/*
 * Asks for one text in a popup card and hands the answer to a waiting coroutine. The constructor
 * makes either the one-line field or the area of several lines, and text(), the sizing and the
 * focus use whichever exists. The buttons close the card with the text, with an empty string
 * (delete) or with no value (cancel), and the two prompt functions turn a missing value into none.
 * sizeHint and layoutChildren share fieldTop and fieldHeight, so a change to the spacing has to be
 * made in both.
 */
#include "screens/panes/text_prompt.h"

#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <cmath>

#include "screens/panes/pane_popup.h"
#include "text/controllers/sentence_case_formatter.h"
#include "ui/controls.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

constexpr double kCaptionHeight = 18;
constexpr double kCaptionGap = 12;

QFont captionFont(const QWidget* context) {
  QFont font = ui::Theme::of(context).text.bodyMedium.font();
  font.setPixelSize(13);
  return font;
}

}  // namespace

// sentenceCase is not named here, so it keeps its default of true; a caller that wants it off has
// to pass the options.
TextPrompt::TextPrompt(QString title, QString label, const QString& initial, QString confirm)
    : TextPrompt(TextPromptOptions{.title = std::move(title),
                                   .hint = std::move(label),
                                   .initial = initial,
                                   .confirm = std::move(confirm),
                                   .caption = std::nullopt,
                                   .multiline = false,
                                   .deleteLabel = std::nullopt,
                                   .width = 320}) {}

// Exactly one of area_ and field_ is set from here on. The other methods test area_ and otherwise
// use field_ without a null check.
TextPrompt::TextPrompt(TextPromptOptions options) : options_(std::move(options)) {
  if (options_.multiline) {
    area_ = new ui::TextArea(this);
    area_->editor()->setPlaceholderText(options_.hint);
    area_->editor()->setPlainText(options_.initial);
    if (options_.sentenceCase) sentence_case::caseTyping(area_->editor());
  } else {
    field_ = new ui::TextField(options_.hint, this);
    field_->setText(options_.initial);
    if (options_.sentenceCase) sentence_case::caseTyping(field_->editor());
    // Connected for the one-line field alone: in the area Enter has to start a new line.
    QObject::connect(field_->editor(), &QLineEdit::returnPressed, this, [this] { close(text()); });
  }
  if (options_.deleteLabel) {
    delete_ = new ui::Button(ui::Button::Variant::Text, *options_.deleteLabel, {}, this);
    delete_->setForeground(ui::Theme::of(this).colors.error);
    // An empty string is still a valid answer, unlike the bare close() of Cancel, so callers can
    // tell deleting from cancelling. Confirming an emptied field gives the same answer as this
    // button.
    delete_->onPressed = [this] { close(QString()); };
  }
  save_ = new ui::Button(
      options_.multiline || options_.deleteLabel ? ui::Button::Variant::Filled : ui::Button::Variant::Text,
      options_.confirm, {}, this);
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  save_->onPressed = [this] { close(text()); };
  cancel_->onPressed = [this] { close(); };
}

void TextPrompt::showEvent(QShowEvent* event) {
  PopupCard::showEvent(event);
  if (area_)
    area_->editor()->setFocus(Qt::OtherFocusReason);
  else
    field_->editor()->setFocus(Qt::OtherFocusReason);
}

QString TextPrompt::text() const { return area_ ? area_->editor()->toPlainText() : field_->text(); }

// The title ends at 48 and 8 px follow, hence 56. A caption adds its 18 px and a 12 px gap, which
// puts the field at 86. paintEvent draws the title and caption at matching fixed positions.
double TextPrompt::fieldTop() const { return 56 + (options_.caption ? kCaptionHeight + kCaptionGap : 0); }

double TextPrompt::fieldHeight() const {
  if (!area_) return 48;
  // Room for three to six lines of the field's text.
  const double line = QFontMetricsF(area_->editor()->font()).lineSpacing();
  // With a line spacing of 20, one line of text still gets three (60 + 24 = 84 px), and ten lines
  // get six (144 px).
  const int lines = std::clamp(int(area_->editor()->document()->lineCount()), 3, 6);
  return std::ceil(line * lines + 24);
}

// Below the field come a 20 px gap, the button row and a 12 px margin. With no caption, a one-line
// field and a button 40 px high, that is 56 + 48 + 20 + 40 + 12 = 176.
QSize TextPrompt::sizeHint() const {
  const QSize save = save_->sizeHint();
  return {options_.width, int(fieldTop() + fieldHeight() + 20 + save.height() + 12)};
}

// The button row is built from the right edge leftwards: confirm, cancel, then delete if there is
// one. Each position derives from the button placed before it, so the order of these steps
// matters.
void TextPrompt::layoutChildren() {
  QWidget* editor = area_ ? static_cast<QWidget*>(area_) : field_;
  editor->setGeometry(QRectF(24, fieldTop(), width() - 48, fieldHeight()).toRect());
  const QSize save = save_->sizeHint(), cancel = cancel_->sizeHint();
  save_->setGeometry(width() - 16 - save.width(), height() - 12 - save.height(), save.width(), save.height());
  cancel_->setGeometry(save_->x() - 8 - cancel.width(), save_->y(), cancel.width(), cancel.height());
  if (delete_) {
    const QSize size = delete_->sizeHint();
    delete_->setGeometry(cancel_->x() - 8 - size.width(), save_->y(), size.width(), size.height());
  }
}

void TextPrompt::paintEvent(QPaintEvent* event) {
  PopupCard::paintEvent(event);
  QPainter painter(this);
  painter.setFont(ui::fontOf(this, 20, 600));
  painter.setPen(ui::Theme::of(this).colors.onSurface);
  painter.drawText(QRectF(24, 16, width() - 48, 32), Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(options_.title, Qt::ElideRight, width() - 48));
  if (!options_.caption) return;
  painter.setFont(captionFont(this));
  painter.setPen(ui::Theme::of(this).colors.onSurfaceVariant);
  painter.drawText(QRectF(24, 56, width() - 48, kCaptionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(*options_.caption, Qt::ElideRight, width() - 48));
}

namespace pane_popup {

namespace {

// Made outside the coroutine that shows it: GCC mishandles lambdas that copy a coroutine's parameters.
std::function<ui::PopupCard*()> promptCard(const TextPromptOptions& options) {
  // The lambda holds its own copy of the options, so it does not depend on the caller's object,
  // and each call makes a new card.
  return [options] { return new TextPrompt(options); };
}

}  // namespace

QCoro::Task<std::optional<QString>> promptText(QWidget* context, QString initial, QString label,
                                               QString title, QString confirm) {
  const auto card = promptCard(TextPromptOptions{.title = title,
                                                 .hint = label,
                                                 .initial = initial,
                                                 .confirm = confirm,
                                                 .caption = std::nullopt,
                                                 .multiline = false,
                                                 .deleteLabel = std::nullopt,
                                                 .width = 320});
  const QVariant answer = co_await pane_popup::show(context, card);
  // An invalid variant means the card closed without an answer; an empty string passes this test
  // and is returned as text.
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toString();
}

QCoro::Task<std::optional<QString>> promptTrimmed(QWidget* context, TextPromptOptions options) {
  const auto card = promptCard(options);
  const QVariant answer = co_await pane_popup::show(context, card);
  if (!answer.isValid()) co_return std::nullopt;
  // Trimming comes after the check for an answer, so a text of blanks alone comes back as an empty
  // string and not as none.
  co_return answer.toString().trimmed();
}

}  // namespace pane_popup
