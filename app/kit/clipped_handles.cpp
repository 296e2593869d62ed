#include "kit/clipped_handles.h"

#include <QResizeEvent>
#include <QTextEdit>
#include <algorithm>

#include "ui/frame_scheduler.h"
#include "ui/scroll_view.h"

namespace edit_anchor {

std::optional<double> correctedPixels(double pixels, double d0, double m0, double d1,
                                      std::optional<double> anchor) {
  if (d1 >= d0 - 0.5 || !anchor) return std::nullopt;
  // Only ever forward: far enough that the item's bottom meets the new viewport's.
  const double target = std::max(std::min(*anchor - d1, m0 + (d0 - d1)), pixels);
  if (target <= pixels + 0.5) return std::nullopt;
  return target;
}

}  // namespace edit_anchor

EditAnchorController::EditAnchorController(ui::ScrollView* view,
                                           std::function<std::optional<double>()> anchor)
    : QObject(view), view_(view), anchor_(std::move(anchor)) {
  view->installEventFilter(this);
}

bool EditAnchorController::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_ || event->type() != QEvent::Resize || !view_->content()) return false;
  const auto* resize = static_cast<QResizeEvent*>(event);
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

std::set<HandleType> hiddenFor(int base, int extent, QPointF start, QPointF end, double lineHeight,
                               std::optional<QRectF> region) {
  std::set<HandleType> hidden;
  if (base < 0 || extent < 0 || !region) return hidden;
  const QRectF inflated = region->adjusted(-1, -1, 1, 1);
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

QPointF handleAnchor(HandleType shown) {
  const QPointF base = shown == HandleType::Left    ? QPointF(kHandle, 0)
                       : shown == HandleType::Right ? QPointF(0, 0)
                                                    : QPointF(11, -4);
  return base + QPointF(kPadLeft, 0);
}

}  // namespace clipped_handles

ClippedHandles::ClippedHandles(QObject* parent) : QObject(parent) {}

void ClippedHandles::watch(QTextEdit* editor) {
  unwatch();
  editor_ = editor;
  if (!editor) return;
  for (QWidget* w = editor->parentWidget(); w; w = w->parentWidget()) {
    if (auto* view = dynamic_cast<ui::ScrollView*>(w)) {
      _watched.emplace_back(view);
      subscriptions_.push_back(view->changes().listen([this] { schedule(); }));
    }
  }
  connections_.push_back(connect(editor, &QTextEdit::cursorPositionChanged, this, [this] { schedule(); }));
  connections_.push_back(connect(editor, &QTextEdit::selectionChanged, this, [this] { schedule(); }));
  schedule();
}

void ClippedHandles::unwatch() {
  subscriptions_.clear();
  _watched.clear();
  for (auto& c : connections_) disconnect(c);
  connections_.clear();
  editor_.clear();
  hidden.set({});
}

void ClippedHandles::schedule() {
  if (_scheduled) return;
  _scheduled = true;
  ui::FrameScheduler::addPostFrameCallback([guard = QPointer<ClippedHandles>(this)](qint64) {
    if (!guard) return;
    guard->_scheduled = false;
    guard->update();
  });
  ui::FrameScheduler::scheduleFrame();
}

std::optional<QRectF> ClippedHandles::visibleRegion() const {
  std::optional<QRectF> region;
  for (const auto& view : _watched) {
    if (!view || !view->isVisible()) continue;
    const QRectF rect(view->mapToGlobal(QPointF(0, 0)), QSizeF(view->size()));
    region = region ? region->intersected(rect) : rect;
  }
  return region;
}

void ClippedHandles::update() {
  if (!editor_ || !editor_->isVisible()) return;
  const QTextCursor cursor = editor_->textCursor();
  QTextCursor startCursor(cursor), endCursor(cursor);
  startCursor.setPosition(cursor.selectionStart());
  endCursor.setPosition(cursor.selectionEnd());
  QWidget* viewport = editor_->viewport();
  const QRect startRect = editor_->cursorRect(startCursor);
  const QRect endRect = editor_->cursorRect(endCursor);
  // End points sit at the bottom of the line, as the toolkit reports them.
  const QPointF start = viewport->mapToGlobal(QPointF(startRect.left(), startRect.bottom() + 1));
  const QPointF end = viewport->mapToGlobal(QPointF(endRect.left(), endRect.bottom() + 1));
  const double lineHeight = startRect.height();
  auto set =
      clipped_handles::hiddenFor(cursor.anchor(), cursor.position(), start, end, lineHeight, visibleRegion());
  if (set != hidden.value()) hidden.set(std::move(set));
}
