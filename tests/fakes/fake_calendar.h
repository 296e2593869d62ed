#pragma once
// A loopback stand-in for the Google Calendar API v3 on the primary
// calendar: event listings with pages, private-property filters and deleted
// events, one event, instances of nothing (recurrences are not expanded),
// creation with or without an id (409 when the id is taken), replacement,
// patches that merge objects, and deletion, which keeps the event as
// "cancelled". Every request needs a bearer token the test accepts.
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

#include "base/stored_json.h"
#include "fake_http_server.h"

class FakeCalendar {
 public:
  FakeCalendar();

  // The host to put in front of "/calendar/v3".
  QString host() const { return http.base(); }

  // Adds an event as another client would; fills id, etag, htmlLink and status.
  QString add(stored_json::Object event);
  const stored_json::Value* event(const QString& id) const;
  // The ids of every event, deleted ones included, in creation order.
  QStringList ids() const { return order_; }
  // Events that are not cancelled.
  QStringList liveIds() const;
  // "METHOD path" of every request, in order; queries left out.
  QStringList calls() const;

  QSet<QString> acceptedTokens{QStringLiteral("ya29.drive")};
  // A reply of the test's own for a request, instead of the normal one.
  std::function<std::optional<FakeResponse>(const FakeRequest&)> intercept;
  int pageSize = 2500;
  QString timeZone = QStringLiteral("Europe/London");
  // The "defaultReminders" of listings, as JSON text.
  QString defaultReminders = QStringLiteral("[{\"method\":\"popup\",\"minutes\":10}]");

  // The answer to one request, also for a server that serves other APIs too.
  FakeResponse handle(const FakeRequest& request);

  FakeHttpServer http;

 private:
  FakeResponse list(const FakeRequest& request) const;
  QString stamp(stored_json::Object& event);

  QHash<QString, stored_json::Value> events_;
  QStringList order_;
  int made_ = 0;
};
