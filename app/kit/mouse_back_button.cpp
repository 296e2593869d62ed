/*
 * Watches the mouse events that reach the application's windows and turns the back button into
 * back requests. Each event becomes a PointerDatum and goes through filter(), whose answer decides
 * whether the event passes, is replaced by a rewritten copy or is dropped. filter() remembers
 * between calls, per device, whether back is down and whether the current press began with back
 * alone. When back is released, the request is queued and later goes to a modal layer or the
 * outermost navigator.
 */
#include "kit/mouse_back_button.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QScopedValueRollback>
#include <QtGui/QMouseEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "base/service_resets.h"
#include "ui/navigator.h"
#include "ui/overlay.h"

bool MouseBackButton::_installed = false;
QSet<int> MouseBackButton::_held;
QSet<int> MouseBackButton::_hidden;

namespace {

using Change = PointerDatum::Change;

// Set while a rewritten report is delivered, so that it passes unfiltered.
bool delivering = false;

// An event that names no device counts as a mouse, so its back button is still filtered.
bool isMouse(const QMouseEvent& event) {
  const QPointingDevice* device = event.pointingDevice();
  if (!device) return true;
  return device->type() == QInputDevice::DeviceType::Mouse ||
         device->type() == QInputDevice::DeviceType::TouchPad;
}

// Qt reports a press or release of one button; the platform's pointer
// reports say down only for the first button and up only for the last.
PointerDatum datumOf(const QMouseEvent& event) {
  PointerDatum datum;
  datum.mouse = isMouse(event);
  datum.device = event.pointingDevice() ? int(event.pointingDevice()->systemId()) : 0;
  datum.buttons = int(event.buttons());
  datum.position = event.position();
  // On a press, buttons() already holds the new button, so it is masked out to see whether others
  // were down. With left held, a back press has buttons 0x09; left remains, so the report is a
  // move, not a down.
  const bool others = (event.buttons() & ~event.button()) != Qt::NoButton;
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      datum.change = others ? Change::move : Change::down;
      break;
    case QEvent::MouseButtonRelease:
      datum.change = event.buttons() != Qt::NoButton ? Change::move : Change::up;
      break;
    default:
      datum.change = event.buttons() != Qt::NoButton ? Change::move : Change::hover;
      break;
  }
  return datum;
}

void deliver(QObject* receiver, const QMouseEvent& original, QEvent::Type type, Qt::MouseButton button,
             Qt::MouseButtons buttons) {
  QMouseEvent copy(type, original.position(), original.scenePosition(), original.globalPosition(), button,
                   buttons, original.modifiers(), original.pointingDevice());
  // sendEvent runs the application's filters again before it returns. The flag lets the copy
  // through, which would otherwise be filtered a second time.
  QScopedValueRollback<bool> guard(delivering, true);
  QCoreApplication::sendEvent(receiver, &copy);
}

QWidget* widgetOf(QObject* window) {
  const auto* handle = static_cast<QWindow*>(window);
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == handle) return widget;
  return nullptr;
}

class BackButtonFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only QWindow receivers count: Qt sends the event to the window first and then to widgets, so
    // filtering widgets too would handle one press several times.
    if (delivering || !watched->isWindowType()) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
        break;
      default:
        return false;
    }
    const auto& mouse = *static_cast<QMouseEvent*>(event);
    const PointerDatum datum = datumOf(mouse);
    // filter() calls the lambda before it returns, so the flag can be read right afterwards.
    bool fired = false;
    const PointerPacket out = MouseBackButton::filter({datum}, [&] { fired = true; });
    const bool backEvent = mouse.button() == Qt::BackButton;
    bool swallow = true;
    if (out.empty()) {
      // a dropped report
    } else if (out.front() == datum && !backEvent) {
      swallow = false;
    } else if (out.front().change == Change::hover && datum.change != Change::hover) {
      // A press or release that filter() turned into hovering arrives as a plain move without
      // buttons.
      deliver(watched, mouse, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
    } else if (!backEvent) {
      // The event type is kept, not the datum's change. If left goes down first, then back, and
      // left is released, the datum is a move, yet the UI still gets the left release it needs,
      // with buttons 0x08 cleared to 0.
      deliver(watched, mouse, event->type(), mouse.button(), mouse.buttons() & ~Qt::BackButton);
    }
    if (fired) {
      // The window may be destroyed before the queued call runs; the QPointer then reads null and
      // the request is dropped.
      QPointer<QWidget> window = widgetOf(watched);
      const QPoint at = mouse.position().toPoint();
      // After the report that carried the release was delivered.
      QMetaObject::invokeMethod(
          qApp,
          [window, at] {
            if (!window) return;
            QWidget* under = window->childAt(at);
            MouseBackButton::sendBackRequest(under ? under : window.data());
          },
          Qt::QueuedConnection);
    }
    return swallow;
  }
};

}  // namespace

void MouseBackButton::install() {
  // Without an application the flag stays false, so a later call can still install the filter.
  if (_installed || !qApp) return;
  _installed = true;
  auto* filter = new BackButtonFilter(qApp);
  qApp->installEventFilter(filter);
}

PointerPacket MouseBackButton::filter(const PointerPacket& packet, const std::function<void()>& onRelease) {
  const bool anyBack = std::any_of(packet.begin(), packet.end(),
                                   [](const PointerDatum& d) { return (d.buttons & kBackButton) != 0; });
  // With no device tracked and no back bit in the packet there is nothing to rewrite.
  if (_held.isEmpty() && _hidden.isEmpty() && !anyBack) return packet;
  PointerPacket out;
  out.reserve(packet.size());
  for (const PointerDatum& datum : packet) {
    if (!datum.mouse) {
      out.push_back(datum);
      continue;
    }
    // A cancel or removal forgets the device without a back request. The cancel of a hidden press
    // is dropped, since the UI never saw that press begin; a removal is passed on.
    if (datum.change == Change::cancel || datum.change == Change::remove) {
      _held.remove(datum.device);
      const bool wasHidden = _hidden.remove(datum.device);
      if (datum.change == Change::remove || !wasHidden) out.push_back(datum);
      continue;
    }
    const bool back = (datum.buttons & kBackButton) != 0;
    if (back) {
      _held.insert(datum.device);
    } else if (_held.remove(datum.device)) {
      onRelease();
    }
    const int buttons = datum.buttons & ~kBackButton;
    if (datum.change == Change::down && buttons == 0) _hidden.insert(datum.device);
    // Hiding lasts until the last button is up. Back down (0x08), left added (0x09), back released
    // (0x01), left released: the UI sees four hovers, and onRelease runs at the third.
    if (_hidden.contains(datum.device)) {
      if (datum.change == Change::up) _hidden.remove(datum.device);
      PointerDatum hover = datum;
      hover.change = Change::hover;
      hover.buttons = 0;
      out.push_back(hover);
    } else if (back) {
      // Another button went down first, so its press continues without the back bit: 0x09 becomes
      // 0x01.
      PointerDatum cleared = datum;
      cleared.buttons = buttons;
      out.push_back(cleared);
    } else {
      out.push_back(datum);
    }
  }
  return out;
}

void MouseBackButton::sendBackRequest(QWidget* at) {
  // A dialog open over the window is what Back closes first, as Esc would close it.
  if (ui::Overlay::of(at).escapeTopModal()) return;
  // Otherwise the request goes to the root navigator, whatever lies under the pointer:
  // its current route's pop guards (a split shell's among them) pass it on
  // to the pane that takes Back.
  ui::Navigator* root = nullptr;
  // The walk does not stop at the first navigator, so the outermost one is kept.
  for (QWidget* widget = at; widget; widget = widget->parentWidget())
    if (auto* navigator = dynamic_cast<ui::Navigator*>(widget)) root = navigator;
  if (root) root->maybePop();
}

// _installed stays set because the filter remains on the application; clearing it would let
// install() add a second one.
void MouseBackButton::resetForTests() {
  _held.clear();
  _hidden.clear();
}

namespace {
[[maybe_unused]] const bool joinedMouseBackButtonResets =
    ServiceResets::join("MouseBackButton", &MouseBackButton::resetForTests);
}  // namespace
