#include "screens/panes/scroll_away.h"

#include <QtCore/QLineF>
#include <algorithm>

#include "base/clock.h"
#include "ui/pointer_router.h"

QHash<int, QPointF> Hands::_downAt;
QHash<int, qint64> Hands::_lastMs;
QSet<int> Hands::_dragging;
Subscription Hands::_hooked;

Notifier& Hands::changes() {
  static Notifier notifier;
  return notifier;
}

bool Hands::live(int pointer) { return Clock::nowMs() - _lastMs.value(pointer, 0) < kLiveMs; }

void Hands::forget(int pointer) {
  _downAt.remove(pointer);
  _lastMs.remove(pointer);
  _dragging.remove(pointer);
}

void Hands::down(int pointer, QPointF at, bool) {
  for (int stale : _downAt.keys())
    if (!live(stale)) forget(stale);
  _downAt.insert(pointer, at);
  _lastMs.insert(pointer, Clock::nowMs());
  changes().notify();
}

void Hands::move(int pointer, QPointF at, bool mouse) {
  const auto start = _downAt.constFind(pointer);
  if (start == _downAt.cend()) return;
  _lastMs.insert(pointer, Clock::nowMs());
  if (QLineF(*start, at).length() > (mouse ? kMouseSlop : kTouchSlop)) _dragging.insert(pointer);
}

void Hands::up(int pointer) {
  forget(pointer);
  changes().notify();
}

bool Hands::down() {
  for (auto it = _downAt.cbegin(); it != _downAt.cend(); ++it)
    if (live(it.key())) return true;
  return false;
}

bool Hands::dragging() {
  for (int pointer : _dragging)
    if (live(pointer)) return true;
  return false;
}

bool Hands::isDown(int pointer) { return _downAt.contains(pointer) && live(pointer); }

void Hands::hook() {
  if (_hooked.active()) return;
  _hooked = ui::PointerRouter::addGlobalRoute([](const ui::PointerEvent& event) {
    const bool mouse = event.device == ui::PointerDevice::Mouse;
    switch (event.phase) {
      case ui::PointerPhase::Down:
        down(event.pointer, event.globalPosition, mouse);
        break;
      case ui::PointerPhase::Move:
        move(event.pointer, event.globalPosition, mouse);
        break;
      case ui::PointerPhase::Up:
      case ui::PointerPhase::Cancel:
        up(event.pointer);
        break;
      default:
        break;
    }
  });
}

void Hands::resetForTests() {
  _downAt.clear();
  _lastMs.clear();
  _dragging.clear();
  _hooked = {};
}

namespace scroll_away {

bool isPage(QSizeF scrolled, QSizeF region) {
  if (scrolled.isEmpty() || region.isEmpty()) return false;
  return 4 * scrolled.width() * scrolled.height() >= region.width() * region.height();
}

bool judge(const Scene& scene) {
  if (scene.editing || !scene.page || !scene.byHand) return false;
  if (scene.shownAtRest && !scene.titleCutOff) return false;
  return true;
}

double capsuleWidth(double area, double row, double fade, double needed, bool editing) {
  if (editing) return area;
  return std::min(area + (row - area) * (1 - fade), needed);
}

double titleWidth(double row, double capsule, bool editing) {
  return std::max((editing ? capsule : row) - 16, 0.0);
}

bool titleCut(double needed, double capsule, bool editing) { return !editing && needed > capsule + 1; }

double fadeEndStop(double width) {
  if (width <= 0) return 0;
  return std::clamp((width - 28) / width, 0.0, 1.0);
}

}  // namespace scroll_away
