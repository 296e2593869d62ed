#pragma once
// The signed-in user's Drive as the work below the repository reaches it: the access token of the
// account, and the media files of documents, fetched into the media store or uploaded from it. The
// repository provides it; this base class is its absence (no token, nothing on Drive).
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <memory>
#include <optional>

class DriveLink {
 public:
  virtual ~DriveLink() = default;

  // The account's Google access token, refreshed when it is due; none when signed out.
  virtual QCoro::Task<std::optional<QString>> accessToken();
  // Whether the media file can be fetched from Drive.
  virtual bool canFetchMedia(const QString& id);
  // Fetches the media file into the media store for the document `forDoc`; whether it is there.
  virtual QCoro::Task<bool> fetchMedia(QString id, std::optional<QString> forDoc, bool force);
  // Uploads the media file from the media store.
  virtual QCoro::Task<> uploadMedia(QString id);

  // The link in use.
  static DriveLink& current();
  // Puts `link` in use from now on.
  static void provide(std::unique_ptr<DriveLink> link);
};
