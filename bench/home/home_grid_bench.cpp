// The home tile grid at 1280 x 800 with 100 mixed tiles (notes, task lists
// with 20 lines, decks, sketchpads with strokes, folders with children) in
// the plain light theme and the frosted Glassy Sea theme: a frame whose tiles
// are all new, the paint of a still frame, and one frame of a 60-frame scroll
// (the scroll step, the tiles built and dropped, and the paint of the window).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include "reorderable_grid/reorderable_grid_view.h"
#include "screens/home/tile_grid.h"
#include "theme/app_theme.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/theme.h"

namespace {

QString filler(int words, int seed) {
  // The pool has 15 words and the step is 7, which share no factor, so 15 different words pass
  // before one repeats. The seed only shifts the starting word.
  static const QStringList pool = {"meeting", "notes", "about",  "the",  "garden", "plan",  "and",  "its",
                                   "budget",  "for",   "spring", "with", "seeds",  "tools", "water"};
  QString out;
  for (int i = 0; i < words; ++i) {
    if (i) out += (i % 9 == 0) ? u'\n' : u' ';
    out += pool[(seed + i * 7) % pool.size()];
  }
  return out;
}

QString stroke(int n) {
  QString points;
  for (int i = 0; i < 40; ++i)
    points += QStringLiteral("[%1.5,%2.5,0.5],").arg(40 + (n * 13 + i * 9) % 800).arg(60 + i * 12);
  // Drops the comma after the last point, which would make the JSON invalid.
  points.chop(1);
  return QStringLiteral(R"({"c":"#1e2a3b","w":2.5,"t":"pen","p":[%1]})").arg(points);
}

DocPreview mixed(int i, int depth = 2) {
  DocPreview p;
  static const char* kinds[] = {"note", "tasklist", "flashcards", "sketchpad", "folder"};
  // The kind follows i modulo 5, so 100 tiles hold 20 of each.
  const QString kind = kinds[i % 5];
  p.summary = {QString::number(1000 + i), kind, QStringLiteral("Tile %1 %2").arg(i).arg(kind)};
  // A higher i is one millisecond older, so tile 0 is the newest; at 1e12 a double still holds
  // such steps exactly.
  p.updatedMs = 1e12 - i;
  p.favorite = i % 11 == 0;
  // Every seventh tile is coloured, odd ones light and even ones dark: 7 gets #CFE2F0 and 14 gets
  // #23344A.
  if (i % 7 == 0) p.color = i % 2 ? QStringLiteral("#CFE2F0") : QStringLiteral("#23344A");
  if (kind == u"note") p.note = filler(120, i);
  if (kind == u"tasklist") {
    for (int t = 0; t < 20; ++t) {
      TaskLine line;
      line.text = filler(5, i + t);
      line.done = t % 4 == 3;
      line.sub = t % 5 == 2;
      line.count = (t % 5 == 1) ? 1 : 0;
      p.tasks.append(line);
    }
    // Matches the lines above: t % 4 == 3 marks 5 of 20 as done, which leaves 15 open.
    p.badge = 15;
  }
  if (kind == u"flashcards") {
    for (int c = 0; c < 20; ++c) p.cards.append(filler(4, i + c));
    p.badge = 20;
  }
  if (kind == u"sketchpad") {
    QStringList strokes;
    for (int s = 0; s < 30; ++s) strokes.append(stroke(i * 31 + s));
    p.strokes = strokes;
  }
  if (kind == u"folder" && depth > 0) {
    // A folder has i % 5 == 4, so its children i + 1 to i + 4 are one note, one task list, one
    // deck and one sketchpad. Folder 4 holds 5, 6, 7 and 8.
    for (int c = 0; c < 4; ++c) p.childPreviews.append(mixed(i + c + 1, depth - 1));
    p.badge = 4;
  }
  return p;
}

struct Grid {
  // Members are built in this order and destroyed in reverse, so the environment outlives the
  // window.
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(1280, 800)};
  TileGrid* grid = nullptr;

  explicit Grid(AppThemeKey key) {
    // Provided before the grid is created under the same widget, so the theme is in place when the
    // grid is built.
    ui::Theme::provide(window.widget(), AppTheme::data(key));
    grid = new TileGrid(key, {}, window.widget());
    QList<DocPreview> tiles;
    for (int i = 0; i < 100; ++i) tiles.append(mixed(i));
    grid->setTileExtent(339);
    grid->setGeometry(0, 0, 1280, 800);
    grid->setTiles(tiles);
    grid->show();
    env.pump(16);
    // Lets the first build finish before the caller starts timing; otherwise it would count
    // towards the first frames.
    env.settle();
  }
};

void paintStill(benchmark::State& state, AppThemeKey key) {
  Grid g(key);
  // One image serves all frames, so allocating it is not part of the measurement.
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&frame);
    // Nothing changes between frames and no time is pumped, so the loop measures painting alone.
    g.window.widget()->render(&p);
  }
}

// A frame whose tiles are all new: every visible tile built and its picture made.
void coldFrames(benchmark::State& state, AppThemeKey key) {
  Grid g(key);
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  QList<DocPreview> tiles;
  // The list is made once outside the loop: building the previews is not timed, handing them to
  // the grid is.
  for (int i = 0; i < 100; ++i) tiles.append(mixed(i));
  for (auto _ : state) {
    g.grid->setTiles(tiles);
    g.env.pump(16);
    QPainter p(&frame);
    g.window.widget()->render(&p);
  }
}

void scrollFrames(benchmark::State& state, AppThemeKey key) {
  Grid g(key);
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  ui::ScrollView* scroll = g.grid->grid()->scrollView();
  int step = 0;
  double direction = 1;
  for (auto _ : state) {
    // 60 frames one way at 24 px a frame, then 60 back.
    if (++step % 60 == 0) direction = -direction;
    // The direction flips before the jump in step 60, so 59 steps go down to 1416 px and 60 come
    // back. The last would land at -24, which the lower bound turns into 0.
    scroll->jumpTo(std::max(0.0, scroll->pixels() + 24 * direction));
    g.env.pump(16);
    QPainter p(&frame);
    g.window.widget()->render(&p);
  }
  // Read after the loop, so it shows the final position only. After 120 frames that is 24 px, as
  // step 120 has turned downwards again.
  state.counters["scrolled_to_px"] = scroll->pixels();
}

void BM_HomeGridStillPlain(benchmark::State& s) { paintStill(s, AppThemeKey::standardLight); }
void BM_HomeGridStillFrosted(benchmark::State& s) { paintStill(s, AppThemeKey::lucid); }
void BM_HomeGridScrollFramePlain(benchmark::State& s) { scrollFrames(s, AppThemeKey::standardLight); }
void BM_HomeGridScrollFrameFrosted(benchmark::State& s) { scrollFrames(s, AppThemeKey::lucid); }
void BM_HomeGridColdFramePlain(benchmark::State& s) { coldFrames(s, AppThemeKey::standardLight); }
void BM_HomeGridColdFrameFrosted(benchmark::State& s) { coldFrames(s, AppThemeKey::lucid); }
BENCHMARK(BM_HomeGridColdFramePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeGridColdFrameFrosted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeGridStillPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HomeGridStillFrosted)->Unit(benchmark::kMillisecond);
// The fixed 120 covers one way down and back; a count chosen by the library could stop anywhere
// and weigh the two directions unevenly.
BENCHMARK(BM_HomeGridScrollFramePlain)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_HomeGridScrollFrameFrosted)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace
