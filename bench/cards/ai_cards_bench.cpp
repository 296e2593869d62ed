// The AI's work on a large deck, over the real core: applying 200 write-backs
// to a deck of 10,000 cards through the deck screen, up to its one undo step;
// and the frames of the progress panel while two media workers attach speech
// to 40 cards against the in-process fake proxy (each frame's pump, with the
// 95th percentile as a counter). The references, measured in the same run:
// the screen's reload of the same deck alone, and the panel's frames with its
// progress at rest.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>

#include "bridge/qen.h"
#include "fake_ai_proxy.h"
#include "repo_bench_kit.h"
#include "screens/ai_ui/ai_ui.h"
#include "screens/cards/ai_cards.h"
#include "screens/cards/flashcards_screen.h"
#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

const QString kDeck = QStringLiteral("1700000000000078");
constexpr int kCards = 10'000;
constexpr int kWriteBacks = 200;
constexpr int kMediaCards = 40;

QString cardId(int i) { return QString::number(1'700'000'000'000'000LL + i); }

void makeDeck(int cards) {
  qen::createDoc(kDeck, QStringLiteral("flashcards"), repo::nowMs());
  for (int i = 0; i < cards; ++i) {
    qen::cardAdd(kDeck, cardId(i), QStringLiteral("Question %1 about a capital").arg(i), QString(),
                 repo::nowMs());
    qen::cardSetOrder(kDeck, cardId(i), double(i + 1) * 1024, repo::nowMs());
  }
}

// Runs the task to its end, the event loop and the frames going on meanwhile.
template <typename T>
void runPumped(ui::test_kit::UiEnvironment& env, QCoro::Task<T> task) {
  bool done = false;
  [](QCoro::Task<T> task, bool& done) -> QCoro::Task<> {
    co_await std::move(task);
    done = true;
  }(std::move(task), done);
  while (!done) env.pump(1);
}

struct OpenDeck {
  repo_bench_kit::Workspace workspace;
  std::optional<ui::test_kit::UiEnvironment> ui;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  FlashcardsScreen* screen = nullptr;

  explicit OpenDeck(int cards) {
    workspace.start();
    makeDeck(cards);
    ui.emplace();
    screen = new FlashcardsScreen(kDeck);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), screen);
    while (!screen->isLoaded()) ui->pump(16);
  }
};

// The reply of the write-back request: a new back for 200 cards spread over the deck.
QString writeBacksReply(int round) {
  stored_json::Writer out;
  out.beginArray();
  for (int i = 0; i < kWriteBacks; ++i)
    out.beginObject()
        .key(u"i")
        .integer(i)
        .key(u"back")
        .string(QStringLiteral("Answer %1.%2").arg(i).arg(round))
        .endObject();
  out.endArray();
  return out.text();
}

QCoro::Task<int> applyWriteBacks(std::shared_ptr<ai_cards::Run> run, std::vector<CardData> chunk,
                                 QString reply) {
  auto applying =
      ai_cards::_applyCardEdits(run, kDeck, std::move(chunk), std::move(reply), {}, QString(), true);
  co_await applying;
  co_return run->changed;
}

void BM_Apply200WriteBacksTo10000CardDeckAsOneUndoStep(benchmark::State& state) {
  OpenDeck deck(kCards);
  std::vector<CardData> chunk;
  for (int i = 0; i < kWriteBacks; ++i) chunk.push_back(deck.screen->cards()[i * (kCards / kWriteBacks)]);
  int round = 0;
  qsizetype steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString reply = writeBacksReply(++round);
    const qsizetype before = deck.screen->undoCount();
    auto run = std::make_shared<ai_cards::Run>(std::make_shared<AiProgress>("Filling", "Working"));
    DeckAiWrites::Action action = [run, chunk, reply] { return applyWriteBacks(run, chunk, reply); };
    state.ResumeTiming();
    runPumped(*deck.ui, deck.screen->ai().undoable(action));
    state.PauseTiming();
    steps = deck.screen->undoCount() - before;
    state.ResumeTiming();
  }
  state.counters["undo_steps"] = double(steps);
  state.counters["changed_shown"] =
      deck.screen->cards()[kCards / kWriteBacks].back.endsWith(QString::number(round));
}
BENCHMARK(BM_Apply200WriteBacksTo10000CardDeckAsOneUndoStep)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference: the reload of the same deck, which the undo step waits for.
void BM_ReferenceReloadOf10000CardDeck(benchmark::State& state) {
  OpenDeck deck(kCards);
  for (auto _ : state) runPumped(*deck.ui, deck.screen->_load());
}
BENCHMARK(BM_ReferenceReloadOf10000CardDeck)->Unit(benchmark::kMillisecond)->Iterations(5);

// A window with the progress panel of a job open over a page.
struct PanelWindow {
  ui::Navigator* navigator = new ui::Navigator;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  explicit PanelWindow(AiProgress& progress, ui::test_kit::UiEnvironment& env) {
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(520, 700), navigator);
    auto* page = new QWidget;
    navigator->push(std::make_unique<ui::PageRoute>([page] { return page; }));
    env.pump(400);
    ai_ui::showAiProgress(navigator, progress);
    env.pump(400);
  }
};

FakeResponse speechAfter(qint64 delayMs) {
  FakeResponse reply = FakeAiProxy::json(
      200, QStringLiteral(
               R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"audio/L16;rate=24000",)"
               R"("data":"%1"}}]}}]})")
               .arg(QString::fromLatin1(QByteArray(9600, '\x01').toBase64())));
  reply.delayMs = delayMs;
  return reply;
}

void BM_ProgressPanelFrameWhileTwoMediaWorkersRun(benchmark::State& state) {
  repo_bench_kit::Workspace workspace;
  workspace.start();
  makeDeck(kMediaCards);
  ui::test_kit::UiEnvironment env;
  FakeAiProxy proxy;
  proxy.install();
  proxy.answer = [](const FakeRequest&) { return speechAfter(150); };
  auto run = std::make_shared<ai_cards::Run>(std::make_shared<AiProgress>("Generating cards", "Writing"));
  PanelWindow panel(*run->progress, env);
  std::vector<ai_cards::MediaJob> jobs;
  for (int i = 0; i < kMediaCards; ++i)
    jobs.push_back(ai_cards::MediaJob{.cardId = cardId(i),
                                      .frontImagePrompt = std::nullopt,
                                      .backImagePrompt = std::nullopt,
                                      .frontSpeech = QStringLiteral("Question %1").arg(i),
                                      .backSpeech = std::nullopt,
                                      .frontLanguage = std::nullopt,
                                      .backLanguage = std::nullopt,
                                      .frontSound = std::nullopt,
                                      .backSound = std::nullopt});
  bool done = false;
  [](std::vector<ai_cards::MediaJob> jobs, std::shared_ptr<ai_cards::Run> run, bool& done) -> QCoro::Task<> {
    auto making = ai_cards::_generateCardMedia(kDeck, std::move(jobs), run, {});
    co_await making;
    done = true;
  }(std::move(jobs), run, done);
  std::vector<double> ms;
  QElapsedTimer t;
  const qint64 frame = ui::FrameScheduler::frameIntervalMs();
  for (auto _ : state) {
    t.start();
    env.pump(frame);
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  while (!done) env.pump(frame);
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms.empty() ? 0 : ms[size_t(ms.size() * 0.95)];
  state.counters["clips"] = run->media ? run->media->speeches : 0;
  state.counters["done_of_40"] = run->progress->done.value_or(0);
}
// 300 frames of 16 ms: the run's requests take 150 ms each on two workers, about 3 s in all.
BENCHMARK(BM_ProgressPanelFrameWhileTwoMediaWorkersRun)->Unit(benchmark::kMillisecond)->Iterations(300);

// The reference: the same panel's frames with its progress at rest.
void BM_ReferenceProgressPanelFrameAtRest(benchmark::State& state) {
  ui::test_kit::UiEnvironment env;
  AiProgress progress(QStringLiteral("Creating images & audio"), QStringLiteral("Rendering"));
  progress.update(progress.title, progress.subtitle, 20, 40);
  PanelWindow panel(progress, env);
  std::vector<double> ms;
  QElapsedTimer t;
  const qint64 frame = ui::FrameScheduler::frameIntervalMs();
  for (auto _ : state) {
    t.start();
    env.pump(frame);
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms.empty() ? 0 : ms[size_t(ms.size() * 0.95)];
}
BENCHMARK(BM_ReferenceProgressPanelFrameAtRest)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return repo_bench_kit::runBenchmarks<QApplication>(argc, argv);
}
