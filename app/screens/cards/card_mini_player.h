#pragma once
// The compact player of a card recording: a seek bar over the transport, with
// a close button at its end, in a rounded outlined panel. It shows only while
// the card player holds its recording, and lets go of that player the moment
// the card player changes hands, so it never draws a player that is gone.
// With a change callback it offers the audio editor.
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
  // Opens the audio editor when the waveform is ready, else prepares it.
  void _edit();
  // Runs an edit with the card player paused; a change stops the card player and is stored.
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

  SketchRecording recording_;
  QString deckId_;
  std::function<void(const SketchRecording&)> changed_;
  Subscription activeSub_;
  Subscription jobsSub_;
  bool busy_ = false;
  PlayerTimeline* timeline_ = nullptr;
  PlayerTransport* transport_ = nullptr;
  AudioToolButton* close_ = nullptr;
  AudioToolButton* edit_ = nullptr;
  AudioJobIcon* editIcon_ = nullptr;
};
