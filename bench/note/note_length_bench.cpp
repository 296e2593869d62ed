// The note editor's costs against the note's length: a keystroke to its
// painted frame in notes of 50 KB, 200 KB, 1 MB and 4 MB, plain and with style
// spans and a find query, a Backspace to its painted frame, the write of a typed
// letter on the UI thread in the same notes, and opening notes of
// 50 KB, 200 KB and 1 MB up to their first painted frame. Every figure is
// printed beside the 50 KB note's, measured in the same run, round by round
// in turn with the others, and as a ratio to it.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include <valgrind/callgrind.h>

#include "bridge/qen.h"
#include "editor/body_layout.h"
#include "keystroke_to_frame.h"
#include "repo_bench_kit.h"
#include "screens/note/note_lines.h"
#include "screens/note/note_screen.h"
#include "screens/note/note_search.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using repo_bench_kit::filler;

struct Size {
  const char* name;
  int kb;
};
constexpr Size kTypedSizes[] = {{"50KB", 50}, {"200KB", 200}, {"1MB", 1024}, {"4MB", 4096}};
constexpr Size kOpenedSizes[] = {{"50KB", 50}, {"200KB", 200}, {"1MB", 1024}};

QString noteId(int kb, bool styled = false) {
  return QStringLiteral("1700000%1%2").arg(styled ? 1 : 0).arg(kb, 8, 10, QLatin1Char('0'));
}

// Lines of about 80 characters of words, up to the size; a styled note has every tenth line's first
// word in bold.
void makeNote(int kb, bool styled = false) {
  QString text;
  const QString line = filler(79);
  text.reserve(kb * 1024 + 80);
  QString spans = QStringLiteral("[");
  for (int k = 0; text.size() < kb * 1024; ++k) {
    if (styled && k % 10 == 0)
      spans += QStringLiteral(R"(%1{"s":%2,"e":%3,"b":1})")
                   .arg(k ? "," : "")
                   .arg(text.size())
                   .arg(text.size() + 3);
    text += line + u'\n';
  }
  spans += u']';
  qen::createDoc(noteId(kb, styled), QStringLiteral("note"), repo::nowMs());
  qen::noteSetText(noteId(kb, styled), text, repo::nowMs());
  if (styled) qen::noteSetProp(noteId(kb, styled), QStringLiteral("styles"), spans, repo::nowMs());
}

double percentile(std::vector<double> ms, double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[size_t(double(ms.size() - 1) * p)];
}

struct Workspace {
  repo_bench_kit::Workspace workspace;
  std::optional<ui::test_kit::UiEnvironment> ui;
  QImage frame{1000, 800, QImage::Format_ARGB32_Premultiplied};

  template <size_t N>
  explicit Workspace(const Size (&sizes)[N], bool styled = false) {
    workspace.start();
    for (const Size& size : sizes) makeNote(size.kb, styled);
    ui.emplace();
  }
};

// One note open in its own window, its caret in the middle of the text and that line in the middle of the
// view.
struct TypedNote {
  std::unique_ptr<ui::test_kit::TestWindow> window;
  NoteScreen* screen = nullptr;
  QTextEdit* field = nullptr;
  std::vector<double> ms;

  TypedNote(Workspace& w, int kb, bool styled = false) {
    screen = new NoteScreen(noteId(kb, styled));
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), screen);
    while (!screen->isLoaded()) w.ui->pump(16);
    field = screen->bodyEditor()->field();
    field->setFocus();
    const QString& text = screen->controller().text();
    const int offset = NoteLines::lineStartOffset(text, int(text.count(u'\n') / 2)) + 10;
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(offset);
    field->setTextCursor(cursor);
    if (const std::optional<double> top = screen->editorHandle()->topOfOffset(offset))
      field->verticalScrollBar()->setValue(int(*top - field->viewport()->height() / 2.0));
    // Whatever the opening left, and the layout of the whole text, is done before the first keystroke.
    const auto* layout = dynamic_cast<const BodyLayout*>(field->document()->documentLayout());
    for (int k = 0; k < 200 || (layout && !layout->isComplete()); ++k) w.ui->pump(16);
    QCoreApplication::sendPostedEvents();
  }

  void type() { ms.push_back(keystrokeToFrameMs(field)); }
  void erase() { ms.push_back(keystrokeToFrameMs(field, Qt::Key_Backspace, QString())); }
};

// Each size's figure (a percentile of its times) and its ratio to the first size's, as counters.
void countBySize(benchmark::State& state, const std::string& figure, const Size* sizes,
                 const std::vector<std::vector<double>>& ms, double p) {
  const double reference = percentile(ms.front(), p);
  for (size_t k = 0; k < ms.size(); ++k) {
    const double value = percentile(ms[k], p);
    const std::string name = sizes[k].name;
    state.counters[figure + "_ms_" + name] = value;
    if (k) state.counters["to_50KB_" + name] = reference > 0 ? value / reference : 0;
  }
}

std::vector<std::vector<double>> timesOf(const std::vector<std::unique_ptr<TypedNote>>& notes) {
  std::vector<std::vector<double>> ms;
  for (const auto& note : notes) ms.push_back(note->ms);
  return ms;
}

void BM_KeystrokeToPaintedFrameByLength(benchmark::State& state) {
  Workspace workspace(kTypedSizes);
  std::vector<std::unique_ptr<TypedNote>> notes;
  for (const Size& size : kTypedSizes) notes.push_back(std::make_unique<TypedNote>(workspace, size.kb));
  for (auto _ : state) {
    for (auto& note : notes) note->type();
  }
  countBySize(state, "p95", kTypedSizes, timesOf(notes), 0.95);
}
BENCHMARK(BM_KeystrokeToPaintedFrameByLength)->Unit(benchmark::kMillisecond)->Iterations(200);

// Letters typed in one note of the first argument's kilobytes, the only ones callgrind counts when it runs
// the benchmark with --instr-atstart=no: its instructions over the iterations are those of one letter each.
// A second argument of 1 types in the styled note with a find query.
void BM_KeystrokeInOneNote(benchmark::State& state) {
  const int kb = int(state.range(0));
  const bool styled = state.range(1) != 0;
  const Size sizes[] = {{"", kb}};
  Workspace workspace(sizes, styled);
  TypedNote note(workspace, kb, styled);
  if (styled) note.screen->search().onSearchChanged(QStringLiteral("lazy dog"));
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) note.type();
  CALLGRIND_STOP_INSTRUMENTATION;
  state.counters["median_ms"] = percentile(note.ms, 0.5);
}
BENCHMARK(BM_KeystrokeInOneNote)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->ArgsProduct({{50, 200, 1024, 4096}, {0, 1}});

// The same keystroke in notes with style spans through them and a find query marking its matches.
void BM_KeystrokeInAStyledNoteWithFindByLength(benchmark::State& state) {
  Workspace workspace(kTypedSizes, true);
  std::vector<std::unique_ptr<TypedNote>> notes;
  for (const Size& size : kTypedSizes) {
    notes.push_back(std::make_unique<TypedNote>(workspace, size.kb, true));
    notes.back()->screen->search().onSearchChanged(QStringLiteral("lazy dog"));
  }
  for (auto _ : state) {
    for (auto& note : notes) note->type();
  }
  countBySize(state, "p95", kTypedSizes, timesOf(notes), 0.95);
  state.counters["spans_4MB"] = double(notes.back()->screen->controller().spans.size());
  state.counters["matches_4MB"] = double(notes.back()->screen->search().matches().size());
}
BENCHMARK(BM_KeystrokeInAStyledNoteWithFindByLength)->Unit(benchmark::kMillisecond)->Iterations(100);

// A Backspace after each typed letter, which reaches the controller from the document's own edit.
void BM_BackspaceToPaintedFrameByLength(benchmark::State& state) {
  Workspace workspace(kTypedSizes);
  std::vector<std::unique_ptr<TypedNote>> notes;
  for (const Size& size : kTypedSizes) notes.push_back(std::make_unique<TypedNote>(workspace, size.kb));
  for (auto _ : state) {
    for (auto& note : notes) {
      keystrokeToFrameMs(note->field);
      note->erase();
    }
  }
  countBySize(state, "p95", kTypedSizes, timesOf(notes), 0.95);
}
BENCHMARK(BM_BackspaceToPaintedFrameByLength)->Unit(benchmark::kMillisecond)->Iterations(100);

// The write of one typed letter on the UI thread: the body handed to the store, which keeps what changed.
void BM_SaveOfATypedLetterByLength(benchmark::State& state) {
  Workspace workspace(kTypedSizes);
  std::vector<std::unique_ptr<TypedNote>> notes;
  for (const Size& size : kTypedSizes) notes.push_back(std::make_unique<TypedNote>(workspace, size.kb));
  std::vector<std::vector<double>> ms(notes.size());
  for (auto _ : state) {
    for (size_t k = 0; k < notes.size(); ++k) {
      notes[k]->type();
      QElapsedTimer timer;
      timer.start();
      notes[k]->screen->document().writes().writeHeld();
      ms[k].push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  countBySize(state, "median", kTypedSizes, ms, 0.5);
}
BENCHMARK(BM_SaveOfATypedLetterByLength)->Unit(benchmark::kMillisecond)->Iterations(30);

// The writes of letters typed in one note of the argument's kilobytes, the only work callgrind counts when
// it runs the benchmark with --instr-atstart=no.
void BM_SaveInOneNote(benchmark::State& state) {
  const int kb = int(state.range(0));
  const Size sizes[] = {{"", kb}};
  Workspace workspace(sizes);
  TypedNote note(workspace, kb);
  std::vector<double> ms;
  for (auto _ : state) {
    note.type();
    QElapsedTimer timer;
    timer.start();
    CALLGRIND_START_INSTRUMENTATION;
    note.screen->document().writes().writeHeld();
    CALLGRIND_STOP_INSTRUMENTATION;
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  state.counters["median_ms"] = percentile(ms, 0.5);
}
BENCHMARK(BM_SaveInOneNote)->Unit(benchmark::kMillisecond)->Iterations(20)->Arg(50)->Arg(4096);

// The milliseconds from making the screen to its first painted frame; the window is closed after.
double openOnce(Workspace& w, int kb) {
  QElapsedTimer timer;
  timer.start();
  auto* screen = new NoteScreen(noteId(kb));
  auto window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), screen);
  while (!screen->isLoaded()) w.ui->pump(16);
  {
    QPainter p(&w.frame);
    window->widget()->render(&p);
  }
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  window.reset();
  w.ui->pump(16);
  return ms;
}

void BM_OpenNoteByLength(benchmark::State& state) {
  Workspace workspace(kOpenedSizes);
  std::vector<std::vector<double>> ms(std::size(kOpenedSizes));
  for (auto _ : state) {
    for (size_t k = 0; k < ms.size(); ++k) ms[k].push_back(openOnce(workspace, kOpenedSizes[k].kb));
  }
  countBySize(state, "median", kOpenedSizes, ms, 0.5);
}
BENCHMARK(BM_OpenNoteByLength)->Unit(benchmark::kMillisecond)->Iterations(7);

// Openings of one note of the argument's kilobytes, the only work callgrind counts when it runs the
// benchmark with --instr-atstart=no.
void BM_OpenOneNote(benchmark::State& state) {
  const int kb = int(state.range(0));
  const Size sizes[] = {{"", kb}};
  Workspace workspace(sizes);
  std::vector<double> ms;
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) ms.push_back(openOnce(workspace, kb));
  CALLGRIND_STOP_INSTRUMENTATION;
  state.counters["median_ms"] = percentile(ms, 0.5);
}
BENCHMARK(BM_OpenOneNote)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(50)->Arg(1024);

}  // namespace
