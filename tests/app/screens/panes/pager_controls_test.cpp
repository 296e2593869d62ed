// The attachment pager's own controls: the title that offers a rename only
// when the caller allows it, the header's tap sink and the counter that lets
// presses through, the arrows that take taps even while faded, and the
// edit-PDF bar sized for its label.
#include "screens/panes/attachments/pager_controls.h"

#include <QtGui/QMouseEvent>

#include "panes_fixture.h"
#include "ui/theme.h"

namespace {

// Counts the presses that reach it.
class PressCounter : public QWidget {
 public:
  int presses = 0;

 protected:
  // Qt passes an ignored press on to the parent widget, so the count rises for presses on the bare
  // host and for those a child above let through. Accepting the event stops it here.
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

class PagerControlsTest : public PanesTest {
 protected:
  PagerControlsTest() {
    host = new PressCounter;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(400, 300), host);
    run();
  }
  // Widgets are placed by hand because the host has no layout. A child added to a parent that is
  // already visible stays hidden until show() is called, and a hidden widget would take no clicks.
  template <typename W>
  W* place(W* widget, QRect geometry) {
    widget->setGeometry(geometry);
    widget->show();
    run();
    return widget;
  }
  PressCounter* host = nullptr;
};

TEST_F(PagerControlsTest, TheTitleOffersARenameOnlyWhenTheCallerAllowsIt) {
  auto* title = place(new PagerTitle(host), QRect(20, 20, 240, 38));
  title->set(QStringLiteral("Scan.pdf"), QStringLiteral("PDF  ·  2 KB"), true);
  EXPECT_EQ(title->toolTip(), QStringLiteral("Rename"));
  EXPECT_EQ(title->accessibleName(), QStringLiteral("Scan.pdf"));
  EXPECT_EQ(title->cursor().shape(), Qt::PointingHandCursor);
  // Both pictures are taken with the same name, detail line and size. Only the flag differs, so a
  // change in the pixels comes from the flag.
  const QImage renameable = title->grab().toImage();

  title->set(QStringLiteral("Scan.pdf"), QStringLiteral("PDF  ·  2 KB"), false);
  EXPECT_TRUE(title->toolTip().isEmpty());
  EXPECT_EQ(title->cursor().shape(), Qt::ArrowCursor);
  EXPECT_NE(title->grab().toImage(), renameable) << "the pencil beside a renameable title goes";
}

TEST_F(PagerControlsTest, TheHeaderSinkKeepsPressesFromTheBackdropButTheCounterLetsThemThrough) {
  auto* sink = place(new TapSink(host), QRect(0, 0, 400, 44));
  auto* counter = place(new CounterPill(host), QRect(160, 200, 64, 24));
  counter->set(QStringLiteral("2 / 5"), 1);
  // The sink covers y 0 to 43 and the pill's centre is at (192, 212), so each click tests one
  // widget alone.
  window->click(centre(sink));
  run();
  EXPECT_EQ(host->presses, 0) << "a press on the header never reaches the backdrop";
  window->click(centre(counter));
  run();
  EXPECT_EQ(host->presses, 1) << "the counter is not in the way of the pages under it";
  EXPECT_EQ(counter->text(), QStringLiteral("2 / 5"));
}

TEST_F(PagerControlsTest, AnArrowTakesTapsEvenWhenFaded) {
  auto* next = place(new ArrowZone(true, host), QRect(320, 70, 72, 160));
  auto* previous = place(new ArrowZone(false, host), QRect(0, 70, 72, 160));
  EXPECT_EQ(next->accessibleName(), QStringLiteral("Next attachment"));
  EXPECT_EQ(previous->accessibleName(), QStringLiteral("Previous attachment"));
  int taps = 0;
  next->onPressed = [&] { ++taps; };
  // Zero opacity is not the same as hide(). Qt sends no mouse press to a hidden widget, so the
  // zone has to stay shown for the tap below to count.
  next->setOpacity(0);
  EXPECT_EQ(next->opacity(), 0);
  window->click(centre(next));
  run();
  EXPECT_EQ(taps, 1);
}

TEST_F(PagerControlsTest, TheEditPdfBarIsWideEnoughForItsGlyphAndLabel) {
  auto* bar = new EditPdfBar(host);
  const QString label = QStringLiteral("Edit PDF in Sketchpad");
  EXPECT_EQ(bar->accessibleName(), label);
  const double text = QFontMetricsF(ui::fontOf(bar, 14, QFont::DemiBold)).horizontalAdvance(label);
  EXPECT_GE(bar->sizeHint().width(), text + 18 + 8);
  EXPECT_EQ(bar->sizeHint().height(), 44);
}

}  // namespace
