#pragma once
// The mouse's back button acts as a back request and never as a press: the
// UI never sees the button, a press of it alone reaches the UI as hovering,
// and one back request follows each release whose press was seen.
#include <QtCore/QPointF>
#include <QtCore/QSet>
#include <functional>
#include <vector>

class QWidget;

// One pointer report, as the platform delivers it.
struct PointerDatum {
  enum class Change { add, remove, hover, down, move, up, cancel };
  bool mouse = true;  // reports of other devices pass unchanged
  int device = 0;
  Change change = Change::hover;
  int buttons = 0;  // bit mask; kBackButton is the back button
  QPointF position;
  bool operator==(const PointerDatum&) const = default;
};
using PointerPacket = std::vector<PointerDatum>;

class MouseBackButton {
 public:
  static constexpr int kBackButton = 0x08;

  // Once per process: every mouse report of the application's windows
  // passes filter(), and a release sends the back request.
  static void install();
  // The packet as the UI must see it; onRelease runs for each release of
  // the back button whose press was seen.
  static PointerPacket filter(const PointerPacket& packet, const std::function<void()>& onRelease);
  // Esc to the top modal layer of the window part under `at` when one is
  // open; else a pop request to its root navigator, through the pop guards
  // of its current route.
  static void sendBackRequest(QWidget* at);

  static bool installed() { return _installed; }
  static void resetForTests();

 private:
  static bool _installed;
  static QSet<int> _held;    // devices whose back button is down
  static QSet<int> _hidden;  // devices whose press is the back button alone
};
