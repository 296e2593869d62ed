// The promotion of failure toasts shown in a pane, and the toast helpers of glass chrome.
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "kit/glass.h"
#include "kit/text_metrics.h"
#include "ui/scope.h"
#include "ui/toast_inset.h"

namespace {

QFont contentFont(const ui::Theme& theme) {
  const ui::TextStyle& s = theme.toast.content;
  // A toast style that names no family counts as unset, and the body text style stands in.
  return s.family.isEmpty() ? theme.text.bodyMedium.font() : s.font();
}

constexpr int kMaxLines = 2;

}  // namespace

NonCriticalToastText::NonCriticalToastText(QString message, QWidget* parent)
    : QWidget(parent), message_(std::move(message)) {}

QSize NonCriticalToastText::sizeHint() const {
  const QFontMetricsF fm(contentFont(ui::Theme::of(this)));
  // Before the first layout there may be no width to wrap at, so 320 is assumed; the lower bound
  // of 1 keeps the wrapping rectangle from being empty.
  const double width = std::max(1, this->width() > 0 ? this->width() : 320);
  const double text = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, message_).height();
  // With a line spacing of 20, a text wrapping to three lines measures 60 and is held to 40.
  return QSize(int(width), int(std::ceil(std::min(text, fm.lineSpacing() * kMaxLines))));
}

void NonCriticalToastText::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const QFont font = contentFont(theme);
  const QFontMetricsF fm(font);
  QPainter p(this);
  p.setPen(theme.toast.contentColor.isValid() ? theme.toast.contentColor : theme.colors.inverseOnSurface);
  p.setFont(font);
  // Two lines at most; the second ends in an ellipsis when the text runs on.
  const double y = std::max(0.0, (height() - std::min<double>(height(), fm.lineSpacing() * kMaxLines)) / 2);
  text_metrics::paintLines(p, message_, font, QPointF(0, y), width(), kMaxLines);
}

ui::Toast AppScaffoldMessenger::prepare(ui::Toast toast) { return glass::promoteCriticalToast(toast); }

namespace glass {

const QRegularExpression& _criticalToast() {
  // Compiled once and shared. The word boundaries keep "terror" from matching "error", and ".?"
  // accepts a straight apostrophe, a curly one or none.
  static const QRegularExpression pattern(
      QStringLiteral("\\b(fail(s|ed|ure)?|errors?|couldn.?t|could not|can.?t|cannot|unable|denied|not "
                     "saved|wasn.?t saved|lost)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

bool isCriticalToast(const QString& text) { return _criticalToast().match(text).hasMatch(); }

std::optional<QString> _toastText(const ui::ToastContent& content) {
  // Content that is not plain text yields nothing, and promoteCriticalToast() then returns the
  // toast unchanged.
  if (!content.isPlainText()) return std::nullopt;
  if (content.text) return *content.text;
  if (content.rich) return content.rich->plainText();
  return std::nullopt;
}

ui::Toast promoteCriticalToast(const ui::Toast& toast) {
  const std::optional<QString> text = _toastText(toast.content);
  if (!text || !isCriticalToast(*text)) return toast;
  // A failure that already offers an action or a close icon stays as it is, unless persist is
  // explicitly false; unset passes this test too.
  if (toast.persist != false && (toast.action || toast.showCloseIcon.value_or(false))) return toast;
  ui::Toast promoted;
  // Fields are carried over one by one, so a field added to ui::Toast is lost on promotion unless
  // it is copied here.
  promoted.key = toast.key;
  promoted.content = toast.content;
  promoted.margin = toast.margin;
  promoted.behavior = toast.behavior;
  promoted.durationMs = toast.durationMs;
  promoted.animationMs = toast.animationMs;
  // A toast without an action gets "Dismiss" with an empty callback and keeps its close icon
  // setting; one with its own action gets a close icon besides.
  promoted.action = toast.action ? toast.action : ui::ToastAction{QStringLiteral("Dismiss"), {}};
  promoted.showCloseIcon = toast.action ? std::optional(true) : toast.showCloseIcon;
  promoted.persist = true;
  return promoted;
}

void toastClearance(QWidget* subtree, double clearance) {
  // Not a copy of the theme: a subtree made before it is placed would keep the fallback theme for good.
  ui::Scope<ui::ToastInset>::provide(subtree, ui::ToastInset{QMarginsF(15, 5, 15, clearance + 8)});
}

ui::ToastContent nonCriticalContent(const QString& message) {
  return ui::ToastContent::custom([message] { return new NonCriticalToastText(message); });
}

}  // namespace glass
