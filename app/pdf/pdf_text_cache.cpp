/*
 * Lets callers of the same page share one read, kept in a map that load() fills on demand. A
 * failure in read() becomes a null pointer, and load() then forgets the entry once the wait is
 * over.
 */
#include "pdf/pdf_text_cache.h"

#include "base/service_resets.h"
#include "pdf/pdf_js_io.h"

QCoro::Task<PdfPageTextPtr> PdfTextCache::read(QString pdfId, int page) {
  try {
    const PdfJsDocPtr doc = co_await PdfCache::_doc(pdfId);
    if (!doc || !doc->engine() || page < 1 || page > doc->pageCount()) co_return PdfPageTextPtr();
    co_return co_await pdf_js_io::pdfPageTextContent(doc, page);
  } catch (...) {
    co_return PdfPageTextPtr();
  }
}

QCoro::Task<PdfPageTextPtr> PdfTextCache::load(QString pdfId, int page) {
  const QString key = pdfId + u':' + QString::number(page);
  auto it = pages_.find(key);
  if (it == pages_.end())
    it = pages_.emplace(key, Entry{SharedTask<PdfPageTextPtr>(read(pdfId, page)), ++reads_}).first;
  const SharedTask<PdfPageTextPtr> task = it->second.task;
  const quint64 seq = it->second.seq;
  const quint64 epoch = epoch_;
  PdfPageTextPtr text = co_await task;
  // Several callers may wait on one failed read. If the first to resume erases it and a new read
  // is stored, the others see a different number and leave that one alone.
  if (!text && epoch == epoch_) {
    const auto now = pages_.find(key);
    if (now != pages_.end() && now->second.seq == seq) pages_.erase(now);
  }
  co_return text;
}

void PdfTextCache::resetForTests() {
  pages_.clear();
  ++epoch_;
}

namespace {
[[maybe_unused]] const bool joinedPdfTextCacheResets =
    ServiceResets::join("PdfTextCache", &PdfTextCache::resetForTests);
}  // namespace
