// The shared files screen: its lists, order, filters, card texts and avatar
// stacks, and the page in a pane with its banner, sections and the share
// dialog behind "Manage sharing".
#include "screens/home/shared_files_screen.h"
#include "share_fixture.h"
#include "wallpaper_scene.h"

namespace {

using shared_files::Filter;

class SharedFilesTest : public ShareViewsTest {
 protected:
  static Collaborator member(const QString& email, ShareRole role, bool pending = false,
                             const QString& name = {}) {
    Collaborator c;
    c.email = email;
    c.name = name;
    c.role = role;
    c.pending = pending;
    return c;
  }
  // The share id is derived from the root, so shareOf("x", ...) gives "s-x", and two shares of one
  // root would carry the same id. docIds stays empty here; a test that needs a file count fills it
  // in itself.
  static ShareInfo shareOf(const QString& root, ShareRole mine, QList<Collaborator> members,
                           qint64 editedAt = 0) {
    ShareInfo s;
    s.shareId = "s-" + root;
    s.docId = root;
    s.myRole = mine;
    s.members = std::move(members);
    // Zero leaves docEdits empty, which stands for a share nobody has edited, rather than
    // recording an edit at time zero.
    if (editedAt > 0) s.docEdits = {{root, DocEdit{"bob@x.org", editedAt}}};
    return s;
  }
  // Keeps the order of the shares, so that comparing with a list checks the sorting as well as the
  // contents.
  static QStringList roots(const QList<ShareInfo>& shares) {
    QStringList out;
    for (const ShareInfo& s : shares) out.append(s.docId);
    return out;
  }
};

TEST_F(SharedFilesTest, ListsSortSplitAndFallBack) {
  const QString apple = makeDoc("note", "apple");
  const QString banana = makeDoc("note", "Banana");
  const QString cherry = makeDoc("note", "cherry");
  // In both groups the input runs against the order expected for "updated": banana (5000) stands
  // before cherry (9000), and apple before not-here. Passing them through unsorted would fail.
  const QList<ShareInfo> shares{
      shareOf(banana, ShareRole::owner, {}, 5000),
      shareOf(apple, ShareRole::editor, {}),
      shareOf(cherry, ShareRole::owner, {}, 9000),
      shareOf("not-here", ShareRole::viewer, {}),
  };
  // The reader's own role splits the lists: owner goes to byYou, editor and viewer go to withYou.
  const auto updated = shared_files::sharedLists(shares, "", "updated");
  EXPECT_EQ(roots(updated.byYou), QStringList({cherry, banana})) << "later edits first";
  EXPECT_EQ(roots(updated.withYou), QStringList({"not-here", apple}))
      << "no edits: by title, a document not here first";
  const auto byName = shared_files::sharedLists(shares, "", "name");
  EXPECT_EQ(roots(byName.byYou), QStringList({banana, cherry})) << "titles compared in lower case";
  // "ban" finds "Banana" whatever its case and matches neither share of withYou. That empties the
  // list which the fallback below needs.
  const auto searched = shared_files::sharedLists(shares, "ban", "updated");
  EXPECT_EQ(roots(searched.byYou), QStringList({banana}));
  EXPECT_TRUE(searched.withYou.isEmpty());
  EXPECT_EQ(shared_files::effectiveFilter(Filter::withMe, searched), Filter::all)
      << "an empty choice falls back";
  EXPECT_EQ(shared_files::effectiveFilter(Filter::mine, searched), Filter::mine);
  // The title "apple" does not contain "zed", so the match has to come from the member.
  const auto byMember = shared_files::sharedLists(
      {shareOf(apple, ShareRole::owner, {member("zed@y.org", ShareRole::editor, true, "Zed")})}, "zed",
      "updated");
  EXPECT_EQ(byMember.byYou.size(), 1) << "members' names and e-mails are searched, pending ones too";
}

TEST_F(SharedFilesTest, CardTextsAndStacks) {
  const QString folder = makeDoc("folder", "Team");
  // Has the same address as the account passed to subtitle below, which is how the reader is left
  // out of the count of people.
  const auto me = member("ann@x.org", ShareRole::owner);
  struct Case {
    const char* why;
    ShareInfo share;
    bool folder;
    QString expected;
  } cases[] = {
      {"one other accepted", shareOf("d", ShareRole::owner, {me, member("bob@x.org", ShareRole::editor)}),
       false, "With 1 person"},
      {"nobody else", shareOf("d", ShareRole::owner, {me}), false, "Not shared with anyone yet"},
      {"two pending",
       shareOf("d", ShareRole::owner,
               {me, member("b@x", ShareRole::editor, true), member("c@x", ShareRole::viewer, true),
                member("d@x", ShareRole::editor), member("e@x", ShareRole::editor)}),
       false, "With 2 people · 2 pending"},
      {"a member's share names its owner",
       shareOf("d", ShareRole::editor, {member("bob@x.org", ShareRole::owner, false, "Bob"), me}), false,
       "From Bob"},
      {"no owner listed", shareOf("d", ShareRole::viewer, {}), false, "From someone"},
  };
  // In the "two pending" case five members are listed. Leaving out the reader and the pending b
  // and c leaves d and e, hence "With 2 people · 2 pending".
  for (const Case& c : cases)
    EXPECT_EQ(shared_files::subtitle(c.share, "ann@x.org", c.folder), c.expected) << c.why;
  ShareInfo team = shareOf(folder, ShareRole::owner, {me});
  // The folder's own id is among docIds and is not counted as a file: two ids give "1 file".
  team.docIds = {folder, "child"};
  EXPECT_EQ(shared_files::subtitle(team, "ann@x.org", true), "Not shared with anyone yet · 1 file");
  // With no ids at all the count stops at 0 and does not become -1 for the folder that is missing
  // from the list.
  team.docIds = {};
  EXPECT_EQ(shared_files::subtitle(team, "ann@x.org", true), "Not shared with anyone yet · 0 files");

  // The two numbers add up to the count: 4 splits into 2 and 2, while 3 still fits whole and
  // leaves nothing over.
  EXPECT_EQ(shared_files::stackShown(4), std::make_pair(2, 2));
  EXPECT_EQ(shared_files::stackShown(3), std::make_pair(3, 0));
  ShareInfo edited = shareOf("d", ShareRole::owner, {member("bob@x.org", ShareRole::editor, false, "Bob")});
  // The newest edit decides the line: "a" is five minutes old, "b" dates from the first
  // millisecond of the epoch and has no author. Bob's name is found through the member with the
  // edit's address.
  edited.docEdits = {{"a", DocEdit{"bob@x.org", Clock::nowMs() - 5 * 60'000}}, {"b", DocEdit{"", 1}}};
  EXPECT_EQ(shared_files::lastEditLine(edited, "ann@x.org"), std::optional<QString>("Edited by Bob 5m ago"));
  EXPECT_FALSE(shared_files::lastEditLine(shareOf("d", ShareRole::owner, {}), "ann@x.org"));
}

// The page lays its own background over the wallpaper: the opaque page colour, or in Glassy Sea the frost
// under the translucent page colour; never the wallpaper itself beside the cards.
TEST_F(SharedFilesTest, ThePageCoversTheWallpaperWithItsBackground) {
  // Frosts are made where the test sees them finish.
  BackdropFrost::worker = [](std::function<QImage()> work, std::function<void(QImage)> done) {
    // Both steps run before the worker returns, so there is no thread to wait for between asking
    // for a frost and painting with it.
    done(work());
  };
  for (const AppThemeKey key : {AppThemeKey::lucid, AppThemeKey::cyberObsidian, AppThemeKey::standardLight}) {
    SCOPED_TRACE(AppThemeKeyMeta::name(key).toStdString());
    ui::test_kit::TestWindow shown(QSize(700, 600));
    ui::Theme::provide(shown.widget(), AppTheme::data(key));
    WallpaperScene scene(shown.widget(), key, QColor(40, 200, 90));
    run();
    // Taken before the page is placed, at one of the points examined later, because the bare
    // wallpaper cannot be read there afterwards.
    const QColor backdrop = shown.grab().pixelColor(5, 400);
    auto* screen = new SharedFilesScreen(key);
    scene.place(screen);
    run();
    const QString mine = makeDoc("note", "Mine");
    // Filed while the screen is already up, so the card appears only if the page follows changes
    // of the store.
    ShareStore::put(shareOf(mine, ShareRole::owner, {member("ann@x.org", ShareRole::owner)}));
    run();
    // The frost is asked for by a paint and made 250 ms later, the baked backdrop first.
    for (int i = 0; i < 3; ++i) {
      // Grabbing makes the window paint, which asks for the frost; moving the clock on ends the
      // wait, and run() delivers the result for the next round's paint.
      shown.grab();
      env.clock().advance(BackdropFrost::kCoalesceMs);
      run();
    }
    // contains() compares whole entries, here without regard to case, so a heading set in capitals
    // passes too.
    ASSERT_TRUE(screen->texts().contains("Shared by you", Qt::CaseInsensitive));
    const QImage shot = shown.grab();
    shot.save(QStringLiteral("shared-files-%1.png").arg(AppThemeKeyMeta::name(key)));
    WallpaperScene::expectBesideCards(shot, {QPoint(5, 400), QPoint(350, 580)}, page_card::pagePalette(key),
                                      backdrop);
    // Deleted by hand while the scene and the window it was placed in still exist; both go at the
    // end of this pass.
    delete screen;
  }
}

TEST_F(SharedFilesTest, PageShowsTheBannerSectionsAndManagesSharing) {
  SharedFilesScreen* screen = nullptr;
  // The route builds its own widget, so the builder hands the pointer out through the captured
  // reference. It stays null until the route has been built, which the ASSERT below checks.
  shell->pane(0)->navigator()->push(std::make_unique<ui::PageRoute>([&screen] {
    screen = new SharedFilesScreen(AppThemeKey::standardLight);
    return screen;
  }));
  run();
  env.pump(400);
  run();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->texts().contains("Nothing shared yet"));

  const QString mine = makeDoc("note", "Mine");
  const QString theirs = makeDoc("note", "Theirs");
  ShareStore::put(shareOf(mine, ShareRole::owner, {member("ann@x.org", ShareRole::owner)}));
  ShareStore::put(shareOf(theirs, ShareRole::viewer, {member("bob@x.org", ShareRole::owner, false, "Bob")}));
  ShareInvite invite;
  invite.shareId = "s-x";
  invite.docId = "x";
  // Only the sender's address is set, and the banner is expected to say "Someone" instead of
  // showing that address.
  invite.fromEmail = "cy@x.org";
  ShareStore::setInvites({invite});
  run();
  const QStringList texts = screen->texts();
  EXPECT_TRUE(texts.contains("1 pending invite"));
  EXPECT_TRUE(texts.contains("Someone wants to share with you"));
  EXPECT_TRUE(texts.contains("Shared by you", Qt::CaseInsensitive));
  EXPECT_TRUE(texts.contains("Shared with you", Qt::CaseInsensitive));
  EXPECT_TRUE(texts.contains("From Bob"));
  EXPECT_FALSE(texts.contains("Nothing shared yet"));

  // "From Bob" is the card text of the share with the viewer role, so its absence shows that the
  // whole second list is hidden.
  screen->setFilter(Filter::mine);
  run();
  EXPECT_FALSE(screen->texts().contains("From Bob")) << "only the shares by you";

  // The button's name ends in the document's id, which tells the buttons of several cards apart.
  ui::Pressable* manage = share_ui::findNamed<ui::Pressable>(screen, "Manage sharing " + mine);
  ASSERT_TRUE(manage);
  window->click(centre(manage));
  run();
  // dialog() searches the whole window and returns null when none is open, so this has to stop the
  // test before docId() is read.
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog()->docId(), mine);
}

}  // namespace
