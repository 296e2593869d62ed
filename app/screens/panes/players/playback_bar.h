#pragma once
// The player of one opened recording, floating near the bottom of a document
// screen: its title (renamed in place), the transcript tool with its job
// state, the pin tool, a timeline and the
// transport with download and minimise; or, while bars are collapsed, one
// line with play, title, progress and time. The host owns the recording and
// the player; the bar never disposes the player.
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "ui/animation.h"
#include "ui/view.h"

class AudioJobIcon;
class AudioPlayerController;
class AudioToolButton;
class EscapeLayer;
class PlayButton;
class PlayerTimeline;
class PlayerTransport;
class QLineEdit;
class QPainter;
struct SketchRecording;

struct PlaybackBarConfig {
  AudioPlayerController* controller = nullptr;
  QString docId;
  std::function<void()> onClose;
  // After the title changed or the kept original was given up; the host stores its recordings.
  std::function<void(const SketchRecording&)> onChanged;
  // After an edit or a revert was saved; the host stores its recordings and opens the new audio.
  // Without it the bar offers no editing. Also called when the bar went while the edit ran, so it
  // must not rely on the bar or on its host still being there.
  std::function<void(const SketchRecording&)> onEdited;
  // Shows the pin tool; pinned: the recording is pinned here.
  std::function<void()> onPin;
  bool pinned = false;
  // Shows the "Go to the highlighted ink" tool, with the host's glyph drawn in a 20 px box.
  std::function<void()> onLocate;
  std::function<void(QPainter& painter, const QRectF& box, const QColor& color)> locateGlyph;
};

class PlaybackBar : public ui::View {
 public:
  static constexpr qint64 kResizeMs = 180;
  static constexpr double kFullHeight = 148;
  static constexpr double kCollapsedHeight = 56;

  PlaybackBar(const SketchRecording& recording, PlaybackBarConfig config, QWidget* parent = nullptr);
  ~PlaybackBar() override;

  const SketchRecording& recording() const { return *recording_; }
  AudioPlayerController* controller() const { return config_.controller; }
  bool collapsedView() const { return collapsed_; }
  bool renaming() const { return renaming_; }
  QLineEdit* nameField() const { return nameField_; }
  PlayButton* playButton() const;
  AudioToolButton* pinButton() const { return pin_; }
  AudioToolButton* locateButton() const { return locate_; }
  AudioToolButton* transcriptButton() const { return transcript_; }
  AudioJobIcon* transcriptIcon() const { return transcriptIcon_; }
  AudioToolButton* editButton() const { return edit_; }
  AudioJobIcon* editIcon() const { return editIcon_; }
  AudioToolButton* moreButton() const { return more_; }
  bool busy() const { return busy_; }
  // The host's pin state after a change of it.
  void setPinned(bool pinned);
  PlayerTimeline* timeline() const { return timeline_; }
  // The height the bar wants now; it moves between the two forms over kResizeMs.
  double preferredHeight() const;
  // The host lays the bar out again when its wanted height changes.
  std::function<void()> onResize;

  void _startRename();
  void _commitRename();
  QCoro::Task<> _download();
  // Starts transcribing the recording, or reports the running job; its notices go to this bar's messenger.
  void _transcribe();
  // Opens the audio editor when the waveform is ready, else prepares it.
  void _edit();
  QCoro::Task<> _revert();
  QCoro::Task<> _discardOriginal();
  QCoro::Task<> _more();
  // Where a download is saved; the system's save dialog unless a test replaced it. Empty: cancelled.
  static std::function<QString(QWidget* context, const QString& suggested)> chooseSavePath;

  // The file name a download suggests: the trimmed title, or "recording", and the extension of the MIME type.
  static QString downloadName(const SketchRecording& recording);

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showForm();
  void syncCollapsedRow();
  void syncTranscriptTool();
  void syncEditTools();
  // Runs an edit of the recording with the player paused; one at a time.
  QCoro::Task<> _change(std::function<QCoro::Task<std::optional<SketchRecording>>()> action);
  void showPlayerError();
  double duration() const;
  void toast(const QString& text, qint64 ms);

  std::unique_ptr<SketchRecording> recording_;
  PlaybackBarConfig config_;
  bool collapsed_ = false;
  bool renaming_ = false;
  bool busy_ = false;
  ui::AnimationController resize_{kResizeMs};
  double fromHeight_ = kFullHeight;

  // The full form.
  QWidget* title_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  AudioToolButton* transcript_ = nullptr;
  AudioJobIcon* transcriptIcon_ = nullptr;
  AudioToolButton* edit_ = nullptr;
  AudioJobIcon* editIcon_ = nullptr;
  AudioToolButton* more_ = nullptr;
  AudioToolButton* pin_ = nullptr;
  AudioToolButton* locate_ = nullptr;
  AudioToolButton* close_ = nullptr;
  PlayerTimeline* timeline_ = nullptr;
  PlayerTransport* transport_ = nullptr;
  EscapeLayer* renameLayer_ = nullptr;

  // The collapsed form.
  PlayButton* miniPlay_ = nullptr;
  AudioToolButton* miniClose_ = nullptr;
  AudioToolButton* expand_ = nullptr;
  QString miniTime_;
  double miniFraction_ = 0;
};
