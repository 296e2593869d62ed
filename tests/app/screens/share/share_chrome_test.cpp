// The share chrome: the header's share control with its avatar stack,
// presence and viewer pill; a tile's collaborator strip; and the invites
// dialog answering invitations and merge requests against the loopback
// share service; share notices as toasts; the prompt that joins a pending
// share link.
#include "bridge/qen.h"
#include "platform/kv_io.h"
#include "platform/share_links.h"
#include "screens/share/share_widgets.h"
#include "share_fixture.h"
#include "ui/test_kit/ui_test_kit.h"

namespace {

// Shares exist in two places in these tests: in the loopback service, which answers requests and
// counts them, and in ShareStore, which the widgets watch. Helpers that fill only one side suit
// tests that need no answer from the other.
class ShareChromeTest : public ShareViewsTest {
 protected:
  // Returns null when the window holds no such button, so callers assert the result before they
  // use it.
  share_ui::HeaderShareButton* headerButton() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<share_ui::HeaderShareButton*>(w)) return b;
    return nullptr;
  }
  static Collaborator member(const QString& email, ShareRole role, bool pending = false) {
    Collaborator c;
    c.email = email;
    c.role = role;
    c.pending = pending;
    return c;
  }
  // Builds only the local record for ShareStore::put. The service knows nothing of it unless the
  // test adds a share with the same id there.
  static ShareInfo shareOf(const QString& shareId, const QString& root, ShareRole mine,
                           QList<Collaborator> members) {
    ShareInfo s;
    s.shareId = shareId;
    s.docId = root;
    s.myRole = mine;
    s.members = std::move(members);
    return s;
  }
  // No toast and a toast without text both read as empty, so tests can wait for this to become
  // non-empty. A toast left from an earlier step would end such a wait too early, which is why it
  // is cleared first where one may still be up.
  QString toastText() const {
    const ui::Toast* toast = shell->pane(0)->messenger()->current();
    return toast ? toast->content.text.value_or(QString()) : QString();
  }
  // A note of this device with words of its own.
  static void localNote(const QString& id, const QString& title, const QString& text) {
    qen::createDoc(id, "note", repo::nowMs());
    qen::setDocTitle(id, title, repo::nowMs());
    qen::noteSetText(id, text, repo::nowMs());
  }
  // Searches every document on the device, so the exact lists that tests compare with also prove
  // that no additional copy was made.
  static QStringList titlesEndingIn(const QString& suffix) {
    QStringList out;
    for (const QString& id : qen::listDocIds())
      if (qen::docTitle(id).endsWith(suffix)) out.append(qen::docTitle(id));
    return out;
  }
  // Bob's share of root with Ann invited, filed as Ann's invitation.
  QString inviteAnn(const QString& root, const QString& kind, const QString& title,
                    const QStringList& docs = {}) {
    const QString shareId = service.addShare("bob@x.org", root, kind);
    service.share(shareId)->title = title;
    service.share(shareId)->docs = docs;
    // The last argument leaves the membership pending in the service, in step with the invitation
    // filed locally below.
    service.addMember(shareId, "ann@x.org", "editor", true);
    ShareInvite invite;
    invite.shareId = shareId;
    invite.docId = root;
    invite.kind = kind;
    invite.title = title;
    invite.fromEmail = "bob@x.org";
    invite.role = ShareRole::editor;
    // Replaces the whole list of invitations, so one left over from an earlier call is gone
    // afterwards.
    ShareStore::setInvites({invite});
    return shareId;
  }
  // Bob's share of root that anyone with the secret "sec" joins in the role.
  QString linkedShare(const QString& root, const QString& role) {
    const QString shareId = service.addShare("bob@x.org", root, "note");
    service.share(shareId)->linkMode = role;
    service.share(shareId)->secret = "sec";
    return shareId;
  }
  // A shown link joiner whose folder picker is always dismissed.
  share_ui::ShareLinkJoiner* showJoiner() {
    share_ui::ShareLinkJoiner::FolderPicker none = [](QWidget*) -> QCoro::Task<std::optional<QString>> {
      co_return std::nullopt;
    };
    auto* joiner = new share_ui::ShareLinkJoiner(none, home(0));
    joiner->show();
    run();
    return joiner;
  }
  // The merge request of root has been sent and the share refreshed after it.
  static bool mergeRequested(const QString& root) {
    const auto record = Repo::_mergePendingRecord(root);
    return record && record->requested;
  }
  // The alert on top is the divergence question.
  bool askingAboutLocalCopies() const {
    const auto buttons = topButtons();
    // The size is checked before the third button is read. Placement and join prompts have two
    // buttons, so they are not taken for this question. Its answers, by index, are Cancel, Ask to
    // merge and Keep separate copy.
    return buttons.size() == 3 && buttons[2]->variant() == ui::Button::Variant::Filled;
  }
};

// A drop-down label at its own width shows its whole title and description (the general access row's):
// it draws as much ink as the same label with room to spare.
TEST(DropLabelTest, ALabelAtItsOwnWidthShowsItsWholeText) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window(QSize(600, 100));
  for (const bool boxed : {false, true}) {
    SCOPED_TRACE(boxed ? "boxed" : "plain");
    // Sums how far each pixel's grey is from the background. A label with its text cut short draws
    // a different amount of ink than the same label with extra width.
    const auto inkOf = [&](int extra) {
      auto* label = new share_ui::DropLabel(QStringLiteral("Restricted"),
                                            QStringLiteral("Only people with access can open it"),
                                            std::nullopt, window.widget());
      label->setBoxed(boxed);
      label->setGeometry(0, 0, label->sizeHint().width() + extra, label->sizeHint().height());
      label->show();
      const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      // The limit comes from the size hint and not from the real width, so the tight and the roomy
      // label are measured over the same columns.
      const int right = label->sizeHint().width() - 20;  // the text's end, before the arrow
      // The picture is already taken, and the label is removed so that the next one does not lie
      // over it in the window.
      delete label;
      const int ground = qGray(shot.pixel(1, shot.height() / 2));
      double ink = 0;
      for (int y = 2; y < shot.height() - 2; ++y)
        for (int x = 2; x < right; ++x) ink += std::abs(qGray(shot.pixel(x, y)) - ground);
      return ink;
    };
    const double roomy = inkOf(80);
    // Without any ink the ratio below would divide by zero, and a label that drew nothing could
    // not prove anything.
    ASSERT_GT(roomy, 0);
    EXPECT_NEAR(inkOf(0) / roomy, 1.0, 0.03);
  }
}

TEST_F(ShareChromeTest, HeaderButtonShowsTheStackOnceTwoHaveAccepted) {
  const QString id = makeDoc("note", "Board");
  openNote(id);
  share_ui::HeaderShareButton* button = headerButton();
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->grouped());
  EXPECT_EQ(button->tooltipText(), "Share");

  // Only the owner has accepted: still the plain share icon.
  ShareStore::put(
      shareOf("s1", id, ShareRole::owner,
              {member("ann@x.org", ShareRole::owner), member("bob@x.org", ShareRole::editor, true)}));
  run();
  EXPECT_FALSE(button->grouped());

  // Four accepted, the user a viewer, someone else here: pill, three avatars, count 4, presence dot.
  ShareStore::put(shareOf("s1", id, ShareRole::viewer,
                          {member("bob@x.org", ShareRole::owner), member("ann@x.org", ShareRole::viewer),
                           member("vic@x.org", ShareRole::editor), member("cy@x.org", ShareRole::editor),
                           member("dee@x.org", ShareRole::editor, true)}));
  run();
  EXPECT_TRUE(button->grouped());
  // Five members are listed but one is still pending, which leaves four. The stack draws at most
  // three faces, and the count carries the full number.
  EXPECT_EQ(button->count(), 4);
  EXPECT_EQ(button->avatarsShown(), 3);
  EXPECT_TRUE(button->viewOnlyPill());
  EXPECT_FALSE(button->presenceShown()) << "nobody in the room yet";
  // The address is in capitals while the member's is not, so this also checks that the user is
  // recognised whatever the case of the letters.
  ShareSync::_setPresence(id, QStringList{"ANN@x.org"});
  run();
  EXPECT_FALSE(button->presenceShown()) << "the user alone does not count";
  ShareSync::_setPresence(id, QStringList{"ann@x.org", "vic@x.org"});
  run();
  EXPECT_TRUE(button->presenceShown());
  // The tooltip gathers the states checked above: the accepted count, someone else's presence and
  // the viewer role.
  EXPECT_EQ(button->tooltipText(), "Shared with 4 · someone is here now · view only · — manage");

  window->click(centre(button));
  run();
  ASSERT_TRUE(dialog()) << "the stack opens the share dialog too";
  EXPECT_EQ(dialog()->docId(), id);
}

TEST_F(ShareChromeTest, TileStripLeavesOutTheUserAndPendingAndFitsItsWidth) {
  const QList<Collaborator> members{
      member("ann@x.org", ShareRole::owner), member("bob@x.org", ShareRole::editor),
      member("vic@x.org", ShareRole::editor), member("cy@x.org", ShareRole::viewer),
      member("dee@x.org", ShareRole::viewer, true)};
  auto* host = new ui::View;
  auto* strip = new share_ui::TileCollaboratorRow(members, host);
  ui::test_kit::TestWindow stage(QSize(300, 100), host);
  // Five members less the owner, who is the user here, and less the pending one leave three.
  ASSERT_EQ(strip->others().size(), 3) << "the user and the pending invitation are left out";
  struct Case {
    int width;
    int avatars;
    int more;
  } cases[] = {{60, 1, 2}, {200, 3, 0}, {40, 0, 0}};
  for (const Case& c : cases) {
    strip->setGeometry(0, 0, c.width, 26);
    run();
    EXPECT_EQ(strip->avatarsShown(), c.avatars) << c.width;
    EXPECT_EQ(strip->moreCount(), c.more) << c.width;
  }
}

TEST_F(ShareChromeTest, InvitesDialogDeclinesAndAcceptsInPlace) {
  const QString shared = service.addShare("bob@x.org", "doc-a", "note");
  service.share(shared)->title = "Trip";
  service.addMember(shared, "ann@x.org", "editor", true);
  const QString other = service.addShare("vic@x.org", "doc-b", "tasklist");
  // The second share has no title and is a task list, so the dialog also has to build a row for an
  // invitation without a name.
  service.share(other)->title = "";
  service.addMember(other, "ann@x.org", "viewer", true);
  ShareInvite trip;
  trip.shareId = shared;
  trip.docId = "doc-a";
  trip.title = "Trip";
  trip.fromEmail = "bob@x.org";
  trip.fromName = "Bob";
  trip.role = ShareRole::editor;
  ShareInvite list;
  list.shareId = other;
  list.docId = "doc-b";
  list.kind = "tasklist";
  list.fromEmail = "vic@x.org";
  list.role = ShareRole::viewer;
  ShareStore::setInvites({trip, list});

  int picks = 0;
  // The picker counts its calls and answers like a dismissed dialog, which shows both that the
  // folder choice reached it and what a cancelled choice leads to.
  share_ui::FolderPicker picker = [&picks](QWidget*) -> QCoro::Task<std::optional<QString>> {
    ++picks;
    co_return std::nullopt;
  };
  // The returned state follows the dialog's task while the test goes on. The check at the end that
  // it is not done proves that neither answer closed the dialog.
  auto shown = watch(share_ui::showShareInvitesDialog(home(0), picker));
  run();
  QWidget* card = objectNamed("shareInvites");
  ASSERT_TRUE(card);

  // Declining one reaches the service and the row goes; the dialog stays open.
  pressIn(card, "Decline " + other);
  ASSERT_TRUE(until([&] { return ShareStore::invites.value().size() == 1; }));
  // Calls are recorded as method and path, so counting the exact string shows that the request was
  // sent once and for this share.
  EXPECT_EQ(service.calls().count("POST /api/shares/" + other + "/decline"), 1);
  ASSERT_TRUE(objectNamed("shareInvites"));

  // "Choose a folder…" with the picker dismissed cancels the accept.
  pressIn(card, "Accept " + shared);
  chooseTop(1);
  run();
  EXPECT_EQ(picks, 1);
  // The place is chosen before the service is asked, so a dismissed picker leaves the invitation
  // unanswered and the same row can be pressed again.
  EXPECT_EQ(service.calls().count("POST /api/shares/" + shared + "/accept"), 0);

  // The home screen: accepted, filed, and the toast names it.
  pressIn(card, "Accept " + shared);
  chooseTop(0);
  // The share's record and the toast may arrive in different turns, so both are awaited together
  // and their order does not matter.
  ASSERT_TRUE(until([&] { return ShareStore::rootInfoFor("doc-a").has_value() && !toastText().isEmpty(); }));
  EXPECT_EQ(service.calls().count("POST /api/shares/" + shared + "/accept"), 1);
  EXPECT_EQ(toastText(), "\"Trip\" added");
  EXPECT_TRUE(ShareStore::invites.value().isEmpty());
  ASSERT_TRUE(until([&] {
    // The dialog is looked up anew at each poll, and an empty list stands in when it is not there,
    // so a closed dialog makes the wait fail instead of crashing the test.
    QWidget* now = objectNamed("shareInvites");
    for (QWidget* w : now ? now->findChildren<QWidget*>() : QList<QWidget*>())
      if (auto* line = dynamic_cast<share_ui::TextLine*>(w); line && line->text() == "No pending invites.")
        return true;
    return false;
  }));
  EXPECT_FALSE(shown->done);
}

TEST_F(ShareChromeTest, AFailedAcceptSaysSoAndKeepsTheInvitation) {
  const QString shared = service.addShare("bob@x.org", "doc-a", "note");
  service.addMember(shared, "ann@x.org", "editor", true);
  ShareInvite trip;
  trip.shareId = shared;
  trip.docId = "doc-a";
  trip.title = "Trip";
  trip.fromEmail = "bob@x.org";
  ShareStore::setInvites({trip});
  // Only the accept call fails. Returning nullopt hands every other request on to the service's
  // normal answer, so the failure seen is that of the accept alone.
  service.intercept = [](const FakeRequest& r) -> std::optional<FakeResponse> {
    if (r.path.endsWith("/accept")) return FakeResponse::json(500, R"({"error":"down"})");
    return std::nullopt;
  };
  // The picker is left empty because this test takes the home screen and so does not choose a
  // folder.
  auto shown = watch(share_ui::showShareInvitesDialog(home(0), {}));
  run();
  QWidget* card = objectNamed("shareInvites");
  ASSERT_TRUE(card);
  pressIn(card, "Accept " + shared);
  chooseTop(0);
  ASSERT_TRUE(until([&] { return !toastText().isEmpty(); }));
  EXPECT_EQ(toastText(), "Could not accept the invite — try again.");
  // The failed accept must leave the state as it was: the invitation stays for another try and no
  // share is filed for its document.
  EXPECT_EQ(ShareStore::invites.value().size(), 1);
  EXPECT_FALSE(ShareStore::rootInfoFor("doc-a"));
}

TEST_F(ShareChromeTest, MergeApprovalCardResolvesThroughTheService) {
  const QString id = makeDoc("note", "Plan");
  const QString shareId = service.addShare("ann@x.org", id);
  ShareInfo mine = shareOf(shareId, id, ShareRole::owner, {member("ann@x.org", ShareRole::owner)});
  MergeReq req;
  req.email = "bob@x.org";
  // Eight documents exceed what the card lists: it names the first six and sums up the other two
  // as "+2 more".
  for (int i = 1; i <= 8; ++i) req.docs.append({QString::number(i), "D" + QString::number(i)});
  mine.mergeReqs = {req};
  ShareStore::put(mine);
  auto shown = watch(share_ui::showShareInvitesDialog(home(0), {}));
  run();
  QWidget* card = objectNamed("shareInvites");
  ASSERT_TRUE(card);
  // The request lives in the owner's share record and not among the invitations, yet the same
  // dialog shows it as a card of its own.
  share_ui::MergeApprovalCard* approval = nullptr;
  for (QWidget* w : card->findChildren<QWidget*>())
    if (auto* a = dynamic_cast<share_ui::MergeApprovalCard*>(w)) approval = a;
  ASSERT_TRUE(approval);
  EXPECT_EQ(approval->text(), "bob@x.org asks to merge their earlier changes into \"Plan\"");
  EXPECT_EQ(approval->changedText(), "Changed: D1, D2, D3, D4, D5, D6 +2 more");
  pressIn(card, "Decline");
  ASSERT_TRUE(
      until([&] { return service.calls().count("POST /api/shares/" + shareId + "/merge/resolve") == 1; }));
  // The requests are kept in a local copy, so both iterators of the search belong to one list and
  // stay valid while the body is read.
  const auto rest = service.rest();
  const auto resolve = std::find_if(rest.cbegin(), rest.cend(),
                                    [](const FakeRequest& r) { return r.path.endsWith("/merge/resolve"); });
  ASSERT_NE(resolve, rest.cend());
  // Approving and declining use the same path, so the count above cannot tell them apart and the
  // body has to be read.
  EXPECT_TRUE(resolve->body.contains("\"approve\":false"));
}

TEST_F(ShareChromeTest, NoticesBecomeToastsInPushOrderAndAreCleared) {
  ShareStore::pushNotices({"early"});
  auto* listener = new share_ui::ShareNoticeListener(home(0));
  listener->show();
  run();
  EXPECT_EQ(toastText(), "early") << "a notice pushed before the listener stood shows once it does";
  EXPECT_TRUE(ShareStore::notices.value().isEmpty());
  // The first toast is cleared because "one" would otherwise wait in the queue behind it.
  shell->pane(0)->messenger()->clear();
  run();

  ShareStore::pushNotices({"one", "two", "three"});
  run();
  ui::ToastMessenger* toasts = shell->pane(0)->messenger();
  ASSERT_TRUE(toasts->current());
  EXPECT_EQ(toastText(), "one");
  EXPECT_EQ(toasts->current()->durationMs, 5000);
  EXPECT_FALSE(toasts->current()->persists());
  // Of three notices one is shown and two wait. The store is emptied at once all the same, since
  // from here on the messenger's queue holds them.
  EXPECT_EQ(toasts->queued(), 2u);
  EXPECT_TRUE(ShareStore::notices.value().isEmpty());
}

// The pane shows the notices over whatever screen is in front of it, not only over the home.
TEST_F(ShareChromeTest, NoticesShowOverADocumentInFront) {
  localNote("n1", "Plan", "words");
  ASSERT_TRUE(openNote("n1"));
  // These two assertions make sure the home really is covered, without which the toast would prove
  // nothing new. The test builds no listener of its own, so the toast has to come from the shell.
  ASSERT_NE(topPage(0), home(0));
  ASSERT_FALSE(home(0)->isVisible()) << "the note covers the home";
  ShareStore::pushNotices({"Upload failed for \"Plan\"", "Merged \"Plan\""});
  run();
  EXPECT_EQ(toastText(), "Upload failed for \"Plan\"");
  EXPECT_EQ(shell->pane(0)->messenger()->queued(), 1u);
  EXPECT_TRUE(ShareStore::notices.value().isEmpty());
}

TEST_F(ShareChromeTest, APendingLinkIsOfferedOnceDriveIsConnected) {
  const QString shareId = service.addShare("bob@x.org", "doc-l", "note");
  service.share(shareId)->linkMode = "viewer";
  service.share(shareId)->secret = "sec";
  // The link is stored as the share's id, a slash and the secret. Loading it by hand puts the test
  // where a restart with a link still waiting would be.
  KV::set(ShareLinks::kPendingKey, shareId + "/sec");
  ShareLinks::_loadPersisted();
  ASSERT_TRUE(ShareLinks::pending().value());
  share_ui::ShareLinkJoiner::FolderPicker none = [](QWidget*) -> QCoro::Task<std::optional<QString>> {
    co_return std::nullopt;
  };
  auto* joiner = new share_ui::ShareLinkJoiner(none, home(0));
  joiner->show();
  run();
  EXPECT_FALSE(joiner->busy()) << "no prompt while Drive is not connected";
  EXPECT_TRUE(topButtons().empty());

  // Setting the flag announces nothing. The joiner looks again because the account notice is sent,
  // so both lines are needed.
  sync->drive = true;
  Repo::_notify({&Repo::notices.account});
  run();
  ASSERT_TRUE(joiner->busy());
  ASSERT_EQ(topButtons().size(), 2u) << "Cancel, Add";
  chooseTop(1);
  // Dismissing the placement keeps the link for the next repository change.
  ASSERT_EQ(topButtons().size(), 2u) << "Home screen, Choose a folder…";
  // A press near the window's corner lands outside the prompt and dismisses it, which is not the
  // same as answering Cancel.
  window->click({4, 4});
  run();
  EXPECT_FALSE(joiner->busy());
  EXPECT_TRUE(ShareLinks::pending().value());
  EXPECT_EQ(service.calls().count("POST /api/shares/" + shareId + "/join"), 0);

  // Any later account notice offers the kept link again, from the first prompt on: Add, then Home
  // screen.
  Repo::_notify({&Repo::notices.account});
  run();
  chooseTop(1);
  chooseTop(0);
  ASSERT_TRUE(until([&] { return !joiner->busy(); }));
  EXPECT_EQ(service.calls().count("POST /api/shares/" + shareId + "/join"), 1);
  EXPECT_EQ(toastText(), "Shared item added");
  EXPECT_FALSE(ShareLinks::pending().value());
  // The link is dropped both from memory and from the store. If only the value in memory went, the
  // stored one would come back with the next load.
  EXPECT_FALSE(KV::get(ShareLinks::kPendingKey)) << "consumed: not offered again after a restart";
  const auto joined = ShareStore::rootInfoFor("doc-l");
  ASSERT_TRUE(joined);
  // The role comes from the share's link mode, which was set to viewer above.
  EXPECT_EQ(joined->myRole, ShareRole::viewer);
}

TEST_F(ShareChromeTest, ADeclinedOrRefusedLinkIsForgotten) {
  sync->drive = true;
  const QString shareId = linkedShare("doc-l", "viewer");
  share_ui::ShareLinkJoiner* joiner = showJoiner();

  // Drive is connected already, so setting the link is enough to bring up the prompt and no
  // account notice is needed.
  ShareLinks::pending().set(ShareLink{shareId, "sec"});
  run();
  chooseTop(0);  // "Cancel"
  EXPECT_FALSE(ShareLinks::pending().value());
  EXPECT_FALSE(joiner->busy());

  // The service's share has the secret "sec", so this link gets through both prompts and is
  // refused only by the join itself. It is forgotten then, because trying the same secret again
  // could not succeed.
  ShareLinks::pending().set(ShareLink{shareId, "stale"});
  run();
  chooseTop(1);
  chooseTop(0);
  ASSERT_TRUE(until([&] { return !joiner->busy(); }));
  EXPECT_EQ(toastText(), "This link is no longer active.");
  EXPECT_FALSE(ShareLinks::pending().value());
  EXPECT_FALSE(ShareStore::rootInfoFor("doc-l"));
}

TEST_F(ShareChromeTest, AcceptingOverALocalVersionAsksFirstAndKeepsEachAnswer) {
  struct Case {
    const char* name;
    size_t answer;  // 0 Cancel, 1 Ask to merge, 2 Keep separate copy
    QString toast;
    bool accepted;
    bool mergeAsked;
    QStringList copies;
  };
  // The order matters, since copies are counted over the whole device: keeping a separate copy
  // comes last, or its copy would turn up in the empty lists the other cases expect.
  const Case cases[] = {
      {"cancelled: nothing changes", 0, "", false, false, {}},
      {"asked to merge",
       1,
       "\"Trip 1\" added — the owner was asked to approve merging your changes",
       true,
       true,
       {}},
      {"kept separate", 2, "\"Trip 2\" added", true, false, {"Trip 2 (my copy)"}},
  };
  auto shown = watch(share_ui::showShareInvitesDialog(home(0), {}));
  run();
  QWidget* card = objectNamed("shareInvites");
  ASSERT_TRUE(card);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own document and title, such as "local-1" and "Trip 1", so a pending merge
    // or a joined share of one case does not touch the next.
    const QString root = "local-" + QString::number(c.answer);
    const QString title = "Trip " + QString::number(c.answer);
    localNote(root, title, "my words");
    const QString shareId = inviteAnn(root, "note", title);
    // The toast of the case before is removed, or the wait for a toast further down would end on
    // the old text.
    shell->pane(0)->messenger()->clear();
    run();
    pressIn(card, "Accept " + shareId);
    ASSERT_TRUE(until([&] { return askingAboutLocalCopies(); })) << "asked before the placement";
    chooseTop(c.answer);
    if (c.accepted) {
      // An accepting answer leads on to the placement prompt, known by its two buttons. Only after
      // that choice does the accept go out and the toast appear.
      ASSERT_TRUE(until([&] { return topButtons().size() == 2; })) << "Home screen, Choose a folder…";
      chooseTop(0);
      ASSERT_TRUE(until([&] { return !toastText().isEmpty(); }));
      EXPECT_EQ(toastText(), c.toast);
    } else {
      run();
      EXPECT_TRUE(topButtons().empty()) << "no placement asked; the invites dialog is on top again";
    }
    EXPECT_EQ(service.calls().count("POST /api/shares/" + shareId + "/accept"), c.accepted ? 1 : 0);
    // The cancelled case keeps its invitation. The next case does not meet it, because inviteAnn()
    // replaces the list.
    EXPECT_EQ(ShareStore::invites.value().isEmpty(), c.accepted);
    EXPECT_EQ(Repo::hasPendingMerge(root), c.mergeAsked);
    if (c.mergeAsked) {
      ASSERT_TRUE(until([&] { return service.share(shareId)->mergeReqs.size() == 1; }));
      // The request's refresh of the share rebuilds the dialog's rows; the next case starts after it.
      ASSERT_TRUE(until([&] { return mergeRequested(root); }));
    }
    EXPECT_EQ(titlesEndingIn(" (my copy)"), c.copies);
    if (!c.accepted) {
      EXPECT_EQ(qen::noteText(root), "my words") << "the local version is untouched";
    }
  }
}

TEST_F(ShareChromeTest, ARefreshWhileTheLocalVersionQuestionIsOpenKeepsTheAnswer) {
  localNote("local-r", "Trip", "my words");
  const QString shareId = inviteAnn("local-r", "note", "Trip");
  auto shown = watch(share_ui::showShareInvitesDialog(home(0), {}));
  run();
  QWidget* card = objectNamed("shareInvites");
  ASSERT_TRUE(card);
  pressIn(card, "Accept " + shareId);
  ASSERT_TRUE(until([&] { return askingAboutLocalCopies(); }));
  // The inbox refresh lists the invitation again: the dialog rebuilds its rows under the question.
  ShareStore::setInvites(ShareStore::invites.value());
  run();
  // The rows under the question have been rebuilt since the press, so the accept must carry on
  // without the row it started from.
  chooseTop(2);
  ASSERT_TRUE(until([&] { return topButtons().size() == 2; })) << "Home screen, Choose a folder…";
  chooseTop(0);
  ASSERT_TRUE(until([&] { return !toastText().isEmpty(); }));
  EXPECT_EQ(toastText(), "\"Trip\" added");
  // One accept and one copy: the rebuilt row neither lost the answer nor started the accept a
  // second time.
  EXPECT_EQ(service.calls().count("POST /api/shares/" + shareId + "/accept"), 1);
  EXPECT_EQ(titlesEndingIn(" (my copy)"), QStringList{"Trip (my copy)"});
}

TEST_F(ShareChromeTest, LocalVersionsInsideASharedFolderAreAskedAboutAfterTheAccept) {
  localNote("d2", "Live notes", "mine");
  // The root "f1" is unknown on this device, but the document "d2" inside the folder exists here
  // with words of its own. That moves the question from before the placement to after the accept.
  const QString shareId = inviteAnn("f1", "folder", "Team", {"d2"});
  auto shown = watch(share_ui::showShareInvitesDialog(home(0), {}));
  run();
  QWidget* card = objectNamed("shareInvites");
  ASSERT_TRUE(card);
  pressIn(card, "Accept " + shareId);
  ASSERT_FALSE(askingAboutLocalCopies()) << "the folder itself is new here";
  chooseTop(0);
  // The accept has removed the invitation's row; the question comes over the dialog.
  ASSERT_TRUE(until([&] { return askingAboutLocalCopies(); }));
  chooseTop(1);
  ASSERT_TRUE(until([&] { return !toastText().isEmpty(); }));
  EXPECT_EQ(toastText(), "\"Team\" added — the owner was asked to approve merging your changes");
  // The pending merge is kept under the share's root and not under the document that differs, so
  // it is "f1" that is asked for here and below.
  EXPECT_TRUE(Repo::hasPendingMerge("f1"));
  ASSERT_TRUE(until([&] { return service.share(shareId)->mergeReqs.size() == 1; }));
  ASSERT_TRUE(until([&] { return mergeRequested("f1"); }));

  // The member's share dialog offers to withdraw the request and keep a copy.
  ShareStore::put(shareOf(shareId, "f1", ShareRole::editor,
                          {member("bob@x.org", ShareRole::owner), member("ann@x.org", ShareRole::editor)}));
  // The record is copied, given the user's own pending request and put back, which is the state
  // that makes the dialog offer its button.
  ShareInfo withRequest = *ShareStore::rootInfoFor("f1");
  MergeReq req;
  req.email = "ann@x.org";
  req.status = "pending";
  withRequest.mergeReqs = {req};
  ShareStore::put(withRequest);
  auto dialogShown = watch(share_ui::showShareDialog(home(0), "f1"));
  ASSERT_TRUE(until([&] { return named("keepSeparateCopy") != nullptr && idle(); }));
  press("keepSeparateCopy");
  // Withdrawing goes on after the press, so the test waits until the merge is gone and the work
  // has come to rest before it looks for the copies.
  ASSERT_TRUE(until([&] { return !Repo::hasPendingMerge("f1") && idle(); }));
  // The root is new here, so the copies gather under the repository's own folder name.
  EXPECT_EQ(titlesEndingIn(" (my copy)"), QStringList{"Shared files (my copy)"});
  EXPECT_FALSE(named("keepSeparateCopy"));
}

TEST_F(ShareChromeTest, JoiningALinkAsksAboutALocalVersion) {
  sync->drive = true;
  localNote("doc-l", "Plan", "mine");
  const QString shareId = linkedShare("doc-l", "editor");
  share_ui::ShareLinkJoiner* joiner = showJoiner();
  ShareLinks::pending().set(ShareLink{shareId, "sec"});
  run();
  chooseTop(1);  // "Add"
  chooseTop(0);  // "Home screen"
  // For a link the question comes after Add and Home screen. For an invitation whose root exists
  // here it comes before the placement.
  ASSERT_TRUE(until([&] { return askingAboutLocalCopies(); }));
  chooseTop(2);
  ASSERT_TRUE(until([&] { return !joiner->busy(); }));
  EXPECT_EQ(toastText(), "Shared item added");
  EXPECT_EQ(titlesEndingIn(" (my copy)"), QStringList{"Plan (my copy)"});
  EXPECT_FALSE(Repo::hasPendingMerge("doc-l"));
  EXPECT_FALSE(ShareLinks::pending().value());
}

// The sheet's buttons take their looks from ui::Button: a disabled filled action keeps its fill at 30 %
// and fades its label, and an icon button is a 40-pixel round face with no fill at rest.
TEST(ShareButtonsTest, ADisabledFilledActionKeepsAFaintFillAndAnIconButtonIsARoundFace) {
  ui::test_kit::UiEnvironment env;
  ui::test_kit::TestWindow window{QSize(300, 200)};
  const ui::ColorRoles& colors = ui::Theme::of(window.widget()).colors;
  auto* filled =
      new share_ui::ActionButton(QStringLiteral("Send"), std::nullopt, share_ui::ActionButton::Look::filled,
                                 share_ui::Ink::primary, window.widget());
  filled->move(10, 10);
  filled->resize(filled->sizeHint());
  filled->show();
  EXPECT_EQ(filled->height(), 48);
  EXPECT_EQ(filled->accessibleName(), "Send");
  // The button is disabled before the window is grabbed, so the picture holds the faded fill. Its
  // size and name were read while it was still enabled.
  filled->setEnabled(false);
  auto* icon = new share_ui::IconButton(icons::close, QStringLiteral("Close"), window.widget());
  icon->move(10, 100);
  icon->resize(icon->sizeHint());
  icon->show();
  EXPECT_EQ(icon->size(), QSize(40, 40));
  EXPECT_EQ(icon->toolTip(), "Close");
  const QImage shot = window.grab().convertToFormat(QImage::Format_ARGB32);
  const QColor ground = shot.pixelColor(5, 5);
  // Six pixels in from the left and at half of the 48-pixel height the point lies on the fill,
  // clear of the edge and the label.
  const QColor fill = shot.pixelColor(10 + 6, 10 + 24);
  const QColor faint = ui::alphaBlend(ui::atOpacity(colors.primary, 0.3), ground);
  // The differences of the three channels are added and may come to 3, which leaves room for
  // rounding in the blend but not for a different opacity.
  EXPECT_LE(std::abs(fill.red() - faint.red()) + std::abs(fill.green() - faint.green()) +
                std::abs(fill.blue() - faint.blue()),
            3)
      << ui::test_kit::hex(fill) << " for " << ui::test_kit::hex(faint) << ": the primary fill at 30 %";
  EXPECT_EQ(ui::test_kit::hex(filled->look().disabledForeground),
            ui::test_kit::hex(ui::atOpacity(colors.onPrimary, 0.38)));
  // The point is 3 px inside the left edge at half height, 17 px from the centre of a 40-pixel
  // face with a radius of 20. A fill would cover it, and the cross in the middle does not reach
  // it.
  EXPECT_EQ(ui::test_kit::hex(shot.pixelColor(10 + 3, 100 + 20)), ui::test_kit::hex(ground))
      << "no fill at rest";
}

}  // namespace
