// The share service client against the loopback share service: the
// request envelope and its errors, the hub's caches and rooms, the share
// operations and the inbox poll.
#include "endless_replies.h"
#include "share_test.h"

namespace {

using stored_json::Object;

// Turns the object into text so that a whole answer can be compared as one string. The comparison
// therefore depends on the writer's member order and spacing, not just on the values.
QString jsonOf(const Object& object) {
  stored_json::Writer w;
  w.value(stored_json::Value(object));
  return w.text();
}

class ShareClientTest : public ShareTest {
 protected:
  // The bridge is taken from the device at the moment of the call, so a test that changes signedIn
  // calls install again before its next operation. Installing another device makes this process
  // act as that account.
  void install(Device& device) { ShareSync::bridge = device.bridge(); }
};

// ---- the request envelope ----

TEST_F(ShareClientTest, CallAnswersAndErrorsAreToldApart) {
  struct Case {
    const char* name;
    FakeResponse answer;
    QString result;  // the object's JSON, when the call succeeds
    int status;      // the ShareException's status; -1 for another error; 0 for success
    QString message;
  };
  // A status of 0 selects the success branch below, so for those rows only result is checked. For
  // -1 the message is not compared, because such an error is no ShareException and carries no
  // service text.
  const Case cases[] = {
      {"204 with an empty body", FakeResponse{204, {}, {}}, "{}", 0, {}},
      {"a bare array is read under value", FakeResponse::json(200, "[1,2]"), R"({"value":[1,2]})", 0, {}},
      {"the service's error text",
       FakeResponse::json(409, R"({"error":"already invited"})"),
       {},
       409,
       "already invited"},
      {"no error entry: the whole answer",
       FakeResponse::json(409, R"({"why":"x"})"),
       {},
       409,
       R"({"why":"x"})"},
      {"JSON without a charset is UTF-8",
       FakeResponse{200, {{"Content-Type", "application/json"}}, "{\"t\":\"\xc3\xa9\"}"},
       "{\"t\":\"\xc3\xa9\"}",
       0,
       {}},
      {"an answer that is not JSON fails whatever the status", FakeResponse::json(200, "<html>"), {}, -1, {}},
  };
  install(ann);
  for (const Case& c : cases) {
    // A filled optional answers the request in place of the service. Interceptors that return
    // nullopt for some requests, as in later tests, let the service answer those itself.
    service.intercept = [&](const FakeRequest&) { return std::optional<FakeResponse>(c.answer); };
    const auto outcome =
        run(share_api::call(*ShareSync::bridge, "POST", "/api/x", QStringLiteral("{\"a\":1}")));
    ASSERT_TRUE(outcome->done) << c.name;
    if (c.status == 0) {
      ASSERT_TRUE(outcome->succeeded()) << c.name << ": " << errorText(outcome->error);
      EXPECT_EQ(jsonOf(*outcome->value), c.result) << c.name;
    } else {
      ASSERT_TRUE(outcome->failed()) << c.name;
      EXPECT_EQ(shareStatus(outcome->error), c.status) << c.name;
      if (c.status > 0) {
        EXPECT_EQ(shareMessage(outcome->error), c.message) << c.name;
      }
    }
  }
  // Intercepted requests are recorded as well, so the last one is still there to inspect. Token,
  // content type and body do not depend on the answer, so checking a single request is enough for
  // the whole table.
  const FakeRequest sent = service.rest().last();
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok-ann");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.body, "{\"a\":1}");
}

TEST_F(ShareClientTest, ARestReplyWithoutEndIsCutAtItsCap) {
  install(ann);
  service.intercept = [](const FakeRequest&) {
    return std::optional(FakeResponse::streaming({QByteArray(256 * 1024, 'x')}));
  };
  const auto outcome = watch(share_api::call(*ShareSync::bridge, "GET", "/api/inbox"));
  fakes::expectCutAtCap(service.http, outcome, http_io::kMaxBodyBytes);
}

TEST_F(ShareClientTest, WithoutATokenOrOnAnUnsafeBaseNothingIsSent) {
  ann.signedIn = false;
  install(ann);
  const auto unsigned_ = run(share_api::call(*ShareSync::bridge, "GET", "/api/inbox"));
  // This 401 is made by the client, since the empty request list at the end of this block shows
  // that nothing was sent. exists and putBytes report the same situation as a plain false and not
  // as an error.
  EXPECT_EQ(shareStatus(unsigned_->error), 401);
  EXPECT_EQ(shareMessage(unsigned_->error), "not signed in");
  EXPECT_FALSE(*run(share_api::exists(*ShareSync::bridge, "/api/shares/s/media/m"))->value);
  EXPECT_FALSE(*run(share_api::putBytes(*ShareSync::bridge, "/api/shares/s/media/m", "x"))->value);
  EXPECT_TRUE(service.rest().isEmpty());

  // The token goes only to https, or to plain http on this machine.
  ann.signedIn = true;
  install(ann);
  share_api::baseAddress() = QStringLiteral("http://share.example.com");
  const auto plain = run(share_api::call(*ShareSync::bridge, "GET", "/api/inbox"));
  ASSERT_TRUE(plain->failed());
  // The error here is not a ShareException, unlike the 401 for a missing token, so a caller that
  // looks at the status sees no number from the service.
  EXPECT_EQ(shareStatus(plain->error), -1);
  EXPECT_TRUE(service.rest().isEmpty());
}

TEST_F(ShareClientTest, MediaRequestsReadSizesPartsAndPendingFiles) {
  install(ann);
  FakeResponse answer;
  // The lambda holds answer by reference, so assigning a new value before a call is enough to
  // change what the next request gets. answer has to stay alive as long as the interceptor can
  // run.
  service.intercept = [&](const FakeRequest&) { return std::optional<FakeResponse>(answer); };
  const ShareBridge b = *ShareSync::bridge;

  answer = FakeResponse{200, {{"x-qen-size", "123"}, {"Content-Type", "text/plain"}}, {}};
  EXPECT_EQ(*run(share_api::headSize(b, "/m"))->value, std::optional<qint64>(123));
  // The whole header value must be a number: "12x" gives no size at all, not 12. The case above
  // also shows that the header's name is found whether it is written in lower or mixed case.
  answer = FakeResponse{200, {{"X-Qen-Size", "12x"}}, {}};
  EXPECT_EQ(*run(share_api::headSize(b, "/m"))->value, std::nullopt);

  // A successful answer without an etag gives an empty optional, so the caller must check for it.
  // That differs from the 500 below, which ends the call with an error.
  answer = FakeResponse::json(200, R"({"other":1})");
  EXPECT_EQ(*run(share_api::putPart(b, "/p", "bytes"))->value, std::nullopt);
  answer = FakeResponse::json(200, R"({"etag":"e1"})");
  EXPECT_EQ(*run(share_api::putPart(b, "/p", "bytes"))->value, std::optional<QString>("e1"));
  EXPECT_EQ(service.rest().last().header("Content-Type"), "application/octet-stream");
  // The body is not JSON, yet the status still reaches the caller as 500.
  answer = FakeResponse::json(500, "boom");
  EXPECT_EQ(shareStatus(run(share_api::putPart(b, "/p", "bytes"))->error), 500);

  struct Pending {
    const char* body;
    std::optional<bool> retry;  // none: no ShareMediaPending, the download gives none
  };
  // Only the JSON boolean true counts as retry: the string "true" and a missing entry both give
  // false. With an empty body there is no object to read, so the 404 becomes a download without a
  // value and no exception.
  for (const Pending& p : {Pending{R"({"retry":true})", true}, Pending{R"({"retry":"true"})", false},
                           Pending{R"({})", false}, Pending{"", std::nullopt}}) {
    answer = FakeResponse::json(404, p.body);
    const auto got = run(share_api::getBytes(b, "/m"));
    if (!p.retry) {
      ASSERT_TRUE(got->succeeded()) << p.body;
      EXPECT_EQ(*got->value, std::nullopt) << p.body;
      continue;
    }
    ASSERT_TRUE(got->failed()) << p.body;
    // Just ShareMediaPending is caught. An exception of another type leaves the test body, and
    // GoogleTest reports it as a failure.
    try {
      std::rethrow_exception(got->error);
    } catch (const ShareMediaPending& pending) {
      EXPECT_EQ(pending.retry, *p.retry) << p.body;
    }
  }
  answer = FakeResponse{206, {}, "abc"};
  EXPECT_EQ(*run(share_api::getRange(b, "/m", 0, 2))->value, std::optional<QByteArray>("abc"));
  // Both ends of the range are inclusive, as in HTTP: 0 to 2 asks for the three bytes "abc".
  EXPECT_EQ(service.rest().last().header("Range"), "bytes=0-2");
}

TEST(ShareStateVectorTest, ClockOfOneClient) {
  // count 2: client 5 at clock 3, client 300 (two bytes) at clock 7; then a repeated client 5.
  const QByteArray vector("\x03\x05\x03\xac\x02\x07\x05\x09", 8);
  // Client 5 occurs twice, with clock 3 and later 9, and the expected 3 shows that the first match
  // wins. left(4) ends after the first of the two bytes of client id 300, so the entry cannot be
  // read and the clock is 0. An absent client gives 0 too, so the result does not tell the two
  // apart.
  const struct {
    const char* name;
    QByteArray bytes;
    qint64 client;
    qint64 clock;
  } cases[] = {
      {"first entry", vector, 5, 3},
      {"a client id of two bytes", vector, 300, 7},
      {"absent client", vector, 6, 0},
      {"empty bytes", QByteArray(), 5, 0},
      {"cut short inside an entry", vector.left(4), 300, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(share_client::_svClock(c.bytes, c.client), c.clock) << c.name;
}

// ---- the hub ----

TEST_F(ShareClientTest, NoBridgeMeansSharingIsNotEnabled) {
  const auto outcome = run(ShareSync::createShare("d", "note", "T"));
  // The error is a ShareException with status 0, which is no HTTP status: the operation failed
  // before there was an answer to take one from.
  EXPECT_EQ(shareStatus(outcome->error), 0);
  EXPECT_EQ(shareMessage(outcome->error), "sharing not enabled");
}

TEST_F(ShareClientTest, BindingAnAccountLoadsItsCachesAndClosesTheOtherAccountsRooms) {
  storage_io::TextMap seqs;
  seqs.set("sh9", "41");
  // Saved under the other account's name before the switch, so that bindNamespace has something to
  // load. Without it, the check of "sh9" below could not tell loading from merely clearing.
  storage_io::saveSyncCacheMap(ShareSync::kSeqKey, "bob@x.org", seqs);
  install(ann);
  ann.writeNote("n", "hi");
  const QString shareId = service.addShare(ann.account.email, "n");
  ShareStore::put(shareOf(shareId, "n", ShareRole::owner));
  ShareSync::ensureRooms({"n"});
  // The presence entry appears once the room is in contact with the service. Waiting for it makes
  // sure there is a live room and a filled presence map for the switch to clear.
  ASSERT_TRUE(until([&] { return ShareSync::_presence.value().contains("n"); }));

  const qint64 lastPoll = ShareSync::_lastInboxPoll = 77;
  ShareSync::bindNamespace("bob@x.org");
  EXPECT_TRUE(ShareSync::_conns.isEmpty());
  EXPECT_TRUE(ShareSync::_presence.value().isEmpty());
  EXPECT_EQ(*ShareSync::_seqs.find("sh9"), "41");
  EXPECT_EQ(ShareSync::_lastInboxPoll, lastPoll);  // the inbox throttle is not reset
  // The maps are already empty when bindNamespace returns, but the service learns of the closed
  // socket over the network, so this check has to wait.
  EXPECT_TRUE(until([&] { return service.openSockets(shareId) == 0; }));
}

TEST_F(ShareClientTest, RoomsOpenOnlyForShareRootsOutsideQuarantine) {
  install(ann);
  ann.writeNote("root", "x");
  const QString shareId = service.addShare(ann.account.email, "root");
  ShareStore::put(shareOf(shareId, "root", ShareRole::owner, {}, {"inside"}));
  // "root" is the share's root, "inside" is merely listed among its documents, and "unknown" is in
  // no share. One room serves the whole share, so just the first of the three gets one.
  ShareSync::ensureRooms({"root", "inside", "unknown"});
  EXPECT_EQ(ShareSync::_conns.keys(), QStringList{"root"});

  ShareSync::quarantineRoot("root");
  ShareSync::ensureRooms({"root"});
  EXPECT_TRUE(ShareSync::_conns.isEmpty());
  // Lifting the quarantine is followed by another ensureRooms, which is the call that asks for the
  // room again.
  ShareSync::unquarantineRoot("root");
  ShareSync::ensureRooms({"root"});
  EXPECT_EQ(ShareSync::_conns.keys(), QStringList{"root"});

  // While remote work may not run, open rooms stay and none opens.
  ann.signedIn = false;
  install(ann);
  // The empty list wants no room, yet the one for "root" is kept, because being signed out is not
  // a reason to tear down what is open.
  ShareSync::ensureRooms({});
  EXPECT_EQ(ShareSync::_conns.keys(), QStringList{"root"});
}

TEST_F(ShareClientTest, AFoldersDocumentListFollowsItsDescendants) {
  install(ann);
  const QString shareId = service.addShare(ann.account.email, "folder", "folder");
  // The service and the local store start with the same two documents, so any request below comes
  // from the list handed to updateDocs and not from a difference between the two sides.
  service.share(shareId)->docs = {"a", "gone"};
  ShareStore::put(shareOf(shareId, "folder", ShareRole::owner, {}, {"a", "gone"}));

  EXPECT_TRUE(run(ShareSync::updateDocs("folder", {{"a", "note"}, {"gone", "note"}}))->succeeded());
  EXPECT_EQ(service.calls(), QStringList());  // no difference, no request

  // The stored list is a and gone, the wanted one a and b. So b goes into add with its kind, gone
  // goes into remove, and a is in neither. The stored list then becomes a, b.
  EXPECT_TRUE(run(ShareSync::updateDocs("folder", {{"a", "note"}, {"b", "tasklist"}}))->succeeded());
  EXPECT_EQ(service.rest().last().body, R"({"add":[{"docId":"b","kind":"tasklist"}],"remove":["gone"]})");
  EXPECT_EQ(ShareStore::rootInfoFor("folder")->docIds, (QStringList{"a", "b"}));

  // The request succeeds, but its answer names no documents. The stored list must stay a, b and
  // not become the requested c, nor be emptied.
  service.intercept = [](const FakeRequest&) {
    return std::optional<FakeResponse>(FakeResponse::json(200, "[]"));
  };
  EXPECT_TRUE(run(ShareSync::updateDocs("folder", {{"c", "note"}}))->succeeded());
  EXPECT_EQ(ShareStore::rootInfoFor("folder")->docIds,
            (QStringList{"a", "b"}));  // an empty answer changes nothing
}

TEST_F(ShareClientTest, DroppingAnAckFloorWritesOnlyWhenThereWasOne) {
  install(ann);
  ShareStore::put(shareOf("s1", "root", ShareRole::owner, {}, {"d"}));
  // The key is the share id and the document id joined by a slash. dropAckFloor is given just the
  // document id, so it relies on the share stored above to find "s1".
  ShareSync::_ackSvs.set("s1/d", "AAA=");
  ShareSync::dropAckFloor("elsewhere");
  // No entry at all, as opposed to the "{}" below, proves that a call without a matching floor did
  // not write. Removing the last floor does write, and leaves an empty map.
  EXPECT_EQ(KV::get("qen:shareAckSv"), std::nullopt);
  ShareSync::dropAckFloor("d");
  EXPECT_EQ(KV::get("qen:shareAckSv"), "{}");
}

// ---- operations ----

TEST_F(ShareClientTest, CreatingAShareAdoptsAMembershipOrCreatesOneOwnedHere) {
  install(ann);
  ShareStore::put(shareOf("known", "shared", ShareRole::editor));
  // A share already in the store is returned as it is, with its present role, and no request is
  // sent.
  EXPECT_EQ(run(ShareSync::createShare("shared", "note", "T"))->value->shareId, "known");
  EXPECT_TRUE(service.calls().isEmpty());

  // A membership made on another device.
  const QString other = service.addShare(ann.account.email, "elsewhere");
  // The store does not know this share, but the inbox lists the membership. createShare reads the
  // inbox first and then the share itself, so the document keeps its existing share and does not
  // get a second one.
  const auto adopted = run(ShareSync::createShare("elsewhere", "note", "T"));
  ASSERT_TRUE(adopted->succeeded()) << errorText(adopted->error);
  EXPECT_EQ(adopted->value->shareId, other);
  EXPECT_EQ(adopted->value->myRole, ShareRole::owner);
  // (The room of the share known here may already be catching up.)
  EXPECT_EQ(service.calls().mid(0, 2), (QStringList{"GET /api/inbox", "GET /api/shares/" + other}));

  const auto made = run(ShareSync::createShare("fresh", "tasklist", "Groceries"));
  ASSERT_TRUE(made->succeeded()) << errorText(made->error);
  const QList<FakeRequest> requests = service.rest();
  // Searched by method and path, because creating the share also opens its room, whose own
  // requests may follow; the last request need not be the POST.
  const auto found = std::find_if(requests.cbegin(), requests.cend(), [](const FakeRequest& r) {
    return r.method == "POST" && r.path == u"/api/shares";
  });
  ASSERT_NE(found, requests.cend());
  const FakeRequest create = *found;
  EXPECT_EQ(create.path, "/api/shares");
  EXPECT_EQ(
      create.body,
      R"({"docId":"fresh","kind":"tasklist","title":"Groceries","name":"Ann","photo":"https://p/ann"})");
  EXPECT_EQ(
      made->value->members,
      (QList<Collaborator>{Collaborator{"ann@x.org", "Ann", "https://p/ann", ShareRole::owner, false}}));
  EXPECT_EQ(ShareStore::rootInfoFor("fresh")->shareId, made->value->shareId);
  EXPECT_TRUE(ShareSync::_conns.contains("fresh"));
}

TEST_F(ShareClientTest, MembersLinksAndTheirErrors) {
  install(ann);
  const QString shareId = run(ShareSync::createShare("folder", "folder", "F"))->value->shareId;
  // put takes a whole record, so the stored one is copied, given its document list and put back.
  // The line after it gives the service the same list, which keeps both sides in step.
  ShareStore::put([&] {
    ShareInfo s = *ShareStore::rootInfoFor("folder");
    s.docIds = {"inside"};
    return s;
  }());
  service.share(shareId)->docs = {"inside"};

  EXPECT_TRUE(run(ShareSync::invite("folder", "bob@x.org", ShareRole::editor))->succeeded());
  // The second invite is refused with 409 and must not add a second entry: the list stays at two,
  // the owner at index 0 and Bob, still pending, at index 1.
  const auto again = run(ShareSync::invite("folder", "bob@x.org", ShareRole::editor));
  EXPECT_EQ(shareStatus(again->error), 409);
  ASSERT_EQ(ShareStore::rootInfoFor("folder")->members.size(), 2);
  EXPECT_TRUE(ShareStore::rootInfoFor("folder")->members[1].pending);

  EXPECT_TRUE(run(ShareSync::setRole("folder", "bob@x.org", ShareRole::viewer))->succeeded());
  const QList<FakeRequest> sent = service.rest();
  const auto patch =
      std::find_if(sent.cbegin(), sent.cend(), [](const FakeRequest& r) { return r.method == "PATCH"; });
  ASSERT_NE(patch, sent.cend());
  // target holds the address as sent, with the @ of the e-mail address encoded as %40. The call
  // list used in other tests shows the decoded path instead.
  EXPECT_EQ(patch->target, "/api/shares/" + shareId.toUtf8() + "/members/bob%40x.org");
  EXPECT_EQ(ShareStore::rootInfoFor("folder")->members[1].role, ShareRole::viewer);

  EXPECT_EQ(*run(ShareSync::setLinkMode("folder", "viewer"))->value, std::optional<QString>(shareId + "/k2"));
  EXPECT_EQ(ShareStore::rootInfoFor("folder")->linkRole, "viewer");
  EXPECT_EQ(*run(ShareSync::setLinkMode("folder", "off"))->value, std::nullopt);

  // Inside the folder, member and link operations need a share of its own.
  for (auto outcome : {run(ShareSync::invite("inside", "c@x", ShareRole::viewer)),
                       run(ShareSync::removeMember("inside", "bob@x.org"))}) {
    EXPECT_EQ(shareStatus(outcome->error), 404);
    EXPECT_EQ(shareMessage(outcome->error), "not shared");
  }
  // Unlike the member operations above, reading activity from inside the folder works, and the
  // request goes to the folder's share. The result is a list that is present but empty, which is
  // not the same as no list.
  const auto activity = run(ShareSync::fetchActivity("inside", {"inside"}));
  EXPECT_EQ(*activity->value, std::optional<QList<ShareActivity>>(QList<ShareActivity>{}));
  EXPECT_EQ(service.rest().last().path, "/api/shares/" + shareId + "/activity");

  EXPECT_TRUE(run(ShareSync::removeMember("folder", "bob@x.org"))->succeeded());
  EXPECT_EQ(ShareStore::rootInfoFor("folder")->members.size(), 1);
}

TEST_F(ShareClientTest, LeavingNeedsAnAccountAndDeletingEndsTheRoom) {
  install(bob);
  const QString shareId = service.addShare(ann.account.email, "doc");
  service.addMember(shareId, bob.account.email, "editor");
  ShareStore::put(shareOf(shareId, "doc", ShareRole::editor));
  bob.signedIn = false;
  install(bob);
  // Without an account, leaving reports success but does nothing: no request goes out and the
  // share stays in the store. A caller cannot take success alone as proof that the share is gone.
  EXPECT_TRUE(run(ShareSync::leaveShare("doc"))->succeeded());
  EXPECT_TRUE(service.calls().isEmpty());
  EXPECT_TRUE(ShareStore::rootInfoFor("doc"));

  bob.signedIn = true;
  install(bob);
  EXPECT_TRUE(run(ShareSync::leaveShare("doc"))->succeeded());
  EXPECT_EQ(service.calls(), QStringList{"DELETE /api/shares/" + shareId + "/members/bob@x.org"});
  EXPECT_FALSE(ShareStore::rootInfoFor("doc"));

  // A refused delete leaves the share here.
  install(ann);
  ShareStore::put(shareOf(shareId, "doc", ShareRole::owner));
  service.intercept = [](const FakeRequest&) {
    return std::optional<FakeResponse>(FakeResponse::json(500, "{}"));
  };
  // The local record is dropped after the service has agreed. If it went first, a refused delete
  // would leave a share on the service that this device no longer shows.
  EXPECT_EQ(shareStatus(run(ShareSync::deleteShare("doc"))->error), 500);
  EXPECT_TRUE(ShareStore::rootInfoFor("doc"));
  service.intercept = {};
  EXPECT_TRUE(run(ShareSync::deleteShare("doc"))->succeeded());
  EXPECT_FALSE(ShareStore::rootInfoFor("doc"));
}

TEST_F(ShareClientTest, AcceptingDeclinesTheOtherInviteForTheSameDocumentAndJoiningNeedsADocument) {
  install(bob);
  const QString first = service.addShare(ann.account.email, "doc");
  const QString second = service.addShare(vic.account.email, "doc");
  service.addMember(first, bob.account.email, "editor", true);
  service.addMember(second, bob.account.email, "viewer", true);
  ShareInvite a;
  a.shareId = first;
  a.docId = "doc";
  a.role = ShareRole::editor;
  ShareInvite b = a;
  b.shareId = second;
  ShareStore::setInvites({a, b});
  // Two invitations for one root: the store keeps the first; the service still lists both.
  ShareStore::invites.set({a, b});

  const auto accepted = run(ShareSync::acceptInvite(a));
  ASSERT_TRUE(accepted->succeeded()) << errorText(accepted->error);
  EXPECT_EQ(accepted->value->myRole, ShareRole::editor);
  EXPECT_TRUE(ShareStore::invites.value().isEmpty());
  // The decline of the other invitation may still be on its way when acceptInvite finishes, so it
  // is waited for and not expected at once.
  EXPECT_TRUE(until([&] { return service.calls().contains("POST /api/shares/" + second + "/decline"); }));

  // Just the join is answered here, with a role but neither a share nor a document id. The client
  // turns that 200 into its own error 500, "malformed share", and must not store a share under an
  // empty root.
  service.intercept = [](const FakeRequest& r) -> std::optional<FakeResponse> {
    if (r.path.endsWith(u"/join")) return FakeResponse::json(200, R"({"myRole":"editor"})");
    return std::nullopt;
  };
  const auto joined = run(ShareSync::joinLink("sh77", "secret"));
  EXPECT_EQ(shareStatus(joined->error), 500);
  EXPECT_EQ(shareMessage(joined->error), "malformed share");
  EXPECT_FALSE(ShareStore::rootInfoFor(""));
  EXPECT_EQ(service.rest().last().body, R"({"secret":"secret","name":"Bob","photo":""})");
}

// ---- inbox ----

TEST_F(ShareClientTest, TheInboxPollNoticesEventsAdoptsMembershipsAndDropsLostShares) {
  install(bob);
  const QString kept = service.addShare(ann.account.email, "kept");
  service.addMember(kept, bob.account.email, "editor");
  const QString lost = service.addShare(ann.account.email, "lost");
  ShareStore::put(shareOf(lost, "lost", ShareRole::editor));  // known here, gone on the service
  service.share(kept)->reMs = 500;
  service.addInvite(bob.account.email, service.addShare(vic.account.email, "offered"), "viewer");
  // The ids are deliberately out of order: 3, 7, 5. The acknowledgement must carry the highest, 7,
  // not the last one read. The unknown kind gives no notice but is covered by it, and the empty
  // byName becomes "Someone".
  for (const auto& [id, kind, byName] : {std::tuple{3, "accepted", ""}, std::tuple{7, "mergeDeclined", "Ann"},
                                         std::tuple{5, "somethingElse", "Ann"}}) {
    Object event;
    stored_json::setMember(event, "id", stored_json::Value(double(id)));
    stored_json::setMember(event, "kind", stored_json::Value(QString::fromLatin1(kind)));
    stored_json::setMember(event, "byName", stored_json::Value(QString::fromLatin1(byName)));
    service.addEvent(bob.account.email, event);
  }

  run(ShareSync::pollInbox());
  EXPECT_EQ(
      ShareStore::notices.value(),
      (QStringList{
          "Someone accepted your invite to \"Untitled\"",
          "The owner declined merging your changes into \"Untitled\" — your version is being saved as a "
          "separate copy"}));
  EXPECT_EQ(ShareStore::invites.value().size(), 1);
  EXPECT_EQ(ShareStore::rootInfoFor("kept")->shareId, kept);
  EXPECT_FALSE(ShareStore::rootInfoFor("lost"));
  EXPECT_TRUE(bob.log.contains("shareRemoved lost"));
  // The share was unknown here, so the poll adopts it and has the device rebaseline its root. The
  // stamp kept for it, "500", is the service's reMs as text, and the root is out of quarantine
  // again by the end.
  EXPECT_TRUE(bob.log.contains("rebaseline kept kept"));
  EXPECT_TRUE(bob.log.contains("docsChanged kept kept/"));
  EXPECT_EQ(*ShareSync::_reBase.find(kept), "500");
  EXPECT_TRUE(ShareSync::_conns.contains("kept"));
  EXPECT_TRUE(ShareSync::_quarantined.isEmpty());
  EXPECT_TRUE(until([&] { return service.calls().contains("POST /api/inbox/ack"); }));
  const QList<FakeRequest> requests = service.rest();
  const auto ack = std::find_if(requests.cbegin(), requests.cend(),
                                [](const FakeRequest& r) { return r.path == u"/api/inbox/ack"; });
  ASSERT_NE(ack, requests.cend());
  EXPECT_EQ(ack->body, R"({"upTo":7})");

  // Ten seconds later the poll does nothing; 25 s after the first it runs.
  auto inboxReads = [&] { return service.calls().count("GET /api/inbox"); };
  ASSERT_EQ(inboxReads(), 1);
  // The clock is moved by 10,000 ms and then by 15,000 ms, which makes 25,000 ms since the first
  // poll. The skipped poll in between does not restart the wait.
  advance(10'000);
  run(ShareSync::pollInbox());
  EXPECT_EQ(inboxReads(), 1);
  advance(15'000);
  run(ShareSync::pollInbox());
  EXPECT_EQ(inboxReads(), 2);
}

// Share ids from the inbox go into the addresses of refreshing, leaving,
// accepting and declining: one that would reach past its share is left out.
TEST_F(ShareClientTest, InboxEntriesWhoseShareIdReachesPastItsShareAreLeftOut) {
  install(bob);
  const QString real = service.addShare(ann.account.email, "real");
  service.intercept = [&](const FakeRequest& request) -> std::optional<FakeResponse> {
    if (request.path != u"/api/inbox") return std::nullopt;
    // arg() fills the lowest-numbered marker, %1, in both places, so the %2F in the second id
    // stays as written. A further arg() call would take its %2 for a marker and change the id.
    return FakeResponse::json(200,
                              QStringLiteral(R"({"invites":[{"shareId":"../%1/decline","docId":"offered",)"
                                             R"("role":"viewer"}],"memberships":[{"shareId":"..%2F%1",)"
                                             R"("docId":"taken","role":"editor"}],"events":[]})")
                                  .arg(real));
  };
  run(ShareSync::pollInbox());
  EXPECT_TRUE(ShareStore::invites.value().isEmpty());
  EXPECT_FALSE(ShareStore::rootInfoFor("taken"));
  EXPECT_TRUE(ShareSync::_quarantined.isEmpty());
  // The inbox read is the sole request: neither entry led to a refresh or a decline. One id has a
  // plain slash and the other an encoded one, and both are dropped.
  EXPECT_EQ(service.calls(), QStringList{"GET /api/inbox"});
}

TEST_F(ShareClientTest, ARefreshAnsweredForbiddenDropsTheShareAndAServerErrorKeepsIt) {
  install(bob);
  ShareStore::put(shareOf("s1", "root", ShareRole::editor, {}, {"inside"}));
  // Captured by reference, so setting it to 403 later changes what the same interceptor answers.
  int status = 500;
  service.intercept = [&](const FakeRequest&) {
    return std::optional<FakeResponse>(FakeResponse::json(status, "{}"));
  };
  // "inside" is a document of the share, and the refresh is sent for the share that contains it.
  // On the 500 the stored information is returned, so a failing service does not make the share
  // vanish.
  EXPECT_EQ(run(ShareSync::refreshInfo("inside"))->value->value().shareId, "s1");
  EXPECT_EQ(service.rest().last().path, "/api/shares/s1");
  status = 403;
  EXPECT_EQ(*run(ShareSync::refreshInfo("inside"))->value, std::nullopt);
  EXPECT_FALSE(ShareStore::rootInfoFor("root"));
  EXPECT_TRUE(bob.log.contains("shareRemoved root"));
  // A document in no share gives an empty result without asking the service, so the number of
  // requests must not grow.
  const qsizetype sent = service.rest().size();
  EXPECT_EQ(*run(ShareSync::refreshInfo("nothing"))->value, std::nullopt);
  EXPECT_EQ(service.rest().size(), sent);
}

TEST_F(ShareClientTest, APollOrRefreshAnsweredAfterAResetLeavesTheNextAccountsSharesAlone) {
  install(bob);
  const QString gone = service.addShare(ann.account.email, "lost");
  ShareStore::put(shareOf(gone, "lost", ShareRole::editor));  // gone on the service for Bob
  ShareStore::put(shareOf("s1", "root", ShareRole::editor));
  service.intercept = [](const FakeRequest& r) -> std::optional<FakeResponse> {
    if (r.path == u"/api/shares/s1") return FakeResponse::json(403, R"({"error":"not a member"})");
    return std::nullopt;
  };
  // Both are asked, then the client is bound to another account before the answers land.
  auto polling = watch(ShareSync::pollInbox());
  auto refreshing = watch(ShareSync::refreshInfo("root"));
  // Both calls are under way and the binding changes beneath them. The two stored shares stay in
  // place and stand for what the next account holds, which the late answers must not touch.
  ShareSync::bindNamespace("someone-else");
  ASSERT_TRUE(until([&] { return polling->done && refreshing->done; }));
  // Shows that both requests really reached the service. Had they never been sent, the shares
  // would have survived for the wrong reason.
  EXPECT_TRUE(service.calls().contains("GET /api/inbox"));
  EXPECT_TRUE(service.calls().contains("GET /api/shares/s1"));
  EXPECT_TRUE(ShareStore::rootInfoFor("lost"));
  EXPECT_TRUE(ShareStore::rootInfoFor("root"));
  EXPECT_FALSE(bob.log.contains("shareRemoved lost"));
  EXPECT_FALSE(bob.log.contains("shareRemoved root"));

  // Asked after the reset, the same answers apply.
  run(ShareSync::refreshInfo("root"));
  EXPECT_FALSE(ShareStore::rootInfoFor("root"));
}

// The stamp is asked right after joining; an account switch before its answer lands leaves the next
// account's marks alone, saved and held.
TEST_F(ShareClientTest, ARebaselineStampAnsweredAfterAResetLeavesTheNextAccountsMarksAlone) {
  install(bob);
  ShareSync::bindNamespace("bob@x.org");
  const QString shareId = service.addShare(ann.account.email, "root");
  service.share(shareId)->reMs = 700;
  ShareStore::put(shareOf(shareId, "root", ShareRole::editor));
  // Reads the saved map and not the one in memory, because a late answer could spoil either. It is
  // checked to be false first, so that a later true can come only from the calls in this test.
  const auto savedMark = [&] {
    return storage_io::loadSyncCacheMap(ShareSync::kReBaseKey, "someone-else").find(shareId) != nullptr;
  };
  ASSERT_FALSE(savedMark());

  auto stamping = watch(ShareSync::stampRebaseline("root"));
  ShareSync::bindNamespace("someone-else");
  ASSERT_TRUE(until([&] { return stamping->done; }));
  EXPECT_TRUE(service.calls().contains("POST /api/inbox/rebaseline"));
  EXPECT_FALSE(ShareSync::_reBase.find(shareId));
  EXPECT_FALSE(savedMark());

  // Asked after the reset, the answer is this account's mark.
  run(ShareSync::stampRebaseline("root"));
  // find gives a null pointer when there is no mark, so this must stop the test before the next
  // line dereferences it. The mark is the service's reMs, 700, kept as text.
  ASSERT_TRUE(ShareSync::_reBase.find(shareId));
  EXPECT_EQ(*ShareSync::_reBase.find(shareId), "700");
  EXPECT_TRUE(savedMark());
}

}  // namespace
