// The launch-request consumer: one request at a time in queue order once
// the repository is ready, the PDF road with its save question, and the
// leftover check after a restart. The neighbouring subsystems are a
// recording stand-in; the repository runs on the real core.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "bridge/native_lib.h"
#include "built_paths.h"
#include "kit/app_toast.h"
#include "pdf/pdf_js_io.h"
#include "platform/kv_io.h"
#include "platform/quick_launch.h"
#include "platform/resume_state.h"
#include "repo/repo.h"
#include "screens/launch/launch_neighbours.h"
#include "screens/launch/launch_request_consumer.h"
#include "service_test.h"
#include "ui/controls.h"
#include "ui/navigator.h"
#include "ui/route.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// A call that stays open until the test finishes it.
struct Pending {
  std::shared_ptr<ui::RouteFuture::State> state = std::make_shared<ui::RouteFuture::State>();
  void finish() { ui::RouteFuture::complete(state, {}); }
};

class RecordingNeighbours : public LaunchNeighbours {
 public:
  QCoro::Task<> openDoc(QWidget* context, OpenDocRequest request) override {
    log.append("open " + request.doc.id + (request.instant ? " instant" : ""));
    opens.push_back({request, context, {}});
    const auto state = opens.back().closed.state;
    co_await ui::RouteFuture(state);
  }
  QCoro::Task<> configureQuickWidget(QWidget*, qint64 id) override {
    log.append(QStringLiteral("quick %1").arg(id));
    co_await ui::RouteFuture(gates[id].state);
  }
  QCoro::Task<> configureTilesWidget(QWidget*, qint64 id) override {
    log.append(QStringLiteral("tiles %1").arg(id));
    co_await ui::RouteFuture(gates[id].state);
  }
  QCoro::Task<QString> createSketchpadFromPdf(QByteArray bytes, QString title, bool holdUpload) override {
    log.append("create " + title + (holdUpload ? " held" : ""));
    // As the real one refuses bytes that are no PDF: with the reason.
    if (!bytes.startsWith("%PDF")) throw PdfRefused(pdf_intake::reason(pdf_intake::Problem::notPdf));
    const QString id = QStringLiteral("pdf%1").arg(++created);
    co_await Repo::createDoc(id, QStringLiteral("sketchpad"));
    co_await Repo::setDocTitle(id, title);
    co_return id;
  }
  QCoro::Task<> keepPdfSketchpad(QString id) override {
    log.append("keep " + id);
    co_return;
  }
  QCoro::Task<> discardPdfSketchpad(QString id) override {
    log.append("discard " + id);
    co_await Repo::deleteForever(id);
  }
  QCoro::Task<QString> sketchFingerprint(QString id) override {
    co_return fingerprints.value(id, QStringLiteral("first"));
  }

  struct Open {
    OpenDocRequest request;
    QWidget* context;
    Pending closed;
  };
  QStringList log;
  std::vector<Open> opens;
  std::map<qint64, Pending> gates;
  QHash<QString, QString> fingerprints;
  int created = 0;
};

LaunchRequest configure(qint64 id, const QString& type) {
  LaunchRequest request;
  request.type = QStringLiteral("configure");
  request.widgetId = id;
  request.widgetType = type;
  return request;
}

class LaunchConsumerTest : public ServiceTest {
 protected:
  LaunchConsumerTest() : neighbours(std::make_shared<RecordingNeighbours>()) {
    LaunchNeighbours::current = neighbours;
    LaunchRequestConsumer::resetForTests();
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    EXPECT_TRUE(watch(KV::init())->succeeded());
    app_toast::setPresenter([this](QWidget*, const QString& text) { toasts.append(text); });
    navigator = new ui::Navigator;
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(800, 600), navigator);
    navigator->push(std::make_unique<ui::PageRoute>([this] {
      home = new QWidget;
      return home;
    }));
    env.settle();
  }
  ~LaunchConsumerTest() override {
    delete consumer;
    app_toast::setPresenter({});
    LaunchNeighbours::current = std::make_shared<LaunchNeighbours>();
    qunsetenv(NativeLib::kLibraryDirVariable);
  }

  void startRepo() { ASSERT_TRUE(settle(Repo::init())->succeeded()); }
  void makeConsumer() {
    consumer = new LaunchRequestConsumer([this] { ++changes; }, home);
    env.settle();
  }
  void queue(const LaunchRequest& request) {
    QList<LaunchRequest> list = QuickLaunch::pending.value();
    list.append(request);
    QuickLaunch::pending.set(list);
  }
  void run() {
    for (int i = 0; i < 20; ++i) {
      settleTurn();
      env.settle();
    }
  }
  QString writePdf(const QString& name, const QByteArray& bytes = "%PDF-1.7 test") {
    const QString path = files.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  LaunchRequest pdfRequest(const QString& path, std::optional<QString> name) {
    LaunchRequest request;
    request.type = QStringLiteral("pdf");
    request.path = path;
    request.name = std::move(name);
    return request;
  }
  SavePdfDialog* dialog() const {
    // The dialog has no meta-object of its own, so findChildren cannot pick it out.
    for (QWidget* widget : window->widget()->findChildren<QWidget*>())
      if (auto* d = dynamic_cast<SavePdfDialog*>(widget); d && d->isVisible()) return d;
    return nullptr;
  }
  void press(QWidget* button) {
    window->click(button->mapTo(window->widget(), button->rect().center()));
    run();
  }
  bool coverOnTop() const { return navigator->routes().size() == 2; }

  std::shared_ptr<RecordingNeighbours> neighbours;
  ui::test_kit::UiEnvironment env;
  ui::Navigator* navigator = nullptr;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  QWidget* home = nullptr;
  LaunchRequestConsumer* consumer = nullptr;
  QTemporaryDir files;
  QStringList toasts;
  int changes = 0;
};

TEST_F(LaunchConsumerTest, CarriesOutOneRequestAtATimeInQueueOrderOnceTheRepositoryIsReady) {
  makeConsumer();
  queue(configure(1, "quick"));
  queue(configure(2, "tiles"));
  queue(configure(0, "quick"));
  queue(configure(3, "quick"));
  run();
  EXPECT_TRUE(neighbours->log.isEmpty()) << "waits for the repository";

  startRepo();
  run();
  EXPECT_EQ(neighbours->log, QStringList{"quick 1"});
  EXPECT_TRUE(consumer->running());
  neighbours->gates[1].finish();
  run();
  EXPECT_EQ(neighbours->log, (QStringList{"quick 1", "tiles 2"}));
  neighbours->gates[2].finish();
  run();
  // The widget id 0 does nothing.
  EXPECT_EQ(neighbours->log, (QStringList{"quick 1", "tiles 2", "quick 3"}));
  neighbours->gates[3].finish();
  run();
  EXPECT_FALSE(consumer->running());
  EXPECT_TRUE(QuickLaunch::pending.value().isEmpty());
}

TEST_F(LaunchConsumerTest, APdfBeforeTheRepositoryRaisesTheCoverAtOnceAndOpensOnceReady) {
  makeConsumer();
  queue(pdfRequest(writePdf("Report.final.pdf"), QStringLiteral(" Report.final.pdf ")));
  run();
  EXPECT_TRUE(consumer->coverShown());
  EXPECT_TRUE(coverOnTop());
  EXPECT_TRUE(neighbours->log.isEmpty());

  startRepo();
  run();
  ASSERT_EQ(neighbours->log, (QStringList{"create Report.final held", "open pdf1 instant"}));
  EXPECT_TRUE(ResumeState::transient.contains("pdf1"));
  EXPECT_EQ(QuickLaunch::pdfLimbo(), (PdfLimbo{QuickLaunch::fingerprintHash("first"), "pdf1"}));
  EXPECT_EQ(neighbours->opens[0].request.doc.kind, "sketchpad");
  EXPECT_TRUE(neighbours->opens[0].request.confirmClose);
}

TEST_F(LaunchConsumerTest, LeavingAnUnchangedPdfAsksAndDontSaveDiscardsItWithoutAToast) {
  startRepo();
  makeConsumer();
  queue(pdfRequest(writePdf("a.pdf"), QStringLiteral("Scan.pdf")));
  run();
  ASSERT_EQ(neighbours->opens.size(), 1u);
  auto& open = neighbours->opens[0];
  QWidget document(home);

  // A tap outside the question keeps the document open.
  auto first = watch(open.request.confirmClose(&document));
  run();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->text(), "Save \"Scan\" to:");
  EXPECT_EQ(dialog()->targetLabel(), "Home (no folder)");
  window->click({3, 3});
  run();
  ASSERT_TRUE(first->done);
  EXPECT_EQ(first->value, false);

  auto second = watch(open.request.confirmClose(&document));
  run();
  ASSERT_NE(dialog(), nullptr);
  press(dialog()->dontSaveButton());
  ASSERT_TRUE(second->done);
  EXPECT_EQ(second->value, true);
  EXPECT_EQ(QuickLaunch::pdfLimbo(), (PdfLimbo{"!drop", "pdf1"}));

  open.closed.finish();
  run();
  EXPECT_EQ(neighbours->log.back(), "discard pdf1");
  EXPECT_EQ(QuickLaunch::pdfLimbo(), std::nullopt);
  EXPECT_FALSE(ResumeState::transient.contains("pdf1"));
  EXPECT_FALSE(consumer->coverShown());
  EXPECT_EQ(navigator->routes().size(), 1u);
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_GE(changes, 1);
}

TEST_F(LaunchConsumerTest, SavingAChangedPdfKeepsItAtHomeAndSaysSo) {
  startRepo();
  makeConsumer();
  queue(pdfRequest(writePdf("b.pdf"), QStringLiteral("b.pdf")));
  run();
  ASSERT_EQ(neighbours->opens.size(), 1u);
  neighbours->fingerprints["pdf1"] = QStringLiteral("with a stroke");
  QWidget document(home);
  auto leave = watch(neighbours->opens[0].request.confirmClose(&document));
  run();
  ASSERT_NE(dialog(), nullptr);
  press(dialog()->saveButton());
  EXPECT_EQ(leave->value, true);
  neighbours->opens[0].closed.finish();
  run();
  EXPECT_TRUE(neighbours->log.contains("keep pdf1"));
  EXPECT_FALSE(neighbours->log.contains("discard pdf1"));
  EXPECT_EQ(toasts, QStringList{"Saved to Home"});
  EXPECT_EQ(QuickLaunch::pdfLimbo(), std::nullopt);
}

TEST_F(LaunchConsumerTest, AFailedHandOverOrAnUnreadableFileSaysSoUnderItsName) {
  startRepo();
  makeConsumer();
  LaunchRequest broken = pdfRequest(QString(), std::nullopt);
  broken.path.reset();
  broken.error = QStringLiteral("access denied");
  queue(broken);
  queue(pdfRequest(files.filePath("missing.pdf"), QStringLiteral("  ")));
  queue(pdfRequest(writePdf("c.pdf", "not a pdf"), QStringLiteral("c.pdf")));
  run();
  EXPECT_EQ(toasts,
            (QStringList{"Couldn't open PDF", "Couldn't read PDF",
                         "c.pdf couldn't be opened as a PDF: " +
                             QString::fromStdString(pdf_intake::reason(pdf_intake::Problem::notPdf))}));
  EXPECT_FALSE(consumer->coverShown());
  EXPECT_EQ(navigator->routes().size(), 1u);
  EXPECT_EQ(QuickLaunch::pdfLimbo(), std::nullopt);
}

TEST_F(LaunchConsumerTest, AfterARestartADroppedPdfGoesWithoutAQuestionAndAChangedOneIsAskedFor) {
  // Held from sync, as a PDF sketchpad is until the user decides.
  KV::set(QStringLiteral("qen:syncHold:"), QStringLiteral("[\"held1\",\"held2\"]"));
  startRepo();
  ASSERT_TRUE(settle(Repo::createDoc("held1", "sketchpad"))->succeeded());
  ASSERT_TRUE(settle(Repo::createDoc("held2", "sketchpad"))->succeeded());
  ASSERT_TRUE(Repo::isSyncHeld("held1"));
  QuickLaunch::setPdfLimbo(PdfLimbo{"!drop", "held1"});
  makeConsumer();
  run();
  EXPECT_EQ(neighbours->log, QStringList{"discard held1"});
  EXPECT_EQ(QuickLaunch::pdfLimbo(), std::nullopt);
  EXPECT_EQ(dialog(), nullptr);
  delete std::exchange(consumer, nullptr);

  LaunchRequestConsumer::resetForTests();
  QuickLaunch::setPdfLimbo(PdfLimbo{QuickLaunch::fingerprintHash("as it was"), "held2"});
  neighbours->fingerprints["held2"] = QStringLiteral("marked up");
  ASSERT_TRUE(settle(Repo::setDocTitle("held2", "Notes"))->succeeded());
  makeConsumer();
  run();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->text(), "You marked up \"Notes\" before Marrowleaf closed. Save it to:");
  window->click({3, 3});
  run();
  ASSERT_NE(dialog(), nullptr) << "this question cannot be dismissed";
  press(dialog()->dontSaveButton());
  EXPECT_EQ(neighbours->log.back(), "discard held2");
  EXPECT_EQ(toasts, QStringList{"Changes not saved"});
}

TEST_F(LaunchConsumerTest, ALeftoverWhoseDocumentIsGoneIsClearedAndReleasedWithoutAPush) {
  startRepo();
  QuickLaunch::setPdfLimbo(PdfLimbo{"abc", "gone"});
  makeConsumer();
  run();
  EXPECT_EQ(QuickLaunch::pdfLimbo(), std::nullopt);
  EXPECT_TRUE(neighbours->log.isEmpty());
}

TEST(LaunchConsumerNames, PdfTitlesDropTheExtensionUnlessTheDotComesFirst) {
  struct Case {
    const char* name;
    const char* title;
  };
  const Case cases[] = {
      {"Report.pdf", "Report"}, {"a.b.pdf", "a.b"}, {".hidden", ".hidden"}, {"plain", "plain"}};
  for (const Case& c : cases) EXPECT_EQ(LaunchRequestConsumer::pdfTitle(c.name), c.title) << c.name;
}

}  // namespace
