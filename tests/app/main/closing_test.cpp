// The program ended just after the last input: a child process types into
// a note, a task's title or a card's front, draws on a sketchpad through
// its window, or records into a note, and 50 ms later its
// window is closed, the host asks it to quit, or it gets SIGTERM. The
// repository opened again from the disk holds the input.
#include <gtest/gtest.h>

#include <QtCore/QProcess>

#include "audio_test_kit.h"
#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "built_paths.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "recording/recording_center.h"
#include "repo/repo.h"
#include "repo/repo_task_store.h"
#include "service_test.h"

namespace {

struct Ending {
  const char* how;
  const char* id;
};
constexpr Ending kEndings[] = {
    {"close", "1700000000000501"}, {"quit", "1700000000000502"}, {"term", "1700000000000503"}};

class ClosingTest : public ServiceTest {
 protected:
  ClosingTest() { qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR)); }
  ~ClosingTest() override { qunsetenv(NativeLib::kLibraryDirVariable); }

  // Runs the child to its end; its lines of output.
  static QStringList runChild(const Ending& ending, const QString& kind) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(built_paths::of(QEN_CLOSING_CHILD), {ending.how, kind, ending.id});
    EXPECT_TRUE(child.waitForStarted(10'000));
    QStringList lines;
    const auto readLines = [&] {
      while (child.canReadLine()) lines.append(QString::fromUtf8(child.readLine()).trimmed());
    };
    if (QByteArray(ending.how) == "term") {
      while (!lines.contains(u"ready") && child.state() == QProcess::Running) {
        child.waitForReadyRead(30'000);
        readLines();
      }
      child.terminate();  // SIGTERM
    }
    EXPECT_TRUE(child.waitForFinished(60'000));
    readLines();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(lines.contains(u"ended")) << lines.join(u' ').toStdString();
    return lines;
  }
  // The repository started again on what the child left on the disk.
  void reopen() {
    Repo::resetForTests();
    KV::resetForTests();
    MediaStore::reset();
    ASSERT_TRUE(settle(KV::init())->succeeded());
    ASSERT_TRUE(settle(Repo::init())->succeeded());
  }
  // The title of a list's one task, or the front of a deck's one card.
  static QString storedText(const QString& kind, const QString& id) {
    if (kind == u"tasklist") {
      RepoTaskStore store;
      const auto rows = settle(store.loadTasks(id));
      if (!rows->value || rows->value->size() != 1) return QStringLiteral("<not one task>");
      return rows->value->first().fields.value(QStringLiteral("title"));
    }
    const auto cards = settle(Repo::cardIds(id));
    if (!cards->value || cards->value->size() != 1) return QStringLiteral("<not one card>");
    const auto front = settle(Repo::cardFront(id, cards->value->first()));
    return front->value && *front->value ? **front->value : QStringLiteral("<no front>");
  }
};

TEST_F(ClosingTest, WhatWasTypedIntoANoteInItsSavePauseIsOnTheDiskHoweverTheProgramEnds) {
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.how);
    const QStringList lines = runChild(ending, QStringLiteral("note"));
    EXPECT_TRUE(lines.contains(u"pending")) << "the note had not written the text yet";
    reopen();
    ASSERT_TRUE(qen::docExists(ending.id));
    EXPECT_EQ(qen::noteText(ending.id), "Eggs");
  }
}

TEST_F(ClosingTest, WhatWasTypedIntoATaskOrACardInItsSavePauseIsOnTheDiskHoweverTheProgramEnds) {
  struct Kind {
    const char* kind;
    const char* typed;
  };
  for (const Kind& kind : {Kind{"tasklist", "Milk"}, Kind{"flashcards", "Rome"}}) {
    for (const Ending& ending : kEndings) {
      SCOPED_TRACE(std::string(kind.kind) + ", " + ending.how);
      const QStringList lines = runChild(ending, QString::fromUtf8(kind.kind));
      EXPECT_TRUE(lines.contains(u"pending")) << "the screen had not written the text yet";
      reopen();
      ASSERT_TRUE(qen::docExists(ending.id));
      EXPECT_EQ(storedText(kind.kind, ending.id), kind.typed);
    }
  }
}

TEST_F(ClosingTest, AStrokeJustDrawnIsOnTheDiskHoweverTheProgramEnds) {
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.how);
    runChild(ending, QStringLiteral("sketchpad"));
    reopen();
    ASSERT_TRUE(qen::docExists(ending.id));
    EXPECT_EQ(qen::sketchStrokes(ending.id, 0).size(), 1);
  }
}

// The recording is not stopped: the next start turns its draft into a
// recording of the note, which must hold the sound up to the close, also
// what the encoder had not yet cut into a fragment.
TEST_F(ClosingTest, ARecordingRunningAtTheEndIsRecoveredWithItsLastSeconds) {
  const auto lengthOn = [](const QStringList& lines, const QString& label) {
    const QStringList found = lines.filter(label + u' ');
    return found.size() == 1 ? found.first().section(u' ', 1).toLongLong() : -1;
  };
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.how);
    // Folders of its own: each child's clock starts alike, and so do its recording's names.
    const TempAppDirs endingDirs;
    const QStringList lines = runChild(ending, QStringLiteral("recording"));
    EXPECT_TRUE(lines.contains(u"pending")) << "the draft already held all the sound";
    const qint64 recorded = lengthOn(lines, QStringLiteral("recorded"));
    const qint64 closed = lengthOn(lines, QStringLiteral("closed"));
    ASSERT_GT(recorded, 0) << lines.join(u' ').toStdString();
    EXPECT_GT(closed, recorded) << "the going-away brought the encoder's last second into the file";
    reopen();
    ASSERT_TRUE(settle(RecordingCenter::recoverDraft())->succeeded());
    settleWrites();
    const auto text = settle(Repo::noteRecordings(ending.id));
    ASSERT_TRUE(text->value);
    const QList<SketchRecording> list = SketchRecordings::parseList(*text->value).items;
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].len, closed) << "the recording ends where the recorder's file ended";
    const auto audio = settle(MediaStore::get(list[0].id));
    ASSERT_TRUE(audio->value && *audio->value);
    const audio_test_kit::Decoded decoded = audio_test_kit::decodeBytes(**audio->value, endingDirs.root());
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_GE(decoded.durationMs, 7000) << "all 7 s recorded, the last second too";
  }
}

}  // namespace
