#pragma once
// The demo tiles feed: the published demo file (tile previews, documents
// and media file ids) read anonymously from Drive with an API key that is a
// setting, its cache, the newer-demo flag and the registry of published
// media.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <utility>

#include "base/observable.h"
#include "repo/doc_preview.h"

namespace demo {

using NamedTexts = QList<std::pair<QString, QString>>;  // in written order

// Empty unless the build names a published demo file.
QString builtInFileId();
QString demoFileId();
void saveDemoFileId(const QString& id);
std::optional<QString> loadDemoFolderId();
void saveDemoFolderId(const QString& id);
// The key from qen:googleApiKey; none when unset.
std::optional<QString> apiKey();

// docs: id → full update bytes; media: media id → Drive file id.
QString demoTilesToJson(const QList<DocPreview>& previews, const QList<std::pair<QString, QByteArray>>& docs,
                        const NamedTexts& media, qint64 ts);
std::optional<QList<DocPreview>> demoTilesFromJson(const QString& text);
QList<std::pair<QString, QByteArray>> demoDocsFromJson(const QString& text);
NamedTexts demoMediaFromJson(const QString& text);
qint64 demoTsFromJson(const QString& text);

QCoro::Task<std::optional<QList<DocPreview>>> fetchPublishedDemoTiles();
std::optional<QString> cachedDemoJson();
std::optional<QList<DocPreview>> cachedDemoTiles();

void markDemoSeen();
void markDemoPublished(qint64 ts);
// True while the newest demo seen in a file is newer than the one opened.
Observable<bool>& demoUpdateAvailable();

void registerDemoMedia(const NamedTexts& media);
std::optional<QString> demoMediaFileId(const QString& mediaId);
bool demoHasMedia();
QStringList takeDemoMediaIds();
QCoro::Task<std::optional<QByteArray>> fetchDemoMediaBytes(QString fileId);

void resetForTests();

}  // namespace demo
