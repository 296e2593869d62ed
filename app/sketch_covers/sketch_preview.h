#pragma once
// A sketchpad's cover inside a home or folder tile: the first page's paper
// colour until a cover exists, then the cover, cut to fill the tile from the
// top. It watches the cover through the cover store while it exists, and
// tells the store the width it shows the cover at once it is placed.
#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <optional>

#include "base/observable.h"
#include "sketch_covers/sketch_thumb.h"
#include "ui/view.h"

struct DocPreview;

class SketchPagePreview : public ui::View {
 public:
  struct Fields {
    QString docId;
    std::optional<QString> sketchSettings;  // the first page's settings
    QString sketchPaper = QStringLiteral("plain");
    PageStrokes strokes;  // the first page's stroke texts
    QString text;         // the first page's typed text
    static Fields of(const DocPreview& preview);
  };

  explicit SketchPagePreview(Fields fields, QWidget* parent = nullptr);
  ~SketchPagePreview() override;

  const Fields& fields() const { return fields_; }
  // Another sketchpad moves the watch; the same one only takes its new paper.
  void setFields(Fields fields);
  // The tile's corners: the preview is cut to them.
  void setCornerRadius(double radius);
  QColor paper() const { return paper_; }
  // The cover shown; none while the paper shows.
  std::optional<QImage> cover() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _watch();
  void askWidth(QSizeF box, double ratio);
  void askShownWidth();

  Fields fields_;
  QColor paper_;
  double radius_ = 0;
  CoverValue* cover_ = nullptr;
  Subscription coverSub_;
  QSizeF askedBox_;
  double askedRatio_ = 0;
  bool asking_ = false;
};

namespace sketch_preview {

inline constexpr QRgb kDefaultPaper = 0xFFFBFBF7;
inline constexpr int kPrefetchReach = 8;
inline constexpr int kPrefetchFolderChildren = 4;

// The first page's paper colour.
QColor _paperOf(const std::optional<QString>& settings, const QString& paper);
// The smallest halved level of an image (0 to 4) that still has as many pixels across as a box of the
// given size shows at the ratio when the image covers it; 0 for an unbounded box.
int _halvings(QSize image, QSizeF box, double devicePixelRatio);
// Starts the covers of the sketchpads within 8 items of the one being built, and of the first 4
// sketchpads among the children of folders there.
void prefetchSketchCovers(const QList<DocPreview>& items, int index);

}  // namespace sketch_preview
