#pragma once
// The media pipeline's pure decisions: which Drive copies of a media file a
// deletion may remove, which files on Drive nothing uses any more, and the
// removal marks a document carries.
#include <QtCore/QLatin1StringView>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/ordered_map.h"

namespace sync_policy {

// A media file on Drive: its Drive file id and the document its owner
// property names, if any.
struct MediaCopy {
  QString fileId;
  std::optional<QString> owner;
};

struct MediaCopiesVerdict {
  QStringList deleteIds;    // in copy order
  bool keepQueued = false;  // an ownerless copy may belong to a document not here yet
};

// A copy owned by the queued owner or by a document deleted for good goes; a
// copy of another owner stays; an ownerless copy goes only when this device
// holds every document of the account.
MediaCopiesVerdict mediaCopiesToDelete(const QList<MediaCopy>& copies,
                                       const std::function<bool(const QString&)>& isTombstoned, bool holdsAll,
                                       const std::optional<QString>& owner);

// The last run of 13 or more digits of a media id.
std::optional<QString> mediaDigitCore(const QString& id);
// Adds every run of 13 or more digits of text to cores and, for runs of 14 to
// 40 digits, every shorter substring of 13 to 16 digits, so that a core
// written inside a longer number is still found.
void addMentionedCores(QLatin1StringView text, QSet<QString>& cores);

struct MediaCandidate {
  std::optional<qint64> createdMs;
  QString id;
};

constexpr qint64 kUnusedMediaAgeMs = 48LL * 3600 * 1000;

// The candidates, in order, that are not in use, not protected, at least 48
// hours old, and whose digit core nothing mentions. A file without a digit
// core is never taken.
QStringList unusedMediaFiles(const QList<MediaCandidate>& candidates, const QSet<QString>& mentioned,
                             qint64 nowMs, const QSet<QString>& protectedIds, const QSet<QString>& inUse);

// Removal marks: media id to the epoch ms it was marked, in mark order.
using RemovedMarks = OrderedMap<QString, qint64>;

constexpr qint64 kRemovedMarkKeepMs = 120LL * 86'400'000;

// Marks older than 120 days dropped and the ids not yet marked added at now;
// none when nothing changed.
std::optional<RemovedMarks> mergeRemovedMarks(const RemovedMarks& marks, const QList<QString>& ids,
                                              qint64 nowMs);

struct MarksToApply {
  QStringList deleteIds;  // marked, not applied, no longer referenced
  QStringList healIds;    // marked, not applied, referenced again
};

MarksToApply removedMarksToApply(const RemovedMarks& marks, const QSet<QString>& applied,
                                 const QSet<QString>& files);

}  // namespace sync_policy
