// The hand-over to a running instance: the payload and what the receiver
// accepts of it, and the attempts against a scripted system.
#include <gtest/gtest.h>

#include <deque>

#include "single_instance.h"

namespace {

using single_instance::acceptedPath;
using single_instance::CopyData;
using single_instance::handOverPayload;
using single_instance::kHandOverTag;

// Unlike the payload itself this adds no NUL, so each case can append exactly the ending it wants
// to try.
QByteArray utf16le(const QString& text) {
  QByteArray out;
  for (QChar c : text) {
    out.append(char(c.unicode() & 0xFF));
    out.append(char(c.unicode() >> 8));
  }
  return out;
}

TEST(HandOverPayload, IsThePathInUtf16LeWithItsNulUnderTheTag) {
  const CopyData data = handOverPayload(QStringLiteral("C:\\docs\\é.pdf"));
  // The tag is spelled out as a number because sender and receiver are separate processes that
  // must agree on it.
  EXPECT_EQ(data.tag, 0x51454E50u);
  ASSERT_TRUE(data.bytes);
  EXPECT_EQ(data.bytes->size(), (13 + 1) * 2);  // 13 units and the NUL
  EXPECT_EQ(*data.bytes, utf16le(QStringLiteral("C:\\docs\\é.pdf")) + QByteArray(2, '\0'));
  EXPECT_EQ(acceptedPath(data), QStringLiteral("C:\\docs\\é.pdf"));
}

// acceptedPath trims trailing NULs, but does not require one, and ignores an odd last byte. It
// refuses a foreign tag, missing data, text that is empty after trimming, and text above the
// length limit.
TEST(HandOverPayload, TheReceiverChecksTagDataAndLength) {
  // The longest accepted path: 32767 units and the NUL make 65536 bytes. One more unit makes 65538
  // and is refused.
  const QString longest(32767, u'x');
  struct Case {
    const char* name;
    CopyData data;
    std::optional<QString> accepted;
  };
  const Case cases[] = {
      {"32767 units and the NUL are accepted", handOverPayload(longest), longest},
      {"32768 units and the NUL are refused", handOverPayload(longest + u'y'), std::nullopt},
      {"cbData 1: no whole unit", {kHandOverTag, QByteArray(1, 'a')}, std::nullopt},
      {"no data pointer", {kHandOverTag, std::nullopt}, std::nullopt},
      {"another tag", {0x51454E51, utf16le("a.pdf")}, std::nullopt},
      {"two trailing NULs are trimmed",
       {kHandOverTag, utf16le("C:\\docs\\a.pdf") + QByteArray(4, '\0')},
       QStringLiteral("C:\\docs\\a.pdf")},
      {"without a NUL", {kHandOverTag, utf16le("a.pdf")}, QStringLiteral("a.pdf")},
      {"an odd last byte is ignored",
       {kHandOverTag, utf16le("a.pdf") + QByteArray(1, 'z')},
       QStringLiteral("a.pdf")},
      {"only NULs", {kHandOverTag, QByteArray(6, '\0')}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(acceptedPath(c.data), c.accepted) << c.name;
}

// A system whose answers a test scripts; it records what was asked.
class ScriptedPlatform : public InstancePlatform {
 public:
  // By default a first instance is running, its window is found and it accepts each path, so a
  // test scripts only what departs from that.
  Mutex mutex = Mutex::alreadyExists;
  // Whether the window is found, attempt by attempt; afterwards the last.
  std::deque<bool> windowFound{true};
  // The receiver's reply per path; a missing path replies 1.
  std::function<std::optional<qint64>(const QString& path)> reply = [](const QString&) { return 1; };
  std::deque<Wait> waits;  // afterwards: timed out

  QStringList sent;
  int activations = 0;
  int finds = 0;
  int waitsAsked = 0;

  Mutex createMutex() override { return mutex; }
  bool findInstanceWindow() override {
    ++finds;
    // The last answer is never removed, so it repeats for later attempts and front() stays valid.
    // With {false, false, true} the third attempt and those after it find the window. A test must
    // leave at least one answer in the queue.
    const bool found = windowFound.front();
    if (windowFound.size() > 1) windowFound.pop_front();
    return found;
  }
  void activateInstanceWindow() override { ++activations; }
  std::optional<qint64> send(const CopyData& data, int timeoutMs) override {
    EXPECT_EQ(timeoutMs, 5000);
    // Decodes the payload as the receiver would, so the tests can compare paths. A payload that
    // the receiver would refuse is recorded as an empty string.
    const QString path = acceptedPath(data).value_or(QString());
    sent.append(path);
    return reply(path);
  }
  Wait waitForMutex(int ms) override {
    EXPECT_EQ(ms, 100);
    ++waitsAsked;
    // An exhausted script means the first instance still holds the mutex, so the caller goes on
    // trying.
    if (waits.empty()) return Wait::timedOut;
    const Wait next = waits.front();
    waits.pop_front();
    return next;
  }
};

using single_instance::passToRunningInstance;

// False tells the caller to start normally. A mutex that could not be created is treated like one
// newly created, and in neither case is a window looked for.
TEST(PassToRunningInstance, TheFirstInstanceAndAMissingMutexCarryOn) {
  for (auto mutex : {InstancePlatform::Mutex::created, InstancePlatform::Mutex::failed}) {
    ScriptedPlatform platform;
    platform.mutex = mutex;
    EXPECT_FALSE(passToRunningInstance({"/a.pdf"}, platform));
    EXPECT_EQ(platform.finds, 0);
  }
}

// True means that this process should end, here after bringing the running window forward.
TEST(PassToRunningInstance, WithoutPathsTheRunningWindowIsActivatedAndNothingSent) {
  ScriptedPlatform platform;
  EXPECT_TRUE(passToRunningInstance({}, platform));
  EXPECT_EQ(platform.activations, 1);
  EXPECT_TRUE(platform.sent.isEmpty());
}

// The repeated path is sent twice, and success on the first attempt leaves no reason to wait for
// the mutex.
TEST(PassToRunningInstance, EveryPathIsSentInOrder) {
  ScriptedPlatform platform;
  EXPECT_TRUE(passToRunningInstance({"/a.pdf", "/b.pdf", "/a.pdf"}, platform));
  EXPECT_EQ(platform.sent, (QStringList{"/a.pdf", "/b.pdf", "/a.pdf"}));
  EXPECT_EQ(platform.waitsAsked, 0);
}

// A reply of 0 is a rejection. The next attempt starts over with the full list, so "/a.pdf"
// arrives twice although it was accepted the first time.
TEST(PassToRunningInstance, ARejectedPathMakesTheNextAttemptSendThemAllAgain) {
  ScriptedPlatform platform;
  int refusals = 1;
  platform.reply = [&](const QString& path) -> std::optional<qint64> {
    // The counter changes only for "/b.pdf": its first send sees 1 and is refused, its second sees
    // 0 and is accepted.
    if (path == "/b.pdf" && refusals-- > 0) return 0;
    return 1;
  };
  EXPECT_TRUE(passToRunningInstance({"/a.pdf", "/b.pdf"}, platform));
  EXPECT_EQ(platform.sent, (QStringList{"/a.pdf", "/b.pdf", "/a.pdf", "/b.pdf"}));
  EXPECT_EQ(platform.waitsAsked, 1);
}

TEST(PassToRunningInstance, AFailedSendDoesNotStopTheOthersOfTheAttempt) {
  ScriptedPlatform platform;
  platform.reply = [](const QString& path) -> std::optional<qint64> {
    if (path == "/a.pdf") return std::nullopt;
    return 1;
  };
  // After the first attempt the wait fails, which leads to another attempt. After the second the
  // mutex is acquired, so this process carries on as the first instance and the result is false.
  // Two attempts of two paths make the four sends.
  platform.waits = {InstancePlatform::Wait::failed, InstancePlatform::Wait::acquired};
  EXPECT_FALSE(passToRunningInstance({"/a.pdf", "/b.pdf"}, platform));
  EXPECT_EQ(platform.sent, (QStringList{"/a.pdf", "/b.pdf", "/a.pdf", "/b.pdf"}));
}

// Each attempt looks for the window once and then waits up to 100 ms, about ten seconds in all.
// The result is true although nothing was sent: the caller still ends, as the first instance still
// holds the mutex.
TEST(PassToRunningInstance, AStartingFirstInstanceIsTriedAHundredTimesThenThePathsAreDropped) {
  ScriptedPlatform platform;
  platform.windowFound = {false};
  EXPECT_TRUE(passToRunningInstance({"/a.pdf"}, platform));
  EXPECT_EQ(platform.finds, 100);
  EXPECT_EQ(platform.waitsAsked, 100);
  EXPECT_TRUE(platform.sent.isEmpty());
}

TEST(PassToRunningInstance, AWindowThatAppearsLaterGetsThePaths) {
  ScriptedPlatform platform;
  platform.windowFound = {false, false, true};
  EXPECT_TRUE(passToRunningInstance({"/a.pdf"}, platform));
  EXPECT_EQ(platform.finds, 3);
  EXPECT_EQ(platform.sent, QStringList{"/a.pdf"});
}

// Acquired and abandoned both hand the mutex to this process; abandoned means that the owner ended
// without releasing it. The timeout scripted before them only causes another attempt, hence two
// waits.
TEST(PassToRunningInstance, WhenTheFirstInstanceEndsThisOneCarriesOnAsTheFirst) {
  for (auto wait : {InstancePlatform::Wait::acquired, InstancePlatform::Wait::abandoned}) {
    ScriptedPlatform platform;
    platform.windowFound = {false};
    platform.waits = {InstancePlatform::Wait::timedOut, wait};
    EXPECT_FALSE(passToRunningInstance({"/a.pdf"}, platform));
    EXPECT_EQ(platform.waitsAsked, 2);
  }
}

}  // namespace
