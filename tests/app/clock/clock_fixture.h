#pragma once
// The clock picker's view tests: the settings store on a temporary folder, a
// manual clock, an offscreen window, and helpers that drive it through the
// window's real input path.
#include <QtCore/QTime>
#include <QtWidgets/QWidget>
#include <memory>
#include <numbers>
#include <optional>

#include "platform/kv_io.h"
#include "platform/prefs_io.h"
#include "service_test.h"
#include "ui/test_kit/ui_test_kit.h"

inline constexpr double kClockDegree = std::numbers::pi / 180;

inline QString hm(QTime t) { return t.toString(QStringLiteral("HH:mm")); }

// What a caller of the picker got.
using PickerOutcome = std::shared_ptr<TaskOutcome<std::optional<QTime>>>;

class ClockViewTest : public ServiceTest {
 protected:
  ClockViewTest() { EXPECT_TRUE(watch(KV::init())->succeeded()); }
  ~ClockViewTest() override { window.reset(); }

  // A window of `size` holding `content`, which fills it.
  void open(QWidget* content, QSize size) {
    window = std::make_unique<ui::test_kit::TestWindow>(size, content);
    turns();
  }
  // The event loop without moving time.
  void turns(int n = 5) {
    for (int i = 0; i < n; ++i) settleTurn();
  }
  // Time passes frame by frame.
  void pump(qint64 ms) {
    env.pump(ms);
    turns();
  }
  // A point of `widget` in window coordinates.
  QPointF at(const QWidget* widget, QPointF local) const { return widget->mapTo(window->widget(), local); }
  QPointF centre(const QWidget* widget) const { return at(widget, QRectF(widget->rect()).center()); }
  void click(const QWidget* widget) {
    ASSERT_TRUE(widget);
    window->click(centre(widget));
    turns();
  }
  // The shown widget of type T; a closed dialog lingers hidden until its deletion.
  template <typename T>
  T* shown() const {
    // dynamic_cast: the views have no meta-object of their own for findChildren to tell them apart.
    for (QWidget* child : window->widget()->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(child); found && found->isVisible()) return found;
    return nullptr;
  }
  void key(int key) {
    window->key(key);
    turns();
  }

  ui::test_kit::UiEnvironment env;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};
