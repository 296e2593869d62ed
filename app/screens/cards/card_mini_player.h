#pragma once
// The compact player of a card recording: a seek bar over the transport, with
// a close button at its end, in a rounded outlined panel. It shows only while
// the card player holds its recording, and lets go of that player the moment
// the card player changes hands, so it never draws a player that is gone.
// With a change callback it offers the audio editor and, for an edited
// recording, the revert to its kept original; it always offers the transcript.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include "audio/sketch_recordings.h"
#include "base/observable.h"
#include "ui/view.h"

class PlayerTimeline;
class PlayerTransport;
class AudioToolButton;
class AudioJobIcon;
class AudioPlayerController;

class CardMiniPlayer : public ui::View {
 public:
  static constexpr int kPad = 8;

  // changed stores the recording after an edit; without it the player offers no editing.
  CardMiniPlayer(SketchRecording recording, QString deckId,
                 std::function<void(const SketchRecording&)> changed = {}, QWidget* parent = nullptr);
  const SketchRecording& recording() const { return recording_; }
  // The card player holds this recording: the panel shows.
  bool shown() const { return timeline_ != nullptr; }
  PlayerTimeline* timeline() const { return timeline_; }
  PlayerTransport* transport() const { return transport_; }
  AudioToolButton* closeButton() const { return close_; }
  AudioToolButton* editButton() const { return edit_; }
  AudioJobIcon* editIcon() const { return editIcon_; }
  // Only with a change callback and a kept original.
  AudioToolButton* revertButton() const { return revert_; }
  AudioToolButton* transcriptButton() const { return transcript_; }
  AudioJobIcon* transcriptIcon() const { return transcriptIcon_; }
  // Opens the audio editor when the waveform is ready, else prepares it.
  void _edit();
  // Runs an edit with the card player paused; a change stops the card player and is stored.
  // Asks, then puts the kept original back as the recording's audio.
  void _revert();
  // Transcribes the recording, or opens its transcript over this panel.
  void _transcribe();
  QCoro::Task<> _change(std::function<QCoro::Task<std::optional<SketchRecording>>()> action);
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  void clear();
  QWidget* makeTools();
  void syncEditTool();
  void syncTranscriptTool();

  SketchRecording recording_;
  QString deckId_;
  std::function<void(const SketchRecording&)> changed_;
  Subscription activeSub_;
  Subscription jobsSub_;
  Subscription transcribingSub_;
  Subscription transcriptsSub_;
  // The card player the tools were made for; its transcript window closes with the panel.
  AudioPlayerController* held_ = nullptr;
  bool busy_ = false;
  PlayerTimeline* timeline_ = nullptr;
  PlayerTransport* transport_ = nullptr;
  AudioToolButton* close_ = nullptr;
  AudioToolButton* edit_ = nullptr;
  AudioJobIcon* editIcon_ = nullptr;
  AudioToolButton* revert_ = nullptr;
  AudioToolButton* transcript_ = nullptr;
  AudioJobIcon* transcriptIcon_ = nullptr;
};

namespace card_mini_player {
// Keeps `player`, a panel of `parent`, on the recording the card player holds
// among the shown card's: a panel for another recording or for none goes, and
// a new one stays only once the card player holds its recording.
void follow(CardMiniPlayer*& player, const std::optional<SketchRecording>& playing, const QString& deckId,
            std::function<void(const SketchRecording&)> changed, QWidget* parent);
}  // namespace card_mini_player
