// Saving an edit, reverting to the kept original and preparing a recording
// for the editor, on a temporary media store and the manual clock, without a
// window: the ranges of the first audio that each save records, the WAV it
// writes, the kept original written before the edit, a failed write that
// leaves the recording alone, and the cache of prepared recordings.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>

#include "base/worker_handoff.h"
#include "platform/media_store_io.h"
#include "screens/audio_editor/audio_editor_media.h"
#include "screens/audio_editor/audio_editor_open.h"
#include "service_test.h"

namespace {

using audio_edit::Segments;

// Samples that tell where they came from: sample i of the first audio is i mod 30000.
audio_edit::Samples ramp(int n, int from = 0) {
  audio_edit::Samples s;
  // The remainder keeps values below 30000, inside the 16-bit range. A start offset gives the
  // samples a cut should contain: ramp(6000, 2000) equals samples 2000 to 7999 of the first audio.
  for (int i = 0; i < n; ++i) s.push_back(int16_t((from + i) % 30000));
  return s;
}

// Store calls and coroutines run to their end on a clock the test moves by hand, so each helper
// below returns finished results and tests read as plain sequences.
class AudioEditorMediaTest : public ServiceTest {
 protected:
  // A recording of seconds at rate, its WAV stored under its id.
  SketchRecording stored(const QString& id, int seconds, int rate = 1000) {
    SketchRecording r;
    r.id = id;
    r.title = QStringLiteral("Standup");
    r.mime = QStringLiteral("audio/wav");
    // Durations are in milliseconds, while the ranges of an edit are in samples. At the default
    // rate of 1000 the two numbers are equal; tests at 16000 tell them apart.
    r.dur = seconds * 1000;
    const QByteArray bytes = audio_edit::encodeWavMono(ramp(seconds * rate), rate);
    r.len = bytes.size();
    EXPECT_TRUE(settle(MediaStore::put(id, bytes))->succeeded());
    return r;
  }
  static QByteArray bytesOf(const QString& mediaId) {
    const auto read = settle(MediaStore::get(mediaId));
    // A failed read and a missing entry both come back as an empty array, so compare the result
    // with known bytes instead of taking it as proof of a read.
    return read->value && *read->value ? **read->value : QByteArray();
  }
  // The edit of the recording's current audio.
  static audio_editor::EditToSave editOf(const SketchRecording& r, Segments segs, bool keep = false) {
    // Reads the store, so the recording's audio must be there and be a valid WAV: the parse result
    // is dereferenced unchecked. The false passed on the next line marks the current audio, not
    // the kept original, as the source.
    const QByteArray bytes = bytesOf(r.currentMediaId());
    return {*audio_edit::parseWav(bytes), bytes, false, std::move(segs), keep};
  }
  // A turn of the clock once the workers (decoding, peaks) are done, so that no step outruns them.
  void step() {
    QThreadPool::globalInstance()->waitForDone();
    advance(20);
  }
  template <typename T>
  T run(QCoro::Task<T>&& task) {
    auto outcome = watch(std::move(task));
    // At most 200 turns of 20 ms, so a task that never finishes becomes a failed expectation and
    // not a hang. The caller then gets a default value, which for an optional is empty.
    for (int turn = 0; turn < 200 && !outcome->done; ++turn) step();
    EXPECT_TRUE(outcome->succeeded());
    return outcome->value ? *outcome->value : T{};
  }
  std::optional<SketchRecording> save(const SketchRecording& r, audio_editor::EditToSave edit) {
    return run(audio_editor::_saveEdit(nullptr, r, QStringLiteral("doc-1"), std::move(edit)));
  }
};

TEST_F(AudioEditorMediaTest, SizesAndNewMediaIds) {
  EXPECT_EQ(audio_editor::_fmtMb(5 * 1048576), "5.0 MB");
  EXPECT_EQ(audio_editor::_fmtMb(15 * 1048576), "15 MB");
  // A quarter of a megabyte is an exact tie at one decimal and is expected to go up to 0.3.
  // Formatting that breaks ties to even would print 0.2, so take care when changing how the number
  // is made.
  EXPECT_EQ(audio_editor::_fmtMb(1048576 / 4), "0.3 MB");
  SketchRecording r;
  r.id = QStringLiteral("rec-1700000000000001");
  const QString minted = audio_editor::newRecordingFile(r);
  EXPECT_TRUE(minted.startsWith(u"rec-")) << minted.toStdString();
  EXPECT_NE(minted, r.id);
  // The new id keeps the part before the dash and replaces the number, so ids do not grow with
  // repeated saves. An id without a dash, like "voice" below, is used whole as the prefix.
  EXPECT_FALSE(minted.contains(u"1700000000000001"));
  r.id = QStringLiteral("voice");
  EXPECT_TRUE(audio_editor::newRecordingFile(r).startsWith(u"voice-"));
}

TEST_F(AudioEditorMediaTest, EachSaveRecordsTheRangesOfTheFirstAudio) {
  const SketchRecording first = stored(QStringLiteral("rec-1700000000000001"), 10);
  // Keep 2 s..8 s of the first audio.
  const std::optional<SketchRecording> once = save(first, editOf(first, {{2000, 8000}}));
  ASSERT_TRUE(once);
  // At 1000 Hz the edit's samples 2000 to 8000 are also milliseconds 2000 to 8000, and nothing was
  // cut before, so the range is recorded unchanged.
  EXPECT_EQ(once->segs, (Segments{{2000, 8000}}));
  EXPECT_EQ(once->dur, 6000);
  EXPECT_EQ(once->mime, "audio/wav");
  ASSERT_TRUE(once->media);
  EXPECT_NE(*once->media, first.id);
  const std::optional<audio_edit::DecodedAudio> written = audio_edit::parseWav(bytesOf(*once->media));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->samples, ramp(6000, 2000));
  // A 44-byte WAV header and two bytes for each of the 6000 mono samples: 12044 bytes.
  EXPECT_EQ(once->len, 44 + 2 * 6000);
  EXPECT_FALSE(once->orig);
  // A lookup that fails counts as "present" through value_or(true), so an error cannot pass for a
  // missing file.
  EXPECT_FALSE(settle(MediaStore::contains(first.origMediaId()))->value.value_or(true)) << "nothing kept";
  EXPECT_EQ(bytesOf(first.id).size(), first.len) << "the first audio is untouched";

  // Then delete 1 s..2 s of that 6 s audio.
  const std::optional<SketchRecording> twice = save(*once, editOf(*once, {{0, 1000}, {2000, 6000}}));
  ASSERT_TRUE(twice);
  // Time 0 of the edited audio is 2000 ms in the first audio. So 0 to 1000 becomes 2000 to 3000,
  // and 2000 to 6000 becomes 4000 to 8000: ranges always refer to the first audio, not to the one
  // being edited.
  EXPECT_EQ(twice->segs, (Segments{{2000, 3000}, {4000, 8000}}));
  EXPECT_EQ(twice->dur, 5000);
  // Each save writes under a fresh id, so a host that still has the earlier recording stored keeps
  // pointing at whole audio.
  EXPECT_NE(twice->media, once->media);
}

TEST_F(AudioEditorMediaTest, AKeptOriginalIsStoredAndRevertingPlaysItAgain) {
  const SketchRecording first = stored(QStringLiteral("rec-1700000000000002"), 2, 16000);
  const QByteArray firstBytes = bytesOf(first.id);
  // Samples 8000 to 24000 at 16000 Hz are 500 ms to 1500 ms. That is 16000 samples, so 1000 ms and
  // 44 + 32000 = 32044 bytes, the numbers checked below.
  const std::optional<SketchRecording> edited = save(first, editOf(first, {{8000, 24000}}, /*keep=*/true));
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->dur, 1000);
  EXPECT_EQ(edited->len, 32044);
  EXPECT_EQ(edited->segs, (Segments{{500, 1500}}));
  ASSERT_TRUE(edited->orig);
  // The kept original describes the audio before this edit: its type, its length in bytes and its
  // 2000 ms. It has no ranges because it is the whole first audio.
  EXPECT_EQ(*edited->orig,
            (RecordingOriginal{QStringLiteral("audio/wav"), first.len.value(), 2000, std::nullopt}));
  EXPECT_EQ(bytesOf(first.origMediaId()), firstBytes);

  // Without confirm no question is asked, which matters here because there is no window to show
  // one in.
  const std::optional<SketchRecording> reverted = run(
      audio_editor::revertRecordingToOriginal(nullptr, *edited, QStringLiteral("doc-1"), /*confirm=*/false));
  ASSERT_TRUE(reverted);
  EXPECT_EQ(bytesOf(reverted->currentMediaId()), firstBytes);
  EXPECT_NE(reverted->media, edited->media);
  EXPECT_EQ(reverted->dur, 2000);
  EXPECT_FALSE(reverted->segs);
  EXPECT_TRUE(reverted->orig) << "the original stays for another edit";

  // Saving the whole original from the editor reverts without rendering.
  audio_editor::EditToSave whole{*audio_edit::parseWav(firstBytes), firstBytes, true, {{0, 32000}}, false};
  // The edit is marked as made from the original and its one range covers all 32000 samples. The
  // result must match the original byte for byte, though the recording passed in is the shortened
  // one.
  const std::optional<SketchRecording> restored = save(*edited, whole);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->mime, "audio/wav");
  EXPECT_EQ(bytesOf(restored->currentMediaId()), firstBytes);
  EXPECT_FALSE(restored->segs);
}

TEST_F(AudioEditorMediaTest, AnEditFromTheKeptOriginalComposesWithTheOriginalsOwnRanges) {
  // The original was kept after an earlier edit without one: it holds 1 s..9 s of the first audio.
  SketchRecording r = stored(QStringLiteral("rec-1700000000000003"), 8);
  r.segs = Segments{{1000, 9000}};
  // The original carries ranges of its own: its time 0 lies at 1000 ms of the first audio.
  r.orig = RecordingOriginal{r.mime, r.len.value(), r.dur, Segments{{1000, 9000}}};
  ASSERT_TRUE(settle(MediaStore::put(r.origMediaId(), bytesOf(r.id)))->succeeded());
  audio_editor::EditToSave edit = editOf(r, {{1000, 3000}});
  edit.fromOriginal = true;
  const std::optional<SketchRecording> saved = save(r, edit);
  ASSERT_TRUE(saved);
  // 1000 to 3000 ms within the original, moved by the original's start of 1000 ms, is 2000 to 4000
  // ms of the first audio.
  EXPECT_EQ(saved->segs, (Segments{{2000, 4000}}));
}

TEST_F(AudioEditorMediaTest, AFailedWriteLeavesTheRecordingAsItWas) {
  const SketchRecording first = stored(QStringLiteral("rec-1700000000000004"), 2);
  // Built before the folder is removed, because making an edit reads the audio from the store.
  const audio_editor::EditToSave edit = editOf(first, {{0, 1000}});
  // The media folder turns into a file: no write can succeed.
  const QString folder = QFileInfo(*settle(MediaStore::fileForKey(first.id))->value).absolutePath();
  ASSERT_TRUE(QDir(folder).removeRecursively());
  // A plain file now has the folder's path, so the folder cannot simply be created again by the
  // next write.
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(save(first, edit));

  // Without the original's bytes a revert changes nothing.
  SketchRecording withOriginal = first;
  withOriginal.orig = RecordingOriginal{first.mime, 10, 2000, std::nullopt};
  EXPECT_FALSE(
      run(audio_editor::revertRecordingToOriginal(nullptr, withOriginal, QStringLiteral("doc-1"), false)));
  EXPECT_FALSE(run(audio_editor::revertRecordingToOriginal(nullptr, first, QStringLiteral("doc-1"), false)))
      << "no original at all";
}

// Opening the editor is split in two here: a request that starts a preparation returns without a
// result, and the preparation goes on by itself until its entry is ready.
class AudioEditorOpenTest : public AudioEditorMediaTest {
 protected:
  void open(const SketchRecording& r) {
    EXPECT_FALSE(run(audio_editor::openAudioEditor(nullptr, r, QStringLiteral("doc-1"))))
        << "a request that prepares shows no editor";
  }
  void finishPreparations() {
    // Waits for the set of running preparations to become empty, at most 100 turns. It reports
    // nothing when it gives up, so tests check the state afterwards.
    for (int turn = 0; turn < 100 && !audio_editor::preparingWaveform().value().isEmpty(); ++turn) step();
  }
  // Runs one preparation and gives the message of its refusal, or an empty string if there was
  // none. An error of another type is not caught and fails the test.
  QString prepError(const SketchRecording& r) {
    auto outcome = watch(audio_editor::_prepareAudio(r, QStringLiteral("doc-1")));
    for (int turn = 0; turn < 100 && !outcome->done; ++turn) step();
    try {
      if (outcome->error) std::rethrow_exception(outcome->error);
    } catch (const audio_editor::PrepError& e) {
      return e.message;
    }
    return {};
  }
};

TEST_F(AudioEditorOpenTest, TheFirstRequestPreparesAndTheStateFollowsTheAudio) {
  SketchRecording r = stored(QStringLiteral("rec-1700000000000005"), 3, 16000);
  int changes = 0;
  const Subscription listening = audio_editor::audioJobChanges([&changes] { ++changes; });
  EXPECT_EQ(audio_editor::waveformState(r), AudioJobState::idle);
  // The decoded audio waits until the test has seen the preparation running.
  WorkerHandoff::hold();
  open(r);
  EXPECT_EQ(audio_editor::waveformState(r), AudioJobState::busy);
  open(r);
  // The second request found the recording busy and did not start another preparation.
  EXPECT_EQ(audio_editor::preparingWaveform().value().size(), 1);
  WorkerHandoff::release();
  finishPreparations();
  EXPECT_EQ(audio_editor::waveformState(r), AudioJobState::ready);
  EXPECT_GE(changes, 3) << "busy, ready and the new entry are told";
  EXPECT_EQ(audio_editor::_audioStamp(r),
            r.id + u'|' + QString::number(*r.len) + QStringLiteral("|3000|null"));

  // Audio that changed since is prepared again.
  r.len = *r.len + 1;
  // The length is part of the stamp checked above, so one byte more makes the finished entry count
  // as belonging to other audio.
  EXPECT_EQ(audio_editor::waveformState(r), AudioJobState::idle);
}

TEST_F(AudioEditorOpenTest, OnlyTheLastTwoPreparationsAreKept) {
  const SketchRecording a = stored(QStringLiteral("rec-a"), 1);
  const SketchRecording b = stored(QStringLiteral("rec-b"), 1);
  const SketchRecording c = stored(QStringLiteral("rec-c"), 1);
  for (const SketchRecording& r : {a, b, c}) {
    open(r);
    // Each preparation ends before the next begins, so the order of the entries is fixed: the
    // third pushes out "rec-a", the oldest.
    finishPreparations();
  }
  EXPECT_EQ(audio_editor::_preparedIds(), (QStringList{"rec-b", "rec-c"}));
  EXPECT_EQ(audio_editor::waveformState(a), AudioJobState::idle);
  EXPECT_EQ(audio_editor::waveformState(c), AudioJobState::ready);
}

TEST_F(AudioEditorOpenTest, PreparationPrefersTheKeptOriginalAndRefusesWhatItCannotEdit) {
  SketchRecording r = stored(QStringLiteral("rec-1700000000000006"), 2, 16000);
  r.orig = RecordingOriginal{r.mime, 99, 4000, std::nullopt};
  auto current = watch(audio_editor::_prepareAudio(r, QStringLiteral("doc-1")));
  for (int turn = 0; turn < 100 && !current->done; ++turn) step();
  ASSERT_TRUE(current->succeeded());
  EXPECT_FALSE(current->value->fromOriginal) << "the original is not here: the current audio is edited";
  EXPECT_EQ(current->value->decoded.rate, 16000);
  // 5 ms at 16000 Hz is 80 samples, and 2 s hold 32000 samples: 32000 / 80 = 400 blocks.
  EXPECT_EQ(current->value->peaks.size(), 400u) << "5 ms blocks";

  // The original gets another rate and length than the current audio, 8000 samples against 32000,
  // so the count below tells which of the two was decoded.
  ASSERT_TRUE(
      settle(MediaStore::put(r.origMediaId(), audio_edit::encodeWavMono(ramp(8000), 8000)))->succeeded());
  auto original = watch(audio_editor::_prepareAudio(r, QStringLiteral("doc-1")));
  for (int turn = 0; turn < 100 && !original->done; ++turn) step();
  ASSERT_TRUE(original->succeeded());
  EXPECT_TRUE(original->value->fromOriginal);
  EXPECT_EQ(original->value->decoded.samples.size(), 8000u);

  SketchRecording longest = r;
  longest.orig.reset();
  // Only the stated duration is raised; the stored audio is still 2 s long. The limit is therefore
  // judged by the recording's own data: 14400000 ms pass and one more is refused.
  longest.dur = 14400 * 1000;
  EXPECT_EQ(prepError(longest), "") << "four hours exactly is accepted";
  longest.dur += 1;
  EXPECT_EQ(prepError(longest), "This recording is too long to edit on this device (the limit is 4 hours).");
  SketchRecording missing = longest;
  // Back under the limit, or the length message would hide the one about missing audio.
  missing.dur = 1000;
  missing.media = QStringLiteral("rec-elsewhere");
  EXPECT_EQ(prepError(missing), "This recording's audio isn't on this device yet.");
  // Now the id has bytes but they are no WAV, so the same recording moves from the "not on this
  // device" message to the "can't decode" one.
  ASSERT_TRUE(settle(MediaStore::put(QStringLiteral("rec-elsewhere"), QByteArray("not audio")))->succeeded());
  EXPECT_EQ(prepError(missing), "This device can't decode this recording for editing.");
}

}  // namespace
