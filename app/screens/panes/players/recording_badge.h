#pragma once
// The leading mark of a recording or an audio file in a list of attachments: a violet square with a play
// mark, an equaliser for the one playing, or a quaver for an audio file.
#include <QtWidgets/QWidget>
#include <optional>

#include "screens/panes/players/sketch_audio_views.h"

class RecordingBadge : public QWidget {
 public:
  // Without an icon the badge shows a quaver.
  explicit RecordingBadge(std::optional<AudioIcon> icon, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {44, 44}; }
  std::optional<AudioIcon> icon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<AudioIcon> icon_;
};
