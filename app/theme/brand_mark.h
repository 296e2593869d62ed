// The product word-mark, and the measure of the size at which the home
// screen's header currently shows it.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "base/observable.h"

class BrandMark : public QWidget {
 public:
  // The size the home screen's word-mark is shown at; 20 at every start.
  static Observable<double>& shownSize();
  static void resetForTests();

  explicit BrandMark(double size, QWidget* parent = nullptr);
  double size() const { return size_; }
  QSize sizeHint() const override;

  // The box the image is stretched into.
  static QSizeF boxOf(double size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double size_;
  QImage shown_;  // kept while another is loaded
};

// Lays out its child at its natural size through a builder (which may scale
// the child down to fit) and reports, after the frame, the word-mark size
// that the fit gives the base size.
class BrandMarkScaleReport : public QWidget {
 public:
  // `builder` gets the measured child and gives the view to show; given the
  // child back unchanged, the child is laid out at its natural size.
  using Builder = std::function<QWidget*(QWidget* measured)>;
  BrandMarkScaleReport(double baseSize, Builder builder, QWidget* child, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void measured(QSizeF natural);

  double baseSize_;
  QWidget* natural_;
  QWidget* view_;
};
