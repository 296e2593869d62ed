// Blur of a 2560 x 1600 image at sigma 33; one frame of a 1280 x 800 window
// whose 200-row list scrolls under a blurred glass bar; one frame of the kit's
// surfaces (frosted backdrop and tiles, two glass bars, a toast) while the
// chrome fades; the frost render of a 2560 x 1600 wallpaper as the worker
// runs it, and the UI thread's share of showing a finished frost.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPaintEvent>
#include <QPainter>
#include <QThreadPool>

#include "gallery.h"
#include "kit/backdrop.h"
#include "ui/blur.h"
#include "ui/glass_pane.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

QImage scene(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(30, 90, 200));
  g.setColorAt(1, QColor(250, 180, 60));
  p.fillRect(image.rect(), g);
  for (int i = 0; i < 60; ++i)
    p.fillRect((i * 97) % w, (i * 53) % h, 120, 80, QColor::fromHsv(i * 37 % 360, 200, 220));
  return image;
}

void BM_Blur2560x1600Sigma33(benchmark::State& state) {
  const QImage source = scene(2560, 1600);
  for (auto _ : state) {
    QImage image = source.copy();
    blur::gaussianBlur(image, 33);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_Blur2560x1600Sigma33)->Unit(benchmark::kMillisecond);

class Rows : public QWidget {
 public:
  Rows() { resize(1280, 200 * 48); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    for (int i = std::max(0, e->rect().top() / 48); i <= std::min(199, e->rect().bottom() / 48); ++i) {
      const QRect row(0, i * 48, width(), 48);
      p.fillRect(row, i % 2 ? QColor(248, 249, 251) : QColor(236, 238, 242));
      p.fillRect(QRect(16, row.top() + 10, 28, 28), QColor::fromHsv(i * 23 % 360, 90, 235));
      p.drawText(row.adjusted(60, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Row %1").arg(i + 1));
    }
  }
};

void BM_ScrollingListUnderGlassBarFrame(benchmark::State& state) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(1280, 800));
  auto* list = new ui::ScrollView(ui::ScrollAxis::Vertical, window.widget());
  list->setGeometry(0, 0, 1280, 800);
  list->setContent(new Rows);
  list->show();
  if (state.range(0)) {
    auto* bar = new ui::GlassPane(window.widget());
    bar->setGeometry(16, 12, 1248, 64);
    bar->show();
  }
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  double offset = 0;
  for (auto _ : state) {
    offset = offset > 8000 ? 0 : offset + 13;
    list->jumpTo(offset);
    QPainter p(&frame);
    window.widget()->render(&p);
  }
}
// Argument 1 with the glass bar, 0 the list alone (what the glass adds).
BENCHMARK(BM_ScrollingListUnderGlassBarFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

QString wallpaperOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Lets the frosts that painting asks for come in.
void awaitFrosts(ui::test_kit::UiEnvironment& env, ui::test_kit::TestWindow& window) {
  for (int i = 0; i < 8; ++i) {
    window.grab();
    env.pump(300);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

void BM_SurfacesFrameWithFadingChrome(benchmark::State& state) {
  ui::test_kit::UiEnvironment env;
  BackdropFrost::resetForTests();
  ui::test_kit::TestWindow window(QSize(1280, 800));
  Observable<bool> hidden(false);
  gallery::buildSurfaces(window.widget(), AppThemeKey::lucid, &hidden);
  awaitFrosts(env, window);
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    // 10 frames of fading out, 10 of fading in, over and over.
    if (step++ % 10 == 0) hidden.set(!hidden.value());
    env.pump(16);
    QPainter p(&frame);
    window.widget()->render(&p);
  }
}
BENCHMARK(BM_SurfacesFrameWithFadingChrome)->Unit(benchmark::kMillisecond);

void BM_FrostRender2560x1600Wallpaper(benchmark::State& state) {
  const QString wallpaper = wallpaperOf(scene(2560, 1600).convertToFormat(QImage::Format_RGB32));
  for (auto _ : state) {
    QImage frost = BackdropFrost::_render(AppThemeKey::lucid, QSizeF(1280, 800), wallpaper, 2, 22);
    benchmark::DoNotOptimize(frost.constBits());
  }
}
BENCHMARK(BM_FrostRender2560x1600Wallpaper)->Unit(benchmark::kMillisecond);

// The UI thread's part once the worker is done: the frost stored, the
// revision bumped, and a full-window frosted page painted from it.
void BM_FrostShownOnTheUiThread(benchmark::State& state) {
  ui::test_kit::UiEnvironment env;
  BackdropFrost::resetForTests();
  const QImage frost = BackdropFrost::_render(AppThemeKey::lucid, QSizeF(1280, 800), {}, 2, 22);
  std::function<void(QImage)> deliver;
  BackdropFrost::worker = [&](std::function<QImage()>, std::function<void(QImage)> done) { deliver = done; };
  ui::test_kit::TestWindow window(QSize(1280, 800));
  auto* page = new FrostedBackdrop(AppThemeKey::lucid, 22, window.widget());
  page->setGeometry(0, 0, 1280, 800);
  page->show();
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    BackdropFrost::resetForTests();
    BackdropFrost::worker = [&](std::function<QImage()>, std::function<void(QImage)> done) {
      deliver = done;
    };
    BackdropFrost::lookup(AppThemeKey::lucid, QSizeF(1280, 800), page->devicePixelRatioF(), 22);
    env.clock().advance(250);
    state.ResumeTiming();
    deliver(frost);
    QPainter p(&frame);
    page->render(&p);
  }
  if (!page->drewFrost()) state.SkipWithError("the page did not draw the frost");
}
BENCHMARK(BM_FrostShownOnTheUiThread)->Unit(benchmark::kMillisecond);

}  // namespace
