/*
 * Reads a list's three stored switches into the view settings, each through one helper that falls
 * back to a default, so a malformed setting changes only its own switch.
 */
#include "screens/tasklist/model/list_view_settings.h"

namespace {

bool switchOf(const stored_json::Object& settings, QStringView key, bool fallback) {
  const stored_json::Value* value = stored_json::memberOf(settings, key);
  const bool* on = value ? value->asBool() : nullptr;
  return on ? *on : fallback;
}

}  // namespace

void ListViewSettings::readSwitches(const stored_json::Object& settings) {
  showCompleted_ = switchOf(settings, u"showCompleted", true);
  showCompletedDate_ = switchOf(settings, u"showCompletedDate", true);
  calendarSync_ = switchOf(settings, u"gcalSync", false);
}
