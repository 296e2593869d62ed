#pragma once
// The question before the app's Drive folder is organized into its folders,
// asked from the backups page and offered once by the home screen.
#include <QCoro/QCoroTask>
#include <QtCore/QString>

class QWidget;

namespace backup_ui {

// The dialog's title and text, with or without the offer's words.
QString organizeTitle(bool offer);
QString organizeText(bool offer);

// Asks, organizes and tells how it went; true when the organizing started.
QCoro::Task<bool> confirmOrganizeDrive(QWidget* context, bool offer = false);

}  // namespace backup_ui
