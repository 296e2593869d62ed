#pragma once
// Find in a sketchpad: the pages' text scanned one page after the other for a
// query, the matches counted per page, and an active match stepped through
// across pages with wrap-around. Pages locate and highlight their matches
// themselves from the query; this only knows how many each one holds.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "sketch_model/sketch_model.h"

struct SketchFindHit {
  int page = 0;
  int count = 0;
  friend bool operator==(const SketchFindHit&, const SketchFindHit&) = default;
};

class SketchFind {
 public:
  static constexpr qint64 kDebounceMs = 200;
  static constexpr qint64 kPollMs = 30;
  // A scan stops once this many matches are found.
  static constexpr int kMaxTotal = 2000;

  struct Hooks {
    std::function<int()> pageCount;
    std::function<QCoro::Task<int>(int page, QString query)> countPage;
    std::function<int()> activePage;
    // The status and the pages' highlights are to be shown again.
    std::function<void()> changed;
    // The page of the match just made active is to be shown.
    std::function<void(int page)> jumpTo;
    std::function<void(const QString& text)> toast;
  };

  explicit SketchFind(Hooks hooks);
  ~SketchFind();
  SketchFind(const SketchFind&) = delete;
  SketchFind& operator=(const SketchFind&) = delete;

  // Every change of the search field: a text scans after a short pause, an empty one clears at once.
  void onSearchChanged(const QString& text);
  // Find next (+1) or previous (-1); a text other than the scanned one scans first.
  QCoro::Task<> step(QString text, int direction);
  QCoro::Task<> rescan(QString query);

  // The global number of the first match at or after `page` (direction >= 1), or of the last one at
  // or before it, wrapping around when no page qualifies.
  int firstMatchFrom(int page, int direction) const;
  // (page, index among that page's matches) of global match k; (active page, -1) beyond the end.
  std::pair<int, int> matchAt(int k) const;
  // The header's status text; none without a query.
  std::optional<QString> status() const;
  PageFind findFor(int page) const;

  const QString& query() const { return query_; }
  bool scanning() const { return scanning_; }
  const QList<SketchFindHit>& hits() const { return hits_; }
  int total() const { return total_; }
  int active() const { return active_; }
  bool debouncing() const { return debounce_.isActive(); }

 private:
  void changed() const {
    if (hooks_.changed) hooks_.changed();
  }

  Hooks hooks_;
  QString query_;
  int gen_ = 0;
  bool scanning_ = false;
  QList<SketchFindHit> hits_;
  int total_ = 0;
  int active_ = -1;
  Timer debounce_;
  QString pending_;
  // Scans and steps under way look here after every wait: gone means the find went with its screen.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace sketch_find {

// The matches of the query on one page: in its text layer, in each of its text boxes and in the text of
// the PDF page behind it (when that text can be read).
QCoro::Task<int> pageFindCount(QString docId, int page, PageSettings settings, QString query);

}  // namespace sketch_find
