#pragma once
// The dialog that tells the user, once each time Google Drive runs out of
// space, that work is now kept on this device only.
#include <QCoro/QCoroTask>
#include <QtCore/QUrl>

#include "ui/popups.h"

namespace ui {
class Button;
}

// A dialog scaffold with the cloud-off icon, the title and the paragraphs with their bullets; "Manage
// storage" and "Dismiss" at the end.
class DriveFullDialog : public ui::DialogScaffold {
 public:
  explicit DriveFullDialog(QWidget* parent = nullptr);
  ui::Button* manageButton() const { return manage_; }
  ui::Button* dismissButton() const { return dismiss_; }
  QString text() const;

  static const QString kTitle;
  static constexpr double kWidth = 420;

 private:
  ui::Button* manage_;
  ui::Button* dismiss_;
};

namespace drive_full_dialog {

// Shows the dialog when Drive is full and it has not been shown since Drive
// last became full; completes when it has closed. The home screen calls it
// on every change of Repo::driveFull.
QCoro::Task<> maybeShowDriveFullDialog(QWidget* context);

// Google's storage management page.
inline const QUrl kManageStoragePage{QStringLiteral("https://one.google.com/storage")};

bool showing();
bool shown();
void resetForTests();

}  // namespace drive_full_dialog
