// A keystroke in a 200 KB note with 50 inline images drawn over its lines up
// to its painted frame (the posted events run, then the window's pending
// update paints what the keystroke made dirty into the backing store, as the
// event loop does), with the 95th percentile and the painted area as
// counters; the body scrolled by a line (as a typed wrap scrolls it) beside a
// keystroke; opening that note up to its first painted frame; and painting the
// tile bodies of 100 notes with text, pictures and chips.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <algorithm>

#include <valgrind/callgrind.h>

#include "bridge/qen.h"
#include "keystroke_to_frame.h"
#include "platform/media_store_io.h"
#include "repo_bench_kit.h"
#include "screens/note/note_items.h"
#include "screens/note/note_screen.h"
#include "screens/note/note_tile_preview_view.h"
#include "sketch_model/page_image_cache.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using repo_bench_kit::filler;
using repo_bench_kit::runNow;

const QString kNote = QStringLiteral("1700000000000042");

// 200 KB of text in lines of about 80 characters, and 50 images of 4 blank lines each, every 40 lines,
// their pictures in the media store.
void makeBigNote() {
  QString text;
  const QString line = filler(79);
  for (int k = 0; text.size() < 200 * 1024; ++k)
    text += (k % 40 < 4 && k < 50 * 40 ? QString() : line) + u'\n';
  QImage picture(320, 240, QImage::Format_RGB32);
  picture.fill(QColor(90, 140, 200));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  // The store of an earlier workspace is gone with it.
  MediaStore::reset();
  SketchImageCache::reset();
  for (int k = 0; k < 50; ++k) runNow(MediaStore::put(QStringLiteral("img-%1").arg(k), png));
  qen::createDoc(kNote, QStringLiteral("note"), repo::nowMs());
  qen::noteSetText(kNote, text, repo::nowMs());
  QString images = QStringLiteral("[");
  for (int k = 0; k < 50; ++k) {
    if (k) images += u',';
    images += QStringLiteral(R"({"id":"img-%1","line":%2,"lines":4,"ar":0.75})").arg(k).arg(k * 40);
  }
  images += u']';
  qen::noteSetProp(kNote, QStringLiteral("images"), images, repo::nowMs());
}

struct OpenNote {
  repo_bench_kit::Workspace workspace;
  // Frames on a manual clock, installed once the repository has started.
  std::optional<ui::test_kit::UiEnvironment> ui;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  NoteScreen* screen = nullptr;
  QImage frame{1000, 800, QImage::Format_ARGB32_Premultiplied};

  OpenNote() {
    workspace.start();
    makeBigNote();
    ui.emplace();
  }
  void open() {
    window.reset();
    screen = new NoteScreen(kNote);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), screen);
    while (!screen->isLoaded()) ui->pump(16);
    paint();
  }
  void paint() {
    QPainter p(&frame);
    window->widget()->render(&p);
  }
  // Pumps frames until every image frame on screen has its picture.
  int drawnImages() {
    for (int round = 0; round < 200; ++round) {
      int waiting = 0, drawn = 0;
      for (const NoteImage& image : screen->lines().images) {
        NoteImageFrame* f = screen->items().imageFrame(image.id);
        if (!f || !f->isVisible() || !f->geometry().intersects(f->parentWidget()->rect())) continue;
        if (f->hasPicture())
          ++drawn;
        else
          ++waiting;
      }
      if (!waiting && drawn) return drawn;
      paint();
      ui->pump(16);
      // Pictures are read and decoded off the UI thread.
      QThread::msleep(10);
      QCoreApplication::processEvents();
    }
    return 0;
  }
};

// Adds up the area of every paint event while it lives.
class PaintedArea : public QObject {
 public:
  PaintedArea() { qApp->installEventFilter(this); }
  ~PaintedArea() override { qApp->removeEventFilter(this); }
  qint64 pixels = 0;
  int events = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++events;
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
        pixels += qint64(r.width()) * r.height();
    }
    return false;
  }
};

void BM_KeystrokeToPaintedFrame(benchmark::State& state) {
  OpenNote note;
  note.open();
  QTextEdit* field = note.screen->bodyEditor()->field();
  field->setFocus();
  QTextCursor cursor = field->textCursor();
  // In the middle of the note, on a line of text between two images.
  const int offset = NoteLines::lineStartOffset(note.screen->controller().text(), 1290) + 10;
  cursor.setPosition(offset);
  field->setTextCursor(cursor);
  // The line in the middle of the view, as where one clicks to type, not under the header.
  if (const std::optional<double> top = note.screen->editorHandle()->topOfOffset(offset))
    field->verticalScrollBar()->setValue(int(*top - field->viewport()->height() / 2.0));
  note.ui->pump(16);
  const int drawn = note.drawnImages();
  // Whatever the opening left dirty is painted before the first keystroke.
  QCoreApplication::sendPostedEvents();
  std::vector<double> ms;
  PaintedArea painted;
  for (auto _ : state) ms.push_back(keystrokeToFrameMs(field));
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms.empty() ? 0 : ms[size_t(double(ms.size() - 1) * 0.95)];
  state.counters["text_kb"] = double(note.screen->controller().text().size()) / 1024;
  state.counters["images"] = double(note.screen->lines().images.size());
  state.counters["pictures_drawn"] = drawn;
  if (painted.pixels == 0) state.SkipWithError("the keystrokes painted nothing");
  const double n = std::max<double>(1, double(ms.size()));
  state.counters["painted_kpx"] = double(painted.pixels) / n / 1000;
  state.counters["paint_events"] = painted.events / n;
}
BENCHMARK(BM_KeystrokeToPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// The body scrolled by a line, as a letter whose line wraps at the bottom of the view scrolls it, up to its
// painted frame, down and back up in turn with a letter typed within a line between them; their medians,
// the area each painted (the glass's captures of what lies behind it included) and the ratio.
// Only the scrolls are counted when callgrind runs the benchmark with --instr-atstart=no.
void BM_LineScrollOfTheBodyToPaintedFrame(benchmark::State& state) {
  OpenNote note;
  note.open();
  QTextEdit* field = note.screen->bodyEditor()->field();
  field->setFocus();
  QTextCursor cursor = field->textCursor();
  const int offset = NoteLines::lineStartOffset(note.screen->controller().text(), 1290) + 10;
  cursor.setPosition(offset);
  field->setTextCursor(cursor);
  QScrollBar* bar = field->verticalScrollBar();
  if (const std::optional<double> top = note.screen->editorHandle()->topOfOffset(offset))
    bar->setValue(int(*top - field->viewport()->height() / 2.0));
  note.ui->pump(16);
  note.drawnImages();
  QCoreApplication::sendPostedEvents();
  const int step = int(std::lround(15 * 1.4));
  std::vector<double> scrollMs, letterMs;
  qint64 scrollPixels = 0, letterPixels = 0;
  // The glass catches up on the frames after a scroll.
  const auto settle = [&] {
    for (int k = 0; k < 4; ++k) note.ui->pump(16);
    QCoreApplication::sendPostedEvents();
  };
  const auto scroll = [&](int by) {
    PaintedArea painted;
    QElapsedTimer timer;
    timer.start();
    CALLGRIND_START_INSTRUMENTATION;
    bar->setValue(bar->value() + by);
    QCoreApplication::sendPostedEvents();
    CALLGRIND_STOP_INSTRUMENTATION;
    scrollMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    scrollPixels += painted.pixels;
    settle();
  };
  // Down a line and back, so that the caret stays in view for the letter.
  for (auto _ : state) {
    scroll(step);
    PaintedArea painted;
    letterMs.push_back(keystrokeToFrameMs(field));
    letterPixels += painted.pixels;
    settle();
    scroll(-step);
  }
  const auto median = [](std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
  };
  state.counters["scroll_ms"] = median(scrollMs);
  state.counters["letter_ms"] = median(letterMs);
  state.counters["scroll_to_letter"] = median(letterMs) > 0 ? median(scrollMs) / median(letterMs) : 0;
  state.counters["scroll_kpx"] = double(scrollPixels) / std::max<double>(1, double(scrollMs.size())) / 1000;
  state.counters["letter_kpx"] = double(letterPixels) / std::max<double>(1, double(letterMs.size())) / 1000;
  state.counters["window_kpx"] =
      double(note.window->widget()->width()) * note.window->widget()->height() / 1000;
}
BENCHMARK(BM_LineScrollOfTheBodyToPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_OpenBigNote(benchmark::State& state) {
  OpenNote note;
  for (auto _ : state) note.open();
}
BENCHMARK(BM_OpenBigNote)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TilePreviewsOf100Notes(benchmark::State& state) {
  ui::test_kit::UiEnvironment env;
  QList<NoteTileAtt> atts;
  for (int k = 0; k < 3; ++k) {
    NoteTileAtt image;
    image.line = 1 + 3 * k;
    image.lines = 2;
    image.id = QStringLiteral("img-t%1").arg(k);
    image.wrap = k == 1;
    atts.append(image);
    NoteTileAtt chip;
    chip.line = 2 + 3 * k;
    chip.kind = QStringLiteral("rec");
    chip.title = QStringLiteral("Memo %1").arg(k);
    chip.dur = 65000;
    atts.append(chip);
  }
  QString text;
  for (int k = 0; k < 12; ++k) text += filler(60 + k) + u'\n';
  std::vector<std::unique_ptr<NoteTilePreview>> tiles;
  for (int k = 0; k < 100; ++k) {
    NoteTilePreviewConfig c;
    c.docId = QStringLiteral("n%1").arg(k);
    c.text = text;
    c.atts = atts;
    tiles.push_back(std::make_unique<NoteTilePreview>(c));
    tiles.back()->resize(180, 160);
  }
  QImage frame(180, 160, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    for (auto& tile : tiles) {
      // A fresh layout and paint of each tile, as a rebuilt home grid does.
      tile->resize(180, 159 + int(state.iterations() % 2));
      QCoreApplication::sendPostedEvents(tile.get());
      QPainter p(&frame);
      tile->render(&p);
    }
  }
  state.counters["tiles"] = 100;
}
BENCHMARK(BM_TilePreviewsOf100Notes)->Unit(benchmark::kMillisecond);

}  // namespace
