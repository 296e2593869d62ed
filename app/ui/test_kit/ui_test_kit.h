// Helpers for driving views: a window of a given size on the offscreen
// platform, pointers, keys and wheels that enter through the window as the
// platform's own input does, frames and time moved on a manual clock, and PNG
// captures of what the window shows.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "base/clock.h"
#include "ui/pointer_event.h"

class QPointingDevice;
class QWindow;

namespace ui::test_kit {

// Installs a manual clock and clears the process-wide UI state (frames,
// pointer routes, arenas) for its lifetime.
class UiEnvironment {
 public:
  UiEnvironment();
  ~UiEnvironment();
  UiEnvironment(const UiEnvironment&) = delete;
  UiEnvironment& operator=(const UiEnvironment&) = delete;

  ManualClock& clock() { return clock_; }
  // Moves time forward in frame-sized steps, running frames and posted events.
  void pump(qint64 ms);
  // Runs frames until none is scheduled, at most `maxMs` of time.
  void settle(qint64 maxMs = 5000);

 private:
  ManualClock clock_;
};

class TestWindow {
 public:
  // A top-level window of `size`, shown; `content` (optional) fills it.
  explicit TestWindow(QSize size, QWidget* content = nullptr);
  ~TestWindow();

  QWidget* widget() const { return window_.get(); }
  QWindow* handle() const;

  // A pointer of one device kind. Positions are in window coordinates.
  class Pointer {
   public:
    void down(QPointF at, Qt::MouseButton button = Qt::LeftButton);
    void moveTo(QPointF at);
    void moveBy(QPointF delta) { moveTo(at_ + delta); }
    void up();
    void cancel();
    void hover(QPointF at);  // mouse and stylus only
    QPointF position() const { return at_; }
    // A pen pressed with another button than the left one holds that barrel button down.
    Qt::MouseButtons barrel() const {
      return button_ == Qt::LeftButton ? Qt::NoButton : Qt::MouseButtons(button_);
    }

   private:
    friend class TestWindow;
    Pointer(TestWindow* window, PointerDevice device, int finger)
        : window_(window), device_(device), finger_(finger) {}
    TestWindow* window_;
    PointerDevice device_;
    int finger_;
    QPointF at_;
    Qt::MouseButton button_ = Qt::LeftButton;
    bool isDown_ = false;
  };

  Pointer mouse();
  Pointer finger(int id);
  Pointer stylus();
  Pointer eraser();

  // A tap (down and up at one place) with the mouse.
  void click(QPointF at, Qt::MouseButton button = Qt::LeftButton);
  // A finger drag in `steps` moves, one frame of time apart (16 ms).
  void drag(Pointer& pointer, QPointF from, QPointF to, int steps, UiEnvironment* env = nullptr);
  void wheel(QPointF at, QPoint angleDelta, QPoint pixelDelta = {});
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void type(const QString& text);

  QImage grab() const;
  bool savePng(const QString& path) const;

 private:
  friend class Pointer;
  void touch(int finger, QPointF at, int state);
  void tablet(PointerDevice device, int type, QPointF at, Qt::MouseButtons barrel = Qt::NoButton);

  std::unique_ptr<QWidget> window_;
  std::map<int, QPointF> touching_;  // finger -> position
  QPointingDevice* touchDevice_ = nullptr;
  std::unique_ptr<QPointingDevice> stylusDevice_;
  std::unique_ptr<QPointingDevice> eraserDevice_;
  bool penDown_ = false;
};

// A colour as eight hex digits of ARGB, for pixel comparisons that read well
// when they fail.
std::string hex(const QColor& colour);

// `length` letters with no line-break opportunity among them, and `length` characters of ordinary
// words: the two texts of a long line that lays out alike or not.
QString unbrokenText(int length);
QString wordsText(int length);

// The widgets below root of the C++ type T. The views carry no meta-object of their own, so
// findChildren<T*> would hand out every widget as a T.
template <typename T>
QList<T*> childrenOfType(const QWidget* root) {
  QList<T*> found;
  for (QWidget* widget : root->findChildren<QWidget*>())
    if (auto* typed = dynamic_cast<T*>(widget)) found.push_back(typed);
  return found;
}

// The last visible widget below root of the C++ type T whose accessible name or tooltip is name: the
// newest, so a dialog's button goes before a bar's of the same name.
template <typename T>
T* lastNamed(const QWidget* root, const QString& name) {
  T* found = nullptr;
  for (T* widget : childrenOfType<T>(root))
    if (widget->isVisible() && (widget->accessibleName() == name || widget->toolTip() == name))
      found = widget;
  return found;
}

}  // namespace ui::test_kit
