/*
 * Asks before the Drive folder is organized or a backup is restored, runs the work on a yes and
 * tells the outcome in a toast. Both questions are coroutines that can outlive the widget they
 * were asked from, so they hold it in a QPointer and look at it again after waiting. The texts for
 * organizing come in two forms, one for the offer and one for the question asked by hand.
 */
#include "screens/backups/backup_ui.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "backup/backups.h"
#include "kit/app_toast.h"
#include "repo/repo_docs.h"
#include "repo/repo_sync.h"
#include "screens/backups/backup_texts.h"
#include "ui/popups.h"

namespace backup_ui {

QString organizeTitle(bool offer) {
  return offer ? QStringLiteral("Organize your Google Drive") : QStringLiteral("Organize Google Drive?");
}

QString organizeText(bool offer) {
  QString text;
  if (offer) text += QStringLiteral("This update can tidy the app's Google Drive folder. ");
  text += QStringLiteral(
      "The folder is renamed \"Marrowleaf\" and its files move into folders: Files, Trash, Archive, "
      "Attachments, Thumbnails, Backups and System.\n\n");
  if (offer) text += QStringLiteral("Click Organize once to allow it. ");
  text += QStringLiteral(
      "Nothing is deleted, and syncing carries on as usual while files move in the background.\n\n"
      "Using Marrowleaf on other devices too? Update the app on them first — older versions can't see the "
      "new folders, so their edits would only arrive once they update.");
  if (offer) text += QStringLiteral("\n\nNot now? It stays available in Menu › Backups.");
  return text;
}

QCoro::Task<bool> confirmOrganizeDrive(QWidget* context, bool offer) {
  if (!context) co_return false;
  const QPointer<QWidget> asking(context);
  const QStringList actions{offer ? QStringLiteral("Not now") : QStringLiteral("Cancel"),
                            QStringLiteral("Organize")};
  const ui::RouteFuture asked = ui::showDialog(context, organizeTitle(offer), organizeText(offer), actions);
  const QVariant answer = co_await asked;
  // The answer is the index of the action, so 1 is "Organize". A dialog closed without a choice,
  // or a screen that has gone or been hidden meanwhile, counts as a no.
  if (!answer.isValid() || answer.toInt() != 1 || !asking || !asking->isVisible()) co_return false;
  // Taken while the widget is known to exist; after the next wait the widget is not looked at
  // again.
  const std::function<void(const QString&)> toast = app_toast::hostOf(asking);
  auto organizing = Repo::organizeDrive();
  const bool started = co_await std::move(organizing);
  toast(started ? QStringLiteral("Organizing — files move into their folders in the background.")
                : QStringLiteral("Couldn't organize — check the Drive connection and try again from Menu › "
                                 "Backups."));
  co_return started;
}

QCoro::Task<> confirmRestore(QWidget* context, std::function<void(bool)> setBusy, QString body,
                             RestoreAction action, QString title) {
  if (!context) co_return;
  const QPointer<QWidget> asking(context);
  const std::function<void(bool)> busy = std::move(setBusy);
  // Kept in the coroutine's frame until the end: if the action is a lambda coroutine with
  // captures, those live in this object and are needed while it runs.
  const RestoreAction restore = std::move(action);
  const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Restore")};
  const ui::RouteFuture asked = ui::showDialog(context, title, body, actions);
  const QVariant answer = co_await asked;
  if (!answer.isValid() || answer.toInt() != 1 || !asking || !asking->isVisible()) co_return;
  if (busy) busy(true);
  auto restoring = restore();
  const std::optional<BackupRestoreResult> result = co_await std::move(restoring);
  // If the screen is gone, busy is not called again, as it may reach into that screen.
  if (!asking) co_return;
  if (busy) busy(false);
  // A screen that is hidden but still exists is released from busy above, yet gets no toast.
  if (asking->isVisible()) app_toast::show(asking, restoreOutcome(result));
}

}  // namespace backup_ui
