/*
 * Scrolls an edited item back into view when its viewport shrinks, and decides which selection
 * handles of a text editor are drawn, where, and how a drag on one changes the selection. Changes
 * of cursor, selection or scroll position end in a coalesced update() after the frame, which reads
 * the end points, recomputes `hidden` and has the drawn handles placed again. A drag only sets the
 * editor's cursor; the handle then follows through that same path. The free functions hold the
 * geometry and keep no state, while ClippedHandles owns the watching and SelectionHandleControls
 * the widgets on the window.
 */
#include "kit/clipped_handles.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

#include "ui/frame_scheduler.h"
#include "ui/pointer_router.h"
#include "ui/scroll_view.h"
#include "ui/theme.h"

namespace edit_anchor {

std::optional<double> correctedPixels(double pixels, double d0, double m0, double d1,
                                      std::optional<double> anchor) {
  // Growth, and shrinking by half a pixel or less, counts as no change.
  if (d1 >= d0 - 0.5 || !anchor) return std::nullopt;
  // Only ever forward: far enough that the item's bottom meets the new viewport's.
  const double target = std::max(std::min(*anchor - d1, m0 + (d0 - d1)), pixels);
  // With pixels 100, a viewport going from 600 to 300, an old maximum of 400 and the anchor at
  // 500, the target is min(500 - 300, 400 + 300) = 200, which puts the item's bottom on the
  // viewport's lower edge.
  if (target <= pixels + 0.5) return std::nullopt;
  return target;
}

}  // namespace edit_anchor

EditAnchorController::EditAnchorController(ui::ScrollView* view,
                                           std::function<std::optional<double>()> anchor)
    : QObject(view), view_(view), anchor_(std::move(anchor)) {
  view->installEventFilter(this);
}

// Returns false on every path, so the view still handles its own resize.
bool EditAnchorController::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_ || event->type() != QEvent::Resize || !view_->content()) return false;
  const auto* resize = static_cast<QResizeEvent*>(event);
  // A first resize has no valid old size, hence no earlier viewport to compare with.
  if (!resize->oldSize().isValid()) return false;
  const double d0 = resize->oldSize().height();
  const double d1 = resize->size().height();
  const double extent = view_->content()->height();
  const double m0 = std::max(0.0, extent - d0);
  if (const auto target =
          edit_anchor::correctedPixels(view_->pixels(), d0, m0, d1, anchor_ ? anchor_() : std::nullopt))
    view_->jumpTo(*target);
  return false;
}

namespace clipped_handles {

// An unset position or an unknown region hides nothing. For a caret both points coincide, so the
// start alone decides.
std::set<HandleType> hiddenFor(int base, int extent, QPointF start, QPointF end, double lineHeight,
                               std::optional<QRectF> region) {
  std::set<HandleType> hidden;
  if (base < 0 || extent < 0 || !region) return hidden;
  const QRectF inflated = region->adjusted(-1, -1, 1, 1);
  // The points lie at the bottom of their line, so the test is made half a line higher: with lines
  // of 20 px and a region ending at y 95, a point at y 100 is tested at 90 and its handle stays.
  const double lift = lineHeight / 2;
  const bool startIn = inflated.contains(start - QPointF(0, lift));
  const bool endIn = inflated.contains(end - QPointF(0, lift));
  if (base != extent) {
    if (!startIn) hidden.insert(HandleType::Left);
    if (!endIn) hidden.insert(HandleType::Right);
  } else if (!startIn) {
    hidden.insert(HandleType::Collapsed);
  }
  return hidden;
}

// A left handle extends 22 px to the left of its point and a right one 22 px to the right, with at
// least 8 px kept free at the edge. Without insets on a width of 400, the left one flips below x
// 30 and the right one above x 370.
bool flips(HandleType type, double x, double screenWidth, double insetLeft, double insetRight) {
  if (type == HandleType::Left) return x - kHandle < std::max(insetLeft, 8.0);
  if (type == HandleType::Right) return x + kHandle > screenWidth - std::max(insetRight, 8.0);
  return false;
}

HandleType shownType(HandleType type, bool flipped) {
  if (!flipped || type == HandleType::Collapsed) return type;
  return type == HandleType::Left ? HandleType::Right : HandleType::Left;
}

QSizeF handleSize() { return {kHandle + kPadLeft + kPadRight, kHandle + kPadBottom}; }

// The spot inside the touch box that is laid on the selection's end point: (35, 0) for Left, (13,
// 0) for Right and (24, -4) for Collapsed, whose box therefore starts 4 px below the point. It
// must agree with the offset at which HandleGrabArea paints.
QPointF handleAnchor(HandleType shown) {
  const QPointF base = shown == HandleType::Left    ? QPointF(kHandle, 0)
                       : shown == HandleType::Right ? QPointF(0, 0)
                                                    : QPointF(11, -4);
  return base + QPointF(kPadLeft, 0);
}

void paintHandle(QPainter& painter, const QRectF& box, HandleType shown, const QColor& colour) {
  // The right handle's shape; the left one is it turned a quarter, the caret's an eighth.
  const double turn = shown == HandleType::Right ? 0 : shown == HandleType::Left ? 90 : 45;
  const double r = box.width() / 2;
  QPainterPath shape;
  // The square covers a quarter of the disc; the default odd-even rule would leave that overlap
  // empty.
  shape.setFillRule(Qt::WindingFill);
  shape.addEllipse(QPointF(0, 0), r, r);
  // The squared corner is at the top left. Turned clockwise by 90 degrees it points to the top
  // right, by 45 straight up.
  shape.addRect(-r, -r, r, r);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.center());
  painter.rotate(turn);
  painter.fillPath(shape.simplified(), colour);
  painter.restore();
}

}  // namespace clipped_handles

ClippedHandles::ClippedHandles(QObject* parent) : QObject(parent) {}

// Left to QObject, the child would be deleted only in the base destructor, after `hidden` is
// already destroyed.
ClippedHandles::~ClippedHandles() {
  // The controls go first: their handles listen to `hidden`.
  delete controls_;
  controls_ = nullptr;
}

SelectionHandleControls& ClippedHandles::controls() {
  if (!controls_) controls_ = new SelectionHandleControls(this);
  return *controls_;
}

// Replaces any earlier watch; a null editor just ends it. The enclosing scroll views are collected
// once, here, so an editor moved to another parent has to be watched again. Handles shown before
// are dismissed and need a new show().
void ClippedHandles::watch(QTextEdit* editor, CaretRect caretRect) {
  unwatch();
  editor_ = editor;
  caretRect_ = caretRect ? std::move(caretRect) : [](const QTextEdit* field, const QTextCursor& cursor) {
    return field->cursorRect(cursor);
  };
  if (!editor) return;
  for (QWidget* w = editor->parentWidget(); w; w = w->parentWidget()) {
    if (auto* view = dynamic_cast<ui::ScrollView*>(w)) {
      _watched.emplace_back(view);
      subscriptions_.push_back(view->changes().listen([this] { schedule(); }));
    }
  }
  connections_.push_back(connect(editor, &QTextEdit::cursorPositionChanged, this, [this] { schedule(); }));
  connections_.push_back(connect(editor, &QTextEdit::selectionChanged, this, [this] { schedule(); }));
  connections_.push_back(
      connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { schedule(); }));
  schedule();
}

void ClippedHandles::unwatch() {
  subscriptions_.clear();
  _watched.clear();
  for (auto& c : connections_) disconnect(c);
  connections_.clear();
  // Cleared before `hidden` is emptied: the listener runs place(), which without an editor removes
  // the handles instead of drawing them all for the old one.
  editor_.clear();
  hidden.set({});
  if (controls_) controls_->dismiss();
}

// Any number of changes before the callback runs lead to one update(). The callback can outlive
// this object, hence the guarded pointer.
void ClippedHandles::schedule() {
  if (_scheduled) return;
  _scheduled = true;
  ui::FrameScheduler::addPostFrameCallback([guard = QPointer<ClippedHandles>(this)](qint64) {
    if (!guard) return;
    // Reset before update(), so that a change made during it can schedule another.
    guard->_scheduled = false;
    guard->update();
  });
  ui::FrameScheduler::scheduleFrame();
}

// The editor's own viewport, then every enclosing scroll view.
std::optional<QRectF> ClippedHandles::visibleRegion() const {
  std::optional<QRectF> region;
  if (editor_) {
    const QWidget* viewport = editor_->viewport();
    region = QRectF(viewport->mapToGlobal(QPointF(0, 0)), QSizeF(viewport->size()));
  }
  for (const auto& view : _watched) {
    if (!view || !view->isVisible()) continue;
    const QRectF rect(view->mapToGlobal(QPointF(0, 0)), QSizeF(view->size()));
    region = region ? region->intersected(rect) : rect;
  }
  return region;
}

std::optional<ClippedHandles::EndPoints> ClippedHandles::endPoints() const {
  if (!editor_ || !editor_->isVisible()) return std::nullopt;
  const QTextCursor cursor = editor_->textCursor();
  QTextCursor startCursor(cursor), endCursor(cursor);
  // Start and end follow the text order, while base and extent keep the direction: selecting from
  // 9 back to 4 gives base 9 and extent 4, with `start` at 4.
  startCursor.setPosition(cursor.selectionStart());
  endCursor.setPosition(cursor.selectionEnd());
  QWidget* viewport = editor_->viewport();
  const QRect startRect = caretRect_(editor_, startCursor);
  const QRect endRect = caretRect_(editor_, endCursor);
  // End points sit at the bottom of the line, as the toolkit reports them.
  EndPoints points;
  points.base = cursor.anchor();
  points.extent = cursor.position();
  // QRect::bottom() is top + height - 1, so a caret at y 40 that is 20 high needs the added 1 to
  // reach 60.
  points.start = viewport->mapToGlobal(QPointF(startRect.left(), startRect.bottom() + 1));
  points.end = viewport->mapToGlobal(QPointF(endRect.left(), endRect.bottom() + 1));
  points.lineHeight = startRect.height();
  return points;
}

bool ClippedHandles::flip(HandleType type) const {
  const std::optional<EndPoints> points = endPoints();
  if (type == HandleType::Collapsed || !points || points->base == points->extent) return false;
  const QWidget* window = editor_->window();
  // The handles are children of the window, so its width stands for the screen's in the flip rule.
  const double x = window->mapFromGlobal(type == HandleType::Left ? points->start : points->end).x();
  return clipped_handles::flips(type, x, window->width(), 0, 0);
}

void ClippedHandles::update() {
  const std::optional<EndPoints> points = endPoints();
  if (!points) return;
  auto set = clipped_handles::hiddenFor(points->base, points->extent, points->start, points->end,
                                        points->lineHeight, visibleRegion());
  if (set != hidden.value()) hidden.set(std::move(set));
  // Needed even when the set is unchanged, because scrolling moves the end points of handles that
  // stay visible.
  if (controls_) controls_->place();
}

// --- drawn handles ---

namespace {

// A handle's 48 px touch box, which takes every press inside it.
class HandleGrabArea : public QWidget {
 public:
  explicit HandleGrabArea(QWidget* parent = nullptr) : QWidget(parent) {
    resize(clipped_handles::handleSize().toSize());
  }
  void setLook(HandleType shown, const QColor& colour) {
    if (shown == shown_ && colour == colour_) return;
    shown_ = shown;
    colour_ = colour;
    update();
  }
  HandleType shown() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    using namespace clipped_handles;
    clipped_handles::paintHandle(p, QRectF(kPadLeft, 0, kHandle, kHandle), shown_, colour_);
  }

 private:
  HandleType shown_ = HandleType::Collapsed;
  QColor colour_;
};

}  // namespace

// A handle lies on the window, above its other children, and goes with it.
struct SelectionHandleControls::Drawn {
  HandleType type;
  // The window owns the widget and may delete it first, which leaves this pointer null.
  QPointer<HandleGrabArea> area;
  QPointF grab;  // from the pointer to the handle's end point while it is dragged
  ~Drawn() {
    if (!area) return;
    area->hide();
    area->deleteLater();  // may be the handle whose press is being handled
  }
};

SelectionHandleControls::SelectionHandleControls(ClippedHandles* clip) : QObject(clip), clip_(clip) {
  hiddenSub_ = clip->hidden.listen([this](const std::set<HandleType>&) { place(); });
}

// Defined here because destroying `drawn_` needs the complete Drawn type, which the header only
// declares.
SelectionHandleControls::~SelectionHandleControls() = default;

void SelectionHandleControls::show() {
  shown_ = true;
  place();
}

void SelectionHandleControls::dismiss() {
  shown_ = false;
  drawn_.clear();
}

QWidget* SelectionHandleControls::handle(HandleType type) const {
  for (const auto& d : drawn_)
    if (d->type == type) return d->area;
  return nullptr;
}

bool SelectionHandleControls::contains(QPointF global) const {
  for (const auto& d : drawn_)
    if (d->area && d->area->isVisible() && d->area->rect().contains(d->area->mapFromGlobal(global).toPoint()))
      return true;
  return false;
}

// With `make`, the editor must be set, since its window becomes the parent. The press handler
// captures the type rather than the Drawn, which may have been dropped by the time an event
// arrives.
SelectionHandleControls::Drawn* SelectionHandleControls::drawnFor(HandleType type, bool make) {
  for (const auto& d : drawn_)
    if (d->type == type) return d.get();
  if (!make) return nullptr;
  auto drawn = std::make_unique<Drawn>();
  drawn->type = type;
  auto* area = new HandleGrabArea(clip_->editor()->window());
  drawn->area = area;
  auto* detector = new ui::GestureDetector(area);
  detector->onPointer = [this, type](const ui::PointerEvent& e) { dragged(type, e); };
  area->show();
  drawn_.push_back(std::move(drawn));
  return drawn_.back().get();
}

void SelectionHandleControls::drop(HandleType type) {
  std::erase_if(drawn_, [type](const auto& d) { return d->type == type; });
}

void SelectionHandleControls::place() {
  QTextEdit* editor = clip_->editor();
  const std::optional<ClippedHandles::EndPoints> points = clip_->endPoints();
  if (!shown_ || !editor || !points || points->base < 0 || points->extent < 0) return drawn_.clear();
  const bool caret = points->base == points->extent;
  const QColor colour = ui::Theme::of(editor).colors.primary;
  QWidget* window = editor->window();
  for (HandleType type : {HandleType::Left, HandleType::Right, HandleType::Collapsed}) {
    // A caret wants only the Collapsed handle and a range only Left and Right, each unless it is
    // hidden.
    const bool wanted = (type == HandleType::Collapsed) == caret && !clip_->hidden.value().contains(type);
    if (!wanted) {
      drop(type);
      continue;
    }
    const HandleType shown = clipped_handles::shownType(type, clip_->flip(type));
    // `type` chooses the end of the selection and `shown` only the shape and anchor. A Left handle
    // at x 20 is drawn as Right, so its box starts at 20 - 13 = 7 and its disc covers 20 to 42.
    const QPointF at = window->mapFromGlobal(type == HandleType::Right ? points->end : points->start);
    Drawn* drawn = drawnFor(type, true);
    drawn->area->setLook(shown, colour);
    drawn->area->move((at - clipped_handles::handleAnchor(shown)).toPoint());
    drawn->area->raise();
  }
}

void SelectionHandleControls::dragged(HandleType type, const ui::PointerEvent& e) {
  Drawn* drawn = drawnFor(type, false);
  QTextEdit* editor = clip_->editor();
  const std::optional<ClippedHandles::EndPoints> points = clip_->endPoints();
  if (!drawn || !editor || !points) return;
  const QPointF end = type == HandleType::Right ? points->end : points->start;
  // Keeps the handle from jumping to the pointer: an end at (100, 60) pressed at (110, 75) gives a
  // grab of (-10, -15), so a move to (140, 75) means the end point (130, 60).
  if (e.phase == ui::PointerPhase::Down) drawn->grab = end - e.globalPosition;
  if (e.phase != ui::PointerPhase::Move) return;
  // The text under the handle's end point, half a line up: inside the line it stands under.
  const QPointF target = e.globalPosition + drawn->grab - QPointF(0, points->lineHeight / 2);
  const int at = editor->cursorForPosition(editor->viewport()->mapFromGlobal(target).toPoint()).position();
  QTextCursor cursor = editor->textCursor();
  const int start = cursor.selectionStart(), stop = cursor.selectionEnd();
  if (type == HandleType::Collapsed) {
    cursor.setPosition(at);
  } else if (type == HandleType::Left) {
    // An end never passes the other: at least one character stays selected.
    cursor.setPosition(stop);
    // The opposite end becomes the anchor, so the dragged end is the cursor's position. With 4 to
    // 9 selected, dragging Left to 12 stops at 8, and dragging Right to 2 stops at 5.
    cursor.setPosition(std::min(at, stop - 1), QTextCursor::KeepAnchor);
  } else {
    cursor.setPosition(start);
    cursor.setPosition(std::max(at, start + 1), QTextCursor::KeepAnchor);
  }
  const QTextCursor before = editor->textCursor();
  // Moves within one character leave the cursor alone and cause no needless selection change.
  if (cursor.position() != before.position() || cursor.anchor() != before.anchor())
    editor->setTextCursor(cursor);
}
