#pragma once
// The page overview's thumbnails: the small picture of one page (its paper
// colour, the PDF page behind it, its ink and a preview of its text), loaded
// lazily, and the process-wide cache of baked thumbnail ink, keyed by the
// page's stroke stamp and the thumbnail's size so that pages with the same
// strokes share one bake.
#include <QCoro/QCoroTask>
#include <QtCore/QHash>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "base/shared_task.h"
#include "pdf/pdf_js_io.h"
#include "sketch_model/sketch_model.h"
#include "ui/view.h"

class QPainter;

// Baked thumbnail ink within 32 MiB, least recently used first out.
class ThumbInk {
 public:
  ThumbInk() = delete;
  static constexpr qint64 kBudget = 32LL << 20;
  using Make = std::function<QCoro::Task<std::optional<QImage>>()>;

  // The cached image of the key, else the one make bakes (a bake of the key under way is shared); none
  // when the bake gives none or its result is gone again before it is taken.
  static QCoro::Task<std::optional<QImage>> get(QString key, Make make);
  static std::optional<QImage> take(const QString& key);
  static void put(const QString& key, const QImage& image);
  // The image at size × ratio pixels, halved while it is twice that or more, then scaled once.
  static QImage shrink(const QImage& image, QSizeF size, double ratio);

  static qint64 bytes() { return bytes_; }
  static int count() { return int(cache_.size()); }
  static void resetForTests();

 private:
  static inline std::list<std::pair<QString, QImage>> cache_{};  // least recently used first
  static inline QHash<QString, SharedTask<>> pending_{};
  static inline qint64 bytes_ = 0;
};

// One page of the overview, drawn inside its rounded box.
class PageThumb : public ui::View {
 public:
  static constexpr int kPdfWidth = 256;
  static constexpr double kMaxRatio = 3;
  static constexpr QRgb kDefaultPaper = 0xFFFBFBF7;
  static constexpr QRgb kTextColor = 0xFF444444;
  static constexpr int kTextSize = 5;             // px
  static constexpr double kTextLineHeight = 1.4;  // of the text size
  static constexpr double kTextInset = 6;

  struct Fields {
    QString docId;
    int index = 0;
    PageSettings settings;
  };

  explicit PageThumb(Fields fields, QWidget* parent = nullptr);
  ~PageThumb() override;
  const Fields& fields() const { return fields_; }
  // A PDF still missing is asked for again when the PDF media changed since.
  void setFields(Fields fields);

  // What tests look at.
  const std::optional<QString>& stamp() const { return stamp_; }
  bool hasInk() const { return ink_.has_value(); }
  bool baking() const { return baking_; }
  bool hasPdf() const { return !pdfThumb_.isNull(); }
  const QString& previewText() const { return text_; }

  // "doc|stamp|120x170@2".
  static QString inkKey(const QString& docId, const QString& stamp, QSizeF size, double ratio);
  // The preview without its style marks.
  static QString shownText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> _loadInk();
  QCoro::Task<> _loadText();
  QCoro::Task<> _bakeInk();
  void _requestPdfThumb();
  void _noteInkSize(QSizeF size);
  void _paintText(QPainter& p, const QString& text, const QRectF& inner) const;
  double ratio() const;

  Fields fields_;
  // Work that completes after the thumbnail went finds this gone.
  std::shared_ptr<PageThumb*> self_;
  std::optional<QString> stamp_;
  std::optional<QSizeF> inkSize_;
  std::optional<QImage> ink_;
  bool baking_ = false;
  QString text_;
  QImage pdfThumb_;
  std::optional<PdfRenderHandle> pdfHandle_;
  int mediaRev_ = -1;
};
