#include "pdf/pdf_text_cache.h"

#include "base/service_resets.h"
#include "pdf/pdf_js_io.h"

QCoro::Task<std::optional<QString>> PdfTextCache::load(QString pdfId, int page) {
  const QString key = pdfId + u':' + QString::number(page);
  if (const auto it = texts_.constFind(key); it != texts_.cend()) co_return *it;
  const PdfJsDocPtr doc = co_await PdfCache::_doc(pdfId);
  if (!doc || !doc->engine() || page < 1 || page > doc->pageCount()) co_return std::nullopt;
  const QString text = co_await pdf_js_io::pdfPagePlainText(doc, page);
  texts_.insert(key, text);
  co_return text;
}

namespace {
[[maybe_unused]] const bool joinedPdfTextCacheResets =
    ServiceResets::join("PdfTextCache", &PdfTextCache::resetForTests);
}  // namespace
