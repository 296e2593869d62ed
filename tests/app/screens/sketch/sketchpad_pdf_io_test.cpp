// PDF import into an open sketchpad and its export to a PDF file, on the real
// repository and core, with PDFs made by Qt's PDF writer, the file dialogs
// answered by the tests and the screen's own dialogs and picker clicked
// through the window. Exports are read back with the PDF engine.
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSemaphore>
#include <QtPdf/QPdfDocument>
#include <atomic>
#include <memory>

#include "audio/audio_tools_io.h"
#include "base/app_dirs.h"
#include "base/off_thread.h"
#include "bomb_pdfs.h"
#include "bridge/qen.h"
#include "kit/glass.h"
#include "old_subdoc.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_js_io.h"
#include "pdf_maker.h"
#include "platform/media_store_io.h"
#include "refused_pdfs.h"
#include "repo_test.h"
#include "screens/sketch/canvas/sketch_page_view.h"
#include "screens/sketch/pdf/pdf_files.h"
#include "screens/sketch/pdf/pdf_page_picker.h"
#include "screens/sketch/sketchpad_screen.h"
#include "sketch_covers/sketch_thumb.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"
#include "ui/ui_idle.h"
#include "until.h"

namespace {

// Sizes are width by height in points, so each page has an aspect of 842 / 595, about 1.415 height
// over width, the value the page settings are checked against.
QList<QSizeF> portraitPages(int n) { return QList<QSizeF>(n, QSizeF(595, 842)); }

// The pane's messenger, keeping the text of every toast it is given: what an operation said, whatever is
// on screen when it ends. A failure's toast shows its text in a body of its own, named for it.
class NotingMessenger : public AppScaffoldMessenger {
 public:
  QStringList given;

 protected:
  ui::Toast prepare(ui::Toast toast) override {
    if (toast.content.text) {
      given << *toast.content.text;
    } else if (toast.content.view) {
      const std::unique_ptr<QWidget> body(toast.content.view());
      given << body->accessibleName();
    }
    return AppScaffoldMessenger::prepare(std::move(toast));
  }
};

class SketchpadPdfTest : public RepoTest {
 protected:
  SketchpadPdfTest() {
    start();
    messenger = new NotingMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(600, 800), messenger);
    audio_tools_io::setFileChooser([this](const QString&) -> std::optional<QString> {
      ++picks;
      return picked;
    });
    pdf_files::setSavePathChooser([this](QWidget*, const QString& suggested) -> std::optional<QString> {
      suggestions << suggested;
      return savePath;
    });
  }
  ~SketchpadPdfTest() override {
    delete screen;
    window.reset();
    audio_tools_io::resetFileChooser();
    Repo::resetForTests();
    SketchThumbStore::resetForTests();
    StrokeIntern::reset();
    UiIdle::resetForTests();
    PdfCache::resetForTests();
  }

  void makePad(int pages) {
    qen::createDoc(pad, QStringLiteral("sketchpad"), repo::nowMs());
    for (int i = 0; i < pages; ++i) qen::sketchAddPage(pad, repo::nowMs());
  }
  // A pad of `pages` pages whose first two show the two pages of the stored PDF `bytes`, saved to disk as a
  // sync would have left it.
  void padOverTwoPdfPages(const QString& id, const QByteArray& bytes, int pages) {
    ASSERT_TRUE(settle(MediaStore::put(id, bytes))->succeeded());
    makePad(pages);
    for (int i = 0; i < 2; ++i) {
      PageSettings page;
      page.pdfId = id;
      page.pdfPage = i + 1;
      page.pdfAspect = 792.0 / 612;
      qen::sketchSetPageSettings(pad, i, page.toJson(), repo::nowMs());
    }
    Repo::_touch(pad);
    ASSERT_TRUE(settle(Repo::flush())->succeeded());
  }
  // The settings of the pad's first two pages as stored.
  QStringList firstTwoPagesStored() const {
    return QStringList{qen::sketchPageSettings(pad, 0).value_or(QString()),
                       qen::sketchPageSettings(pad, 1).value_or(QString())};
  }
  static QString line(double y, QColor color = QColor(0x1565C0)) {
    InkStroke s;
    s.pts = {{0.1, y}, {0.9, y}};
    s.color = color;
    s.width = 0.03;
    return s.toJson();
  }
  // The file the open dialog answers with.
  void offer(const QByteArray& bytes, const QString& name = QStringLiteral("picked.pdf")) {
    QFile file(dirs.root() + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    picked = file.fileName();
  }
  void open() {
    screen = new SketchpadScreen(pad, std::nullopt, host);
    screen->setGeometry(QRect(QPoint(0, 0), window->widget()->size()));
    screen->show();
    run();
  }
  void run() {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(20);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  // Openings, renders and the PDF writer run on worker threads: frames go by with real time for them,
  // up to 10 s of it.
  bool until(const std::function<bool()>& done) {
    return ::until(done, 10'000, [this] {
      env.pump(16);
      settleTurn();
      eventsTurn();
    });
  }
  // Starts an operation of the screen; it runs on as the test clicks through it.
  void launch(QCoro::Task<> task) {
    running = watch(std::move(task));
    run();
  }
  bool finished() {
    const bool ended = until([this] { return running && running->done; });
    run();
    return ended && running->succeeded();
  }
  template <typename T>
  T* shown() const {
    T* found = nullptr;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* t = dynamic_cast<T*>(w); t && w->isVisible()) found = t;
    return found;
  }
  // Clicks the visible button with that text, newest first.
  bool pressButton(const QString& text) {
    ui::Button* button = nullptr;
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<ui::Button*>(w); b && b->isVisible() && b->text() == text) button = b;
    if (!button) return false;
    window->click(QPointF(button->mapTo(window->widget(), button->rect().center())));
    run();
    return true;
  }
  // The picker once it is up, after the opening on its worker.
  PdfPagePicker* picker() {
    until([this] { return shown<PdfPagePicker>() != nullptr; });
    return shown<PdfPagePicker>();
  }
  // The text of the toast on screen; a failure's toast shows its text in a body of its own.
  QString toast() const {
    const ui::Toast* shown = messenger->current();
    if (!shown) return {};
    if (shown->content.text) return *shown->content.text;
    if (QWidget* view = messenger->currentView())
      for (QWidget* w : view->findChildren<QWidget*>())
        if (!w->accessibleName().isEmpty() && !dynamic_cast<ui::Button*>(w)) return w->accessibleName();
    return {};
  }
  QList<PageSettings> storedPages() const {
    QList<PageSettings> pages;
    for (int i = 0; i < qen::sketchPageCount(pad); ++i)
      pages.append(PageSettings::fromJson(qen::sketchPageSettings(pad, i)));
    return pages;
  }
  static QStringList storedPdfMedia() {
    QStringList ids;
    auto listing = settle(MediaStore::list());
    for (const QString& id : listing->value.value_or(QStringList()))
      if (id.startsWith(u"pdf-")) ids.append(id);
    return ids;
  }

  QString pad = QStringLiteral("1700000000000888");
  ui::test_kit::UiEnvironment env;
  NotingMessenger* messenger = nullptr;  // owned by the window
  QWidget* host = nullptr;               // owned by the messenger
  std::unique_ptr<ui::test_kit::TestWindow> window;
  SketchpadScreen* screen = nullptr;
  std::optional<QString> picked;
  int picks = 0;
  std::optional<QString> savePath;
  QStringList suggestions;
  std::shared_ptr<TaskOutcome<void>> running;
};

// What is on the single first page decides whether the imported pages replace it.
TEST_F(SketchpadPdfTest, ChosenPagesLandAfterTheLastPageOrReplaceAnUntouchedFirstOneAndOneUndoTakesThemBack) {
  // Each case prepares the only page in its own way and says whether an import may take that
  // page's place.
  struct Case {
    const char* name;
    std::function<void(const QString& pad)> write;  // onto the only page before the screen opens
    bool replaced;
  };
  const std::vector<Case> cases{
      {"untouched, on cream paper",
       [](const QString& pad) {
         // A paper colour alone is not content, so the page is replaced, and its cream does not
         // pass on to the imported page, whose bg is expected to be unset.
         const PageSettings cream{.bg = QStringLiteral("#fbf3e1")};
         qen::sketchSetPageSettings(pad, 0, cream.toJson(), repo::nowMs());
       },
       true},
      {"an empty text box",
       [](const QString& pad) {
         PageSettings page;
         // Text of spaces and line breaks only counts as no text, so this page is replaced
         // although it has a text box.
         page.texts.append(PageTextBox{.id = "t1", .x = 0.1, .y = 0.1, .w = 0.5, .h = 0.2, .md = "  \n "});
         qen::sketchSetPageSettings(pad, 0, page.toJson(), repo::nowMs());
       },
       true},
      {"one stroke", [](const QString& pad) { qen::sketchAddStroke(pad, 0, line(0.2), repo::nowMs()); },
       false},
      {"a text box with words",
       [](const QString& pad) {
         PageSettings page;
         page.texts.append(PageTextBox{.id = "t1", .x = 0.1, .y = 0.1, .w = 0.5, .h = 0.2, .md = "Notes"});
         qen::sketchSetPageSettings(pad, 0, page.toJson(), repo::nowMs());
       },
       false},
      {"a PDF background",
       [](const QString& pad) {
         PageSettings page;
         // Only the id is written and no such file is stored, so the later count of one stored PDF
         // still means the imported one.
         page.pdfId = QStringLiteral("pdf-earlier");
         qen::sketchSetPageSettings(pad, 0, page.toJson(), repo::nowMs());
       },
       false},
  };
  QList<QSizeF> sizes = portraitPages(3);
  // The third page lies on its side, so the two chosen pages have different aspects, about 1.415
  // and 0.707. Mixing up the pages or swapping height and width would show.
  sizes[2] = QSizeF(842, 595);
  offer(pdf_maker::makePdf(sizes));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pad = repo::newId();
    makePad(1);
    c.write(pad);
    const std::optional<QString> before = qen::sketchPageSettings(pad, 0);
    open();

    launch(screen->pdf().importPdf());
    PdfPagePicker* pick = picker();
    ASSERT_TRUE(pick) << "three pages ask which";
    // Page numbers count from 1 here and in pdfPage, while sketch pages count from 0. The button's
    // text carries the number of chosen pages, so finding it also checks the selection.
    pick->set({1, 3});
    ASSERT_TRUE(pressButton(QStringLiteral("Import 2 pages")));
    ASSERT_TRUE(finished());

    const QList<PageSettings> pages = storedPages();
    // Replaced, the imported pages are 0 and 1 and the pad has 2 pages; otherwise they are 1 and
    // 2, the old page stays at 0 and the pad has 3.
    const int first = c.replaced ? 0 : 1;
    ASSERT_EQ(pages.size(), first + 2);
    const QStringList media = storedPdfMedia();
    ASSERT_EQ(media.size(), 1) << "the PDF is stored once";
    for (int i = 0; i < 2; ++i) {
      const PageSettings& page = pages[first + i];
      EXPECT_EQ(page.pdfId, media.front());
      EXPECT_EQ(page.pdfPage, i == 0 ? 1 : 3);
      EXPECT_EQ(page.bg, std::nullopt) << "a plain white sheet";
      EXPECT_TRUE(page.texts.isEmpty());
    }
    EXPECT_NEAR(pages[first].pdfAspect, 842.0 / 595, 1e-3);
    EXPECT_NEAR(pages[first + 1].pdfAspect, 595.0 / 842, 1e-3) << "the landscape page";
    if (!c.replaced) {
      EXPECT_EQ(qen::sketchPageSettings(pad, 0), before) << "the page written on stays";
    }
    EXPECT_EQ(screen->pageCount(), first + 2);
    EXPECT_EQ(screen->activePage(), first) << "the view goes to the first imported page";
    EXPECT_EQ(toast(), "Imported 2 pages");
    EXPECT_FALSE(screen->mediaBusy());

    ASSERT_EQ(screen->undoCount(), 1) << "one step";
    launch(screen->_undo());
    ASSERT_TRUE(finished());
    ASSERT_EQ(qen::sketchPageCount(pad), 1);
    // Both sides are parsed and written again, so a different but equal form of the JSON is no
    // failure; only a changed setting is.
    EXPECT_EQ(PageSettings::fromJson(qen::sketchPageSettings(pad, 0)).toJson(),
              PageSettings::fromJson(before).toJson())
        << "the first page as it was";
    launch(screen->_redo());
    ASSERT_TRUE(finished());
    EXPECT_EQ(qen::sketchPageCount(pad), first + 2);

    // Each case must start clean. The pointer is cleared because the destructor deletes it too,
    // and the stored PDF is removed because the next case expects to find exactly one.
    delete screen;
    screen = nullptr;
    messenger->clear();
    for (const QString& id : media) settle(MediaStore::remove(id));
    PdfCache::resetForTests();
  }
}

// The pad has a stroke on its page, so the first import is added behind it and makes 2 pages. That
// count then has to survive both cancelled imports.
TEST_F(SketchpadPdfTest, AOnePagePdfComesInWithoutThePickerAndACancelledPickerStoresNothing) {
  makePad(1);
  qen::sketchAddStroke(pad, 0, line(0.2), repo::nowMs());
  open();

  offer(pdf_maker::makePdf(portraitPages(1)));
  launch(screen->pdf().importPdf());
  ASSERT_TRUE(finished());
  EXPECT_EQ(qen::sketchPageCount(pad), 2);
  EXPECT_EQ(toast(), "Imported 1 page") << "one page, no plural";
  messenger->clear();

  offer(pdf_maker::makePdf(portraitPages(4)), QStringLiteral("four.pdf"));
  launch(screen->pdf().importPdf());
  ASSERT_TRUE(picker());
  ASSERT_TRUE(pressButton(QStringLiteral("Cancel")));
  ASSERT_TRUE(finished());
  EXPECT_EQ(qen::sketchPageCount(pad), 2);
  EXPECT_EQ(storedPdfMedia().size(), 1) << "only the first import's PDF";
  EXPECT_EQ(toast(), "");

  // An empty answer is a cancelled file dialog. It is still asked for, which makes picks 3 for the
  // three launches.
  picked.reset();
  launch(screen->pdf().importPdf());
  ASSERT_TRUE(finished());
  EXPECT_EQ(picks, 3);
  EXPECT_EQ(qen::sketchPageCount(pad), 2) << "no file, nothing";
  EXPECT_EQ(toast(), "");
}

TEST_F(SketchpadPdfTest, BytesThatAreNoPdfSayWhyAndChangeNothing) {
  makePad(1);
  open();
  // The header is that of a PDF, so looking at the first bytes would not be enough to refuse it;
  // the failure comes from reading the structure.
  offer(QByteArray("%PDF-1.4 but then nothing a PDF holds"));
  launch(screen->pdf().importPdf());
  ASSERT_TRUE(finished());
  EXPECT_EQ(toast(),
            "Could not open that PDF: the file is damaged (its catalog or page tree cannot be found)");
  EXPECT_EQ(qen::sketchPageCount(pad), 1);
  EXPECT_TRUE(storedPdfMedia().isEmpty());
  EXPECT_FALSE(screen->mediaBusy());
  EXPECT_EQ(screen->undoCount(), 0);
}

// Pages brought in from a PDF with a hostile page tree or a bomb on a later page: the import says why and
// stores nothing.
TEST_F(SketchpadPdfTest, PagesFromAHostilePdfAreRefusedSayingWhyAndStoreNothing) {
  makePad(1);
  open();
  const std::vector<refused_pdfs::Refused> cases = refused_pdfs::hostile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messenger->clear();
    offer(c.bytes);
    launch(screen->pdf().importPdf());
    ASSERT_TRUE(finished());
    EXPECT_EQ(toast(), pdf_js_io::couldNotOpen(QString::fromStdString(pdf_intake::reason(c.problem))));
    EXPECT_EQ(qen::sketchPageCount(pad), 1);
    EXPECT_TRUE(storedPdfMedia().isEmpty());
    EXPECT_FALSE(shown<PdfPagePicker>()) << "no pages offered";
    EXPECT_EQ(screen->undoCount(), 0);
  }
}

// A stored PDF whose second page is a bomb (another device's sync brings what its import refuses) opens
// to its first page; page 2's check refuses it: the screen says so once, in the words of a refused
// import, and what is stored is as it was.
TEST_F(SketchpadPdfTest, AStoredPdfRefusedOnceShownSaysSoOnceAndChangesNothing) {
  const QString id = QStringLiteral("pdf-bomb");
  const QByteArray bytes = bomb_pdfs::twoPagesWithABomb(bomb_pdfs::BombAt::secondPage);
  padOverTwoPdfPages(id, bytes, 4);
  if (HasFatalFailure()) return;
  // The PDF's pages as stored (the screen may add a blank page at the end as it is scrolled).
  const QStringList storedBefore = firstTwoPagesStored();
  open();
  const auto drawn = [&](int page) {
    const QString prefix = id + u':' + QString::number(page) + u':';
    for (const QString& key : PdfCache::fullKeys())
      if (key.startsWith(prefix)) return true;
    return false;
  };
  const QString said = QStringLiteral("Could not open that PDF: ") +
                       QString::fromStdString(pdf_intake::reason(pdf_intake::Problem::expandsTooFar));
  // Page 1 is drawn, unless page 2, drawn beside it on another worker, was checked first and refused the
  // PDF already; which comes first is the workers' order.
  ASSERT_TRUE(until([&] { return drawn(1) || messenger->given.contains(said); }))
      << messenger->given.join(u'|').toStdString();
  SketchPageView* view = screen->pageView();
  const QPointF middle(view->mapTo(window->widget(), view->rect().center()));
  for (int step = 0; step < 200 && !messenger->given.contains(said); ++step) {
    window->wheel(middle, QPoint(0, -120));
    env.pump(16);
    settleTurn();
    eventsTurn();
  }
  ASSERT_TRUE(until([&] { return messenger->given.contains(said); }))
      << messenger->given.join(u'|').toStdString();
  for (int step = 0; step < 20; ++step) {
    window->wheel(middle, QPoint(0, step < 10 ? 120 : -120));
    run();
  }
  EXPECT_EQ(messenger->given.count(said), 1);
  EXPECT_FALSE(drawn(1)) << "its pages are dropped, as for a PDF refused at its opening";
  EXPECT_FALSE(drawn(2));

  delete screen;
  screen = nullptr;
  restart();
  EXPECT_EQ(firstTwoPagesStored(), storedBefore);
  EXPECT_EQ(settle(MediaStore::get(id))->value.value_or(std::nullopt), std::optional<QByteArray>(bytes));
  EXPECT_EQ(storedPdfMedia(), QStringList{id});
}

// A stored PDF whose first page is a bomb is refused as it opens: the screen says so once each time it
// opens, in the words of a refused import, draws none of it, and what is stored is as it was.
TEST_F(SketchpadPdfTest, AStoredPdfRefusedAtItsOpeningSaysSoOnceEachOpeningAndChangesNothing) {
  const QString id = QStringLiteral("pdf-bomb");
  const QByteArray bytes = bomb_pdfs::twoPagesWithABomb(bomb_pdfs::BombAt::bothPages);
  padOverTwoPdfPages(id, bytes, 2);
  if (HasFatalFailure()) return;
  const QStringList storedBefore = firstTwoPagesStored();
  const QString said = QStringLiteral("Could not open that PDF: ") +
                       QString::fromStdString(pdf_intake::reason(pdf_intake::Problem::expandsTooFar));
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    open();
    ASSERT_TRUE(until([&] { return messenger->given.count(said) == opening; }))
        << messenger->given.join(u'|').toStdString();
    SketchPageView* view = screen->pageView();
    const QPointF middle(view->mapTo(window->widget(), view->rect().center()));
    for (int step = 0; step < 20; ++step) {
      window->wheel(middle, QPoint(0, step < 10 ? -120 : 120));
      run();
    }
    EXPECT_EQ(messenger->given.count(said), opening);
    EXPECT_TRUE(PdfCache::fullKeys().isEmpty()) << "none of it drawn";
    delete screen;
    screen = nullptr;
  }

  restart();
  EXPECT_EQ(firstTwoPagesStored(), storedBefore);
  EXPECT_EQ(settle(MediaStore::get(id))->value.value_or(std::nullopt), std::optional<QByteArray>(bytes));
  EXPECT_EQ(storedPdfMedia(), QStringList{id});
}

// A stored PDF whose open runs past its time limit (the machine busy, the worker held here) is told once
// in the window, saying it took too long, and is not opened again for every page asked for; the next
// opening of the screen tries it anew and draws it. What is stored is as it was.
TEST_F(SketchpadPdfTest, AStoredPdfWhoseOpenTookTooLongSaysSoOnceAndIsTriedAgainWhenTheScreenOpens) {
  const QString id = QStringLiteral("pdf-slow");
  const QByteArray bytes = pdf_maker::rawPdf({{612, 792}, {612, 792}});
  padOverTwoPdfPages(id, bytes, 3);
  if (HasFatalFailure()) return;
  const QStringList storedBefore = firstTwoPagesStored();
  auto gate = std::make_shared<QSemaphore>();
  auto opens = std::make_shared<std::atomic<int>>(0);
  pdf_js_io::_beforeOpenCheck = [gate, opens] {
    if (++*opens == 1) gate->acquire();
  };
  // The worker let go and the hook gone however the test ends.
  struct LetGo {
    std::shared_ptr<QSemaphore> gate;
    ~LetGo() {
      gate->release();
      pdf_js_io::_beforeOpenCheck = nullptr;
    }
  } const letGo{gate};
  const QString said = pdf_js_io::couldNotOpen(QString::fromLatin1(pdf_js_io::kTookTooLong));
  ASSERT_EQ(said, QStringLiteral("Could not open that PDF: it took too long to open"));
  const auto drawn = [&](int page) {
    const QString prefix = id + u':' + QString::number(page) + u':';
    for (const QString& key : PdfCache::fullKeys())
      if (key.startsWith(prefix)) return true;
    return false;
  };
  // While the open is held on its worker, frames go by without the turns that wait for the workers.
  const auto heldUntil = [&](const std::function<bool()>& done) {
    return ::until(done, 10'000, [this] {
      env.pump(16);
      eventsTurn();
    });
  };
  const auto wheelAround = [&] {
    SketchPageView* view = screen->pageView();
    const QPointF middle(view->mapTo(window->widget(), view->rect().center()));
    for (int step = 0; step < 12; ++step) {
      window->wheel(middle, QPoint(0, step < 6 ? -120 : 120));
      env.pump(16);
      eventsTurn();
    }
  };

  screen = new SketchpadScreen(pad, std::nullopt, host);
  screen->setGeometry(QRect(QPoint(0, 0), window->widget()->size()));
  screen->show();
  ASSERT_TRUE(heldUntil([&] { return opens->load() == 1; })) << "the first page asks for the PDF";
  env.pump(pdf_js_io::kOpenTimeLimitMs);
  ASSERT_TRUE(heldUntil([&] { return messenger->given.contains(said); }))
      << messenger->given.join(u'|').toStdString();
  EXPECT_EQ(PdfCache::refusalOf(id), QString::fromLatin1(pdf_js_io::kTookTooLong));
  wheelAround();
  gate->release();
  off_thread::intakePool().waitForDone();
  run();
  wheelAround();
  run();
  EXPECT_EQ(messenger->given.count(said), 1) << "told once";
  EXPECT_EQ(opens->load(), 1) << "not opened again for every page asked for";
  EXPECT_FALSE(drawn(1));

  delete screen;
  screen = nullptr;
  open();
  EXPECT_EQ(PdfCache::refusalOf(id), std::nullopt) << "the screen opened again forgets the time it took";
  ASSERT_TRUE(until([&] { return drawn(1); })) << "tried anew and drawn";
  EXPECT_EQ(opens->load(), 2);
  EXPECT_EQ(messenger->given.count(said), 1) << "nothing more to tell";

  delete screen;
  screen = nullptr;
  restart();
  EXPECT_EQ(firstTwoPagesStored(), storedBefore);
  EXPECT_EQ(settle(MediaStore::get(id))->value.value_or(std::nullopt), std::optional<QByteArray>(bytes));
  EXPECT_EQ(storedPdfMedia(), QStringList{id});
}

TEST_F(SketchpadPdfTest, AFailedStoreSaysWhyWithoutThePathAndLeavesThePagesAsTheyWere) {
  makePad(1);
  qen::sketchAddStroke(pad, 0, line(0.2), repo::nowMs());
  open();
  // A file where the media folder would be made; the failure names its path.
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME",
          (dirs.root() + QStringLiteral("/a folder named at length so the reason runs long")).toUtf8());
  MediaStore::reset();
  const QString blocked = QDir(app_dirs::supportDir()).filePath(QStringLiteral("qen_media"));
  QDir().mkpath(app_dirs::supportDir());
  QFile block(blocked);
  ASSERT_TRUE(block.open(QIODevice::WriteOnly));
  block.close();

  offer(pdf_maker::makePdf(portraitPages(1)));
  launch(screen->pdf().importPdf());
  ASSERT_TRUE(finished());
  EXPECT_EQ(toast(), QStringLiteral("Could not import that PDF \u2014 cannot create"));
  EXPECT_EQ(qen::sketchPageCount(pad), 1);
  EXPECT_EQ(screen->undoCount(), 0) << "no step for what was not done";
  EXPECT_FALSE(screen->mediaBusy());
  qputenv("XDG_DATA_HOME", dataHome);
}

// A PDF exported with its sketchpad: the restore dialog's three answers.
TEST_F(SketchpadPdfTest, AnEditablePdfOffersItsSketchpadForRestore) {
  const QString source = QStringLiteral("1700000000000999");
  qen::createDoc(source, QStringLiteral("sketchpad"), repo::nowMs());
  qen::sketchAddPage(source, repo::nowMs());
  qen::sketchAddStroke(source, 0, line(0.4, Qt::red), repo::nowMs());
  auto exported = settle(Repo::docExportBytes(source));
  ASSERT_TRUE(exported->succeeded() && exported->value && *exported->value);
  // The carrier PDF has one page, so the flat import goes straight on without the page picker.
  offer(pdf_export::embedEditableDoc(pdf_maker::makePdf(portraitPages(1)), **exported->value));
  makePad(1);
  qen::sketchAddStroke(pad, 0, line(0.2), repo::nowMs());
  open();
  const QStringList docsBefore = settle(Repo::docIds())->value.value_or(QStringList());

  // The cases share one open pad, so their order matters: cancelling leaves 1 page, the flat
  // import makes it 2, and restoring leaves it at 2 because the sketchpad comes back as a document
  // of its own.
  struct Case {
    const char* answer;
    int pages;  // of the open sketchpad afterwards
    bool restored;
    const char* toast;
  };
  const std::vector<Case> cases{
      {"Cancel", 1, false, ""},
      {"Import flat pages", 2, false, "Imported 1 page"},
      {"Restore editable", 2, true, "Editable sketchpad restored \u2014 find it on Home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    launch(screen->pdf().importPdf());
    ASSERT_TRUE(until([this] { return shown<ui::PopupCard>() != nullptr; }));
    ASSERT_TRUE(pressButton(QString::fromUtf8(c.answer)));
    ASSERT_TRUE(finished());
    EXPECT_EQ(qen::sketchPageCount(pad), c.pages);
    EXPECT_EQ(toast(), QString::fromUtf8(c.toast));
    messenger->clear();
    QStringList added;
    for (const QString& id : settle(Repo::docIds())->value.value_or(QStringList()))
      if (!docsBefore.contains(id)) added.append(id);
    ASSERT_EQ(added.size(), c.restored ? 1 : 0);
    if (c.restored) {
      EXPECT_EQ(qen::sketchStrokes(added.front(), 0), qen::sketchStrokes(source, 0)) << "the ink, editable";
      EXPECT_EQ(qen::sketchStrokes(pad, 0).size(), 1) << "the open sketchpad untouched";
    }
  }
}

// A PDF that an earlier version exported, whose sketchpad holds a sub-document without options (refused
// from elsewhere): its sketchpad is the user's own and is restored whole.
TEST_F(SketchpadPdfTest, AnEditablePdfAnEarlierVersionWroteRestoresItsSketchpadWhole) {
  const QString source = QStringLiteral("1700000000000998");
  qen::createDoc(source, QStringLiteral("sketchpad"), repo::nowMs());
  qen::sketchAddPage(source, repo::nowMs());
  qen::sketchAddStroke(source, 0, line(0.4, Qt::red), repo::nowMs());
  const QByteArray earlier = withSubdocWithoutOptions(qen::docExport(source).value());
  ASSERT_FALSE(earlier.isEmpty());
  offer(pdf_export::embedEditableDoc(pdf_maker::makePdf(portraitPages(1)), earlier));
  makePad(1);
  open();
  const QStringList docsBefore = settle(Repo::docIds())->value.value_or(QStringList());

  launch(screen->pdf().importPdf());
  ASSERT_TRUE(until([this] { return shown<ui::PopupCard>() != nullptr; }));
  ASSERT_TRUE(pressButton(QStringLiteral("Restore editable")));
  ASSERT_TRUE(finished());
  EXPECT_EQ(toast(), QStringLiteral("Editable sketchpad restored \u2014 find it on Home"));
  QStringList added;
  for (const QString& id : settle(Repo::docIds())->value.value_or(QStringList()))
    if (!docsBefore.contains(id)) added.append(id);
  ASSERT_EQ(added.size(), 1);
  EXPECT_EQ(qen::sketchStrokes(added.front(), 0), qen::sketchStrokes(source, 0));
}

// The written file read back by the PDF engine.
class SketchpadPdfExportTest : public SketchpadPdfTest {
 protected:
  // QPdfDocument reads from the device without owning it, so the buffer is a member that outlives
  // this call. A second call replaces the buffer, after which the earlier document must not be
  // read any more. Null means the engine refused the bytes or did not finish in time.
  std::unique_ptr<QPdfDocument> readBack(const QByteArray& bytes) {
    buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    auto doc = std::make_unique<QPdfDocument>();
    doc->load(buffer.get());
    until([&] { return doc->status() != QPdfDocument::Status::Loading; });
    if (doc->status() != QPdfDocument::Status::Ready) return nullptr;
    return doc;
  }
  static QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // A two-page sketchpad: a red line on the first page, the second showing page 1 of a stored PDF.
  void makeInkAndPdfPad(bool pdfStored) {
    // Without the stored PDF the second page refers to media that this device does not have, which
    // is the state the export has to refuse.
    makePad(2);
    qen::sketchAddStroke(pad, 0, line(0.5, Qt::red), repo::nowMs());
    const QString media = QStringLiteral("pdf-lecture");
    if (pdfStored) settle(MediaStore::put(media, pdf_maker::makePdf(portraitPages(1))));
    PageSettings pdfPage;
    pdfPage.pdfId = media;
    pdfPage.pdfAspect = 842.0 / 595;
    qen::sketchSetPageSettings(pad, 1, pdfPage.toJson(), repo::nowMs());
  }
  // True says that the operation ended without an uncaught failure, not that a file was written:
  // cancelling and a failure reported by a toast give true as well. Callers look at the toast and
  // the file.
  bool exportAs(const QString& choice) {
    launch(screen->pdf().exportPdf());
    if (!until([this] { return shown<ui::PopupCard>() != nullptr; })) return false;
    if (!pressButton(choice)) return false;
    return finished();
  }

  std::unique_ptr<QBuffer> buffer;
};

TEST_F(SketchpadPdfExportTest, TheFileHoldsEveryPageAtItsSizeWithItsInkAndItsPdfPage) {
  makeInkAndPdfPad(true);
  qen::setDocTitle(pad, QStringLiteral("  Lecture 4 "), repo::nowMs());
  open();
  savePath = dirs.root() + QStringLiteral("/standard.pdf");
  ASSERT_TRUE(exportAs(QStringLiteral("Standard PDF")));
  EXPECT_EQ(suggestions, QStringList{"Lecture 4.pdf"}) << "the title trimmed";
  EXPECT_FALSE(screen->mediaBusy());
  const QByteArray standard = fileBytes(*savePath);
  ASSERT_FALSE(standard.isEmpty());
  EXPECT_FALSE(pdf_export::extractEditableDoc(standard));

  std::unique_ptr<QPdfDocument> doc = readBack(standard);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pageCount(), 2);
  // 794 * 0.75 is 595.5 points. In the height below, evaluation from the left keeps the sum in
  // floating point, about 842.7; 842 / 595 on its own would be the integer 1.
  EXPECT_NEAR(doc->pagePointSize(0).width(), 794 * 0.75, 0.5);
  EXPECT_NEAR(doc->pagePointSize(0).height(), 794 * 0.75 * PageSettings::kDefaultPdfAspect, 0.5);
  EXPECT_NEAR(doc->pagePointSize(1).height(), 794 * 0.75 * 842 / 595, 0.5);
  const QImage first = doc->render(0, QSize(300, 424));
  // The line was drawn at 0.5 page widths, hence 300 * 0.5, row 150, and not half the height. Row
  // 300 is far below its 9 pixels and must be paper.
  const QColor ink = first.pixelColor(150, int(300 * 0.5));
  EXPECT_GT(ink.red(), 200) << "the red line";
  EXPECT_LT(ink.green(), 90);
  EXPECT_GT(first.pixelColor(150, 300).lightness(), 200) << "paper below it";
  const QImage second = doc->render(1, QSize(300, 424));
  EXPECT_LT(second.pixelColor(int(300 * 0.25), int(424 * 0.2)).lightness(), 60) << "the PDF page's square";
  EXPECT_GT(second.pixelColor(int(300 * 0.75), int(424 * 0.75)).lightness(), 200);

  savePath = dirs.root() + QStringLiteral("/editable.pdf");
  ASSERT_TRUE(exportAs(QStringLiteral("Editable PDF")));
  const QByteArray editable = fileBytes(*savePath);
  // This holds only if exporting the unchanged pad twice writes the same bytes, so nothing that
  // varies between runs may go into the file.
  ASSERT_TRUE(editable.startsWith(standard)) << "the same PDF, then the sketchpad";
  const std::optional<QByteArray> embedded = pdf_export::extractEditableDoc(editable);
  ASSERT_TRUE(embedded);
  const auto restored = settle(Repo::restoreDocFromBytes(*embedded));
  ASSERT_TRUE(restored->succeeded());
  EXPECT_EQ(qen::sketchStrokes(*restored->value, 0), qen::sketchStrokes(pad, 0));
  ASSERT_TRUE(readBack(editable)) << "still a PDF to any reader";
}

TEST_F(SketchpadPdfExportTest, NothingIsSavedWhenCancelledOrAPdfPageIsMissingAndAFailedWriteSaysSo) {
  makeInkAndPdfPad(false);
  qen::setDocTitle(pad, QStringLiteral("   "), repo::nowMs());
  open();
  savePath = dirs.root() + QStringLiteral("/out.pdf");

  ASSERT_TRUE(exportAs(QStringLiteral("Cancel")));
  EXPECT_TRUE(suggestions.isEmpty());
  EXPECT_FALSE(screen->mediaBusy());
  EXPECT_EQ(messenger->given, QStringList());

  ASSERT_TRUE(exportAs(QStringLiteral("Standard PDF")));
  EXPECT_EQ(messenger->given,
            QStringList{"Page 2's imported PDF hasn't finished syncing to this device \u2014 try again in a "
                        "moment"});
  EXPECT_TRUE(suggestions.isEmpty()) << "nothing offered for saving";
  EXPECT_FALSE(QFile::exists(*savePath));
  EXPECT_FALSE(screen->mediaBusy());

  settle(MediaStore::put(QStringLiteral("pdf-lecture"), pdf_maker::makePdf(portraitPages(1))));
  savePath = dirs.root() + QStringLiteral("/no such folder/out.pdf");
  messenger->given.clear();
  ASSERT_TRUE(exportAs(QStringLiteral("Standard PDF")));
  EXPECT_EQ(suggestions, QStringList{"sketch.pdf"}) << "a blank title";
  ASSERT_EQ(messenger->given.size(), 1) << messenger->given.join(u'|').toStdString();
  EXPECT_TRUE(messenger->given[0].startsWith("Could not save the PDF: "))
      << messenger->given[0].toStdString();
  EXPECT_EQ(toast(), messenger->given[0]) << "a failure stays until dismissed";
  EXPECT_FALSE(QFile::exists(*savePath));

  qen::setDocTitle(pad, QStringLiteral("../notes/week 2"), repo::nowMs());
  savePath = dirs.root() + QStringLiteral("/week.pdf");
  messenger->given.clear();
  ASSERT_TRUE(exportAs(QStringLiteral("Standard PDF")));
  EXPECT_EQ(suggestions.last(), "_notes_week 2.pdf") << "a title names no folder";
  EXPECT_TRUE(QFile::exists(*savePath));
  EXPECT_EQ(messenger->given, QStringList()) << "a good save says nothing";
}

}  // namespace
