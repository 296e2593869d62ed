// Opening a note whose one line is 200,000 characters with no break opportunity, and a deck whose
// card's front is such a line, each up to its first painted frame, against the same opening with
// 200,000 characters of ordinary words in that line, measured alternately in the same run; a note also
// against 200,000 characters of words in lines of 80, which Qt lays out a few lines at a time; and the
// body of such a note's home tile against one of words; in the opened note, Ctrl+End and then a letter
// typed there, each up to its painted frame, against the same in the note of lines of words (and Ctrl+End
// in a note of paragraphs of words, whose lines are as full as the long line's); and a review
// showing such a card against one showing a front of words and one showing an ordinary question. Prints
// the times and their ratios.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <vector>

#include <valgrind/callgrind.h>

#include "bridge/qen.h"
#include "editor/text_editor.h"
#include "keystroke_to_frame.h"
#include "repo_bench_kit.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/cards/play_screen.h"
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
// The lines of words and a last line of 77 characters of words, about as long as the long line's own last.
const QString kFullLineNote = QStringLiteral("1700000000000056");
// Paragraphs of words that wrap into lines as wide as the view, as the long line's are.
const QString kParagraphsNote = QStringLiteral("1700000000000057");

// Lines of 79 characters of words and a line break, up to the length.
QString wordLines() {
  QString text;
  while (text.size() < kLength) text += filler(79) + u'\n';
  return text.left(kLength);
}

// Paragraphs of 599 characters of words and a line break, up to the length.
QString wordParagraphs() {
  QString text;
  while (text.size() < kLength) text += filler(599) + u'\n';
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
    makeNote(kFullLineNote, wordLines() + filler(77));
    makeNote(kParagraphsNote, wordParagraphs());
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

// The milliseconds of a key's events sent to the field up to its painted frame.
double keyToFrameMs(QWidget* window, QWidget* field, int key, Qt::KeyboardModifiers modifiers,
                    QImage& frame) {
  QElapsedTimer timer;
  timer.start();
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(field, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(field, &release);
  QCoreApplication::sendPostedEvents();
  QPainter p(&frame);
  window->render(&p);
  p.end();
  return double(timer.nsecsElapsed()) / 1e6;
}

// A note opened in a window and laid out as far as its slices go, its body holding the keys.
struct LaidOutNote {
  std::unique_ptr<ui::test_kit::TestWindow> window;
  QTextEdit* field = nullptr;
};
LaidOutNote openLaidOut(Workspace& workspace, const QString& id) {
  auto* screen = new NoteScreen(id);
  auto window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), screen);
  while (!screen->isLoaded()) workspace.ui->pump(16);
  for (int k = 0; k < 200; ++k) workspace.ui->pump(16);
  QTextEdit* field = screen->bodyEditor()->field();
  field->setFocus();
  workspace.ui->pump(16);
  return {std::move(window), field};
}

// In a note opened and laid out as far as its slices go, Ctrl+End and then a letter typed at the end.
struct EndAndType {
  double endMs = 0;
  double typeMs = 0;
};
EndAndType endAndType(Workspace& workspace, const QString& id) {
  auto [window, field] = openLaidOut(workspace, id);
  EndAndType result;
  result.endMs = keyToFrameMs(window->widget(), field, Qt::Key_End, Qt::ControlModifier, workspace.frame);
  // The frames after it run and paint (a scroll that keeps room under the caret), so that the letter's
  // frame paints only what the letter changed.
  workspace.ui->pump(16);
  QCoreApplication::sendPostedEvents();
  result.typeMs = keystrokeToFrameMs(field);
  window.reset();
  workspace.ui->pump(16);
  return result;
}

void BM_EndAndTypeInANoteWithA200000CharacterLine(benchmark::State& state) {
  Workspace workspace;
  EndAndType line, lines, paragraphs;
  for (auto _ : state) {
    const EndAndType l = endAndType(workspace, kLineNote);
    const EndAndType r = endAndType(workspace, kLinesNote);
    const EndAndType p = endAndType(workspace, kParagraphsNote);
    line.endMs += l.endMs;
    line.typeMs += l.typeMs;
    lines.endMs += r.endMs;
    lines.typeMs += r.typeMs;
    paragraphs.endMs += p.endMs;
  }
  const double rounds = std::max<double>(1, double(state.iterations()));
  state.counters["end_line_ms"] = line.endMs / rounds;
  state.counters["end_lines_ms"] = lines.endMs / rounds;
  state.counters["end_line_to_lines"] = lines.endMs > 0 ? line.endMs / lines.endMs : 0;
  // Against paragraphs whose lines are as full as the long line's: the same glyphs to draw.
  state.counters["end_paragraphs_ms"] = paragraphs.endMs / rounds;
  state.counters["end_line_to_paragraphs"] = paragraphs.endMs > 0 ? line.endMs / paragraphs.endMs : 0;
  state.counters["type_line_ms"] = line.typeMs / rounds;
  state.counters["type_lines_ms"] = lines.typeMs / rounds;
  state.counters["type_line_to_lines"] = lines.typeMs > 0 ? line.typeMs / lines.typeMs : 0;
}
BENCHMARK(BM_EndAndTypeInANoteWithA200000CharacterLine)->Unit(benchmark::kMillisecond)->Iterations(3);

// A note open in its own window, laid out as far as its slices go, its caret sent to the end by Ctrl+End.
struct EndOfNote {
  std::unique_ptr<ui::test_kit::TestWindow> window;
  QTextEdit* field = nullptr;
  std::vector<double> ms;

  EndOfNote(Workspace& workspace, const QString& id) {
    auto* screen = new NoteScreen(id);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), screen);
    while (!screen->isLoaded()) workspace.ui->pump(16);
    for (int k = 0; k < 200; ++k) workspace.ui->pump(16);
    field = screen->bodyEditor()->field();
    field->setFocus();
    workspace.ui->pump(16);
    keyToFrameMs(window->widget(), field, Qt::Key_End, Qt::ControlModifier, workspace.frame);
    workspace.ui->pump(16);
    QCoreApplication::sendPostedEvents();
  }
  void type() { ms.push_back(keystrokeToFrameMs(field)); }
};

double percentile(std::vector<double> ms, double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[size_t(double(ms.size() - 1) * p)];
}

// Ctrl+End in one note, the long line (0), the lines of words (1) or the paragraphs of words (2), each round
// in a note newly opened and laid out as far as its slices go: the only work callgrind counts when it runs
// the benchmark with --instr-atstart=no.
void BM_EndOfOneNote(benchmark::State& state) {
  Workspace workspace;
  const QString& id = state.range(0) == 2 ? kParagraphsNote : state.range(0) ? kLinesNote : kLineNote;
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    auto [window, field] = openLaidOut(workspace, id);
    state.ResumeTiming();
    CALLGRIND_START_INSTRUMENTATION;
    ms.push_back(keyToFrameMs(window->widget(), field, Qt::Key_End, Qt::ControlModifier, workspace.frame));
    CALLGRIND_STOP_INSTRUMENTATION;
    state.PauseTiming();
    window.reset();
    workspace.ui->pump(16);
    state.ResumeTiming();
  }
  state.counters["median_ms"] = percentile(ms, 0.5);
}
BENCHMARK(BM_EndOfOneNote)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1)->Arg(2);

// Letters typed one after another at the end of each note in turn: the p95 and median of each, and
// their ratios.
void BM_TypingAtTheEndOfA200000CharacterLine(benchmark::State& state) {
  Workspace workspace;
  EndOfNote line(workspace, kLineNote);
  EndOfNote lines(workspace, kLinesNote);
  for (auto _ : state) {
    line.type();
    lines.type();
  }
  for (const auto& [name, p] : {std::pair{"p95", 0.95}, std::pair{"median", 0.5}}) {
    const double l = percentile(line.ms, p);
    const double r = percentile(lines.ms, p);
    state.counters[std::string(name) + "_line_ms"] = l;
    state.counters[std::string(name) + "_lines_ms"] = r;
    state.counters[std::string(name) + "_line_to_lines"] = r > 0 ? l / r : 0;
  }
}
BENCHMARK(BM_TypingAtTheEndOfA200000CharacterLine)->Unit(benchmark::kMillisecond)->Iterations(100);

// Letters typed at the end of one note, the long line (0), the lines of words (1, on their empty last
// line) or the lines of words with a last line as long as the long line's (3), or at the end of the long
// line in turn with letters typed in the lines of words open in a second window (2), as the two-note
// benchmark types them: the typed note's letters are the only work callgrind counts when it runs the
// benchmark with --instr-atstart=no.
void BM_TypingAtTheEndOfOneNote(benchmark::State& state) {
  Workspace workspace;
  const QString& id = state.range(0) == 1 ? kLinesNote : state.range(0) == 3 ? kFullLineNote : kLineNote;
  EndOfNote note(workspace, id);
  std::optional<EndOfNote> beside;
  if (state.range(0) == 2) beside.emplace(workspace, kLinesNote);
  for (auto _ : state) {
    CALLGRIND_START_INSTRUMENTATION;
    note.type();
    CALLGRIND_STOP_INSTRUMENTATION;
    if (beside) beside->type();
  }
  state.counters["median_ms"] = percentile(note.ms, 0.5);
}
BENCHMARK(BM_TypingAtTheEndOfOneNote)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3);

// A review whose card has the front, from its making to its first painted frame.
double reviewMs(ui::test_kit::UiEnvironment& env, const QString& front, QImage& frame) {
  CardData card;
  card.id = QStringLiteral("1");
  card.front = front;
  card.back = QStringLiteral("Answer");
  QElapsedTimer timer;
  timer.start();
  auto* play = new PlayScreen(QStringLiteral("bench-deck"), {card}, DeckSettings{}, true, std::nullopt);
  auto window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), play);
  env.pump(16);
  QPainter p(&frame);
  window->widget()->render(&p);
  p.end();
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  window.reset();
  env.pump(16);
  return ms;
}

void BM_ReviewOfACardWithA200000CharacterFront(benchmark::State& state) {
  ui::test_kit::UiEnvironment env;
  QImage frame(1000, 800, QImage::Format_ARGB32_Premultiplied);
  const QString line = unbrokenLine();
  const QString words = filler(kLength);
  const QString question = filler(80);
  double lineMs = 0, wordsMs = 0, questionMs = 0;
  for (auto _ : state) {
    lineMs += reviewMs(env, line, frame);
    wordsMs += reviewMs(env, words, frame);
    questionMs += reviewMs(env, question, frame);
  }
  const double rounds = std::max<double>(1, double(state.iterations()));
  state.counters["line_ms"] = lineMs / rounds;
  state.counters["words_ms"] = wordsMs / rounds;
  state.counters["line_to_words"] = wordsMs > 0 ? lineMs / wordsMs : 0;
  // Against a front of one ordinary question: what the long line costs beyond any review.
  state.counters["question_ms"] = questionMs / rounds;
  state.counters["line_to_question"] = questionMs > 0 ? lineMs / questionMs : 0;
}
BENCHMARK(BM_ReviewOfACardWithA200000CharacterFront)->Unit(benchmark::kMillisecond)->Iterations(3);

// The body of a home tile of such a note, laid out as a rebuilt grid does, against one of words.
void BM_TileOfANoteWithA200000CharacterLine(benchmark::State& state) {
  const QString line = unbrokenLine();
  const QString words = filler(kLength);
  const TileTextStyle style{13, 1.4, Qt::black, {}};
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
