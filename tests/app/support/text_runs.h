#pragma once
// What a view paints as text: each run with its box, its pen and its font, noted by a paint device that
// draws nothing. Tests read from it which words and icon glyphs a view shows, in which ink and weight.
#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QTextItem>
#include <QtWidgets/QWidget>
#include <climits>
#include <vector>

#include "ui/icons.h"

struct InkRun {
  QString text;
  QRectF box;  // on the device
  QColor ink;  // the pen at the painter's opacity
  QFont font;
  bool glyph;  // drawn in the icon font
};

// Draws nothing; notes each text item with its box (through the painter's transform and inside the
// widget's system clip), its pen and its font.
class TextRunEngine : public QPaintEngine {
 public:
  TextRunEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & DirtyTransform) transform_ = state.transform();
    if (state.state() & DirtyPen) pen_ = state.pen();
    if (state.state() & DirtyOpacity) opacity_ = state.opacity();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    if (item.text().trimmed().isEmpty() || pen_.style() == Qt::NoPen) return;
    const QFontMetricsF metrics(item.font());
    const QRectF local(at.x(), at.y() - metrics.ascent(), item.width(), metrics.ascent() + metrics.descent());
    QRectF box = transform_.mapRect(local);
    if (!systemClip().isEmpty()) box &= QRectF(systemClip().boundingRect());
    if (box.width() < 1 || box.height() < 1) return;
    QColor ink = pen_.color();
    ink.setAlphaF(float(ink.alphaF() * opacity_));
    runs.push_back({item.text(), box, ink, item.font(), item.font().family() == icons::family()});
  }
  std::vector<InkRun> runs;

 private:
  QTransform transform_;
  QPen pen_;
  double opacity_ = 1;
};

class TextRunDevice : public QPaintDevice {
 public:
  explicit TextRunDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine; }
  mutable TextRunEngine engine;

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return INT_MAX;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize size_;
};

// The runs that `painted` and its children paint, with boxes in the coordinates of its window.
inline std::vector<InkRun> textRunsOf(QWidget* painted) {
  const QWidget* window = painted->window();
  TextRunDevice device(window->size());
  painted->render(&device, painted->mapTo(window, QPoint()), QRegion(), QWidget::DrawChildren);
  return device.engine.runs;
}

// The first run of exactly that text, or none.
inline const InkRun* runOf(const std::vector<InkRun>& runs, const QString& text) {
  for (const InkRun& run : runs)
    if (run.text == text) return &run;
  return nullptr;
}

// Whether one of the runs draws that glyph of the icon font.
inline bool drawsGlyph(const std::vector<InkRun>& runs, char16_t glyph) {
  for (const InkRun& run : runs)
    if (run.glyph && run.text == icons::text(glyph)) return true;
  return false;
}
