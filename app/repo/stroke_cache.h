#pragma once
// The strokes of recently read sketch pages, keyed by document id and the
// page's content stamp, so an unchanged page is parsed by the core once.
// Least recently read entries leave first once the texts held pass the limit.
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <list>
#include <optional>

class StrokeCache {
 public:
  // UTF-16 code units of stroke text held while more than one page is cached.
  static constexpr qint64 kLimitChars = 16'777'216;

  static QString keyOf(const QString& docId, const QString& pageStamp) { return docId + u'|' + pageStamp; }

  // The cached strokes, shared with the cache; the entry becomes the newest.
  std::optional<QStringList> get(const QString& key);
  // Caches the strokes as the newest entry, then evicts the oldest entries
  // while over the limit; a page larger than the limit stays, alone.
  void put(const QString& key, const QStringList& strokes);

  qint64 chars() const { return chars_; }
  qsizetype size() const { return index_.size(); }
  bool contains(const QString& key) const { return index_.contains(key); }

 private:
  struct Entry {
    QString key;
    QStringList strokes;
    qint64 chars;
  };
  using Entries = std::list<Entry>;  // oldest first

  void erase(Entries::iterator entry);

  Entries entries_;
  QHash<QString, Entries::iterator> index_;
  qint64 chars_ = 0;
};
