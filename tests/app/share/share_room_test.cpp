// Live rooms through the loopback share service: two devices editing one
// note, hostile frames, the first floor, the reconnect schedule and the REST
// catch-up while the socket is down.
#include <QtCore/QtEndian>

#include "share_test.h"

namespace {

class ShareRoomTest : public ShareTest {
 protected:
  ShareRoomTest() {
    shareId = service.addShare(ann.account.email, "note");
    service.addMember(shareId, bob.account.email, "editor");
    service.addMember(shareId, vic.account.email, "viewer");
    ShareStore::put(shareOf(shareId, "note", ShareRole::owner,
                            {member("ann@x.org", ShareRole::owner), member("bob@x.org", ShareRole::editor),
                             member("vic@x.org", ShareRole::viewer)}));
  }
  ~ShareRoomTest() override {
    for (const auto& room : rooms) room->dispose();
  }

  std::shared_ptr<RoomConn> roomOf(Device& device, qint64 seq = 0, QHash<QString, QByteArray> floors = {}) {
    auto room =
        std::make_shared<RoomConn>(shareId, "note", device.bridge(), seq, floors, QStringList{"note"});
    rooms.append(room);
    return room;
  }

  // The frames a user sent, as JSON texts.
  QStringList framesOf(const Device& device) const {
    QStringList out;
    for (const QString& line : service.framesIn) {
      if (line.startsWith(device.account.email + u' ')) out.append(line.mid(device.account.email.size() + 1));
    }
    return out;
  }

  // An update of the note that changes its text as vic's device would.
  QByteArray editBy(Device& device, const Device& from, const QString& text) {
    qen::setClientId(double(device.clientId));
    qen::docImport(device.core("note"), *qen::docExport(from.core("note")));
    const QByteArray before = *qen::docStateVector(device.core("note"));
    qen::noteSetText(device.core("note"), text, 2000);
    return *qen::docDiff(device.core("note"), before);
  }

  QString updateFrame(const QString& from, const QByteArray& bytes,
                      const QString& docId = QStringLiteral("note"), int seq = 90) {
    return QStringLiteral(R"({"t":"update","docId":"%1","b":"%2","from":"%3","seq":%4})")
        .arg(docId, QString::fromLatin1(bytes.toBase64()), from)
        .arg(seq);
  }

  QString shareId;
  QList<std::shared_ptr<RoomConn>> rooms;
};

TEST_F(ShareRoomTest, AnEditOnOneDeviceReachesTheOthersDocument) {
  ann.writeNote("note", "hello");
  ann.authored.insert("note", 1234);
  const auto annRoom = roomOf(ann);
  annRoom->connect();
  // Ann's whole note goes out once the room is ready, credited with her edit time.
  ASSERT_TRUE(until([&] { return annRoom->ackSv.contains("note"); }));
  ASSERT_EQ(service.share(shareId)->log.size(), 1);
  EXPECT_EQ(service.share(shareId)->log[0].edit, std::optional<qint64>(1234));
  EXPECT_TRUE(ann.log.contains("authoredSent note 1234"));
  EXPECT_EQ(annRoom->ackSv.value("note"), *qen::docStateVector(ann.core("note")));

  // Bob's device has nothing yet: it asks for the whole log and gets the note.
  const auto bobRoom = roomOf(bob, 5);
  bobRoom->connect();
  ASSERT_TRUE(until([&] { return bob.text("note") == "hello"; }));
  EXPECT_EQ(framesOf(bob).first(), R"({"t":"hello","lastSeq":0})");
  // Without a floor of its own Bob's device sends its copy once; the service acknowledges it.
  ASSERT_TRUE(until([&] { return bobRoom->ackSv.contains("note"); }));
  EXPECT_EQ(bobRoom->seq, 2);
  EXPECT_TRUE(until([&] { return ShareSync::_presence.value().value("note").size() == 2; }));

  // Bob edits; after the debounce the change reaches Ann's document.
  bob.writeNote("note", "hello world");
  bobRoom->noteLocalEdit("note");
  advance(RoomConn::kPushDebounceMs - 1);
  EXPECT_EQ(service.share(shareId)->log.size(), 2);
  advance(1);
  ASSERT_TRUE(until([&] { return ann.text("note") == "hello world"; }));
  ASSERT_EQ(service.share(shareId)->log.size(), 3);
  // Bob's update carried no credit: he had no authored time pending.
  EXPECT_EQ(service.share(shareId)->log[2].edit, std::nullopt);
  EXPECT_EQ(ShareStore::rootInfoFor("note")->editOf("note")->email, "bob@x.org");

  // Only what the service has not acknowledged travels: Ann's next edit is a small diff.
  ann.writeNote("note", "hello world!");
  annRoom->noteLocalEdit("note");
  advance(RoomConn::kPushDebounceMs);
  ASSERT_TRUE(until([&] { return bob.text("note") == "hello world!"; }));
  EXPECT_LT(service.share(shareId)->log[3].bytes.size(), qen::docExport(ann.core("note"))->size());
}

TEST_F(ShareRoomTest, HostileFramesAreRefusedAndLoseNothing) {
  ann.writeNote("note", "kept");
  const auto bobRoom = roomOf(bob);
  service.share(shareId)->log.append(
      FakeShareService::Update{1, "note", *qen::docExport(ann.core("note")), "ann@x.org", 1, {}});
  bobRoom->connect();
  ASSERT_TRUE(until([&] { return bob.text("note") == "kept"; }));
  const QByteArray bobBefore = *qen::docExport(bob.core("note"));

  const QByteArray byViewer = editBy(vic, bob, "defaced by a viewer");
  const QByteArray byStranger = editBy(vic, bob, "defaced by a stranger");
  const struct {
    const char* name;
    QString frame;
  } hostile[] = {
      {"not JSON", "{\"t\":\"update\","},
      {"not an object", "[\"update\"]"},
      {"bytes that are not Base64", R"({"t":"update","docId":"note","b":"@@@","from":"ann@x.org","seq":91})"},
      {"an update that is not a Yjs update", updateFrame("ann@x.org", "\xff\xfe garbage", "note", 3)},
      {"from a member who may only view", updateFrame("vic@x.org", byViewer)},
      {"from someone outside the share", updateFrame("eve@x.org", byStranger)},
      {"for a document outside the share", updateFrame("ann@x.org", byViewer, "other")},
      {"a snapshot request for a document outside the share",
       R"({"t":"wantSnapshot","docId":"other","upTo":3})"},
  };
  for (const auto& h : hostile) service.sendToRoom(shareId, h.frame);
  // A legitimate update after them still arrives, so they were all handled.
  const QByteArray fromAnn = editBy(ann, bob, "kept and extended");
  service.sendToRoom(shareId, updateFrame("ann@x.org", fromAnn, "note", 7));
  ASSERT_TRUE(until([&] { return bob.text("note") == "kept and extended"; }));
  EXPECT_TRUE(bobRoom->open);
  EXPECT_EQ(bobRoom->seq, 7);  // refused frames moved no sequence number
  EXPECT_FALSE(qen::docExists(bob.core("other")));
  EXPECT_FALSE(qen::noteText(bob.core("note")).contains("defaced"));
  // Nothing of the note was lost to the refused frames: what Bob had is still all there.
  const QByteArray after = *qen::docStateVector(bob.core("note"));
  qen::docImport(bob.core("note"), bobBefore);
  EXPECT_EQ(*qen::docStateVector(bob.core("note")), after);
  for (const QString& frame : framesOf(bob))
    EXPECT_FALSE(frame.contains("\"t\":\"snapshot\"")) << frame.toStdString();
}

QStringList logged;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message) { logged.append(message); }

// The head of an unmasked frame announcing length bytes of payload; first
// holds the end-of-message bit and the opcode.
QByteArray frameHead(quint8 first, quint64 length) {
  QByteArray head(10, '\0');
  head[0] = char(first);
  head[1] = char(127);
  qToBigEndian(length, head.data() + 2);
  return head;
}

TEST_F(ShareRoomTest, AFrameOrMessagePastTheCapClosesTheSocketAndTheRoomComesBack) {
  logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
  const auto room = roomOf(bob);
  room->connect();
  ASSERT_TRUE(until([&] { return room->open; }));
  constexpr quint8 kWholeText = 0x81, kFirstTextPart = 0x01, kLastPart = 0x80;
  const quint64 cap = quint64(RoomConn::kMaxMessageBytes);
  const QByteArray half(qsizetype(cap / 2) + 1, ' ');
  const struct {
    const char* why;
    QByteArray bytes;
    const char* closed;  // the close the room logs
  } rows[] = {
      {"a frame one byte past the cap", frameHead(kWholeText, cap + 1) + "{\"t\":", "] closed (1009 "},
      {"a frame of 2 GiB", frameHead(kWholeText, quint64(2) << 30) + "{\"t\":", "] closed (1009 "},
      {"the longest length a frame can announce", frameHead(kWholeText, (quint64(1) << 63) - 1),
       "] closed (1009 "},
      {"a length with its highest bit set", frameHead(kWholeText, quint64(1) << 63), "] closed (1002 "},
      {"a message of two parts, each under the cap, together past it",
       frameHead(kFirstTextPart, half.size()) + half + frameHead(kLastPart, half.size()) + half,
       "] closed (1009 "},
  };
  for (const auto& row : rows) {
    const int attempts = service.roomAttempts();
    const qsizetype before = logged.size();
    service.sendRawToRoom(shareId, row.bytes);
    ASSERT_TRUE(until([&] { return !room->open && !room->connecting(); })) << row.why;
    const QStringList lines = logged.mid(before);
    EXPECT_EQ(lines.filter(QString::fromLatin1(row.closed)).size(), 1)
        << row.why << lines.join(u'\n').toStdString();
    advance(3'000);
    ASSERT_TRUE(until([&] { return room->open; })) << row.why;
    EXPECT_EQ(service.roomAttempts(), attempts + 1) << row.why;
  }
  qInstallMessageHandler(previous);
  // The room still takes frames after the refused ones.
  ann.writeNote("note", "after");
  service.sendToRoom(shareId, updateFrame("ann@x.org", *qen::docExport(ann.core("note")), "note", 9));
  EXPECT_TRUE(until([&] { return bob.text("note") == "after"; }));
}

TEST_F(ShareRoomTest, AViewersRoomReceivesButNeverPushes) {
  ShareStore::put([&] {
    ShareInfo s = *ShareStore::rootInfoFor("note");
    s.myRole = ShareRole::viewer;
    return s;
  }());
  vic.writeNote("note", "my local scribble");
  const auto room = roomOf(vic);
  room->connect();
  ASSERT_TRUE(until([&] { return room->open && !framesOf(vic).isEmpty(); }));
  room->noteLocalEdit("note");
  advance(RoomConn::kPushDebounceMs);
  service.sendToRoom(shareId, R"({"t":"presence","emails":["ann@x.org"]})");
  ASSERT_TRUE(until([&] { return ShareSync::_presence.value().value("note") == QStringList{"ann@x.org"}; }));
  EXPECT_EQ(framesOf(vic).size(), 1);  // the hello alone
  EXPECT_TRUE(service.share(shareId)->log.isEmpty());
}

TEST_F(ShareRoomTest, TheFirstFloorIsTheStoredSequenceUnlessADocumentIsEmpty) {
  const struct {
    const char* name;
    bool content;
    const char* hello;
  } cases[] = {
      {"every document has content", true, R"({"t":"hello","lastSeq":7})"},
      {"an empty document asks for the whole log", false, R"({"t":"hello","lastSeq":0})"},
  };
  for (const auto& c : cases) {
    service.framesIn.clear();
    qen::docRemove(ann.core("note"));
    if (c.content) ann.writeNote("note", "x");
    const auto room = roomOf(ann, 7);
    room->connect();
    ASSERT_TRUE(until([&] { return !framesOf(ann).isEmpty(); })) << c.name;
    EXPECT_EQ(framesOf(ann).first(), c.hello) << c.name;
    room->dispose();
  }
}

TEST_F(ShareRoomTest, WhileTheSocketIsDownTheRoomRetriesWithBackOffAndCatchesUpOverRest) {
  // Both started from Ann's note; Bob's edit waits on the service, Ann's on her device.
  ann.writeNote("note", "start");
  editBy(bob, ann, "start bob");
  service.share(shareId)->log.append(
      FakeShareService::Update{1, "note", *qen::docExport(bob.core("note")), "bob@x.org", 1, {}});
  ann.writeNote("note", "ann start");
  service.refuseRooms = true;
  const auto room = roomOf(ann);
  room->connect();
  ASSERT_TRUE(until([&] { return service.roomAttempts() == 1 && !room->connecting(); }));

  // The REST catch-up: the log comes in, Ann's document goes out.
  ASSERT_TRUE(until([&] { return service.share(shareId)->log.size() == 2; }));
  EXPECT_TRUE(ann.text("note").contains("bob")) << ann.text("note").toStdString();
  EXPECT_TRUE(ann.text("note").contains("ann")) << ann.text("note").toStdString();
  EXPECT_EQ(service.share(shareId)->log[1].from, "ann@x.org");
  EXPECT_TRUE(until([&] { return room->seq == 2 && room->ackSv.contains("note"); }));

  // Attempts after 3, 6 and 12 s.
  for (const qint64 wait : {3'000, 6'000, 12'000}) {
    const int before = service.roomAttempts();
    advance(wait - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.roomAttempts(), before) << wait;
    advance(1);
    ASSERT_TRUE(until([&] { return service.roomAttempts() == before + 1 && !room->connecting(); })) << wait;
  }
  // Once the room lets it in, a later drop waits 3 s again.
  service.refuseRooms = false;
  advance(24'000);
  ASSERT_TRUE(until([&] { return room->open; }));
  EXPECT_EQ(room->retryDelay, 3);
  service.closeRoom(shareId);
  ASSERT_TRUE(until([&] { return !room->open && !room->connecting(); }));
  EXPECT_FALSE(ShareSync::_presence.value().contains("note"));
  const int before = service.roomAttempts();
  advance(3'000);
  ASSERT_TRUE(until([&] { return service.roomAttempts() == before + 1 && room->open; }));
}

}  // namespace
