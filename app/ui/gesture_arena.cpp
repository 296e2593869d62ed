/*
 * Keeps one arena per pointer id and tells its members who won. Members join during the down,
 * closing the arena settles it if there is one member or an early claim, and later claims,
 * rejections or the sweep settle the rest. A settled arena leaves the map before its final
 * callbacks run, so calls made from them find nothing left to decide. Members are borrowed
 * pointers, so a destroyed one has to be forgotten first.
 */
#include "ui/gesture_arena.h"

#include <algorithm>

#include "base/service_resets.h"

namespace ui {
namespace {

struct Arena {
  std::vector<GestureArenaMember*> members;
  bool isOpen = true;
  bool isHeld = false;
  bool hasPendingSweep = false;
  // The first member to accept while the arena was open; later claims do not replace it.
  GestureArenaMember* eagerWinner = nullptr;
};

std::map<int, Arena>& arenas() {
  static std::map<int, Arena> a;
  return a;
}

Arena* find(int pointer) {
  auto it = arenas().find(pointer);
  return it == arenas().end() ? nullptr : &it->second;
}

void resolveInFavorOf(int pointer, GestureArenaMember* winner) {
  // The arena is moved out because the callbacks may call back into this class. Losers hear first,
  // so they have given up before the winner starts.
  Arena arena = std::move(arenas().at(pointer));
  arenas().erase(pointer);
  for (GestureArenaMember* member : arena.members)
    if (member != winner) member->rejectGesture(pointer);
  winner->acceptGesture(pointer);
}

void tryToResolve(int pointer) {
  Arena* arena = find(pointer);
  if (!arena) return;
  // With A, B and C joined and an early claim by B, closing rejects A and C and then accepts B. A
  // lone member wins without any claim.
  if (arena->members.size() == 1) {
    GestureArenaMember* only = arena->members.front();
    arenas().erase(pointer);
    only->acceptGesture(pointer);
  } else if (arena->members.empty()) {
    arenas().erase(pointer);
  } else if (arena->eagerWinner) {
    resolveInFavorOf(pointer, arena->eagerWinner);
  }
}

}  // namespace

void GestureArena::add(int pointer, GestureArenaMember* member) {
  Arena& arena = arenas()[pointer];
  // Joining twice has no effect, so a member is called once at most when the arena is settled.
  if (std::find(arena.members.begin(), arena.members.end(), member) == arena.members.end())
    arena.members.push_back(member);
}

void GestureArena::close(int pointer) {
  Arena* arena = find(pointer);
  if (!arena) return;
  arena->isOpen = false;
  tryToResolve(pointer);
}

void GestureArena::sweep(int pointer) {
  Arena* arena = find(pointer);
  if (!arena) return;
  if (arena->isHeld) {
    // The sweep is only noted here; release carries it out.
    arena->hasPendingSweep = true;
    return;
  }
  Arena swept = std::move(*arena);
  arenas().erase(pointer);
  if (swept.members.empty()) return;
  swept.members.front()->acceptGesture(pointer);
  for (size_t i = 1; i < swept.members.size(); ++i) swept.members[i]->rejectGesture(pointer);
}

void GestureArena::hold(int pointer) {
  if (Arena* arena = find(pointer)) arena->isHeld = true;
}

void GestureArena::release(int pointer) {
  Arena* arena = find(pointer);
  if (!arena) return;
  // Must be cleared before the sweep, which would otherwise postpone itself again.
  arena->isHeld = false;
  if (arena->hasPendingSweep) sweep(pointer);
}

void GestureArena::resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition) {
  Arena* arena = find(pointer);
  if (!arena) return;  // already decided
  auto it = std::find(arena->members.begin(), arena->members.end(), member);
  if (it == arena->members.end()) return;
  if (disposition == GestureDisposition::Rejected) {
    // Read before the callback, which may settle and erase the arena. For the same reason
    // tryToResolve looks the arena up again instead of using this pointer.
    const bool open = arena->isOpen;
    arena->members.erase(it);
    if (arena->eagerWinner == member) arena->eagerWinner = nullptr;
    member->rejectGesture(pointer);
    // An open arena may still gain members, so a single one left there does not win until close.
    if (!open) tryToResolve(pointer);
    return;
  }
  if (arena->isOpen) {
    if (!arena->eagerWinner) arena->eagerWinner = member;
    return;
  }
  resolveInFavorOf(pointer, member);
}

void GestureArena::forget(GestureArenaMember* member) {
  std::vector<int> touched;
  for (auto& [pointer, arena] : arenas()) {
    auto it = std::find(arena.members.begin(), arena.members.end(), member);
    if (it == arena.members.end()) continue;
    arena.members.erase(it);
    if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
    // Only noted here, since resolving erases map entries and would break the iteration. The
    // forgotten member itself gets no callback.
    if (!arena.isOpen) touched.push_back(pointer);
  }
  for (int pointer : touched) tryToResolve(pointer);
}

bool GestureArena::isOpen(int pointer) {
  const Arena* arena = find(pointer);
  return arena && arena->isOpen;
}

int GestureArena::memberCount(int pointer) {
  const Arena* arena = find(pointer);
  return arena ? int(arena->members.size()) : 0;
}

void GestureArena::reset() { arenas().clear(); }

}  // namespace ui

namespace {
[[maybe_unused]] const bool joinedGestureArenaResets =
    ServiceResets::join("GestureArena", &ui::GestureArena::reset);
}  // namespace
