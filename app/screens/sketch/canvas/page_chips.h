#pragma once
// The chips pinned to a sketch page: a recording's, a file attachment's or a
// linked document's marker at its point of the page, above the ink. A click
// opens what the chip stands for; a hold of 500 ms lifts the chip, which then
// follows the pointer and is written where it is dropped. A running
// recording's chip is red and counts its time.
//
// Sizes are multiples of the chip scale s, the page width / 450.
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "sketch_covers/sketch_cover.h"
#include "sketch_model/sketch_model_tools.h"
#include "ui/animation.h"
#include "ui/pointer_event.h"
#include "ui/view.h"

class LocatePulse;

class PageChip : public ui::View {
 public:
  static constexpr qint64 kHoldMs = 500;
  static constexpr double kStraySlop = 18;
  // Around the visible chip on every side: its corner sits on the pin point, its touch area reaches beyond.
  static constexpr double kMargin = 8;
  static constexpr QRgb kLiveRed = 0xFFE53935;
  // Where a dragged chip stops, in page widths, on every page size and orientation.
  static constexpr double kMaxX = 0.95;
  static constexpr double kMaxY = 1.4;

  struct Inputs {
    QString id;
    SketchToolController* tools = nullptr;  // shared with the screen, which outlives the chip
    double scale = 1;
    double pageWidth = 450;
    // Icon, title and trailing text; none: a microphone and "Recording".
    std::optional<sketch_cover::CoverChip> info;
    std::function<void()> onTap;
    std::function<void(QPointF delta)> onMove;  // logical pixels
    std::function<void()> onDrop;
  };

  explicit PageChip(Inputs inputs, QWidget* parent = nullptr);
  ~PageChip() override;

  void setInputs(Inputs inputs);
  const QString& id() const { return in_.id; }
  bool held() const { return held_; }
  bool claimed() const { return claimed_; }
  // A recording of this id is running.
  bool live() const;
  bool paused() const;
  // The texts as shown: "Recording", "Paused" or the title; the elapsed or stored time.
  QString shownTitle() const;
  std::optional<QString> shownTrailing() const;
  // The visible chip, in the chip's own coordinates (inside the margin).
  QRectF chipBox() const;
  QSize sizeHint() const override;
  bool pulsing() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _down(const ui::PointerEvent& e);
  void _move(const ui::PointerEvent& e);
  void _release(const ui::PointerEvent& e);
  void _holdFired();
  void _claim();
  void _unclaim();
  void _setHeld(bool held);
  void _syncPulse();
  void _refit();
  QSizeF contentSize() const;

  Inputs in_;
  Timer holdTimer_;
  std::optional<int> pointer_;
  QPointF downAt_;
  bool held_ = false;
  bool moved_ = false;
  bool strayed_ = false;
  bool holdFired_ = false;
  bool claimed_ = false;
  bool unclaimPending_ = false;
  ui::AnimationController lift_{120};
  ui::AnimationController elevation_{200};
  std::unique_ptr<LocatePulse> pulse_;
};
