/*
 * Declares the overrides through which code holding a SyncService reaches Drive sync, sharing
 * callbacks included; the class has no fields, so its calls work on state kept elsewhere.
 */
#pragma once
// The Drive sync engine behind the repository's sync interface: its timers
// and hooks land in the repository's sync members.
#include "repo/repo_services.h"

class DriveSyncEngine : public SyncService {
 public:
  bool hasDriveStore() override;
  bool syncSafe() override;
  QCoro::Task<std::optional<QString>> accessToken() override;
  // Returns nothing to await, so the caller learns neither completion nor failure.
  void pushPending() override;
  void pollRemote() override;
  void autoSync() override;
  QCoro::Task<> deleteFromDrive(const QStringList& ids) override;
  std::shared_ptr<DriveStorage> driveStorage() override;
  QCoro::Task<> drive(std::function<QCoro::Task<>()> operation) override;
  // An exception_ptr can outlive the catch block it was taken in.
  void onDriveError(const std::exception_ptr& error) override;
  QCoro::Task<> onShareRebaseline(QString rootId, QStringList ids) override;
  void onShareInfoRefreshed(const ShareInfo& info) override;
  void shareTick() override;
  void syncFolderShare(const QString& rootId) override;
  void applyShareRemote(const QString& id, const QByteArray& update) override;
  void onShareDocsChanged(const QString& rootId, const QStringList& added,
                          const QStringList& removed) override;
};
