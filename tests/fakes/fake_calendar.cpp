/*
 * Keeps calendar events in memory and answers the event requests of the Calendar API from them.
 * handle checks the token and picks the operation by path and method; inserts, changes and
 * deletions all end in stamp, which fills the server's fields and stores the event. events_ holds
 * the events by id and order_ the ids in order of first arrival, which listings and their page
 * tokens rely on. A test can work through HTTP or call add and event directly.
 */
#include "fake_calendar.h"

namespace {

using stored_json::Object;
using stored_json::Value;

const QString kEvents = QStringLiteral("/calendar/v3/calendars/primary/events");

// reason goes into the JSON unescaped, so it must hold no quote or backslash.
FakeResponse error(int status, const QString& reason) {
  return FakeResponse::json(
      status, QStringLiteral("{\"error\":{\"code\":%1,\"message\":\"%2\"}}").arg(status).arg(reason));
}

// Objects merge member by member; anything else replaces.
void mergeInto(Object& target, const Object& patch) {
  for (const auto& [key, value] : patch) {
    const Value* current = stored_json::memberOf(target, key);
    if (current && current->asObject() && value.asObject()) {
      // The member is only readable through current, so a copy is merged and written back.
      // {"a":{"x":1}} patched with {"a":{"y":2}} gives {"a":{"x":1,"y":2}}.
      Object merged = *current->asObject();
      mergeInto(merged, *value.asObject());
      stored_json::setMember(target, key, Value(std::move(merged)));
    } else {
      stored_json::setMember(target, key, value);
    }
  }
}

QString privateOf(const Value& event, QStringView key) {
  const Value* ext = event.member(u"extendedProperties");
  const Value* priv = ext ? ext->member(u"private") : nullptr;
  return stored_json::stringOr(priv ? priv->member(key) : nullptr);
}

}  // namespace

FakeCalendar::FakeCalendar() : http([this](const FakeRequest& request) { return handle(request); }) {}

// Changes the caller's object as well as the stored copy. made_ counts ids and etags together: a
// first event without an id becomes "ev1" with etag "2", the next "ev3" with etag "4".
QString FakeCalendar::stamp(Object& event) {
  QString id = stored_json::stringOr(stored_json::memberOf(event, u"id"));
  if (id.isEmpty()) id = QStringLiteral("ev%1").arg(++made_);
  stored_json::setMember(event, QStringLiteral("id"), Value(id));
  if (!stored_json::memberOf(event, u"status"))
    stored_json::setMember(event, QStringLiteral("status"), Value(QStringLiteral("confirmed")));
  stored_json::setMember(event, QStringLiteral("htmlLink"),
                         Value(QStringLiteral("https://calendar.test/e/") + id));
  stored_json::setMember(event, QStringLiteral("etag"), Value(QStringLiteral("\"%1\"").arg(++made_)));
  // The modulo keeps the seconds within two valid digits: a count of 61 gives 01.
  stored_json::setMember(
      event, QStringLiteral("updated"),
      Value(QStringLiteral("2026-01-01T00:00:%1Z").arg(made_ % 60, 2, 10, QLatin1Char('0'))));
  // Must come before the insert, after which the id would always be found. A changed or cancelled
  // event keeps its place in the order.
  if (!events_.contains(id)) order_.push_back(id);
  events_.insert(id, Value(event));
  return id;
}

QString FakeCalendar::add(Object event) { return stamp(event); }

const Value* FakeCalendar::event(const QString& id) const {
  const auto it = events_.constFind(id);
  // Points into the hash, so it must not be used after the next stamp.
  return it == events_.cend() ? nullptr : &*it;
}

QStringList FakeCalendar::liveIds() const {
  QStringList out;
  for (const QString& id : order_) {
    if (stored_json::stringOr(events_.value(id).member(u"status")) != u"cancelled") out.push_back(id);
  }
  return out;
}

QStringList FakeCalendar::calls() const {
  QStringList out;
  for (const FakeRequest& r : http.requests) out.push_back(QString::fromLatin1(r.method) + u' ' + r.path);
  return out;
}

FakeResponse FakeCalendar::list(const FakeRequest& request) const {
  const QString filter = request.queryValue(QStringLiteral("privateExtendedProperty")).value_or(QString());
  const bool showDeleted = request.queryValue(QStringLiteral("showDeleted")) == QStringLiteral("true");
  QStringList matching;
  for (const QString& id : order_) {
    // value returns a temporary; binding it to a const reference keeps it alive for this round of
    // the loop.
    const Value& e = events_.value(id);
    if (!showDeleted && stored_json::stringOr(e.member(u"status")) == u"cancelled") continue;
    if (!filter.isEmpty()) {
      const qsizetype at = filter.indexOf(u'=');
      // Split at the first "=", so "k=a=b" asks for key "k" with value "a=b". A filter without "="
      // matches nothing.
      if (at < 0 || privateOf(e, filter.left(at)) != filter.mid(at + 1)) continue;
    }
    matching.push_back(id);
  }
  // The page token is an index into the matching ids. With pageSize 2 and five matches, the pages
  // start at 0, 2 and 4, and the last one carries no token.
  const int start = request.queryValue(QStringLiteral("pageToken")).value_or(QStringLiteral("0")).toInt();
  stored_json::Writer w;
  w.beginObject().key(u"timeZone").string(timeZone).key(u"defaultReminders").raw(defaultReminders);
  w.key(u"items").beginArray();
  for (int i = start; i < matching.size() && i < start + pageSize; ++i) w.value(events_.value(matching[i]));
  w.endArray();
  if (start + pageSize < matching.size()) w.key(u"nextPageToken").string(QString::number(start + pageSize));
  w.endObject();
  return FakeResponse::json(200, w.text());
}

FakeResponse FakeCalendar::handle(const FakeRequest& request) {
  if (intercept) {
    // Runs before the token check, so a test's own reply needs no valid credentials.
    if (std::optional<FakeResponse> answer = intercept(request)) return *answer;
  }
  const QByteArray auth = request.header("Authorization");
  if (!auth.startsWith("Bearer ") || !acceptedTokens.contains(QString::fromUtf8(auth.mid(7))))
    return error(401, QStringLiteral("Invalid Credentials"));
  if (!request.path.startsWith(kEvents)) return error(404, QStringLiteral("Not Found"));
  // Skips the slash after kEvents. The bare collection path leaves an empty id, which selects
  // listing or creation.
  const QString id = request.path.mid(kEvents.size() + 1);
  const std::optional<Value> body = stored_json::parse(QString::fromUtf8(request.body));
  if (id.isEmpty()) {
    if (request.method == "GET") return list(request);
    if (request.method != "POST" || !body || !body->asObject())
      return error(400, QStringLiteral("Bad Request"));
    const QString wanted = stored_json::stringOr(body->member(u"id"));
    // Cancelled events stay in events_, so their ids remain taken.
    if (!wanted.isEmpty() && events_.contains(wanted)) return error(409, QStringLiteral("Duplicate"));
    Object made = *body->asObject();
    // stamp has to run before the lookup, and does as its argument; the reply then shows the
    // stored event with its filled fields.
    return FakeResponse::json(200, stored_json::jsonText(events_.value(stamp(made))));
  }
  const Value* current = event(id);
  if (!current) return error(404, QStringLiteral("Not Found"));
  if (request.method == "GET") return FakeResponse::json(200, stored_json::jsonText(*current));
  if (request.method == "DELETE") {
    if (stored_json::stringOr(current->member(u"status")) == u"cancelled")
      return error(410, QStringLiteral("Deleted"));
    // A copy, because current points into the hash that stamp is about to write.
    Object gone = *current->asObject();
    stored_json::setMember(gone, QStringLiteral("status"), Value(QStringLiteral("cancelled")));
    stamp(gone);
    return FakeResponse{204, {}, {}, false};
  }
  if (!body || !body->asObject()) return error(400, QStringLiteral("Bad Request"));
  // A patch starts from the stored event; other methods start from the body alone, so members
  // missing there are dropped.
  Object next = request.method == "PATCH" ? *current->asObject() : *body->asObject();
  if (request.method == "PATCH") mergeInto(next, *body->asObject());
  // The id in the path wins over one in the body, which would otherwise store the event under
  // another id.
  stored_json::setMember(next, QStringLiteral("id"), Value(id));
  return FakeResponse::json(200, stored_json::jsonText(events_.value(stamp(next))));
}
