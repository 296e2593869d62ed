// Killing the process at each file event of a save: whatever moment it dies
// at, the recording the host stored plays (its audio is a whole WAV file),
// and once it names a kept original, that original is the first audio.
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include "base/stored_json.h"
#include "built_paths.h"
#include "platform/media_store_io.h"
#include "service_test.h"

namespace {

// The child process has this id written into its own code, so the two must stay the same or the
// child finds no first audio and exits with 4.
const QString kRecordingId = QStringLiteral("rec-1700000000000001");

class AudioEditCrashTest : public ServiceTest {
 protected:
  // 2000 samples at 1000 Hz make 2 s, and the largest, 19990, fits in 16 bits. The audio and the
  // host's record of it must both exist before a child starts.
  AudioEditCrashTest() {
    audio_edit::Samples ramp;
    for (int i = 0; i < 2000; ++i) ramp.push_back(int16_t(i * 10));
    first = audio_edit::encodeWavMono(ramp, 1000);
    EXPECT_TRUE(settle(MediaStore::put(kRecordingId, first))->succeeded());
    SketchRecording r;
    r.id = kRecordingId;
    r.mime = QStringLiteral("audio/wav");
    r.dur = 2000;
    r.len = first.size();
    writeHost(r.toJson().toUtf8());
  }
  QString hostFile() const { return dirs.root() + QStringLiteral("/recording.json"); }
  void writeHost(const QByteArray& bytes) {
    QFile f(hostFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Unreadable JSON records a failure and gives back an empty recording, so callers never
  // dereference a missing one.
  SketchRecording hostRecording() const {
    QFile f(hostFile());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const std::optional<SketchRecording> r =
        SketchRecording::fromMap(
            stored_json::parse(QString::fromUtf8(f.readAll())).value_or(stored_json::Value()))
            .recording;
    EXPECT_TRUE(r);
    return r.value_or(SketchRecording{});
  }
  // The exit code has meaning only after a normal exit; a child killed by its signal reports
  // CrashExit instead.
  QProcess::ExitStatus runChild(int killAtRename, int* exitCode) {
    QProcess child;
    child.start(built_paths::of(QEN_AUDIO_EDIT_CRASH_CHILD), {QString::number(killAtRename), hostFile()});
    EXPECT_TRUE(child.waitForFinished(60'000));
    *exitCode = child.exitCode();
    return child.exitStatus();
  }
  static QByteArray mediaBytes(const QString& id) {
    const auto read = settle(MediaStore::get(id));
    return read->succeeded() && *read->value ? **read->value : QByteArray();
  }

  QByteArray first;
};

TEST_F(AudioEditCrashTest, AtEveryRenameTheStoredRecordingPlaysAndItsOriginalIsWhole) {
  // Renames: the kept original, the edit, the host's store of the recording; then none.
  struct Row {
    int killAt;
    bool edited;
  };
  // The child dies before the rename is carried out. With 3, the kept original and the edit are
  // already in the store but the host's file still names the first audio, hence not edited. Rows
  // share one store, so each child also starts from what the killed ones left behind.
  const Row rows[] = {{1, false}, {2, false}, {3, false}, {0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.killAt);
    int exitCode = -1;
    const QProcess::ExitStatus status = runChild(row.killAt, &exitCode);
    EXPECT_EQ(status, row.killAt ? QProcess::CrashExit : QProcess::NormalExit);
    if (!row.killAt) {
      EXPECT_EQ(exitCode, 0);
    }
    // The child changed the media folder from another process, so this process resets its store
    // before reading the result.
    MediaStore::reset();
    const SketchRecording r = hostRecording();
    const std::optional<audio_edit::DecodedAudio> plays =
        audio_edit::parseWav(mediaBytes(r.currentMediaId()));
    ASSERT_TRUE(plays) << "the stored recording's audio is a whole file";
    EXPECT_EQ(mediaBytes(kRecordingId), first) << "the first audio is never touched";
    EXPECT_EQ(r.orig.has_value(), row.edited);
    if (r.orig) {
      EXPECT_EQ(mediaBytes(r.origMediaId()), first);
      // The two ranges kept are 500 ms each, which at 1000 Hz is 500 + 500 samples.
      EXPECT_EQ(plays->samples.size(), 1000u);
      EXPECT_EQ(r.segs, (audio_edit::Segments{{0, 500}, {1500, 2000}}));
    } else {
      EXPECT_EQ(r.currentMediaId(), kRecordingId);
    }
  }
}

}  // namespace
