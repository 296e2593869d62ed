// Opening a note whose one line is 200,000 characters with no break opportunity, and a deck whose
// card's front is such a line, each up to its first painted frame, against the same opening with
// 200,000 characters of ordinary words in that line, measured alternately in the same run; a note also
// against 200,000 characters of words in lines of 80, which Qt lays out a few lines at a time; and the
// body of such a note's home tile against one of words. Prints the times and their ratios.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPainter>
#include <functional>

#include "bridge/qen.h"
#include "repo_bench_kit.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/note/note_screen.h"
#include "screens/note/note_tile_preview_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using repo_bench_kit::filler;

constexpr int kLength = 200'000;

QString unbrokenLine() { return ui::test_kit::unbrokenText(kLength); }

const QString kLineNote = QStringLiteral("1700000000000051");
const QString kWordsNote = QStringLiteral("1700000000000052");
const QString kLineDeck = QStringLiteral("1700000000000053");
const QString kWordsDeck = QStringLiteral("1700000000000054");
const QString kLinesNote = QStringLiteral("1700000000000055");

// Lines of 79 characters of words and a line break, up to the length.
QString wordLines() {
  QString text;
  while (text.size() < kLength) text += filler(79) + u'\n';
  return text.left(kLength);
}

void makeNote(const QString& id, const QString& text) {
  qen::createDoc(id, QStringLiteral("note"), repo::nowMs());
  qen::noteSetText(id, text, repo::nowMs());
}

void makeDeck(const QString& id, const QString& front) {
  qen::createDoc(id, QStringLiteral("flashcards"), repo::nowMs());
  const QString card = QString::number(1'700'000'000'000'001LL);
  qen::cardAdd(id, card, front, QStringLiteral("Answer"), repo::nowMs());
  qen::cardSetOrder(id, card, 1024, repo::nowMs());
}

struct Workspace {
  repo_bench_kit::Workspace workspace;
  std::optional<ui::test_kit::UiEnvironment> ui;
  QImage frame{1000, 800, QImage::Format_ARGB32_Premultiplied};

  Workspace() {
    workspace.start();
    makeNote(kLineNote, unbrokenLine());
    makeNote(kWordsNote, filler(kLength));
    makeNote(kLinesNote, wordLines());
    makeDeck(kLineDeck, unbrokenLine());
    makeDeck(kWordsDeck, filler(kLength));
    ui.emplace();
  }
  // The milliseconds from making the screen to its first painted frame; the window is closed after.
  template <typename Screen>
  double open(const QString& id) {
    QElapsedTimer timer;
    timer.start();
    auto* screen = new Screen(id);
    auto window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), screen);
    while (!screen->isLoaded()) ui->pump(16);
    QPainter p(&frame);
    window->widget()->render(&p);
    p.end();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    window.reset();
    ui->pump(16);
    return ms;
  }
};

// Each round opens the long line and then the reference, so that both see the same machine.
template <typename Screen>
void measure(benchmark::State& state, const QString& line, const QString& reference,
             const std::string& name = "words") {
  Workspace workspace;
  double lineMs = 0, referenceMs = 0;
  for (auto _ : state) {
    lineMs += workspace.open<Screen>(line);
    referenceMs += workspace.open<Screen>(reference);
  }
  const double rounds = std::max<double>(1, double(state.iterations()));
  state.counters["line_ms"] = lineMs / rounds;
  state.counters[name + "_ms"] = referenceMs / rounds;
  state.counters["line_to_" + name] = referenceMs > 0 ? lineMs / referenceMs : 0;
}

void BM_OpenNoteWithA200000CharacterLine(benchmark::State& state) {
  measure<NoteScreen>(state, kLineNote, kWordsNote);
}
BENCHMARK(BM_OpenNoteWithA200000CharacterLine)->Unit(benchmark::kMillisecond)->Iterations(5);

// The long line against the same length in lines of words.
void BM_OpenNoteWithA200000CharacterLineToLinesOfWords(benchmark::State& state) {
  measure<NoteScreen>(state, kLineNote, kLinesNote, "lines");
}
BENCHMARK(BM_OpenNoteWithA200000CharacterLineToLinesOfWords)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenDeckWithA200000CharacterFront(benchmark::State& state) {
  measure<FlashcardsScreen>(state, kLineDeck, kWordsDeck);
}
BENCHMARK(BM_OpenDeckWithA200000CharacterFront)->Unit(benchmark::kMillisecond)->Iterations(5);

// The body of a home tile of such a note, laid out as a rebuilt grid does, against one of words.
void BM_TileOfANoteWithA200000CharacterLine(benchmark::State& state) {
  const QString line = unbrokenLine();
  const QString words = filler(kLength);
  const TileTextStyle style{13, 1.4, Qt::black};
  double lineMs = 0, wordsMs = 0;
  size_t pieces = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    pieces += note_tile_preview::layout(line, {}, style, 180, 160).size();
    lineMs += double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    pieces += note_tile_preview::layout(words, {}, style, 180, 160).size();
    wordsMs += double(timer.nsecsElapsed()) / 1e6;
  }
  benchmark::DoNotOptimize(pieces);
  const double rounds = std::max<double>(1, double(state.iterations()));
  state.counters["line_ms"] = lineMs / rounds;
  state.counters["words_ms"] = wordsMs / rounds;
  state.counters["line_to_words"] = wordsMs > 0 ? lineMs / wordsMs : 0;
}
BENCHMARK(BM_TileOfANoteWithA200000CharacterLine)->Unit(benchmark::kMillisecond);

}  // namespace
