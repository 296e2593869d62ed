/*
 * Drives widgets in a test by sending Qt input events to a real window while time moves only when
 * the test says so. The environment installs a manual clock and clears the scheduler, router and
 * arena at both ends of its life, so it belongs before the views that use them. A window hands out
 * pointers that remember their last place and button. Which fingers are down, and whether a pen
 * is, the window itself keeps, so its pointers share that state.
 */
#include "ui/test_kit/ui_test_kit.h"

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "base/service_resets.h"
#include "ui/frame_scheduler.h"
#include "ui/gesture_arena.h"
#include "ui/pointer_router.h"

namespace ui::test_kit {
namespace {

QPointingDevice* touchScreen() {
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}

std::unique_ptr<QPointingDevice> penDevice(bool eraser) {
  return std::make_unique<QPointingDevice>(
      eraser ? QStringLiteral("test eraser") : QStringLiteral("test stylus"), eraser ? 9002 : 9001,
      QInputDevice::DeviceType::Stylus,
      eraser ? QPointingDevice::PointerType::Eraser : QPointingDevice::PointerType::Pen,
      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
          QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
      1, 2);
}

void resetUiState() {
  FrameScheduler::reset();
  PointerRouter::reset();
  GestureArena::reset();
}

// Qt drops a mouse move to the point where it holds the cursor to be, and the point stays from one test to
// the next: a test whose first hover goes where an earlier test left the mouse would see no move at all.
// Each test starts with the cursor away from every window and no button of the synthetic mouse held.
void parkMouse() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  // QTest keeps the held buttons in a global; a test that ended between press and release would
  // otherwise leave its button down for the next one.
  QTestPrivate::qtestMouseButtons = Qt::NoButton;
  const QPointF away(-10'000, -10'000);
  qt_handleMouseEvent(nullptr, away, away, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier,
                      ++QTest::lastMouseTimestamp);
}

// Initialising this constant is what registers parkMouse, before main runs; the value itself is
// not read.
[[maybe_unused]] const bool joinedTestMouseResets = ServiceResets::join("TestMouse", &parkMouse);

}  // namespace

UiEnvironment::UiEnvironment() {
  Clock::install(&clock_);
  resetUiState();
}

UiEnvironment::~UiEnvironment() {
  // Cleared while the manual clock is still installed, so nothing in the reset runs against
  // another clock.
  resetUiState();
  Clock::install(nullptr);
}

// Events already posted run before time moves, so pump(0) still delivers them. The last step is
// cut to what is left: with a 16 ms frame, pump(40) advances by 16, 16 and 8.
void UiEnvironment::pump(qint64 ms) {
  const qint64 step = FrameScheduler::frameIntervalMs();
  QCoreApplication::processEvents();
  while (ms > 0) {
    const qint64 d = std::min(step, ms);
    clock_.advance(d);
    QCoreApplication::processEvents();
    ms -= d;
  }
}

void UiEnvironment::settle(qint64 maxMs) {
  const qint64 step = FrameScheduler::frameIntervalMs();
  QCoreApplication::processEvents();
  // The limit is tested before each frame: with 16 ms frames and maxMs 40, a view that keeps
  // animating gets three pumps, 48 ms in all.
  for (qint64 spent = 0; FrameScheduler::hasScheduledFrame() && spent < maxMs; spent += step) pump(step);
}

TestWindow::TestWindow(QSize size, QWidget* content) : window_(std::make_unique<QWidget>()) {
  PointerRouter::install();
  window_->setAttribute(Qt::WA_DontShowOnScreen, false);
  window_->resize(size);
  if (content) {
    content->setParent(window_.get());
    content->setGeometry(QRect(QPoint(), size));
    content->show();
  }
  window_->show();
  QCoreApplication::processEvents();
  if (!window_->windowHandle()->isExposed()) (void)QTest::qWaitForWindowExposed(window_.get());
  touchDevice_ = touchScreen();
}

// Defined here because the header only forward-declares QPointingDevice, and destroying the
// unique_ptrs to it needs the full type.
TestWindow::~TestWindow() = default;

QWindow* TestWindow::handle() const { return window_->windowHandle(); }

TestWindow::Pointer TestWindow::mouse() { return Pointer(this, PointerDevice::Mouse, 0); }
TestWindow::Pointer TestWindow::finger(int id) { return Pointer(this, PointerDevice::Touch, id); }
TestWindow::Pointer TestWindow::stylus() { return Pointer(this, PointerDevice::Stylus, 0); }
TestWindow::Pointer TestWindow::eraser() { return Pointer(this, PointerDevice::Eraser, 0); }

void TestWindow::Pointer::down(QPointF at, Qt::MouseButton button) {
  at_ = at;
  // Stored before the event goes out, as barrel() reads it for the pen and up() later releases the
  // same button.
  button_ = button;
  isDown_ = true;
  switch (device_) {
    case PointerDevice::Mouse:
    case PointerDevice::Trackpad:
      QTest::mousePress(window_->handle(), button, Qt::NoModifier, at.toPoint());
      break;
    case PointerDevice::Touch:
      window_->touch(finger_, at, int(QEventPoint::Pressed));
      break;
    case PointerDevice::Stylus:
    case PointerDevice::Eraser:
      window_->tablet(device_, int(QEvent::TabletPress), at, barrel());
      break;
  }
}

void TestWindow::Pointer::moveTo(QPointF at) {
  at_ = at;
  switch (device_) {
    case PointerDevice::Mouse:
    case PointerDevice::Trackpad:
      QTest::mouseMove(window_->handle(), at.toPoint());
      break;
    case PointerDevice::Touch:
      window_->touch(finger_, at, int(QEventPoint::Updated));
      break;
    case PointerDevice::Stylus:
    case PointerDevice::Eraser:
      window_->tablet(device_, int(QEvent::TabletMove), at, barrel());
      break;
  }
}

void TestWindow::Pointer::hover(QPointF at) {
  isDown_ = false;
  // Whether a pen move carries pressure is decided by the window's penDown_, not here, so a stylus
  // hovers only before its down() or after its up().
  moveTo(at);
}

void TestWindow::Pointer::up() {
  isDown_ = false;
  switch (device_) {
    case PointerDevice::Mouse:
    case PointerDevice::Trackpad:
      QTest::mouseRelease(window_->handle(), button_, Qt::NoModifier, at_.toPoint());
      break;
    case PointerDevice::Touch:
      window_->touch(finger_, at_, int(QEventPoint::Released));
      break;
    case PointerDevice::Stylus:
    case PointerDevice::Eraser:
      window_->tablet(device_, int(QEvent::TabletRelease), at_);
      break;
  }
}

void TestWindow::Pointer::cancel() {
  isDown_ = false;
  if (device_ != PointerDevice::Touch) return up();
  QTouchEvent cancel(QEvent::TouchCancel, window_->touchDevice_);
  QCoreApplication::sendEvent(window_->handle(), &cancel);
  // A touch cancel ends the whole sequence, not one finger, so every finger of this window is
  // forgotten.
  window_->touching_.clear();
}

void TestWindow::touch(int finger, QPointF at, int state) {
  auto sequence = QTest::touchEvent(handle(), touchDevice_);
  // A touch event lists all the fingers that are down, so with fingers 0 and 1 held, moving 1
  // sends 0 along as stationary.
  for (const auto& [id, position] : touching_)
    if (id != finger) sequence.stationary(id);
  const QPoint p = at.toPoint();
  switch (QEventPoint::State(state)) {
    case QEventPoint::Pressed:
      sequence.press(finger, p, handle());
      touching_[finger] = at;
      break;
    case QEventPoint::Updated:
      sequence.move(finger, p, handle());
      touching_[finger] = at;
      break;
    default:
      sequence.release(finger, p, handle());
      touching_.erase(finger);
      break;
  }
  sequence.commit();
}

void TestWindow::tablet(PointerDevice device, int type, QPointF at, Qt::MouseButtons barrel) {
  auto& pen = device == PointerDevice::Eraser ? eraserDevice_ : stylusDevice_;
  if (!pen) pen = penDevice(device == PointerDevice::Eraser);
  // penDown_ changes before it is read: the press already carries pressure 0.6 and the release
  // carries 0.
  if (type == int(QEvent::TabletPress)) penDown_ = true;
  if (type == int(QEvent::TabletRelease)) penDown_ = false;
  const bool pressing = penDown_;
  // This is the button that changed, and a move changes none. The buttons held go in the last
  // argument, where a right-button press reads as left and right together.
  const Qt::MouseButton button = type == int(QEvent::TabletMove) ? Qt::NoButton : Qt::LeftButton;
  QTabletEvent event(QEvent::Type(type), pen.get(), at, handle()->mapToGlobal(at), pressing ? 0.6 : 0.0, 10,
                     -5, 0, 0, 0, Qt::NoModifier, button, pressing ? Qt::LeftButton | barrel : Qt::NoButton);
  QCoreApplication::sendEvent(handle(), &event);
}

void TestWindow::click(QPointF at, Qt::MouseButton button) {
  QTest::mouseClick(handle(), button, Qt::NoModifier, at.toPoint());
}

void TestWindow::drag(Pointer& pointer, QPointF from, QPointF to, int steps, UiEnvironment* env) {
  pointer.down(from);
  for (int i = 1; i <= steps; ++i) {
    if (env) env->clock().advance(16);
    // Each place is worked out from the start, so rounding errors do not add up: from x 0 to 100
    // in 4 steps goes 25, 50, 75, 100.
    pointer.moveTo(from + (to - from) * (double(i) / steps));
  }
  pointer.up();
}

void TestWindow::wheel(QPointF at, QPoint angleDelta, QPoint pixelDelta) {
  QWheelEvent event(at, handle()->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(handle(), &event);
}

void TestWindow::key(int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(handle(), Qt::Key(key), modifiers);
}

void TestWindow::type(const QString& text) {
  for (QChar c : text) QTest::keyClick(handle(), c.toLatin1());
}

QImage TestWindow::grab() const {
  QCoreApplication::processEvents();
  return window_->grab().toImage();
}

bool TestWindow::savePng(const QString& path) const { return grab().save(path, "PNG"); }

std::string hex(const QColor& colour) {
  // Padded with zeros to eight digits, so the alpha always shows: opaque red gives ffff0000,
  // transparent black 00000000.
  return QStringLiteral("%1").arg(colour.rgba(), 8, 16, QLatin1Char('0')).toStdString();
}

QString unbrokenText(int length) {
  QString text(length, u'a');
  for (int k = 0; k < length; ++k) text[k] = QChar(u'a' + k % 26);
  return text;
}

QString wordsText(int length) {
  QString text;
  // Whole phrases of 27 characters are appended, so the text may run up to 26 too long before it
  // is cut; the spare room holds that.
  text.reserve(length + 32);
  while (text.size() < length) text += QStringLiteral("lorem ipsum dolor sit amet ");
  text.truncate(length);
  return text;
}

}  // namespace ui::test_kit
