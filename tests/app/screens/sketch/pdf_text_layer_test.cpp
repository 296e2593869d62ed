// The text of a page's PDF over a real page canvas, through the real event
// path: the mouse selects it and Ctrl+C copies it while drawing is off, and
// writes over it while drawing is on; a double and a triple click take a word
// and a line; find matches are numbered after the page's own; a page switched
// while its text is read never shows the old page's text.
#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include "busy_workers.h"
#include "page_canvas_fixture.h"
#include "pdf/pdf_js_io.h"
#include "pdf/pdf_text_cache.h"
#include "pdf_maker.h"
#include "screens/sketch/canvas/pdf_text_layer.h"
#include "until.h"

namespace {

const QString kFirstLine = QStringLiteral("Harbour seals rest on the rocks.");
const QString kSecondLine = QStringLiteral("Gulls circle above the bay.");

class PdfTextLayerTest : public PageCanvasTest {
 protected:
  PdfTextLayerTest() {
    pdf_js_io::_devicePixelRatio = [] { return 1.0; };
    auto opened = settle(pdf_js_io::openPdf(pdf_maker::makeTextPdf(3, [](int n) {
      if (n == 1) return QStringList{kFirstLine, kSecondLine};
      return QStringList{QStringLiteral("Page %1 of the notes.").arg(n)};
    })));
    EXPECT_TRUE(opened->succeeded());
    if (opened->succeeded()) PdfCache::adopt(kPdf, *opened->value);
    settings.pdfId = kPdf;
    settings.pdfPage = 1;
    settings.pdfAspect = 792.0 / 612.0;
    tools.drawingEnabled = false;
    QGuiApplication::clipboard()->clear();
  }
  ~PdfTextLayerTest() override {
    window.reset();
    PdfCache::resetForTests();
  }

  // The engine reads text on a worker thread: frames go by, with real time for it, up to 10 s.
  bool waitFor(const std::function<bool()>& done) {
    return until(done, 10'000, [this] {
      env.pump(16);
      run();
      eventsTurn();
    });
  }
  PdfTextLayer* shownLayer(PageCanvas* canvas) {
    PdfTextLayer* layer = canvas->pdfTextLayer();
    if (!layer || !waitFor([&] { return layer->shown(); })) return nullptr;
    return layer;
  }
  // The window point a fraction of the way across the character at `index`, halfway down its line.
  QPointF onChar(PageCanvas* canvas, int index, double across = 0.5) {
    const PdfPageText& text = *canvas->pdfTextLayer()->text();
    const QRectF r = text.rectsFor(index, index + 1).value(0);
    const QPointF local(r.left() + r.width() * across, r.center().y());
    return canvas->mapTo(window->widget(), local * canvas->params().pageWidth);
  }
  int indexOf(PageCanvas* canvas, const QString& part) {
    return int(canvas->pdfTextLayer()->text()->text().indexOf(part));
  }
  void drag(const QPointF& from, const QPointF& to, const std::function<void()>& midway = {}) {
    auto mouse = window->mouse();
    mouse.down(from);
    for (int i = 1; i <= 6; ++i) {
      env.pump(16);
      mouse.moveTo(from + (to - from) * (i / 6.0));
      if (i == 3 && midway) midway();
    }
    mouse.up();
  }

  static inline const QString kPdf = QStringLiteral("pdf-1");
};

TEST_F(PdfTextLayerTest, TheMouseSelectsPdfTextAndCopiesItWhileDrawingIsOff) {
  PageCanvas* canvas = makeCanvas();
  PdfTextLayer* layer = shownLayer(canvas);
  ASSERT_TRUE(layer) << "the page's text loads";
  ASSERT_TRUE(layer->text()->text().contains(kFirstLine)) << layer->text()->text().toStdString();

  const int seals = indexOf(canvas, QStringLiteral("seals"));
  bool claimedMidway = false;
  const int stop = indexOf(canvas, QStringLiteral("rocks.")) + 5;
  // From the first letter of seals to past the middle of the line's full stop.
  drag(onChar(canvas, seals, 0.1), onChar(canvas, stop, 0.9), [&] { claimedMidway = tools.claimed; });
  EXPECT_TRUE(claimedMidway) << "the sketchpad leaves the drag to the selection";
  run();
  EXPECT_FALSE(tools.claimed) << "and takes it back after the lift";
  const QString selected = QStringLiteral("seals rest on the rocks.");
  EXPECT_EQ(layer->selectedText(), selected);
  EXPECT_TRUE(stored().isEmpty()) << "no ink written over the text";

  window->key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);

  // Off the text's lines the mouse writes as ever, and the selection goes.
  const QPointF below = canvas->mapTo(window->widget(), QPointF(0.5, 1.0) * kW);
  drag(below, below + QPointF(80, 20));
  run();
  EXPECT_EQ(stored().size(), 1);
  EXPECT_FALSE(layer->selectedText());
}

TEST_F(PdfTextLayerTest, WithDrawingOnTheMouseWritesAcrossTheTextAndSelectsNothing) {
  tools.drawingEnabled = true;
  PageCanvas* canvas = makeCanvas();
  PdfTextLayer* layer = shownLayer(canvas);
  ASSERT_TRUE(layer);
  const int seals = indexOf(canvas, QStringLiteral("seals"));
  drag(onChar(canvas, seals, 0.1), onChar(canvas, seals + 4, 0.9));
  run();
  EXPECT_EQ(stored().size(), 1) << "the stroke reached the page";
  EXPECT_FALSE(layer->selectedText());
  EXPECT_FALSE(tools.claimed);
}

TEST_F(PdfTextLayerTest, ADoubleClickTakesAWordAndATripleClickItsLine) {
  PageCanvas* canvas = makeCanvas();
  ASSERT_TRUE(shownLayer(canvas));
  PdfTextLayer* layer = canvas->pdfTextLayer();
  const QPointF onGulls = onChar(canvas, indexOf(canvas, QStringLiteral("circle")) + 2);
  struct Case {
    int clicks;
    QString selected;
  };
  for (const Case& c : {Case{2, QStringLiteral("circle")}, Case{3, kSecondLine}, Case{1, QString()}}) {
    env.pump(1000);  // apart from the clicks before
    for (int i = 0; i < c.clicks; ++i) window->click(onGulls);
    run();
    EXPECT_EQ(layer->selectedText().value_or(QString()), c.selected) << c.clicks << " clicks";
  }
  EXPECT_TRUE(stored().isEmpty());
  EXPECT_FALSE(tools.claimed) << "a click without a drag selects without holding the sketchpad";
}

// The text layer's find matches come after those of the page's own text and its text boxes.
TEST_F(PdfTextLayerTest, FindMatchesAreNumberedAfterThePagesOwnText) {
  PageTextBox box;
  box.id = QStringLiteral("txt-1");
  box.md = QStringLiteral("the box");
  box.x = 0.1;
  box.y = 0.9;
  box.w = 0.5;
  box.h = 0.05;
  settings.texts = {box};
  PageCanvas* canvas = makeCanvas();
  PdfTextLayer* layer = shownLayer(canvas);
  ASSERT_TRUE(layer);
  struct Case {
    PageFind find;
    QList<bool> current;  // per match in the PDF's text
  };
  const Case cases[] = {
      {{QStringLiteral("the"), 1}, {true, false}},  // the box holds match 0
      {{QStringLiteral("the"), 2}, {false, true}},
      {{QStringLiteral("the"), 0}, {false, false}},
      {{QString(), 1}, {}},  // an empty query marks nothing
  };
  for (const Case& c : cases) {
    PageCanvasParams p = params();
    p.find = c.find;
    canvas->setParams(p);
    EXPECT_EQ(layer->params().matchBase, c.find.query.isEmpty() ? 0 : 1);
    QList<bool> current;
    for (const auto& [rect, isCurrent] : layer->marks()) current << isCurrent;
    EXPECT_EQ(current, c.current) << c.find.query.toStdString() << " " << c.find.activeIndex;
  }
}

TEST_F(PdfTextLayerTest, APageSwitchedWhileItsTextIsReadNeverShowsTheOldText) {
  // Page 2's text is known already; page 1's waits for the text worker until the view has turned to
  // page 2.
  auto second = watch(PdfTextCache::load(kPdf, 2));
  ASSERT_TRUE(waitFor([&] { return second->done; }));
  ASSERT_TRUE(*second->value);
  BusyWorkers busy(pdf_js_io::_textWorker());
  auto* canvas = new PageCanvas(params(), content);
  canvas->show();
  PdfTextLayer* layer = canvas->pdfTextLayer();
  ASSERT_TRUE(layer);
  EXPECT_FALSE(layer->text()) << "page 1's text is under way";
  settings.pdfPage = 2;
  canvas->setParams(params());
  run();
  ASSERT_TRUE(layer->text());
  EXPECT_EQ(layer->text().get(), second->value->get());
  busy.release();

  auto first = watch(PdfTextCache::load(kPdf, 1));
  ASSERT_TRUE(waitFor([&] { return first->done && *first->value; }));
  run();
  EXPECT_EQ(layer->text().get(), second->value->get()) << "the late answer for page 1 is dropped";

  // Another page drops the text shown at once: until its own arrives nothing, never page 2's.
  settings.pdfPage = 3;
  canvas->setParams(params());
  EXPECT_NE(layer->text().get(), second->value->get());
  ASSERT_TRUE(waitFor([&] { return layer->shown(); }));
  EXPECT_TRUE(layer->text()->text().contains(QStringLiteral("Page 3 of the notes.")));
}

}  // namespace
