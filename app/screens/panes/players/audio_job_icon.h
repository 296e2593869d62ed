#pragma once
// A recording's background job on its tool's glyph: orange when the job's
// result can be opened, a running ring in place of the glyph while it works,
// and the plain glyph otherwise.
#include <QtGui/QColor>
#include <optional>

#include "screens/panes/players/sketch_audio_views.h"
#include "ui/view.h"

enum class AudioJobState;
namespace ui {
class ProgressIndicator;
}

class AudioJobIcon : public ui::View {
 public:
  static constexpr QRgb kReadyColor = 0xFFF57C00;

  AudioJobIcon(AudioJobState state, AudioIcon icon, double size, std::optional<QColor> color = std::nullopt,
               QWidget* parent = nullptr);
  void setState(AudioJobState state);
  AudioJobState state() const { return state_; }
  // The glyph's colour: orange when ready, else the given one or the surrounding icon colour.
  QColor ink() const;
  ui::ProgressIndicator* ring() const { return ring_; }
  QSize sizeHint() const override { return {int(size_), int(size_)}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  AudioJobState state_;
  AudioIcon icon_;
  double size_;
  std::optional<QColor> color_;
  ui::ProgressIndicator* ring_;
};
