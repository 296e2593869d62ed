// The Calendar API as calendar sync uses it: one request function with its
// error kinds, the one retry after a rejected token, the shared reads, the
// sweep of the whole calendar and the calendar's defaults.
#include <QtCore/QUrl>
#include <cmath>

#include "calendar/gcal.h"
#include "platform/http_io.h"
#include "platform/url_ids.h"
#include "repo/repo.h"

namespace {

using stored_json::Object;
using stored_json::Value;

// Fallback for _setupMessage when the error body names no activation link.
const QString kConsoleLink =
    QStringLiteral("https://console.cloud.google.com/apis/library/calendar-json.googleapis.com");
// The sweep's field mask: a member not named here is left out of the answers. The sweep's own
// checks read id, status, recurringEventId and extendedProperties, and the whole item goes on to
// _retire. Without nextPageToken the loop would end after the first page.
const QString kSweepFields = QStringLiteral(
    "items(id,status,recurringEventId,summary,description,location,start,end,recurrence,attendees,reminders,"
    "extendedProperties,colorId,transparency,visibility,updated,etag),nextPageToken");
// Upper bounds on paging. At 2500 events a page they allow 50,000 events for one list and 100,000
// for the sweep; reaching the bound ends the loop without an error.
constexpr int kListPages = 20;
constexpr int kSweepPages = 40;

QString textOr(const Value* value) { return stored_json::stringOr(value); }

// The repository's token; a failure counts as none.
QCoro::Task<std::optional<QString>> tokenOrNone() {
  std::optional<QString> out;
  try {
    std::optional<QString> got = co_await Repo::googleAccessToken();
    out = std::move(got);
  } catch (...) {
    out.reset();
  }
  co_return out;
}

}  // namespace

// Returns a reference to the one stored host, so assigning through it redirects each address built
// afterwards; eventsUrl reads it anew on each call.
QString& CalendarSync::apiHost() {
  static QString host = QStringLiteral("https://www.googleapis.com");
  return host;
}

QString CalendarSync::eventsUrl() {
  QString host = apiHost();
  while (host.endsWith(u'/')) host.chop(1);
  return host + QStringLiteral("/calendar/v3/calendars/primary/events");
}

QString CalendarSync::_eventAddress(const QString& eventId) {
  return eventsUrl() + u'/' + url_ids::segment(url_ids::IdKind::calendarEvent, eventId);
}

// Filters what the API lists. An item that is no object, or whose id url_ids does not accept, is
// dropped here, before an address is built from its id.
bool CalendarSync::_listable(const Value& item) {
  return item.asObject() && url_ids::accepted(url_ids::IdKind::calendarEvent, gcal_model::eventId(item));
}

// Sends one request and sorts the answer. A value is a decoded 2xx body; nullopt is an allowed
// missing event, a DELETE of one already gone, or a 2xx with an empty body; everything else
// throws. The order of the status checks matters, since the later ones rely on the earlier ones
// having left.
QCoro::Task<std::optional<Value>> CalendarSync::_req(QString token, QString method, QString url,
                                                     std::optional<Value> body, bool allowMissing) {
  // Callers pass an address that is already percent-encoded; fromEncoded keeps those escapes from
  // being encoded a second time.
  const QUrl target = QUrl::fromEncoded(url.toUtf8());
  // Checked before the bearer token goes into a header, so a refused address throws with nothing
  // sent.
  if (!http_io::secureOrLoopback(target))
    throw RequestError(QStringLiteral("calendar ") + method +
                       QStringLiteral(" refused: not an https address"));
  HttpHeaders headers{{"Authorization", "Bearer " + token.toUtf8()}};
  QByteArray payload;
  if (body) {
    headers.push_back({"Content-Type", "application/json"});
    payload = stored_json::jsonText(*body).toUtf8();
  }
  // A method outside the four below is sent as DELETE. The error texts still show the method as it
  // was passed in.
  QByteArray verb = "DELETE";
  if (method == u"GET" || method == u"POST" || method == u"PUT" || method == u"PATCH")
    verb = method.toLatin1();
  if (verb == "GET") payload.clear();
  const HttpResponse response = co_await http_io::send(verb, target, headers, payload);
  const int status = response.status;
  const QString text = response.text();
  // A 409 throws its own type whatever allowMissing says, so a caller can tell a clash from other
  // failures.
  if (status == 409) throw Conflict();
  if ((status == 404 || status == 410) && allowMissing) co_return std::nullopt;
  // The switched-off API is tested first, because no new token or permission cures it. After that
  // a 401 is an AuthError(false), and a 403 is an AuthError(true) only when its text names a
  // missing scope. Another 403, such as one for a rate limit, falls through to the RequestError at
  // the end.
  if (status == 401 || status == 403) {
    if (text.contains(QStringLiteral("SERVICE_DISABLED")) ||
        text.contains(QStringLiteral("accessNotConfigured")))
      throw SetupError(_setupMessage(text));
    if (status == 403) {
      for (const char* scope : {"insufficientPermissions", "ACCESS_TOKEN_SCOPE_INSUFFICIENT",
                                "insufficient authentication scopes"}) {
        if (text.contains(QLatin1String(scope))) throw AuthError(true);
      }
    } else {
      throw AuthError(false);
    }
  }
  // Deleting an event that is already gone counts as done, so a pass that was cut short can repeat
  // its deletes.
  if ((status == 404 || status == 410) && verb == "DELETE") co_return std::nullopt;
  if (status >= 200 && status < 300) {
    if (response.body.isEmpty()) co_return std::nullopt;
    // A body that does not parse throws instead of giving nullopt, which callers would read as a
    // missing event.
    std::optional<Value> decoded = stored_json::parse(text);
    if (!decoded)
      throw RequestError(QStringLiteral("calendar ") + method + u' ' + QString::number(status) +
                         QStringLiteral(": unreadable answer"));
    co_return decoded;
  }
  throw RequestError(QStringLiteral("calendar ") + method + u' ' + QString::number(status) +
                     QStringLiteral(": ") + text);
}

// Runs the action and returns the token it succeeded with, so the caller can go on with that one.
// After an AuthError the action starts again from its beginning, so it must bear being run over a
// half-finished first run. Other exceptions, and those of the second run, pass straight to the
// caller.
QCoro::Task<QString> CalendarSync::_authRetried(QString token, std::function<QCoro::Task<>(QString)> action) {
  std::exception_ptr first;
  try {
    co_await action(token);
    co_return token;
  } catch (const AuthError&) {
    // C++ forbids co_await inside a handler, so the error is kept and the retry happens after it.
    first = std::current_exception();
  }
  auto fetching = tokenOrNone();
  const std::optional<QString> fresh = co_await std::move(fetching);
  // With no token, or the same one again, a second run would only repeat the rejection; the first
  // error goes out unchanged.
  if (!fresh || *fresh == token) std::rethrow_exception(first);
  co_await action(*fresh);
  co_return *fresh;
}

// Takes the first non-empty activationUrl from the metadata of error.details. A body that is not
// JSON or has no such link still gives a full message, with the console link in step 1.
QString CalendarSync::_setupMessage(const QString& body) {
  QString link;
  const std::optional<Value> parsed = stored_json::parse(body);
  const Value* error = parsed ? parsed->member(u"error") : nullptr;
  const Value* details = error && error->asObject() ? error->member(u"details") : nullptr;
  if (details && details->asArray()) {
    for (const Value& entry : *details->asArray()) {
      if (!entry.asObject()) break;
      const Value* metadata = entry.member(u"metadata");
      const QString url = textOr(metadata ? metadata->member(u"activationUrl") : nullptr);
      if (!url.isEmpty()) {
        link = url;
        break;
      }
    }
  }
  if (link.isEmpty()) link = kConsoleLink;
  return QStringList{
      QStringLiteral("Google Calendar is switched off for this app as a whole — a ONE-TIME setup "
                     "step for the app's owner, not something users need to do. Granting "
                     "permission cannot fix it."),
      QString(),
      QStringLiteral("If you're a user: tell the app's owner, and try again later (once they "
                     "enable it, this message disappears for everyone)."),
      QString(),
      QStringLiteral("If you're the owner:"),
      QStringLiteral("1. Open ") + link,
      QStringLiteral("2. Click \"Enable\"."),
      QStringLiteral("3. Wait a few minutes, then test again — Google takes a moment to propagate "
                     "the change.")}
      .join(u'\n');
}

// Gives a copy of the private properties, empty when a level is absent, so callers need no checks
// of their own. Pointers taken from it last only as long as the copy, which is why the loops below
// hold it in a local.
Object CalendarSync::_private(const Value& event) {
  const Value* ext = event.member(u"extendedProperties");
  const Value* priv = ext ? ext->member(u"private") : nullptr;
  const Object* members = priv ? priv->asObject() : nullptr;
  return members ? *members : Object{};
}

// Turns the API's reminder list into the text parseReminders reads: an email at 30 minutes and a
// popup at 10 become "e30,10". nullopt from the first check means the answer held no list, which
// is different from an empty one.
std::optional<QList<ReminderSpec>> CalendarSync::calendarDefaultReminders(const Value* value) {
  if (!value || !value->asArray()) return std::nullopt;
  QStringList tokens;
  for (const Value& entry : *value->asArray()) {
    const Value* minutesValue = entry.asObject() ? entry.member(u"minutes") : nullptr;
    const double* minutes = minutesValue ? minutesValue->asNumber() : nullptr;
    // An entry without a finite number is skipped, as converting an infinite double to an integer
    // is undefined. A fraction is cut off, so 10.7 counts as 10.
    if (!minutes || !std::isfinite(*minutes)) continue;
    const QString count = QString::number(qint64(std::trunc(*minutes)));
    tokens.push_back(textOr(entry.member(u"method")) == u"email" ? u'e' + count : count);
  }
  return schedule::parseReminders(tokens.join(u','));
}

// A 404, a 410 and an answer that is no object all give nullopt; other failures throw. An event
// returned with status cancelled still comes back as a value, so checking that it is live is left
// to the caller.
QCoro::Task<std::optional<Value>> CalendarSync::_getEvent(QString token, QString eventId) {
  const QString url = _eventAddress(eventId);
  const std::optional<Value> answer = co_await _req(token, QStringLiteral("GET"), url, std::nullopt, true);
  if (!answer || !answer->asObject()) co_return std::nullopt;
  co_return answer;
}

// Asks for the events whose private qenDoc is this document. Deleted ones are included because a
// cancelled occurrence is how a series shows that one of its dates was removed; _reconcileList
// sorts them out.
QCoro::Task<CalendarSync::Listing> CalendarSync::_listEvents(QString token, QString docId) {
  Listing out;
  const QString base = eventsUrl() + QStringLiteral("?privateExtendedProperty=") +
                       http_io::percentEncoded(QStringLiteral("qenDoc=") + docId) +
                       QStringLiteral("&maxResults=2500&showDeleted=true");
  std::optional<QString> pageToken;
  bool firstAnswer = true;
  for (int page = 0; page < kListPages; ++page) {
    // The API expects the same query on each page, so only the page token is added to the base.
    const QString url =
        pageToken ? base + QStringLiteral("&pageToken=") + http_io::percentEncoded(*pageToken) : base;
    const std::optional<Value> answer = co_await _req(token, QStringLiteral("GET"), url);
    // The time zone comes from the first page that has one, the default reminders only from the
    // first answer.
    if (!out.tz && answer) {
      if (const QString* tz = answer->member(u"timeZone") ? answer->member(u"timeZone")->asString() : nullptr)
        out.tz = *tz;
    }
    if (firstAnswer && answer) out.defaults = calendarDefaultReminders(answer->member(u"defaultReminders"));
    firstAnswer = false;
    if (const Value* items = answer ? answer->member(u"items") : nullptr; items && items->asArray()) {
      for (const Value& item : *items->asArray()) {
        if (_listable(item)) out.items.push_back(item);
      }
    }
    const Value* next = answer ? answer->member(u"nextPageToken") : nullptr;
    if (!next || !next->asString()) break;
    pageToken = *next->asString();
  }
  co_return out;
}

// Walks the whole calendar, groups the live task events by document and retires those whose
// document goneTest reports as gone. It returns the documents reported as still there. An empty
// answer from goneTest means undecided: events and links stay, and the document is not in the
// result.
QCoro::Task<QSet<QString>> CalendarSync::_sweep(QString token, CalendarLinkTable& links,
                                                std::function<std::optional<bool>(const QString&)> goneTest) {
  const QString base = eventsUrl() + QStringLiteral("?maxResults=2500&showDeleted=false&fields=") +
                       http_io::percentEncoded(kSweepFields);
  QStringList groupOrder;
  QHash<QString, std::vector<Value>> groups;
  std::optional<QString> pageToken;
  for (int page = 0; page < kSweepPages; ++page) {
    const QString url =
        pageToken ? base + QStringLiteral("&pageToken=") + http_io::percentEncoded(*pageToken) : base;
    const std::optional<Value> answer = co_await _req(token, QStringLiteral("GET"), url);
    if (const Value* items = answer ? answer->member(u"items") : nullptr; items && items->asArray()) {
      for (const Value& item : *items->asArray()) {
        // Changed occurrences carry the id of their series and are left to it; history copies,
        // marked by qenHist, are passed over further down.
        if (!_listable(item) || item.member(u"recurringEventId")) continue;
        if (textOr(item.member(u"status")) == u"cancelled") continue;
        const Object priv = _private(item);
        const Value* doc = stored_json::memberOf(priv, u"qenDoc");
        const Value* task = stored_json::memberOf(priv, u"qenTask");
        if (!doc || !doc->asString() || !task || !task->asString()) continue;
        if (textOr(stored_json::memberOf(priv, u"qenHist")) == u"1") continue;
        // QHash has no fixed order, so the order in which documents first appear is kept apart.
        if (!groups.contains(*doc->asString())) groupOrder.push_back(*doc->asString());
        groups[*doc->asString()].push_back(item);
      }
    }
    const Value* next = answer ? answer->member(u"nextPageToken") : nullptr;
    if (!next || !next->asString()) break;
    pageToken = *next->asString();
  }
  QSet<QString> live;
  for (const QString& docId : groupOrder) {
    const std::optional<bool> gone = goneTest(docId);
    // An empty optional equals neither true nor false, so an undecided document passes both
    // branches.
    if (gone == true) {
      const std::vector<Value> events = groups.value(docId);
      for (const Value& event : events) co_await _retire(token, event, false, true);
    } else if (gone == false) {
      live.insert(docId);
    }
  }
  // Keys are gathered first, because removing from the table while looping over it would disturb
  // the loop. The document id is the part before the first slash: "d1/t7" gives "d1".
  QStringList removed;
  for (const auto& [key, link] : links) {
    if (goneTest(key.section(u'/', 0, 0)) == true) removed.push_back(key);
  }
  for (const QString& key : removed) links.remove(key);
  co_return live;
}

// Answers from the cached value if there is one, otherwise asks for a single event, since only the
// calendar-level fields matter. Every failure gives nullopt and leaves the cache as it was, so the
// next call asks again.
QCoro::Task<std::optional<QList<ReminderSpec>>> CalendarSync::loadCalendarDefaults() {
  if (_calendarReminders) co_return _calendarReminders;
  if (!Repo::driveConnected()) co_return std::nullopt;
  try {
    const std::optional<QString> token = co_await Repo::googleAccessToken();
    if (!token) co_return std::nullopt;
    const QString url = eventsUrl() + QStringLiteral("?maxResults=1&fields=defaultReminders,timeZone");
    const std::optional<Value> answer = co_await _req(*token, QStringLiteral("GET"), url);
    // Tested again after the awaits: a list pass writes the same two fields and may have filled
    // them meanwhile, and its values are kept.
    if (!_calendarTz) {
      const Value* tz = answer ? answer->member(u"timeZone") : nullptr;
      if (tz && tz->asString()) _calendarTz = *tz->asString();
    }
    if (!_calendarReminders)
      _calendarReminders = calendarDefaultReminders(answer ? answer->member(u"defaultReminders") : nullptr);
    co_return _calendarReminders;
  } catch (...) {
    co_return std::nullopt;
  }
}

// Reads the links stored with the document. One that is gone, or lacks its id or address, counts
// as none, so the caller never gets an empty address.
std::optional<QString> CalendarSync::itemUrl(const QString& docId, const QString& taskId) {
  _ensureDefaults();
  const GoogleLinks links = store->googleLinks(docId);
  const GoogleLink* link = links.find(taskId);
  if (!link || link->gone || link->id.isEmpty() || link->url.isEmpty()) return std::nullopt;
  return link->url;
}

// Reads the table kept per account, so without an account there is no answer. An entry with an
// empty id records that a task has no event and gives none either.
std::optional<QString> CalendarSync::eventUrl(const QString& docId, const QString& taskId) {
  const std::optional<QString> who = account();
  if (!who) return std::nullopt;
  const CalendarLinkTable links = _loadLinks(*who);
  const CalendarEventLink* link = links.find(docId + u'/' + taskId);
  if (!link || link->id.isEmpty() || link->url.isEmpty()) return std::nullopt;
  return link->url;
}
