// The share records' JSON forms and the account's share store.
#include <gtest/gtest.h>

#include "platform/kv_io.h"
#include "platform/storage_io.h"
#include "service_test.h"
#include "share/share_models.h"

namespace {

// A text that doesn't parse to an object fails the test but doesn't stop it: the expectation is
// non-fatal, and the empty object returned lets the caller run on without dereferencing nothing.
stored_json::Object objectOf(const QString& text) {
  const auto json = stored_json::parse(text);
  EXPECT_TRUE(json && json->asObject()) << text.toStdString();
  return json && json->asObject() ? *json->asObject() : stored_json::Object{};
}

// The defaults give a viewer's share with no listed documents, so a test names only the fields it
// depends on.
ShareInfo shareOf(const QString& shareId, const QString& root, ShareRole role = ShareRole::viewer,
                  const QStringList& docs = {}) {
  ShareInfo info;
  info.shareId = shareId;
  info.docId = root;
  info.myRole = role;
  info.docIds = docs;
  return info;
}

ShareInvite inviteOf(const QString& shareId, const QString& root) {
  ShareInvite invite;
  invite.shareId = shareId;
  invite.docId = root;
  return invite;
}

// Works for any record with a const write taking a stored_json::Writer, so one helper serves all
// the record types in the round-trip table.
template <typename T>
QString written(const T& record) {
  stored_json::Writer w;
  record.write(w);
  return w.text();
}

TEST(ShareRecordsTest, RoleNamesMatchExactlyAndAnythingElseIsViewer) {
  const std::pair<const char*, ShareRole> cases[] = {
      {"owner", ShareRole::owner},   {"editor", ShareRole::editor},
      {"viewer", ShareRole::viewer}, {"Owner", ShareRole::viewer},  // case matters
      {"admin", ShareRole::viewer},  {"", ShareRole::viewer},
  };
  // The match is exact: "Owner" with a capital falls to viewer, as do an unknown name and an empty
  // text. An unreadable role therefore ends as viewer instead of failing the read.
  for (const auto& [text, role] : cases) EXPECT_EQ(share_role::parse(text), role) << text;
  EXPECT_EQ(share_role::debugText(ShareRole::editor), "ShareRole.editor");
}

// Each row reads one object and writes the record back; the written text
// shows every field the read produced.
TEST(ShareRecordsTest, ReadersAreLenientAndWritersKeepTheirKeyOrder) {
  struct Case {
    const char* name;
    QString json;
    // A plain function pointer lets rows for different record types share one table. The lambdas
    // below convert to it only because they capture nothing.
    QString (*roundTrip)(const stored_json::Object&);
    QString expected;
  };
  auto collaborator = [](const stored_json::Object& o) { return written(Collaborator::fromJson(o)); };
  auto invite = [](const stored_json::Object& o) { return written(ShareInvite::fromJson(o)); };
  auto merge = [](const stored_json::Object& o) { return written(MergeReq::fromJson(o)); };
  auto edit = [](const stored_json::Object& o) { return written(DocEdit::fromJson(o)); };
  auto activity = [](const stored_json::Object& o) { return written(ShareActivity::fromJson(o)); };
  const Case cases[] = {
      {"the service's invited status marks a pending member", R"({"email":"a@x","status":"invited"})",
       collaborator, R"({"email":"a@x","role":"viewer","pend":true})"},
      {"pend must be the value true, not a text", R"({"email":"a@x","pend":"true","role":"editor"})",
       collaborator, R"({"email":"a@x","role":"editor"})"},
      {"empty name and photo are not written", R"({"email":"a@x","name":"","photo":null,"role":"owner"})",
       collaborator, R"({"email":"a@x","role":"owner"})"},
      {"a number where text is read becomes its digits", R"({"email":12,"name":true,"role":"owner"})",
       collaborator, R"({"email":"12","name":"true","role":"owner"})"},
      {"an invite without kind or role", R"({"shareId":"s","docId":"d","title":"T","fromEmail":"b@x"})",
       invite, R"({"shareId":"s","docId":"d","title":"T","kind":"note","fromEmail":"b@x","role":"viewer"})"},
      {"an invite with the inviter's name and photo",
       R"({"shareId":"s","docId":"d","title":"T","kind":"folder","fromEmail":"b@x","fromName":"B","fromPhoto":"p","role":"editor"})",
       invite,
       R"({"shareId":"s","docId":"d","title":"T","kind":"folder","fromEmail":"b@x","fromName":"B","fromPhoto":"p","role":"editor"})"},
      {"a merge request without status is pending; a null title is empty",
       R"({"email":"c@x","ms":5,"docs":[{"docId":"d1","title":null},{"docId":7}]})", merge,
       R"({"email":"c@x","ms":5,"status":"pending","docs":[{"docId":"d1","title":""},{"docId":"7","title":""}]})"},
      {"an edit time with a fraction is cut toward zero", R"({"e":"a@x","ms":1234.9})", edit,
       R"({"e":"a@x","ms":1234})"},
      {"an activity row without kind is an edit", R"({"d":"doc","e":"a@x","ms":-3.7})", activity,
       R"({"d":"doc","e":"a@x","k":"edit","ms":-3})"},
  };
  // The comparison is on the exact text, so key order and left-out keys count as much as values.
  // For example, an edit's ms of 1234.9 must come back as 1234, and an activity's -3.7 as -3, not
  // -4.
  for (const Case& c : cases) EXPECT_EQ(c.roundTrip(objectOf(c.json)), c.expected) << c.name;
}

// This is the limit of the lenient reading above. A number is accepted where text is read, but a
// text or bool is not accepted as a number, nor is a scalar accepted as an object.
TEST(ShareRecordsTest, AValueThatCannotStandInForANumberOrAnObjectFailsTheRead) {
  struct Case {
    const char* name;
    QString json;
    // The record read is thrown away, since only the exception matters here. One pointer type
    // again covers the readers of all the records.
    void (*read)(const stored_json::Object&);
  };
  const Case cases[] = {
      {"ms of an edit as digits in a text", R"({"e":"a","ms":"123"})",
       [](const stored_json::Object& o) { DocEdit::fromJson(o); }},
      {"ms of an activity row as a bool", R"({"d":"x","ms":true})",
       [](const stored_json::Object& o) { ShareActivity::fromJson(o); }},
      {"a member that is a text", R"({"shareId":"s","docId":"d","members":["a@x"]})",
       [](const stored_json::Object& o) { ShareInfo::fromJson(o); }},
      {"members that are not a list", R"({"shareId":"s","docId":"d","members":{}})",
       [](const stored_json::Object& o) { ShareInfo::fromJson(o); }},
      {"a merge request's documents holding a number", R"({"email":"a","docs":[3]})",
       [](const stored_json::Object& o) { MergeReq::fromJson(o); }},
      {"an edit of the current form that is not an object", R"({"docId":"d","av":2,"edits":{"x":1}})",
       [](const stored_json::Object& o) { ShareInfo::fromJson(o); }},
  };
  // Every row is well-formed JSON with an object at the top, so objectOf succeeds and the
  // ShareRecordError has to come from the record's own reader.
  for (const Case& c : cases) EXPECT_THROW(c.read(objectOf(c.json)), ShareRecordError) << c.name;
}

TEST(ShareRecordsTest, EditsAndActivityAreReadOnlyFromTheCurrentForm) {
  // The outer braces are left off so that the same fields can be closed as they are or with an av
  // key added, which makes av the only difference between the two reads.
  const QString body =
      R"("shareId":"s","docId":"d","edits":{"d":{"e":"a@x","ms":9}},"activity":[{"d":"d","e":"a@x","ms":9}])";
  const ShareInfo old = ShareInfo::fromJson(objectOf("{" + body + "}"));
  // Without av the edits and activity are ignored and the read still succeeds, leaving both empty.
  EXPECT_TRUE(old.docEdits.isEmpty());
  EXPECT_TRUE(old.activity.isEmpty());
  // The number is compared by value, so 2 and 2.0 both mark the current form. The activity row in
  // the body has no k and comes back as "edit".
  for (const char* av : {"2", "2.0"}) {
    const ShareInfo current = ShareInfo::fromJson(objectOf("{" + body + ",\"av\":" + av + "}"));
    EXPECT_EQ(current.docEdits, (DocEdits{{"d", DocEdit{"a@x", 9}}})) << av;
    EXPECT_EQ(current.activity, (QList<ShareActivity>{{"d", "a@x", "edit", 9}})) << av;
  }
}

TEST(ShareRecordsTest, StoredShareFormAndItsDocumentList) {
  // Numbers are turned into text both in shareId and inside docIds, and a missing role or linkRole
  // gets its default. The stored list keeps its order and repetitions: allDocIds moves R from
  // second place to the front and leaves both A entries.
  const ShareInfo bare =
      ShareInfo::fromJson(objectOf(R"({"shareId":42,"docId":"R","docIds":["A","R",7,"A"]})"));
  EXPECT_EQ(bare.shareId, "42");
  EXPECT_EQ(bare.myRole, ShareRole::viewer);
  EXPECT_EQ(bare.linkRole, "off");
  EXPECT_EQ(bare.docIds, (QStringList{"A", "R", "7", "A"}));
  // The root first; other repetitions stay.
  EXPECT_EQ(bare.allDocIds(), (QStringList{"R", "A", "7", "A"}));
  EXPECT_EQ(shareOf("s", "R").allDocIds(), QStringList{"R"});

  ShareInfo share = shareOf("s", "R", ShareRole::owner);
  // An empty members list, linkRole and av are written even for a bare share, while empty docIds,
  // edits and activity are left out.
  EXPECT_EQ(share.toJson(),
            R"({"shareId":"s","docId":"R","myRole":"owner","members":[],"linkRole":"off","av":2})");
  share.members = {Collaborator{"o@x", "O", "", ShareRole::owner, false}};
  share.linkRole = "viewer";
  share.docIds = {"A"};
  share.docEdits = {{"A", DocEdit{"b@x", 3}}};
  share.activity = {ShareActivity{"A", "b@x", "edit", 3}};
  // The merge request is set so that the text below can show it missing from the stored form.
  share.mergeReqs = {MergeReq{"b@x", 4, "pending", {}}};
  const QString text = share.toJson();
  EXPECT_EQ(
      text,
      R"({"shareId":"s","docId":"R","myRole":"owner","members":[{"email":"o@x","name":"O","role":"owner"}],)"
      R"("linkRole":"viewer","docIds":["A"],"av":2,"edits":{"A":{"e":"b@x","ms":3}},)"
      R"("activity":[{"d":"A","e":"b@x","k":"edit","ms":3}]})");
  ShareInfo back = ShareInfo::fromJson(objectOf(text));
  EXPECT_TRUE(back.mergeReqs.isEmpty());  // never stored
  // The merge requests are put back by hand because the text doesn't carry them; the comparison
  // can then cover the whole record.
  back.mergeReqs = share.mergeReqs;
  EXPECT_EQ(back, share);
}

class ShareStoreTest : public ServiceTest {
 protected:
  ShareStoreTest() {
    // The key-value store has to be ready before a test saves or loads anything through it.
    EXPECT_TRUE(watch(KV::init())->succeeded());
    // The subscription is kept in a member so that counting lasts as long as the fixture. It is
    // declared after the counter and so is destroyed before it.
    revisionSub = ShareStore::revision.listen([this](const int&) { ++revisions; });
  }

  // Unlike shareOf, this defaults to owner. The role decides whether a share's pending merge
  // requests reach the inbox count.
  static ShareInfo share(const QString& root, const QStringList& docs = {},
                         ShareRole role = ShareRole::owner) {
    return shareOf("s-" + root, root, role, docs);
  }

  int revisions = 0;
  Subscription revisionSub;
};

TEST_F(ShareStoreTest, ADamagedStoredShareIsSkippedAndItsNeighboursLoad) {
  storage_io::TextMap stored;
  stored.set("a", share("a").toJson());
  stored.set("broken", "{not json");
  stored.set("list", "[1,2]");
  // This entry is valid JSON, unlike "broken", but its numeric member makes the reader throw. The
  // load has to survive both kinds of damage.
  stored.set("badMembers", R"({"shareId":"x","docId":"badMembers","members":[1]})");
  stored.set("b", share("b", {"b1"}).toJson());
  // The maps are saved before the load because the store takes its content from them at that
  // point.
  storage_io::saveSyncCacheMap(ShareStore::kSharesKey, "ann@x", stored);
  storage_io::TextMap invites;
  invites.set("s1", inviteOf("s1", "d1").toJson());
  invites.set("s2", "nope");
  storage_io::saveSyncCacheMap(ShareStore::kInvitesKey, "ann@x", invites);

  ShareStore::load("ann@x");
  EXPECT_EQ(ShareStore::sharedDocIds(), (QStringList{"a", "b"}));
  EXPECT_EQ(ShareStore::infoFor("b1")->docId, "b");
  EXPECT_EQ(ShareStore::invites.value().size(), 1);
  EXPECT_EQ(revisions, 1);
  // Nothing is written by a load; the next save drops the damaged entries.
  EXPECT_TRUE(KV::get("qen:shares@ann@x")->contains("broken"));
  // Removing one share writes the whole map again from the shares in memory. The damaged entries
  // never got there, so only "b" is left.
  ShareStore::remove("a");
  EXPECT_FALSE(KV::get("qen:shares@ann@x")->contains("broken"));
  EXPECT_EQ(storage_io::loadSyncCacheMap(ShareStore::kSharesKey, "ann@x").keys(), QStringList{"b"});
}

TEST_F(ShareStoreTest, LookupsGoThroughTheRootOrTheDocumentListAndTheLaterShareWins) {
  ShareStore::load("");
  ShareStore::put(share("folder", {"inside", "both"}));
  ShareStore::put(share("other", {"both"}));
  EXPECT_EQ(ShareStore::infoFor("inside")->docId, "folder");
  // "inside" is only listed in a share and is not its root, so the lookup by root finds nothing
  // while infoFor finds the folder.
  EXPECT_EQ(ShareStore::rootInfoFor("inside"), std::nullopt);
  EXPECT_EQ(ShareStore::infoFor("both")->docId, "other");
  EXPECT_EQ(ShareStore::infoFor("nowhere"), std::nullopt);
  // Removing the later share must uncover the earlier one that also lists "both", not leave the
  // document without a share.
  ShareStore::remove("other");
  EXPECT_EQ(ShareStore::infoFor("both")->docId, "folder");
}

TEST_F(ShareStoreTest, PuttingAnEqualShareWritesNothingButMergeRequestsCount) {
  ShareStore::load("");
  ShareInfo first = share("r");
  ShareStore::put(first);
  const int afterFirst = revisions;
  // The stored entry is deleted behind the store's back so that a write would show: if the equal
  // put saved anything, the key would exist again.
  KV::remove(ShareStore::kSharesKey);
  ShareStore::put(first);
  EXPECT_EQ(revisions, afterFirst);
  EXPECT_EQ(KV::get(ShareStore::kSharesKey), std::nullopt);

  // Merge requests aren't part of the stored text, yet they make the share differ from the one
  // held, so this put raises the revision and saves.
  first.mergeReqs = {MergeReq{"m@x", 1, "pending", {}}};
  ShareStore::put(first);
  EXPECT_EQ(revisions, afterFirst + 1);
  EXPECT_NE(KV::get(ShareStore::kSharesKey), std::nullopt);
}

TEST_F(ShareStoreTest, InvitesKeepOneARootAndTheInboxCountsOnlyOwnedPendingMerges) {
  ShareStore::load("");
  int published = 0;
  const Subscription sub = ShareStore::invites.listen([&](const QList<ShareInvite>&) { ++published; });
  // s1 and s2 name the same root "d"; the first is kept and the second dropped, leaving s1 and s3.
  ShareStore::setInvites({inviteOf("s1", "d"), inviteOf("s2", "d"), inviteOf("s3", "e")});
  ASSERT_EQ(ShareStore::invites.value().size(), 2);
  EXPECT_EQ(ShareStore::invites.value()[0].shareId, "s1");
  // The same list again is still told.
  ShareStore::setInvites(ShareStore::invites.value());
  EXPECT_EQ(published, 2);

  ShareInfo owned = share("o");
  owned.mergeReqs = {MergeReq{"a", 1, "pending", {}}, MergeReq{"b", 1, "approved", {}},
                     MergeReq{"c", 1, "declined", {}}};
  ShareInfo edited = share("e2", {}, ShareRole::editor);
  edited.mergeReqs = {MergeReq{"d", 1, "pending", {}}};
  ShareStore::put(owned);
  ShareStore::put(edited);
  // Two invites and one merge request make 3. The approved and declined requests don't count, nor
  // does the pending one on the share where the user is only an editor.
  EXPECT_EQ(ShareStore::pendingInboxCount(), 3);
  // One invite is dismissed by its document and the other by its share id, which leaves just the
  // owned pending request.
  ShareStore::dismissInvitesForDoc("d");
  ShareStore::dismissInvite("s3");
  EXPECT_EQ(ShareStore::pendingInboxCount(), 1);
}

TEST_F(ShareStoreTest, RemoteEditsAreRecordedOnceAMinuteAndNeverGoBack) {
  ShareStore::load("");
  ShareStore::put(share("r", {"d"}));
  // Times are in milliseconds, so the minute is 60,000. Starting well above zero keeps t0 - 1 an
  // ordinary positive time.
  const qint64 t0 = 10'000'000;
  ShareStore::noteRemoteEdit("r", "d", "b@x", t0);
  const int after = revisions;
  ShareStore::noteRemoteEdit("r", "d", "b@x", t0 + 59'000);  // within the minute
  // An older time is refused even though it comes from a different editor.
  ShareStore::noteRemoteEdit("r", "d", "c@x", t0 - 1);       // older than the recorded one
  ShareStore::noteRemoteEdit("r", "d", "", t0 + 90'000);     // nobody
  ShareStore::noteRemoteEdit("missing", "d", "b@x", t0);
  EXPECT_EQ(revisions, after);

  // A different document isn't held back by the minute running for "d", and it is recorded
  // although the share doesn't list it.
  ShareStore::noteRemoteEdit("r", "other", "c@x", t0 + 1);
  // Exactly 60,000 after the recorded edit is enough, while 59,000 above was not.
  ShareStore::noteRemoteEdit("r", "d", "b@x", t0 + 60'000);
  const ShareInfo got = *ShareStore::rootInfoFor("r");
  EXPECT_EQ(got.docEdits, (DocEdits{{"d", DocEdit{"b@x", t0 + 60'000}}, {"other", DocEdit{"c@x", t0 + 1}}}));
  // The younger row of the same editor and document was replaced at the front.
  EXPECT_EQ(got.activity,
            (QList<ShareActivity>{{"d", "b@x", "edit", t0 + 60'000}, {"other", "c@x", "edit", t0 + 1}}));
  // Recorded edits survive a reload.
  ShareStore::load("");
  EXPECT_EQ(ShareStore::rootInfoFor("r")->docEdits, got.docEdits);
}

TEST_F(ShareStoreTest, NoticesAreToldOnlyWhenTheyChange) {
  int told = 0;
  const Subscription sub = ShareStore::notices.listen([&](const QStringList&) { ++told; });
  ShareStore::pushNotices({});
  ShareStore::clearNotices();
  // Neither pushing an empty list nor clearing an already empty one is a change, so listeners hear
  // nothing.
  EXPECT_EQ(told, 0);
  ShareStore::pushNotices({"one"});
  ShareStore::pushNotices({"two"});
  EXPECT_EQ(ShareStore::notices.value(), (QStringList{"one", "two"}));
  ShareStore::clearNotices();
  // Two pushes and one clear that really emptied the list make three; the second push added to the
  // first instead of replacing it.
  EXPECT_EQ(told, 3);
  EXPECT_TRUE(ShareStore::notices.value().isEmpty());
}

}  // namespace
