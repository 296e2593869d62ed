#pragma once
// The foot of a transcript window that loads its own player: what the loader
// says (with a spinner until it says anything), then the player's timeline
// and transport once the audio is there.
#include <QtCore/QString>
#include <optional>

#include "ui/view.h"

class AudioPlayerController;
class PlayerTimeline;
class PlayerTransport;
namespace ui {
class ProgressIndicator;
}

class TranscriptDock : public ui::View {
 public:
  explicit TranscriptDock(double durationSeconds, QWidget* parent = nullptr);
  // The loader's latest message.
  void setNote(const QString& note);
  const std::optional<QString>& note() const { return note_; }
  void attach(AudioPlayerController& player);
  // Before the player goes: the views that hold it go first.
  void detach();
  bool hasPlayer() const { return timeline_ != nullptr; }
  int preferredHeight() const;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  double duration_;
  std::optional<QString> note_;
  ui::ProgressIndicator* spinner_ = nullptr;
  PlayerTimeline* timeline_ = nullptr;
  PlayerTransport* transport_ = nullptr;
};
