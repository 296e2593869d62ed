#pragma once
// The pieces every audio player is made of: the seek bar, the timeline with
// elapsed and total time, the transport row with the speed pill, the skips and
// the play button, the square tool button and the "Edited" badge. Each reads
// its player's observable values and acts on it only through play, pause,
// seek and speed.
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

#include "ui/animation.h"
#include "ui/controls.h"
#include "ui/pressable.h"
#include "ui/view.h"

class AudioPlayerController;
class QPainter;

enum class AudioIcon {
  play,
  pause,
  replay10,
  forward10,
  download,
  chevronDown,
  chevronUp,
  chevronRight,
  close,
  pin,
  pinFilled,
  equalizer,
  stop,
  openInNew,
  textLines,
  moreVertical,
  history,
};

namespace sketch_audio {
// Glyphs of the icon set; the play arrow and the filled pin, which the face has only as outlines, are
// painted.
void paintIcon(QPainter& painter, AudioIcon icon, const QRectF& box, const QColor& color);
// Text whose digits each take the width of the widest, so that a running time does not jiggle.
void drawTabular(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment align);
double tabularWidth(const QFont& font, const QString& text);
}  // namespace sketch_audio

// A thin track with the played part and a knob; a press or a sideways drag seeks.
class SeekBar : public ui::View {
 public:
  explicit SeekBar(QWidget* parent = nullptr);
  void setValues(double position, double duration);
  double fraction() const { return fraction_; }
  // The target position of a pointer at x.
  double targetAt(double x) const;
  std::function<void(double seconds)> onSeek;
  int paints() const { return paints_; }
  QSize sizeHint() const override { return {120, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void seekAt(double x);
  double duration_ = 0;
  double fraction_ = 0;
  int paints_ = 0;
};

// The elapsed time, a seek bar and the total time, in one row.
class PlayerTimeline : public ui::View {
 public:
  PlayerTimeline(AudioPlayerController& controller, double fallbackDuration, QWidget* parent = nullptr);
  SeekBar* seekBar() const { return seek_; }
  QString elapsedText() const { return elapsed_; }
  QString totalText() const { return total_; }
  void setFallbackDuration(double seconds);
  QSize sizeHint() const override { return {300, 24}; }

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sync();
  AudioPlayerController& controller_;
  double fallback_;
  SeekBar* seek_;
  QString elapsed_, total_;
};

// A round button that plays and pauses; while a recording runs it only pauses.
class PlayButton : public ui::Button {
 public:
  PlayButton(AudioPlayerController& controller, double size, QWidget* parent = nullptr);
  // Not playing while a recording runs.
  bool blocked() const;

 protected:
  void activate() override;
  // A disc in the primary colour, grey while blocked; its glyph grows in as play and pause swap.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  void sync();
  AudioPlayerController& controller_;
  double size_;
  bool shownPlaying_ = false;
  ui::AnimationController swap_{150};
};

// The speed as a pill; a tap steps to the next speed and remembers it.
class SpeedPill : public ui::Button {
 public:
  explicit SpeedPill(AudioPlayerController& controller, QWidget* parent = nullptr);
  QString label() const;
  QSize sizeHint() const override;

 protected:
  void activate() override;
  // A 28-pixel stadium, tinted in the primary colour while the speed is not 1×.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  AudioPlayerController& controller_;
};

// A square icon button with a tooltip, neutral or highlighted when active; inert without onTap.
class AudioToolButton : public ui::Button {
 public:
  AudioToolButton(QString tooltip, AudioIcon icon, std::function<void()> onTap, bool active = false,
                  double width = 40, QWidget* parent = nullptr);
  bool active() const { return active_; }
  void setActive(bool active);
  void setIcon(AudioIcon icon);
  AudioIcon icon() const { return icon_; }
  // A plain icon with no fill, for the bars' close, download and size buttons.
  void setFlat(bool flat);
  // A view drawn in place of the glyph, centred; it takes no pointer input.
  void setIconView(QWidget* view);
  void setTip(const QString& tooltip);
  QSize sizeHint() const override { return {int(width_), 40}; }

 protected:
  void activate() override;
  // A rounded tile, tinted when active and clear when flat; disabled, only the glyph fades.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  AudioIcon icon_;
  std::function<void()> onTap_;
  bool active_;
  bool flat_ = false;
  double width_;
  QWidget* iconView_ = nullptr;
};

// Speed pill, back 10 s, play, forward 10 s, and the trailing view.
class PlayerTransport : public ui::View {
 public:
  PlayerTransport(AudioPlayerController& controller, bool compact, QWidget* trailing = nullptr,
                  QWidget* parent = nullptr);
  // Seeks by a signed number of seconds, held inside the audio once its length is known.
  void _skip(double seconds);
  PlayButton* playButton() const { return play_; }
  SpeedPill* speedPill() const { return speed_; }
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;

 private:
  AudioPlayerController& controller_;
  bool compact_;
  SpeedPill* speed_;
  AudioToolButton* back_;
  PlayButton* play_;
  AudioToolButton* forward_;
  QWidget* trailing_;
};

// "Edited" on a faint pill of the primary colour.
class EditedBadge : public QWidget {
 public:
  explicit EditedBadge(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
