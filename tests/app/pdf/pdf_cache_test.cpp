// The PDF render cache over PDFs in the media store: buckets, joined and
// dropped requests, newest first, one render while scrolling, the size-limited
// caches, invalidation, adoption, missing media and refused PDFs.
#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>
#include <QtCore/QSemaphore>
#include <atomic>

#include "bomb_pdfs.h"

#include "base/off_thread.h"
#include "pdf/pdf_js_io.h"
#include "pdf_maker.h"
#include "platform/media_store_io.h"
#include "service_test.h"
#include "until.h"

namespace {

// The tests work on static cache state shared by the whole process, so the fixture brackets each
// of them with a reset. A test stores a PDF, asks the cache for renders, turns the handles into
// watched outcomes with await, and then lets runUntil drive two things in turn: the test clock,
// which starts queued work, and Qt's event loop, which brings the worker's results back.
class PdfCacheTest : public ServiceTest {
 protected:
  // Reset on both sides: before, against what other code in the process left; after, so no entry
  // or running render reaches the next test.
  PdfCacheTest() { PdfCache::resetForTests(); }
  ~PdfCacheTest() override { PdfCache::resetForTests(); }

  void storePdf(const QString& id, int pages) {
    QList<QSizeF> sizes;
    for (int i = 0; i < pages; ++i) sizes.append(QSizeF(100, 100));
    // ASSERT leaves only this helper when it fails; the calling test runs on without its PDF.
    ASSERT_TRUE(settle(MediaStore::put(id, pdf_maker::makePdf(sizes)))->succeeded());
  }
  // Lets the queued renders start and finish: the engine draws on a worker
  // thread, so this waits (up to 10 s of real time) for what it sends back.
  template <typename Done>
  void runUntil(Done done) {
    until(done, 10'000, [this] { step(); });
  }
  void step() {
    // Moving the clock by 0 fires what is already due without letting test time pass, so waiting
    // for a render does not end a scroll period.
    advance(0);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  // The outcome's value is an optional inside an optional: the outer one is filled when the future
  // completes, the inner one is nullopt when no image came of it.
  static std::shared_ptr<TaskOutcome<std::optional<QByteArray>>> await(const PdfRenderHandle& handle) {
    return watch(handle.future());
  }
};

TEST_F(PdfCacheTest, WidthsSnapToBucketsAfterTheCappedDeviceRatio) {
  struct Case {
    double ratio;
    bool thumb;
    double width;
    int bucket;
  };
  // The cap shows in two rows: 1.5 × 800 and 3 × 400 are both 1200 device pixels, yet the first
  // gives 1600 and the second 1152, because the ratio 3 is cut down first. Among the thumbnails,
  // width 2000 at 1.25 gives the same 512 as width 50 at 1: the ratio decides, not the width.
  const Case cases[] = {
      {1, true, 50, 512},      {1.5, true, 50, 768},    {1.25, true, 2000, 512}, {1.5, false, 400, 768},
      {1.5, false, 500, 1152}, {1.5, false, 800, 1600}, {3, false, 400, 1152},   {1, false, 700, 768},
  };
  for (const Case& c : cases) {
    // The ratio is copied into the lambda because the global hook outlives this round of the loop.
    pdf_js_io::_devicePixelRatio = [r = c.ratio] { return r; };
    EXPECT_EQ(PdfCache::bucketFor(c.thumb, c.width), c.bucket) << c.ratio << " " << c.width;
  }
}

TEST_F(PdfCacheTest, ARenderIsCachedJoinedByKeyAndDroppedWhenNobodyWantsIt) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  storePdf("pdf-1", 3);
  PdfRenderHandle first = PdfCache::request("pdf-1", 1, 300, std::nullopt);
  // Widths 300 and 350 both snap to 768 at ratio 1, so the two requests share the key pdf-1:1:768.
  PdfRenderHandle joined = PdfCache::request("pdf-1", 1, 350, std::nullopt);
  auto a = await(first);
  auto b = await(joined);
  runUntil([&] { return a->done && b->done; });
  ASSERT_TRUE(a->value && *a->value);
  EXPECT_EQ(**a->value, **b->value) << "one render, both get it";
  EXPECT_EQ(PdfCache::fullKeys(), QList<QString>{"pdf-1:1:768"});

  const PdfRenderHandle hit = PdfCache::request("pdf-1", 1, 200, std::nullopt);
  EXPECT_TRUE(hit.bytes) << "a hit comes at once";
  EXPECT_FALSE(hit.pending());
  EXPECT_TRUE(PdfCache::request("pdf-1", 1, 200, std::nullopt, true).pending()) << "thumbnails are their own";

  // Two slots busy with pages 2 and 3 (thumbnails), then page 1 at 1600 asked twice and given up twice.
  PdfCache::request("pdf-1", 2, 100, std::nullopt, true);
  PdfRenderHandle wanted = PdfCache::request("pdf-1", 3, 1600, std::nullopt);
  PdfRenderHandle gone1 = PdfCache::request("pdf-1", 1, 1600, std::nullopt, false);
  EXPECT_EQ(PdfCache::running(), 2);
  // Watched before the release, so the outcome can still be read once the handle has given the
  // request up.
  auto dropped = await(gone1);
  gone1.release();
  PdfRenderHandle gone2 = PdfCache::request("pdf-1", 1, 1600, std::nullopt);
  gone2.release();
  // Waiting for the slots to empty as well gives a wrongly kept request the time to render and
  // show up among the keys.
  runUntil([&] { return dropped->done && PdfCache::running() == 0; });
  ASSERT_TRUE(dropped->done);
  EXPECT_EQ(*dropped->value, std::nullopt) << "never rendered";
  EXPECT_FALSE(PdfCache::fullKeys().contains("pdf-1:1:1600"));
}

TEST_F(PdfCacheTest, TheNewestRequestGoesFirstAndScrollingLeavesOneSlot) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  storePdf("pdf-1", 4);
  PdfCache::noteScrollActivity();
  // Page 4 takes the only slot, so pages 1 to 3 have to queue and their order can be seen.
  auto busy = await(PdfCache::request("pdf-1", 4, 300, std::nullopt));
  // Each page notes itself the moment its render completes.
  QStringList finished;
  // Handle and page are taken by value: a coroutine keeps its parameters in its frame across
  // co_await, while references to the loop's locals would dangle.
  auto noteWhenDone = [&finished](PdfRenderHandle handle, QString page) -> QCoro::Task<> {
    co_await handle.future();
    finished.append(page);
  };
  std::vector<std::shared_ptr<TaskOutcome<void>>> tracked;
  for (int page = 1; page <= 3; ++page) {
    const PdfRenderHandle handle = PdfCache::request("pdf-1", page, 300, std::nullopt);
    tracked.push_back(watch(noteWhenDone(handle, QString::number(page))));
  }
  EXPECT_EQ(PdfCache::running(), 1) << "one render while scrolling";
  until([&] { return finished.size() >= 3; }, 10'000,
        [&] {
          step();
          EXPECT_LE(PdfCache::running(), 1);
        });
  EXPECT_EQ(finished, QStringList({"3", "2", "1"}));

  // Scrolling ends 140 ms after the last scroll step; then two start at once again.
  PdfCache::noteScrollActivity();
  clock.advance(100);
  PdfCache::noteScrollActivity();
  // 239 ms after the first step but 139 after the second: still scrolling, since the second step
  // restarted the 140 ms.
  clock.advance(139);
  EXPECT_TRUE(PdfCache::scrolling);
  clock.advance(1);
  EXPECT_FALSE(PdfCache::scrolling);
  // Width 900 is beyond the 768 bucket that the earlier renders filled, so both requests miss the
  // cache and need a slot.
  PdfCache::request("pdf-1", 1, 900, std::nullopt);
  PdfCache::request("pdf-1", 2, 900, std::nullopt);
  EXPECT_EQ(PdfCache::running(), 2);
  runUntil([] { return PdfCache::running() == 0; });
}

TEST_F(PdfCacheTest, PagesScrolledPastWhileTheirDocumentOpensAreNotDrawnAndTheOneInViewIs) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  storePdf("pdf-1", 3);
  storePdf("pdf-2", 1);
  PdfCache::noteScrollActivity();
  // Each takes the one turn as it is asked for while its document opens, and gives it up as it is let go
  // of when it scrolls by.
  for (int page = 1; page <= 3; ++page) {
    PdfRenderHandle passing = PdfCache::request("pdf-1", page, 300, std::nullopt);
    EXPECT_EQ(PdfCache::running(), 1) << page;
    passing.release();
    EXPECT_EQ(PdfCache::running(), 0) << page;
  }
  auto inView = await(PdfCache::request("pdf-2", 1, 300, std::nullopt));
  runUntil([&] { return inView->done && PdfCache::running() == 0; });
  ASSERT_TRUE(inView->succeeded());
  EXPECT_TRUE(inView->value->has_value());
  EXPECT_EQ(PdfCache::fullKeys(), QList<QString>({"pdf-2:1:768"})) << "nothing drawn for the pages let go of";
}

// While the views scroll there is one render at a time: a page scrolled past whose document is still
// opening gives its turn up as it is let go of, so that the first page of a document opened then is
// drawn without waiting for that open.
TEST_F(PdfCacheTest, TheFirstPageOfADocumentOpenedDuringAScrollDoesNotWaitForAnOpenOfAPageScrolledPast) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  storePdf("pdf-1", 3);
  storePdf("pdf-2", 1);
  auto gate = std::make_shared<QSemaphore>();
  auto opens = std::make_shared<std::atomic<int>>(0);
  pdf_js_io::_beforeOpenCheck = [gate, opens] {
    if (++*opens == 1) gate->acquire();
  };
  const auto unblocked = qScopeGuard([gate] { gate->release(); });  // however the test ends
  // While the worker is held, time moves on the clock alone: the fixture's turns wait for the workers.
  const auto heldTurns = [&](const std::function<bool()>& done) {
    until(done, 10'000, [this] {
      clock.advance(0);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    });
  };
  PdfCache::noteScrollActivity();
  PdfRenderHandle scrolledPast = PdfCache::request("pdf-1", 2, 300, std::nullopt);
  auto dropped = await(scrolledPast);
  heldTurns([&] { return opens->load() == 1; });
  EXPECT_EQ(PdfCache::running(), 1) << "its turn taken while its document opens";
  scrolledPast.release();
  EXPECT_EQ(PdfCache::running(), 0) << "given up as the page is let go of";

  auto inView = await(PdfCache::request("pdf-2", 1, 300, std::nullopt));
  heldTurns([&] { return inView->done; });
  ASSERT_TRUE(inView->done) << "drawn while the other document is still opening";
  EXPECT_TRUE(inView->value.value_or(std::nullopt).has_value());
  EXPECT_FALSE(dropped->done) << "the other document is still opening";
  EXPECT_TRUE(PdfCache::scrolling);

  // Scrolled back to before its document opened: it takes a turn again, and is drawn.
  const PdfRenderHandle back = PdfCache::request("pdf-1", 2, 300, std::nullopt);
  EXPECT_EQ(PdfCache::running(), 1);
  gate->release();
  runUntil([&] { return dropped->done; });
  EXPECT_TRUE(dropped->value.value_or(std::nullopt).has_value());
  EXPECT_EQ(PdfCache::fullKeys(), QList<QString>({"pdf-2:1:768", "pdf-1:2:768"}));
  EXPECT_EQ(PdfCache::running(), 0);
  off_thread::intakePool().waitForDone();
  pdf_js_io::_beforeOpenCheck = nullptr;
}

// A render whose document still opens when the cache shuts down, whether it ends afterwards or is let go
// of, counts no turn of the renders started since, draws nothing and stores nothing.
TEST_F(PdfCacheTest, ARenderStillRunningAtAShutdownLeavesTheRendersAfterItAlone) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  storePdf("pdf-1", 3);
  storePdf("pdf-2", 1);
  for (const bool letGo : {false, true}) {
    auto gate = std::make_shared<QSemaphore>();
    auto opens = std::make_shared<std::atomic<int>>(0);
    pdf_js_io::_beforeOpenCheck = [gate, opens] {
      if (++*opens == 1) gate->acquire();
    };
    const auto unblocked = qScopeGuard([gate] { gate->release(); });
    PdfRenderHandle before = PdfCache::request("pdf-1", 2, 300, std::nullopt);
    auto old = await(before);
    until([&] { return opens->load() == 1; }, 10'000,
          [this] {
            clock.advance(0);
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
          });
    ASSERT_EQ(PdfCache::running(), 1) << letGo;

    PdfCache::shutdown();
    EXPECT_EQ(PdfCache::running(), 0) << letGo;
    auto after = await(PdfCache::request("pdf-2", 1, 300, std::nullopt));
    EXPECT_EQ(PdfCache::running(), 1) << letGo;
    if (letGo) {
      before.release();
      EXPECT_EQ(PdfCache::running(), 1) << "the render let go of holds no turn any more";
    }
    gate->release();
    runUntil([&] { return old->done && after->done; });
    ASSERT_TRUE(old->done && after->done) << letGo;
    EXPECT_EQ(PdfCache::running(), 0) << letGo;
    EXPECT_EQ(old->value.value_or(QByteArray("unfinished")), std::nullopt) << letGo << ": not drawn";
    EXPECT_TRUE(after->value.value_or(std::nullopt).has_value()) << letGo;
    EXPECT_EQ(PdfCache::fullKeys(), QList<QString>({"pdf-2:1:768"})) << letGo;
    off_thread::intakePool().waitForDone();
    PdfCache::shutdown();
  }
  pdf_js_io::_beforeOpenCheck = nullptr;
}

TEST_F(PdfCacheTest, ThePageCacheKeepsItsNewest32AndInvalidateClearsOnlyItsId) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  // One id is the beginning of the other, so an invalidation that compared bare prefixes would
  // clear pdf-170 too.
  storePdf("pdf-17", 33);
  storePdf("pdf-170", 1);
  auto render = [&](const QString& id, int page) {
    auto done = await(PdfCache::request(id, page, 300, std::nullopt));
    runUntil([&] { return done->done; });
  };
  for (int page = 1; page <= 32; ++page) render("pdf-17", page);
  ASSERT_EQ(PdfCache::fullKeys().size(), 32);
  // This lookup counts as a use and moves page 1 to the newest end, which leaves page 2 as the one
  // that page 33 pushes out.
  EXPECT_TRUE(PdfCache::cached("pdf-17", 1, 300)) << "page 1 read again: now the newest";
  render("pdf-17", 33);
  EXPECT_EQ(PdfCache::fullKeys().size(), 32);
  EXPECT_TRUE(PdfCache::fullKeys().contains("pdf-17:1:768"));
  EXPECT_FALSE(PdfCache::fullKeys().contains("pdf-17:2:768")) << "the least recently used went";

  render("pdf-170", 1);
  // Read after the last render, so the step of one comes from invalidate alone.
  const int revision = PdfCache::mediaRevision.value();
  PdfCache::invalidate("pdf-17");
  EXPECT_EQ(PdfCache::fullKeys(), QList<QString>{"pdf-170:1:768"});
  EXPECT_EQ(PdfCache::mediaRevision.value(), revision + 1);
}

TEST_F(PdfCacheTest, MissingMediaGivesNoneUntilItArrivesAndAnAdoptedDocumentReplacesTheOldAfterItsRender) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  auto missing = await(PdfCache::request("pdf-9", 1, 300, std::nullopt));
  runUntil([&] { return missing->done; });
  EXPECT_EQ(*missing->value, std::nullopt);
  storePdf("pdf-9", 1);
  auto arrived = await(PdfCache::request("pdf-9", 1, 300, std::nullopt));
  runUntil([&] { return arrived->done; });
  EXPECT_TRUE(*arrived->value) << "the store is asked again";

  const PdfJsDocPtr old = *settle(PdfCache::_doc("pdf-9"))->value;
  ASSERT_TRUE(old);
  auto running = await(PdfCache::request("pdf-9", 1, 1600, std::nullopt));
  clock.advance(0);  // the render starts
  // Two pages against the old document's one: the page count tells at the end which of them the
  // cache holds.
  const PdfJsDocPtr fresh = *settle(pdf_js_io::openPdf(pdf_maker::makePdf({{100, 100}, {100, 100}})))->value;
  PdfCache::adopt("pdf-9", fresh);
  // The render may have finished while the new document was being opened; only a render still
  // running must keep the old engine open.
  if (!running->done) {
    EXPECT_TRUE(old->engine()) << "not closed under a running render";
  }
  runUntil([&] { return running->done; });
  runUntil([&] { return !old->engine(); });
  EXPECT_FALSE(old->engine()) << "closed once its render finished";
  EXPECT_EQ((*settle(PdfCache::_doc("pdf-9"))->value)->pageCount(), 2) << "later renders use the adopted one";
}

// A stored PDF refused at its opening is told once with its reason and not opened again for every page
// asked for; once its media changes it is opened and told anew. Missing media is told nothing.
TEST_F(PdfCacheTest, AStoredPdfRefusedAtItsOpeningIsToldOnceAndNotOpenedAgainUntilItsMediaChanges) {
  struct Case {
    const char* what;
    QByteArray bytes;
    pdf_intake::Problem problem;
  };
  const Case cases[] = {
      {"page 1 a bomb", bomb_pdfs::twoPagesWithABomb(bomb_pdfs::BombAt::bothPages),
       pdf_intake::Problem::expandsTooFar},
      {"a page past the size limit", pdf_maker::rawPdf({{612, 792}, {20000, 20000}}),
       pdf_intake::Problem::pageTooLarge},
  };
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  auto opens = std::make_shared<std::atomic<int>>(0);
  pdf_js_io::_beforeOpenCheck = [opens] { ++*opens; };
  QList<std::pair<QString, QString>> told;
  const Subscription listening =
      PdfCache::refused.listen([&](const std::pair<QString, QString>& refused) { told.append(refused); });
  const auto drawAll = [&](const QString& id) {
    auto first = await(PdfCache::request(id, 1, 300, std::nullopt));
    auto second = await(PdfCache::request(id, 2, 300, std::nullopt, true));
    runUntil([&] { return first->done && second->done; });
    EXPECT_EQ(first->value.value_or(QByteArray()), std::nullopt);
    EXPECT_EQ(second->value.value_or(QByteArray()), std::nullopt);
  };

  drawAll("pdf-missing");
  EXPECT_TRUE(told.isEmpty()) << "missing media is no refusal";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    told.clear();
    *opens = 0;
    const QString id = QStringLiteral("pdf-") + QString::fromLatin1(c.what).replace(u' ', u'-');
    ASSERT_TRUE(settle(MediaStore::put(id, c.bytes))->succeeded());
    const std::pair<QString, QString> refusal{id, QString::fromStdString(pdf_intake::reason(c.problem))};
    drawAll(id);
    drawAll(id);
    EXPECT_EQ(told, QList{refusal});
    EXPECT_EQ(opens->load(), 1) << "opened once";
    EXPECT_TRUE(PdfCache::fullKeys().isEmpty());

    PdfCache::invalidate(id);
    drawAll(id);
    EXPECT_EQ(told, (QList{refusal, refusal})) << "told anew once its media changed";
    EXPECT_EQ(opens->load(), 2);
  }
}

// An open cut off by its time limit is told once, saying it took too long, and not tried again for every
// page asked for after; a screen opened again tries it anew.
TEST_F(PdfCacheTest, AnOpenPastItsTimeLimitIsToldOnceAndTriedAgainOnlyWhenAScreenOpensAgain) {
  pdf_js_io::_devicePixelRatio = [] { return 1.0; };
  storePdf("pdf-slow", 2);
  auto gate = std::make_shared<QSemaphore>();
  auto opens = std::make_shared<std::atomic<int>>(0);
  pdf_js_io::_beforeOpenCheck = [gate, opens] {
    if (++*opens == 1) gate->acquire();
  };
  QList<std::pair<QString, QString>> told;
  const Subscription listening =
      PdfCache::refused.listen([&](const std::pair<QString, QString>& refused) { told.append(refused); });
  const std::pair<QString, QString> tookTooLong{QStringLiteral("pdf-slow"),
                                                QString::fromLatin1(pdf_js_io::kTookTooLong)};

  // While the worker is held, time moves on the clock alone: the fixture's turns wait for the workers.
  const auto heldTurns = [&](const std::function<bool()>& done) {
    until(done, 10'000, [this] {
      clock.advance(0);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    });
  };
  auto held = await(PdfCache::request("pdf-slow", 1, 300, std::nullopt));
  heldTurns([&] { return opens->load() == 1; });
  clock.advance(pdf_js_io::kOpenTimeLimitMs);
  heldTurns([&] { return held->done; });
  EXPECT_EQ(held->value.value_or(QByteArray()), std::nullopt);
  EXPECT_EQ(told, QList{tookTooLong});
  EXPECT_EQ(PdfCache::refusalOf("pdf-slow"), tookTooLong.second);
  gate->release();
  off_thread::intakePool().waitForDone();

  for (int page : {1, 2, 1}) {
    auto again = await(PdfCache::request("pdf-slow", page, 300, std::nullopt));
    runUntil([&] { return again->done; });
    EXPECT_EQ(again->value.value_or(QByteArray()), std::nullopt) << page;
  }
  EXPECT_EQ(opens->load(), 1) << "not opened again for every page";
  EXPECT_EQ(told, QList{tookTooLong}) << "told once";

  PdfCache::tellRefusalsAgain();
  EXPECT_EQ(PdfCache::refusalOf("pdf-slow"), std::nullopt);
  auto reopened = await(PdfCache::request("pdf-slow", 1, 300, std::nullopt));
  runUntil([&] { return reopened->done; });
  EXPECT_EQ(opens->load(), 2);
  EXPECT_TRUE(reopened->value && *reopened->value) << "drawn once the machine is quicker";
  EXPECT_EQ(told, QList{tookTooLong});
  pdf_js_io::_beforeOpenCheck = nullptr;
}

}  // namespace
