/*
 * Draws one entry of a backup as a clickable card with its own open and restore buttons. The
 * constructor fixes the texts and the pill, so a change of status needs a new card. Measuring and
 * placing both go through parts() and backup_ui::layoutItem(), so the height that heightForWidth()
 * reports matches what layoutChildren() fills. Clicks go out through onOpen and onRestore, which
 * may be unset and are held back while the card is busy.
 */
#include "screens/backups/backup_entry_card.h"

#include <QtGui/QPainter>

#include "base/doc_kinds.h"
#include "kit/span_text.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr int kEntryPad = 14;
constexpr int kEntryIcon = 44;
constexpr int kEntryGap = 12;
constexpr int kEntryButtonHeight = 36;
constexpr int kEntryPillGap = 6;

QString kindGlyph(const QString& kind) { return icons::text(icons::ofKind(kind)); }

}  // namespace

BackupEntryCard::BackupEntryCard(PagePalette palette, BackupEntry entry,
                                 const backup_contents::EntriesById& entries, BackupDocStatus status,
                                 QDateTime now, QWidget* parent)
    : Pressable(parent), palette_(std::move(palette)), entry_(std::move(entry)) {
  setAttribute(Qt::WA_TranslucentBackground);
  icon_ = new PageIconBox(kindGlyph(entry_.kind), palette_.ink, kEntryIcon, this);
  title_ = new SpanText({{entry_.title}}, {15, 1.3, 600, palette_.ink, Qt::AlignLeft}, this);
  // A missing file takes precedence over a trashed one; with neither, pillView_ stays null and the
  // title may use the full width.
  if (status.gone) {
    pill_ = QStringLiteral("Missing");
    const QColor error(0xB3, 0x26, 0x1E);
    pillView_ = new PagePill(pill_, error, ui::withOpacity(error, 0.14), this);
    pillView_->setToolTip(QStringLiteral("Not in your files now — restoring brings it back"));
  } else if (status.trashed) {
    pill_ = QStringLiteral("In trash");
    pillView_ = new PagePill(pill_, palette_.muted, ui::withOpacity(palette_.ink, 0.08), this);
  }
  line_ = new SpanText({{backup_contents::entryLine(entry_, entries, now)}},
                       {13, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  summary_ = new SpanText({{entry_.summary}},
                          {13, 1.35, 400, ui::withOpacity(palette_.ink, 0.78), Qt::AlignLeft}, this);
  // Hiding the empty summary also takes its 4-pixel gap out of the height, as bodyHeight and
  // layoutChildren() both ask isHidden().
  summary_->setVisible(!entry_.summary.isEmpty());
  // A click on the words is a click on the card.
  for (QWidget* words :
       {static_cast<QWidget*>(title_), static_cast<QWidget*>(line_), static_cast<QWidget*>(summary_)})
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
  const bool folder = entry_.kind == doc_kinds::kFolder;
  open_ =
      new ui::Button(ui::Button::Variant::Outlined, folder ? QStringLiteral("Open") : QStringLiteral("View"),
                     folder ? QStringLiteral("›") : icons::text(icons::visible), this);
  // Goes through activate(), so the button and a click on the card share the same busy check.
  open_->onPressed = [this] { activate(); };
  restore_ =
      new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Restore"), QStringLiteral("⟲"), this);
  restore_->onPressed = [this] {
    if (!busy_ && onRestore) onRestore();
  };
}

QString BackupEntryCard::titleText() const { return title_->text(); }

QString BackupEntryCard::lineText() const { return line_->text(); }

QString BackupEntryCard::summaryText() const { return summary_->isHidden() ? QString() : summary_->text(); }

// The card itself stays enabled, so activate() has to check busy_ on its own.
void BackupEntryCard::setBusy(bool busy) {
  busy_ = busy;
  open_->setEnabled(!busy);
  restore_->setEnabled(!busy);
}

void BackupEntryCard::activate() {
  if (!busy_ && onOpen) onOpen();
}

backup_ui::ItemParts BackupEntryCard::parts() const {
  backup_ui::ItemParts parts;
  parts.pad = kEntryPad;
  parts.gap = kEntryGap;
  parts.leading = QSize(kEntryIcon, kEntryIcon);
  // Has to add up to the same steps as layoutChildren(): a 20-pixel title, an 18-pixel line and an
  // 18-pixel summary give 20 + 4 + 18 + 4 + 18 = 64, or 42 without the summary.
  parts.bodyHeight = [this](int width) {
    int height = title_->heightForWidth(titleWidth(width)) + 4 + line_->heightForWidth(width);
    if (!summary_->isHidden()) height += 4 + summary_->heightForWidth(width);
    return height;
  };
  parts.actions = {QSize(open_->sizeHint().width(), kEntryButtonHeight),
                   QSize(restore_->sizeHint().width(), kEntryButtonHeight)};
  return parts;
}

// The title takes what it needs but leaves room for the pill. With a width of 300 and a 60-pixel
// pill, 234 is left: a title wanting 120 gets 120 and the pill follows right after it, while one
// wanting 280 has to fit in 234. The result is at least 1, also in a very narrow card.
int BackupEntryCard::titleWidth(int width) const {
  return std::max(1, pillView_ ? std::min(width - pillView_->sizeHint().width() - kEntryPillGap,
                                          title_->sizeHint().width())
                               : width);
}

int BackupEntryCard::heightForWidth(int width) const { return backup_ui::layoutItem(width, parts()).height; }

void BackupEntryCard::layoutChildren() {
  const backup_ui::ItemPlaces places = backup_ui::layoutItem(width(), parts());
  icon_->setGeometry(places.leading);
  const int text = places.body.width();
  const int x = places.body.x();
  int y = places.body.y();
  const int titleW = titleWidth(text);
  const int titleHeight = title_->heightForWidth(titleW);
  title_->setGeometry(x, y, titleW, titleHeight);
  if (pillView_) {
    const QSize pill = pillView_->sizeHint();
    pillView_->setGeometry(x + titleW + kEntryPillGap, y + 1, pill.width(), pill.height());
  }
  y += titleHeight + 4;
  const int lineHeight = line_->heightForWidth(text);
  line_->setGeometry(x, y, text, lineHeight);
  y += lineHeight;
  if (!summary_->isHidden()) summary_->setGeometry(x, y + 4, text, summary_->heightForWidth(text));
  // The order follows parts.actions: open first, restore second.
  open_->setGeometry(places.actions[0]);
  restore_->setGeometry(places.actions[1]);
}

void BackupEntryCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette_.hairline, 1));
  p.setBrush(palette_.card);
  // The 1-pixel pen is centred on the path, so half a pixel of inset keeps the whole border inside
  // the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
  if (const double layer = stateLayer(); layer > 0) {
    p.setPen(Qt::NoPen);
    // The layer's strength scales the tint: 0.5 gives an opacity of 0.04, and 1 gives 0.08.
    p.setBrush(ui::withOpacity(palette_.ink, 0.08 * layer));
    p.drawRoundedRect(QRectF(rect()), PageCard::kRadius, PageCard::kRadius);
  }
}
