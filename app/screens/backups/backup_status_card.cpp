/*
 * Shows the state of the backups on one card and places its texts, progress bar and button by
 * hand. The owner pushes state in through refresh, setProgress, setTidy and setBusy. The first
 * three decide which lines are hidden and then ask for a new layout; heightForWidth and
 * layoutChildren both go by that hidden state. A press of the button goes out through onBackUpNow.
 */
#include "screens/backups/backup_status_card.h"

#include <QtGui/QPainter>

#include "kit/span_text.h"
#include "screens/backups/backup_texts.h"
#include "ui/controls.h"

namespace {

constexpr int kStatusPad = 16;
constexpr int kStatusGap = 8;
constexpr int kStatusButtonHeight = 40;

}  // namespace

BackupStatusCard::BackupStatusCard(PagePalette palette, QWidget* parent)
    : View(parent), palette_(std::move(palette)) {
  // paintEvent fills only the rounded shape, so the corners outside it have to let the page show
  // through.
  setAttribute(Qt::WA_TranslucentBackground);
  title_ = new SpanText({}, {16, 1.3, 600, palette_.ink, Qt::AlignLeft}, this);
  last_ = new SpanText({}, {13, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  storage_ = new SpanText({}, {13, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  tidy_ = new SpanText({}, {13, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  tidy_->hide();
  progressLine_ = new SpanText({}, {13, 1.35, 400, palette_.ink, Qt::AlignLeft}, this);
  progress_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Linear, this);
  button_ =
      new ui::Button(ui::Button::Variant::Filled, QStringLiteral("Back up now"), QStringLiteral("☁"), this);
  // onBackUpNow is looked up at the moment of the press, so the owner can set it after
  // construction; with none set a press does nothing.
  button_->onPressed = [this] {
    if (onBackUpNow) onBackUpNow();
  };
  note_ = new SpanText({}, {12, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  // Hides the progress line and the bar together, so it has to come after both are created.
  setProgress(std::nullopt);
}

void BackupStatusCard::refresh(const BackupSettings& settings, std::optional<std::pair<qint64, int>> storage,
                               QDateTime now) {
  // A lastAt of 0 stands for no backup yet; the last line then holds the schedule alone.
  const bool made = settings.lastAt != 0;
  title_->setRuns({{made ? QStringLiteral("Backed up to Google Drive")
                         : QStringLiteral("No backup yet on this device")}});
  QStringList line;
  if (made)
    line.append(QStringLiteral("Last backup ") +
                backup_ui::fmtWhen(QDateTime::fromMSecsSinceEpoch(settings.lastAt), now));
  line.append(backup_ui::scheduleSummary(settings));
  last_->setRuns({{line.join(QStringLiteral(" · "))}});
  QString used;
  // The pair is bytes, then count: (3145728, 2) reads "Your 2 backups currently use 3.0 MB of your
  // Google Drive space." Unknown storage or a count of 0 leaves the text empty, which hides the
  // line.
  if (storage && storage->second > 0) {
    used =
        QStringLiteral("Your ") +
        (storage->second == 1 ? QStringLiteral("backup currently uses")
                              : QString::number(storage->second) + QStringLiteral(" backups currently use")) +
        u' ' + backup_ui::fmtSize(storage->first) + QStringLiteral(" of your Google Drive space.");
  }
  storage_->setRuns({{used}});
  storage_->setVisible(!used.isEmpty());
  note_->setRuns({{backup_ui::keepNote(settings.mode, settings.retCount)}});
  requestLayout();
}

void BackupStatusCard::setProgress(const std::optional<ProgressCount>& progress) {
  // A total of 0 counts as no progress, which also keeps the division below from dividing by zero.
  const bool shown = progress && progress->total != 0;
  progressLine_->setVisible(shown);
  progress_->setVisible(shown);
  if (shown) {
    progressLine_->setRuns({{QStringLiteral("Backing up tiles and attachments — %1 of %2")
                                 .arg(progress->done)
                                 .arg(progress->total)}});
    // The cast makes this a fraction: 3 of 12 gives 0.25, where integer division would give 0.
    progress_->setValue(double(progress->done) / progress->total);
  }
  requestLayout();
}

void BackupStatusCard::setTidy(const QString& line) {
  tidy_->setRuns({{line}});
  tidy_->setVisible(!line.isEmpty());
  requestLayout();
}

QString BackupStatusCard::tidyText() const { return tidy_->isHidden() ? QString() : tidy_->text(); }

void BackupStatusCard::setBusy(bool busy) {
  button_->setEnabled(!busy);
  button_->setText(busy ? QStringLiteral("Working…") : QStringLiteral("Back up now"));
}

QString BackupStatusCard::titleText() const { return title_->text(); }
QString BackupStatusCard::lastLineText() const { return last_->text(); }
QString BackupStatusCard::storageText() const { return storage_->isVisible() ? storage_->text() : QString(); }
QString BackupStatusCard::progressText() const {
  return progressLine_->isVisible() ? progressLine_->text() : QString();
}
QString BackupStatusCard::noteText() const { return note_->text(); }

// Has to add up to what layoutChildren places. A hidden line takes neither height nor gap in
// either, so a change of spacing in one belongs in the other too.
int BackupStatusCard::heightForWidth(int width) const {
  const int w = std::max(1, width - 2 * kStatusPad);
  int h = kStatusPad + title_->heightForWidth(w) + 4 + last_->heightForWidth(w);
  if (!storage_->isHidden()) h += 4 + storage_->heightForWidth(w);
  if (!tidy_->isHidden()) h += 4 + tidy_->heightForWidth(w);
  // The gap of 8 above the line, its text, 4 between line and bar, and 4 for the bar itself.
  if (!progressLine_->isHidden()) h += kStatusGap + progressLine_->heightForWidth(w) + 4 + 4;
  return h + kStatusGap + kStatusButtonHeight + kStatusGap + note_->heightForWidth(w) + kStatusPad;
}

void BackupStatusCard::layoutChildren() {
  const int w = std::max(1, width() - 2 * kStatusPad);
  int y = kStatusPad;
  const auto place = [&](QWidget* child, int height, int gap) {
    if (child->isHidden()) return;
    child->setGeometry(kStatusPad, y, w, height);
    y += height + gap;
  };
  place(title_, title_->heightForWidth(w), 4);
  place(last_, last_->heightForWidth(w), 4);
  place(storage_, storage_->heightForWidth(w), 4);
  place(tidy_, tidy_->heightForWidth(w), 4);
  // place has already left 4 below the previous line, so 4 more make up the full gap of 8. The
  // same holds above the button.
  if (!progressLine_->isHidden()) y += kStatusGap - 4;
  place(progressLine_, progressLine_->heightForWidth(w), 4);
  place(progress_, 4, 4);
  y += kStatusGap - 4;
  const QSize button = button_->sizeHint();
  button_->setGeometry(kStatusPad, y, button.width(), kStatusButtonHeight);
  y += kStatusButtonHeight + kStatusGap;
  place(note_, note_->heightForWidth(w), 0);
}

void BackupStatusCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette_.hairline, 1));
  p.setBrush(palette_.card);
  // The inset of half a pixel centres the 1 px outline within the edge pixels, so it is neither
  // cut off nor smeared over two.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
}
