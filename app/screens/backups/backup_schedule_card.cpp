/*
 * Edits the backup settings through three drop-downs, with the repository as the one source of
 * what they show. A choice goes through choose(), which stores it, reads everything back with
 * refresh() and then calls onChanged. The hour row shows only for one of the frequencies, and the
 * drop-down of counts is replaced when the counts on offer change.
 */
#include "screens/backups/backup_schedule_card.h"

#include <QtGui/QPainter>

#include "kit/span_text.h"
#include "screens/backups/backup_texts.h"
#include "ui/popups.h"

namespace {

constexpr int kSchedulePad = 16;
constexpr int kRow = 40;
constexpr int kScheduleGap = 10;
constexpr int kControlWidth = 200;

// Labels follow the order of scheduleValues(), so an index in the drop-down finds its value there.
QStringList frequencyLabels() {
  QStringList labels;
  for (const QString& value : backup_ui::scheduleValues()) labels.append(backup_ui::scheduleLabel(value));
  return labels;
}

QStringList hourLabels() {
  QStringList labels;
  // The index of an item is the hour itself, which onChanged and refresh() both rely on.
  for (int hour = 0; hour < 24; ++hour) labels.append(backup_ui::hourLabel(hour));
  return labels;
}

}  // namespace

BackupScheduleCard::BackupScheduleCard(PagePalette palette, QWidget* parent)
    : View(parent), palette_(std::move(palette)) {
  setAttribute(Qt::WA_TranslucentBackground);
  const ParagraphStyle title{14, 1.3, 600, palette_.ink, Qt::AlignLeft};
  frequencyTitle_ = new SpanText({{QStringLiteral("Frequency")}}, title, this);
  frequency_ = new ui::DropDown(frequencyLabels(), this);
  frequency_->onChanged = [this](int index) {
    // Nothing is stored when scheduleChange() gives no change for the value.
    if (const auto change = backup_ui::scheduleChange(backup_ui::scheduleValues().value(index)))
      choose(*change);
  };
  hourTitle_ = new SpanText({{QStringLiteral("Back up after")}}, title, this);
  hour_ = new ui::DropDown(hourLabels(), this);
  hour_->onChanged = [this](int index) { choose({.hour = index}); };
  keepTitle_ = new SpanText({{QStringLiteral("Keep")}}, title, this);
  note_ = new SpanText(
      {{QStringLiteral("A backup is also taken automatically the first time a new version of the app "
                       "runs — your data exactly as the previous version left it.")}},
      {12, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  // Also creates keep_, which setBusy() and layoutChildren() use without a null check.
  refresh();
}

void BackupScheduleCard::choose(const BackupSettingsChange& change) {
  // While busy a choice is dropped: nothing is stored and onChanged doesn't run.
  if (busy_) return;
  Repo::setBackupSettings(change);
  refresh();
  if (onChanged) onChanged();
}

void BackupScheduleCard::rebuildKeep() {
  const QList<int> counts = backup_ui::keepCounts(Repo::backupSettings().retCount);
  // The same counts keep the present drop-down; only its selection is then set, by refresh().
  if (keep_ && counts == keepCounts_) return;
  // This can run inside the old drop-down's own onChanged, by way of choose() and refresh(), so
  // deleting it at once would destroy the object whose callback is still running.
  if (keep_) keep_->deleteLater();
  keepCounts_ = counts;
  QStringList labels;
  for (int count : counts) labels.append(QString::number(count) + QStringLiteral(" backups"));
  keep_ = new ui::DropDown(labels, this);
  // A new drop-down starts enabled, so it has to take over the busy state.
  keep_->setEnabled(!busy_);
  // A child added to a parent already on screen stays hidden until shown.
  keep_->show();
  keep_->onChanged = [this](int index) { choose({.retCount = keepCounts_.value(index, 7)}); };
}

void BackupScheduleCard::refresh() {
  const BackupSettings settings = Repo::backupSettings();
  const QString value = backup_ui::scheduleValue(settings);
  frequency_->setCurrentIndex(int(backup_ui::scheduleValues().indexOf(value)));
  const bool custom = value == u"time";
  hourTitle_->setVisible(custom);
  hour_->setVisible(custom);
  // A stored hour outside the list goes to the nearest end: 30 selects 23.
  hour_->setCurrentIndex(std::clamp(settings.hour, 0, 23));
  rebuildKeep();
  // Must follow rebuildKeep(), since the index refers to the new counts.
  keep_->setCurrentIndex(int(keepCounts_.indexOf(settings.retCount)));
  requestLayout();
}

void BackupScheduleCard::setBusy(bool busy) {
  busy_ = busy;
  frequency_->setEnabled(!busy);
  hour_->setEnabled(!busy);
  keep_->setEnabled(!busy);
}

int BackupScheduleCard::heightForWidth(int width) const {
  // Two rows take 2 * (40 + 10) = 100 and three take 150, matching the rows that layoutChildren()
  // places.
  const int rows = hour_->isHidden() ? 2 : 3;
  return kSchedulePad + rows * (kRow + kScheduleGap) +
         note_->heightForWidth(std::max(1, width - 2 * kSchedulePad)) + kSchedulePad;
}

void BackupScheduleCard::layoutChildren() {
  const int w = std::max(1, width() - 2 * kSchedulePad);
  int y = kSchedulePad;
  const auto row = [&](SpanText* title, ui::DropDown* control) {
    // A hidden control takes no space, so the rows below move up.
    if (control->isHidden()) return;
    // With 300 inside the padding the control gets 150 and the title 300 - 150 - 10 = 140; from
    // 400 on the control stays at 200.
    const int controlWidth = std::min(kControlWidth, w / 2);
    title->setGeometry(kSchedulePad, y + 10, w - controlWidth - kScheduleGap, kRow - 10);
    control->setGeometry(kSchedulePad + w - controlWidth, y, controlWidth, kRow);
    y += kRow + kScheduleGap;
  };
  row(frequencyTitle_, frequency_);
  row(hourTitle_, hour_);
  row(keepTitle_, keep_);
  note_->setGeometry(kSchedulePad, y, w, note_->heightForWidth(w));
}

void BackupScheduleCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette_.hairline, 1));
  p.setBrush(palette_.card);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
}
