#pragma once
// Repo's media: uploads and downloads of attached files and their progress,
// sketch covers on Drive, tile sessions and the media tidy.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

#include "base/observable.h"
#include "repo/media_records.h"

struct MediaTransfer {
  QString mediaId;
  bool download = false;
  double fraction = 0;  // 0..1
  bool viaShare = false;
  bool operator==(const MediaTransfer&) const = default;
};

namespace Repo {

// ---- state (repo.cpp) ----
inline Observable<std::optional<MediaTransfer>> mediaTransfer;

// ---- media: uploads and downloads, tile sessions, the tidy (repo_media_*.cpp) ----
QCoro::Task<> uploadMedia(QString id, std::optional<QString> forDoc = std::nullopt);
QCoro::Task<> ensureMediaUploaded(QList<QString> ids, std::optional<QString> forDoc = std::nullopt);
QCoro::Task<> ensureDocMediaUploaded(QString id);
// Whether the set of held uploads changed.
bool holdMediaUpload(const QString& id);
bool releaseMediaUpload(const QString& id);
// Whether the file is now local.
QCoro::Task<bool> fetchMedia(QString id, std::optional<QString> forDoc = std::nullopt, bool force = false);
bool canFetchMedia(const QString& id);
bool hasPartialMediaDownload(const QString& id);
// Offers every file of the share's documents to its members.
void seedShareMedia(const QString& rootId);
bool isShareCovered(const QString& id);
QCoro::Task<std::optional<QByteArray>> fetchSketchCover(QString id);
QCoro::Task<> pushSketchCover(QString id, QByteArray png);
std::optional<MediaTidySummary> mediaTidy();
void beginTileSession(const QString& id);
void endTileSession(const QString& id);
bool isTileOpen(const QString& id);

}  // namespace Repo
