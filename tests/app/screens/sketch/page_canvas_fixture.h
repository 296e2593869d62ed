#pragma once
// A page canvas over a page of a real sketchpad of five pages, at the top left
// of the page layers' window, with the screen's side played by the fixture:
// it keeps the registrations and the undo steps the canvas hands it.
#include <gtest/gtest.h>

#include <QtGui/QPaintEvent>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "bridge/qen.h"
#include "page_overlays_fixture.h"
#include "screens/sketch/canvas/page_canvas.h"

class PageCanvasTest : public PageOverlayTest {
 protected:
  PageCanvasTest() {
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
    tools.drawingEnabled = true;
  }
  ~PageCanvasTest() override {
    window.reset();  // the canvases unregister into this fixture's members
    PageCanvas::viewFlingSpeed = 0;
  }

  PageCanvasParams params(int page = 0) {
    PageCanvasParams p;
    p.docId = doc;
    p.pageIndex = page;
    p.pageWidth = kW;
    p.scale = kW / 450;
    p.settings = settings;
    p.tools = &tools;
    p.onRegister = [this](int index, PageCanvasApi* api, bool on) {
      if (on)
        apis.insert(index, api);
      else if (apis.value(index) == api)
        apis.remove(index);
    };
    p.onEdit = [this](SketchEdit edit) { edits.append(std::move(edit)); };
    p.onActivate = [this](int index) { activated.append(index); };
    p.onPenStroke = [this](int, QRectF bounds) { penStrokes.append(bounds); };
    return p;
  }
  PageCanvas* makeCanvas(int page = 0) {
    auto* canvas = new PageCanvas(params(page), content);
    canvas->move(0, 0);
    canvas->show();
    env.pump(100);  // the read waits for a drawn frame while the UI counts as busy
    run();
    return canvas;
  }
  // What the document holds on the page, read from the core itself.
  QStringList stored(int page = 0) const { return qen::sketchStrokes(doc, page); }
  void addStored(const InkStroke& s, int page = 0) {
    EXPECT_TRUE(settle(Repo::sketchAddStroke(doc, page, s.toJson()))->succeeded());
  }
  static InkStroke line(QPointF a, QPointF b, QColor color = QColor(0x1565C0), double width = 0.02) {
    InkStroke s;
    s.pts = {a, b};
    s.color = color;
    s.width = width;
    return s;
  }
  // A drag of the pointer through the points, one frame of time apart.
  void stroke(ui::test_kit::TestWindow::Pointer& pointer, const QList<QPointF>& points, bool lift = true) {
    pointer.down(points.front());
    for (qsizetype i = 1; i < points.size(); ++i) {
      env.pump(16);
      pointer.moveTo(points[i]);
    }
    if (lift) pointer.up();
  }

  // The pixels of `area` in which the two pictures differ by more than rounding, leaving out `skip`.
  static int differingPixels(const QImage& a, const QImage& b, const QRect& area, const QRect& skip = {}) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        if (skip.contains(x, y)) continue;
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        if (d > 24) ++n;
      }
    return n;
  }

  QHash<int, PageCanvasApi*> apis;
  QList<SketchEdit> edits;
  QList<int> activated;
  QList<QRectF> penStrokes;
};

// The canvas as a window keeps it: each paint drawn over what the earlier ones left, within the region
// it was asked for.
class KeptPicture : public QObject {
 public:
  explicit KeptPicture(QWidget* widget) : widget_(widget) {
    picture = whole();
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !rendering_) asked_ += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
  // Draws what was asked for since the last call over the kept picture.
  void catchUp() {
    const QRegion asked = std::exchange(asked_, QRegion());
    if (asked.isEmpty()) return;
    rendering_ = true;
    widget_->render(&picture, asked.boundingRect().topLeft(), asked);
    rendering_ = false;
  }
  // The widget painted whole, now.
  QImage whole() {
    QImage out(widget_->size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    rendering_ = true;
    widget_->render(&out);
    rendering_ = false;
    return out;
  }
  QImage picture;

 private:
  QWidget* widget_;
  QRegion asked_;
  bool rendering_ = false;
};
