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
  if (!text && epoch == epoch_) {
    const auto now = pages_.find(key);
    if (now != pages_.end() && now->second.seq == seq) pages_.erase(now);
  }
  co_return text;
}

QCoro::Task<std::optional<QString>> PdfTextCache::plainText(QString pdfId, int page) {
  const QString key = pdfId + u':' + QString::number(page);
  if (const auto it = pages_.find(key); it != pages_.end() && it->second.task.isDone()) {
    const SharedTask<PdfPageTextPtr> task = it->second.task;
    const PdfPageTextPtr text = co_await task;
    if (text) co_return text->text();
  }
  if (const auto it = plain_.constFind(key); it != plain_.cend()) co_return *it;
  try {
    const PdfJsDocPtr doc = co_await PdfCache::_doc(pdfId);
    if (!doc || !doc->engine() || page < 1 || page > doc->pageCount()) co_return std::nullopt;
    QString text = co_await pdf_js_io::pdfPagePlainText(doc, page);
    // As the page text model reads it: CR LF is one line break, a lone CR one too.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    plain_.insert(key, text);
    co_return text;
  } catch (...) {
    co_return std::nullopt;
  }
}

void PdfTextCache::resetForTests() {
  pages_.clear();
  plain_.clear();
  ++epoch_;
}

namespace {
[[maybe_unused]] const bool joinedPdfTextCacheResets =
    ServiceResets::join("PdfTextCache", &PdfTextCache::resetForTests);
}  // namespace
