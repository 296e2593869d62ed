#include "screens/home/search.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <algorithm>

#include "base/clock.h"
#include "base/doc_kinds.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "repo/repo_tasks.h"
#include "sketch_model/sketch_model.h"
#include "tasks/task_fields.h"

namespace {

using doc_kinds::kFolder;
constexpr int kSnipReach = 60;
constexpr int kTrailMax = 16;
constexpr int kYieldEvery = 6;
// Besides every sixth document, a run also gives the event loop a turn once this much time went by
// without one, between any two reads, so that a large store's first reads and heavy documents (a deck
// of hundreds of cards) keep the frames coming too. It is short because the same turn may also lay
// out and paint the rows of the news and make the next rows.
constexpr qint64 kSliceUs = 1000;

bool searchableField(const QString& key, const QString& value) {
  if (!task_fields::isSearched(key) || value.isEmpty()) return false;
  return !value.startsWith(u'[') && !value.startsWith(u'{');
}

// One run's reads: kinds, parents and the remembered hidden verdicts.
class SearchRun {
 public:
  SearchRun(QString q, GlobalSearch::Watch watch) : q_(std::move(q)), watch_(std::move(watch)) {}

  QCoro::Task<QList<SearchHit>> run(std::optional<QString> scope) {
    sliceStart_ = Clock::monotonicUs();
    const QStringList ids = co_await Repo::docIds();
    for (const QString& id : ids) {
      co_await breathe();
      if (stopped_) co_return found();
      const std::optional<QString> kind = co_await Repo::docKind(id);
      if (!kind) continue;
      order_.append(id);
      kinds_.insert(id, *kind);
    }
    for (const QString& id : order_) {
      if (kinds_.value(id) != kFolder) continue;
      co_await breathe();
      if (stopped_) co_return found();
      const QStringList children = co_await Repo::folderChildren(id);
      for (const QString& child : children) parent_.insert(child, id);
    }

    QStringList candidates = order_;
    if (scope) candidates = co_await descendants(*scope);
    int visited = 0;
    for (const QString& id : candidates) {
      if (total() >= GlobalSearch::kMaxHits) break;
      if (co_await hidden(id)) continue;
      if (++visited % kYieldEvery == 0)
        co_await giveTurn();
      else
        co_await breathe();
      if (stopped_) break;
      co_await searchDoc(id);
      if (stopped_) break;
    }
    co_return found();
  }

 private:
  // The final list, or the list so far: title hits, then body hits.
  QList<SearchHit> found() const {
    QList<SearchHit> out = titleHits_;
    out.append(bodyHits_);
    return out;
  }

  QCoro::Task<> breathe() {
    if (Clock::monotonicUs() - sliceStart_ < kSliceUs) co_return;
    co_await giveTurn();
  }

  // Yields once (a zero-length delay); then tells the watcher of the hits found, the first time there are
  // any and again each time their count at least doubled (each news relays out and repaints the list,
  // so a few carry the first screenfuls), and when it did, yields once more, so that the rows of the news
  // are laid out and painted in a turn of their own rather than after a slice of searching.
  QCoro::Task<> giveTurn() {
    co_await Clock::delay(0);
    if (watch_.onHits && total() > 0 && total() >= 2 * told_) {
      told_ = total();
      watch_.onHits(found());
      co_await Clock::delay(0);
    }
    sliceStart_ = Clock::monotonicUs();
    if (watch_.stopped && watch_.stopped()) stopped_ = true;
  }

  qsizetype total() const { return titleHits_.size() + bodyHits_.size(); }

  QCoro::Task<QStringList> descendants(QString scope) {
    QStringList out;
    QSet<QString> seen;
    QStringList stack{scope};
    while (!stack.isEmpty()) {
      const QStringList children = co_await Repo::folderChildren(stack.takeLast());
      for (const QString& child : children) {
        if (!kinds_.contains(child) || seen.contains(child)) continue;
        seen.insert(child);
        out.append(child);
        if (kinds_.value(child) == kFolder) stack.append(child);
      }
    }
    out.removeAll(scope);
    co_return out;
  }

  QCoro::Task<bool> hidden(QString id) {
    if (const auto known = hidden_.constFind(id); known != hidden_.cend()) co_return *known;
    // Remembered as shown first, which ends a loop of parent links.
    hidden_.insert(id, false);
    bool verdict = co_await Repo::isTrashed(id);
    if (!verdict) verdict = co_await Repo::isArchived(id);
    if (!verdict && parent_.contains(id)) verdict = co_await hidden(parent_.value(id));
    hidden_.insert(id, verdict);
    co_return verdict;
  }

  QList<std::pair<QString, QString>> trailOf(const QString& id) const {
    QList<std::pair<QString, QString>> trail;
    for (auto up = parent_.constFind(id); up != parent_.cend() && trail.size() < kTrailMax;
         up = parent_.constFind(*up))
      trail.prepend({*up, Repo::docTitleOf(*up)});
    return trail;
  }

  bool bodyFull() const {
    return bodyCount_ >= GlobalSearch::kMaxBodyHits || total() >= GlobalSearch::kMaxHits;
  }

  SearchHit hit(const QString& label, const QString& text, int offset) const {
    const SearchSnip snip = GlobalSearch::_snip(text, offset, int(q_.size()));
    SearchHit out;
    out.docId = docId_;
    out.kind = kind_;
    out.title = title_;
    out.trail = trail_;
    out.label = label;
    out.snippet = snip.snippet;
    out.matchStart = snip.matchStart;
    out.matchLength = int(q_.size());
    return out;
  }

  void addBody(SearchHit hit) {
    bodyHits_.append(std::move(hit));
    ++bodyCount_;
  }

  QCoro::Task<> searchDoc(QString id) {
    docId_ = id;
    kind_ = kinds_.value(id);
    title_ = Repo::docTitleOf(id);
    trail_ = trailOf(id);
    if (const qsizetype at = GlobalSearch::fold(title_).indexOf(q_); at >= 0) {
      SearchHit title = hit(QStringLiteral("Title"), title_, int(at));
      title.isTitle = true;
      titleHits_.append(std::move(title));
    }
    bodyCount_ = 0;
    if (bodyFull()) co_return;
    if (kind_ == doc_kinds::kNote)
      co_await searchNote();
    else if (kind_ == doc_kinds::kTaskList)
      co_await searchTasks();
    else if (kind_ == doc_kinds::kFlashcards)
      co_await searchCards();
    else if (kind_ == doc_kinds::kSketchpad)
      co_await searchPages();
  }

  QCoro::Task<> searchNote() {
    const QString text = co_await Repo::noteText(docId_);
    const QString folded = GlobalSearch::fold(text);
    for (qsizetype at = folded.indexOf(q_); at >= 0 && !bodyFull(); at = folded.indexOf(q_, at + q_.size())) {
      SearchHit note = hit(QStringLiteral("Note"), text, int(at));
      note.noteOffset = int(at);
      addBody(std::move(note));
    }
  }

  QCoro::Task<> searchTasks() {
    const QList<TaskRow> rows = co_await Repo::loadTasks(docId_);
    for (const TaskRow& row : rows) {
      // The row's fields have no stored order here: the title first, the rest by name.
      QStringList keys = row.fields.keys();
      std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        const bool aTitle = a == QStringLiteral("title"), bTitle = b == QStringLiteral("title");
        return aTitle != bTitle ? aTitle : a < b;
      });
      for (const QString& key : keys) {
        if (bodyFull()) co_return;
        const QString value = row.fields.value(key);
        if (!searchableField(key, value)) continue;
        const qsizetype at = GlobalSearch::fold(value).indexOf(q_);
        if (at < 0) continue;
        SearchHit task =
            hit(key == QStringLiteral("title") ? QStringLiteral("Task") : QStringLiteral("Task • ") + key,
                value, int(at));
        task.taskId = row.id;
        addBody(std::move(task));
      }
    }
  }

  QCoro::Task<> searchCards() {
    const QStringList cards = co_await Repo::cardIds(docId_);
    for (const QString& card : cards) {
      co_await breathe();
      if (stopped_) co_return;
      const std::optional<QString> front = co_await Repo::cardFront(docId_, card);
      if (bodyFull()) co_return;
      addCardSide(card, front.value_or(QString()), QStringLiteral("Card question"));
      const std::optional<QString> back = co_await Repo::cardBack(docId_, card);
      if (bodyFull()) co_return;
      addCardSide(card, back.value_or(QString()), QStringLiteral("Card answer"));
    }
  }

  void addCardSide(const QString& card, const QString& text, const QString& label) {
    const qsizetype at = GlobalSearch::fold(text).indexOf(q_);
    if (at < 0) return;
    SearchHit side = hit(label, text, int(at));
    side.cardId = card;
    addBody(std::move(side));
  }

  QCoro::Task<> searchPages() {
    const int pages = co_await Repo::sketchPageCount(docId_);
    for (int page = 0; page < pages && !bodyFull(); ++page) {
      co_await breathe();
      if (stopped_) co_return;
      const std::optional<QString> stored = co_await Repo::sketchPageSettings(docId_, page);
      const PageSettings settings = PageSettings::fromJson(stored);
      std::optional<std::pair<QString, qsizetype>> found;
      for (const PageTextBox& box : settings.texts) {
        const qsizetype at = GlobalSearch::fold(box.md).indexOf(q_);
        if (at >= 0) {
          found = std::pair{box.md, at};
          break;
        }
      }
      if (!found) {
        const QString text = co_await Repo::sketchPageText(docId_, page);
        if (const qsizetype at = GlobalSearch::fold(text).indexOf(q_); at >= 0) found = std::pair{text, at};
      }
      if (!found) continue;
      SearchHit hitOnPage = hit(QStringLiteral("Page %1").arg(page + 1), found->first, int(found->second));
      hitOnPage.sketchPage = page;
      addBody(std::move(hitOnPage));
    }
  }

  const QString q_;
  const GlobalSearch::Watch watch_;
  qint64 sliceStart_ = 0;
  qsizetype told_ = 0;
  bool stopped_ = false;
  QStringList order_;
  QHash<QString, QString> kinds_;
  QHash<QString, QString> parent_;
  QHash<QString, bool> hidden_;
  QList<SearchHit> titleHits_;
  QList<SearchHit> bodyHits_;
  int bodyCount_ = 0;
  QString docId_;
  QString kind_;
  QString title_;
  QList<std::pair<QString, QString>> trail_;
};

}  // namespace

QString GlobalSearch::fold(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    const QChar unit = text.at(i);
    if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      const char32_t code = QChar::surrogateToUcs4(unit, text.at(i + 1));
      const char32_t lower = QChar::toLower(code);
      const char32_t kept = QChar::requiresSurrogates(lower) ? lower : code;
      out.append(QChar::highSurrogate(kept));
      out.append(QChar::lowSurrogate(kept));
      i += 2;
      continue;
    }
    const char32_t lower = QChar::toLower(char32_t(unit.unicode()));
    out.append(QChar::requiresSurrogates(lower) ? unit : QChar(char16_t(lower)));
    ++i;
  }
  return out;
}

SearchSnip GlobalSearch::_snip(const QString& text, int offset, int length) {
  offset = std::clamp(offset, 0, int(text.size()));
  length = std::clamp(length, 0, int(text.size()) - offset);
  const int lineStart = offset == 0 ? 0 : int(text.lastIndexOf(u'\n', offset - 1)) + 1;
  const qsizetype breakAt = text.indexOf(u'\n', offset + length);
  const int lineEnd = breakAt < 0 ? int(text.size()) : int(breakAt);
  const int start = std::max(offset - kSnipReach, lineStart);
  const int end = std::min(offset + length + kSnipReach, lineEnd);
  SearchSnip out{text.mid(start, end - start), offset - start};
  if (start > lineStart) {
    out.snippet.prepend(u'…');
    ++out.matchStart;
  }
  if (end < lineEnd) out.snippet.append(u'…');
  return out;
}

QCoro::Task<QList<SearchHit>> GlobalSearch::run(QString query, std::optional<QString> scope, Watch watch) {
  const QString q = fold(query.trimmed());
  if (q.isEmpty()) co_return {};
  SearchRun search(q, std::move(watch));
  co_return co_await search.run(std::move(scope));
}
