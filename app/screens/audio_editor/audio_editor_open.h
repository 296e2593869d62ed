#pragma once
// Opening the audio editor in two steps: the first request decodes the
// recording's audio at the edit rate and computes its peaks in the
// background, and tells the user when that is done; the next request opens
// the editor on it. At most two prepared recordings are held; the state of
// each is published for the players' edit buttons.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <stdexcept>

#include "audio/audio_job_state.h"
#include "audio/sketch_recordings.h"
#include "base/observable.h"
#include "screens/audio_editor/audio_editor_state.h"

class QWidget;

namespace audio_editor {

static constexpr double kLongestEditSeconds = 14400;
static constexpr int kPreparedKept = 2;

// A preparation that failed with a message for the user.
class PrepError : public std::runtime_error {
 public:
  explicit PrepError(const QString& message) : std::runtime_error(message.toStdString()), message(message) {}
  QString message;
};

// Ids of recordings whose waveform is being prepared; replaced, never changed in place.
Observable<QSet<QString>>& preparingWaveform();
// Counts the prepared audio added and taken.
Observable<int>& _waveformsTick();
// Calls changed after any change of the recordings' waveform or transcription jobs.
Subscription audioJobChanges(std::function<void()> changed);

// The identity of the recording's audio: media id, length, duration and the kept original's length.
QString _audioStamp(const SketchRecording& recording);
AudioJobState waveformState(const SketchRecording& recording);
// The prepared recordings' ids, oldest first.
QStringList _preparedIds();

// Ready: opens the editor and gives the saved recording (none when nothing
// changed). Otherwise starts or reports the preparation and gives none.
QCoro::Task<std::optional<SketchRecording>> openAudioEditor(QPointer<QWidget> context,
                                                            SketchRecording recording, QString docId);
// Throws PrepError.
QCoro::Task<PreparedAudio> _prepareAudio(SketchRecording recording, QString docId);

void resetForTests();

}  // namespace audio_editor
