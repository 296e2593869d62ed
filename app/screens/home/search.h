#pragma once
// Global search: a query in the titles and contents of every document, or
// of every document below one folder. Case is folded one code point at a
// time without changing the text's length, so every offset found in the
// folded text is an offset in the stored text.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <utility>

struct SearchHit {
  QString docId;
  QString kind;
  QString title;
  QList<std::pair<QString, QString>> trail;  // (id, title), outermost first
  QString label;
  QString snippet;
  int matchStart = 0;
  int matchLength = 0;
  std::optional<int> noteOffset;
  std::optional<QString> taskId;
  std::optional<QString> cardId;
  std::optional<int> sketchPage;
  bool isTitle = false;
  bool operator==(const SearchHit&) const = default;
};

struct SearchSnip {
  QString snippet;
  int matchStart = 0;
  bool operator==(const SearchSnip&) const = default;
};

namespace GlobalSearch {

inline constexpr int kMaxHits = 120;
inline constexpr int kMaxBodyHits = 4;

// What a caller hears while a run goes on: the hits found so far, in the
// order of the final list (title hits, then body hits), once there are any
// and again whenever their count at least doubled; and whether to stop. The
// run reads the documents on a worker in short pieces; both are called on
// the UI thread between two pieces. A stopped run gives the hits it had found.
struct Watch {
  std::function<void(const QList<SearchHit>&)> onHits;
  std::function<bool()> stopped;
};

QCoro::Task<QList<SearchHit>> run(QString query, std::optional<QString> scope, Watch watch = {});
// The excerpt round a match, kept inside the match's line.
SearchSnip _snip(const QString& text, int offset, int length);
// Lower case of every code point whose lower case keeps its UTF-16 length.
QString fold(const QString& text);

}  // namespace GlobalSearch
