#pragma once
// The static services of the process. Each service joins the list where it is defined, with a reset that
// returns it to the state of a fresh start (state, observers, caches, stand-ins, work in flight), so
// that tests can reset every service their program links without knowing them.
#include <vector>

class ServiceResets {
 public:
  using Reset = void (*)();

  // Adds a service; called once per service while the program starts, from a constant of its own file:
  //   const bool joinedResets = ServiceResets::join("KV", &KV::resetForTests);
  // Returns true.
  static bool join(const char* name, Reset reset);
  // Runs every reset, in the order the services joined.
  static void resetAll();
  // The services that joined, in that order.
  static std::vector<const char*> names();
};
