// Recognizers that want the same pointer compete in that pointer's arena; one wins.
//
// Rules: an arena is open while its pointer's down is dispatched and closes after.
// A member that accepts while the arena is open wins when it closes; after that,
// the first member to accept wins at once. A member that rejects leaves; when one
// member is left in a closed arena it wins. At the pointer's up the arena is swept:
// the first member that joined wins, unless someone holds the arena open, in which
// case the sweep waits for the release.
#pragma once

#include <map>
#include <memory>
#include <vector>

namespace ui {

class GestureArenaMember {
 public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(int pointer) = 0;
  virtual void rejectGesture(int pointer) = 0;
};

enum class GestureDisposition { Accepted, Rejected };

class GestureArena {
 public:
  static void add(int pointer, GestureArenaMember* member);
  static void close(int pointer);
  static void sweep(int pointer);
  static void hold(int pointer);
  static void release(int pointer);
  static void resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition);
  // Forgets a member that goes away without resolving (a destroyed recognizer).
  static void forget(GestureArenaMember* member);
  static bool isOpen(int pointer);
  static int memberCount(int pointer);
  static void reset();
};

}  // namespace ui
