/*
 * Stacks a title, a text and, for a flat folder, a button on a painted card. The texts start
 * empty, and refresh() fills them and shows or hides the button from the layout number and the
 * remaining count. heightForWidth() reads the button's hidden state, so the card's height follows
 * the last refresh.
 */
#include "screens/backups/backup_organize_card.h"

#include <QtGui/QPainter>

#include "kit/span_text.h"
#include "ui/controls.h"
#include "ui/icons.h"

namespace {

constexpr int kOrganizePad = 16;
constexpr int kOrganizeButtonHeight = 40;

}  // namespace

BackupOrganizeCard::BackupOrganizeCard(PagePalette palette, QWidget* parent)
    : View(parent), palette_(std::move(palette)) {
  setAttribute(Qt::WA_TranslucentBackground);
  title_ = new SpanText({}, {16, 1.3, 600, palette_.ink, Qt::AlignLeft}, this);
  body_ = new SpanText({}, {13, 1.4, 400, palette_.muted, Qt::AlignLeft}, this);
  button_ = new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Organize"),
                           icons::text(icons::folder), this);
  button_->onPressed = [this] {
    if (onOrganize) onOrganize();
  };
}

bool BackupOrganizeCard::shown(std::optional<int> layout, std::optional<int> remaining) {
  // An unknown layout hides the card whatever remains. Layout 1 shows it; layout 2 shows it only
  // while remaining holds a value, and a held 0 counts too.
  return layout && (*layout < 2 || remaining);
}

void BackupOrganizeCard::refresh(std::optional<int> layout, std::optional<int> remaining) {
  // A missing layout is taken as 1, so the card then offers to organize.
  const bool flat = layout.value_or(1) < 2;
  title_->setRuns(
      {{flat ? QStringLiteral("Organize Google Drive") : QStringLiteral("Google Drive is organized")}});
  body_->setRuns(
      {{flat ? QStringLiteral("Sort the app's Drive files into \"Marrowleaf\" › Files, Trash, Archive, "
                              "Attachments, Thumbnails, Backups and System. Update the app on your "
                              "other devices first.")
             : QStringLiteral("Sorting and naming files in their folders — %1 left.")
                   .arg(remaining.value_or(0))}});
  button_->setVisible(flat);
  // Showing or hiding the button changes the height, so a new layout is needed.
  requestLayout();
}

void BackupOrganizeCard::setBusy(bool busy) { button_->setEnabled(!busy); }

QString BackupOrganizeCard::titleText() const { return title_->text(); }

QString BackupOrganizeCard::bodyText() const { return body_->text(); }

int BackupOrganizeCard::heightForWidth(int width) const {
  const int w = std::max(1, width - 2 * kOrganizePad);
  int h = kOrganizePad + title_->heightForWidth(w) + 4 + body_->heightForWidth(w) + kOrganizePad;
  // isHidden() tells only whether the button itself was hidden; isVisible() would also be false
  // while a parent isn't on screen, and the height would come out too small.
  if (!button_->isHidden()) h += 12 + kOrganizeButtonHeight;
  return h;
}

void BackupOrganizeCard::layoutChildren() {
  // Repeats the steps of heightForWidth(): pad, title, 4, body, 12, button. A distance changed in
  // one must change in the other.
  const int w = std::max(1, width() - 2 * kOrganizePad);
  int y = kOrganizePad;
  const int titleHeight = title_->heightForWidth(w);
  title_->setGeometry(kOrganizePad, y, w, titleHeight);
  y += titleHeight + 4;
  const int bodyHeight = body_->heightForWidth(w);
  body_->setGeometry(kOrganizePad, y, w, bodyHeight);
  y += bodyHeight + 12;
  const QSize button = button_->sizeHint();
  button_->setGeometry(kOrganizePad, y, button.width(), kOrganizeButtonHeight);
}

void BackupOrganizeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette_.hairline, 1));
  p.setBrush(palette_.card);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
}
