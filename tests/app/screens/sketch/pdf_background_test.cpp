// The PDF page under a sketch page's ink, on a real PDF in the render cache:
// the base bitmap at its width bucket, and the sharp patch of the visible part
// with its device-pixel regions, its margin, zoom changes and scrolling out.
#include "screens/sketch/canvas/pdf_background.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include "pdf_maker.h"
#include "service_test.h"
#include "until.h"

namespace {

// A page that paints its background, inside a clipping view of 800 x 600 at the window's top left.
class PageBox : public QWidget {
 public:
  using QWidget::QWidget;
  PdfBackground* background = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (background) background->paint(p);
  }
};

class PdfBackgroundTest : public ServiceTest {
 protected:
  PdfBackgroundTest() {
    pdf_js_io::_devicePixelRatio = [] { return 1.0; };
    auto opened = settle(pdf_js_io::openPdf(pdf_maker::makePdf({{200, 300}, {200, 300}})));
    EXPECT_TRUE(opened->succeeded());
    if (opened->succeeded()) PdfCache::adopt(kPdf, *opened->value);
    window.resize(1000, 800);
    view = new QWidget(&window);
    view->setGeometry(0, 0, 800, 600);
    page = new PageBox(view);
    window.show();
  }
  ~PdfBackgroundTest() override {
    page->background = nullptr;
    background.reset();
    PdfCache::resetForTests();
  }

  PdfBackground& make(double width, int pdfPage = 1) {
    page->setGeometry(0, 0, int(width), int(width * 1.5));
    background = std::make_unique<PdfBackground>(page, PdfBackground::Params{kPdf, pdfPage, width, 1.5},
                                                 [this] { ++repaints; });
    page->background = background.get();
    return *background;
  }
  // Renders run on a worker thread: this waits (up to 10 s of real time) for what they lead to.
  bool waitFor(const std::function<bool()>& done) {
    return until(done, 10'000, [this] {
      advance(0);
      eventsTurn();
    });
  }
  // The patch refresh after the page was still for 180 ms.
  void still() { advance(PdfBackground::kPatchDelayMs); }

  static inline const QString kPdf = QStringLiteral("pdf-1");
  QWidget window;
  QWidget* view = nullptr;
  PageBox* page = nullptr;
  std::unique_ptr<PdfBackground> background;
  int repaints = 0;
};

TEST_F(PdfBackgroundTest, APageAsWideAsItsBucketShowsTheFullRenderAndGetsNoPatch) {
  PdfBackground& bg = make(1600);  // the largest bucket
  ASSERT_TRUE(waitFor([&] { return bg.settled(); }));
  EXPECT_EQ(bg.baseWidth(), 1600);
  EXPECT_EQ(bg.baseSize(), QSize(1600, 2400));
  EXPECT_GT(repaints, 0);
  still();
  EXPECT_FALSE(bg.pendingRegion()) << "the base is already pixel-exact";
  EXPECT_FALSE(bg.patchRegion());

  const QImage shot = window.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(200, 300)), QColor(Qt::black)) << "the square at 10 % to 40 % across";
  EXPECT_EQ(QColor(shot.pixel(700, 300)), QColor(Qt::white));

  // Another background of the same page shows the cached render at once.
  PdfBackground again(page, PdfBackground::Params{kPdf, 1, 1600, 1.5}, {});
  EXPECT_TRUE(again.settled());
  // Another page of the PDF starts from nothing: white until its bitmap arrives.
  bg.setParams({kPdf, 2, 1600, 1.5});
  EXPECT_FALSE(bg.hasBase());
  EXPECT_FALSE(bg.settled());
  ASSERT_TRUE(waitFor([&] { return bg.settled(); }));

  // At a width of another bucket a cached thumbnail of the page (as the page grid leaves one) comes
  // first, then the page drawn at the 500 px it is shown at, within its 768 px bucket.
  PdfCache::request(kPdf, 2, 500, 1.5, true);
  ASSERT_TRUE(waitFor([&] { return PdfCache::cached(kPdf, 2, 500, true).has_value(); }));
  PdfBackground narrow(page, PdfBackground::Params{kPdf, 2, 500, 1.5}, {});
  EXPECT_TRUE(narrow.hasBase());
  EXPECT_FALSE(narrow.settled());
  EXPECT_EQ(narrow.baseWidth(), 512);
  EXPECT_TRUE(waitFor([&] { return narrow.settled(); }));
  EXPECT_EQ(narrow.baseSize(), QSize(500, 750));
}

TEST_F(PdfBackgroundTest, AFirstPageIsDrawnAtItsShownSizeAndLeavesNothingRunningAfterItsFrame) {
  PdfBackground& bg = make(600);  // in the 768 px bucket, which takes widths up to 700
  ASSERT_TRUE(waitFor([&] { return bg.settled(); }));
  EXPECT_EQ(bg.baseSize(), QSize(600, 900));
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(150, 150)), QColor(Qt::black)) << "the square at 10 % to 40 % across";
  EXPECT_EQ(QColor(shot.pixel(400, 150)), QColor(Qt::white));
  EXPECT_FALSE(bg.scaling()) << "painted as drawn, with no copy to scale";
  EXPECT_EQ(PdfCache::running(), 0);
  EXPECT_TRUE(PdfCache::thumbKeys().isEmpty()) << "no thumbnail drawn beside the page";
  still();
  EXPECT_FALSE(bg.pendingRegion()) << "the base is already pixel-exact";
  EXPECT_EQ(PdfCache::running(), 0);

  // Zoomed in within the bucket: the page is drawn again at its new width, and shown as drawn.
  page->resize(690, 1035);
  bg.setParams({kPdf, 1, 690, 1.5});
  ASSERT_TRUE(waitFor([&] { return bg.settled() && bg.baseWidth() == 690; }));
  // Zoomed out again: the 690 px page in the cache serves at once.
  page->resize(500, 750);
  bg.setParams({kPdf, 1, 500, 1.5});
  EXPECT_TRUE(bg.settled());
  EXPECT_EQ(bg.baseWidth(), 690);
}

TEST_F(PdfBackgroundTest, ANarrowerPageGetsAPatchOfItsVisiblePartThatScrollingWithinTheMarginKeeps) {
  PdfBackground& wide = make(690);
  ASSERT_TRUE(waitFor([&] { return wide.settled(); }));
  PdfBackground& bg = make(500);  // the page's 690 px render of the 768 px bucket serves
  ASSERT_TRUE(bg.settled());
  EXPECT_EQ(bg.baseWidth(), 690);
  EXPECT_FALSE(bg.pendingRegion()) << "nothing before the page was still for 180 ms";
  still();
  ASSERT_TRUE(waitFor([&] { return bg.patchRegion().has_value(); }));
  // Visible: 500 x 600 of the 500 x 750 page; asked for: 48 px more below.
  EXPECT_EQ(bg.patchRegion(), (PdfPixelRegion{500, 750, 0, 0, 500, 648}));
  EXPECT_FALSE(bg.pendingRegion());
  EXPECT_TRUE(bg.patchShown()) << "made for the present zoom";
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(150, 150)), QColor(Qt::black));
  EXPECT_EQ(QColor(shot.pixel(300, 150)), QColor(Qt::white));

  // A slightly larger zoom: the 690 px base is sharper than the 500 px patch, which hides.
  bg.setParams({kPdf, 1, 520, 1.5});
  EXPECT_FALSE(bg.patchShown());
  bg.setParams({kPdf, 1, 500, 1.5});
  EXPECT_TRUE(bg.patchShown());

  struct Step {
    const char* why;
    int top;  // the page's top in the view
    std::optional<PdfPixelRegion> patch;
  };
  const Step steps[] = {
      {"scrolled by 40: the patch and its margin still cover the view", -40,
       PdfPixelRegion{500, 750, 0, 0, 500, 648}},
      {"scrolled by 200: a new patch from 152 down", -200, PdfPixelRegion{500, 750, 0, 152, 500, 598}},
      {"scrolled out of the view: the patch goes", -2000, std::nullopt},
  };
  for (const Step& s : steps) {
    page->move(0, s.top);
    bg.surroundingsChanged();
    still();
    EXPECT_TRUE(waitFor([&] { return !bg.pendingRegion(); })) << s.why;
    EXPECT_EQ(bg.patchRegion(), s.patch) << s.why;
  }
}

TEST_F(PdfBackgroundTest, AfterAZoomTheOldPatchStaysWhileTheBaseIsNotSharperUntilANewOneReplacesIt) {
  PdfBackground& bg = make(2000);  // the largest bucket is 1600
  ASSERT_TRUE(waitFor([&] { return bg.settled(); }));
  still();
  ASSERT_TRUE(waitFor([&] { return bg.patchRegion().has_value(); }));
  EXPECT_EQ(*bg.patchRegion(), (PdfPixelRegion{2000, 3000, 0, 0, 848, 648}));

  page->resize(2100, 3150);
  bg.setParams({kPdf, 1, 2100, 1.5});
  EXPECT_TRUE(bg.patchShown()) << "2000 px across is sharper than the 1600 px base";
  EXPECT_TRUE(bg.patchTimerRunning());
  still();
  ASSERT_TRUE(waitFor([&] { return bg.patchRegion() && bg.patchRegion()->fullWidth == 2100; }));

  // Zoomed out: the 2100 px patch is still sharper than the base until the page is drawn at its 700 px;
  // then the patch goes.
  page->resize(700, 1050);
  bg.setParams({kPdf, 1, 700, 1.5});
  EXPECT_TRUE(bg.patchShown());
  ASSERT_TRUE(waitFor([&] { return bg.settled(); }));
  EXPECT_EQ(bg.baseWidth(), 700);
  still();
  EXPECT_TRUE(waitFor([&] { return !bg.patchRegion() && !bg.pendingRegion(); }));
}

TEST_F(PdfBackgroundTest, RegionsHoldOneAnotherOnlyAtTheSameFullSize) {
  const PdfPixelRegion outer{500, 750, 0, 0, 500, 648};
  struct Case {
    const char* why;
    PdfPixelRegion inner;
    bool held;
  };
  const Case cases[] = {
      {"itself, edges coinciding", outer, true},
      {"inside", {500, 750, 10, 20, 100, 100}, true},
      {"past the bottom by one row", {500, 750, 0, 1, 500, 648}, false},
      {"the same rectangle at another zoom", {501, 751, 0, 0, 500, 648}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfBackground::contains(outer, c.inner), c.held) << c.why;
}

TEST_F(PdfBackgroundTest, DecodingReadsTheCachesBitmapsInPlaceAndOtherImagesAndFailsQuietly) {
  QByteArray pixels(2 * 3 * 4, char(0));
  for (int i = 0; i < 6; ++i) {
    pixels[i * 4] = char(0x30);      // blue
    pixels[i * 4 + 2] = char(0xC0);  // red
    pixels[i * 4 + 3] = char(0xFF);
  }
  const QByteArray bmp = pdf_js_io::_bmpFromBgra(pixels, 2, 3);
  const QImage image = PdfBackground::_decode(bmp);
  ASSERT_EQ(image.size(), QSize(2, 3));
  EXPECT_EQ(QColor(image.pixel(1, 2)), QColor(0xC0, 0, 0x30));
  EXPECT_TRUE(PdfBackground::_decode("BM not a bitmap").isNull());
  EXPECT_TRUE(PdfBackground::_decode(QByteArray()).isNull());
}

}  // namespace
