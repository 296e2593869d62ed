// Two helpers for editing inside scrolling pages: a scroll position that keeps
// the edited item's bottom in view when the viewport shrinks (the on-screen
// keyboard rising), and the selection-handle rules that hide handles scrolled
// out of view, mirror those that would leave the screen and give each a 48 px
// touch box. Qt's desktop editors draw no handles; the rules are for views
// that do.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "base/observable.h"

class QTextEdit;
class QPlainTextEdit;
namespace ui {
class ScrollView;
}

namespace edit_anchor {

// Where a position scrolls when its viewport goes from `oldViewport` to
// `newViewport`; none when it stays. `anchor` is the content offset of the
// edited item's bottom edge, none while nothing is edited.
std::optional<double> correctedPixels(double pixels, double oldViewport, double oldMaxExtent,
                                      double newViewport, std::optional<double> anchor);

}  // namespace edit_anchor

// Keeps the edited item in view as the scroll view's viewport shrinks.
class EditAnchorController : public QObject {
 public:
  EditAnchorController(ui::ScrollView* view, std::function<std::optional<double>()> anchor);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<ui::ScrollView> view_;
  std::function<std::optional<double>()> anchor_;
};

enum class HandleType { Left, Right, Collapsed };

namespace clipped_handles {

inline constexpr double kHandle = 22;
inline constexpr double kPadLeft = 13, kPadRight = 13, kPadBottom = 26;

// The handles to hide for a selection (base, extent) whose end points (global,
// at the text's baseline) are `start` and `end`, with the visible `region`.
std::set<HandleType> hiddenFor(int base, int extent, QPointF start, QPointF end, double lineHeight,
                               std::optional<QRectF> region);
// Whether a left or right handle at global x is drawn mirrored to stay on a
// screen `screenWidth` wide.
bool flips(HandleType type, double x, double screenWidth, double insetLeft, double insetRight);
// The handle drawn for `type` once mirrored.
HandleType shownType(HandleType type, bool flipped);
// The touch box: the 22 px handle grown by its padding.
QSizeF handleSize();
QPointF handleAnchor(HandleType shown);

}  // namespace clipped_handles

// Watches a text editor's selection and every enclosing scroll view, and keeps
// `hidden` to the handles whose point is out of the visible region.
class ClippedHandles : public QObject {
 public:
  explicit ClippedHandles(QObject* parent = nullptr);
  Observable<std::set<HandleType>> hidden;

  void watch(QTextEdit* editor);
  void unwatch();
  void update();

 private:
  void schedule();
  std::optional<QRectF> visibleRegion() const;

  QPointer<QTextEdit> editor_;
  std::vector<QPointer<ui::ScrollView>> _watched;
  std::vector<Subscription> subscriptions_;
  std::vector<QMetaObject::Connection> connections_;
  bool _scheduled = false;
};
