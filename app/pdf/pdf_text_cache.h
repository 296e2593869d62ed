#pragma once
// The text of PDF pages as the engine extracts it, read once per PDF and page
// from the documents the render cache keeps open.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <optional>

class PdfTextCache {
 public:
  PdfTextCache() = delete;

  // pdfId: the PDF's media id; page counts from 1. None when the PDF cannot
  // be opened or the page does not exist.
  static QCoro::Task<std::optional<QString>> load(QString pdfId, int page);
  static void resetForTests() { texts_.clear(); }

 private:
  static inline QHash<QString, QString> texts_;  // "id:page"
};
