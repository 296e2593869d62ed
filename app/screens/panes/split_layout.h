#pragma once
// The geometry of the split shell: where the two panes, the divider line and
// its grip lie for an axis and a first-slot extent, how the divider rests,
// squeezes and dims, the keyboard strip, and what a release of the divider
// does. Plain functions of numbers, so that the shell view only applies them.
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <optional>

namespace split_layout {

// Horizontal: the panes stand side by side; vertical: one above the other.
enum class Axis { horizontal, vertical };

inline constexpr double kDivider = 7;      // thickness of the divider line
inline constexpr double kGrip = 28;        // the band over the line that takes the pointer
inline constexpr double kMinSecond = 52;   // smallest rest extent of the second slot
inline constexpr double kMinFirst = 52;    // of the first, before a vertical split's top padding
inline constexpr double kCloseZone = 32;   // a slot released below this closes
inline constexpr double kPeek = 64;        // the keyboard strip's default extent
inline constexpr double kPeekMin = 24;     // the keyboard strip's smallest extent
inline constexpr double kCaretRoom = 140;  // what the caret pane keeps at least under the keyboard
inline constexpr double kSqueeze = 0.15;   // share of the travel below which a slot is laid out larger

// The other axis when one is given; with none, vertical on a window at least as tall as wide.
Axis resolveSplitAxis(std::optional<Axis> axis, QSizeF size);

struct PaneRects {
  QRectF first, line, second, grip;
};
// The slots for a first-slot extent: the line of 7 after the first slot, the
// second slot after the line and the 28-px grip band centred on the line.
PaneRects paneLayout(Axis axis, double first, QSizeF shell, double inset);

// A rest extent of the first slot: clamped to m1..d-52, or d/2 when those cross.
double restClamp(double extent, double travel, double minFirst);

// The black veil over a slot of extent x with rest minimum m during a free drag.
double dimOpacity(double extent, double minimum);

// The strip the pane without the caret keeps while the keyboard is up.
double peekExtent(double peek, double axisExtent);

// What releasing the divider does.
struct Release {
  enum Kind { closeFirst, closeSecond, settle };
  Kind kind = settle;
  double target = 0.5;  // the ratio to settle to (0 or 1 before a close)
};
Release release(double travel, double ratio, double minFirst);

// Everything one build of a split lays out.
struct Inputs {
  Axis axis = Axis::horizontal;
  QSizeF shell;
  double inset = 0;       // bottom view inset (the keyboard)
  double topPadding = 0;  // the window's top safe area
  double ratio = 0.5;
  bool dragging = false;  // a free drag of the divider
  bool swapped = false;
  double peek = kPeek;
  int caretPane = 0;
  double deploy = 1;  // the deploy animation's value
};

struct Frame {
  double axisExtent = 0;  // E
  double travel = 0;      // d
  double minFirst = kMinFirst;
  double rest = 0;          // r
  bool keyboard = false;    // K
  bool caretFirst = false;  // the caret pane sits in the first slot
  double peek = kPeek;      // p
  double first = 0;         // f as shown (after the deploy)
  double firstLaidOut = 0;  // the first pane's layout extent (never a sliver)
  double secondLaidOut = 0;
  double dimFirst = 0, dimSecond = 0;
  PaneRects rects;
};
Frame frame(const Inputs& in);

}  // namespace split_layout
