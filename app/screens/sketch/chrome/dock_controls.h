#pragma once
// The small controls the sketchpad's docks and their panels are made of: the
// square button with its selected, active and disabled looks, the labelled
// value slider, the two-way eraser-mode choice, the rounded group around a run
// of controls, the scrolling rail with its end fades and rim thumb, the panel
// caption and the painted ink-to-shape glyph. Each takes a `vertical` flag: a
// dock at a side edge lays its controls out as a column, one at the top or
// bottom as a row, and a vertical slider grows upward.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <functional>
#include <optional>

#include "base/clock.h"
#include "ui/animation.h"
#include "ui/controls.h"
#include "ui/pressable.h"
#include "ui/theme.h"
#include "ui/view.h"

namespace dock {

inline constexpr int kButton = 34;
inline constexpr double kFadeLength = 18;
inline constexpr qint64 kRimHoldMs = 2600;

enum class ButtonLook { Disabled, Selected, Active, Normal };
// Selected wins over active; a disabled button shows neither.
ButtonLook buttonLook(bool selected, bool active, bool enabled);
QColor buttonIconColor(const ui::ColorRoles& colors, ButtonLook look);

// The fill of a selected chip: the surface lifted towards white and tinted faintly with the accent.
QColor chipFill(const ui::ColorRoles& colors, bool dark);

// Where a slider's value sits, 0..1; 0 when the range is empty.
double sliderFraction(double value, double min, double max);
// The value under a pointer at `along` (x, or y from the top when vertical) of a track `length` long;
// none when the track has no length. A vertical slider grows upward.
std::optional<double> sliderValueAt(double along, double length, bool vertical, double min, double max);
// The knob's centre along the track: it stops 9 short of each end.
double sliderKnobAt(double length, double fraction);

// Whether content lies before the start and after the end of a rail's viewport.
struct RailEnds {
  bool back = false;
  bool forward = false;
};
RailEnds railEnds(double position, double minExtent, double maxExtent);

// The rim thumb of a scrollable `boxLength` long along the axis, starting at `origin` in the rim's
// coordinates: its start and length; none when it does not scroll or is too short for a track.
struct RimThumb {
  double start;
  double length;
};
std::optional<RimThumb> rimThumb(double origin, double boxLength, double viewport, double minExtent,
                                 double maxExtent, double position);

// The caption line of a panel, in capitals.
void paintPanelTitle(QPainter& p, const QWidget* w, const QRectF& box, const QString& text,
                     const ui::ColorRoles& colors);
// The squiggle, triangle and sparkle of the ink-to-shape toggle, in a box of any size.
void paintInkToShapeGlyph(QPainter& p, const QRectF& box, const QColor& color);

}  // namespace dock

// A 34 x 34 button of a dock. Its icon is painted in the colour of its state. A plain button (a colour
// dot, a swatch, a size preset) paints only its icon, which shows the state itself.
class DockButton : public ui::Button {
 public:
  using Icon = std::function<void(QPainter& p, const QRectF& box, const QColor& color, const DockButton& b)>;
  DockButton(QString tooltip, Icon icon, QWidget* parent = nullptr);
  // An icon-font glyph.
  static Icon glyph(char16_t codePoint, double pixels = 19);

  void setTooltip(const QString& tooltip);
  void setSelected(bool selected);
  void setActive(bool active);
  void setButtonEnabled(bool enabled);
  void setIcon(Icon icon);
  void setPlain(bool plain) { plain_ = plain; }
  void setCellSize(QSize size) { size_ = size; }
  // Adds a long press (a 500 ms hold of the mouse or a finger).
  void setOnLongPress(std::function<void()> onLongPress);
  bool hasLongPress() const { return bool(onLongPress_); }
  bool isSelected() const { return selected_; }
  bool isActive() const { return active_; }
  dock::ButtonLook state() const { return dock::buttonLook(selected_, active_, isEnabled()); }
  QSize sizeHint() const override { return size_; }

 protected:
  // Selected: a raised chip with a hairline; active: a primary tint; plain: the icon alone.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  Icon icon_;
  bool selected_ = false;
  bool active_ = false;
  bool plain_ = false;
  QSize size_{dock::kButton, dock::kButton};
  std::function<void()> onLongPress_;
};

// A labelled slider. It shows the value it is given and reports moves and the end of a drag or click;
// callers clamp and round.
class DockSlider : public ui::View {
 public:
  struct Params {
    QString label;
    double value = 0;
    double min = 0;
    double max = 1;
    bool vertical = false;
    std::function<QString(double)> format;
    std::function<void(double)> onChanged;
    std::function<void()> onChangeEnd;
  };
  explicit DockSlider(Params params, QWidget* parent = nullptr);
  void setValue(double value);
  const Params& params() const { return params_; }
  // The 30 px track box in this view's coordinates.
  QRectF trackBox() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void report(QPointF local);
  Params params_;
};

// The two-way eraser-mode choice: "Stroke" and "Pixel". A click on either option reports its key, also
// when it is already selected.
class DockSegmented : public ui::View {
 public:
  DockSegmented(bool vertical, QString selected, std::function<void(const QString&)> onSelect,
                QWidget* parent = nullptr);
  const QString& selected() const { return selected_; }
  QRectF optionBox(int index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;

 private:
  bool vertical_;
  QString selected_;
  QList<ui::Pressable*> hits_;
};

// A rounded group around a run of dock controls, as a row or a column. The side named by `base` (the side
// the instruments stand on) gets no inner space, and the group clips to its shape there.
class DockGroup : public ui::View {
 public:
  enum class Base { None, Left, Right, Down };
  DockGroup(bool vertical, Base base = Base::None, QWidget* parent = nullptr);
  void setItems(QList<QWidget*> items);
  const QList<QWidget*>& items() const { return items_; }
  QSize sizeHint() const override;
  // The room on the axis outside the group.
  static constexpr double kMargin = 2.5;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void layoutChildren() override;

 private:
  QMarginsF padding() const;
  bool vertical_;
  Base base_;
  QList<QWidget*> items_;
};

// A rail that scrolls one row or column of content along its axis with the wheel or a drag, fades its
// ends while content lies beyond them, and shows a thin thumb on its outer edge while it scrolls (for
// 2.6 s after the last move) and while the mouse is over it.
class DockScroll : public ui::View {
 public:
  DockScroll(bool vertical, QWidget* content, QWidget* parent = nullptr);
  QWidget* content() const { return content_; }
  double offset() const { return offset_; }
  double maxOffset() const;
  void setOffset(double offset);
  // Bounds the rail's length along its axis; the rest scrolls.
  void setMaxLength(std::optional<double> length);
  dock::RailEnds ends() const { return ends_; }
  bool rimShown() const;
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void scrolled();
  bool vertical_;
  QWidget* content_;
  double offset_ = 0;
  std::optional<double> maxLength_;
  dock::RailEnds ends_;
  bool scrolling_ = false;
  bool hovered_ = false;
  Timer hideTimer_;
  // The fade overlay is a child so that it paints over the content.
  QWidget* fades_ = nullptr;
};
