/*
 * Turns typed text into place suggestions and builds the URLs for searching, for the static map
 * and for opening a location in Google Maps. _searchPlaces asks the maker service first and falls
 * back to the geocoder when that request throws or its reply is unusable. The two reply parsers
 * check the JSON strictly and use an empty optional for a bad answer, as distinct from an empty
 * list for no hits. A failure of both services ends as an empty list, not as an exception.
 */
#include "screens/panes/location_picker.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>

#include "base/stored_json.h"
#include "platform/http_io.h"

namespace location_picker {

namespace {

QUrl withPath(const QUrl& base, const QString& pathAndQuery) {
  // Slashes at the end of the base go first, since the path brings its own leading one.
  QString root = base.toString();
  while (root.endsWith(u'/')) root.chop(1);
  return QUrl(root + pathAndQuery, QUrl::StrictMode);
}

// A trimmed text member; absent counts as ""; *wrong is set for another kind.
QString textMember(const stored_json::Object& object, QStringView name, bool* wrong) {
  const stored_json::Value* value = stored_json::memberOf(object, name);
  if (!value || value->isNull()) return {};
  if (!value->asString()) {
    *wrong = true;
    return {};
  }
  return value->asString()->trimmed();
}

}  // namespace

Services& services() {
  // One instance shared by all callers; since it is handed out by reference, a change to it
  // affects every URL built afterwards.
  static Services current;
  return current;
}

PlaceHit splitLocation(const QString& location) {
  // Only the first comma splits: "Cafe, Main St 5, Ulm" becomes "Cafe" and "Main St 5, Ulm".
  const qsizetype comma = location.indexOf(u',');
  if (comma < 0) return {location.trimmed(), {}};
  return {location.left(comma).trimmed(), location.mid(comma + 1).trimmed()};
}

QStringList recentRows(const QStringList& suggestions, const QString& current, const QString& query) {
  const QString q = query.trimmed().toLower();
  QStringList rows;
  for (const QString& suggestion : suggestions) {
    const QString lower = suggestion.toLower();
    // The current value is matched exactly, the typed query without regard to case; a row equal to
    // either would offer nothing new.
    if (suggestion == current || lower == q) continue;
    if (!q.isEmpty() && !lower.contains(q)) continue;
    rows.append(suggestion);
  }
  // The suggestions keep their order, cut to five before anything is typed and to three while
  // typing. The query " Par " is compared as "par" and so keeps "Paris".
  return rows.mid(0, q.isEmpty() ? 5 : 3);
}

QString _newSession() {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  QString token;
  // bounded(36) excludes 36 itself, so the index stays within the 36 digits and off the
  // terminating zero.
  for (int i = 0; i < 24; ++i) token.append(QLatin1Char(kDigits[QRandomGenerator::global()->bounded(36)]));
  return token;
}

std::optional<QList<PlaceHit>> _placesReply(int status, const QString& body) {
  const auto parsed = stored_json::parse(body);
  const stored_json::Object* object = parsed ? parsed->asObject() : nullptr;
  // An empty optional sends _searchPlaces on to the geocoder. An empty list counts as an answer
  // and ends the search.
  if (status != 200 || !object) return std::nullopt;
  const stored_json::Value* ok = stored_json::memberOf(*object, u"ok");
  if (!ok || !ok->asBool() || !*ok->asBool()) return std::nullopt;
  QList<PlaceHit> hits;
  const stored_json::Value* list = stored_json::memberOf(*object, u"hits");
  if (!list || list->isNull()) return hits;
  if (!list->asArray()) return std::nullopt;
  for (const stored_json::Value& element : *list->asArray()) {
    const stored_json::Object* hit = element.asObject();
    // An element that is no object is merely skipped, but a title or subtitle of the wrong kind
    // rejects the whole reply.
    if (!hit) continue;
    bool wrong = false;
    PlaceHit place{textMember(*hit, u"title", &wrong), textMember(*hit, u"subtitle", &wrong)};
    if (wrong) return std::nullopt;
    hits.append(place);
  }
  return hits;
}

std::optional<QList<PlaceHit>> _photonReply(int status, const QString& body) {
  // Unlike in _placesReply, a status other than 200 means no hits here; only a malformed body
  // gives the empty optional that _searchPhoton turns into an exception.
  if (status != 200) return QList<PlaceHit>();
  const auto parsed = stored_json::parse(body);
  const stored_json::Object* object = parsed ? parsed->asObject() : nullptr;
  if (!object) return std::nullopt;
  QList<PlaceHit> hits;
  const stored_json::Value* features = stored_json::memberOf(*object, u"features");
  if (!features || features->isNull()) return hits;
  if (!features->asArray()) return std::nullopt;
  QStringList seen;
  for (const stored_json::Value& feature : *features->asArray()) {
    const stored_json::Object* map = feature.asObject();
    if (!map) return std::nullopt;
    const stored_json::Value* propsValue = stored_json::memberOf(*map, u"properties");
    // Stands in for absent properties: every text then reads as "", the title stays empty and the
    // feature is skipped.
    const stored_json::Object empty;
    const stored_json::Object* props = &empty;
    if (propsValue && !propsValue->isNull()) {
      props = propsValue->asObject();
      if (!props) return std::nullopt;
    }
    bool wrong = false;
    auto text = [&](QStringView name) { return textMember(*props, name, &wrong); };
    const QString name = text(u"name"), street = text(u"street"), number = text(u"housenumber");
    const QString city = text(u"city"), county = text(u"county"), state = text(u"state");
    const QString country = text(u"country");
    if (wrong) return std::nullopt;
    QStringList streetParts;
    for (const QString& part : {street, number})
      if (!part.isEmpty()) streetParts.append(part);
    const QString streetLine = streetParts.join(u' ');
    // With name "Museum", street "Ring", number "5" and city "Ulm" the hit is "Museum" with "Ring
    // 5, Ulm" below. Without the name, "Ring 5" moves up to be the title and only "Ulm" remains
    // below.
    const QString title = name.isEmpty() ? streetLine : name;
    if (title.isEmpty()) continue;
    QStringList parts;
    for (const QString& part :
         {name.isEmpty() ? QString() : streetLine, city.isEmpty() ? county : city, state, country}) {
      // A city found by its own name would otherwise repeat itself in the second line.
      if (!part.isEmpty() && part != title) parts.append(part);
    }
    const PlaceHit hit{title, parts.join(QStringLiteral(", "))};
    if (seen.contains(hit.value())) continue;
    seen.append(hit.value());
    hits.append(hit);
  }
  return hits;
}

QUrl placesUrl(const QString& query, const QString& session) {
  // Encoding keeps a "&" in the query from ending the parameter: "A&B" is sent as "A%26B".
  return withPath(services().maker, QStringLiteral("/api/places?q=") + http_io::percentEncoded(query) +
                                        QStringLiteral("&s=") + http_io::percentEncoded(session));
}

QUrl photonUrl(const QString& query) {
  QUrl url = withPath(services().geocoder, QStringLiteral("/api/"));
  QUrlQuery params;
  params.addQueryItem(QStringLiteral("q"), query);
  params.addQueryItem(QStringLiteral("limit"), QStringLiteral("6"));
  url.setQuery(params);
  return url;
}

QUrl staticMapUrl(const QString& location, int width) {
  // arg applies to the last literal alone. Run over the joined string, it would take the "%20" of
  // an encoded space for a place marker.
  return withPath(services().maker, QStringLiteral("/api/staticmap?q=") + http_io::percentEncoded(location) +
                                        QStringLiteral("&w=%1&h=%2").arg(width).arg(kMapHeight));
}

QUrl mapsSearchUrl(const QString& location) {
  return QUrl(QStringLiteral("https://www.google.com/maps/search/?api=1&query=") +
                  http_io::percentEncoded(location.trimmed()),
              QUrl::StrictMode);
}

// The texts are taken by value because the coroutine still needs query after it has been
// suspended.
QCoro::Task<QList<PlaceHit>> _searchPlaces(QString query, QString session) {
  try {
    const HttpResponse reply =
        co_await http_io::send("GET", placesUrl(query, session), {}, {}, kPlacesTimeoutMs);
    if (const auto hits = _placesReply(reply.status, reply.text())) co_return *hits;
  } catch (const std::exception&) {
    // No answer: the geocoder is asked instead.
  }
  try {
    // Awaiting inside the try is what lets the catch see a failure of the geocoder; it would
    // escape if the task were handed on unawaited.
    co_return co_await _searchPhoton(query);
  } catch (const std::exception&) {
    co_return QList<PlaceHit>();
  }
}

QCoro::Task<QList<PlaceHit>> _searchPhoton(QString query) {
  const HttpResponse reply = co_await http_io::send("GET", photonUrl(query), {}, {}, kPhotonTimeoutMs);
  const auto hits = _photonReply(reply.status, reply.text());
  if (!hits) throw std::runtime_error("the geocoder's answer is malformed");
  co_return *hits;
}

void openInMaps(const QString& location) { QDesktopServices::openUrl(mapsSearchUrl(location)); }

}  // namespace location_picker
