/*
 * Resolves a task's own calendar switch, an empty one counting as not set.
 */
#include "tasks/calendar_link.h"

namespace calendar_link {

bool taskLinkEnabled(const std::optional<QString>& gcalOn, bool listDefault) {
  if (!gcalOn || gcalOn->isEmpty()) return listDefault;
  return *gcalOn == u"1";
}

}  // namespace calendar_link
