/*
 * Opens one floating transcript window over a navigator and keeps it between the document header
 * and the player bar. showTranscriptWindow pushes a route whose page is a frame around the window,
 * then waits for its result. The frame's drag areas and its timer look that route up through the
 * navigator and call moveBy, resizeBy or measure, and the transcript_frame functions fit the
 * rectangle to the current bounds. The open route and the last chosen placement sit in function
 * statics that outlive a window; resetForTests clears both.
 */
#include "screens/panes/players/transcript_route.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <cmath>

#include "ai/transcription_jobs.h"
#include "audio/sketch_recordings.h"
#include "base/clock.h"
#include "base/service_resets.h"
#include "base/uncaught.h"
#include "screens/panes/doc_chrome.h"
#include "screens/panes/players/transcript_window.h"
#include "ui/curves.h"
#include "ui/drag_gestures.h"
#include "ui/navigator.h"
#include "ui/pointer_router.h"
#include "ui/theme.h"
#include "ui/toast.h"

namespace {

[[maybe_unused]] const bool joinedTranscriptWindowResets =
    ServiceResets::join("transcript_window", &transcript_window::resetForTests);

// Borrowed pointer: the navigator receives ownership when the route is pushed. Returned by
// reference so that callers can reassign it; the route's destructor clears it, so it does not
// dangle.
TranscriptRoute*& slot() {
  static TranscriptRoute* open = nullptr;
  return open;
}

// One of the frame's two drag areas: the handle at the top moves the window, the grip in the
// bottom-right corner resizes it.
class FrameDragArea : public ui::View {
 public:
  FrameDragArea(bool grip, QWidget* parent) : View(parent), grip_(grip) {
    setCursor(grip ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    setAccessibleName(grip ? QStringLiteral("Resize") : QStringLiteral("Move"));
    auto* pan = (new ui::GestureDetector(this))->add(std::make_unique<ui::PanGestureRecognizer>());
    pan->onUpdate = [this](const ui::DragUpdateDetails& d) {
      // Looked up on each update, not stored; the cast gives null outside a transcript route, and
      // the drag is then ignored.
      auto* route = dynamic_cast<TranscriptRoute*>(ui::Navigator::routeOf(this));
      if (!route) return;
      if (grip_)
        route->resizeBy(d.delta);
      else
        route->moveBy(d.delta);
    };
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = theme.colors.onSurface;
    if (!grip_) {
      ink.setAlphaF(0.28f);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      // A 40 × 4 pill, centred across; 5 px down also centres it in the 14 px high strip that the
      // frame gives the handle.
      p.drawRoundedRect(QRectF((width() - 40) / 2.0, 5, 40, 4), 2, 2);
      return;
    }
    ink.setAlphaF(0.35f);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    // The arrow's 15 px box is centred in the grip. Within it the shaft runs from (3, 3) to (12,
    // 12), and two 6 px arms go back from the tip to (6, 12) and (12, 6).
    const QRectF box((width() - 15) / 2.0, (height() - 15) / 2.0, 15, 15);
    p.drawLine(box.topLeft() + QPointF(3, 3), box.bottomRight() - QPointF(3, 3));
    p.drawLine(box.bottomRight() - QPointF(3, 3), box.bottomRight() - QPointF(9, 3));
    p.drawLine(box.bottomRight() - QPointF(3, 3), box.bottomRight() - QPointF(3, 9));
  }

 private:
  bool grip_;
};

// Takes the keyboard at once; Escape closes the search or the selection, else the window
// when it may. Polls where its anchor is.
class TranscriptFrame : public ui::View {
 public:
  // The window arrives without a parent; setParent makes the frame its owner. The timer starts
  // here, so the anchor is checked every 300 ms for as long as the frame lives.
  explicit TranscriptFrame(TranscriptWindow* window) : window_(window), measuring_([this] { measure(); }) {
    window_->setParent(this);
    handle_ = new FrameDragArea(false, this);
    grip_ = new FrameDragArea(true, this);
    setFocusPolicy(Qt::StrongFocus);
    measuring_.startPeriodic(transcript_frame::kMeasureMs);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    View::showEvent(event);
    setFocus(Qt::OtherFocusReason);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Escape) return View::keyPressEvent(event);
    // Accepted before anything closes, so Escape does not travel on to a parent widget as well.
    event->accept();
    // The search or the selection closes first; then the window.
    if (window_->escape()) return;
    if (ui::Navigator* navigator = ui::Navigator::maybeOf(this)) navigator->maybePop();
  }
  // The window fills the whole frame, so handle and grip lie on top of it and must be raised to be
  // seen and to get the mouse. On a narrow area both are hidden, because placement ignores a
  // chosen rectangle there.
  void layoutChildren() override {
    window_->setGeometry(rect());
    auto* route = dynamic_cast<TranscriptRoute*>(ui::Navigator::routeOf(this));
    const bool movable = route && route->movable();
    handle_->setVisible(movable);
    grip_->setVisible(movable);
    handle_->setGeometry((width() - 120) / 2, 0, 120, 14);
    grip_->setGeometry(width() - 26, height() - 26, 26, 26);
    handle_->raise();
    grip_->raise();
  }

 private:
  void measure() {
    if (auto* route = dynamic_cast<TranscriptRoute*>(ui::Navigator::routeOf(this))) route->measure();
  }

  TranscriptWindow* window_;
  FrameDragArea* handle_ = nullptr;
  FrameDragArea* grip_ = nullptr;
  Timer measuring_;
};

// Built outside the coroutine (GCC 12 and lambdas that copy a coroutine's parameters).
std::function<QWidget*()> windowBuilder(const SketchRecording& recording, const Transcript& transcript,
                                        const QString& docId, AudioPlayerController* controller) {
  return [recording, transcript, docId, controller]() -> QWidget* {
    return new TranscriptFrame(new TranscriptWindow(recording, transcript, docId, controller));
  };
}

}  // namespace

TranscriptRoute::TranscriptRoute(std::function<QWidget*()> builder, QWidget* anchor,
                                 AudioPlayerController* controller)
    : PopupRoute(std::move(builder), Qt::transparent, false), anchor_(anchor), controller_(controller) {}

// Clears the slot only when it still names this route: a replaced route may be destroyed after its
// successor was stored.
TranscriptRoute::~TranscriptRoute() {
  if (slot() == this) slot() = nullptr;
}

// Uses the anchor position last stored by measure or applyTransition, not a fresh one. The members
// that call it check for a navigator first.
QRectF TranscriptRoute::currentBounds() const {
  const QSizeF area = navigator() ? QSizeF(navigator()->size()) : QSizeF();
  return transcript_frame::bounds(area, doc_header::docHeaderExtent(navigator()), anchorTop_);
}

// None when the anchor was deleted (the QPointer is null then) or is hidden; bounds then falls
// back to kBottomClear. mapTo requires the navigator to be an ancestor of the anchor.
std::optional<double> TranscriptRoute::anchorTop() const {
  if (!anchor_ || !navigator() || !anchor_->isVisible()) return std::nullopt;
  return anchor_->mapTo(navigator(), QPoint(0, 0)).y();
}

bool TranscriptRoute::movable() const {
  return navigator() && !transcript_frame::narrow(QSizeF(navigator()->size()));
}

// This window's own rectangle wins over the one left by an earlier window. The clamped result is
// not written back to rect_, so a window squeezed by smaller bounds returns to its chosen place
// when they grow again.
QRectF TranscriptRoute::placement() const {
  if (!navigator()) return {};
  const std::optional<QRectF> chosen = rect_ ? rect_ : transcript_frame::lastPlacement();
  return transcript_frame::placement(QSizeF(navigator()->size()), currentBounds(), chosen);
}

// Stores the clamped rectangle, so the next drag step starts from where the window really stands,
// and shares it with windows opened later.
void TranscriptRoute::choose(QRectF rect) {
  rect_ = transcript_frame::clamp(rect, currentBounds());
  transcript_frame::lastPlacement() = rect_;
  if (page()) page()->setGeometry(rect_->toRect());
}

void TranscriptRoute::moveBy(QPointF delta) {
  if (movable()) choose(placement().translated(delta));
}

void TranscriptRoute::resizeBy(QPointF delta) {
  if (!movable()) return;
  const QRectF at = placement();
  // The top-left corner stays put while the new size fits. Growing past the right or bottom bound
  // makes clamp shift the window left or up instead.
  choose(QRectF(at.topLeft(), at.size() + QSizeF(delta.x(), delta.y())));
}

void TranscriptRoute::measure() {
  const std::optional<double> top = anchorTop();
  // The first test also covers an anchor absent both times. An anchor that appears or vanishes
  // skips the tolerance and counts as a change.
  if (top == anchorTop_ || (top && anchorTop_ && std::abs(*top - *anchorTop_) <= 0.5)) return;
  anchorTop_ = top;
  if (page()) page()->setGeometry(placement().toRect());
}

void TranscriptRoute::applyTransition(QWidget* page, const QRect& area, double value, double) {
  // Refreshed first because placement reads it through currentBounds.
  anchorTop_ = anchorTop();
  const QRectF at = placement().translated(area.topLeft());
  // Slides up into place: 16 px too low at value 0, exactly at its placement at 1.
  page->setGeometry(at.translated(0, 16 * (1 - ui::curves::easeOutCubic(value))).toRect());
}

namespace transcript_frame {

QRectF bounds(QSizeF area, double headerExtent, std::optional<double> anchorTop) {
  const double top = headerExtent + kMargin;
  double bottom = anchorTop ? *anchorTop - kMargin : area.height() - kBottomClear;
  // Keeps the height at 200 or more even when the anchor sits high. With a header of 50, top is
  // 58; an anchor at 700 gives bottom 692, while one at 100 would give 92 and is raised to 258.
  bottom = std::max(bottom, top + 200);
  return QRectF(kMargin, top, std::max(0.0, area.width() - 2 * kMargin), bottom - top);
}

QRectF clamp(QRectF rect, QRectF bounds) {
  // The minimum is itself capped by the bounds, since std::clamp needs its low limit not above its
  // high one. Size comes before position for the same reason: once w and h fit, right - w and
  // bottom - h can't fall before left and top.
  const double w = std::clamp(rect.width(), std::min(kMinWidth, bounds.width()), bounds.width());
  const double h = std::clamp(rect.height(), std::min(kMinHeight, bounds.height()), bounds.height());
  const double left = std::clamp(rect.left(), bounds.left(), bounds.right() - w);
  const double top = std::clamp(rect.top(), bounds.top(), bounds.bottom() - h);
  return QRectF(left, top, w, h);
}

bool narrow(QSizeF area) { return area.width() < kNarrowBelow; }

QRectF placement(QSizeF area, QRectF bounds, std::optional<QRectF> chosen) {
  if (narrow(area)) return bounds;
  if (chosen) return clamp(*chosen, bounds);
  // For an area of 1000 × 800 with bounds from x 8 to 992 and 678 high, this gives 680 × 678 with
  // its left edge at 160.
  const double w = std::min(kDefaultWidth, area.width() - 16);
  const double h = std::min(kDefaultHeight, bounds.height());
  return clamp(QRectF(bounds.center().x() - w / 2, bounds.center().y() - h / 2, w, h), bounds);
}

std::optional<QRectF>& lastPlacement() {
  static std::optional<QRectF> last;
  return last;
}

}  // namespace transcript_frame

namespace transcript_window {

// Takes its arguments by value because a coroutine's reference parameters could be gone once it
// resumes. Any open window is removed first, even when no navigator is found for the new one.
QCoro::Task<std::optional<QString>> showTranscriptWindow(QWidget* context, SketchRecording recording,
                                                         Transcript transcript, QWidget* anchor,
                                                         QString docId, AudioPlayerController* controller) {
  if (TranscriptRoute* open = slot(); open && open->isActive()) open->navigator()->remove(*open);
  slot() = nullptr;
  ui::Navigator* navigator = context ? ui::Navigator::maybeOf(context) : nullptr;
  if (!navigator) co_return std::nullopt;
  auto route = std::make_unique<TranscriptRoute>(windowBuilder(recording, transcript, docId, controller),
                                                 anchor, controller);
  // Must be read before the move into push, which empties the unique_ptr.
  slot() = route.get();
  const ui::RouteFuture closing = navigator->push(std::move(route));
  // Suspends here until the route closes; an invalid or empty result then counts as none.
  const QVariant result = co_await closing;
  if (!result.isValid() || result.toString().isEmpty()) co_return std::nullopt;
  co_return result.toString();
}

void transcribeFrom(QWidget* anchor, const SketchRecording& recording, const QString& docId,
                    AudioPlayerController* controller) {
  // The job's callbacks can run after the player is gone, so they hold guarded pointers. With a
  // dead anchor, openTranscript passes null as context and showTranscriptWindow returns none.
  const QPointer<QWidget> self(anchor);
  const QPointer<ui::ToastMessenger> messenger(ui::ToastMessenger::maybeOf(anchor));
  transcription_jobs::JobView view;
  view.shown = [self] { return !self.isNull(); };
  // Notices of a job reach the messenger it started with while that is still there.
  view.say = [messenger](const transcription_jobs::Notice& notice) {
    if (!messenger) return;
    ui::Toast t;
    t.content = ui::ToastContent::plain(notice.text);
    t.durationMs = notice.durationMs;
    t.persist = false;
    if (!notice.action.isEmpty()) t.action = ui::ToastAction{notice.action, notice.onAction};
    messenger->showToast(std::move(t));
  };
  view.openTranscript = [self, recording, docId, controller](Transcript transcript) {
    return showTranscriptWindow(self, recording, std::move(transcript), self, docId, controller);
  };
  uncaught::launch(transcription_jobs::transcribeRecording(view, recording, docId));
}

void closeTranscriptFor(AudioPlayerController* controller) {
  TranscriptRoute* open = slot();
  // A null controller is turned away first, as it would otherwise match a window opened without
  // one.
  if (!controller || !open || open->controller() != controller) return;
  slot() = nullptr;
  if (open->isActive()) open->navigator()->remove(*open);
}

TranscriptRoute* openWindow() { return slot(); }

void resetForTests() {
  slot() = nullptr;
  transcript_frame::lastPlacement().reset();
}

}  // namespace transcript_window
