#pragma once
// The words and numbers the backup screens show: sizes, counts, times, the
// kinds of backup, a backup card's detail line and the outcome of a restore.
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

struct BackupRecord;
struct BackupRestoreResult;
struct BackupSettings;
struct BackupSettingsChange;
struct MediaTidySummary;

namespace backup_ui {

QString fmtSize(qint64 bytes);
// "1 file", "0 files".
QString plural(qint64 n, const QString& word);
// "Today, 14:05", "Yesterday, …", "Tue 3 Mar, 14:05", or the form with the year.
QString fmtWhen(const std::optional<QDateTime>& time, const QDateTime& now);
// "3 Mar 2025, 14:05"; empty without a time.
QString fmtAt(const std::optional<QDateTime>& time);
// A document's updated time through fmtWhen; none unless it is above 0.
std::optional<QString> fmtEdited(double ms, const QDateTime& now);
// "Scheduled", "Before app update", "First backup" or "Manual".
QString slugLabel(const QString& slug);
// The muted line of a backup card.
QString cardDetail(const BackupRecord& backup);
QString restoreOutcome(const std::optional<BackupRestoreResult>& result);
// What the attachments tidy did, for the status card.
QString tidyLine(const MediaTidySummary& tidy);
// The note under "Back up now".
QString keepNote(const QString& mode, int retCount);

// ---- the schedule card ----
// "off", "night", "time" or "freq-" + hours.
QString scheduleValue(const BackupSettings& settings);
QString scheduleSummary(const BackupSettings& settings);
// The values of the "Frequency" choices and their labels, in order.
QStringList scheduleValues();
QString scheduleLabel(const QString& value);
// What choosing the value stores; none for a value not offered.
std::optional<BackupSettingsChange> scheduleChange(const QString& value);
QString hourLabel(int hour);
// 7, 14, 30, 90 and the stored count, ascending, without repeats.
QList<int> keepCounts(int retCount);

}  // namespace backup_ui
