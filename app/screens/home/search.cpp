#include "screens/home/search.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <algorithm>
#include <exception>
#include <memory>

#include "base/doc_kinds.h"
#include "base/off_thread.h"
#include "repo/content_reads.h"
#include "repo/repo_docs.h"
#include "sketch_model/sketch_model.h"
#include "tasks/task_fields.h"

namespace {

using doc_kinds::kFolder;
constexpr int kSnipReach = 60;
constexpr int kTrailMax = 16;
// A piece of a pass on the worker ends after this long, between two reads, so that the pass hears soon
// that it was stopped (a newer query, the view gone). The reads themselves hold no frame back.
constexpr qint64 kPieceUs = 4000;

bool searchableField(const QString& key, const QString& value) {
  if (!task_fields::isSearched(key) || value.isEmpty()) return false;
  return !value.startsWith(u'[') && !value.startsWith(u'{');
}

// One run's reads, made in pieces on the search's worker: every document's place (kind, hidden flags,
// children) in one read, then each document's search, with the hidden verdicts remembered and the hits
// found. The UI thread touches it only between two pieces.
class SearchPass {
 public:
  SearchPass(QString q, std::optional<QString> scope) : q_(std::move(q)), scope_(std::move(scope)) {}

  // Reads on until the pass ends, news are due or budgetUs went by. Titles read as empty unless the
  // repository is ready, as Repo::docTitleOf gives them.
  void advance(qint64 budgetUs, bool ready) {
    ready_ = ready;
    QElapsedTimer piece;
    piece.start();
    while (step_ != Step::done) {
      readOne();
      if (step_ == Step::documents && newsDue()) return;
      if (piece.nsecsElapsed() / 1000 >= budgetUs) return;
    }
  }

  bool done() const { return step_ == Step::done; }
  // There are hits, and their count at least doubled since the last news: each news relays out and
  // repaints the list, so a few carry the first screenfuls.
  bool newsDue() const { return total() > 0 && total() >= 2 * told_; }
  QList<SearchHit> tell() {
    told_ = total();
    return found();
  }
  // The final list, or the list so far: title hits, then body hits.
  QList<SearchHit> found() const {
    QList<SearchHit> out = titleHits_;
    out.append(bodyHits_);
    return out;
  }

 private:
  enum class Step { places, candidates, documents, done };

  // One read of the step the pass is at: every document's place, or a document's search.
  void readOne() {
    switch (step_) {
      case Step::places:
        readPlaces();
        step_ = Step::candidates;
        return;
      case Step::candidates:
        candidates_ = scope_ ? descendants(*scope_) : order_;
        next_ = 0;
        step_ = Step::documents;
        return;
      case Step::documents:
        if (next_ == candidates_.size() || total() >= GlobalSearch::kMaxHits) {
          step_ = Step::done;
          return;
        }
        if (const QString& id = candidates_[next_++]; !hidden(id)) searchDoc(id);
        return;
      case Step::done:
        return;
    }
  }

  qsizetype total() const { return titleHits_.size() + bodyHits_.size(); }

  // The documents of a known kind in the core's order, and who holds each one: the last folder in that
  // order to list it.
  void readPlaces() {
    QList<content_reads::DocPlace> places = content_reads::docPlaces();
    order_.reserve(places.size());
    kinds_.reserve(places.size());
    for (content_reads::DocPlace& place : places) {
      if (place.kind.isEmpty()) continue;
      order_.append(place.id);
      kinds_.insert(place.id, place.kind);
      if (place.archived || place.trashed) hiddenItself_.insert(place.id);
      if (place.kind != kFolder) continue;
      for (const QString& child : std::as_const(place.children)) parent_.insert(child, place.id);
      children_.insert(place.id, std::move(place.children));
    }
  }

  QString titleOf(const QString& id) const { return ready_ ? content_reads::docTitle(id) : QString(); }

  QStringList descendants(const QString& scope) const {
    QStringList out;
    QSet<QString> seen;
    QStringList stack{scope};
    while (!stack.isEmpty()) {
      for (const QString& child : children_.value(stack.takeLast())) {
        if (!kinds_.contains(child) || seen.contains(child)) continue;
        seen.insert(child);
        out.append(child);
        if (kinds_.value(child) == kFolder) stack.append(child);
      }
    }
    out.removeAll(scope);
    return out;
  }

  bool hidden(const QString& id) {
    if (const auto known = hidden_.constFind(id); known != hidden_.cend()) return *known;
    // Remembered as shown first, which ends a loop of parent links.
    hidden_.insert(id, false);
    bool verdict = hiddenItself_.contains(id);
    if (!verdict && parent_.contains(id)) verdict = hidden(parent_.value(id));
    hidden_.insert(id, verdict);
    return verdict;
  }

  QList<std::pair<QString, QString>> trailOf(const QString& id) const {
    QList<std::pair<QString, QString>> trail;
    for (auto up = parent_.constFind(id); up != parent_.cend() && trail.size() < kTrailMax;
         up = parent_.constFind(*up))
      trail.prepend({*up, titleOf(*up)});
    return trail;
  }

  bool bodyFull() const {
    return bodyCount_ >= GlobalSearch::kMaxBodyHits || total() >= GlobalSearch::kMaxHits;
  }

  // Reads docId_, kind_, title_ and trail_ as searchDoc left them, and cuts from the stored text
  // with an offset found in the folded one. The caller adds the field that locates the match
  // within the document.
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

  void searchDoc(const QString& id) {
    docId_ = id;
    kind_ = kinds_.value(id);
    title_ = titleOf(id);
    trail_ = trailOf(id);
    if (const qsizetype at = GlobalSearch::fold(title_).indexOf(q_); at >= 0) {
      SearchHit title = hit(QStringLiteral("Title"), title_, int(at));
      title.isTitle = true;
      titleHits_.append(std::move(title));
    }
    bodyCount_ = 0;
    if (bodyFull()) return;
    if (kind_ == doc_kinds::kNote)
      searchNote();
    else if (kind_ == doc_kinds::kTaskList)
      searchTasks();
    else if (kind_ == doc_kinds::kFlashcards)
      searchCards();
    else if (kind_ == doc_kinds::kSketchpad)
      searchPages();
  }

  void searchNote() {
    const QString text = content_reads::noteText(docId_);
    const QString folded = GlobalSearch::fold(text);
    for (qsizetype at = folded.indexOf(q_); at >= 0 && !bodyFull(); at = folded.indexOf(q_, at + q_.size())) {
      SearchHit note = hit(QStringLiteral("Note"), text, int(at));
      note.noteOffset = int(at);
      addBody(std::move(note));
    }
  }

  void searchTasks() {
    const QList<TaskRow> rows = content_reads::loadTasks(docId_);
    for (const TaskRow& row : rows) {
      // The row's fields have no stored order here: the title first, the rest by name.
      QStringList keys = row.fields.keys();
      std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        const bool aTitle = a == QStringLiteral("title"), bTitle = b == QStringLiteral("title");
        return aTitle != bTitle ? aTitle : a < b;
      });
      for (const QString& key : keys) {
        if (bodyFull()) return;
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

  void searchCards() {
    const QStringList cards = content_reads::cardIds(docId_);
    for (const QString& card : cards) {
      const std::optional<QString> front = content_reads::cardFront(docId_, card);
      if (bodyFull()) return;
      addCardSide(card, front.value_or(QString()), QStringLiteral("Card question"));
      const std::optional<QString> back = content_reads::cardBack(docId_, card);
      if (bodyFull()) return;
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

  void searchPages() {
    const int pages = content_reads::sketchPageCount(docId_);
    for (int page = 0; page < pages && !bodyFull(); ++page) {
      const PageSettings settings = PageSettings::fromJson(content_reads::sketchPageSettings(docId_, page));
      std::optional<std::pair<QString, qsizetype>> found;
      for (const PageTextBox& box : settings.texts) {
        const qsizetype at = GlobalSearch::fold(box.md).indexOf(q_);
        if (at >= 0) {
          found = std::pair{box.md, at};
          break;
        }
      }
      if (!found) {
        const QString text = content_reads::sketchPageText(docId_, page);
        if (const qsizetype at = GlobalSearch::fold(text).indexOf(q_); at >= 0) found = std::pair{text, at};
      }
      if (!found) continue;
      SearchHit hitOnPage = hit(QStringLiteral("Page %1").arg(page + 1), found->first, int(found->second));
      hitOnPage.sketchPage = page;
      addBody(std::move(hitOnPage));
    }
  }

  const QString q_;
  const std::optional<QString> scope_;
  bool ready_ = false;
  Step step_ = Step::places;
  qsizetype next_ = 0;
  qsizetype told_ = 0;
  QStringList order_;
  QHash<QString, QString> kinds_;
  QSet<QString> hiddenItself_;  // archived or trashed
  QHash<QString, QString> parent_;
  QHash<QString, QStringList> children_;  // of the folders
  QStringList candidates_;
  QHash<QString, bool> hidden_;
  QList<SearchHit> titleHits_;
  QList<SearchHit> bodyHits_;
  int bodyCount_ = 0;
  QString docId_;
  QString kind_;
  QString title_;
  QList<std::pair<QString, QString>> trail_;
};

// How a piece of a pass on the worker ended: what it threw, if anything.
struct PieceEnd {
  std::exception_ptr failure;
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
      // A lower case that would fit in one unit is refused here, and one that would need two is
      // refused in the branch below; either would shift the offsets after it. A lone surrogate
      // takes the one-unit path.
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
  // lastIndexOf takes a start of -1 as the last character, so offset 0 needs its own case. When no
  // line break is found, -1 + 1 gives 0.
  const int lineStart = offset == 0 ? 0 : int(text.lastIndexOf(u'\n', offset - 1)) + 1;
  const qsizetype breakAt = text.indexOf(u'\n', offset + length);
  const int lineEnd = breakAt < 0 ? int(text.size()) : int(breakAt);
  // In a single line of 200 units with a match of 5 at 100, the cut runs from 40 to 165. The
  // snippet is those 125 units with an ellipsis at both ends, and matchStart is 60 + 1 = 61.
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
  const auto pass = std::make_shared<SearchPass>(q, std::move(scope));
  for (;;) {
    const bool ready = Repo::ready.value();
    // What a piece threw is thrown again here, where the run's caller hears it.
    std::function<PieceEnd()> piece = [pass, ready] {
      PieceEnd end;
      try {
        pass->advance(kPieceUs, ready);
      } catch (...) {
        end.failure = std::current_exception();
      }
      return end;
    };
    QCoro::Task<PieceEnd> reading = off_thread::run(std::move(piece), off_thread::searchPool());
    const PieceEnd end = co_await reading;
    if (end.failure) std::rethrow_exception(end.failure);
    if (pass->done()) break;
    if (pass->newsDue()) {
      const QList<SearchHit> news = pass->tell();
      if (watch.onHits) watch.onHits(news);
    }
    if (watch.stopped && watch.stopped()) break;
  }
  QList<SearchHit> hits = pass->found();
  co_return hits;
}
