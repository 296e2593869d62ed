// Backdrop capture, glass panes, cached layers and kept text lines.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "ui/backdrop.h"
#include "ui/frame_scheduler.h"
#include "ui/glass_pane.h"
#include "ui/layer_cache.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/text_line.h"

namespace ui {
namespace {

using test_kit::TestWindow;

class Fill : public QWidget {
 public:
  Fill(QWidget* parent, QColor color, QRect geometry) : QWidget(parent), color_(color) {
    setGeometry(geometry);
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

// Qt leaves out what lies under an opaque widget when it draws a parent with its children: one above
// the pane must not cut a hole in what lies behind the pane.
TEST(Backdrop, CapturesWhatLiesBelowAndNothingAbove) {
  for (const bool opaqueAbove : {false, true}) {
    SCOPED_TRACE(opaqueAbove ? "an opaque widget above" : "a widget above");
    test_kit::UiEnvironment env;
    TestWindow window(QSize(200, 100));
    auto* page = new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
    new Fill(page, Qt::red, QRect(0, 0, 100, 100));  // below the pane
    auto* pane = new Fill(page, Qt::green, QRect(50, 20, 100, 40));
    auto* above = new Fill(page, Qt::blue, QRect(0, 0, 60, 100));  // not part of the pane's backdrop
    above->setAttribute(Qt::WA_OpaquePaintEvent, opaqueAbove);
    new Fill(pane, Qt::black, QRect(0, 0, 10, 10));  // the pane's own child: not either

    const QImage behind = backdrop::captureBehind(pane, pane->rect());
    ASSERT_EQ(behind.size(), QSize(100, 40));
    EXPECT_EQ(behind.pixelColor(5, 5), QColor(Qt::red))
        << "the red sibling below, not the blue above or the child";
    EXPECT_EQ(behind.pixelColor(49, 20), QColor(Qt::red));
    EXPECT_EQ(behind.pixelColor(51, 20), QColor(Qt::white)) << "the page's own painting";
    EXPECT_TRUE(pane->updatesEnabled() && above->updatesEnabled()) << "both are drawn again as before";
    EXPECT_EQ(window.grab().pixelColor(5, 5), QColor(Qt::blue)) << "on screen, the blue above";
  }
}

// Containers between the pane and the page paint nothing of their own, so what lies under them shows.
TEST(Backdrop, CapturesThroughContainersThatPaintNoBackground) {
  test_kit::UiEnvironment env;
  TestWindow window(QSize(200, 100));
  auto* page = new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
  new Fill(page, Qt::red, QRect(0, 0, 100, 100));
  auto* outer = new QWidget(page);
  outer->setGeometry(0, 0, 200, 100);
  auto* inner = new QWidget(outer);
  inner->setGeometry(20, 10, 160, 80);
  auto* filled = new QWidget(outer);
  filled->setGeometry(150, 0, 50, 100);
  filled->setAutoFillBackground(true);
  QPalette palette = filled->palette();
  palette.setColor(QPalette::Window, Qt::blue);
  filled->setPalette(palette);
  filled->stackUnder(inner);
  auto* pane = new Fill(inner, Qt::green, QRect(10, 10, 140, 60));
  for (QWidget* w : {outer, inner, filled}) w->show();

  const QImage behind = backdrop::captureBehind(pane, pane->rect());
  ASSERT_EQ(behind.size(), QSize(140, 60));
  EXPECT_EQ(behind.pixelColor(10, 30), QColor(Qt::red)) << "the page's red child, through both containers";
  EXPECT_EQ(behind.pixelColor(100, 30), QColor(Qt::white)) << "the page's own painting";
  EXPECT_EQ(behind.pixelColor(135, 30), QColor(Qt::blue)) << "a sibling below that fills its background";
}

// A pane in a container that reaches past its parent's edge sees the container's painting there too, as
// a grab of the container shows it.
TEST(Backdrop, CapturesAContainerBeyondItsParentsEdge) {
  test_kit::UiEnvironment env;
  TestWindow window(QSize(200, 100));
  auto* page = new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
  auto* strip = new Fill(page, Qt::red, QRect(150, 0, 100, 100));  // 50 px past the page
  auto* pane = new Fill(strip, Qt::green, QRect(30, 20, 40, 40));

  const QImage behind = backdrop::captureBehind(pane, pane->rect());
  ASSERT_EQ(behind.size(), QSize(40, 40));
  EXPECT_EQ(behind.pixelColor(5, 20), QColor(Qt::red)) << "inside the page";
  EXPECT_EQ(behind.pixelColor(35, 20), QColor(Qt::red)) << "past the page's edge";
}

TEST(Backdrop, GlassPaneShowsTheBlurredBackdropUnderItsFill) {
  test_kit::UiEnvironment env;
  TestWindow window(QSize(200, 100));
  auto* page = new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
  new Fill(page, Qt::black, QRect(100, 0, 100, 100));
  auto* glass = new GlassPane(page);
  GlassPaneStyle style;
  style.fill = Qt::transparent;
  style.highlight = Qt::transparent;
  style.rim = Qt::transparent;
  style.radius = 0;
  glass->setStyle(style);
  glass->setGeometry(40, 20, 120, 60);
  glass->show();
  const QImage shot = window.grab();
  // Sharp at 100 before; through the glass the edge is a ramp.
  const int atEdge = qGray(shot.pixel(100, 50));
  EXPECT_GT(atEdge, 90);
  EXPECT_LT(atEdge, 165);
  EXPECT_GT(qGray(shot.pixel(99 - 30, 50)), qGray(shot.pixel(99, 50)));
  EXPECT_EQ(qGray(shot.pixel(20, 50)), 255) << "outside the pane nothing changes";
  EXPECT_TRUE(glass->testAttribute(Qt::WA_TransparentForMouseEvents)) << "glass takes no pointers";
}

// The fill and rims are kept between frames; a new style or size must not show the old ones.
TEST(Backdrop, GlassPaneRepaintsItsFinishForANewStyleOrSize) {
  test_kit::UiEnvironment env;
  TestWindow window(QSize(200, 100));
  auto* page = new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
  auto* glass = new GlassPane(page);
  GlassPaneStyle style;
  style.fill = Qt::red;
  style.radius = 0;
  glass->setStyle(style);
  glass->setGeometry(20, 20, 100, 40);
  glass->show();
  EXPECT_EQ(window.grab().pixelColor(60, 40), QColor(Qt::red));
  style.fill = Qt::blue;
  glass->setStyle(style);
  EXPECT_EQ(window.grab().pixelColor(60, 40), QColor(Qt::blue)) << "the new fill";
  glass->setGeometry(20, 20, 160, 60);
  const QImage wider = window.grab();
  EXPECT_EQ(wider.pixelColor(150, 70), QColor(Qt::blue)) << "filled to the new size";
  EXPECT_EQ(wider.pixelColor(190, 90), QColor(Qt::white)) << "and no further";
}

// A fill whose colour can change, as content under a pane does.
class Swatch : public QWidget {
 public:
  Swatch(QWidget* parent, QRect geometry) : QWidget(parent) {
    setGeometry(geometry);
    show();
  }
  void setColor(QColor color) {
    color_ = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_ = Qt::black;
};

// The blurred backdrop is kept between paints, so every change under the pane must still reach it.
TEST(Backdrop, GlassPaneBlursAgainOnlyWhenWhatLiesBehindItChanges) {
  test_kit::UiEnvironment env;
  TestWindow window(QSize(200, 100));
  auto* page = new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
  auto* under = new Swatch(page, QRect(70, 30, 60, 40));
  auto* glass = new GlassPane(page);
  GlassPaneStyle style;
  style.fill = Qt::transparent;
  style.highlight = Qt::transparent;
  style.rim = Qt::transparent;
  style.blurSigma = 6;
  glass->setStyle(style);
  glass->setGeometry(40, 20, 120, 60);
  glass->show();

  const QColor dark = window.grab().pixelColor(100, 50);
  EXPECT_LT(qGray(dark.rgb()), 100) << "the black under the glass";
  const int runs = glass->backdropFilterRuns();
  glass->update();
  window.grab();
  EXPECT_EQ(glass->backdropFilterRuns(), runs) << "nothing changed behind it: no new blur";

  under->setColor(Qt::red);
  const QColor red = window.grab().pixelColor(100, 50);
  EXPECT_GT(red.red() - red.green(), 100) << "the change under the glass shows: " << red.name().toStdString();
  EXPECT_GT(glass->backdropFilterRuns(), runs);

  // Moved over a plain part of the page, it shows that part.
  glass->move(0, 0);
  glass->resize(60, 30);
  const QImage moved = window.grab();
  EXPECT_GE(qGray(moved.pixel(30, 15)), 253) << "white under the glass";
  EXPECT_GT(moved.pixelColor(100, 50).red() - moved.pixelColor(100, 50).green(), 200)
      << "no glass left there";
  style.blurSigma = 3;
  glass->setStyle(style);
  const int before = glass->backdropFilterRuns();
  window.grab();
  EXPECT_GT(glass->backdropFilterRuns(), before) << "a new blur for a new sigma";
}

// A pane over another pane shows the lower one as the screen shows it, after each change under both.
TEST(Backdrop, GlassPaneOverAnotherShowsTheLowerOneAsItWasJustDrawn) {
  test_kit::UiEnvironment env;
  TestWindow window(QSize(200, 100));
  auto* page = new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
  auto* under = new Swatch(page, QRect(70, 30, 60, 40));
  GlassPaneStyle style;
  style.fill = Qt::transparent;
  style.highlight = Qt::transparent;
  style.rim = Qt::transparent;
  style.radius = 0;
  style.blurSigma = 4;
  auto* lower = new GlassPane(page);
  lower->setStyle(style);
  lower->setGeometry(40, 20, 120, 60);
  lower->show();
  style.blurSigma = 2;
  auto* upper = new GlassPane(page);
  upper->setStyle(style);
  upper->setGeometry(80, 35, 40, 30);
  upper->show();
  const QImage first = window.grab();
  EXPECT_LT(qGray(first.pixel(100, 50)), 100) << "the black under both panes";

  under->setColor(Qt::red);
  const QImage red = window.grab();
  EXPECT_GT(red.pixelColor(100, 50).red() - red.pixelColor(100, 50).green(), 100)
      << "through both panes the change shows";
  upper->update();
  EXPECT_EQ(window.grab(), red) << "the upper pane drawn again alone shows the same";

  // Moved, the lower pane shows what lies under its new place, and so does the upper one over it.
  lower->move(30, 25);
  under->setColor(Qt::blue);
  const QColor blue = window.grab().pixelColor(100, 50);
  EXPECT_GT(blue.blue() - blue.red(), 100) << blue.name().toStdString();
}

// The stadium is cut out of the blurred backdrop: its corners show the page as it is.
TEST(Backdrop, GlassPaneCornersOutsideItsStadiumShowThePageUnblurred) {
  test_kit::UiEnvironment env;
  TestWindow window(QSize(200, 100));
  auto* page = new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
  new Fill(page, Qt::black, QRect(0, 0, 44, 100));
  auto* glass = new GlassPane(page);
  GlassPaneStyle style;
  style.fill = Qt::transparent;
  style.highlight = Qt::transparent;
  style.rim = Qt::transparent;
  glass->setStyle(style);
  glass->setGeometry(40, 20, 120, 60);
  glass->show();
  const QImage shot = window.grab();
  EXPECT_EQ(qGray(shot.pixel(45, 21)), 255) << "the top left corner, outside the stadium";
  EXPECT_EQ(qGray(shot.pixel(45, 78)), 255) << "the bottom left corner";
  EXPECT_GT(qGray(shot.pixel(45, 50)), 0) << "inside, the black edge is blurred";
  EXPECT_LT(qGray(shot.pixel(45, 50)), 255);
}

// Bands 10 px tall, moved by their pixels as a list's port scrolls, drawing only what came into view.
class Bands : public QWidget {
 public:
  Bands(QWidget* parent, QRect geometry) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(geometry);
    show();
  }
  void scrollBy(int dy) {
    top_ += dy;
    scroll(0, -dy);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    const QRect r = event->rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
      p.fillRect(r.left(), y, r.width(), 1, (y + top_) / 10 % 2 ? Qt::black : Qt::white);
  }

 private:
  int top_ = 0;
};

// A glass pane that counts its paints.
class CountedPane : public GlassPane {
 public:
  using GlassPane::GlassPane;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    GlassPane::paintEvent(event);
  }
};

// The blur reads beyond the pane: bands scrolled just below it must not leave it showing where they
// were once they rest, while a pane whose blur does not reach them is left alone.
TEST(Backdrop, GlassPaneNearPixelsMovedWithoutDrawingIsDrawnAgain) {
  test_kit::UiEnvironment env;
  TestWindow window(QSize(200, 100));
  new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
  auto* bands = new Bands(window.widget(), QRect(0, 45, 200, 55));  // below the panes
  GlassPaneStyle style;
  style.blurSigma = 6;  // it reads 18 px around it
  auto* near = new CountedPane(window.widget());
  near->setStyle(style);
  near->setGeometry(20, 10, 160, 30);
  near->show();
  auto* far = new CountedPane(window.widget());
  far->setStyle(style);
  far->setGeometry(0, 0, 16, 16);
  far->show();
  const auto shown = [&] {
    QWindow* handle = window.handle();
    return handle->screen()->grabWindow(handle->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  const auto whole = [&] { return window.grab().convertToFormat(QImage::Format_RGB32); };
  env.pump(16);
  ASSERT_EQ(shown(), whole());
  for (int step = 1; step <= 3; ++step) {
    const int nearPaints = near->paints;
    const int farPaints = far->paints;
    bands->scrollBy(4);
    GlassPane::redrawReaching(bands, bands->rect());
    QCoreApplication::processEvents();
    EXPECT_EQ(near->paints, nearPaints) << "step " << step << ": not blurred again while the moves go on";
    env.pump(2 * FrameScheduler::frameIntervalMs());
    EXPECT_GT(near->paints, nearPaints) << "step " << step;
    EXPECT_EQ(far->paints, farPaints) << "step " << step;
    EXPECT_EQ(shown(), whole()) << "step " << step;
  }
}

// While moves near a pane wait for its catch-up, the pane drawn again under a change above it keeps its
// blur, and drawn again for a change behind it blurs that change at once; the catch-up follows.
TEST(Backdrop, GlassPaneAwaitingItsCatchUpBlursAgainOnlyForAChangeBehindIt) {
  struct Case {
    const char* name;
    bool behind;  // the swatch that changes lies behind the pane, else above it
  };
  for (const Case& c : {Case{"above", false}, Case{"behind", true}}) {
    SCOPED_TRACE(c.name);
    test_kit::UiEnvironment env;
    TestWindow window(QSize(200, 100));
    new Fill(window.widget(), Qt::white, QRect(0, 0, 200, 100));
    auto* bands = new Bands(window.widget(), QRect(0, 45, 200, 55));  // below the pane
    const QRect swatchAt(90, 20, 20, 10);
    Swatch* swatch = c.behind ? new Swatch(window.widget(), swatchAt) : nullptr;
    GlassPaneStyle style;
    style.blurSigma = 6;  // it reads 18 px around it: the bands' top
    auto* pane = new CountedPane(window.widget());
    pane->setStyle(style);
    pane->setGeometry(20, 10, 160, 30);
    pane->show();
    if (!c.behind) swatch = new Swatch(window.widget(), swatchAt);
    const auto shown = [&] {
      QWindow* handle = window.handle();
      return handle->screen()->grabWindow(handle->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto whole = [&] { return window.grab().convertToFormat(QImage::Format_RGB32); };
    env.pump(16);
    ASSERT_EQ(shown(), whole());
    const int paints = pane->paints;
    const int runs = pane->backdropFilterRuns();

    bands->scrollBy(4);
    GlassPane::redrawReaching(bands, bands->rect());
    swatch->setColor(Qt::red);
    QCoreApplication::processEvents();
    EXPECT_GT(pane->paints, paints) << "drawn again where the swatch changed";
    if (c.behind) {
      EXPECT_GT(pane->backdropFilterRuns(), runs) << "what lies behind changed: blurred at once";
      const QColor seen = shown().pixelColor(swatchAt.center());
      EXPECT_GT(seen.red() - seen.green(), 60)
          << "the red behind the glass shows: " << seen.name().toStdString();
    } else {
      EXPECT_EQ(pane->backdropFilterRuns(), runs) << "nothing behind it changed: the last blur is drawn";
      EXPECT_EQ(shown().pixelColor(swatchAt.center()), QColor(Qt::red));
    }
    const int caught = pane->backdropFilterRuns();
    env.pump(2 * FrameScheduler::frameIntervalMs());
    if (!c.behind) {
      EXPECT_GT(pane->backdropFilterRuns(), caught) << "the catch-up blurs the moved bands";
    }
    EXPECT_EQ(shown(), whole()) << "caught up";
  }
}

TEST(LayerCache, RepaintsOnlyWhenItsKeySizeOrDirtinessChange) {
  QImage target(50, 50, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&target);
  LayerCache cache;
  int paints = 0;
  auto paint = [&](QPainter& q) {
    ++paints;
    q.fillRect(0, 0, 10, 10, Qt::red);
  };
  cache.draw(p, {0, 0}, QSize(20, 20), 1, 7, paint);
  cache.draw(p, {5, 5}, QSize(20, 20), 1, 7, paint);
  EXPECT_EQ(paints, 1);
  cache.draw(p, {0, 0}, QSize(20, 20), 1, 8, paint);
  cache.draw(p, {0, 0}, QSize(30, 20), 1, 8, paint);
  cache.draw(p, {0, 0}, QSize(30, 20), 2, 8, paint);
  cache.markDirty();
  cache.draw(p, {0, 0}, QSize(30, 20), 2, 8, paint);
  EXPECT_EQ(paints, 5);
  EXPECT_EQ(cache.image().size(), QSize(60, 40)) << "device pixels";
  p.end();
  EXPECT_EQ(target.pixelColor(7, 7), QColor(Qt::red));
}

// A kept line must draw the very pixels drawText draws for the same text and box, whatever the
// alignment, font, fraction of a pixel or room.
TEST(TextLine, DrawsWhatDrawTextDraws) {
  test_kit::UiEnvironment env;
  QFont plain;
  plain.setPixelSize(13);
  QFont spaced = plain;
  spaced.setPixelSize(11);
  spaced.setWeight(QFont::DemiBold);
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  QFont bold = plain;
  bold.setWeight(QFont::Bold);
  struct Case {
    QString text;
    QFont font;
    QRectF box;
    int flags;
    std::optional<double> room;
  };
  const int left = Qt::AlignLeft | Qt::AlignVCenter;
  const int right = Qt::AlignRight | Qt::AlignVCenter;
  const int centre = Qt::AlignCenter;
  const QList<Case> cases = {
      {"Spacing", plain, QRectF(4.5, 0.5, 80, 29), left, {}},
      {"NOTES \u2191", spaced, QRectF(11, 0, 120, 34), left, {}},
      {"\u20ac 1,234.50", bold, QRectF(20.25, 0, 71.5, 34), right, {}},
      {"List", plain, QRectF(0.5, 0.5, 99, 29), centre, {}},
      {"ends in spaces  ", plain, QRectF(2, 3, 150, 20), right, {}},
      {"Zo\u00eb na\u00efve \ufb01ne", plain, QRectF(3.3, 1.7, 140, 24), left, {}},
      {"tab\tand\nbreak", plain, QRectF(0, 0, 150, 30), left | Qt::TextSingleLine, {}},
      {"A title far too long for its column", plain, QRectF(8, 0, 90, 30), left, 60.0},
      {"clipped by a narrow box", plain, QRectF(5, 2, 40, 8), centre, {}},
      {"\u0645\u0631\u062d\u0628\u0627 world", plain, QRectF(1, 1, 150, 28), right, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QImage want(160, 40, QImage::Format_ARGB32_Premultiplied);
    want.fill(Qt::white);
    QImage got = want;
    TextLine line;
    line.set(c.text, c.font, c.room);
    const QString shown = c.room ? QFontMetricsF(c.font).elidedText(c.text, Qt::ElideRight, *c.room) : c.text;
    EXPECT_EQ(line.text(), shown);
    EXPECT_DOUBLE_EQ(line.width(), QFontMetricsF(c.font).horizontalAdvance(shown));
    {
      QPainter p(&want);
      p.setRenderHint(QPainter::Antialiasing);
      p.setFont(c.font);
      p.setPen(QColor(20, 40, 200, 220));
      p.drawText(c.box, c.flags, shown);
    }
    {
      QPainter p(&got);
      p.setRenderHint(QPainter::Antialiasing);
      p.setFont(c.font);
      p.setPen(QColor(20, 40, 200, 220));
      line.draw(p, c.box, c.flags);
    }
    EXPECT_NE(want, QImage(want.size(), want.format()));
    EXPECT_TRUE(got == want);
  }
}

TEST(TextLine, ShapesAgainOnlyWhenTextFontOrRoomChange) {
  test_kit::UiEnvironment env;
  QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QFont font;
  font.setPixelSize(13);
  TextLine line;
  const auto drawWith = [&](const QString& text, const QFont& f, std::optional<double> room) {
    line.set(text, f, room);
    p.setFont(f);
    line.draw(p, QRectF(0, 0, 100, 30), Qt::AlignLeft | Qt::AlignVCenter);
  };
  drawWith("Spacing", font, {});
  drawWith("Spacing", font, {});
  EXPECT_EQ(line.shapeCount(), 1);
  drawWith("List", font, {});
  EXPECT_EQ(line.shapeCount(), 2);
  QFont bigger = font;
  bigger.setPixelSize(15);
  drawWith("List", bigger, {});
  EXPECT_EQ(line.shapeCount(), 3);
  drawWith("List", bigger, 22.0);
  EXPECT_EQ(line.text(), QFontMetricsF(bigger).elidedText("List", Qt::ElideRight, 22));
  EXPECT_NE(line.text(), "List");
  EXPECT_EQ(line.shapeCount(), 4);
  drawWith("List", bigger, 22.0);
  EXPECT_EQ(line.shapeCount(), 4);
  // More room that cuts the text the same way keeps the shaped line.
  drawWith("List", bigger, 23.0);
  EXPECT_EQ(line.shapeCount(), 4);
}

}  // namespace
}  // namespace ui
