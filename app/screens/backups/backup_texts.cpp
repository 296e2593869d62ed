/*
 * Turns backup records, settings and results into the wording the backup screens show, and maps
 * the schedule choices to stored settings and back. The functions keep no state: those that depend
 * on the current time take it as an argument. The schedule half rests on one table, kChoices.
 * scheduleValue reduces settings to a value of that table, scheduleChange goes the other way, and
 * the labels and summaries are looked up by the same value.
 */
#include "screens/backups/backup_texts.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <cmath>

#include "backup/backups.h"
#include "repo/media_records.h"
#include "tasks/clock_format.h"

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Needs a valid date: month() is 0 for an invalid QDate, which would index before the table.
QString month(const QDate& day) { return QString::fromLatin1(kMonths[day.month() - 1]); }

}  // namespace

namespace backup_ui {

// Below 1024 the bytes are shown as they are, below 1 MiB as whole KB, and from there on as MB
// with one decimal. So 1536 gives "2 KB", as 1.5 rounds up, and 1572864 gives "1.5 MB".
QString fmtSize(qint64 bytes) {
  if (bytes >= 1'048'576) return QString::number(double(bytes) / 1'048'576, 'f', 1) + QStringLiteral(" MB");
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  return QString::number(qint64(std::round(double(bytes) / 1024))) + QStringLiteral(" KB");
}

QString plural(qint64 n, const QString& word) {
  return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

QString fmtAt(const std::optional<QDateTime>& time) {
  if (!time) return {};
  const QDate day = time->date();
  return QString::number(day.day()) + u' ' + month(day) + u' ' + QString::number(day.year()) +
         QStringLiteral(", ") + clock_format::fmtClock(time->time());
}

// Compares calendar days, not elapsed hours: 23:50 seen at 00:10 is already "Yesterday". A time on
// a later day than now gives a negative count and falls through to the forms with a date.
QString fmtWhen(const std::optional<QDateTime>& time, const QDateTime& now) {
  if (!time) return QStringLiteral("unknown date");
  const QDate day = time->date();
  const qint64 days = day.daysTo(now.date());
  const QString clock = clock_format::fmtClock(time->time());
  if (days == 0) return QStringLiteral("Today, ") + clock;
  if (days == 1) return QStringLiteral("Yesterday, ") + clock;
  // Comes after the check for yesterday, so 31 December seen on 1 January still reads "Yesterday"
  // and not the form with the year.
  if (day.year() != now.date().year()) return fmtAt(time);
  return QString::fromLatin1(kWeekdays[day.dayOfWeek() - 1]) + u' ' + QString::number(day.day()) + u' ' +
         month(day) + QStringLiteral(", ") + clock;
}

std::optional<QString> fmtEdited(double ms, const QDateTime& now) {
  // Written as a negation so that NaN is turned away along with 0 and negative numbers, before the
  // cast to an integer.
  if (!(ms > 0)) return std::nullopt;
  return fmtWhen(QDateTime::fromMSecsSinceEpoch(qint64(ms)), now);
}

QString slugLabel(const QString& slug) {
  if (slug == u"auto") return QStringLiteral("Scheduled");
  if (slug == u"update") return QStringLiteral("Before app update");
  if (slug == u"first") return QStringLiteral("First backup");
  // Any other slug lands here, the "manual" of the backups page included.
  return QStringLiteral("Manual");
}

// Joins only the pieces that apply: a scheduled backup of 12 documents with 3 attachments reads
// "Scheduled · 12 files · 3 attachments". The place or attachment piece is a single choice, so a
// backup still on the device says nothing of its attachments.
QString cardDetail(const BackupRecord& backup) {
  QStringList pieces{slugLabel(backup.slug)};
  if (backup.docCount >= 1) pieces.append(plural(backup.docCount, QStringLiteral("file")));
  if (backup.onDevice())
    pieces.append(QStringLiteral("not on Drive yet"));
  else if (!backup.files)
    pieces.append(QStringLiteral("without attachments"));
  else if (*backup.files > 0)
    pieces.append(plural(*backup.files, QStringLiteral("attachment")));
  if (backup.missing > 0) pieces.append(QString::number(backup.missing) + QStringLiteral(" unavailable"));
  // The size is shown only when no attachment count is set.
  if (backup.size > 0 && !backup.files) pieces.append(fmtSize(backup.size));
  return pieces.join(QStringLiteral(" · "));
}

// No result means the restore failed. A note in the result replaces the whole sentence; otherwise
// the counts build it, as in "Restored 5 files (2 live-shared skipped)."
QString restoreOutcome(const std::optional<BackupRestoreResult>& result) {
  if (!result) return QStringLiteral("Restore failed — check the Drive connection and try again.");
  if (result->note) return *result->note;
  QString text = QStringLiteral("Restored ") + plural(result->restored, QStringLiteral("file"));
  if (result->skippedShared >= 1)
    text += QStringLiteral(" (") + QString::number(result->skippedShared) +
            QStringLiteral(" live-shared skipped)");
  return text + u'.';
}

// With 1 removed, 2 merged and 2048 bytes the line ends in "1 unused attachment file deleted, 2
// duplicates merged (2 KB freed)." When both counts are 0 it says the check found nothing, and the
// bytes are not mentioned.
QString tidyLine(const MediaTidySummary& tidy) {
  const QDate day = QDateTime::fromMSecsSinceEpoch(tidy.at).date();
  const QString date = QString::number(day.day()) + u' ' + month(day);
  if (tidy.merged == 0 && tidy.removed == 0)
    return QStringLiteral("Attachments checked on ") + date +
           QStringLiteral(": no unused or duplicate files on your Google Drive.");
  QStringList pieces;
  if (tidy.removed > 0)
    pieces.append(QString::number(tidy.removed) + QStringLiteral(" unused attachment file") +
                  (tidy.removed == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" deleted"));
  if (tidy.merged > 0)
    pieces.append(QString::number(tidy.merged) + QStringLiteral(" duplicate") +
                  (tidy.merged == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" merged"));
  return QStringLiteral("Attachments tidied on ") + date + QStringLiteral(": ") +
         pieces.join(QStringLiteral(", ")) + QStringLiteral(" (") + fmtSize(tidy.bytes) +
         QStringLiteral(" freed).");
}

QString keepNote(const QString& mode, int retCount) {
  const QString base = QStringLiteral("Backups you make with this button are kept until you delete them.");
  if (mode == u"off") return base + QStringLiteral(" Automatic backups are off.");
  return base + QStringLiteral(" Automatic backups keep the latest ") + QString::number(retCount) + u'.';
}

// ---- the schedule card ----

namespace {

struct Choice {
  const char* value;
  const char* label;
  const char* summary;
};

// The order here is the order scheduleValues hands out. The summary of "time" is empty because
// scheduleSummary builds that one from the chosen hour.
const Choice kChoices[] = {
    {"off", "Off", "Automatic backups are off"},
    {"night", "Daily — overnight", "Backs up daily, overnight"},
    {"time", "Daily at chosen hour", ""},
    {"freq-6", "Every 6 hours", "Backs up every 6 hours"},
    {"freq-12", "Every 12 hours", "Backs up every 12 hours"},
    {"freq-24", "Every 24 hours", "Backs up every 24 hours"},
    {"freq-72", "Every 3 days", "Backs up every 3 days"},
    {"freq-168", "Weekly", "Backs up weekly"},
};

// The result points into the static table, so it stays valid; it is null for a value not offered.
const Choice* choiceOf(const QString& value) {
  for (const Choice& choice : kChoices) {
    if (value == QLatin1String(choice.value)) return &choice;
  }
  return nullptr;
}

}  // namespace

// Every value returned here has to be in kChoices, because scheduleSummary uses the entry it finds
// without a null check. In mode "time" only a tsel of "custom" gives "time"; any other reads as
// "night".
QString scheduleValue(const BackupSettings& settings) {
  if (settings.mode == u"off") return QStringLiteral("off");
  if (settings.mode == u"time")
    return settings.tsel == u"custom" ? QStringLiteral("time") : QStringLiteral("night");
  for (int hours : {6, 12, 24, 72, 168}) {
    if (settings.freqH == hours) return QStringLiteral("freq-") + QString::number(hours);
  }
  // Reached for an interval that is not offered, such as 8 hours, which is then shown as every 24.
  return QStringLiteral("freq-24");
}

QString scheduleSummary(const BackupSettings& settings) {
  const QString value = scheduleValue(settings);
  if (value == u"time") return QStringLiteral("Backs up daily after ") + hourLabel(settings.hour);
  return QString::fromUtf8(choiceOf(value)->summary);
}

QStringList scheduleValues() {
  QStringList values;
  for (const Choice& choice : kChoices) values.append(QString::fromLatin1(choice.value));
  return values;
}

QString scheduleLabel(const QString& value) {
  const Choice* choice = choiceOf(value);
  return choice ? QString::fromUtf8(choice->label) : QString();
}

std::optional<BackupSettingsChange> scheduleChange(const QString& value) {
  if (!choiceOf(value)) return std::nullopt;
  BackupSettingsChange change;
  if (value == u"off") {
    change.mode = QStringLiteral("off");
  } else if (value == u"night") {
    change.mode = QStringLiteral("time");
    // The night choice stores hour 3 with tsel "auto", and scheduleValue tells it from a chosen
    // hour by tsel alone. The "time" branch sets no hour.
    change.hour = 3;
    change.tsel = QStringLiteral("auto");
  } else if (value == u"time") {
    change.mode = QStringLiteral("time");
    change.tsel = QStringLiteral("custom");
  } else {
    change.mode = QStringLiteral("freq");
    // Skips the five characters of "freq-", so "freq-72" gives 72. The table lookup above has
    // already turned away any other ending.
    change.freqH = value.mid(5).toInt();
  }
  return change;
}

QString hourLabel(int hour) {
  // Negative hours become 0 and large ones wrap around the day: 25 gives 90000 seconds, of which
  // 3600 remain, so 1 o'clock.
  return clock_format::fmtClock(QTime(0, 0).addSecs(qint64(std::max(0, hour)) * 3600 % 86'400));
}

// A stored count outside the usual four stays available as a choice: 10 gives 7, 10, 14, 30, 90.
QList<int> keepCounts(int retCount) {
  QList<int> counts{7, 14, 30, 90};
  if (!counts.contains(retCount)) counts.append(retCount);
  std::sort(counts.begin(), counts.end());
  return counts;
}

}  // namespace backup_ui
