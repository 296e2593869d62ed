// A share link reaching the program through the host window, as the shell
// hands it over: given to the running program or named on its command line
// at start, it is offered once over whatever screen is in front, joined through the real share client
// against the loopback share service, and the shared note is still there
// when the repository is read again from disk. The link the share dialog
// copies is one such link. A link of another form is refused with a notice
// and nothing is kept of it.
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include "bridge/qen.h"
#include "host_window.h"
#include "platform/host_messenger.h"
#include "platform/kv_io.h"
#include "platform/quick_launch.h"
#include "platform/share_links.h"
#include "program_end.h"
#include "screens/home/home_screen.h"
#include "screens/launch/launch_request_consumer.h"
#include "share_fixture.h"

namespace {

class ShareLinkJourneyTest : public ShareViewsTest {
 protected:
  ShareLinkJourneyTest() {
    HomeScreen::parts().hosts = [](QWidget* parent, std::function<void()> onChanged) -> QWidget* {
      return new LaunchRequestConsumer(std::move(onChanged), parent);
    };
    SplitShell::setHomeFactory([](AppThemeKey key) { return new HomeScreen(key); });
    sync->drive = true;
  }
  ~ShareLinkJourneyTest() override {
    window.reset();
    HomeScreen::parts().hosts = {};
    Host::attach(nullptr);
  }

  // The program as it starts: the host window with what its command line named, the launch bridge, and
  // the shell with the real home.
  void startProgram(const QStringList& commandLine) {
    window.reset();
    host = std::make_unique<HostWindow>(commandLine);
    host->attach(link.hostEnd());
    Host::attach(&link.appEnd());
    QuickLaunch::install();
    makeShell();
  }
  // Bob's note n1, shared with anyone who has the secret "sec", as an editor.
  QString bobsNote() {
    const QString shareId = service.addShare("bob@x.org", "n1", "note");
    service.share(shareId)->title = "Field notes";
    service.share(shareId)->linkMode = "editor";
    service.share(shareId)->secret = "sec";
    return shareId;
  }
  QString toastText() const {
    const ui::Toast* toast = shell->pane(0)->messenger()->current();
    return toast ? toast->content.text.value_or(QString()) : QString();
  }
  bool asking(const QString& first, const QString& second) const {
    const auto buttons = topButtons();
    return buttons.size() == 2 && buttons[0]->text() == first && buttons[1]->text() == second;
  }
  // Answers the prompt with "Add", puts the item on the home, and waits for the join.
  void addToHome(const QString& shareId) {
    ASSERT_TRUE(until([&] { return asking("Cancel", "Add"); })) << "the link is offered";
    chooseTop(1);
    ASSERT_TRUE(until([&] { return asking("Home screen", "Choose a folder…"); })) << "where to put it";
    chooseTop(0);
    ASSERT_TRUE(until([&] { return toastText() == QStringLiteral("Shared item added"); }))
        << toastText().toStdString();
    EXPECT_EQ(service.calls().count("POST /api/shares/" + shareId + "/join"), 1);
  }
  // The repository and settings written out, then read again from disk as at the next start.
  void reopen() {
    endProgram();
    window.reset();
    Repo::resetForTests();
    KV::resetForTests();
    ShareStore::resetForTests();
    ShareLinks::resetForTests();
    ASSERT_TRUE(watch(KV::init())->succeeded());
    Repo::_syncEngine = sync;
    Repo::_shareClient = std::make_shared<LiveShareClient>();
    startRepo();
    ShareLinks::_loadPersisted();
  }

  HostLink link;
  std::unique_ptr<HostWindow> host;
};

// Two panes, each with its home, and a note of this device open over the first home: one prompt comes,
// over the note.
TEST_F(ShareLinkJourneyTest, AShareLinkPassedToARunningProgramOpensTheShare) {
  const QString shareId = bobsNote();
  qen::createDoc("mine", "note", repo::nowMs());
  qen::noteSetText("mine", "my words", repo::nowMs());
  startProgram({});
  shell->_toggleSplit(QSizeF(window->widget()->size()));
  env.pump(SplitShell::kDeployMs + 100);
  run();
  ASSERT_TRUE(shell->pane(1) && home(1));
  ASSERT_TRUE(openNote("mine"));
  ASSERT_FALSE(home(0)->isVisible()) << "the note covers the first home";
  EXPECT_TRUE(ui::Overlay::of(window->widget()).entries().empty()) << "nothing offered before a link comes";

  // As a second instance hands it over when the user opens the link.
  EXPECT_EQ(
      host->receiveHandOver(single_instance::handOverPayload("marrowleaf://share#/s/" + shareId + "/sec")),
      1);
  ASSERT_TRUE(until([&] { return asking("Cancel", "Add"); })) << "the link is offered";
  EXPECT_EQ(ui::Overlay::of(window->widget()).entries().size(), 1u) << "once, though each home has a joiner";
  EXPECT_TRUE(find<DocHeaderBar>(0)) << "over the note, which stays open";
  addToHome(shareId);
  EXPECT_TRUE(host->pending().empty()) << "taken from the host";
  EXPECT_FALSE(ShareLinks::pending().value());
  EXPECT_FALSE(KV::get(ShareLinks::kPendingKey)) << "used, so forgotten";
  ASSERT_TRUE(ShareStore::rootInfoFor("n1"));

  reopen();
  EXPECT_TRUE(qen::listDocIds().contains("n1")) << "the shared note is on this device";
  ASSERT_TRUE(ShareStore::rootInfoFor("n1"));
  EXPECT_EQ(ShareStore::rootInfoFor("n1")->shareId, shareId);
  EXPECT_FALSE(ShareLinks::pending().value()) << "not offered again";
}

TEST_F(ShareLinkJourneyTest, ALinkOnTheCommandLineAtStartOpensTheShare) {
  const QString shareId = bobsNote();
  startProgram({"marrowleaf://share/#/s/" + shareId + "/sec"});
  addToHome(shareId);

  reopen();
  EXPECT_TRUE(qen::listDocIds().contains("n1"));
  EXPECT_EQ(ShareStore::rootInfoFor("n1").value_or(ShareInfo{}).shareId, shareId);
}

// Ann copies the link of her note from its share dialog; Vic opens that text as the shell hands a clicked
// link over, starting the program, and joins the note.
TEST_F(ShareLinkJourneyTest, ACopiedLinkOpensTheShareOnAnotherAccountsDevice) {
  startProgram({});
  const QString id = makeDoc("note", "Trip plan");
  ShareDialog* d = openDialog(id);
  ASSERT_TRUE(d);
  press("Change general access");
  chooseTop(2);  // "Anyone with the link · edit"
  ASSERT_TRUE(until([&] { return idle() && d->link().has_value(); }));
  press("Copy link");
  const QString copied = QGuiApplication::clipboard()->text();
  const auto share = ShareStore::rootInfoFor(id);
  ASSERT_TRUE(share);
  EXPECT_EQ(copied, "marrowleaf://share#/s/" + share->shareId + "/" + service.share(share->shareId)->secret);

  // Vic's device: his account owns the local store.
  storage_io::saveDriveAccount("vic@x.org", "Vic", "");
  storage_io::saveStoreOwner("vic@x.org");
  sync->token = QStringLiteral("tok-vic");
  reopen();
  ASSERT_FALSE(qen::listDocIds().contains(id)) << "Vic's device starts without Ann's note";
  startProgram({copied});
  addToHome(share->shareId);
  const auto joined = ShareStore::rootInfoFor(id);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->shareId, share->shareId);
  EXPECT_EQ(joined->myRole, ShareRole::editor);
  EXPECT_TRUE(qen::listDocIds().contains(id));
}

// The host passes on whatever begins with the scheme; the application keeps none of a link of another
// form, says so, and offers nothing.
TEST_F(ShareLinkJourneyTest, AMalformedOrForeignLinkIsRefusedWithANoticeAndNothingKept) {
  const QString shareId = bobsNote();
  startProgram({});
  const QString addresses[] = {
      "marrowleaf://elsewhere.example#/s/" + shareId + "/sec",
      "marrowleaf://share#/s/" + shareId + "/sec/../../x",
      "marrowleaf://share#/s/" + shareId + "%2F..%2Fx/sec",
      "marrowleaf:" + shareId + "/sec",
  };
  for (const QString& address : addresses) {
    SCOPED_TRACE(address.toStdString());
    shell->pane(0)->messenger()->clear();
    run();
    EXPECT_EQ(host->receiveHandOver(single_instance::handOverPayload(address)), 1);
    ASSERT_TRUE(until([&] { return toastText() == LaunchRequestConsumer::kRefusedLink; }));
    EXPECT_TRUE(shell->pane(0)->messenger()->current()->persists()) << "stays until dismissed";
    EXPECT_FALSE(ShareLinks::pending().value());
    EXPECT_FALSE(KV::get(ShareLinks::kPendingKey));
    EXPECT_TRUE(topButtons().empty()) << "nothing offered";
  }
  EXPECT_TRUE(service.calls().filter("/api/shares/" + shareId).isEmpty()) << "the service never asked";
}

}  // namespace
