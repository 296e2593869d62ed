/*
 * Decides from ids, ages and owners which media files may go, without touching Drive itself. For
 * unused files the order matters: the digit cores mentioned in all relevant texts are gathered
 * into one set first, and each candidate's own core is then looked up in it. Removal marks are
 * merged and split separately, returning new values and leaving the input as it was.
 */
#include "repo/sync_policy_media.h"

#include "repo/media_refs.h"

namespace sync_policy {

MediaCopiesVerdict mediaCopiesToDelete(const QList<MediaCopy>& copies,
                                       const std::function<bool(const QString&)>& isTombstoned, bool holdsAll,
                                       const std::optional<QString>& owner) {
  MediaCopiesVerdict verdict;
  for (const MediaCopy& copy : copies) {
    if (copy.owner && !copy.owner->isEmpty()) {
      // copy.owner holds a value here, so an absent queued owner matches nothing. A copy of some
      // other living owner is skipped without setting keepQueued.
      if (copy.owner == owner || isTombstoned(*copy.owner)) verdict.deleteIds.append(copy.fileId);
      continue;
    }
    if (holdsAll) {
      verdict.deleteIds.append(copy.fileId);
    } else {
      verdict.keepQueued = true;
    }
  }
  return verdict;
}

std::optional<QString> mediaDigitCore(const QString& id) {
  const auto run = media_refs::lastDigitRun(id);
  if (!run) return std::nullopt;
  return id.mid(run->first, run->second);
}

namespace {

bool isAsciiDigit(QLatin1Char c) { return c.toLatin1() >= '0' && c.toLatin1() <= '9'; }

}  // namespace

void addMentionedCores(QLatin1StringView text, QSet<QString>& cores) {
  const qsizetype size = text.size();
  qsizetype i = 0;
  while (i < size) {
    if (!isAsciiDigit(text[i])) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < size && isAsciiDigit(text[end])) ++end;
    const qsizetype length = end - i;
    if (length >= 13) {
      const QLatin1StringView run = text.sliced(i, length);
      cores.insert(QString(run));
      // A run of 15 digits adds itself, three substrings of 13 and two of 14. The upper bound
      // limits the work per run: 40 digits give at most 106 substrings, and a longer run adds only
      // itself.
      if (length >= 14 && length <= 40) {
        for (qsizetype width = 13; width <= 16 && width < length; ++width) {
          for (qsizetype start = 0; start + width <= length; ++start)
            cores.insert(QString(run.sliced(start, width)));
        }
      }
    }
    i = end;
  }
}

QStringList unusedMediaFiles(const QList<MediaCandidate>& candidates, const QSet<QString>& mentioned,
                             qint64 nowMs, const QSet<QString>& protectedIds, const QSet<QString>& inUse) {
  QStringList unused;
  for (const MediaCandidate& candidate : candidates) {
    if (inUse.contains(candidate.id) || protectedIds.contains(candidate.id)) continue;
    // A file of unknown age is kept. One exactly 48 hours old passes, and a creation time in the
    // future gives a negative age and is kept.
    if (!candidate.createdMs || nowMs - *candidate.createdMs < kUnusedMediaAgeMs) continue;
    const auto core = mediaDigitCore(candidate.id);
    if (!core || mentioned.contains(*core)) continue;
    unused.append(candidate.id);
  }
  return unused;
}

std::optional<RemovedMarks> mergeRemovedMarks(const RemovedMarks& marks, const QList<QString>& ids,
                                              qint64 nowMs) {
  RemovedMarks kept;
  bool changed = false;
  for (const auto& [id, at] : marks) {
    // A surviving mark keeps its first time, even if its id is passed again. An expired one is
    // dropped here, so the loop below can mark the same id afresh at nowMs.
    if (at >= nowMs - kRemovedMarkKeepMs) {
      kept.set(id, at);
    } else {
      changed = true;
    }
  }
  for (const QString& id : ids) {
    if (kept.contains(id)) continue;
    kept.set(id, nowMs);
    changed = true;
  }
  if (!changed) return std::nullopt;
  return kept;
}

MarksToApply removedMarksToApply(const RemovedMarks& marks, const QSet<QString>& applied,
                                 const QSet<QString>& files) {
  MarksToApply out;
  for (const auto& [id, at] : marks) {
    // Applied marks are left out of both lists; each other mark lands in exactly one.
    if (applied.contains(id)) continue;
    (files.contains(id) ? out.healIds : out.deleteIds).append(id);
  }
  return out;
}

}  // namespace sync_policy
