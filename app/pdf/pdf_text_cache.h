#pragma once
// The text of PDF pages as the engine extracts it, with the place of every
// character, read once per PDF and page from the documents the render cache
// keeps open and shared by every reader of that page.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <map>

#include "base/shared_task.h"
#include "pdf/pdf_text.h"

class PdfTextCache {
 public:
  PdfTextCache() = delete;

  // pdfId: the PDF's media id; page counts from 1. Null when the PDF cannot be
  // opened, the page does not exist or the engine fails; such a page is read
  // again by the next call (the media may have arrived by then).
  static QCoro::Task<PdfPageTextPtr> load(QString pdfId, int page);
  static void resetForTests();

 private:
  static QCoro::Task<PdfPageTextPtr> read(QString pdfId, int page);
  // "id:page", with the number of the read so that a failed one removes only itself.
  struct Entry {
    SharedTask<PdfPageTextPtr> task;
    quint64 seq;
  };
  static inline std::map<QString, Entry> pages_;
  static inline quint64 reads_ = 0;
  static inline quint64 epoch_ = 0;
};
