// The share dialog opened from a note's header, through the real event path,
// on the real repository, share store and share client against the loopback
// share service: sharing, inviting, roles, link access and the copied link,
// stopping; a member's and a viewer's dialog with "Leave"; failures of the
// service shown in the dialog's words with nothing changed; the invite box's
// suggestions; and the activity and merge-request sections.
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include "kit/suggestion_panel.h"
#include "share_fixture.h"

namespace {

// Drives the share dialog by typing and pressing its labels, then compares three places: the texts
// in the dialog, the local share store and the calls and members the fake service recorded. Most
// steps are asynchronous, so a test presses, waits with until() for the dialog to be idle or the
// store to change, and only then checks. Tests that start from an existing share set it up on the
// service and in the local store before opening the dialog. Replies are replaced through the
// service's intercept, where an empty result leaves the request to the service itself.
class ShareDialogTest : public ShareViewsTest {};

TEST_F(ShareDialogTest, OwnerSharesInvitesSetsRolesAndTheLinkThenStops) {
  const QString id = makeDoc("note", "Plan");
  ShareDialog* d = openDialog(id);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->titleLine(), "Share “Plan”");
  EXPECT_EQ(d->statusLine(), "Private · only you have access");
  EXPECT_TRUE(shows("Add people"));
  EXPECT_TRUE(
      shows("Only you. Add someone above, or turn on the link below — the share is created when you do."));
  EXPECT_TRUE(shows("Restricted"));
  EXPECT_FALSE(shows("Stop sharing"));
  EXPECT_FALSE(shows("Activity")) << "nothing shared: no activity";
  EXPECT_TRUE(d->historyLoaded());

  // Inviting a person first creates the share; the invitation reaches the service.
  typeInvite("  bob@x.org ");
  press("Invite");
  // The slash at the end matters: creating the share posts to the bare path, so this wait ends
  // only once a call under the new share's own path has been recorded.
  ASSERT_TRUE(until([&] { return idle() && callsMatching("POST /api/shares/") > 0; }));
  const auto share = ShareStore::rootInfoFor(id);
  ASSERT_TRUE(share);
  const QString invites = "POST /api/shares/" + share->shareId + "/invites";
  // The filter matches parts of strings and so keeps the invite call as well. That the first entry
  // equals the bare path proves the share was created before anyone was invited.
  EXPECT_EQ(service.calls().filter("POST /api/shares").first(), "POST /api/shares");
  EXPECT_EQ(callsMatching(invites), 1);
  ASSERT_TRUE(service.share(share->shareId));
  ASSERT_EQ(service.share(share->shareId)->members.size(), 2);
  EXPECT_EQ(service.share(share->shareId)->members[1].email, "bob@x.org") << "the address is sent trimmed";
  // The service already has two members here, but the local store is updated separately, so it
  // gets its own wait before the dialog's texts are checked.
  ASSERT_TRUE(until([&] { return ShareStore::rootInfoFor(id)->members.size() == 2; }));
  run();
  EXPECT_EQ(d->inviteField()->text(), "") << "a successful invitation clears the field";
  EXPECT_EQ(d->statusLine(), "Private · only you have access") << "the invitation is still pending";
  EXPECT_TRUE(shows("People with access"));
  EXPECT_TRUE(shows("Ann (you)"));
  EXPECT_TRUE(shows("Invited"));
  EXPECT_TRUE(shows("Stop sharing"));

  // The pending member's menu holds only "Cancel invite".
  press("Change access bob@x.org");
  // Bob has not accepted yet, so his menu has one entry. Once he is a member the same button opens
  // three, as checked further down.
  ASSERT_EQ(topButtons().size(), 1u);
  chooseTop(0);
  ASSERT_TRUE(until([&] { return idle(); }));
  EXPECT_EQ(callsMatching("DELETE /api/shares/" + share->shareId + "/members/bob@x.org"), 1)
      << "cancelling the invite removes the member";
  ASSERT_TRUE(until([&] { return ShareStore::rootInfoFor(id)->members.size() == 1; }));

  // Bob accepts elsewhere; the link is turned on for viewers, which also brings Bob's acceptance.
  service.addMember(share->shareId, "bob@x.org", "editor");
  press("Change general access");
  chooseTop(1);  // "Anyone with the link · view"
  ASSERT_TRUE(until([&] { return idle() && d->link().has_value(); }));
  const auto linked = ShareStore::rootInfoFor(id);
  EXPECT_EQ(linked->linkRole, "viewer");
  const QString secret = service.share(share->shareId)->secret;
  // The expected link is put together from the secret the service holds, so a link made up locally
  // or left from an earlier state would not match.
  EXPECT_EQ(*d->link(), "marrowleaf://share#/s/" + share->shareId + "/" + secret);
  EXPECT_TRUE(shows("Anyone with the link"));
  EXPECT_TRUE(shows("Anyone who has the link can open and view"));
  EXPECT_TRUE(shows("Share the link only with people you trust."));
  EXPECT_EQ(d->statusLine(), "Shared with 1 person");
  press("Copy link");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), *d->link());
  ui::ToastMessenger* toasts = shell->pane(0)->messenger();
  ASSERT_TRUE(toasts && toasts->current());
  EXPECT_EQ(toasts->current()->content.text.value_or(""), "Link copied");
  EXPECT_EQ(toasts->current()->durationMs, 4000);

  // Choosing the mode already set sends nothing.
  const int linkCalls = callsMatching("POST /api/shares/" + share->shareId + "/link");
  press("Change general access");
  chooseTop(1);
  run();
  EXPECT_EQ(callsMatching("POST /api/shares/" + share->shareId + "/link"), linkCalls);

  // A role change reaches the service; choosing the current role sends nothing.
  press("Change access bob@x.org");
  ASSERT_EQ(topButtons().size(), 3u) << "Can edit, Can view, Remove access";
  chooseTop(1);
  ASSERT_TRUE(until([&] { return idle(); }));
  const QString patch = "PATCH /api/shares/" + share->shareId + "/members/bob@x.org";
  EXPECT_EQ(callsMatching(patch), 1);
  // Bob was the last one added on the service, so back() is his entry and not the owner's.
  EXPECT_EQ(service.share(share->shareId)->members.back().role, "viewer");
  ASSERT_TRUE(until([&] { return shows("Can view"); }));
  press("Change access bob@x.org");
  chooseTop(1);
  run();
  EXPECT_EQ(callsMatching(patch), 1);

  // Stop sharing asks first, then ends the share; the dialog stays and shows the note as not shared.
  press("Stop sharing");
  chooseTop(0);  // "Cancel"
  // Here count() compares whole strings. The earlier call that cancelled Bob's invite begins with
  // the same path but goes on to his address, so it is not counted as ending the share.
  EXPECT_EQ(service.calls().count("DELETE /api/shares/" + share->shareId), 0);
  press("Stop sharing");
  chooseTop(1);
  ASSERT_TRUE(until([&] { return idle() && !ShareStore::rootInfoFor(id); }));
  EXPECT_EQ(service.calls().count("DELETE /api/shares/" + share->shareId), 1);
  run();
  // The same pointer is expected, which means the dialog was kept open and not closed and opened
  // again.
  ASSERT_EQ(dialog(), d);
  EXPECT_EQ(d->statusLine(), "Private · only you have access");
  EXPECT_FALSE(shows("Stop sharing"));
  press("Done");
  EXPECT_FALSE(dialog());
}

TEST_F(ShareDialogTest, AViewerSeesWhoIsHereAndLeaves) {
  const QString id = makeDoc("note", "Shared notes");
  const QString shareId = service.addShare("bob@x.org", id);
  service.addMember(shareId, "ann@x.org", "viewer");
  service.addMember(shareId, "vic@x.org", "editor");
  putShare(shareId, id, ShareRole::viewer);
  // Ann is the reader and is in the presence list too. The status must leave her out: two present
  // minus herself gives "1 here now".
  ShareSync::_setPresence(id, QStringList{"vic@x.org", "ann@x.org"});
  ShareDialog* d = openDialog(id);
  ASSERT_TRUE(d);
  // Bob, Ann and Vic make three members. The status counts people other than the reader, hence
  // "Shared with 2 people".
  ASSERT_TRUE(until([&] { return ShareStore::rootInfoFor(id)->members.size() == 3; }));
  run();
  EXPECT_EQ(d->statusLine(), "Shared with 2 people · 1 here now · you can view");
  EXPECT_TRUE(d->presenceDot());
  EXPECT_FALSE(shows("Add people"));
  EXPECT_TRUE(shows("Leave"));
  EXPECT_FALSE(shows("Stop sharing"));
  EXPECT_FALSE(named("Change access vic@x.org")) << "members see plain role labels";
  EXPECT_FALSE(named("Change general access"));
  EXPECT_TRUE(shows("Owner"));
  EXPECT_TRUE(shows("Can edit"));

  press("Leave");
  chooseTop(1);
  ASSERT_TRUE(until([&] { return !dialog(); })) << "leaving closes the dialog";
  EXPECT_EQ(callsMatching("DELETE /api/shares/" + shareId + "/members/ann@x.org"), 1);
  EXPECT_FALSE(ShareStore::rootInfoFor(id));
}

TEST_F(ShareDialogTest, AFailedLeaveStillClosesTheDialog) {
  const QString id = makeDoc("note", "Team");
  const QString shareId = service.addShare("bob@x.org", id);
  service.addMember(shareId, "ann@x.org", "editor");
  putShare(shareId, id, ShareRole::editor);
  ShareDialog* d = openDialog(id);
  ASSERT_TRUE(d);
  ASSERT_TRUE(until([&] { return ShareStore::rootInfoFor(id)->members.size() == 2; }));
  // Set after the dialog has loaded, and failing DELETE requests alone, so the member list arrives
  // normally and just the leaving is refused.
  service.intercept = [](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.method == "DELETE") return FakeResponse::json(500, R"({"error":"nope"})");
    return std::nullopt;
  };
  press("Leave");
  chooseTop(1);
  ASSERT_TRUE(until([&] { return !dialog(); }));
  EXPECT_TRUE(ShareStore::rootInfoFor(id)) << "the service refused: the share stays";
}

TEST_F(ShareDialogTest, ServiceFailuresShowTheDialogsTextAndChangeNothing) {
  // Each case pairs a way to break the invitation with the exact text expected. The arrange step
  // runs after the dialog has opened, so loading its history is not affected by the failure.
  struct Case {
    const char* why;
    std::function<void(ShareDialogTest&)> arrange;
    QString expected;
  } cases[] = {
      {"409 on the invitation",
       [](ShareDialogTest& t) {
         t.service.intercept = [](const FakeRequest& r) -> std::optional<FakeResponse> {
           if (r.path.endsWith("/invites")) return FakeResponse::json(409, R"({"error":"exists"})");
           return std::nullopt;
         };
       },
       "Invite already sent."},
      {"another refusal gives the service's text",
       [](ShareDialogTest& t) {
         t.service.intercept = [](const FakeRequest& r) -> std::optional<FakeResponse> {
           if (r.path.endsWith("/invites")) return FakeResponse::json(403, R"({"error":"not your share"})");
           return std::nullopt;
         };
       },
       "not your share"},
      {"no account signed in", [](ShareDialogTest& t) { t.sync->token.reset(); }, "not signed in"},
      {"the service cannot be reached",
       [](ShareDialogTest&) {
         // Nothing listens on a closed port, so the connection itself fails and there is no reply
         // whose text could be shown. The dialog must use its own wording.
         share_api::baseAddress() = "http://127.0.0.1:" + QString::number(fakes::closedPort());
       },
       "Something went wrong — check your connection."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const QString id = makeDoc("note", "Case");
    // The share exists already, so that a failure can only come from the invitation.
    const QString shareId = service.addShare("ann@x.org", id);
    putShare(shareId, id, ShareRole::owner, {Collaborator{"ann@x.org", "Ann", "", ShareRole::owner, false}});
    ShareDialog* d = openDialog(id);
    ASSERT_TRUE(d);
    ASSERT_TRUE(until([&] { return d->historyLoaded(); }));
    // This is a copy, not a reference into the store, so it keeps the members as they were before
    // the failed invitation.
    const ShareInfo before = *ShareStore::rootInfoFor(id);
    c.arrange(*this);
    typeInvite("cy@x.org");
    press("Invite");
    ASSERT_TRUE(until([&] { return idle() && d->error(); }));
    EXPECT_EQ(*d->error(), c.expected);
    EXPECT_TRUE(shows(c.expected)) << "in the error notice";
    EXPECT_EQ(d->inviteField()->text(), "cy@x.org") << "the address stays for another try";
    EXPECT_EQ(ShareStore::rootInfoFor(id)->members, before.members);
    EXPECT_EQ(service.share(shareId)->members.size(), 1u) << "nobody was invited";

    // The next action clears the message.
    service.intercept = {};
    sync->token = "tok-ann";
    share_api::baseAddress() = service.base();
    press("Invite");
    ASSERT_TRUE(until([&] { return idle() && service.share(shareId)->members.size() == 2; }));
    run();
    EXPECT_FALSE(d->error());
    press("Done");
    ASSERT_FALSE(dialog());
    EscapeBoundary::leave(find<DocHeaderBar>(0));
    run();
  }
}

TEST_F(ShareDialogTest, BlankInviteSendsNothingAndSuggestionsComeFromOtherShares) {
  const QString other = makeDoc("note", "Other");
  // This share exists in the local store and not on the service. Its members can therefore be
  // suggested while the list of service calls stays empty for the check on the blank invitation.
  ShareInfo known;
  known.shareId = "s-other";
  known.docId = other;
  known.myRole = ShareRole::editor;
  known.members = {Collaborator{"dana@x.org", "Dana Scully", "", ShareRole::owner, false},
                   Collaborator{"ann@x.org", "Ann", "", ShareRole::editor, false}};
  ShareStore::put(known);
  const QString id = makeDoc("note", "Fresh");
  ShareDialog* d = openDialog(id);
  ASSERT_TRUE(d);
  typeInvite("   ");
  press("Invite");
  run();
  // The note is not shared yet, so an invitation would first create a share. An empty call list
  // rules out that step as well as the invitation.
  EXPECT_TRUE(service.calls().isEmpty()) << "a blank address sends nothing";
  EXPECT_FALSE(d->busy());

  // The letters "sc" occur in "Dana Scully" but not in her address, so the match is made on the
  // name and ignores case. Ann matches in neither.
  typeInvite("sc");
  ASSERT_TRUE(d->suggestionsOpen());
  ASSERT_EQ(d->suggestions().size(), 1);
  EXPECT_EQ(d->suggestions()[0].email, "dana@x.org");
  SuggestionPanel* panel = d->suggestionPanel();
  ASSERT_TRUE(panel && panel->isVisible());
  // With a single suggestion the centre of the panel falls on its row, so this click picks Dana.
  window->click(centre(panel));
  run();
  EXPECT_EQ(d->inviteField()->text(), "dana@x.org");
  EXPECT_FALSE(d->suggestionsOpen()) << "picked: the panel stays closed";
  EXPECT_TRUE(d->inviteField()->hasFocus()) << "a tap on the panel keeps the field's focus";

  // Moving the focus away closes the panel 350 ms later; coming back sooner keeps it.
  typeInvite("Dan");
  ASSERT_TRUE(d->suggestionsOpen());
  d->inviteField()->clearFocus();
  run();
  // 200 ms is short of the 350 ms delay. After the focus returns, another 400 ms brings the total
  // to 600 ms since it left, so a close that was still pending would have happened by then.
  env.pump(200);
  EXPECT_TRUE(d->suggestionsOpen());
  d->inviteField()->setFocus();
  run();
  env.pump(400);
  EXPECT_TRUE(d->suggestionsOpen()) << "focus came back within 350 ms";
  d->inviteField()->clearFocus();
  run();
  env.pump(400);
  run();
  EXPECT_FALSE(d->suggestionsOpen());
}

TEST_F(ShareDialogTest, ActivityAndMergeRequestsOfTheShare) {
  const QString id = makeDoc("note", "Log");
  const QString shareId = service.addShare("ann@x.org", id);
  service.addMember(shareId, "bob@x.org", "editor");
  putShare(shareId, id, ShareRole::owner,
           {Collaborator{"ann@x.org", "Ann", "", ShareRole::owner, false},
            Collaborator{"bob@x.org", "Bob", "", ShareRole::editor, false}});
  const qint64 now = Clock::nowMs();
  // The service's history answers with ten edits a minute apart by one person on two documents.
  service.intercept = [id, now](const FakeRequest& r) -> std::optional<FakeResponse> {
    if (!r.path.endsWith("/activity")) return std::nullopt;
    QString rows;
    for (int i = 0; i < 10; ++i) {
      if (i) rows += ",";
      rows += QString(R"({"docId":"%1","email":"%2","kind":"edit","ms":%3})")
                  .arg(id, i % 2 ? "bob@x.org" : "ann@x.org")
                  .arg(now - qint64(i) * 11 * 60'000);
    }
    return FakeResponse::json(200, "{\"activity\":[" + rows + "]}");
  };
  ShareDialog* d = openDialog(id);
  ASSERT_TRUE(d);
  ASSERT_TRUE(until([&] { return d->historyLoaded() && callsMatching("GET /api/shares/" + shareId) > 0; }));
  run(40);
  const QStringList texts = d->texts();
  EXPECT_TRUE(texts.contains("Activity"));
  EXPECT_FALSE(texts.contains("Recently changed")) << "a note never lists changed files";
  EXPECT_TRUE(texts.contains("You edited this"));
  EXPECT_TRUE(texts.contains("bob edited this")) << "a member without a name: the part before the at sign";
  EXPECT_TRUE(texts.contains("Today"));
  EXPECT_TRUE(texts.contains("Show 2 more events"));
  // The text is matched in part, so "You edited this" and "bob edited this" both count. Eight of
  // the ten rows are shown, which leaves the 2 named on the button.
  EXPECT_EQ(texts.filter(" edited this").size(), 8) << "eight events until expanded";
  press("Show 2 more events");
  ASSERT_TRUE(until([&] { return shows("Show less"); }));
  EXPECT_EQ(d->texts().filter(" edited this").size(), 10);

  // A member's pending merge request, approved by the owner through the dialog.
  service.intercept = {};
  // The stored share is copied, given the request and put back while the dialog is open. The
  // dialog has to notice the change in the store, as it is not opened again.
  ShareInfo withRequest = *ShareStore::rootInfoFor(id);
  MergeReq req;
  req.email = "bob@x.org";
  req.status = "pending";
  // Eight documents are more than the line names: the first six are listed and the other two
  // become "+2 more".
  for (int i = 1; i <= 8; ++i) req.docs.append({QString::number(i), "Doc " + QString::number(i)});
  withRequest.mergeReqs = {req};
  ShareStore::put(withRequest);
  ASSERT_TRUE(until([&] { return shows("bob asks to merge their earlier changes back into this share"); }));
  EXPECT_TRUE(shows("Changed: Doc 1, Doc 2, Doc 3, Doc 4, Doc 5, Doc 6 +2 more"));
  press("Merge changes");
  ASSERT_TRUE(
      until([&] { return idle() && callsMatching("POST /api/shares/" + shareId + "/merge/resolve") == 1; }));
  // Looks the approval up among the recorded requests to read its body. If none is found, an empty
  // request is returned and the two checks below fail.
  const FakeRequest resolve = [&] {
    for (const FakeRequest& r : service.rest())
      if (r.path.endsWith("/merge/resolve")) return r;
    return FakeRequest{};
  }();
  EXPECT_TRUE(resolve.body.contains("\"approve\":true"));
  EXPECT_TRUE(resolve.body.contains("bob@x.org"));
}

}  // namespace
