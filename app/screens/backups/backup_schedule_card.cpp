#include "screens/backups/backup_schedule_card.h"

#include <QtGui/QPainter>

#include "kit/span_text.h"
#include "screens/backups/backup_texts.h"
#include "ui/icons.h"
#include "ui/popups.h"
#include "ui/theme.h"

namespace {

constexpr int kSchedulePad = 16;
constexpr int kScheduleControl = 40;  // the drop-down's height
constexpr int kScheduleGap = 10;
constexpr int kScheduleControlWidth = 236;  // "Daily at chosen hour" in full
constexpr int kScheduleNarrowWidth = 260;
constexpr int kScheduleIcon = 20;
constexpr int kScheduleTextLeft = kSchedulePad + kScheduleIcon + 12;
constexpr int kScheduleRowPad = 12;
constexpr int kScheduleNotePad = 10;
constexpr int kScheduleNoteIcon = 16;

QStringList frequencyLabels() {
  QStringList labels;
  for (const QString& value : backup_ui::scheduleValues()) labels.append(backup_ui::scheduleLabel(value));
  return labels;
}

QStringList hourLabels() {
  QStringList labels;
  for (int hour = 0; hour < 24; ++hour) labels.append(backup_ui::hourLabel(hour));
  return labels;
}

}  // namespace

BackupScheduleCard::BackupScheduleCard(PagePalette palette, QWidget* parent)
    : View(parent), palette_(std::move(palette)) {
  setAttribute(Qt::WA_TranslucentBackground);
  frequency_ = new ui::DropDown(frequencyLabels(), this);
  frequency_->onChanged = [this](int index) {
    if (const auto change = backup_ui::scheduleChange(backup_ui::scheduleValues().value(index)))
      choose(*change);
  };
  rows_.append(
      makeRow(icons::repeat, QStringLiteral("Frequency"),
              QStringLiteral("Runs while the app is open, at the next use after the scheduled time.")));
  rows_.last().control = frequency_;
  hour_ = new ui::DropDown(hourLabels(), this);
  hour_->onChanged = [this](int index) { choose({.hour = index}); };
  rows_.append(makeRow(icons::clock, QStringLiteral("Back up after"),
                       QStringLiteral("The first time the app is open after this hour.")));
  rows_.last().control = hour_;
  rows_.append(makeRow(icons::history, QStringLiteral("Keep"),
                       QStringLiteral("Older automatic backups are deleted from Drive. Backups you make "
                                      "yourself stay until you delete them.")));
  note_ = new SpanText(
      {{QStringLiteral("A backup is also taken automatically the first time a new version of the app "
                       "runs — your data exactly as the previous version left it.")}},
      {12, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  refresh();
}

BackupScheduleCard::Row BackupScheduleCard::makeRow(char16_t icon, const QString& title,
                                                    const QString& hint) {
  Row row;
  row.icon = icon;
  row.title = new SpanText({{title}}, {14, 1.3, 600, palette_.ink, Qt::AlignLeft}, this);
  row.hint = new SpanText({{hint}}, {12, 1.35, 400, palette_.muted, Qt::AlignLeft}, this);
  row.control = nullptr;
  return row;
}

SpanText* BackupScheduleCard::titleOf(const ui::DropDown* control) const {
  for (const Row& row : rows_)
    if (row.control == control) return row.title;
  return nullptr;
}

SpanText* BackupScheduleCard::hintOf(const ui::DropDown* control) const {
  for (const Row& row : rows_)
    if (row.control == control) return row.hint;
  return nullptr;
}

void BackupScheduleCard::choose(const BackupSettingsChange& change) {
  if (busy_) return;
  Repo::setBackupSettings(change);
  refresh();
  if (onChanged) onChanged();
}

void BackupScheduleCard::rebuildKeep() {
  const QList<int> counts = backup_ui::keepCounts(Repo::backupSettings().retCount);
  if (keep_ && counts == keepCounts_) return;
  if (keep_) keep_->deleteLater();
  keepCounts_ = counts;
  QStringList labels;
  for (int count : counts) labels.append(QString::number(count) + QStringLiteral(" backups"));
  keep_ = new ui::DropDown(labels, this);
  rows_[2].control = keep_;
  keep_->setEnabled(!busy_);
  keep_->show();
  keep_->onChanged = [this](int index) { choose({.retCount = keepCounts_.value(index, 7)}); };
}

void BackupScheduleCard::refresh() {
  const BackupSettings settings = Repo::backupSettings();
  const QString value = backup_ui::scheduleValue(settings);
  frequency_->setCurrentIndex(int(backup_ui::scheduleValues().indexOf(value)));
  const bool custom = value == u"time";
  rows_[1].title->setVisible(custom);
  rows_[1].hint->setVisible(custom);
  hour_->setVisible(custom);
  hour_->setCurrentIndex(std::clamp(settings.hour, 0, 23));
  rebuildKeep();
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
  return const_cast<BackupScheduleCard*>(this)->place(width, false);
}

int BackupScheduleCard::place(int width, bool apply) {
  const bool wide = width >= kWideRow;
  const int right = width - kSchedulePad;
  int y = kSchedulePad - kScheduleRowPad;
  QList<int> dividers;
  bool first = true;
  for (Row& row : rows_) {
    if (!row.control || row.control->isHidden()) continue;
    if (!first) dividers.append(y);
    first = false;
    y += kScheduleRowPad;
    const int controlWidth = wide ? std::min(kScheduleControlWidth, (width - kScheduleTextLeft) / 2) : 0;
    const int textWidth = std::max(1, right - kScheduleTextLeft - (wide ? controlWidth + kScheduleGap : 0));
    const int titleHeight = row.title->heightForWidth(textWidth);
    const int hintHeight = row.hint->heightForWidth(textWidth);
    const int texts = titleHeight + 2 + hintHeight;
    const int rowHeight = wide ? std::max(texts, kScheduleControl) : texts + 8 + kScheduleControl;
    const int textTop = wide ? y + (rowHeight - texts) / 2 : y;
    if (apply) {
      row.title->setGeometry(kScheduleTextLeft, textTop, textWidth, titleHeight);
      row.hint->setGeometry(kScheduleTextLeft, textTop + titleHeight + 2, textWidth, hintHeight);
      // Narrow, the control has a line of its own, starting under the texts.
      if (wide)
        row.control->setGeometry(right - controlWidth, y + (rowHeight - kScheduleControl) / 2, controlWidth,
                                 kScheduleControl);
      else
        row.control->setGeometry(kScheduleTextLeft, textTop + texts + 8,
                                 std::min(kScheduleNarrowWidth, textWidth), kScheduleControl);
      row.iconTop = textTop + std::max(0, (titleHeight - kScheduleIcon) / 2);
    }
    y += rowHeight + kScheduleRowPad;
  }
  y += 4;
  const int noteTextLeft = kSchedulePad + kScheduleNotePad + kScheduleNoteIcon + 8;
  const int noteWidth = std::max(1, right - kScheduleNotePad - noteTextLeft);
  const int noteHeight = note_->heightForWidth(noteWidth);
  const QRect box(kSchedulePad, y, right - kSchedulePad, noteHeight + 2 * kScheduleNotePad);
  if (apply) {
    note_->setGeometry(noteTextLeft, y + kScheduleNotePad, noteWidth, noteHeight);
    noteBox_ = box;
    dividers_ = dividers;
  }
  return box.bottom() + 1 + kSchedulePad;
}

void BackupScheduleCard::layoutChildren() { place(width(), true); }

void BackupScheduleCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(palette_.hairline, 1));
  p.setBrush(palette_.card);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), PageCard::kRadius, PageCard::kRadius);
  p.setPen(QPen(palette_.hairline, 1));
  for (int y : std::as_const(dividers_))
    p.drawLine(QPointF(kSchedulePad, y + 0.5), QPointF(width() - kSchedulePad, y + 0.5));
  for (const Row& row : std::as_const(rows_))
    if (row.control && !row.control->isHidden())
      icons::paint(p, row.icon, QRectF(kSchedulePad, row.iconTop, kScheduleIcon, kScheduleIcon),
                   palette_.muted);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::atOpacity(palette_.ink, 0.05));
  p.drawRoundedRect(QRectF(noteBox_), 10, 10);
  icons::paint(p, icons::info,
               QRectF(noteBox_.left() + kScheduleNotePad, noteBox_.top() + kScheduleNotePad + 1,
                      kScheduleNoteIcon, kScheduleNoteIcon),
               palette_.muted);
}
