#include "base/service_resets.h"

namespace {

struct Member {
  const char* name;
  ServiceResets::Reset reset;
};

// Built on first use: services join while the program's constants are initialised, in no fixed order.
std::vector<Member>& members() {
  static std::vector<Member> list;
  return list;
}

}  // namespace

bool ServiceResets::join(const char* name, Reset reset) {
  members().push_back({name, reset});
  return true;
}

void ServiceResets::resetAll() {
  for (const Member& member : members()) member.reset();
}

std::vector<const char*> ServiceResets::names() {
  std::vector<const char*> out;
  for (const Member& member : members()) out.push_back(member.name);
  return out;
}
