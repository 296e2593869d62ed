/*
 * Asks for the number of speakers before a new transcription and returns the choice through a
 * coroutine. The dialog holds one chip per count, with exactly one selected, and closes with that
 * count or with no value. A single routine, layoutFlow, both measures the card and places its
 * children, while the texts are painted directly at positions that must agree with it.
 */
#include "screens/panes/players/retranscribe_dialog.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <cmath>

#include "screens/panes/pane_popup.h"
#include "ui/controls.h"
#include "ui/theme.h"

namespace {

constexpr double kRetranscribeSide = 24;
constexpr double kContentWidth = 400;
constexpr double kRetranscribeChipHeight = 32;
constexpr double kRetranscribeGap = 8;

const QString& question() {
  static const QString text = QStringLiteral("How many people speak in this recording?");
  return text;
}
const QString& replaces() {
  static const QString text = QStringLiteral(
      "Replaces this transcript, including speaker names and edits — you can undo right after.");
  return text;
}

// The height of a text wrapped to a width.
double wrappedHeight(const QString& text, const QFont& font, double width) {
  // Each line counts 1.4 times its height, so two lines of 15 px reserve 42 px. The sum is rounded
  // up so that no fraction of a pixel is lost.
  QTextLayout layout(text, font);
  layout.beginLayout();
  double height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height += line.height() * 1.4;
  }
  layout.endLayout();
  return std::ceil(height);
}

// One count to choose: selected in the primary colour, no check mark.
class CountChip : public ui::Pressable {
 public:
  CountChip(QString text, std::function<void()> onTap, QWidget* parent)
      : Pressable(parent), text_(std::move(text)), onTap_(std::move(onTap)) {
    setAccessibleName(text_);
  }
  void setSelected(bool selected) {
    selected_ = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
  }
  bool selected() const { return selected_; }
  // Measured with the font that paintEvent uses, plus 16 px on either side; the two must change
  // together or the label may no longer fit.
  QSize sizeHint() const override {
    return {
        int(std::ceil(
            QFontMetricsF(ui::Theme::of(this).text.bodyMedium.fontAt(13, 600)).horizontalAdvance(text_))) +
            32,
        int(kRetranscribeChipHeight)};
  }

 protected:
  void activate() override {
    if (onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = selected_ ? theme.colors.primary : theme.colors.onSurface;
    // The interaction state adds to the base opacity: with stateLayer at 1, a selected chip goes
    // from 0.14 to 0.22 and an unselected one from 0.05 to 0.13.
    fill.setAlphaF((selected_ ? 0.14f : 0.05f) + 0.08f * float(stateLayer()));
    QColor edge = selected_ ? theme.colors.primary : theme.colors.outlineVariant;
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // The half-pixel inset puts the centre of the 1 px outline in the middle of the edge pixels,
    // so it is neither blurred nor cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QFont font = ui::Theme::of(this).text.bodyMedium.fontAt(13, 600);
    p.setFont(font);
    p.setPen(selected_ ? theme.colors.primary : theme.colors.onSurface);
    p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  std::function<void()> onTap_;
  bool selected_ = false;
};

}  // namespace

RetranscribeDialog::RetranscribeDialog(int speakers, QWidget* parent)
    : PopupCard(parent), speakers_(speakers) {
  // Chips are added in order of count, so a chip's index is its count; choose depends on this.
  // Zero stands for automatic detection.
  for (int count = 0; count <= kMaxCount; ++count) {
    const QString label = count == 0 ? QStringLiteral("Auto-detect") : QString::number(count);
    chips_.push_back(new CountChip(
        label, [this, count] { choose(count); }, this));
  }
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  confirm_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Re-transcribe"), {}, this);
  cancel_->onPressed = [this] { close(); };
  confirm_->onPressed = [this] { close(chosen_); };
  // Comes after the chips exist, so that the dialog opens with automatic detection selected and
  // confirming at once gives 0.
  choose(0);
}

// The cast holds because the constructor puts nothing but CountChip objects into chips_, whose
// element type is the base class.
void RetranscribeDialog::choose(int count) {
  chosen_ = count;
  for (int i = 0; i < int(chips_.size()); ++i)
    static_cast<CountChip*>(chips_[size_t(i)])->setSelected(i == count);
}

// Casting away const is sound here since a pass with place = false changes neither members nor
// geometry. The width is 400 plus two sides of 24, so 448.
QSize RetranscribeDialog::sizeHint() const {
  return {int(kContentWidth + 2 * kRetranscribeSide), int(const_cast<RetranscribeDialog*>(this)->layoutFlow(
                                                          kContentWidth + 2 * kRetranscribeSide, false))};
}

// Walks down the card and returns its full height; only with place set does it move widgets and
// store positions. One routine for both keeps the size hint and the real layout from drifting
// apart.
double RetranscribeDialog::layoutFlow(double width, bool place) {
  const double inner = width - 2 * kRetranscribeSide;
  // Gives 56, the top of the question, and the next step gives 80, the top of the intro.
  // paintEvent has both as plain numbers, so a change here must be made there too.
  double y = 20 + 24 + 12;  // the title, then the content's inset
  y += 20 + 4;
  y += wrappedHeight(retranscribe_dialog::intro(speakers_),
                     ui::Theme::of(this).text.bodyMedium.fontAt(12, 400), inner) +
       14;
  const double top = y;
  double x = kRetranscribeSide;
  for (ui::Pressable* chip : chips_) {
    const QSize hint = chip->sizeHint();
    // A chip that would cross the right margin starts a new row, unless it is the first in its
    // row, so an overwide chip cannot leave an empty row. At width 448 the limit is 424: chips of
    // 100 px start at 24, 132 and 240, and a fourth would end at 448, so it wraps.
    if (x > kRetranscribeSide && x + hint.width() > width - kRetranscribeSide) {
      x = kRetranscribeSide;
      y += kRetranscribeChipHeight + kRetranscribeGap;
    }
    if (place) chip->setGeometry(QRectF(x, y, hint.width(), kRetranscribeChipHeight).toRect());
    x += hint.width() + kRetranscribeGap;
  }
  y += kRetranscribeChipHeight + 16;
  if (place) {
    // paintEvent uses these to bound the intro above the chips and to start the replacement note
    // below them. The bottom already includes the 16 px gap.
    chipsTop_ = top;
    chipsBottom_ = y;
  }
  y += wrappedHeight(replaces(), ui::Theme::of(this).text.bodyMedium.fontAt(12, 400), inner) + 20;
  const QSize confirm = confirm_->sizeHint(), cancel = cancel_->sizeHint();
  if (place) {
    // The buttons are set from the right, confirm first, because the position of cancel is derived
    // from it.
    confirm_->setGeometry(int(width - 16 - confirm.width()), int(y), confirm.width(), confirm.height());
    cancel_->setGeometry(confirm_->x() - 8 - cancel.width(), int(y), cancel.width(), cancel.height());
  }
  return y + confirm.height() + 12;
}

void RetranscribeDialog::layoutChildren() { layoutFlow(width(), true); }

void RetranscribeDialog::paintEvent(QPaintEvent* event) {
  // The base class paints first so that the texts land on top of its card.
  PopupCard::paintEvent(event);
  const ui::Theme& theme = ui::Theme::of(this);
  QPainter p(this);
  const double inner = width() - 2 * kRetranscribeSide;
  p.setPen(theme.colors.onSurface);
  p.setFont(ui::Theme::of(this).text.bodyMedium.fontAt(16, 600));
  p.drawText(QRectF(kRetranscribeSide, 20, inner, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Re-transcribe"));
  p.setFont(ui::Theme::of(this).text.bodyMedium.fontAt(14, 600));
  p.drawText(QRectF(kRetranscribeSide, 56, inner, 20), Qt::AlignLeft | Qt::AlignVCenter, question());
  p.setPen(theme.colors.onSurfaceVariant);
  p.setFont(ui::Theme::of(this).text.bodyMedium.fontAt(12, 400));
  const Qt::Alignment wrap = Qt::AlignLeft | Qt::AlignTop;
  p.drawText(QRectF(kRetranscribeSide, 80, inner, chipsTop_ - 80), wrap | Qt::TextWordWrap,
             retranscribe_dialog::intro(speakers_));
  p.drawText(QRectF(kRetranscribeSide, chipsBottom_, inner, height() - chipsBottom_), wrap | Qt::TextWordWrap,
             replaces());
}

namespace retranscribe_dialog {

// A count below two adds nothing useful about splitting, so the first sentence is left out. Layout
// and painting both call this with the same count, which keeps the reserved height right for the
// text.
QString intro(int speakers) {
  const QString always =
      QStringLiteral("Choosing the real number stops one voice from being split into several.");
  if (speakers < 2) return always;
  return QStringLiteral("This transcript found ") + QString::number(speakers) +
         QStringLiteral(" speakers. ") + always;
}

namespace {
std::function<ui::PopupCard*()> retranscribeCard(int speakers) {
  return [speakers] { return new RetranscribeDialog(speakers); };
}
}  // namespace

// An empty result means no choice was made, while 0 is a real answer asking for automatic
// detection; callers must test for a value, not for zero.
QCoro::Task<std::optional<int>> ask(QWidget* context, int speakers) {
  // A named local lives in the coroutine frame, so the factory stays valid for the whole wait.
  const auto card = retranscribeCard(speakers);
  const QVariant answer = co_await pane_popup::show(context, card);
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toInt();
}

}  // namespace retranscribe_dialog
