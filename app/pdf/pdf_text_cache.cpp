#include "pdf/pdf_text_cache.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>

#include "base/service_resets.h"
#include "pdf/pdf_js_io.h"

QCoro::Task<std::optional<QString>> PdfTextCache::load(QString pdfId, int page) {
  const QString key = pdfId + u':' + QString::number(page);
  if (const auto it = texts_.constFind(key); it != texts_.cend()) co_return *it;
  const PdfJsDocPtr doc = co_await PdfCache::_doc(pdfId);
  if (!doc || !doc->engine() || page < 1 || page > doc->pageCount()) co_return std::nullopt;
  // The engine reads the page on a worker thread, as it renders.
  QFuture<QString> reading =
      QtConcurrent::run([doc, page] { return doc->engine()->getAllText(page - 1).text(); });
  const QString text = co_await reading;
  texts_.insert(key, text);
  co_return text;
}

namespace {
[[maybe_unused]] const bool joinedPdfTextCacheResets =
    ServiceResets::join("PdfTextCache", &PdfTextCache::resetForTests);
}  // namespace
