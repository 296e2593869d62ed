/*
 * Caches stroke lists by key within a total character count: get() moves an entry to the back of
 * the list, put() adds there, and eviction takes the front, the least recently used.
 */
#include "repo/stroke_cache.h"

namespace {

qint64 totalChars(const QStringList& strokes) {
  qint64 sum = 0;
  for (const QString& stroke : strokes) sum += stroke.size();
  return sum;
}

}  // namespace

std::optional<QStringList> StrokeCache::get(const QString& key) {
  const auto found = index_.constFind(key);
  if (found == index_.cend()) return std::nullopt;
  // splice relinks the node, so the iterator in the index stays valid.
  entries_.splice(entries_.end(), entries_, *found);
  return (*found)->strokes;
}

void StrokeCache::put(const QString& key, const QStringList& strokes) {
  if (const auto old = index_.find(key); old != index_.end()) erase(*old);
  const qint64 chars = totalChars(strokes);
  entries_.push_back(Entry{key, strokes, chars});
  index_.insert(key, std::prev(entries_.end()));
  // The newest entry stays even when it alone exceeds the limit.
  chars_ += chars;
  while (chars_ > kLimitChars && entries_.size() > 1) erase(entries_.begin());
}

void StrokeCache::erase(Entries::iterator entry) {
  chars_ -= entry->chars;
  index_.remove(entry->key);
  entries_.erase(entry);
}
