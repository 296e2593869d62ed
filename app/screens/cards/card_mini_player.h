#pragma once
// The compact player of a card recording: a seek bar over the transport, with
// a close button at its end, in a rounded outlined panel. It shows only while
// the card player holds its recording, and lets go of that player the moment
// the card player changes hands, so it never draws a player that is gone.
#include <QtCore/QString>
#include <functional>

#include "audio/sketch_recordings.h"
#include "base/observable.h"
#include "ui/view.h"

class PlayerTimeline;
class PlayerTransport;
class AudioToolButton;

class CardMiniPlayer : public ui::View {
 public:
  static constexpr int kPad = 8;

  CardMiniPlayer(SketchRecording recording, QString deckId, QWidget* parent = nullptr);
  const SketchRecording& recording() const { return recording_; }
  // The card player holds this recording: the panel shows.
  bool shown() const { return timeline_ != nullptr; }
  PlayerTimeline* timeline() const { return timeline_; }
  PlayerTransport* transport() const { return transport_; }
  AudioToolButton* closeButton() const { return close_; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  void clear();

  SketchRecording recording_;
  QString deckId_;
  Subscription activeSub_;
  PlayerTimeline* timeline_ = nullptr;
  PlayerTransport* transport_ = nullptr;
  AudioToolButton* close_ = nullptr;
};
