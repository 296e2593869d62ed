#pragma once
// The question before the app's Drive folder is organized into its folders,
// asked from the backups page and offered once by the home screen.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <optional>

class QWidget;
struct BackupRestoreResult;

namespace backup_ui {

// The dialog's title and text, with or without the offer's words.
QString organizeTitle(bool offer);
QString organizeText(bool offer);

// Asks, organizes and tells how it went; true when the organizing started.
QCoro::Task<bool> confirmOrganizeDrive(QWidget* context, bool offer = false);

using RestoreAction = std::function<QCoro::Task<std::optional<BackupRestoreResult>>()>;

// Asks with "Cancel" and "Restore"; on yes, runs the action with the screen
// busy and tells its outcome while the screen is still shown.
QCoro::Task<> confirmRestore(QWidget* context, std::function<void(bool)> setBusy, QString body,
                             RestoreAction action, QString title);

}  // namespace backup_ui
