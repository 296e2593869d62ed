/*
 * Counts a query's matches page by page in coroutines and numbers them across all pages, so that a
 * step can cross from one page to another. Only rescan fills the counts: it raises gen_, clears
 * the old result and appends a hit as each page's count arrives. A step works on what is counted
 * so far, while matchAt and firstMatchFrom walk hits_ to get from numbers to pages and back. After
 * each wait a coroutine checks the weak pointer and gen_, and gives up if the find is gone or a
 * newer scan has begun.
 */
#include "screens/sketch/sketch_find.h"

#include "base/uncaught.h"
#include "pdf/pdf_text_cache.h"
#include "repo/repo_docs.h"
#include "repo/repo_notes.h"
#include "sketch_model/sketch_text.h"
#include "text/styled_text.h"

SketchFind::SketchFind(Hooks hooks) : hooks_(std::move(hooks)) {
  debounce_.setCallback([this] { uncaught::launch(rescan(pending_)); });
}

SketchFind::~SketchFind() { *alive_ = false; }

void SketchFind::onSearchChanged(const QString& text) {
  if (text == query_) return;
  // The running pause ends here for an empty text too, or the scan of the earlier text would start
  // after the field was cleared.
  debounce_.stop();
  if (text.isEmpty()) {
    uncaught::launch(rescan(QString()));
    return;
  }
  pending_ = text;
  debounce_.start(kDebounceMs);
}

QCoro::Task<> SketchFind::rescan(QString query) {
  const std::weak_ptr<bool> alive = alive_;
  const int gen = ++gen_;
  query_ = query;
  hits_.clear();
  total_ = 0;
  active_ = -1;
  scanning_ = !query.isEmpty();
  changed();
  if (query.isEmpty()) co_return;
  const int pages = hooks_.pageCount ? hooks_.pageCount() : 0;
  for (int page = 0; page < pages; ++page) {
    QCoro::Task<int> counting = hooks_.countPage(page, query);
    const int count = co_await std::move(counting);
    // Must come before any member is touched: a newer scan has already cleared hits_, and this
    // count would be mixed into its result.
    if (alive.expired() || gen != gen_) co_return;
    // Hits therefore have positive counts and ascending pages, which the walks below rely on.
    if (count <= 0) continue;
    hits_.append({page, count});
    total_ += count;
    changed();
    // Tested after a whole page is added, so the total can pass the limit: 1990 and a page of 30
    // end at 2020.
    if (total_ >= kMaxTotal) break;
  }
  scanning_ = false;
  changed();
}

QCoro::Task<> SketchFind::step(QString text, int direction) {
  const std::weak_ptr<bool> alive = alive_;
  if (text.isEmpty() || !hooks_.pageCount || hooks_.pageCount() == 0) co_return;
  if (text != query_) {
    debounce_.stop();
    uncaught::launch(rescan(text));
  }
  // Read after the launch, because rescan raises gen_ before its first wait; an earlier value
  // would make the loop below give up at once.
  const int gen = gen_;
  // Waits for the first match only, not for the end of the scan.
  while (scanning_ && total_ == 0) {
    QCoro::Task<> wait = Clock::delay(kPollMs);
    co_await std::move(wait);
    if (alive.expired() || gen != gen_) co_return;
  }
  if (total_ == 0) {
    if (hooks_.toast) hooks_.toast(QStringLiteral("No page contains \"%1\"").arg(text));
    co_return;
  }
  // The total may still grow while the scan runs: the step wraps at the total of this moment.
  const int chosen = active_ < 0 ? firstMatchFrom(hooks_.activePage ? hooks_.activePage() : 0, direction)
                                 : ((active_ + direction) % total_ + total_) % total_;
  // With 5 matches, going back from 0 gives (-1 % 5 + 5) % 5 = 4; % alone would leave -1.
  active_ = chosen;
  if (hooks_.jumpTo) hooks_.jumpTo(matchAt(chosen).first);
  changed();
}

// With 2 matches on page 1 and 3 on page 4, page 3 gives 2 going forward and 1 going back; page 5
// forward wraps to 0, page 0 back wraps to 4.
int SketchFind::firstMatchFrom(int page, int direction) const {
  int before = 0;
  if (direction >= 1) {
    for (const SketchFindHit& hit : hits_) {
      if (hit.page >= page) return before;
      before += hit.count;
    }
    return 0;
  }
  int result = total_ - 1;
  for (const SketchFindHit& hit : hits_) {
    before += hit.count;
    if (hit.page <= page) result = before - 1;
  }
  return result;
}

// In the same example k = 3 passes page 1 with 1 left over, giving page 4, index 1.
std::pair<int, int> SketchFind::matchAt(int k) const {
  for (const SketchFindHit& hit : hits_) {
    if (k < hit.count) return {hit.page, k};
    k -= hit.count;
  }
  return {hooks_.activePage ? hooks_.activePage() : 0, -1};
}

std::optional<QString> SketchFind::status() const {
  if (query_.isEmpty()) return std::nullopt;
  if (total_ == 0) return scanning_ ? QStringLiteral("Searching\u2026") : QStringLiteral("No results");
  QString text = active_ >= 0 ? QString::number(active_ + 1) + u'/' : QString();
  text += QString::number(total_);
  if (scanning_) text += u'\u2026';
  return text;
}

PageFind SketchFind::findFor(int page) const {
  if (query_.isEmpty()) return {};
  PageFind find{.query = query_};
  if (active_ >= 0) {
    const auto [activePage, index] = matchAt(active_);
    if (activePage == page) find.activeIndex = index;
  }
  return find;
}

namespace sketch_find {

namespace {

int matchesIn(const QString& text, const QString& query) {
  return int(styled_text::findMatchRanges(text, query).size());
}

}  // namespace

// Each text is searched by itself, so no match spans two of them. The parameters are values
// because they must outlast the waits.
QCoro::Task<int> pageFindCount(QString docId, int page, PageSettings settings, QString query) {
  int count = 0;
  QCoro::Task<QString> reading = Repo::sketchPageText(docId, page);
  const QString layer = co_await std::move(reading);
  if (!layer.isEmpty()) count += matchesIn(sketch_text::linedPlainText(layer), query);
  // As the page canvas numbers them: the text layer's, each text box's, then the PDF page's.
  for (const PageTextBox& box : settings.texts)
    if (!box.md.isEmpty()) count += matchesIn(sketch_text::linedPlainText(box.md), query);
  if (settings.pdfId) {
    // A PDF page that cannot be read counts no matches.
    QCoro::Task<PdfPageTextPtr> loading = PdfTextCache::load(*settings.pdfId, settings.pdfPage);
    const PdfPageTextPtr pdfText = co_await std::move(loading);
    if (pdfText) count += matchesIn(pdfText->text(), query);
  }
  co_return count;
}

}  // namespace sketch_find
