// One attachment's page on its own: a picture from the local store that the
// wheel zooms and a tap or leaving the page un-zooms, a file that is not on
// this device, a file without a preview that offers its bytes, and a PDF the program refuses.
#include "screens/panes/attachments/attachment_page.h"

#include <QtCore/QBuffer>
#include <QtCore/QThreadPool>

#include "base/off_thread.h"
#include "panes_fixture.h"
#include "pdf/pdf_intake.h"
#include "pdf_maker.h"

namespace {

// Drives a single page through the path it takes in the viewer: bytes are put into the local
// store, the page is opened and started, and it leaves its loading state with a picture, a notice
// or a download card. The fixture records what the page reports through its callbacks, and the
// tests compare those records after wheel turns, taps and clicks. Bytes have to be stored before
// the page is opened, since opening also starts the load and waits for its end. Leaving that step
// out is how the missing file is produced.
QByteArray pngBytes(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  // The buffer writes straight into bytes, so the encoded picture is there once save() returns and
  // no copy back is needed.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class AttachmentPageTest : public PanesTest {
 protected:
  AttachmentPageTest() {
    startRepo();
    host = new QWidget;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 400), host);
    run();
  }
  AttachmentPage* open(const QString& id, const QString& mime) {
    TaskAtt entry;
    entry.id = id;
    entry.name = QStringLiteral("File");
    entry.mime = mime;
    auto* page = new AttachmentPage(entry, std::nullopt, host);
    // The callbacks are set before start(), so a report made while loading is recorded too.
    page->onZoomChanged = [this](bool zoomed) { zooms.push_back(zoomed); };
    page->onBytes = [this](const QString& id, const QByteArray& bytes) { loaded.emplace_back(id, bytes); };
    page->onDownload = [this](const QByteArray& bytes) { downloads.push_back(bytes); };
    page->onClose = [this] { ++closes; };
    page->setGeometry(0, 0, 600, 400);
    page->show();
    page->start();
    // Pictures decode on the worker pool: each turn waits for it, then lets its result in.
    for (int turn = 0; turn < 200 && page->shows() == AttachmentPage::Shows::loading; ++turn) {
      // Waiting for the pool alone is not enough, because the result still has to reach the page
      // through the event loop. The limit of 200 turns lets a page that stays in loading fail its
      // test's check of shows() instead of looping forever.
      QThreadPool::globalInstance()->waitForDone();
      run(2);
    }
    return page;
  }
  QWidget* host = nullptr;
  std::vector<bool> zooms;
  std::vector<std::pair<QString, QByteArray>> loaded;
  std::vector<QByteArray> downloads;
  int closes = 0;
};

TEST_F(AttachmentPageTest, APictureZoomsWithTheWheelAndATapOrLeavingThePageUnzoomsIt) {
  const QByteArray png = pngBytes(300, 200);
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("img-1"), png))->succeeded());
  AttachmentPage* page = open(QStringLiteral("img-1"), QStringLiteral("image/png"));
  ASSERT_EQ(page->shows(), AttachmentPage::Shows::image);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].first, QStringLiteral("img-1"));
  EXPECT_EQ(loaded[0].second, png);
  EXPECT_EQ(page->downloadButton(), nullptr) << "a picture that shows needs no download card";

  // An angle delta of 120 is one notch of an ordinary wheel, and one notch takes the scale from 1
  // to 1.25.
  window->wheel(centre(page), QPoint(0, 120));
  run();
  EXPECT_DOUBLE_EQ(page->scale(), 1.25);
  EXPECT_EQ(zooms, std::vector<bool>{true});
  page->tapAt(QPointF(300, 200));
  EXPECT_DOUBLE_EQ(page->scale(), 1);
  EXPECT_EQ(zooms, (std::vector<bool>{true, false}));
  EXPECT_EQ(closes, 0) << "the tap took the zoom back, it did not close";

  // Twenty notches are more than the limit allows, so the scale has to stop exactly at the
  // maximum.
  for (int notch = 0; notch < 20; ++notch) window->wheel(centre(page), QPoint(0, 120));
  run();
  EXPECT_DOUBLE_EQ(page->scale(), attachment_pager::kMaxImageScale);
  // The zoom must be gone before the next tap: on a zoomed page that tap would only take the zoom
  // back and closes would stay 0.
  page->setActive(false);
  EXPECT_DOUBLE_EQ(page->scale(), 1) << "a page left behind drops its zoom";
  page->tapAt(QPointF(300, 200));
  EXPECT_EQ(closes, 1) << "unzoomed, a tap closes";
}

TEST_F(AttachmentPageTest, AFileNotOnThisDeviceSaysSoAndOnlyATapBesideItsCardCloses) {
  AttachmentPage* page = open(QStringLiteral("gone-1"), QStringLiteral("application/zip"));
  ASSERT_EQ(page->shows(), AttachmentPage::Shows::missing);
  EXPECT_EQ(page->noticeText(), QStringLiteral("This file isn't on this device yet — connect Google Drive"));
  EXPECT_EQ(page->downloadButton(), nullptr) << "no bytes to offer";
  EXPECT_TRUE(loaded.empty());
  // The same call gives two outcomes by position: the card keeps the tap to itself, while (5, 5)
  // lies in the page's corner outside the card.
  page->tapAt(page->cardRect().center());
  EXPECT_EQ(closes, 0);
  page->tapAt(QPointF(5, 5));
  EXPECT_EQ(closes, 1);
}

TEST_F(AttachmentPageTest, AFileWithoutAPreviewOffersItsBytesForSaving) {
  const QByteArray zip("PK\x03\x04 not really a zip", 22);
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("zip-1"), zip))->succeeded());
  AttachmentPage* page = open(QStringLiteral("zip-1"), QStringLiteral("application/zip"));
  ASSERT_EQ(page->shows(), AttachmentPage::Shows::noPreview);
  EXPECT_EQ(page->noticeText(), QStringLiteral("No preview for this file type"));
  // The button is null when there are no bytes to offer, so this has to stop the test before the
  // click uses it.
  ASSERT_NE(page->downloadButton(), nullptr);
  run();
  window->click(centre(page->downloadButton()));
  run();
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0], zip);
}

// A stored PDF the intake refuses (another device's sync brings it) says why on its card, in the words of
// a refused import, and still offers its bytes; none of it is opened.
TEST_F(AttachmentPageTest, ARefusedPdfSaysWhyOnItsCardAndOffersItsBytes) {
  const QByteArray pdf = pdf_maker::rawPdf({{612, 792}, {20000, 20000}});
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("pdf-big"), pdf))->succeeded());
  AttachmentPage* page = open(QStringLiteral("pdf-big"), QStringLiteral("application/pdf"));
  for (int turn = 0; turn < 200 && page->shows() == AttachmentPage::Shows::loading; ++turn) {
    off_thread::intakePool().waitForDone();
    run(2);
  }
  ASSERT_EQ(page->shows(), AttachmentPage::Shows::noPreview);
  EXPECT_EQ(page->noticeText(),
            QStringLiteral("Could not open that PDF: ") +
                QString::fromStdString(pdf_intake::reason(pdf_intake::Problem::pageTooLarge)));
  EXPECT_NE(page->downloadButton(), nullptr);
}

}  // namespace
