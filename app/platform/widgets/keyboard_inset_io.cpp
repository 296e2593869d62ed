/*
 * Derives whether the on-screen keyboard is up from how much of the window it covers, and lets
 * views dismiss it or follow its settled height. install hooks window resizes and keyboard-area
 * changes to _syncUp, which reads metricsSource, passes the metrics to the settle tracker and sets
 * keyboardUp. A dismissal holds the flag down until the inset grows or reaches 0.
 * KeyboardInsetScope stands apart: it hands its child adjusted insets whenever the settled height
 * or the surroundings change.
 */
#include "platform/widgets/keyboard_inset_io.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <algorithm>

#include "base/service_resets.h"

namespace {

std::optional<WindowMetrics> windowMetrics() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  QWindow* window = QGuiApplication::focusWindow();
  // No window has the focus while another application is in front, so the first top-level one
  // stands in.
  if (!window && !QGuiApplication::topLevelWindows().isEmpty())
    window = QGuiApplication::topLevelWindows().first();
  if (!window) return std::nullopt;
  const double ratio = window->devicePixelRatio();
  WindowMetrics metrics;
  metrics.size = QSizeF(window->size()) * ratio;
  metrics.devicePixelRatio = ratio;
  // The part of the window below the top of the on-screen keyboard; the
  // desktop platforms report no keyboard rectangle, so this stays 0.
  const QRectF keyboard = QGuiApplication::inputMethod()->keyboardRectangle();
  if (!keyboard.isEmpty()) {
    // With a window 800 high, the keyboard's top at 500 and a ratio of 2, the inset is 600
    // physical pixels; max keeps it at 0 when the keyboard lies below the window.
    const double top = window->mapFromGlobal(keyboard.topLeft().toPoint()).y();
    metrics.bottomInset = std::max(0.0, window->height() - top) * ratio;
  }
  return metrics;
}

void hideInputPanel() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::inputMethod()->hide();
}

std::function<std::optional<WindowMetrics>()> metricsSource = windowMetrics;
std::function<void()> hideRequest = hideInputPanel;
std::function<void(QSizeF, double, double)> settleTracker;

// Runs the sync on every change of a window's size or of the keyboard area.
class KeyboardMetricsWatcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // isWindowType limits this to QWindow objects; returning false lets the event go on to its
    // receiver.
    if (event->type() == QEvent::Resize && watched->isWindowType()) KeyboardInset::_syncUp();
    return false;
  }
};

}  // namespace

Observable<bool> KeyboardInset::keyboardUp{false};
Observable<double> KeyboardInset::notifier{0.0};
bool KeyboardInset::_installed = false;
double KeyboardInset::_lastInset = 0;
bool KeyboardInset::_dismissed = false;

SoftKeyboard& KeyboardInset::softKeyboard() {
  static SoftKeyboard keyboard{keyboardUp, dismissSoftKeyboard};
  return keyboard;
}

void KeyboardInset::install() {
  _installed = true;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    static KeyboardMetricsWatcher* watcher = nullptr;
    // Made once, so a second install adds no second filter; the application owns it.
    if (!watcher) {
      watcher = new KeyboardMetricsWatcher;
      watcher->setParent(app);
      app->installEventFilter(watcher);
      QObject::connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, watcher,
                       [] { _syncUp(); });
    }
  }
  _syncUp();
}

bool KeyboardInset::dismissSoftKeyboard() {
  if (!keyboardUp.value()) return false;
  // Set before the panel is asked to hide, since a report while it still covers the window would
  // otherwise raise the flag again.
  _dismissed = true;
  keyboardUp.set(false);
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  }
  hideRequest();
  return true;
}

void KeyboardInset::setSettleTracker(std::function<void(QSizeF, double, double)> tracker) {
  settleTracker = std::move(tracker);
}

void KeyboardInset::_syncUp() {
  const std::optional<WindowMetrics> metrics = metricsSource();
  const double inset = metrics ? metrics->bottomInset : 0;
  _trackSettle(metrics);
  if (inset > _lastInset) _dismissed = false;  // the keyboard rose again
  _lastInset = inset;
  if (inset > 0) {
    keyboardUp.set(!_dismissed);
  } else {
    _dismissed = false;
    keyboardUp.set(false);
  }
}

void KeyboardInset::_trackSettle(const std::optional<WindowMetrics>& metrics) {
  // Written as a negated comparison so that a NaN ratio is refused too; the ratio is a divisor
  // below.
  if (!metrics || !(metrics->devicePixelRatio > 0) || !settleTracker) return;
  const double ratio = metrics->devicePixelRatio;
  settleTracker(metrics->size / ratio, metrics->bottomInset / ratio, metrics->bottomPadding / ratio);
}

void KeyboardInset::_setMetricsSource(std::function<std::optional<WindowMetrics>()> source) {
  // An empty function restores the real source, so metricsSource can be called without a test.
  metricsSource = source ? std::move(source) : windowMetrics;
}

void KeyboardInset::_setHideRequest(std::function<void()> hide) {
  hideRequest = hide ? std::move(hide) : hideInputPanel;
}

void KeyboardInset::resetForTests() {
  keyboardUp.set(false);
  _installed = false;
  _lastInset = 0;
  _dismissed = false;
  metricsSource = windowMetrics;
  hideRequest = hideInputPanel;
  settleTracker = nullptr;
}

KeyboardInsetScope::KeyboardInsetScope(Observable<double>& settled, MediaInsets surroundings, Child child)
    : settled_(settled), surroundings_(surroundings), child_(std::move(child)) {
  subscription_ = settled_.listen([this](const double&) { build(); });
  build();
}

void KeyboardInsetScope::setSurroundings(const MediaInsets& surroundings) {
  surroundings_ = surroundings;
  build();
}

MediaInsets KeyboardInsetScope::adjusted(const MediaInsets& surroundings, double settled) {
  MediaInsets out = surroundings;
  out.bottomViewInset = settled;
  // The keyboard covers the bottom safe area first: a view padding of 34 leaves 24 with a settled
  // height of 10, and 0 with 300.
  out.bottomPadding = std::max(0.0, surroundings.bottomViewPadding - settled);
  return out;
}

void KeyboardInsetScope::build() { child_(adjusted(surroundings_, settled_.value())); }

namespace {
[[maybe_unused]] const bool joinedKeyboardInsetResets =
    ServiceResets::join("KeyboardInset", &KeyboardInset::resetForTests);
}  // namespace
