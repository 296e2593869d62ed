#pragma once
// The round arrow button that write-along shows at an edge of the page view:
// an arrow along the line or a next-line arrow at the forward edge, a back
// arrow at the back edge. A ring fills towards the next automatic step, the
// button pops when it fires, and taps on it step the view.
#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <functional>
#include <optional>

#include "ui/animation.h"
#include "ui/pointer_event.h"
#include "ui/view.h"

// The state of one cue.
struct WriteAlongCueData {
  bool wrap = false;  // a next-line cue, else an arrow along the line
  bool back = false;  // points backwards
  double y = 0;       // vertical centre in the page view, px
  bool dark = false;  // the page under it is dark
  bool shown = false;
  int armMs = 0;  // length of the ring's fill; 0 shows no ring
  int seq = 0;    // a new value restarts the ring
  double level = 0;
  bool fired = false;

  struct Changes {
    std::optional<int> armMs{};
    std::optional<bool> fired{};
    std::optional<int> seq{};
    std::optional<bool> shown{};
  };
  WriteAlongCueData copyWith(const Changes& c) const;
  WriteAlongCueData hidden() const { return copyWith({.shown = false}); }
  bool operator==(const WriteAlongCueData&) const = default;
};

class WriteAlongCue : public ui::View {
 public:
  static constexpr double kSize = 72;
  static constexpr double kButton = 44;
  static constexpr qint64 kPopMs = 420;
  static constexpr double kMinTapLevel = 0.4;
  static constexpr double kTapSlop = 18;
  static constexpr qint64 kTouchHoldMs = 350;
  static constexpr qint64 kHoldMs = 700;

  struct Actions {
    // Whether a touch that went down at that monotonic time is a resting hand.
    std::function<bool(qint64 downMs)> isPalm;
    std::function<void()> onTap;
    std::function<void(const ui::PointerEvent& e)> onHover;
  };

  WriteAlongCue(double edgeInset, Actions actions, QWidget* parent = nullptr);

  // A changed state: it pops when it fires, the ring restarts on a new sequence. mirrored: drawn
  // mirrored, for a left-handed writer.
  void setData(const WriteAlongCueData& data, bool mirrored);
  const std::optional<WriteAlongCueData>& data() const { return data_; }
  // Whether a pointer landing now is taken.
  bool takesPointers() const;
  double opacityNow() const { return opacity_.value(); }
  bool popping() const { return pop_.isAnimating(); }
  double ringProgress() const { return ring_.value(); }
  // The pop's scale at a point 0..1 of its run.
  static double _popScale(double t);
  // The button's square in the view.
  QRectF buttonRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Press {
    QPointF at;
    qint64 downMs = 0;
    ui::PointerDevice device = ui::PointerDevice::Mouse;
  };
  void _onPointer(const ui::PointerEvent& e);
  void _onDown(const ui::PointerEvent& e);
  void _onUp(const ui::PointerEvent& e);
  void _onCancel(const ui::PointerEvent& e);
  void syncInput();

  double inset_;
  Actions actions_;
  std::optional<WriteAlongCueData> data_;
  bool mirrored_ = false;
  QHash<int, Press> pointers_;
  bool multiTouch_ = false;
  ui::AnimationController pop_{kPopMs};
  ui::AnimationController opacity_{220};
  ui::AnimationController ring_{0};
  ui::AnimationController glyph_{260};  // 1 shows the wrap glyph
  bool glyphWrap_ = false;
};

namespace write_along_cue {
// The glyph, stroked in a square of side s at the origin.
void paintGlyph(QPainter& p, double s, bool wrap, bool back, const QColor& color);
// The ring's arc of progress 0..1 inside the square.
void paintRing(QPainter& p, const QRectF& box, double progress, const QColor& color);
}  // namespace write_along_cue
