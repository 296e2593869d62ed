/*
 * Shows the head card of a backup's contents: icon, title with an optional pill, a line, an
 * optional note and a restore button. The texts are fixed at construction; afterwards setBusy just
 * enables or disables the button, and a press is passed to onRestore. heightForWidth measures the
 * stack and layoutChildren places it, so a change of spacing has to be made in both.
 */
#include "screens/backups/backup_contents_head.h"

#include <QtGui/QPainter>

#include "kit/span_text.h"
#include "ui/controls.h"

namespace {

constexpr int kHeadPad = 16;
constexpr int kHeadIcon = 52;
constexpr int kHeadGap = 12;
constexpr int kHeadButtonHeight = 40;

}  // namespace

BackupContentsHead::BackupContentsHead(PagePalette palette, Texts texts, QWidget* parent)
    : View(parent), palette_(std::move(palette)) {
  setAttribute(Qt::WA_TranslucentBackground);
  icon_ = new PageIconBox(texts.icon, palette_.ink, kHeadIcon, this);
  title_ = new SpanText({{texts.title}}, {17, 1.3, 700, palette_.ink, Qt::AlignLeft}, this);
  pillText_ = texts.pill;
  // The pill widget is created just for a non-empty text, so layoutChildren has to test pill_
  // before using it.
  if (!pillText_.isEmpty()) {
    QColor fill = palette_.ink;
    fill.setAlphaF(0.08f);
    pill_ = new PagePill(pillText_, palette_.muted, fill, this);
  }
  line_ = new SpanText({{texts.line}}, {13, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  note_ = new SpanText({{texts.note}}, {13, 1.4, 400, palette_.ink, Qt::AlignLeft}, this);
  // The note's widget exists even when empty, and its hidden flag records that there is nothing to
  // show. The other methods ask isHidden() because isVisible() is also false while the parent is
  // not yet shown, which would drop the note from an early measurement.
  note_->setVisible(!texts.note.isEmpty());
  button_ = new ui::Button(ui::Button::Variant::Filled, texts.button, QStringLiteral("⟲"), this);
  button_->onPressed = [this] {
    if (onRestore) onRestore();
  };
}

QString BackupContentsHead::titleText() const { return title_->text(); }

QString BackupContentsHead::lineText() const { return line_->text(); }

QString BackupContentsHead::noteText() const { return note_->isHidden() ? QString() : note_->text(); }

void BackupContentsHead::setBusy(bool busy) { button_->setEnabled(!busy); }

int BackupContentsHead::heightForWidth(int width) const {
  // At a width of 300 the text column gets 300 - 32 - 52 - 12 = 204 px. The lower bound of 1 keeps
  // a very narrow card from asking for a zero or negative width.
  const int text = std::max(1, width - 2 * kHeadPad - kHeadIcon - kHeadGap);
  int height = title_->heightForWidth(text) + 4 + line_->heightForWidth(text);
  // Short text does not shrink the card below the icon: 44 px of text still counts as 52, giving
  // 136 px in all without a note.
  height = std::max(height, kHeadIcon);
  if (!note_->isHidden()) height += kHeadGap + note_->heightForWidth(std::max(1, width - 2 * kHeadPad));
  return kHeadPad + height + kHeadGap + kHeadButtonHeight + kHeadPad;
}

void BackupContentsHead::layoutChildren() {
  const int text = std::max(1, width() - 2 * kHeadPad - kHeadIcon - kHeadGap);
  const int x = kHeadPad + kHeadIcon + kHeadGap;
  icon_->setGeometry(kHeadPad, kHeadPad, kHeadIcon, kHeadIcon);
  int y = kHeadPad;
  // The title gives up room for the pill but takes no more than it needs: with 204 px and a 60 px
  // pill it may use 138, and a 90 px title stays at 90, so the pill sits 6 px after its words.
  const int titleWidth =
      pill_ ? std::max(1, std::min(text - pill_->sizeHint().width() - 6, title_->sizeHint().width())) : text;
  const int titleHeight = title_->heightForWidth(titleWidth);
  title_->setGeometry(x, y, titleWidth, titleHeight);
  if (pill_) {
    const QSize pill = pill_->sizeHint();
    pill_->setGeometry(x + titleWidth + 6, y + 2, pill.width(), pill.height());
  }
  y += titleHeight + 4;
  const int lineHeight = line_->heightForWidth(text);
  line_->setGeometry(x, y, text, lineHeight);
  // Continues below the taller of text and icon, so the note and the button clear both.
  y = std::max(y + lineHeight, kHeadPad + kHeadIcon);
  if (!note_->isHidden()) {
    const int full = std::max(1, width() - 2 * kHeadPad);
    const int noteHeight = note_->heightForWidth(full);
    note_->setGeometry(kHeadPad, y + kHeadGap, full, noteHeight);
    y += kHeadGap + noteHeight;
  }
  const QSize button = button_->sizeHint();
  button_->setGeometry(kHeadPad, y + kHeadGap, button.width(), kHeadButtonHeight);
}

void BackupContentsHead::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette_.hairline, 1));
  p.setBrush(palette_.card);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
}
