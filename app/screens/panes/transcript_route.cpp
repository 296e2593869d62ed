/*
 * Keeps at most one transcript window on record in a shared slot and ties it to the player it was
 * opened for. Opening removes the active window, records the new route, pushes it and waits for
 * its result. The slot does not own the route, so the route's destructor clears it. While shown,
 * the route places the page from the anchor's current position, and the frame around the window
 * handles focus and Escape.
 */
#include "screens/panes/transcript_route.h"

#include <QtGui/QKeyEvent>

#include "base/service_resets.h"
#include "screens/panes/transcript_window.h"
#include "ui/curves.h"
#include "ui/navigator.h"

namespace {

// Initialised for its side effect of joining the reset list; nothing reads the value.
[[maybe_unused]] const bool joinedTranscriptWindowResets =
    ServiceResets::join("transcript_window", &transcript_window::resetForTests);

// Returns a reference so that callers can assign the slot as well as read it; null means no window
// is recorded.
TranscriptRoute*& slot() {
  static TranscriptRoute* open = nullptr;
  return open;
}

// Takes the keyboard at once; Escape closes the window when it may.
class TranscriptFrame : public ui::View {
 public:
  explicit TranscriptFrame(TranscriptWindow* window) : window_(window) {
    window_->setParent(this);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    View::showEvent(event);
    setFocus(Qt::OtherFocusReason);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() != Qt::Key_Escape) return View::keyPressEvent(event);
    // Accepted before anything closes, so the key does not travel on to parent widgets even when
    // escape() used it up.
    event->accept();
    // The search or the selection closes first; then the window.
    if (window_->escape()) return;
    if (ui::Navigator* navigator = ui::Navigator::maybeOf(this)) navigator->maybePop();
  }
  void layoutChildren() override { window_->setGeometry(rect()); }

 private:
  TranscriptWindow* window_;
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

TranscriptRoute::~TranscriptRoute() {
  // By the time an old route is destroyed the slot may already hold its successor, which must
  // stay.
  if (slot() == this) slot() = nullptr;
}

// Needs 240 px of height above the anchor after two 12 px margins. In an area of 1000 by 800 at
// the origin, an anchor with top 600 and right edge 500 gives 440 by 560 at x 60, y 28, ending 12
// px above it. With top 200 just 176 px remain, so the window is centred.
QRect TranscriptRoute::place(const QRect& area, std::optional<QRect> anchor) {
  const int width = std::min(kMaxWidth, area.width() - 24);
  if (anchor && anchor->top() - area.top() - 24 >= 240) {
    const int height = std::min(kMaxHeight, anchor->top() - area.top() - 24);
    const int right = std::clamp(anchor->right(), area.left() + 12 + width, area.right() - 12);
    return QRect(right - width, anchor->top() - 12 - height, width, height);
  }
  const int height = std::min(kMaxHeight, area.height() - 24);
  return QRect(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

void TranscriptRoute::applyTransition(QWidget* page, const QRect& area, double value, double) {
  std::optional<QRect> anchor;
  // The anchor pointer turns null when its widget is destroyed; the window then falls back to the
  // middle.
  if (anchor_ && navigator())
    anchor = QRect(anchor_->mapTo(navigator(), QPoint(0, 0)), anchor_->size()).translated(area.topLeft());
  const QRect at = place(area, anchor);
  // Slides up into place: 16 px low at value 0, exactly placed at 1.
  page->setGeometry(at.translated(0, int(std::lround(16 * (1 - ui::curves::easeOutCubic(value))))));
}

namespace transcript_window {

QCoro::Task<std::optional<QString>> showTranscriptWindow(QWidget* context, SketchRecording recording,
                                                         Transcript transcript, QWidget* anchor,
                                                         QString docId, AudioPlayerController* controller) {
  // Runs before the navigator is looked up, so the old window goes even when no new one can open.
  if (TranscriptRoute* open = slot(); open && open->isActive()) open->navigator()->remove(*open);
  slot() = nullptr;
  ui::Navigator* navigator = context ? ui::Navigator::maybeOf(context) : nullptr;
  if (!navigator) co_return std::nullopt;
  auto route = std::make_unique<TranscriptRoute>(windowBuilder(recording, transcript, docId, controller),
                                                 anchor, controller);
  // Recorded before the push, because the move leaves `route` empty.
  slot() = route.get();
  const ui::RouteFuture closing = navigator->push(std::move(route));
  const QVariant result = co_await closing;
  // An empty result text counts as none, like closing without a result.
  if (!result.isValid() || result.toString().isEmpty()) co_return std::nullopt;
  co_return result.toString();
}

void closeTranscriptFor(AudioPlayerController* controller) {
  TranscriptRoute* open = slot();
  if (!controller || !open || open->controller() != controller) return;
  // Cleared before the removal, so openWindow() no longer reports a route that is on its way out.
  slot() = nullptr;
  if (open->isActive()) open->navigator()->remove(*open);
}

TranscriptRoute* openWindow() { return slot(); }

// Forgets the route without closing it.
void resetForTests() { slot() = nullptr; }

}  // namespace transcript_window
