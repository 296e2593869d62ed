// The recording centre over a made-up microphone and the real repository and
// core: what a stop attaches, what the draft keeps while a recording runs,
// and how a draft left behind is turned into a recording of its document.
#include "recording/recording_center.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include "audio/audio_recorder_io.h"
#include "audio/playback_gate.h"
#include "audio_test_kit.h"
#include "base/app_dirs.h"
#include "bridge/native_lib.h"
#include "built_paths.h"
#include "platform/app_env_io.h"
#include "platform/kv_io.h"
#include "platform/media_store_io.h"
#include "platform/wake_lock_io.h"
#include "repo/repo.h"

namespace {

using audio_test_kit::Decoded;

QString draftKey() { return QString::fromLatin1(RecordingCenter::kDraftKey); }

// RecordingCenter, KV, AppEnv and the audio input factory are reached through static calls, so one
// test's leftovers would show up in the next. The centre is therefore reset on both sides of every
// test. The helpers below settle each pending outcome before they return, which lets the tests
// read as straight sequences of steps.
class RecordingCenterTest : public AudioTest {
 protected:
  RecordingCenterTest() {
    // The variable is set before the centre, KV and Repo are touched, so that whatever loads the
    // native library later finds the real one.
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    RecordingCenter::resetForTests();
    EXPECT_TRUE(settle(KV::init())->succeeded());
    EXPECT_TRUE(settle(Repo::init())->succeeded());
    // The log is hooked up after the reset, in the same order the crash tests use when they reset
    // the centre halfway through and install it again.
    RecordingCenter::log = [this](const QString& entry) { entries << entry; };
    // Several tests move the lifecycle to hidden or paused. Starting from resumed makes notices
    // and draft parts follow the foreground rules unless a test says otherwise.
    AppEnv::_didChangeState(AppLifecycle::resumed);
  }
  ~RecordingCenterTest() override {
    RecordingCenter::resetForTests();
    qunsetenv(NativeLib::kLibraryDirVariable);
  }

  // Without a title, setDocTitle is not called at all, so the document stays truly untitled. The
  // refusal test needs that to see the "another document" wording.
  QString makeDoc(const QString& kind, const QString& title = {}) {
    const QString id = repo::newId();
    EXPECT_TRUE(settle(Repo::createDoc(id, kind))->succeeded());
    if (!title.isEmpty()) {
      EXPECT_TRUE(settle(Repo::setDocTitle(id, title))->succeeded());
    }
    return id;
  }
  // Gives nullopt when the recording started and the text for the user when it was refused. A
  // refusal is an ordinary value and not a failed outcome, hence the success check holds for both;
  // value_or then flattens the two nested optionals.
  std::optional<QString> start(const QString& docId, const QString& kind = QStringLiteral("note"),
                               std::optional<QString> taskId = std::nullopt,
                               std::optional<QString> colKey = std::nullopt) {
    auto outcome = settle(RecordingCenter::start(docId, kind, taskId, colKey));
    EXPECT_TRUE(outcome->succeeded());
    // Only a running recording has an input worth feeding. After a failed start nothing is active
    // and the input is left alone; after a refusal the last input is still the running one and
    // merely gets the same tone again.
    if (RecordingCenter::active()) input(inputs.size() - 1).signal = audio_test_kit::sine(440, 16000, 44100);
    return outcome->value.value_or(std::nullopt);
  }
  // The microphone speaks while the clock runs, a second at a time.
  void record(qint64 ms) {
    // Samples go in before the clock moves, so a tick that falls at the end of a step already
    // finds the audio of that step. The last step may be shorter: 1500 ms is fed as 1000 and then
    // 500.
    for (qint64 done = 0; done < ms; done += 1000) {
      const qint64 step = std::min<qint64>(1000, ms - done);
      inputs.back()->feed(step);
      advance(step);
    }
  }
  // An empty result means that nothing was recorded or nothing was running. Writes are settled
  // before returning, so callers can check the draft key, the parts and the document straight
  // away.
  std::optional<SketchRecording> stop() {
    auto outcome = settle(RecordingCenter::stop());
    EXPECT_TRUE(outcome->succeeded());
    settleWrites();
    return outcome->value.value_or(std::nullopt);
  }
  // Parses the list out of the repository and not out of the centre's own state, so it proves what
  // was actually stored with the note.
  QList<SketchRecording> noteRecordings(const QString& id) {
    return SketchRecordings::parseList(*settle(Repo::noteRecordings(id))->value).items;
  }
  std::optional<QByteArray> media(const QString& id) { return *settle(MediaStore::get(id))->value; }
  // ASSERT leaves only this helper when it fails; the calling test goes on, already marked as
  // failed.
  void put(const QString& id, const QByteArray& bytes) {
    ASSERT_TRUE(settle(MediaStore::put(id, bytes))->succeeded());
  }
  // What a crash leaves of a recording's temporary file.
  static void loseRecorderFile() {
    for (const QString& name : QDir(app_dirs::cacheDir()).entryList({QStringLiteral("qen-rec-*.m4a")}))
      QFile::remove(QDir(app_dirs::cacheDir()).filePath(name));
  }
  Decoded decode(const QByteArray& bytes) { return audio_test_kit::decodeBytes(bytes, dirs.root()); }

  // Log lines in the order they arrived. Tests compare the whole list or its size, so an
  // unexpected extra line fails them too.
  QStringList entries;
};

TEST_F(RecordingCenterTest, AStopAttachesTheAudioAsANumberedRecordingOfItsNote) {
  const QString note = makeDoc(QStringLiteral("note"), QStringLiteral("Groceries"));
  ASSERT_EQ(start(note), std::nullopt);
  // Taken as a copy, because the state is empty after the stop while the id is still needed for
  // comparison.
  const ActiveRecording running = *RecordingCenter::state.value();
  EXPECT_EQ(running.docTitle, "Groceries");
  EXPECT_TRUE(running.recId.startsWith("rec-"));
  EXPECT_TRUE(PlaybackGate::recording.value()) << "no player starts while recording";
  EXPECT_TRUE(WakeLock::held());
  record(3000);
  EXPECT_EQ(RecordingCenter::elapsedMs.value(), 3000);

  const std::optional<SketchRecording> first = stop();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, running.recId);
  // Only the start of the title is compared: the number, then month/day of the manual clock's
  // start. What follows the date is left open.
  EXPECT_TRUE(first->title.startsWith(QStringLiteral("Recording 1 — 1/1 "))) << first->title.toStdString();
  EXPECT_EQ(first->at, ManualClock::kDefaultWallStartMs);
  EXPECT_EQ(first->dur, 3000);
  EXPECT_EQ(first->mime, "audio/mp4");
  const std::optional<QByteArray> audio = media(first->id);
  ASSERT_TRUE(audio);
  EXPECT_EQ(first->len, audio->size());
  // The duration field comes from the clock and is exact, 3000. Decoded audio is made of whole
  // codec frames and may differ a little, hence the 60 ms of tolerance.
  EXPECT_NEAR(decode(*audio).durationMs, 3000, 60);
  EXPECT_EQ(noteRecordings(note), QList<SketchRecording>{*first});
  EXPECT_FALSE(RecordingCenter::state.value());
  EXPECT_FALSE(PlaybackGate::recording.value());
  EXPECT_FALSE(WakeLock::held());
  EXPECT_FALSE(KV::get(draftKey())) << "the draft goes once the recording is attached";

  ASSERT_EQ(start(note), std::nullopt);
  record(1000);
  const std::optional<SketchRecording> second = stop();
  ASSERT_TRUE(second);
  // The number follows from what the note already holds: one recording is attached, so this one
  // becomes number 2.
  EXPECT_TRUE(second->title.startsWith(QStringLiteral("Recording 2 — "))) << second->title.toStdString();
  EXPECT_EQ(noteRecordings(note).size(), 2);
}

TEST_F(RecordingCenterTest, AStartWhileOneRunsIsRefusedWithWhereItRuns) {
  const QString note = makeDoc(QStringLiteral("note"), QStringLiteral("Groceries"));
  const QString other = makeDoc(QStringLiteral("note"), QStringLiteral("Trip"));
  const QString untitled = makeDoc(QStringLiteral("sketchpad"));
  ASSERT_EQ(start(note), std::nullopt);
  // The wording depends on the target. The same document is called "this document", another is
  // named by its title, and an untitled one, further down, falls back on "another document".
  EXPECT_EQ(start(note), "A recording is already running in this document — stop it first.");
  EXPECT_EQ(start(other), "A recording is already running in \"Groceries\" — stop it first.");
  EXPECT_EQ(inputs.size(), 1u) << "no second microphone was opened";
  record(1000);
  EXPECT_TRUE(stop());

  ASSERT_EQ(start(untitled, QStringLiteral("sketchpad")), std::nullopt);
  EXPECT_EQ(start(note), "A recording is already running in \"another document\" — stop it first.");
}

TEST_F(RecordingCenterTest, AMicrophoneThatCannotStartLeavesTheCentreIdle) {
  const QString note = makeDoc(QStringLiteral("note"));
  // Both rows must end the same way: a text for the user, and no state, wake lock or draft left
  // over from the attempt. A leftover draft would be taken for an interrupted recording at the
  // next recovery.
  struct Case {
    const char* why;
    bool permit;
    bool refuseStart;
    QString expected;
  };
  const Case cases[] = {
      {"without permission the recorder's own text", false, false,
       QStringLiteral("Microphone permission needed — allow it in Windows Settings → Privacy & security → "
                      "Microphone → Let desktop apps access your microphone.")},
      {"a device that fails to open", true, true,
       QStringLiteral("Could not access the microphone — check the microphone permissions in Windows "
                      "Settings.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The row is captured by value because the factory stays installed after the loop variable is
    // gone.
    audio_input::setFactory([this, c] {
      auto made = std::make_unique<SyntheticInput>(inputFormat);
      made->permit = c.permit;
      made->refuseStart = c.refuseStart;
      made->registry = &inputs;
      // The list only observes the input through a plain pointer. Ownership goes to the recorder
      // with the returned unique_ptr, so the pointer must be noted before the return.
      inputs.push_back(made.get());
      return made;
    });
    EXPECT_EQ(start(note), c.expected);
    EXPECT_FALSE(RecordingCenter::state.value());
    EXPECT_FALSE(WakeLock::held());
    EXPECT_FALSE(KV::get(draftKey()));
  }
}

TEST_F(RecordingCenterTest, PausedTimeIsLeftOutOfTheRecording) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  record(2000);
  RecordingCenter::pause();
  EXPECT_TRUE(RecordingCenter::state.value()->paused);
  // The stamp is compared before and after the pause. Clock and stamp both move on by 10000 ms, so
  // the distance between them stays the same and anything placed on the time line during the pause
  // lands at the point where it stopped.
  const qint64 stampBefore = RecordingCenter::stampStartMs();
  advance(10000);
  EXPECT_EQ(RecordingCenter::elapsedMs.value(), 2000) << "the timer ticks on, the time line stands";
  EXPECT_EQ(RecordingCenter::stampStartMs(), stampBefore + 10000);
  RecordingCenter::resume();
  EXPECT_FALSE(RecordingCenter::state.value()->paused);
  // Feeding goes on after the resume, so the file holds 2000 + 3000 ms of sound. The decoded
  // length is checked as well as the duration field, since the pause must be missing from the
  // audio and not just from the number.
  record(3000);
  const std::optional<SketchRecording> made = stop();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->dur, 5000) << "15 s on the wall clock, 10 s of them paused";
  EXPECT_NEAR(decode(*media(made->id)).durationMs, 5000, 60);
}

TEST_F(RecordingCenterTest, TwoStopsShareOneOutcomeAndAttachOnce) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  record(1500);
  // Both calls are made before either is settled, so the second one meets a stop that is still
  // under way. It has to join that stop: a second pass would attach the audio twice or come back
  // empty.
  auto a = watch(RecordingCenter::stop());
  auto b = watch(RecordingCenter::stop());
  settle(a);
  settle(b);
  ASSERT_TRUE(a->succeeded() && b->succeeded());
  ASSERT_TRUE(*a->value);
  EXPECT_EQ(*a->value, *b->value);
  EXPECT_EQ(noteRecordings(note).size(), 1);
  // Once the shared stop is over, a further one succeeds with an empty value instead of failing.
  EXPECT_FALSE(stop()) << "nothing runs any more";
}

TEST_F(RecordingCenterTest, TheDraftKeepsTheGrowingFileInPartsEveryFiveSeconds) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  const QString recId = RecordingCenter::state.value()->recId;
  // The manifest is written at the start, before any part exists. Its ids and start time are what
  // recovery needs to find the document, and "parts" tells it how many pieces to look for.
  const QString started = KV::get(draftKey()).value_or(QString());
  EXPECT_EQ(started, QStringLiteral(R"({"recId":"%1","docId":"%2","docKind":"note","mime":"audio/mp4",)"
                                    R"("startedAt":%3,"parts":0})")
                         .arg(recId, note)
                         .arg(ManualClock::kDefaultWallStartMs));
  // Four ticks give no part and the fifth gives part 0. The next five give part 1, so the count in
  // the manifest is always the index of the part to be written next.
  record(4000);
  EXPECT_FALSE(media(recId + "-part0")) << "no part before the fifth tick";
  record(1000);
  const std::optional<QByteArray> part0 = media(recId + "-part0");
  ASSERT_TRUE(part0);
  EXPECT_TRUE(KV::get(draftKey())->endsWith(R"("parts":1})"));
  record(5000);
  const std::optional<QByteArray> part1 = media(recId + "-part1");
  ASSERT_TRUE(part1) << "only what was added since the first part";
  EXPECT_TRUE(KV::get(draftKey())->endsWith(R"("parts":2})"));
  // The parts are consecutive slices of one growing file, so they decode only when joined in the
  // order of their numbers.
  const Decoded joined = decode(*part0 + *part1);
  ASSERT_TRUE(joined.ok) << joined.error.toStdString();
  // Ten seconds were recorded, but the last fragment may not have reached the file when the part
  // was cut. The range of 8100 to 10300 ms allows for about one fragment missing.
  EXPECT_NEAR(joined.durationMs, 9200, 1100) << "the joined parts play up to their last whole fragment";

  // Two seconds after the tenth no part is due yet, so the one that appears below can only come
  // from the change to paused.
  record(2000);
  EXPECT_FALSE(media(recId + "-part2"));
  AppEnv::_didChangeState(AppLifecycle::paused);
  settleWrites();
  EXPECT_TRUE(media(recId + "-part2")) << "going away writes a part at once";
  AppEnv::_didChangeState(AppLifecycle::resumed);

  // Stopping removes all three parts, the one written on going away included. The whole audio is
  // stored by then and the parts would only take up space.
  ASSERT_TRUE(stop());
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(media(recId + "-part" + QString::number(k))) << k;
}

// Going away while a part is still on the writer: the part is written again
// on the spot with what followed it, and counted once when the writer's
// report arrives after all.
TEST_F(RecordingCenterTest, APartOnTheWriterWhenTheProgramGoesAwayIsCountedOnce) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  const QString recId = RecordingCenter::state.value()->recId;
  record(4000);
  // The input is fed and the bare clock moved by hand instead of through record(), so that the
  // writer's report is still undelivered when the lifecycle changes.
  inputs.back()->feed(1000);
  clock.advance(1000);  // the fifth tick hands the first part to the writer
  AppEnv::_didChangeState(AppLifecycle::paused);
  EXPECT_TRUE(KV::get(draftKey())->endsWith(R"("parts":1})")) << "counted before any event is delivered";
  // Now the late report does arrive. Counting it again would make the manifest say 2, and recovery
  // would look for a part that was never written.
  settleWrites();
  EXPECT_TRUE(KV::get(draftKey())->endsWith(R"("parts":1})"));
  AppEnv::_didChangeState(AppLifecycle::resumed);

  record(5000);
  EXPECT_TRUE(KV::get(draftKey())->endsWith(R"("parts":2})"));
  const QDir cache(app_dirs::cacheDir());
  const QStringList files = cache.entryList({QStringLiteral("qen-rec-*.m4a")});
  ASSERT_EQ(files.size(), 1);
  // Read while the recording still runs, right after the tick that wrote part 1. Any later audio
  // would make the file longer than the two parts together.
  const QByteArray recorded = audio_test_kit::readFile(cache.filePath(files.first()));
  const std::optional<QByteArray> part0 = media(recId + "-part0");
  const std::optional<QByteArray> part1 = media(recId + "-part1");
  ASSERT_TRUE(part0 && part1);
  EXPECT_EQ(*part0 + *part1, recorded) << "the parts join to the recorder's file, nothing twice or left out";
  ASSERT_TRUE(stop());
}

// A crash mid-recording: the program ends with the recording running; the
// next start finds the draft and the note gets what its parts hold.
TEST_F(RecordingCenterTest, ACrashMidRecordingLeavesARecordingInItsDocument) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  const QString recId = RecordingCenter::state.value()->recId;
  // Pinned while running: the note holds an entry of the running id without audio.
  SketchRecording pinned;
  // The entry carries the id of the running recording. Recovery has to fill in this entry and keep
  // its line; adding a second one would give a list of two and leave the pin without sound.
  pinned.id = recId;
  pinned.mime = QStringLiteral("audio/mp4");
  pinned.line = 4;
  ASSERT_TRUE(
      settle(Repo::noteSetRecordings(note, SketchRecordings::encodeList(QList<SketchRecording>{pinned})))
          ->succeeded());
  // Eleven seconds give parts at the fifth and the tenth. The last second was never in a part and
  // is lost, which is why the decoded length further down is expected near 10200 and not 11000.
  record(11000);
  ASSERT_TRUE(settle(KV::flush())->succeeded());
  // The draft text is carried across the reset by hand and set again afterwards, so recovery sees
  // exactly what the interrupted run had written.
  const QString draft = *KV::get(draftKey());
  // With the recorder's file gone, the parts in the media store are the only source the audio can
  // come from.
  loseRecorderFile();
  RecordingCenter::resetForTests();  // the process is gone
  ASSERT_TRUE(settle(KV::init())->succeeded());
  KV::set(draftKey(), draft);

  RecordingCenter::log = [this](const QString& entry) { entries << entry; };
  ASSERT_TRUE(settle(RecordingCenter::recoverDraft())->succeeded());
  settleWrites();
  EXPECT_EQ(entries, QStringList{"recovered interrupted recording " + recId});
  const QList<SketchRecording> list = noteRecordings(note);
  ASSERT_EQ(list.size(), 1);
  // The number is 1 although the note already has an entry: the pinned entry is this very
  // recording and does not count as an earlier one.
  EXPECT_TRUE(list[0].title.startsWith(QStringLiteral("Recording 1 (recovered) — 1/1 ")))
      << list[0].title.toStdString();
  EXPECT_EQ(list[0].line, 4) << "the pin made while recording holds the recovered recording";
  EXPECT_EQ(list[0].dur, 0) << "a player learns the length later";
  const std::optional<QByteArray> audio = media(recId);
  ASSERT_TRUE(audio);
  EXPECT_EQ(list[0].len, audio->size());
  EXPECT_NEAR(decode(*audio).durationMs, 10200, 1100);
  EXPECT_FALSE(KV::get(draftKey()));
  EXPECT_FALSE(media(recId + "-part0"));
}

// The recorder's files are left behind by runs that ended without a stop. The
// start after one deletes those untouched for an hour, once the draft is
// recovered from its parts; a file written to lately may be another running
// program's, and the file of the recording running here is kept however old.
TEST_F(RecordingCenterTest, TheStartAfterACrashDeletesTheRecorderFilesLeftBehindOnly) {
  const QDir cache(app_dirs::cacheDir());
  const auto recorderFiles = [&] { return cache.entryList({QStringLiteral("qen-rec-*.m4a")}); };
  // Append opens the file for writing without cutting its contents, and setFileTime needs an open
  // file. A failed ASSERT here leaves only the lambda.
  const auto age = [&](const QString& name, qint64 ms) {
    QFile file(cache.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(-ms), QFileDevice::FileModificationTime));
  };
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  const QString recId = RecordingCenter::state.value()->recId;
  // Six seconds give a single part, written at the fifth. The recovered audio is therefore about 5
  // s long, while the recorder's own file went on to six.
  record(6000);
  ASSERT_TRUE(settle(KV::flush())->succeeded());
  const QString draft = *KV::get(draftKey());
  ASSERT_EQ(recorderFiles().size(), 1);
  const QString left = recorderFiles().first();
  const QString recent = QStringLiteral("qen-rec-1.m4a");
  // The ".kept" ending does not match the recorder's file pattern. The copy survives the reset
  // under that name and gets its old name back afterwards, as a crash would have left it.
  ASSERT_TRUE(QFile::copy(cache.filePath(left), cache.filePath(left + ".kept")));
  RecordingCenter::resetForTests();  // the process is gone, its file with it only by the copy
  ASSERT_TRUE(QFile::rename(cache.filePath(left + ".kept"), cache.filePath(left)));
  ASSERT_TRUE(QFile::copy(cache.filePath(left), cache.filePath(recent)));
  // One file is put well past the age limit and the other, at five minutes, well inside it. Both
  // times are set explicitly because files just copied or renamed would say nothing about age.
  age(left, 2 * AudioRecorderSession::kLeftFileAgeMs);
  age(recent, 5 * 60 * 1000);
  ASSERT_TRUE(settle(KV::init())->succeeded());
  KV::set(draftKey(), draft);

  RecordingCenter::log = [this](const QString& entry) { entries << entry; };
  ASSERT_TRUE(settle(RecordingCenter::recoverDraft())->succeeded());
  settleWrites();
  // The order of the two lines matters: the draft is recovered first and the files are swept after
  // it. Only the old file is named; the recent one is neither logged nor deleted.
  EXPECT_EQ(entries, (QStringList{"recovered interrupted recording " + recId,
                                  "removed recorder files left behind: " + left}));
  EXPECT_EQ(recorderFiles(), QStringList{recent});
  const QList<SketchRecording> list = noteRecordings(note);
  ASSERT_EQ(list.size(), 1);
  const std::optional<QByteArray> audio = media(recId);
  ASSERT_TRUE(audio);
  EXPECT_NEAR(decode(*audio).durationMs, 5000, 1100) << "the draft's part, recovered before the sweep";

  // The recent file goes first, so that the single file found below is surely the one of the new
  // recording.
  ASSERT_TRUE(QFile::remove(cache.filePath(recent)));
  ASSERT_EQ(start(note), std::nullopt);
  record(3000);
  ASSERT_EQ(recorderFiles().size(), 1);
  // The running file is made to look older than the limit. Age alone would now condemn it, so only
  // the fact that it is being recorded to can save it.
  age(recorderFiles().first(), 2 * AudioRecorderSession::kLeftFileAgeMs);
  entries.clear();
  // Recovery runs here with a live draft in KV. The empty log shows that the running recording is
  // not mistaken for an interrupted one either.
  ASSERT_TRUE(settle(RecordingCenter::recoverDraft())->succeeded());
  EXPECT_TRUE(entries.isEmpty()) << entries.join(u'|').toStdString();
  EXPECT_EQ(recorderFiles().size(), 1) << "the running recording's file stays";
  record(1000);
  const std::optional<SketchRecording> made = stop();
  ASSERT_TRUE(made);
  EXPECT_NEAR(decode(*media(made->id)).durationMs, 4000, 60) << "the whole file, up to the stop";
}

TEST_F(RecordingCenterTest, ARecorderThatGivesNothingOnStopFallsBackOnTheDraft) {
  const QString note = makeDoc(QStringLiteral("note"));
  struct Case {
    const char* why;
    qint64 recordMs;
    bool expectRecording;
  };
  // The rows differ in whether the fifth tick was reached: at 6000 ms one part exists, at 2000 ms
  // there is none to fall back on.
  const Case cases[] = {
      {"parts were written: a recovered recording with the recorded time", 6000, true},
      {"no part yet: nothing, and no message", 2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(start(note), std::nullopt);
    record(c.recordMs);
    loseRecorderFile();
    const std::optional<SketchRecording> made = stop();
    EXPECT_FALSE(RecordingCenter::state.value());
    EXPECT_FALSE(KV::get(draftKey()));
    if (!c.expectRecording) {
      EXPECT_FALSE(made);
      EXPECT_FALSE(RecordingCenter::stopMessage);
      continue;
    }
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->title.contains(QStringLiteral(" (recovered) — "))) << made->title.toStdString();
    // The duration is the time recorded, 6000, although the part was cut at the fifth second. Here
    // the centre still knows the time; after a crash it does not and stores 0.
    EXPECT_EQ(made->dur, c.recordMs);
    EXPECT_EQ(RecordingCenter::lastStopNotice(),
              "The recorder failed while finishing — what it captured was saved as a recovered recording.");
  }
  // Both rows share one note, so a count of 1 also shows that the second row attached nothing.
  EXPECT_EQ(noteRecordings(note).size(), 1);
}

// The draft as the next start finds it. Each row is a manifest with what the
// media store and the note hold, and what recovery makes of it.
TEST_F(RecordingCenterTest, RecoveryOfTheDraft) {
  // Each row describes the world before recovery in its first fields and the outcome in the
  // "expect" ones. A recording is expected only where audio can be put together and the note lacks
  // it.
  struct Case {
    const char* why;
    QString manifest;  // %1 is the note's id; empty: no manifest
    QList<QPair<QString, QByteArray>> media;
    bool alreadyAttached;  // the note holds rec-1 with its audio
    bool expectRecording;
    QByteArray expectAudio;
    QString expectMime;
    bool expectDraftKept;
  };
  // Just the inside of a JSON object, without braces, to be glued between the ids and the part
  // count of a row.
  const QString kMp4 = QStringLiteral(R"("mime":"audio/mp4","startedAt":1767225600000)");
  const Case cases[] = {
      {"no manifest: nothing changes", {}, {}, false, false, {}, {}, false},
      {"not an object: removed, nothing attached", QStringLiteral("[1]"), {}, false, false, {}, {}, false},
      {"no recId: kept for next time",
       QStringLiteral(R"({"docId":"%1","parts":1})"),
       {{"rec-1-part0", "abc"}},
       false,
       false,
       {},
       {},
       true},
      {"attached already: the draft goes, nothing is added",
       QStringLiteral(R"({"recId":"rec-1","docId":"%1","docKind":"note",)") + kMp4 + R"(,"parts":1})",
       {{"rec-1", "whole"}, {"rec-1-part0", "abc"}},
       true,
       false,
       {},
       {},
       false},
      {"the audio is stored whole: it is the recording unchanged",
       QStringLiteral(R"({"recId":"rec-1","docId":"%1","docKind":"note",)") + kMp4 + R"(,"parts":2})",
       {{"rec-1", "whole"}, {"rec-1-part0", "ab"}, {"rec-1-part1", "cd"}},
       false,
       true,
       "whole",
       "audio/mp4",
       false},
      {"a missing part is skipped",
       QStringLiteral(R"({"recId":"rec-1","docId":"%1","docKind":"note",)") + kMp4 + R"(,"parts":3})",
       {{"rec-1-part0", "ab"}, {"rec-1-part2", "ef"}},
       false,
       true,
       "abef",
       "audio/mp4",
       false},
      {"no mime reads as audio/webm; parts written as reals",
       QStringLiteral(R"({"recId":"rec-1","docId":"%1","docKind":"note","parts":2.0})"),
       {{"rec-1-part0", "ab"}, {"rec-1-part1", "cd"}},
       false,
       true,
       "abcd",
       "audio/webm",
       false},
      {"no parts and no audio: the draft goes",
       QStringLiteral(R"({"recId":"rec-1","docId":"%1","docKind":"note",)") + kMp4 + R"(,"parts":2})",
       {},
       false,
       false,
       {},
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each row gets a fresh note, but the media ids are the same throughout. The clean-up at the
    // end of the loop keeps one row's audio out of the next.
    const QString note = makeDoc(QStringLiteral("note"));
    for (const auto& [id, bytes] : c.media) put(id, bytes);
    if (c.alreadyAttached) {
      SketchRecording r;
      r.id = QStringLiteral("rec-1");
      r.len = 5;
      ASSERT_TRUE(
          settle(Repo::noteSetRecordings(note, SketchRecordings::encodeList(QList<SketchRecording>{r})))
              ->succeeded());
    }
    // Filling in the id is skipped where there is no place marker, as in "[1]", since QString::arg
    // warns when it has nothing to replace.
    if (!c.manifest.isEmpty())
      KV::set(draftKey(), c.manifest.contains("%1") ? c.manifest.arg(note) : c.manifest);
    const QString before = KV::get(draftKey()).value_or(QString());
    // The inner call is used because it passes a failure on. recoverDraft turns the same failure
    // into a log line and reports success, which would hide the difference between the rows.
    auto outcome = settle(RecordingCenter::_recoverDraft(0));
    settleWrites();
    EXPECT_EQ(outcome->succeeded(), !c.expectDraftKept) << "a manifest without its ids fails the recovery";
    const std::optional<SketchRecording> made = outcome->value.value_or(std::nullopt);
    EXPECT_EQ(made.has_value(), c.expectRecording);
    EXPECT_EQ(KV::get(draftKey()).has_value(), c.expectDraftKept);
    if (c.expectDraftKept) {
      EXPECT_EQ(KV::get(draftKey()), before);
      EXPECT_TRUE(media("rec-1-part0")) << "a kept draft keeps its parts";
      // The kept draft is removed by hand, or the next row would begin with it.
      KV::remove(draftKey());
    } else if (!c.manifest.startsWith('[')) {
      EXPECT_FALSE(media("rec-1-part0"));
      EXPECT_FALSE(media("rec-1-part1"));
      EXPECT_FALSE(media("rec-1-part2"));
    }
    const QList<SketchRecording> list = noteRecordings(note);
    EXPECT_EQ(list.size(), (c.expectRecording || c.alreadyAttached) ? 1 : 0);
    // The second condition guards the dereference below when the expectation about the result has
    // already failed, as EXPECT does not end the test.
    if (c.expectRecording && made) {
      // In the row with the missing part, parts 0 and 2 hold "ab" and "ef" and part 1 is not
      // there. The audio becomes "abef" and its length 4.
      EXPECT_EQ(media("rec-1"), c.expectAudio);
      EXPECT_EQ(made->len, c.expectAudio.size());
      EXPECT_EQ(made->mime, c.expectMime);
      EXPECT_EQ(list, QList<SketchRecording>{*made});
    }
    // Recovery has already deleted many of these ids. The loop relies on removal of an absent id
    // counting as success.
    for (const auto& [id, bytes] : c.media) ASSERT_TRUE(settle(MediaStore::remove(id))->succeeded());
    ASSERT_TRUE(settle(MediaStore::remove(QStringLiteral("rec-1")))->succeeded());
  }
}

TEST_F(RecordingCenterTest, ADraftWithoutKindOrStartGoesToTheSketchpadDatedToTheEpoch) {
  const QString pad = makeDoc(QStringLiteral("sketchpad"));
  put(QStringLiteral("rec-9-part0"), "ab");
  // With neither docKind nor startedAt the recording is filed with the sketchpad's recordings and
  // its time is 0. It is read back through sketchRecordings for that reason.
  KV::set(draftKey(), QStringLiteral(R"({"recId":"rec-9","docId":"%1","parts":1})").arg(pad));
  auto outcome = settle(RecordingCenter::_recoverDraft(0));
  ASSERT_TRUE(outcome->succeeded());
  ASSERT_TRUE(*outcome->value);
  const SketchRecording made = **outcome->value;
  EXPECT_EQ(made.at, 0);
  // The expected date is worked out here because QDateTime gives local time: west of Greenwich the
  // epoch falls on 12/31, not 1/1.
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);
  EXPECT_TRUE(made.title.startsWith(
      QStringLiteral("Recording 1 (recovered) — %1/%2 ").arg(epoch.date().month()).arg(epoch.date().day())))
      << made.title.toStdString();
  const QList<SketchRecording> list =
      SketchRecordings::parseList(*settle(Repo::sketchRecordings(pad))->value).items;
  EXPECT_EQ(list, QList<SketchRecording>{made});
}

TEST_F(RecordingCenterTest, ATaskCellGetsItsNewRecordingInFrontAndCountsOnlyItsOwn) {
  const QString list = makeDoc(QStringLiteral("tasklist"));
  const QString task = *settle(Repo::taskAdd(list, std::nullopt, false))->value;
  const QString other = *settle(Repo::taskAdd(list, std::nullopt, false))->value;
  // One PDF and one recording. Only the recording counts towards the number, so the new one is
  // called 2 and not 3.
  const QString cell = QStringLiteral(R"([{"id":"att-1","name":"a.pdf","mime":"application/pdf","len":3},)"
                                      R"({"id":"rec-0","title":"Old","dur":1000}])");
  ASSERT_TRUE(settle(Repo::taskSetField(list, task, QStringLiteral("media"), cell))->succeeded());
  // Text that does not parse as a list is treated as an empty cell: the recording made there is
  // number 1 and ends up as the only entry.
  ASSERT_TRUE(settle(Repo::taskSetField(list, other, QStringLiteral("media"), QStringLiteral("not a list")))
                  ->succeeded());

  ASSERT_EQ(start(list, QStringLiteral("task"), task, QStringLiteral("media")), std::nullopt);
  // The draft has to name the task and the column as well as the document, or recovery could not
  // tell which cell the audio belongs to.
  EXPECT_TRUE(KV::get(draftKey())->contains(QStringLiteral(R"("taskId":"%1","colKey":"media")").arg(task)));
  record(1000);
  const std::optional<SketchRecording> made = stop();
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->title.startsWith(QStringLiteral("Recording 2 — "))) << "the cell held one recording";
  const QString stored = settle(Repo::taskField(list, task, QStringLiteral("media")))->value->value_or("");
  EXPECT_TRUE(stored.startsWith(QStringLiteral(R"([{"id":")") + made->id)) << stored.toStdString();
  // Dropping the opening bracket leaves the old entries with their closing bracket. Matching that
  // text exactly shows that they were neither reordered nor rewritten.
  EXPECT_TRUE(stored.endsWith(cell.mid(1))) << "the file and the older recording follow";

  ASSERT_EQ(start(list, QStringLiteral("task"), other, QStringLiteral("media")), std::nullopt);
  record(1000);
  const std::optional<SketchRecording> second = stop();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->title.startsWith(QStringLiteral("Recording 1 — ")));
  // Loading takes the same four values as the start, so the cell is addressed in the same way for
  // reading and for recording.
  const QList<SketchRecording> cellList =
      *settle(RecordingCenter::loadRecordings(list, QStringLiteral("task"), other, QStringLiteral("media")))
           ->value;
  EXPECT_EQ(cellList, QList<SketchRecording>{*second});
}

TEST_F(RecordingCenterTest, FourSilentSecondsGiveOneNoticePerRecording) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  QStringList heard;
  // A notice can also be cleared, which arrives as an empty value and is not collected. The list
  // is declared before the subscription and so outlives it, as the listener holds a reference to
  // it.
  Subscription sub = RecordingCenter::notice.listen([&](const std::optional<QString>& n) {
    if (n) heard << *n;
  });
  SyntheticInput& mic = *inputs.back();
  mic.signal = audio_test_kit::silence();
  // Three silent seconds, one with sound, three silent again: six in all, but never four in a row,
  // so no notice may come. The next silent second completes the run.
  record(3000);
  mic.signal = audio_test_kit::sine(440, 16000, 44100);
  record(1000);
  mic.signal = audio_test_kit::silence();
  record(3000);
  EXPECT_TRUE(heard.isEmpty()) << "sound between silent seconds starts the count again";
  record(1000);
  EXPECT_EQ(heard, QStringList{"The microphone isn't hearing anything — another app (a call, voice "
                               "assistant or recorder) may be using it."});
  // Eight more silent seconds would be enough for two further runs of four, yet the count stays at
  // one.
  record(8000);
  EXPECT_EQ(heard.size(), 1) << "one notice per recording";
}

TEST_F(RecordingCenterTest, AnInterruptionPausesAndItsEndSaysHowLongItLasted) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  QStringList heard;
  Subscription sub = RecordingCenter::notice.listen([&](const std::optional<QString>& n) {
    if (n) heard << *n;
  });
  record(2000);
  inputs.back()->interrupt();
  settleWrites();
  ASSERT_TRUE(RecordingCenter::state.value()->paused);
  EXPECT_EQ(RecordingCenter::state.value()->interruption, RecordingInterruption::unknown)
      << "this platform never knows about calls";
  EXPECT_EQ(heard, QStringList{"Recording paused — a call or another app needed the microphone. It "
                               "continues when that ends."});
  // 65000 ms later the clock has moved, but the recorded time still stands at 2000. The same gap
  // appears in the notice as 1:05.
  advance(65000);
  EXPECT_EQ(RecordingCenter::elapsedMs.value(), 2000);
  // The end of the interruption takes effect within this call; nothing is settled before the state
  // is checked.
  inputs.back()->comeBack();
  EXPECT_FALSE(RecordingCenter::state.value()->paused);
  EXPECT_EQ(heard.last(), "Recording resumed (paused 1:05).");
  record(1000);
  const std::optional<SketchRecording> made = stop();
  ASSERT_TRUE(made);
  // 2000 ms before the interruption and 1000 after it; the 65 s between them are not part of the
  // recording.
  EXPECT_EQ(made->dur, 3000);
}

TEST_F(RecordingCenterTest, ANoticeInTheBackgroundWaitsUntilTheAppIsBack) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  QStringList heard;
  Subscription sub = RecordingCenter::notice.listen([&](const std::optional<QString>& n) {
    if (n) heard << *n;
  });
  record(2000);
  // Going away passes through hidden and then paused. The lock count is taken after both, so the
  // one extra acquire can only belong to the return.
  AppEnv::_didChangeState(AppLifecycle::hidden);
  AppEnv::_didChangeState(AppLifecycle::paused);
  const int acquires = WakeLock::acquires();
  inputs.back()->interrupt();
  settleWrites();
  EXPECT_TRUE(heard.isEmpty()) << "nobody would see it";
  AppEnv::_didChangeState(AppLifecycle::resumed);
  EXPECT_EQ(WakeLock::acquires(), acquires + 1) << "the lock is taken again on coming back";
  // The held notice appears 400 ms after the return. Checking at 399 and again one millisecond
  // later pins down the delay from both sides.
  advance(399);
  EXPECT_TRUE(heard.isEmpty());
  advance(1);
  EXPECT_EQ(heard, QStringList{"Recording paused — a call or another app needed the microphone. It "
                               "continues when that ends."});
}

TEST_F(RecordingCenterTest, ALostMicrophoneSavesWhatWasRecorded) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  record(2000);
  inputs.back()->fail(QStringLiteral("unplugged"));
  // No stop is called here: the centre ends the recording by itself over several turns of the
  // event loop. The limit of 50 turns makes a centre that never finishes fail the test instead of
  // hanging it.
  for (int turn = 0; turn < 50 && RecordingCenter::state.value(); ++turn) settleTurn();
  EXPECT_FALSE(RecordingCenter::state.value());
  EXPECT_EQ(RecordingCenter::notice.value(),
            "The microphone was taken by another app — the recording was saved up to that moment.");
  const QList<SketchRecording> list = noteRecordings(note);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].dur, 2000);
}

TEST_F(RecordingCenterTest, NoDraftLogsNothingAndADraftWithoutItsIdsIsKeptForNextTime) {
  EXPECT_TRUE(settle(RecordingCenter::recoverDraft())->succeeded());
  EXPECT_TRUE(entries.isEmpty());

  // Valid JSON whose keys are not the ones recovery reads: neither recId nor docId is there. The
  // draft cannot be matched to a document, but it is not thrown away either.
  const QString manifest = QStringLiteral(R"({"doc":"n1","id":"r7","parts":["a.m4a"]})");
  KV::set(draftKey(), manifest);
  // The failure goes to the log alone, so a caller can run recovery at the start without handling
  // errors. The text in KV must stay exactly as it was for a later attempt.
  EXPECT_TRUE(settle(RecordingCenter::recoverDraft())->succeeded()) << "never fails to the caller";
  ASSERT_EQ(entries.size(), 1);
  EXPECT_TRUE(
      entries[0].startsWith(QStringLiteral("recording draft recovery failed (kept for next time): ")));
  EXPECT_EQ(KV::get(draftKey()), manifest);
}

TEST_F(RecordingCenterTest, AMicrophoneThatGaveNoSampleLeavesNoRecording) {
  const QString note = makeDoc(QStringLiteral("note"));
  ASSERT_EQ(start(note), std::nullopt);
  // The start helper has just given the input a tone, so the signal is taken away again. The clock
  // is then moved without record(), which would feed the input.
  inputs.back()->signal = nullptr;
  advance(2000);  // time runs, no sample arrives
  EXPECT_FALSE(stop());
  EXPECT_TRUE(noteRecordings(note).isEmpty());
  // An empty recording is dropped quietly: nothing is attached to the note and no message is left
  // for the user.
  EXPECT_FALSE(RecordingCenter::stopMessage);
}

TEST_F(RecordingCenterTest, PauseGapsAreWrittenAsAClock) {
  // Milliseconds are cut off and not rounded, so 999 is still 0:00. Hours appear only when there
  // are some, and then the minutes take two digits: 3725000 is 1 h, 2 min and 5 s, written
  // 1:02:05.
  const std::pair<qint64, const char*> cases[] = {
      {0, "0:00"}, {999, "0:00"}, {65000, "1:05"}, {3599000, "59:59"}, {3725000, "1:02:05"}};
  for (const auto& [ms, expected] : cases) EXPECT_EQ(RecordingCenter::_fmtGap(ms), expected) << ms;
}

}  // namespace
