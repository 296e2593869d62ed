// The account's event-link table and retired marks, kept in the settings
// store of this device under the account's own keys.
#include "calendar/gcal.h"
#include "platform/kv_io.h"

namespace {

using stored_json::Value;

QString keyOf(const QString& base, const QString& account) { return base + u':' + account; }

// Missing, unparsable and non-object texts all come back as nullopt, so both loaders start from an
// empty table in each case and may dereference asObject() of a result without a check.
std::optional<Value> storedObject(const QString& key) {
  const std::optional<QString> stored = KV::get(key);
  if (!stored) return std::nullopt;
  std::optional<Value> parsed = stored_json::parse(*stored);
  if (!parsed || !parsed->asObject()) return std::nullopt;
  return parsed;
}

}  // namespace

CalendarLinkTable CalendarSync::_loadLinks(const QString& account) {
  CalendarLinkTable out;
  const std::optional<Value> stored = storedObject(keyOf(kLinksKey, account));
  if (!stored) return out;
  for (const auto& [key, value] : *stored->asObject()) {
    // An entry that is not an object is passed over, and the reading goes on.
    if (!value.asObject()) continue;
    CalendarEventLink link;
    for (const auto& [name, field] : {std::pair{u"id", &link.id}, {u"sig", &link.sig}, {u"url", &link.url}}) {
      const Value* member = value.member(name);
      if (!member || member->isNull()) continue;
      // A field of another kind ends the reading: what came before is kept.
      if (!member->asString()) return out;
      *field = *member->asString();
    }
    // Reached only once all three fields have passed, so an entry cut short by a field of another
    // kind is itself left out, and only the entries before it remain.
    out.set(key, std::move(link));
  }
  return out;
}

void CalendarSync::_saveLinks(const QString& account, const CalendarLinkTable& links) {
  stored_json::Writer w;
  w.beginObject();
  for (const auto& [key, link] : links) {
    w.key(key).beginObject().key(u"id").string(link.id).key(u"sig").string(link.sig);
    // An empty url is not written; _loadLinks leaves the field empty when the member is missing,
    // so the link reads back the same.
    if (!link.url.isEmpty()) w.key(u"url").string(link.url);
    w.endObject();
  }
  w.endObject();
  KV::set(keyOf(kLinksKey, account), w.text());
}

CalendarRetired CalendarSync::_loadRetired(const QString& account) {
  CalendarRetired out;
  const std::optional<Value> stored = storedObject(keyOf(kRetiredKey, account));
  if (!stored) return out;
  for (const auto& [key, value] : *stored->asObject()) {
    if (const QString* text = value.asString()) {
      out.set(key, *text);
      continue;
    }
    // A mark of another type is kept as its JSON text, so true becomes "true", and the next
    // _saveRetired writes it as a string.
    out.set(key, stored_json::jsonText(value));
  }
  return out;
}

QString CalendarSync::retiredJson(const CalendarRetired& retired) {
  stored_json::Writer w;
  w.beginObject();
  for (const auto& [key, mark] : retired) w.key(key).string(mark);
  w.endObject();
  return w.text();
}

void CalendarSync::_saveRetired(const QString& account, const CalendarRetired& retired) {
  KV::set(keyOf(kRetiredKey, account), retiredJson(retired));
}
