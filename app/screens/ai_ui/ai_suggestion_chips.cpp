/*
 * Shows suggested phrases as a wrapping row of pills tied to a text editor. The editor's text is
 * the only record of what is chosen: a click rewrites that text, the editor's change signal runs
 * sync, and sync sets each pill's selected state from the phrases it finds. Typing or pasting a
 * phrase therefore selects its pill just as a click does. One row-breaking routine serves both
 * measuring and placing, so the height reported to a layout matches the rows drawn.
 */
#include "screens/ai_ui/ai_suggestion_chips.h"

#include <QtGui/QPainter>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <cmath>

#include "screens/ai_ui/ai_ui.h"
#include "ui/theme.h"

namespace {

constexpr double kPillHeight = 32;
constexpr double kChipGap = 8;

}  // namespace

AiSuggestionPill::AiSuggestionPill(AiSuggestion suggestion, QWidget* parent)
    : Pressable(parent), suggestion_(std::move(suggestion)) {
  // Reads the member, because the parameter of the same meaning has already been moved from.
  setAccessibleName(suggestion_.label);
  watch(look_);
}

void AiSuggestionPill::setSelected(bool selected) {
  // sync calls this for each pill on every text change, so an unchanged state must not restart the
  // animation.
  if (selected == selected_) return;
  selected_ = selected;
  look_.animateTo(selected ? 1 : 0, 200);
  update();
}

QSize AiSuggestionPill::sizeHint() const {
  const QFontMetricsF metrics(ui::Theme::of(this).text.labelLarge.font());
  // 12 px of left padding, a 16 px icon and a 6 px gap put the label at x = 34, where paintEvent
  // draws it; 14 px follow it. A label 50.3 px wide gives 98.3, rounded up to 99 so that it isn't
  // clipped.
  return {int(std::ceil(12 + 16 + 6 + metrics.horizontalAdvance(suggestion_.label) + 14)), int(kPillHeight)};
}

void AiSuggestionPill::activate() {
  if (onPressed) onPressed();
}

void AiSuggestionPill::paintEvent(QPaintEvent*) {
  const ui::Theme& theme = ui::Theme::of(this);
  const double t = look_.value();
  const QColor ink = ui::mix(ai_ui::_muted(theme.colors), theme.colors.primary, t);
  QColor fill = ui::mix(ai_ui::_muted(theme.colors, 0.06), theme.colors.primary, t);
  // Replaces whatever alpha the mix gave: 0.06 when unselected, 0.14 when selected, plus a share
  // for the state layer.
  fill.setAlphaF(float(0.06 + 0.08 * t + 0.06 * stateLayer()));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor outline = ink;
  outline.setAlphaF(0.4f);
  p.setPen(QPen(outline, 1));
  p.setBrush(fill);
  // The half-pixel inset keeps the 1 px outline wholly inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPillHeight / 2, kPillHeight / 2);
  p.setPen(ink);
  // The check mark appears at once, while the colours follow the animation.
  const QString icon = selected_ ? ai_ui::kCheck : suggestion_.icon;
  p.setFont(ai_ui::glyphFont(icon, theme.text.labelLarge.font()));
  p.drawText(QRectF(12, 0, 16, height()), Qt::AlignCenter, icon);
  p.setFont(theme.text.labelLarge.font());
  p.drawText(QRectF(34, 0, width() - 34 - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, suggestion_.label);
}

AiSuggestionChips::AiSuggestionChips(QPlainTextEdit* controller, std::vector<AiSuggestion> suggestions,
                                     QWidget* parent)
    : View(parent), controller_(controller) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (AiSuggestion& suggestion : suggestions) {
    auto* pill = new AiSuggestionPill(suggestion, this);
    const QString phrase = suggestion.phrase;
    // The phrase is captured by value, since the vector it came from ends with the constructor.
    pill->onPressed = [this, phrase] { toggle(phrase); };
    pills_.push_back(pill);
  }
  QObject::connect(controller_, &QPlainTextEdit::textChanged, this, [this] { sync(); });
  // Picks up phrases already in the editor, for which no change signal will come.
  sync();
}

void AiSuggestionChips::sync() {
  const QString text = controller_->toPlainText();
  // Every string contains the empty string, so without the first test a pill with no phrase would
  // always look selected.
  for (AiSuggestionPill* pill : pills_)
    pill->setSelected(!pill->suggestion().phrase.isEmpty() && text.contains(pill->suggestion().phrase));
}

void AiSuggestionChips::toggle(const QString& phrase) {
  controller_->setPlainText(ai_ui::_togglePhrase(controller_->toPlainText(), phrase));
  // Setting the plain text puts the caret at the start; moving it to the end lets the user type on
  // after the phrase.
  QTextCursor caret = controller_->textCursor();
  caret.movePosition(QTextCursor::End);
  controller_->setTextCursor(caret);
}

// Walks the pills left to right and returns the total height, moving them only when place is set.
// At width 200, pills of 90, 100 and 80 px go to x = 0 and x = 98, then the third wraps to y = 40,
// giving a height of 72.
double AiSuggestionChips::flow(double width, bool place) const {
  double x = 0;
  double y = 0;
  for (AiSuggestionPill* pill : pills_) {
    const double w = std::min<double>(pill->sizeHint().width(), width);
    // The test for x > 0 keeps a pill as wide as the row from leaving an empty row above it.
    if (x > 0 && x + w > width) {
      x = 0;
      y += kPillHeight + kChipGap;
    }
    if (place) pill->setGeometry(QRectF(x, y, w, kPillHeight).toRect());
    x += w + kChipGap;
  }
  return pills_.empty() ? 0 : y + kPillHeight;
}

int AiSuggestionChips::heightForWidth(int width) const { return int(std::ceil(flow(width, false))); }

void AiSuggestionChips::layoutChildren() { flow(width(), true); }
