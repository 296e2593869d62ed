#pragma once
// A loopback stand-in for the Google Drive API v3: files.list with pages,
// field lists and the query language's terms, files.get (metadata and
// ranged media), files.create for folders, metadata and media updates with
// parent moves, resumable upload sessions with chunks and 308 replies,
// server-side copies, permission grants and permanent deletion. Every request but a session chunk needs the
// bearer token the test set.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "fake_http_server.h"

class FakeDrive {
 public:
  struct File {
    QString id;
    QString name;
    QString mimeType;
    QStringList parents;
    QList<std::pair<QString, QString>> appProperties;
    QByteArray content;
    bool trashed = false;
    QString createdTime;
    QStringList permissions;  // "type:role" of each grant
    QString modifiedTime;     // set by every change made through the API
    // Drive keeps a file's checksums with it; these are worked out once for
    // the content they hold (whose sharing makes any change of it a new array).
    struct Checksums {
      QByteArray of;
      QString sha256;
      QString md5;
    };
    mutable std::shared_ptr<const Checksums> checksums;
  };

  FakeDrive();

  // The host to put in front of "/drive/v3" and "/upload/drive/v3".
  QString host() const { return http.base(); }

  // Adds a file as if another device had made it; its id.
  QString add(File file);
  File* file(const QString& id);
  // Every file, in creation order.
  const QList<File>& files() const { return files_; }
  // Ids of the files whose name is given, in creation order.
  QStringList idsNamed(const QString& name) const;

  QSet<QString> acceptedTokens{QStringLiteral("ya29.drive")};
  // Keys that read, without a token, the files granted to anyone.
  QSet<QString> acceptedApiKeys{QStringLiteral("api-key")};
  // A reply of the test's own for a request, instead of the normal one.
  std::function<std::optional<FakeResponse>(const FakeRequest&)> intercept;
  // Media replies carry at most this many bytes of the asked range.
  qint64 rangeCap = -1;
  // Answers a ranged media request with the whole file (status 200).
  bool ignoreRange = false;
  // Parent moves are refused with this status (0: allowed).
  int refuseMovesWith = 0;
  // Content writes that would make the files hold more bytes than this are
  // refused as a full Drive (-1: no limit).
  qint64 quotaBytes = -1;

  // A new modifiedTime, later than every one given before while the start
  // only moves forward.
  QString nextStamp();
  // Where the times of changes start; a test keeps it at its manual clock's time.
  qint64 stampStartMs = 1'767'225'600'000;  // 2026-01-01T00:00:00Z
  // When set, times follow this clock instead (the stand-ins' real time),
  // still each later than the one before.
  std::function<qint64()> wallMs;

  // Requests whose method is given and whose path starts with prefix.
  QList<FakeRequest> requestsTo(const QByteArray& method, const QString& prefix) const;
  FakeHttpServer http;

 private:
  struct Session {
    std::optional<QString> fileId;  // replaces this file's content
    File pending;                   // else the file to create
    qint64 total = 0;
    QByteArray received;
  };

  FakeResponse handle(const FakeRequest& request);
  FakeResponse list(const FakeRequest& request) const;
  FakeResponse getMeta(const File& file, const FakeRequest& request) const;
  FakeResponse getMedia(const File& file, const FakeRequest& request) const;
  FakeResponse create(const FakeRequest& request);
  FakeResponse openSession(const FakeRequest& request, std::optional<QString> fileId);
  FakeResponse chunk(const FakeRequest& request);
  FakeResponse updateMedia(File& file, const FakeRequest& request);
  FakeResponse updateMeta(File& file, const FakeRequest& request);
  FakeResponse copy(const File& source, const FakeRequest& request);
  FakeResponse grant(File& file, const FakeRequest& request);
  QString fileJson(const File& file, const QStringList& fields) const;
  static const File::Checksums& checksumsOf(const File& file);
  QString nextId();
  // The full-Drive reply when the write would pass the quota, else none.
  std::optional<FakeResponse> overQuota(const File* replaced, qint64 newSize) const;

  QList<File> files_;  // in creation order
  QHash<QString, Session> sessions_;
  int nextId_ = 0;
  qint64 stamps_ = 0;
  qint64 lastWallStamp_ = 0;
  int nextSession_ = 0;
};
