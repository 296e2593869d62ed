/*
 * Asks for a prompt and, if wanted, a number of cards, and hands both to a waiting coroutine.
 * showAiPromptDialog() pushes a route whose builder makes the dialog and wraps it with framed().
 * Submit pops a list of text and count from the navigator, while Cancel and Close pop an invalid
 * value; the coroutine turns these into a result or nullopt. As the user types, the box asks for a
 * new layout and the submit button follows whether there is any text.
 */
#include "screens/ai_ui/ai_prompt_dialog.h"

#include <QtCore/QEvent>
#include <QtCore/QVariantList>
#include <QtGui/QPainter>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <cmath>

#include "screens/ai_ui/ai_count_slider.h"
#include "screens/ai_ui/ai_dialog_parts.h"
#include "screens/ai_ui/ai_dialog_shell.h"
#include "screens/ai_ui/ai_ui.h"
#include "text/controllers/sentence_case_formatter.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace {

constexpr double kPromptPad = 20;
constexpr double kPromptGap = 12;
constexpr double kBoxPad = 12;
constexpr double kCorner = 14;
constexpr double kBorder = 1.3;
constexpr double kTextPx = 15;
constexpr double kLineHeight = 1.4;

// Does nothing when the widget stands under no navigator.
void closeWith(QWidget* from, const QVariant& value) {
  if (ui::Navigator* navigator = ui::Navigator::maybeOf(from)) navigator->pop(value);
}

}  // namespace

AiPromptBox::AiPromptBox(const QString& hint, QWidget* parent)
    : View(parent), editor_(new QPlainTextEdit(this)) {
  editor_->setPlaceholderText(hint);
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setBackgroundVisible(false);
  editor_->viewport()->setAutoFillBackground(false);
  editor_->setAttribute(Qt::WA_TranslucentBackground);
  editor_->setTabChangesFocus(true);
  const ui::TextStyle& body = ui::Theme::of(this).text.bodyLarge;
  editor_->setFont(body.fontAt(kTextPx, body.weight));
  // Focus goes to the editor, not to the box around it, so the box has to watch the editor's
  // events to colour its border.
  editor_->installEventFilter(this);
  sentence_case::caseTyping(editor_);
  watch(border_);
  // A new or removed line can change sizeHint(), so the box has to be measured again.
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] { requestLayout(); });
}

// 15 * 1.4 = 21.
double AiPromptBox::lineHeight() const { return std::ceil(kTextPx * kLineHeight); }

QSize AiPromptBox::sizeHint() const {
  // Beyond the upper limit the box stops growing and the editor scrolls. Three lines, when within
  // the limits, give 3 * 21 + 24 = 87.
  const int lines = std::clamp(editor_->document()->lineCount(), kMinLines, kMaxLines);
  return {400, int(std::ceil(lines * lineHeight() + 2 * kBoxPad))};
}

// The prompt takes the keys as soon as the dialog shows.
void AiPromptBox::showEvent(QShowEvent* event) {
  View::showEvent(event);
  editor_->setFocus(Qt::OtherFocusReason);
}

void AiPromptBox::_setFocused(bool focused) {
  // Without this check a repeated focus event would start the animation again.
  if (focused == focused_) return;
  focused_ = focused;
  border_.animateTo(focused ? 1 : 0, 140);
  update();
}

bool AiPromptBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    _setFocused(event->type() == QEvent::FocusIn);
  return View::eventFilter(watched, event);
}

void AiPromptBox::layoutChildren() {
  // The editor reaches 4 past the padding on every side, which makes up for the default document
  // margin of 4 in Qt, so the text itself starts at kBoxPad.
  editor_->setGeometry(
      QRectF(kBoxPad - 4, kBoxPad - 4, width() - 2 * kBoxPad + 8, height() - 2 * kBoxPad + 8).toRect());
}

void AiPromptBox::paintEvent(QPaintEvent*) {
  const ui::ColorRoles& colors = ui::Theme::of(this).colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(ai_ui::_muted(colors, 0.045));
  p.setPen(QPen(ui::mix(ai_ui::_muted(colors, 0.16), colors.primary, border_.value()), kBorder));
  // Inset by half the border, as the pen is centred on the path and its outer half would be
  // clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2), kCorner,
                    kCorner);
}

// The scope chip, the suggestions and the slider are made only when the spec has them; flow()
// skips those left null.
AiPromptDialog::AiPromptDialog(AiPromptSpec spec, QWidget* parent) : View(parent), spec_(std::move(spec)) {
  if (spec_.scope) scope_ = new AiScopeChip(spec_.scope->icon, spec_.scope->text, this);
  label_ = new AiFieldLabel(
      spec_.fieldLabel, spec_.optional ? std::optional<QString>(QStringLiteral("Optional")) : std::nullopt,
      this);
  box_ = new AiPromptBox(spec_.hint, this);
  if (!spec_.suggestions.empty()) chips_ = new AiSuggestionChips(box_->editor(), spec_.suggestions, this);
  if (spec_.initialCount) {
    count_ = *spec_.initialCount;
    slider_ = new AiCountSlider(QStringLiteral("Number of cards"), count_, kMinCount, kMaxCount, kCountStep,
                                [this](int value) { count_ = value; });
    slider_->setParent(this);
  }
  submit_ = ai_ui::aiPrimaryButton(spec_.submitLabel, [this] {
    // The same condition as in syncSubmit(). The order, text and then count, is the one
    // showAiPromptDialog() reads back.
    if (spec_.optional || hasText_) closeWith(this, QVariantList{result().text, result().count});
  });
  cancel_ = ai_ui::aiSecondaryButton(nullptr, QStringLiteral("Cancel"), [this] { closeWith(this, {}); });
  connect(box_->editor(), &QPlainTextEdit::textChanged, this, [this] { textChanged(); });
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // No text change has been signalled yet, so the button needs its first state from here.
  syncSubmit();
}

// The dialog becomes the body of the shell, and its two buttons, made without a parent, go into
// the footer. The shell is what the route shows. Each call builds a new frame around the same
// dialog and buttons.
AiDialogShell* AiPromptDialog::framed() {
  auto* header = new AiDialogHeader(
      spec_.title, spec_.subtitle, [this] { closeWith(this, {}); }, ai_ui::kSparkle);
  close_ = header->closeButton();
  auto* footer = new AiDialogFooter(std::nullopt, {cancel_, submit_});
  return new AiDialogShell(header, this, footer, kMaxWidth);
}

AiPromptResult AiPromptDialog::result() const {
  return AiPromptResult{.text = box_->editor()->toPlainText().trimmed(), .count = count_};
}

// Acts only when the text turns from blank to filled or back. Spaces alone count as blank, since
// result() trims them away too.
void AiPromptDialog::textChanged() {
  const bool has = !box_->editor()->toPlainText().trimmed().isEmpty();
  if (has == hasText_) return;
  hasText_ = has;
  syncSubmit();
}

void AiPromptDialog::syncSubmit() { submit_->setEnabled(spec_.optional || hasText_); }

// Measures and places in one pass, so heightForWidth() and layoutChildren() cannot drift apart. It
// starts at 4 and adds a gap of 12 after each part, the last included: a label of 22 and a box of
// 87 give 4 + 34 + 99 = 137.
double AiPromptDialog::flow(double width, bool place) const {
  const double inner = width - 2 * kPromptPad;
  double y = 4;
  auto put = [&](QWidget* w, double h) {
    if (place) w->setGeometry(QRectF(kPromptPad, y, inner, h).toRect());
    y += h + kPromptGap;
  };
  if (scope_) put(scope_, scope_->heightForWidth(int(inner)));
  put(label_, label_->sizeHint().height());
  put(box_, box_->sizeHint().height());
  if (chips_) put(chips_, chips_->heightForWidth(int(inner)));
  if (slider_) put(slider_, slider_->sizeHint().height());
  return y;
}

int AiPromptDialog::heightForWidth(int width) const { return int(std::ceil(flow(width, false))); }

QSize AiPromptDialog::sizeHint() const { return {kMaxWidth, heightForWidth(kMaxWidth)}; }

void AiPromptDialog::layoutChildren() { flow(width(), true); }

namespace ai_ui {

QCoro::Task<std::optional<AiPromptResult>> showAiPromptDialog(QWidget* context, AiPromptSpec spec) {
  ui::Navigator* navigator = context ? ui::Navigator::maybeOf(context) : nullptr;
  if (!navigator) co_return std::nullopt;
  const AiPromptSpec shown = std::move(spec);
  // The builder holds its own copy of the spec, so it does not depend on the caller's.
  std::function<QWidget*()> builder = [shown]() -> QWidget* { return (new AiPromptDialog(shown))->framed(); };
  auto route = std::make_unique<AiDialogRoute>(builder, true);
  const ui::RouteFuture closing = navigator->push(std::move(route));
  const QVariant answer = co_await closing;
  // Anything but a list means the dialog was dismissed. An optional prompt submitted empty still
  // arrives as a list, so the caller can tell it from a cancel.
  if (answer.typeId() != QMetaType::QVariantList) co_return std::nullopt;
  const QVariantList parts = answer.toList();
  co_return AiPromptResult{.text = parts.value(0).toString(), .count = parts.value(1).toInt()};
}

}  // namespace ai_ui
