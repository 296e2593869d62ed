// Sketchpads made from PDFs on the real repository and core: one page per PDF
// page linked to it, the PDF stored once, folders and holds, keeping and
// discarding, the cover from the render cache, and the fingerprint.
#include "sketch_covers/pdf_sketchpad.h"

#include <QtCore/QCoreApplication>

#include "bomb_pdfs.h"
#include "bridge/native_lib.h"
#include "built_paths.h"
#include "page_tree_pdfs.h"
#include "pdf/pdf_intake.h"
#include "pdf/pdf_js_io.h"
#include "pdf_maker.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "refused_pdfs.h"
#include "repo/repo.h"
#include "service_test.h"
#include "sketch_covers/sketch_cover.h"
#include "sketch_model/sketch_model.h"
#include "until.h"

namespace {

// The tests drive sketchpad creation through the actual stores rather than fakes. The constructor
// prepares the library path and both stores, create() turns PDF bytes into a document id, and
// page() and value() read the result back through Repo and MediaStore. Calls are coroutines, so
// settle() has to run each one to its end before its outcome is read.
class PdfSketchpadTest : public ServiceTest {
 protected:
  PdfSketchpadTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    EXPECT_TRUE(settle(KV::init())->succeeded());
    EXPECT_TRUE(settle(Repo::init())->succeeded());
  }
  // The variable belongs to the whole process, so it is cleared here to keep it from reaching
  // whatever runs next.
  ~PdfSketchpadTest() override { qunsetenv(NativeLib::kLibraryDirVariable); }

  // A failed creation records a test failure but does not stop the test. It then returns an empty
  // id, so a test that goes on to use the id should assert on it first.
  QString create(const QByteArray& pdf, pdf_sketchpad::CreateOptions options = {}) {
    auto made = settle(pdf_sketchpad::createSketchpadFromPdf(pdf, "Lecture", options));
    EXPECT_TRUE(made->succeeded()) << (made->failed() ? errorText(made->error) : "not done");
    return made->value.value_or(QString());
  }
  // The outcome is dereferenced unchecked, so the page must exist. The index counts from 0.
  PageSettings page(const QString& id, int index) {
    return PageSettings::fromJson(*settle(Repo::sketchPageSettings(id, index))->value);
  }
  template <typename T>
  T value(QCoro::Task<T>&& task) {
    // Only for calls expected to succeed: a failed or unfinished one has no value to dereference.
    return *settle(std::move(task))->value;
  }
};

TEST_F(PdfSketchpadTest, EachPdfPageBecomesASketchPageLinkedToTheStoredPdf) {
  // Portrait, landscape and square pages, so that swapped sides or swapped pages would show in the
  // aspects.
  const QByteArray pdf = pdf_maker::makePdf({{595, 842}, {842, 595}, {400, 400}});
  const QString id = create(pdf);
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(value(Repo::docKind(id)), std::optional<QString>("sketchpad"));
  EXPECT_EQ(value(Repo::docTitle(id)), "Lecture");
  ASSERT_EQ(value(Repo::sketchPageCount(id)), 3);
  const std::optional<QString> pdfId = page(id, 0).pdfId;
  ASSERT_TRUE(pdfId && pdfId->startsWith("pdf-"));
  // The aspect is height over width: 842 / 595 is about 1.415, 595 / 842 about 0.707, and the
  // square gives 1.
  const double aspects[] = {842.0 / 595, 595.0 / 842, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(page(id, i).pdfId, pdfId) << i;
    // PDF pages count from 1 while sketch pages count from 0, so sketch page 0 links to PDF page
    // 1.
    EXPECT_EQ(page(id, i).pdfPage, i + 1);
    EXPECT_NEAR(page(id, i).pdfAspect, aspects[i], 0.01) << i;
  }
  EXPECT_EQ(value(MediaStore::get(*pdfId)), std::optional<QByteArray>(pdf)) << "stored unchanged";
  EXPECT_EQ(value(pdf_sketchpad::pdfIdOfSketchpad(id)), pdfId);
  EXPECT_FALSE(Repo::parentFolderOf(id)) << "at Home";
  EXPECT_FALSE(Repo::isSyncHeld(id));
}

TEST_F(PdfSketchpadTest, BytesThatAreNoPdfStoreNothing) {
  const QStringList before = value(Repo::docIds());
  auto made = settle(pdf_sketchpad::createSketchpadFromPdf("not a pdf at all", "Notes"));
  EXPECT_TRUE(made->failed());
  EXPECT_EQ(value(Repo::docIds()), before);
  // Each sketchpad's PDF is stored under its own id, so a file written before the bytes were
  // refused would be listed here.
  EXPECT_TRUE(value(MediaStore::list()).isEmpty());
}

TEST_F(PdfSketchpadTest, InAFolderAndHeldItIsMadeOutsideFirstThenFiledAndKeptOrDiscarded) {
  const QString folder = value(Repo::createFolder("Course"));
  const QByteArray pdf = pdf_maker::makePdf({{300, 400}});

  const QString filed = create(pdf, {.folderId = folder});
  EXPECT_EQ(Repo::parentFolderOf(filed), std::optional<QString>(folder));
  EXPECT_FALSE(Repo::isSyncHeld(filed));

  // Same bytes and folder as before; only the hold differs, so a difference in the sync state
  // comes from the option.
  const QString held = create(pdf, {.folderId = folder, .holdUpload = true});
  EXPECT_EQ(Repo::parentFolderOf(held), std::optional<QString>(folder));
  EXPECT_TRUE(Repo::isSyncHeld(held)) << "held back from sync until kept";
  const QString heldPdf = *value(pdf_sketchpad::pdfIdOfSketchpad(held));
  ASSERT_TRUE(settle(pdf_sketchpad::keepPdfSketchpad(held))->succeeded());
  EXPECT_FALSE(Repo::isSyncHeld(held));
  // Releasing answers whether there was a hold to release, so false shows that keeping had already
  // done it.
  EXPECT_FALSE(Repo::releaseMediaUpload(heldPdf)) << "keeping released the PDF's hold too";

  const QString discarded = create(pdf, {.holdPdf = true});
  // The PDF's id is read through the sketchpad, so it has to be fetched before the discard removes
  // the document.
  const QString discardedPdf = *value(pdf_sketchpad::pdfIdOfSketchpad(discarded));
  EXPECT_FALSE(Repo::isSyncHeld(discarded)) << "only the PDF is held";
  ASSERT_TRUE(settle(pdf_sketchpad::discardPdfSketchpad(discarded))->succeeded());
  EXPECT_FALSE(value(Repo::docExists(discarded)));
  EXPECT_FALSE(value(MediaStore::get(discardedPdf))) << "its PDF went with it";
  // All three sketchpads came from identical bytes. This holds only because each creation stores
  // its PDF under an id of its own, so discarding one cannot take another's file.
  EXPECT_TRUE(value(MediaStore::get(heldPdf))) << "the others' stay";
}

TEST_F(PdfSketchpadTest, TheCoverShowsTheFirstPdfPageFromTheRenderCache) {
  const QString id = create(pdf_maker::makePdf({{400, 400}}));
  // Only started here, not settled, because the page arrives from another thread. Missing PDFs are
  // not allowed, so an unavailable page would give an empty value instead of bare paper.
  auto drawn = watch(sketch_cover::renderSketchCover("plain", page(id, 0).toJson(), {}, {}, false, id));
  // The engine draws on a worker thread: wait (up to 10 s of real time) for it.
  until([&] { return drawn->done; }, 10'000,
        [this] {
          advance(0);
          eventsTurn();
        });
  ASSERT_TRUE(drawn->succeeded());
  ASSERT_TRUE(*drawn->value) << "the PDF page was had";
  const QImage& cover = **drawn->value;
  // Both coordinates scale with the width, as page positions are in page widths. On this 400-point
  // page the samples fall at about (100, 80), inside the dark square, and (280, 80), on white.
  EXPECT_LT(qGray(cover.pixel(int(cover.width() * 0.25), int(cover.width() * 0.2))), 60)
      << "the page's square";
  EXPECT_GT(qGray(cover.pixel(int(cover.width() * 0.7), int(cover.width() * 0.2))), 200)
      << "beside it the page";
}

TEST_F(PdfSketchpadTest, TheFingerprintFollowsTitlePagesAndPageContent) {
  const QChar nul(0);
  const QString empty = repo::newId();
  ASSERT_TRUE(settle(Repo::createDoc(empty, "sketchpad"))->succeeded());
  ASSERT_TRUE(settle(Repo::setDocTitle(empty, "Blank"))->succeeded());
  // Without pages the fingerprint ends after the title and the page count, parted by a NUL.
  EXPECT_EQ(value(pdf_sketchpad::sketchFingerprint(empty)), QString("Blank") + nul + "0");

  const QString id = create(pdf_maker::makePdf({{300, 400}}));
  const QString made = value(pdf_sketchpad::sketchFingerprint(id));
  // The count is followed by three NULs in a row because the two fields between them, strokes and
  // typed text, are empty. The page's settings come last, which the next check relies on.
  EXPECT_TRUE(made.startsWith(QString("Lecture") + nul + "1" + nul + nul + nul)) << "no strokes, no text";
  EXPECT_TRUE(made.endsWith(page(id, 0).toJson()));
  ASSERT_TRUE(settle(Repo::setDocTitle(id, "Lecture 2"))->succeeded());
  // Only the title changed in between, so the title alone is enough to alter the fingerprint.
  EXPECT_NE(value(pdf_sketchpad::sketchFingerprint(id)), made);
}

// A PDF the intake refuses fails the creation with the reason, and leaves no document and no stored file:
// whatever its page tree, its size, its count or what its streams expand to.
TEST_F(PdfSketchpadTest, ARefusedPdfMakesNoSketchpadAndStoresNothing) {
  const QStringList docsBefore = value(Repo::docIds());
  // Each case pairs the bytes with the problem expected of them. The first two lie just beyond a
  // limit: one page more than kMaxPages, and a side of 14401 points.
  std::vector<refused_pdfs::Refused> refused = {
      {"more pages than the limit",
       pdf_maker::rawPdf(QList<QSizeF>(pdf_intake::kMaxPages + 1, QSizeF(612, 792))),
       pdf_intake::Problem::tooManyPages},
      {"a page a point over the side limit", pdf_maker::rawPdf({{1, 14401}}),
       pdf_intake::Problem::pageTooLarge},
      {"a header and nothing else", QByteArray("%PDF-1.4 truncated"), pdf_intake::Problem::damaged},
      {"a page listed 200,000 times under a count of one", page_tree_pdfs::pageListed(200'000, 1),
       pdf_intake::Problem::damagedTree},
      {"a compression bomb in a form of the second page",
       bomb_pdfs::twoPagesWithABomb(bomb_pdfs::BombAt::secondPageForm), pdf_intake::Problem::expandsTooFar},
  };
  for (refused_pdfs::Refused& hostile : refused_pdfs::hostile()) refused.push_back(std::move(hostile));
  // The cases share one repository and media store, so anything a refused PDF left behind would
  // also fail the cases after it.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto made = settle(pdf_sketchpad::createSketchpadFromPdf(c.bytes, "Lecture", {}));
    ASSERT_TRUE(made->failed());
    // Comparing the reason, not just the failure, shows that each PDF was refused for its own
    // problem and not by an earlier check.
    EXPECT_EQ(pdf_js_io::refusalReason(made->error), QString::fromStdString(pdf_intake::reason(c.problem)))
        << errorText(made->error);
    EXPECT_TRUE(value(MediaStore::list()).isEmpty());
    EXPECT_EQ(value(Repo::docIds()), docsBefore);
  }
}

}  // namespace
