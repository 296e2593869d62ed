// The repository's side of invitations, links and merge requests, through
// the real share client against the loopback share service: shells for the
// share's documents, local versions kept apart or offered to the owner, and
// the owner's answer applied.
#include "fake_share.h"
#include "old_subdoc.h"
#include "platform/media_store_io.h"
#include "repo_sync_test.h"
#include "share/share_client.h"

namespace {

// Drives the repository's share operations to their end against a fake service, then compares the
// local documents, the share bookkeeping and what the service recorded. Each test first enters
// shares, members and invitations in the fake, calls startConnected and only then makes local
// documents and runs the operation. The service address, the share client and the state of
// ShareSync are process-wide, so the constructor points them at the fake, and the destructor
// resets the sync state and puts the address back. Work that goes on after an operation has
// returned is waited for with pump or pumpUntil before it is checked.
class RepoShareInvitesTest : public RepoSyncTest {
 protected:
  static inline const QString kOwner = QStringLiteral("own@x.org");

  RepoShareInvitesTest() {
    // Saved before it is overwritten: the address is shared by the whole process, and later tests
    // would otherwise call a service that no longer exists.
    savedBase = share_api::baseAddress();
    share_api::baseAddress() = service.base();
    service.addUser(QStringLiteral("ya29.drive"), kEmail, QStringLiteral("Ada"));
    service.addUser(QStringLiteral("tok-own"), kOwner, QStringLiteral("Owen"));
    Repo::_shareClient = std::make_shared<LiveShareClient>();
  }
  ~RepoShareInvitesTest() override {
    // The destructor's body runs before the members are destroyed, so the sync state is reset
    // while the fake service is still there.
    ShareSync::resetForTests();
    share_api::baseAddress() = savedBase;
  }

  // A share of the owner's with Ada invited as an editor.
  QString inviteAda(const QString& root, const QString& kind, const QStringList& docs, const QString& title) {
    const QString id = service.addShare(kOwner, root, kind);
    service.share(id)->docs = docs;
    service.share(id)->title = title;
    // Ada is entered as a member who is only invited. Accepting has to clear that flag, and
    // declining has to remove the entry.
    service.addMember(id, kEmail, QStringLiteral("editor"), true);
    service.addInvite(kEmail, id, QStringLiteral("editor"));
    return id;
  }
  // Builds the invitation by hand without asking the service, so the caller has to pass the same
  // root and kind that inviteAda was given.
  static ShareInvite invite(const QString& shareId, const QString& root, const QString& kind) {
    ShareInvite out;
    out.shareId = shareId;
    out.docId = root;
    out.kind = kind;
    out.fromEmail = kOwner;
    out.role = ShareRole::editor;
    return out;
  }
  // An asking action that records what it was shown and answers.
  Repo::DivergenceAsk asker(std::optional<QString> answer) {
    // The captures live in the closure and not in the coroutine's frame, so the action must
    // outlive the tasks it starts. An answer of nullopt ends in separate copies, as the first row
    // of the case table shows.
    return [this, answer](QStringList titles) -> QCoro::Task<std::optional<QString>> {
      asked.append(titles);
      co_return answer;
    };
  }
  // The asker is a temporary that lives until runUntilDone has returned. A fatal assertion in here
  // leaves only this helper: the failure is recorded, but the calling test goes on.
  void accept(const ShareInvite& inv, const QString& choice, std::optional<QString> folder,
              std::optional<QString> answer = std::nullopt) {
    const auto done = runUntilDone(Repo::acceptShareInvite(inv, choice, folder, asker(answer)));
    ASSERT_TRUE(done->succeeded()) << (done->error ? errorText(done->error) : "not done");
  }
  // Sorted so that a comparison with a literal list does not depend on the order in which the
  // documents are listed.
  static QStringList titlesEndingIn(const QString& suffix) {
    QStringList out;
    for (const QString& id : qen::listDocIds())
      if (qen::docTitle(id).endsWith(suffix)) out.append(qen::docTitle(id));
    out.sort();
    return out;
  }
  // Gives the first match when titles repeat, so a test that makes several copies of one title has
  // to rename the earlier ones. The marker tells a missing document from one with empty text.
  static QString textTitled(const QString& title) {
    for (const QString& id : qen::listDocIds())
      if (qen::docTitle(id) == title) return qen::noteText(id);
    return QStringLiteral("<none>");
  }
  static void localNote(const QString& id, const QString& title, const QString& text) {
    writeNote(id, text);
    qen::setDocTitle(id, title, repo::nowMs());
  }
  // Lets the share client's refreshes and the steps they start finish.
  void refreshAndSettle(const QString& root) {
    ShareSync::_lastInfoRefresh.clear();
    const auto refreshed = runUntilDone(ShareSync::refreshInfo(root));
    ASSERT_TRUE(refreshed->succeeded());
    pump(100);
  }

  FakeShareService service;
  QString savedBase;
  // One entry for each time the question was put, holding the titles shown. An empty outer list
  // means that nothing was asked.
  QList<QStringList> asked;
};

TEST_F(RepoShareInvitesTest, AcceptingAnInviteMakesShellsOfTheSharedDocumentsInTheChosenFolder) {
  startConnected();
  const QString place = *runUntilDone(Repo::createFolder("Work"))->value;
  const QString shareId = inviteAda("f1", "folder", {"d1", "d2"}, "Team");
  accept(invite(shareId, "f1", "folder"), "", place);

  // The choice was left empty, so a local version of any shared document would have raised the
  // question. There is none here.
  EXPECT_TRUE(asked.isEmpty());
  for (const QString& id : QStringList{"f1", "d1", "d2"}) {
    EXPECT_TRUE(qen::docExists(id)) << id.toStdString();
    // A shell exists but has no kind until its content arrives from the room.
    EXPECT_EQ(qen::docKind(id), std::nullopt) << id.toStdString();
    EXPECT_TRUE(Repo::pendingRemoteIds.contains(id)) << id.toStdString();
  }
  // The root counts too: f1, d1 and d2 make 3.
  EXPECT_EQ(Repo::preparingShares.value(), 3);
  EXPECT_TRUE(qen::folderChildren(place).contains("f1"));
  // The share is found through a document inside it, not only through its root f1.
  ASSERT_TRUE(ShareStore::infoFor("d2").has_value());
  EXPECT_EQ(ShareStore::infoFor("d2")->myRole, ShareRole::editor);
  EXPECT_TRUE(ShareSync::_quarantined.isEmpty());
  EXPECT_FALSE(service.share(shareId)->members.last().invited);
  // The shells stay, their notice ends after 25 s.
  advance(25'000);
  EXPECT_TRUE(Repo::pendingRemoteIds.isEmpty());
  EXPECT_EQ(Repo::preparingShares.value(), 0);

  // A declined invitation leaves nothing here.
  const QString other = inviteAda("n9", "note", {}, "Other");
  // Counting all documents also catches one made under an id other than n9.
  const int docs = int(qen::listDocIds().size());
  ASSERT_TRUE(runUntilDone(ShareSync::declineInvite(invite(other, "n9", "note")))->succeeded());
  EXPECT_FALSE(qen::docExists("n9"));
  EXPECT_EQ(int(qen::listDocIds().size()), docs);
  EXPECT_FALSE(ShareStore::infoFor("n9").has_value());
  // Only the owner is left, so the service has dropped Ada's entry as well.
  EXPECT_TRUE(service.share(other)->members.size() == 1);
}

TEST_F(RepoShareInvitesTest, ARefusedAcceptLiftsTheQuarantineAndKeepsTheLocalVersion) {
  startConnected();
  localNote("n1", "Plan", "mine");
  const QString shareId = inviteAda("n1", "note", {}, "Plan");
  // Returning nullopt lets a request through to the fake's normal handling, so only the accept
  // call itself is refused.
  service.intercept = [](const FakeRequest& r) -> std::optional<FakeResponse> {
    if (r.path.endsWith("/accept")) return FakeResponse::json(410, R"({"error":"gone"})");
    return std::nullopt;
  };
  const auto done =
      runUntilDone(Repo::acceptShareInvite(invite(shareId, "n1", "note"), "", {}, asker("merge")));
  ASSERT_TRUE(done->failed());
  // A failed accept must undo its own preparations: the share was not joined, so n1 has to be an
  // ordinary local note again.
  EXPECT_TRUE(ShareSync::_quarantined.isEmpty());
  EXPECT_EQ(qen::noteText("n1"), "mine");
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(RepoShareInvitesTest, LocalVersionsAreKeptAsCopiesOrOfferedToTheOwner) {
  // An empty choice makes accept ask, and then the answer decides. The decision matters only for
  // rows that end up merging. Take the third row: choice "" asks about "Plan", the answer "merge"
  // sends a request, "declined" turns it down, and the local text ends up in "Plan (my version)"
  // with one notice.
  struct Case {
    const char* name;
    const char* choice;             // given to accept
    std::optional<QString> answer;  // of the asking action, when asked
    const char* decision;           // "approved", "declined", "withdrawn", "pending"
    // The suffix tells the paths apart: "(my copy)" for versions kept separate or withdrawn, "(my
    // version)" for those the owner declined.
    QStringList copies;             // titles of documents with a suffix afterwards
    QString notice;
    bool earlierStash =
        false;  // the stash as an earlier version saved it, with a sub-document without options
  };
  const QList<Case> cases = {
      {"kept separate when asked", "", std::nullopt, "", {"Plan (my copy)"}, ""},
      {"merged on approval", "merge", {}, "approved", {}, "Your changes were merged into \"Plan\"."},
      {"copied on decline",
       "",
       QString("merge"),
       "declined",
       {"Plan (my version)"},
       "The owner declined the merge — your changes were saved as a separate copy."},
      {"copied when withdrawn",
       "merge",
       {},
       "withdrawn",
       {"Plan (my copy)"},
       "Merge request withdrawn — your changes were saved as a separate copy."},
      {"nothing while pending", "merge", {}, "pending", {}, ""},
      {"an earlier version's stash merged on approval",
       "merge",
       {},
       "approved",
       {},
       "Your changes were merged into \"Plan\".",
       true},
      {"an earlier version's stash copied on decline",
       "merge",
       {},
       "declined",
       {"Plan (my version)"},
       "The owner declined the merge — your changes were saved as a separate copy.",
       true},
  };
  startConnected();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round has its own document, n1 to n7, and its text carries that id, so a leftover of an
    // earlier round cannot pass for this round's result.
    const QString root = QStringLiteral("n%1").arg(++n);
    localNote(root, "Plan", "mine " + root);
    const QString shareId = inviteAda(root, "note", {}, "Plan");
    asked.clear();
    ShareStore::clearNotices();
    accept(invite(shareId, root, "note"), c.choice, {}, c.answer);
    EXPECT_EQ(asked, QString(c.choice).isEmpty() ? QList<QStringList>{{"Plan"}} : QList<QStringList>{});
    // The local version left the shared document, which waits for the room.
    EXPECT_EQ(qen::docKind(root), std::nullopt);
    // A merge starts in two ways, by a choice made beforehand or by the answer to the question.
    const bool merging = QString(c.choice) == "merge" || c.answer == QString("merge");
    EXPECT_EQ(Repo::hasPendingMerge(root), merging);
    if (merging) {
      // The request may reach the service only after accept has returned. The record is tested for
      // presence first because it is dereferenced for the flag.
      ASSERT_TRUE(pumpUntil(
          [&] { return Repo::_mergePendingRecord(root) && Repo::_mergePendingRecord(root)->requested; }));
      ASSERT_EQ(service.share(shareId)->mergeReqs.size(), 1);
      const auto& req = service.share(shareId)->mergeReqs[0];
      EXPECT_EQ(stored_json::stringOr(stored_json::memberOf(req, u"email")), kEmail);
      stored_json::Writer docs;
      docs.value(*stored_json::memberOf(req, u"docs"));
      EXPECT_EQ(docs.text(), R"([{"docId":")" + root + R"(","title":"Plan"}])");
      const QString stashKey = "mstash-" + root + "-" + root;
      // A lookup that fails counts as a missing stash.
      EXPECT_TRUE(runUntilDone(MediaStore::contains(stashKey))->value.value_or(false));
      if (c.earlierStash) {
        const auto stashed = runUntilDone(MediaStore::get(stashKey))->value;
        // The outer optional is the task's result, the inner one whether the key was found.
        ASSERT_TRUE(stashed && *stashed);
        const QByteArray earlier = withSubdocWithoutOptions(**stashed);
        ASSERT_FALSE(earlier.isEmpty());
        // Swapped in after the request was sent and before the owner answers, so the answer is
        // applied from the older form.
        ASSERT_TRUE(runUntilDone(MediaStore::put(stashKey, earlier))->succeeded());
      }

      // The shared document arrives from the room, as the owner has it.
      qen::setClientId(kOtherClient);
      // Written under another client id because a CRDT tells insertions apart by client and clock.
      // Under this device's id they could be taken for edits it already has.
      qen::createDoc("scratch", "note", 1000);
      qen::noteSetText("scratch", "theirs", 1000);
      const QByteArray theirs = *qen::docExport("scratch");
      // Taken before the scratch document is removed. It records what the room holds at this
      // point, and the diff after the merge is made against it.
      const QByteArray roomHas = *qen::docStateVector("scratch");
      Repo::_syncEngine->applyShareRemote(root, theirs);
      qen::docRemove("scratch");
      // Back to this device's id before the answer is applied, so that later local edits are not
      // written as the other client's.
      qen::setClientId(double(Repo::_deviceClientId()));

      const QString decision = c.decision;
      // Withdrawing is a local call. The other decisions are set on the service and learned by
      // refreshing.
      if (decision == "withdrawn") {
        ASSERT_TRUE(runUntilDone(Repo::cancelMergeRequest(root))->succeeded());
      } else {
        // Bound by reference, so the request on the service changes in place. For "pending" the
        // refreshes must find nothing to act on.
        for (auto& [k, v] : service.share(shareId)->mergeReqs[0])
          if (k == u"status") v = stored_json::Value(decision);
        // Two refreshes in quick succession apply the answer once.
        ShareSync::_lastInfoRefresh.clear();
        auto first = watch(ShareSync::refreshInfo(root));
        // Cleared again so that the second refresh is not passed over as too recent, which would
        // leave nothing overlapping to test.
        ShareSync::_lastInfoRefresh.clear();
        auto second = watch(ShareSync::refreshInfo(root));
        ASSERT_TRUE(pumpUntil([&] { return first->done && second->done; }));
        pump(100);
        // The notice comes last, once the service was told.
        if (decision != "pending") {
          ASSERT_TRUE(pumpUntil([] { return !ShareStore::notices.value().isEmpty(); }));
        }
      }
      pump(100);
      if (decision == "approved") {
        // The CRDT merge keeps both sides' insertions.
        EXPECT_TRUE(qen::noteText(root).contains("theirs"));
        EXPECT_TRUE(qen::noteText(root).contains("mine " + root));
        // Credited as this user's edit: the mark holds until the service has
        // taken the merged state from this user, which the room may do at once.
        EXPECT_TRUE(pumpUntil([&] {
          if (Repo::_authoredMap().contains(root)) return true;
          for (const FakeShareService::Update& update : service.share(shareId)->log)
            if (update.docId == root && update.from == kEmail && update.edit) return true;
          return false;
        }));
        // What the room is sent past what it has, a peer reads as any update from elsewhere.
        const std::optional<QByteArray> sent = Repo::_shareBridge().diff(root, roomHas);
        ASSERT_TRUE(sent.has_value());
        // The diff leaves out what the room already had, so the peer needs the owner's text first.
        // Only both imports together give the merged note.
        qen::docImport("peer", theirs);
        qen::docImport("peer", *sent);
        EXPECT_TRUE(qen::noteText("peer").contains("mine " + root));
        EXPECT_TRUE(qen::noteText("peer").contains("theirs"));
        qen::docRemove("peer");
      } else {
        // Without an approval the shared document holds the owner's text alone, and nothing of the
        // local version leaks into it.
        EXPECT_EQ(qen::noteText(root), "theirs");
      }
      EXPECT_EQ(Repo::hasPendingMerge(root), decision == "pending");
      const bool stashKept = decision == "pending";
      EXPECT_EQ(runUntilDone(MediaStore::contains("mstash-" + root + "-" + root))->value.value_or(false),
                stashKept);
      // An applied answer clears the request from the service, while a withdrawn or still pending
      // one stays listed there.
      EXPECT_EQ(service.share(shareId)->mergeReqs.isEmpty(),
                decision == "approved" || decision == "declined");
    }
    QStringList copies = titlesEndingIn(" (my copy)") + titlesEndingIn(" (my version)");
    EXPECT_EQ(copies, c.copies);
    if (!c.copies.isEmpty()) {
      // The copy must hold this round's own text, and the guard keeps the index valid for rows
      // that expect no copy.
      EXPECT_EQ(textTitled(c.copies[0]), "mine " + root);
    }
    // The whole list is compared, so an answer applied twice by the two refreshes would show up as
    // a second notice.
    EXPECT_EQ(ShareStore::notices.value(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
    // Copies of this round are renamed so that the next round counts its own.
    for (const QString& id : qen::listDocIds()) {
      const QString title = qen::docTitle(id);
      if (title.endsWith(" (my copy)") || title.endsWith(" (my version)"))
        qen::setDocTitle(id, "done " + root, repo::nowMs());
    }
    // The pending row ends with its record still in place, which must not reach into the rounds
    // after it.
    Repo::_state._mergePending.clear();
  }
}

TEST_F(RepoShareInvitesTest, TrashedLocalCopiesBecomePersonalCopiesAndAreNotOffered) {
  startConnected();
  // d1 sits only inside a trashed folder; d2 is live.
  const QString bin = *runUntilDone(Repo::createFolder("Old"))->value;
  localNote("d1", "Old notes", "old");
  localNote("d2", "Live notes", "live");
  ASSERT_TRUE(runUntilDone(Repo::folderAddChild(bin, "d1"))->succeeded());
  ASSERT_TRUE(runUntilDone(Repo::trashDoc(bin))->succeeded());
  // d1 was not trashed itself. It counts as trashed because its only place is inside the trashed
  // folder, and the rest of the test rests on that.
  ASSERT_TRUE(Repo::_effectivelyTrashed("d1"));
  ASSERT_FALSE(Repo::_effectivelyTrashed("d2"));
  const QString shareId = inviteAda("f1", "folder", {"d1", "d2"}, "Team");
  accept(invite(shareId, "f1", "folder"), "", {}, QString("separate"));

  // One question with one title: d1 is dealt with without asking.
  EXPECT_EQ(asked, QList<QStringList>{{"Live notes"}});
  // The trashed one comes back under a fresh id with its own title.
  EXPECT_EQ(textTitled("Old notes"), "old");
  // The id d1 now belongs to the shared document, a shell, which is why the old text had to move
  // to another id.
  EXPECT_EQ(qen::docKind("d1"), std::nullopt);
  // The live one is a copy gathered in a folder named after the share's root.
  EXPECT_EQ(titlesEndingIn(" (my copy)"), QStringList{"Shared files (my copy)"});
  // Inside the gathering folder the copy keeps its plain title, so the suffix appears on the
  // folder alone.
  EXPECT_EQ(textTitled("Live notes"), "live");
}

TEST_F(RepoShareInvitesTest, JoiningByLinkAsksAboutLocalVersionsUnlessTheShareIsKnown) {
  startConnected();
  localNote("n1", "Plan", "mine");
  // No member entry or invitation is made for Ada here. The link's mode and secret are what let
  // her in.
  const QString shareId = service.addShare(kOwner, "n1", "note");
  service.share(shareId)->linkMode = "editor";
  service.share(shareId)->secret = "s3cret";
  ShareLinks::pending().set(ShareLink{shareId, "s3cret"});
  const auto joined = runUntilDone(Repo::joinShareLink({shareId, "s3cret"}, {}, asker(std::nullopt)));
  ASSERT_TRUE(joined->succeeded()) << errorText(joined->error);
  // The link names only the share, so the caller learns the root document's id from the result.
  EXPECT_EQ(*joined->value, "n1");
  EXPECT_EQ(asked, QList<QStringList>{{"Plan"}});
  EXPECT_EQ(titlesEndingIn(" (my copy)"), QStringList{"Plan (my copy)"});
  EXPECT_FALSE(ShareLinks::pending().value().has_value());

  // Known already: only put in place, nothing asked even with a local version.
  asked.clear();
  // After the first join n1 is a shell. It is given content again here, because with no local
  // version the missing question would prove nothing.
  qen::setClientId(kOtherClient);
  qen::createDoc("scratch", "note", 1000);
  qen::noteSetText("scratch", "again", 1000);
  qen::docImport("n1", *qen::docExport("scratch"));
  qen::docRemove("scratch");
  ASSERT_TRUE(Repo::_docHasContent("n1"));
  const auto again = runUntilDone(Repo::joinShareLink({shareId, "s3cret"}, {}, asker(std::nullopt)));
  ASSERT_TRUE(again->succeeded());
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(qen::noteText("n1"), "again");
  // Still the single copy from the first join; the second one made none.
  EXPECT_EQ(titlesEndingIn(" (my copy)"), QStringList{"Plan (my copy)"});

  // A refused link reaches the caller and leaves the link pending.
  ShareLinks::pending().set(ShareLink{shareId, "wrong"});
  const auto refused = runUntilDone(Repo::joinShareLink({shareId, "wrong"}, {}, asker(std::nullopt)));
  ASSERT_TRUE(refused->failed());
  EXPECT_TRUE(ShareLinks::pending().value().has_value());
}

// ---- media of a shared note ----

TEST_F(RepoShareInvitesTest, TheMediaOfASharedNoteGoUpWithItsDriveUploadAndComeBackThroughTheShare) {
  startConnected();
  MediaStore::reset();
  const QString image = QStringLiteral("img-1700000000077");
  const QString other = QStringLiteral("img-1700000000078");
  writeNote("n1", "trip");
  // The note names the first image in its property and not the second. That difference decides the
  // two sharesMedia checks below.
  qen::noteSetProp("n1", "images", QStringLiteral(R"([{"id":"%1"}])").arg(image), repo::nowMs());
  // This time Ada is the owner. No invitation is accepted, so the share's local record has to be
  // stored by hand.
  const QString shareId = service.addShare(kEmail, "n1");
  ShareInfo share;
  share.shareId = shareId;
  share.docId = "n1";
  share.myRole = ShareRole::owner;
  ShareStore::put(share);
  ASSERT_TRUE(runUntilDone(MediaStore::put(image, "picture"))->succeeded());

  // Uploaded to Drive, then offered to the share.
  ASSERT_TRUE(runUntilDone(Repo::uploadMedia(image, QStringLiteral("n1")))->succeeded());
  // The offer to the share can still be under way when uploadMedia has finished, so its arrival is
  // polled for.
  ASSERT_TRUE(pumpUntil([&] { return service.media.contains(shareId + "/" + image); }));
  EXPECT_EQ(service.media.value(shareId + "/" + image), "picture");
  // The room is answered only for files the share's documents name.
  EXPECT_TRUE(ShareSync::bridge->sharesMedia("n1", image));
  EXPECT_FALSE(ShareSync::bridge->sharesMedia("n1", other));

  // A file that Drive lacks comes from the share, shown as a transfer through it.
  service.media.insert(shareId + "/" + other, "from a member");
  QList<bool> viaShare;
  // Kept in a named variable so that listening lasts through the fetch. Empty values mean that no
  // transfer is shown and are skipped.
  const Subscription watching = Repo::mediaTransfer.listen([&](const std::optional<MediaTransfer>& transfer) {
    if (transfer) viaShare.append(transfer->viaShare);
  });
  const auto fetched = runUntilDone(Repo::fetchMedia(other, QStringLiteral("n1")));
  ASSERT_TRUE(fetched->succeeded());
  EXPECT_TRUE(*fetched->value);
  EXPECT_EQ(runUntilDone(MediaStore::get(other))->value,
            std::optional<std::optional<QByteArray>>("from a member"));
  EXPECT_TRUE(viaShare.contains(true));
  // A finished fetch must leave neither a transfer on show nor a partial download behind.
  EXPECT_FALSE(Repo::mediaTransfer.value().has_value());
  EXPECT_FALSE(Repo::hasPartialMediaDownload(other));
}

// ---- a share's document list and remote updates ----

TEST_F(RepoShareInvitesTest, DocumentsLeavingAShareArePurgedUnlessKeptOrCoveredElsewhere) {
  startConnected();
  for (const QString& id : QStringList{"kept", "gone", "other", "root"}) localNote(id, id, id);
  ShareInfo mine;
  mine.shareId = "s1";
  mine.docId = "root";
  mine.myRole = ShareRole::editor;
  mine.docIds = {"kept", "gone", "other"};
  ShareStore::put(mine);
  // "other" is the root of a second share, so leaving the first one must not remove it.
  ShareInfo second;
  second.shareId = "s2";
  second.docId = "other";
  second.myRole = ShareRole::viewer;
  ShareStore::put(second);
  // The mark spares a document from one removal and is used up by it, as the check after the
  // change shows.
  Repo::_state._shareMoveKeep.insert("kept");
  // One document is added and three leave: "kept" is spared by its mark, "other" by the second
  // share, and only "gone" is purged.
  ShareSync::bridge->docsChanged("root", {"new"}, {"kept", "gone", "other"});
  // The purge runs on after docsChanged returns. Waiting for it first gives the checks on the
  // surviving documents their meaning.
  ASSERT_TRUE(pumpUntil([] { return !qen::docExists("gone"); }));
  EXPECT_TRUE(qen::docExists("kept"));
  EXPECT_FALSE(Repo::_state._shareMoveKeep.contains("kept"));
  EXPECT_TRUE(qen::docExists("other"));
  EXPECT_TRUE(qen::docExists("new"));
  EXPECT_EQ(qen::docKind("new"), std::nullopt);

  // The owner's list change only forgets the move marks.
  mine.myRole = ShareRole::owner;
  ShareStore::put(mine);
  Repo::_state._shareMoveKeep.insert("root-child");
  localNote("root-child", "c", "c");
  ShareSync::bridge->docsChanged("root", {}, {"root-child"});
  // There is no event to wait for when nothing should happen, so a fixed time is allowed in which
  // a wrong purge would show.
  pump(50);
  EXPECT_TRUE(qen::docExists("root-child"));
  EXPECT_FALSE(Repo::_state._shareMoveKeep.contains("root-child"));
}

TEST_F(RepoShareInvitesTest, ARemoteUpdateThatGivesAShellItsKindEndsItsWait) {
  startConnected();
  qen::docImport("sh", QByteArray(2, '\0'));
  // Puts the shell into both waiting states by hand, so that the update has something to end in
  // each.
  Repo::_notePreparingShells({"sh"});
  Repo::_state._rebaselining.insert("sh");
  ASSERT_TRUE(Repo::pendingRemoteIds.contains("sh"));
  qen::setClientId(kOtherClient);
  qen::createDoc("scratch", "note", 1000);
  qen::noteSetText("scratch", "hello", 1000);
  ShareSync::bridge->applyRemote("sh", {*qen::docExport("scratch")});
  EXPECT_FALSE(Repo::pendingRemoteIds.contains("sh"));
  // The count drops with the update itself, without waiting for the 25 s after which the notice
  // would end anyway.
  EXPECT_EQ(Repo::preparingShares.value(), 0);
  EXPECT_FALSE(Repo::_state._rebaselining.contains("sh"));
  EXPECT_EQ(qen::noteText("sh"), "hello");
}

}  // namespace
