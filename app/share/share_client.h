#pragma once
// The share client: the request layer of the share service (ShareApi) and
// ShareSync, the static hub that holds the live rooms, the per-account
// caches, the inbox poll and the share operations.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/observable.h"
#include "base/ordered_map.h"
#include "base/stored_json.h"
#include "platform/media_bytes_io.h"
#include "platform/storage_io.h"
#include "share/share_bridge.h"
#include "share/share_models.h"

class RoomConn;
class MediaBytesBuilder;

// A media download found no copy on the service yet.
class ShareMediaPending : public std::runtime_error {
 public:
  explicit ShareMediaPending(bool retry) : std::runtime_error("share media pending"), retry(retry) {}
  bool retry;
};

// One request each, with the user's token as a Bearer token. The token is
// fetched anew for every request and never logged.
namespace share_api {

// The share service's base address (a setting): https, or http to a
// loopback host; no trailing "/".
QString& baseAddress();
// The address of a path under the base; throws HttpTransportError for a
// base that is neither https nor loopback http.
QUrl addressOf(const QString& path);
// "/api/shares/" and the share's id as one path segment; an id of a shape the
// service never gives throws url_ids::RefusedId.
QString sharePath(const QString& shareId);
// The JSON object of a 2xx answer (a bare value under "value"); other
// statuses throw ShareException with the answer's "error" or its text.
QCoro::Task<stored_json::Object> call(ShareBridge bridge, QString method, QString path,
                                      std::optional<QString> jsonBody = std::nullopt);
QCoro::Task<bool> exists(ShareBridge bridge, QString path);
QCoro::Task<std::optional<qint64>> headSize(ShareBridge bridge, QString path);
QCoro::Task<bool> putBytes(ShareBridge bridge, QString path, QByteArray bytes);
QCoro::Task<std::optional<QString>> putPart(ShareBridge bridge, QString path, QByteArray bytes);
QCoro::Task<std::optional<QByteArray>> getBytes(ShareBridge bridge, QString path);
QCoro::Task<std::optional<QByteArray>> getRange(ShareBridge bridge, QString path, qint64 first, qint64 last);

}  // namespace share_api

namespace share_client {
// The clock of one client in a Yjs version-1 state vector; 0 when absent or
// when the vector is cut short.
qint64 _svClock(const QByteArray& stateVector, qint64 clientId);
// A JSON number cut toward zero; none when the value is not a number.
std::optional<qint64> integerOf(const stored_json::Value* value);
// The member as an array; none when it is absent or not an array.
const stored_json::Array* arrayOf(const stored_json::Object& object, QStringView key);
}  // namespace share_client

class ShareSync {
 public:
  ShareSync() = delete;

  // ---- hub ----
  static std::optional<ShareBridge> bridge;
  static std::function<void(const ShareInfo&)> onInfoRefreshed;
  // The installed bridge; ShareException 0 "sharing not enabled" without one.
  static const ShareBridge& _b();

  static void bindNamespace(const QString& ns);
  static void reset();
  static void ensureRooms(const QStringList& rootIds);
  // descendants: (document id, kind) pairs.
  static QCoro::Task<> updateDocs(QString rootId, QList<std::pair<QString, QString>> descendants);
  static void noteLocalEdit(const QString& id);
  static void dropAckFloor(const QString& id);
  static void quarantineRoot(const QString& rootId);
  static void unquarantineRoot(const QString& rootId);
  static void _saveSeqs();
  static void _saveAckSvs();
  static void _saveReBase();
  // Closes and forgets the room of a root, if any.
  static void _dropRoom(const QString& rootId);

  // Root document id -> e-mails present in its room.
  static Observable<QHash<QString, QStringList>> _presence;
  static void _setPresence(const QString& rootId, std::optional<QStringList> emails);

  static OrderedMap<QString, std::shared_ptr<RoomConn>> _conns;
  static QString _ns;
  static storage_io::TextMap _seqs;
  static storage_io::TextMap _ackSvs;
  static storage_io::TextMap _reBase;
  static QSet<QString> _quarantined;
  static qint64 _lastInboxPoll;
  static QHash<QString, qint64> _lastInfoRefresh;
  // Raised by every reset (a sign-out or another account): a poll, refresh or
  // rebaseline stamp started before it leaves the store and caches of the
  // account that followed alone.
  static quint64 _epoch;

  // ---- inbox and refresh ----
  static QCoro::Task<> pollInbox();
  static QCoro::Task<std::optional<ShareInfo>> refreshInfo(QString id);
  static QCoro::Task<> stampRebaseline(QString id);

  // ---- operations ----
  static QCoro::Task<ShareInfo> createShare(QString docId, QString kind, QString title);
  static QCoro::Task<std::optional<QString>> setLinkMode(QString rootId, QString mode);
  static QCoro::Task<> invite(QString rootId, QString email, ShareRole role);
  static QCoro::Task<> setRole(QString rootId, QString email, ShareRole role);
  static QCoro::Task<> removeMember(QString rootId, QString email);
  static QCoro::Task<> leaveShare(QString rootId);
  static QCoro::Task<> deleteShare(QString rootId);
  static QCoro::Task<ShareInfo> acceptInvite(ShareInvite invite);
  static QCoro::Task<> declineInvite(ShareInvite invite);
  static QCoro::Task<ShareInfo> joinLink(QString shareId, QString secret);
  static QCoro::Task<> requestMerge(QString docId, QList<std::pair<QString, QString>> docs);
  static QCoro::Task<> resolveMerge(QString docId, QString email, bool approve);
  static QCoro::Task<> ackMerge(QString docId);
  static QCoro::Task<std::optional<QList<ShareActivity>>> fetchActivity(QString docId, QStringList docIds);
  // The members of the profile body ("name", "photo"), written into an open object.
  static void _profileBody(stored_json::Writer& w);

  // ---- shared media ----
  struct MediaBackoff {
    int fails = 0;
    qint64 next = 0;  // monotonic ms
  };
  struct PartialDownload {
    std::shared_ptr<MediaBytesBuilder> buf;
    qint64 got = 0;
    qint64 total = 0;
  };
  using Progress = std::function<void(qint64 received, qint64 total)>;
  // Puts the file on the service for the share covering the document; never fails.
  static QCoro::Task<> seedMedia(QString docId, QString mediaId);
  // Whether the file was downloaded into the local media store.
  static QCoro::Task<bool> fetchSharedMedia(QString mediaId, std::optional<QString> docId, bool force,
                                            Progress progress);
  static bool hasPartialDownload(const QString& mediaId);
  // The room asks for a file: uploaded again when this member may edit and
  // the share's documents refer to it.
  static void _wantMedia(const ShareBridge& room, const QString& shareId, const QString& rootId,
                         const QString& mediaId);
  // Through the installed bridge, or the given one (a room's).
  static QCoro::Task<> _uploadMediaIfLocal(QString shareId, QString mediaId,
                                           std::optional<ShareBridge> via = std::nullopt);
  static QCoro::Task<bool> _putMediaChunked(ShareBridge b, QString shareId, QString mediaId,
                                            std::shared_ptr<MediaBytesHandle> handle);
  static QCoro::Task<std::optional<QString>> _tryPutPart(ShareBridge b, QString path, QByteArray bytes);
  static void _abortUpload(ShareBridge b, QString mediaPath, QString uploadId);
  static void _refuseMedia(const QString& mediaId, qint64 size);
  static QCoro::Task<bool> _downloadRanged(ShareBridge b, QString mediaPath, QString mediaId, qint64 total,
                                           Progress progress);
  static QString _fmtMB(qint64 bytes);
  // "/api/shares/" + share id + "/media/" + media id; none when either id
  // is not one plain path segment.
  static std::optional<QString> _mediaPath(const QString& shareId, const QString& mediaId);
  static void _resetMedia();

  static QSet<QString> _mediaSeeded;
  static QSet<QString> _mediaRefused;
  static QSet<QString> _mediaUploadsInFlight;
  static QSet<QString> _mediaFailNotified;
  static QHash<QString, MediaBackoff> _mediaBackoff;
  static QHash<QString, PartialDownload> _partialDownloads;

  static constexpr qint64 kMediaCapBytes = 512'000'000;
  static constexpr qint64 kPartBytes = 8'388'608;
  static constexpr qint64 kRangedFromBytes = 16'777'216;
  static constexpr qint64 kRangeBytes = 16'777'216;
  static constexpr int kInkWaits = 40;
  static constexpr qint64 kInkWaitMs = 250;
  static constexpr qint64 kAwaitedRetryMs = 5'000;
  static constexpr qint64 kBackoffBaseMs = 15'000;
  static constexpr qint64 kAwaitedBackoffMs = 30'000;
  static constexpr qint64 kParkedBackoffMs = 15'000;

  static inline const QString kSeqKey = QStringLiteral("qen:shareSeq");
  static inline const QString kAckKey = QStringLiteral("qen:shareAckSv");
  static inline const QString kReBaseKey = QStringLiteral("qen:shareReMs");
  static constexpr qint64 kInboxPollMs = 25'000;
  static constexpr qint64 kInfoRefreshMs = 60'000;

  static void resetForTests();
};
