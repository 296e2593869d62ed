// A PDF's pages on a bare page: stacked with gaps at the page's width and
// scrolled within their extent, zoomed about a point that stays put and back,
// the wheel zooming with Ctrl and scrolling without, and the pages in view
// rendered while those out of view are not.
#include "screens/panes/attachments/pdf_page_list.h"

#include <QtCore/QThreadPool>
#include <QtGui/QWheelEvent>
#include <cmath>

#include "panes_fixture.h"
#include "pdf/pdf_js_io.h"
#include "pdf_maker.h"

namespace {

// Height over width of the 595 by 842 page that the maker is given. A page 576 wide is therefore
// 576 * 842 / 595, about 815.1, tall.
constexpr double kA4 = 842.0 / 595.0;

// Opens a three-page document in a 600 by 400 window before each test. The zoom flag lives here,
// not in the list: the list reads it through one hook and writes it through the other, so `zooms`
// holds the writes in order.
class PdfPageListTest : public PanesTest {
 protected:
  PdfPageListTest() {
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 400), host);
    list = std::make_unique<PdfPageList>(host, PdfPageListHooks{.zoomed = [this] { return zoomed; },
                                                                .setZoom =
                                                                    [this](bool z) {
                                                                      zoomed = z;
                                                                      zooms.push_back(z);
                                                                    }});
    auto opened = settle(pdf_js_io::openPdf(pdf_maker::makePdf(QList<QSizeF>(3, QSizeF(595, 842)))));
    // A constructor cannot use ASSERT, which returns, so a failed open is recorded here and a null
    // document is handed on.
    EXPECT_TRUE(opened->succeeded());
    list->open(opened->value.value_or(PdfJsDocPtr()), QList<double>(3, kA4));
    list->layout();
    run();
  }
  // The list goes while `zoomed` and `zooms` still exist. Members are destroyed in reverse order,
  // so without this the flags its hooks use would go first.
  ~PdfPageListTest() override { list.reset(); }
  // Hands the event straight to the list, past the window's own delivery. A notch is 120 units and
  // a negative count turns towards the user, so -2 gives -240 and scrolls down.
  void wheel(QPointF at, int notches, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, host->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    list->wheel(&event);
  }

  QWidget* host = nullptr;  // owned by the window
  std::unique_ptr<PdfPageList> list;
  bool zoomed = false;
  std::vector<bool> zooms;
};

TEST_F(PdfPageListTest, PagesStackWithGapsAtThePagesWidthAndScrollWithinTheirExtent) {
  ASSERT_TRUE(list->isOpen());
  EXPECT_EQ(list->pageCount(), 3);
  // The 600 wide window less a gap of 12 on either side leaves 576 for the page.
  const double h = 576 * kA4;
  EXPECT_EQ(list->pageRect(1), QRectF(12, 12, 576, h));
  EXPECT_DOUBLE_EQ(list->pageRect(2).top(), 12 + h + 12);
  // Three pages with four gaps, counting those above the first and below the last: about 2493.3.
  EXPECT_DOUBLE_EQ(list->listExtent(), 3 * (h + 12) + 12);
  // Pages count from 1, so 4 is just past the end.
  EXPECT_TRUE(list->pageRect(4).isNull());

  list->scrollBy(100);
  EXPECT_DOUBLE_EQ(list->offset(), 100);
  EXPECT_DOUBLE_EQ(list->pageRect(1).top(), 12 - 100);
  list->scrollBy(1e6);
  EXPECT_DOUBLE_EQ(list->offset(), list->listExtent() - 400) << "the last page's end stops at the bottom";
  list->scrollBy(-1e6);
  EXPECT_DOUBLE_EQ(list->offset(), 0);
}

TEST_F(PdfPageListTest, AZoomKeepsThePointUnderItAndGoesBack) {
  list->scrollBy(300);
  const QPointF at(300, 200);
  // The spot of the list under the pointer, taken before the zoom so that the same question
  // afterwards must give the same answer.
  const QPointF content = list->pointAt(at);
  list->toggleZoomAt(at);
  EXPECT_DOUBLE_EQ(list->scale(), 2.5);
  EXPECT_NEAR(list->pointAt(at).x(), content.x(), 1e-9);
  EXPECT_NEAR(list->pointAt(at).y(), content.y(), 1e-9);
  // At 2.5 the 400 high view shows 400 / 2.5 = 160 of the list, so 240 more must be scrollable.
  EXPECT_DOUBLE_EQ(list->zoomRoom(), 400 * (1 - 1 / 2.5)) << "room to scroll the scaled list to its end";
  EXPECT_EQ(list->renderScale(), 3) << "renders sharp enough for the zoom";
  EXPECT_EQ(zooms, std::vector<bool>{true});

  // Far beyond the limit on purpose: the scaled list is 1500 wide in a 600 view, so the shift
  // stops at -900.
  list->panBy(-1e6);
  EXPECT_DOUBLE_EQ(list->shift(), 600 * (1 - 2.5)) << "panned no further than the scaled width";
  list->toggleZoomAt(at);
  EXPECT_DOUBLE_EQ(list->scale(), 1);
  EXPECT_EQ(list->renderScale(), 1);
  EXPECT_EQ(zooms, (std::vector<bool>{true, false}));
}

TEST_F(PdfPageListTest, TheWheelZoomsWithCtrlAndSettlesAndScrollsWithout) {
  wheel(QPointF(300, 200), -2, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(list->offset(), 2 * 60);
  wheel(QPointF(300, 200), 2, Qt::ControlModifier);
  // Two notches multiply the scale by 1.25 twice, giving 1.5625, which is rendered at 2 once
  // settled.
  EXPECT_DOUBLE_EQ(list->scale(), 1.25 * 1.25);
  EXPECT_TRUE(zooms.empty()) << "a wheel zoom settles once the wheel is still";
  env.pump(attachment_pager::kWheelZoomSettleMs + 50);
  EXPECT_EQ(zooms, std::vector<bool>{true});
  EXPECT_EQ(list->renderScale(), 2);
}

TEST_F(PdfPageListTest, ThePagesInViewAreRenderedAndThoseOutOfViewAreNot) {
  // The engine renders on the worker pool: each turn waits for it, then lets its results and a frame in.
  for (int turn = 0; turn < 4000 && list->picture(1).isNull(); ++turn) {
    // Blocks until the pool is idle. Results queued for this thread still need the event loop,
    // which is why the turns below follow.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    run(5);
    env.pump(16);
  }
  EXPECT_FALSE(list->picture(1).isNull());
  // Its top is at 12 + 2 * (815.1 + 12), about 1666, while the view ends at 400.
  EXPECT_TRUE(list->picture(3).isNull()) << "the third page is far below the view";
}

}  // namespace
