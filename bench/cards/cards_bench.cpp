// Opening a deck of 10,000 cards up to its first painted frame, over the real
// core; reading that deck in one pass; counting its due cards; and the frames
// of a review card's flip and of the review's slide over that deck when it
// starts (each frame's paint of the window, with the 95th percentile as a
// counter); and the frames of the deck's glass bar while the cards scroll under it. Each comes with a
// reference measured in the same run: opening a
// deck of 20 cards the same way (its time and the ratio of the two are the
// opening's counters), painting the same window with an empty page, reading
// the deck with one native call per card and field, summing a flag over the
// same cards, the frames of the face and of the review at rest, and the bar chips' samples of what lies
// behind them taken alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>

#include "base/uncaught.h"
#include "bridge/qen.h"
#include "kit/glass.h"
#include "kit/glass_buttons.h"
#include "kit/tile_window.h"
#include "repo/deck_cards.h"
#include "repo_bench_kit.h"
#include "screens/cards/card_list.h"
#include "screens/cards/flashcards_screen.h"
#include "screens/cards/play_face.h"
#include "screens/cards/play_queue.h"
#include "screens/cards/play_screen.h"
#include "theme/slide_over_route.h"
#include "ui/backdrop.h"
#include "ui/frame_scheduler.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/scroll_view.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

using repo_bench_kit::runNow;

const QString kDeck = QStringLiteral("1700000000000077");
const QString kSmallDeck = QStringLiteral("1700000000000078");
constexpr int kCards = 10'000;
constexpr int kSmallCards = 20;

void makeDeck(const QString& deck, int count, qint64 firstId) {
  qen::createDoc(deck, QStringLiteral("flashcards"), repo::nowMs());
  for (int i = 0; i < count; ++i) {
    const QString id = QString::number(firstId + i);
    qen::cardAdd(deck, id, QStringLiteral("Question %1 about a capital").arg(i),
                 QStringLiteral("Answer %1").arg(i), repo::nowMs());
    qen::cardSetOrder(deck, id, double(i + 1) * 1024, repo::nowMs());
  }
}

// A tile window's page: the deck screen fills it.
class TileHost : public QWidget {
 public:
  QWidget* content = nullptr;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (content) content->setGeometry(rect());
  }
};

struct BigDeck {
  repo_bench_kit::Workspace workspace;
  std::optional<ui::test_kit::UiEnvironment> ui;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  QImage frame{1000, 800, QImage::Format_ARGB32_Premultiplied};

  BigDeck() {
    workspace.start();
    makeDeck(kDeck, kCards, 1'700'000'000'000'000LL);
    makeDeck(kSmallDeck, kSmallCards, 1'700'000'100'000'000LL);
    ui.emplace();
  }
  void paint() {
    QPainter p(&frame);
    window->widget()->render(&p);
  }
  // Opens the deck in the window up to its first painted frame; the rows it built.
  int open(const QString& deck) {
    auto* screen = new FlashcardsScreen(deck);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), screen);
    while (!screen->isLoaded()) ui->pump(16);
    paint();
    return screen->list()->builtCount();
  }
};

// The goal is 150 ms; small_deck_ms is the 20-card deck opened the same way in the same rounds, and
// ratio the big deck's time over it.
void BM_OpenDeckOf10000CardsToFirstFrame(benchmark::State& state) {
  BigDeck deck;
  int rows = 0;
  double smallMs = 0;
  double bigMs = 0;
  QElapsedTimer t;
  for (auto _ : state) {
    // Closing the deck of the previous round and the small deck's opening are not part of this one.
    state.PauseTiming();
    deck.window.reset();
    t.start();
    deck.open(kSmallDeck);
    smallMs += t.nsecsElapsed() / 1e6;
    deck.window.reset();
    state.ResumeTiming();
    t.start();
    rows = deck.open(kDeck);
    bigMs += t.nsecsElapsed() / 1e6;
  }
  state.counters["rows_built"] = rows;
  state.counters["small_deck_ms"] = smallMs / double(state.iterations());
  state.counters["ratio"] = smallMs > 0 ? bigMs / smallMs : 0;
}
BENCHMARK(BM_OpenDeckOf10000CardsToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference of the opening: the same window painted with an empty page.
void BM_ReferenceEmptyWindowFrame(benchmark::State& state) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(1000, 800), new QWidget);
  QImage frame(1000, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&frame);
    window.widget()->render(&p);
  }
}
BENCHMARK(BM_ReferenceEmptyWindowFrame)->Unit(benchmark::kMillisecond);

QCoro::Task<> readDeck(QList<CardRecord>* out) { *out = co_await Repo::deckCards(kDeck); }

// What opening a deck reads, in the one pass it takes.
void BM_ReadDeckOf10000InOnePass(benchmark::State& state) {
  BigDeck deck;
  qsizetype cards = 0;
  for (auto _ : state) {
    QList<CardRecord> read;
    runNow(readDeck(&read));
    cards = read.size();
  }
  state.counters["cards"] = double(cards);
}
BENCHMARK(BM_ReadDeckOf10000InOnePass)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference of the read: the same fields through one native call per card and field.
void BM_ReferenceReadDeckCardByCard(benchmark::State& state) {
  BigDeck deck;
  qsizetype cards = 0;
  for (auto _ : state) {
    const QStringList ids = qen::cardIds(kDeck);
    QList<CardRecord> read;
    std::vector<double> orders;
    read.reserve(ids.size());
    for (const QString& id : ids) {
      read.append(CardRecord{id, qen::cardFront(kDeck, id).value_or(QString()),
                             qen::cardBack(kDeck, id).value_or(QString()), qen::cardMedia(kDeck, id),
                             qen::cardLevel(kDeck, id), qen::cardDueMs(kDeck, id)});
      orders.push_back(qen::cardOrder(kDeck, id));
    }
    benchmark::DoNotOptimize(orders.data());
    cards = read.size();
  }
  state.counters["cards"] = double(cards);
}
BENCHMARK(BM_ReferenceReadDeckCardByCard)->Unit(benchmark::kMillisecond)->Iterations(5);

QList<CardData> dueMix() {
  QList<CardData> cards;
  const DeckSettings settings;
  const double now = 1.8e12;
  for (int i = 0; i < kCards; ++i) {
    CardData c;
    c.id = QString::number(i);
    c.level = settings.levels[i % 5].key;
    c.dueMs = now + (i % 3 - 1) * 86'400'000.0;
    cards.append(c);
  }
  return cards;
}

void BM_DueCardsOf10000(benchmark::State& state) {
  QList<CardData> cards = dueMix();
  const DeckSettings settings;
  for (auto _ : state) {
    auto queue = play_screen::buildSessionQueue(cards, settings, false, std::nullopt, 1.8e12);
    benchmark::DoNotOptimize(queue.size());
  }
}
BENCHMARK(BM_DueCardsOf10000)->Unit(benchmark::kMicrosecond);

// The reference of the due count: one pass over the same cards reading one field.
void BM_ReferenceScanOf10000(benchmark::State& state) {
  const QList<CardData> cards = dueMix();
  for (auto _ : state) {
    double sum = 0;
    for (const CardData& c : cards) sum += c.dueMs;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReferenceScanOf10000)->Unit(benchmark::kMicrosecond);

void BM_FlipFrame(benchmark::State& state) {
  ui::test_kit::UiEnvironment env;
  QList<CardData> cards;
  for (int i = 0; i < 3; ++i) {
    CardData c;
    c.id = QString::number(i);
    c.front = QStringLiteral("What is the capital of Australia, and why was it chosen over Sydney?");
    c.back = QStringLiteral("Canberra — a compromise between Sydney and Melbourne.");
    cards.append(c);
  }
  DeckSettings settings;
  settings.playOrder = QStringLiteral("ordered");
  auto* play = new PlayScreen(QStringLiteral("bench-deck"), cards, settings, true, std::nullopt);
  ui::test_kit::TestWindow window(QSize(1000, 800), play);
  env.pump(16);
  std::vector<double> ms;
  QElapsedTimer t;
  int step = 0;
  // One frame's work: the animation's tick and the repaint of what it dirtied, as the window's own frame
  // does.
  const qint64 frame = ui::FrameScheduler::frameIntervalMs();
  for (auto _ : state) {
    if (step % 27 == 0) play->_flip();
    ++step;
    t.start();
    env.pump(frame);
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms.empty() ? 0 : ms[size_t(ms.size() * 0.95)];
}
BENCHMARK(BM_FlipFrame)->Unit(benchmark::kMillisecond)->Iterations(270);

// The reference of the flip: frames that repaint the same face at rest.
void BM_ReferenceStillFaceFrame(benchmark::State& state) {
  ui::test_kit::UiEnvironment env;
  CardData c;
  c.id = QStringLiteral("0");
  c.front = QStringLiteral("What is the capital of Australia, and why was it chosen over Sydney?");
  c.back = QStringLiteral("Canberra — a compromise between Sydney and Melbourne.");
  auto* play = new PlayScreen(QStringLiteral("bench-deck"), {c}, DeckSettings{}, true, std::nullopt);
  ui::test_kit::TestWindow window(QSize(1000, 800), play);
  env.pump(16);
  std::vector<double> ms;
  QElapsedTimer t;
  const qint64 frame = ui::FrameScheduler::frameIntervalMs();
  for (auto _ : state) {
    play->face()->update();
    t.start();
    env.pump(frame);
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms.empty() ? 0 : ms[size_t(ms.size() * 0.95)];
}
BENCHMARK(BM_ReferenceStillFaceFrame)->Unit(benchmark::kMillisecond)->Iterations(270);

// The deck of 10,000 cards on a navigator in the route a pane opens it in, with its review started and
// closed again.
struct DeckOnNavigator {
  BigDeck deck;
  ui::Navigator* nav = new ui::Navigator;
  FlashcardsScreen* screen = nullptr;

  DeckOnNavigator() {
    deck.window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), nav);
    nav->push(std::make_unique<SlideOverRoute>([this] { return screen = new FlashcardsScreen(kDeck); }));
    while (!screen || !screen->isLoaded()) deck.ui->pump(16);
    deck.ui->pump(400);
  }
  PlayScreen* review() const {
    for (QWidget* w : nav->findChildren<QWidget*>())
      if (auto* play = dynamic_cast<PlayScreen*>(w)) return play;
    return nullptr;
  }
  // Frames of the review's start, timed each until the slide is over: all of them, and those that only
  // move the page (the frame that builds the review and the one that shows it at rest left out).
  void start(std::vector<double>& all, std::vector<double>& moving) {
    uncaught::launch(screen->review().start());
    QElapsedTimer t;
    const qint64 frame = ui::FrameScheduler::frameIntervalMs();
    for (int i = 0; i < 40; ++i) {
      const bool before = i > 0 && nav->top()->animation().isAnimating();
      t.start();
      deck.ui->pump(frame);
      const double ms = t.nsecsElapsed() / 1e6;
      const bool after = nav->top()->animation().isAnimating();
      all.push_back(ms);
      if (before && after) moving.push_back(ms);
      if (i > 0 && !after) break;
    }
  }
  void close() {
    nav->pop({});
    deck.ui->pump(600);
  }
};

double p95(std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  return ms.empty() ? 0 : ms[size_t(ms.size() * 0.95)];
}

// The slide of the review over a deck of 10,000 cards as it starts; the page is drawn from one picture while
// it moves.
void BM_ReviewStartSlideFrame(benchmark::State& state) {
  DeckOnNavigator deck;
  std::vector<double> all, moving;
  for (auto _ : state) {
    deck.start(all, moving);
    state.PauseTiming();
    deck.close();
    state.ResumeTiming();
  }
  state.counters["frames"] = double(all.size());
  state.counters["p95_ms"] = p95(moving);
  state.counters["p95_all_ms"] = p95(all);
}
BENCHMARK(BM_ReviewStartSlideFrame)->Unit(benchmark::kMillisecond)->Iterations(12);

// The reference of the slide: frames of the same window repainting the review at rest over that deck.
void BM_ReferenceReviewAtRestFrame(benchmark::State& state) {
  DeckOnNavigator deck;
  std::vector<double> all, moving;
  deck.start(all, moving);
  deck.deck.ui->pump(600);
  PlayScreen* play = deck.review();
  std::vector<double> ms;
  QElapsedTimer t;
  const qint64 frame = ui::FrameScheduler::frameIntervalMs();
  for (auto _ : state) {
    if (play) play->update();
    t.start();
    deck.deck.ui->pump(frame);
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  state.counters["p95_ms"] = p95(ms);
}
BENCHMARK(BM_ReferenceReviewAtRestFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// The deck's glass bar while the cards scroll under it, in a tile window: each frame scrolls the list by
// 24 px, runs the frame and paints the window. Each chip on the glass samples what lies behind it when it
// paints; chip_capture_ms is what those samples cost in the frame when taken alone at the same places, the
// reference, and capture_share their part of the frame.
void BM_DeckGlassBarFrameWhileCardsScroll(benchmark::State& state) {
  BigDeck deck;
  auto* host = new TileHost;
  TileWindowScope::provide(host, {AppThemeKey::lucid, QColor(0xFF, 0xE0, 0xB2)});
  auto* screen = new FlashcardsScreen(kDeck);
  screen->setParent(host);
  host->content = screen;
  deck.window = std::make_unique<ui::test_kit::TestWindow>(QSize(1000, 800), host);
  while (!screen->isLoaded()) deck.ui->pump(16);
  deck.ui->pump(600);
  std::vector<BarChipButton*> chips;
  for (QWidget* w : host->findChildren<QWidget*>())
    if (auto* chip = dynamic_cast<BarChipButton*>(w); chip && chip->isVisible() && GlassBarScope::of(chip))
      chips.push_back(chip);
  ui::ScrollView* scroll = screen->list()->scroll();
  double y = 0;
  double frameMs = 0, captureMs = 0;
  QElapsedTimer t;
  for (auto _ : state) {
    y = y + 24 > scroll->metrics().maxExtent ? 0 : y + 24;
    t.start();
    scroll->jumpTo(y);
    deck.ui->pump(16);
    deck.paint();
    frameMs += t.nsecsElapsed() / 1e6;
    state.PauseTiming();
    t.start();
    for (BarChipButton* chip : chips)
      benchmark::DoNotOptimize(ui::backdrop::captureBehind(chip, chip->rect()));
    captureMs += t.nsecsElapsed() / 1e6;
    state.ResumeTiming();
  }
  const double n = double(state.iterations());
  state.counters["chips_on_glass"] = double(chips.size());
  state.counters["frame_ms"] = frameMs / n;
  state.counters["chip_capture_ms"] = captureMs / n;
  state.counters["capture_share"] = frameMs > 0 ? captureMs / frameMs : 0;
}
BENCHMARK(BM_DeckGlassBarFrameWhileCardsScroll)->Unit(benchmark::kMillisecond)->Iterations(120);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return repo_bench_kit::runBenchmarks<QApplication>(argc, argv);
}
