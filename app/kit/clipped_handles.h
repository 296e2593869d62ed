// Two helpers for editing inside scrolling pages: a scroll position that keeps
// the edited item's bottom in view when the viewport shrinks (the on-screen
// keyboard rising), and the selection-handle rules that hide handles scrolled
// out of view, mirror those that would leave the screen and give each a 48 px
// touch box. Qt's editors draw no handles of their own: SelectionHandleControls
// draws them on the window after a finger or pen placed the selection.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/observable.h"

class QColor;
class QPainter;
class SelectionHandleControls;
namespace ui {
class ScrollView;
struct PointerEvent;
}  // namespace ui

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
// The 22 px handle of `shown` in `box`: a disc with the corner that points at the text squared.
void paintHandle(QPainter& painter, const QRectF& box, HandleType shown, const QColor& colour);

}  // namespace clipped_handles

// Watches a text editor's selection, its own viewport and every enclosing
// scroll view, and keeps `hidden` to the handles whose point is out of the
// visible region.
class ClippedHandles : public QObject {
 public:
  explicit ClippedHandles(QObject* parent = nullptr);
  ~ClippedHandles() override;
  Observable<std::set<HandleType>> hidden;

  // Where the editor shows a cursor, in its viewport; the editor's own cursorRect unless given (a layout
  // whose blocks Qt cannot read places its own carets).
  using CaretRect = std::function<QRect(const QTextEdit* editor, const QTextCursor& cursor)>;
  void watch(QTextEdit* editor, CaretRect caretRect = {});
  void unwatch();
  void update();
  QTextEdit* editor() const { return editor_; }

  // The selection's end points in global coordinates, at the bottom of their lines.
  struct EndPoints {
    int base = -1, extent = -1;
    QPointF start, end;
    double lineHeight = 0;
  };
  std::optional<EndPoints> endPoints() const;
  // Whether the left or right handle is drawn mirrored to stay on the window.
  bool flip(HandleType type) const;
  // The handles drawn for the watched editor, made on first use.
  SelectionHandleControls& controls();

 private:
  void schedule();
  std::optional<QRectF> visibleRegion() const;

  QPointer<QTextEdit> editor_;
  CaretRect caretRect_;
  std::vector<QPointer<ui::ScrollView>> _watched;
  std::vector<Subscription> subscriptions_;
  std::vector<QMetaObject::Connection> connections_;
  bool _scheduled = false;
  SelectionHandleControls* controls_ = nullptr;  // a child
};

// The selection handles of the watched editor, each a 48 px touch box on top
// of the window placed on its end point of the selection: none while
// `hidden` holds it, mirrored by ClippedHandles::flip. Dragging one moves its
// end of the selection (or the caret).
class SelectionHandleControls : public QObject {
 public:
  explicit SelectionHandleControls(ClippedHandles* clip);
  ~SelectionHandleControls() override;

  // Shows the handles of the selection until dismiss(), as after a finger placed it.
  void show();
  void dismiss();
  bool isShown() const { return shown_; }
  // Puts the handles where the selection's ends are now; ClippedHandles does so after each update.
  void place();
  // The drawn handle of the type; none while it is not drawn.
  QWidget* handle(HandleType type) const;
  // Whether a drawn handle's touch box holds the global point.
  bool contains(QPointF global) const;

 private:
  struct Drawn;
  Drawn* drawnFor(HandleType type, bool make);
  void drop(HandleType type);
  void dragged(HandleType type, const ui::PointerEvent& event);

  ClippedHandles* clip_;
  bool shown_ = false;
  std::vector<std::unique_ptr<Drawn>> drawn_;
  Subscription hiddenSub_;
};
