#pragma once
// A page canvas over page 0 of a real sketchpad (the real repository and core
// on a temporary store) at the top left of an offscreen window, with the
// screen's side played by the fixture: it keeps the registrations and the
// undo steps the canvas hands it.
#include <gtest/gtest.h>

#include <QtWidgets/QWidget>
#include <memory>

#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "kit/escape_stack.h"
#include "platform/keyboard_inset_io.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "repo/repo.h"
#include "screens/sketch/page_canvas.h"
#include "service_test.h"
#include "ui/test_kit/ui_test_kit.h"

class PageCanvasTest : public ServiceTest {
 protected:
  static constexpr double kW = 400;  // page width in pixels

  PageCanvasTest() {
    qputenv(NativeLib::kLibraryDirVariable, QEN_REAL_DIR);
    EXPECT_TRUE(watch(KV::init())->succeeded());
    MediaStore::reset();
    EXPECT_TRUE(settle(Repo::init())->succeeded());
    doc = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(doc, QStringLiteral("sketchpad")))->succeeded());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(settle(Repo::sketchAddPage(doc))->succeeded());
    content = new QWidget;
    boundary = new EscapeBoundary(content, KeyboardInset::softKeyboard());
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(440, 640), boundary);
    tools.drawingEnabled = true;
  }
  ~PageCanvasTest() override {
    window.reset();
    PageCanvas::viewFlingSpeed = 0;
    qunsetenv(NativeLib::kLibraryDirVariable);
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
    run();
    return canvas;
  }
  void run(int turns = 10) {
    for (int i = 0; i < turns; ++i) {
      settleTurn();
      env.settle();
    }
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
  // A point of the page (in page-width fractions) in window coordinates.
  static QPointF at(double x, double y) { return {x * kW, y * kW}; }
  // A drag of the pointer through the points, one frame of time apart.
  void stroke(ui::test_kit::TestWindow::Pointer& pointer, const QList<QPointF>& points, bool lift = true) {
    pointer.down(points.front());
    for (qsizetype i = 1; i < points.size(); ++i) {
      env.pump(16);
      pointer.moveTo(points[i]);
    }
    if (lift) pointer.up();
  }

  ui::test_kit::UiEnvironment env;
  QString doc;
  PageSettings settings;
  SketchToolController tools;
  QHash<int, PageCanvasApi*> apis;
  QList<SketchEdit> edits;
  QList<int> activated;
  QList<QRectF> penStrokes;
  QWidget* content = nullptr;
  EscapeBoundary* boundary = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};
