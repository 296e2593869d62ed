#pragma once
// Task locations: one line of text whose first comma parts the place from its
// address. Places are searched on the maker's service, with a public geocoder
// of the Photon kind behind it; the static map comes from the maker's service.
// Both base addresses are settings.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <optional>

struct PlaceHit {
  QString title;
  QString subtitle;
  // The location text that choosing the hit gives.
  QString value() const { return subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle; }
  bool operator==(const PlaceHit&) const = default;
};

namespace location_picker {

inline constexpr qint64 kPlacesTimeoutMs = 5000;
inline constexpr qint64 kPhotonTimeoutMs = 6000;
inline constexpr qint64 kTypingDelayMs = 250;
inline constexpr int kMapHeight = 140;

// The base addresses of the maker's service and of the geocoder.
struct Services {
  QUrl maker = QUrl(QStringLiteral("https://thornquay.com"));
  QUrl geocoder = QUrl(QStringLiteral("https://photon.komoot.io"));
};
Services& services();

// Before the first comma and after it, both trimmed; without a comma the trimmed text and "".
PlaceHit splitLocation(const QString& location);

// The recent rows of the picker for the current location and the typed query.
QStringList recentRows(const QStringList& suggestions, const QString& current, const QString& query);

// 24 base-36 digits.
QString _newSession();

// The hits of a place-search reply; none when the geocoder is to be asked instead.
std::optional<QList<PlaceHit>> _placesReply(int status, const QString& body);
// The hits of a geocoder reply; none when the reply is malformed (the search fails).
std::optional<QList<PlaceHit>> _photonReply(int status, const QString& body);

QUrl placesUrl(const QString& query, const QString& session);
QUrl photonUrl(const QString& query);
QUrl staticMapUrl(const QString& location, int width);
QUrl mapsSearchUrl(const QString& location);

// Never throws: every failure of the place search falls back to the geocoder,
// and every failure of the geocoder gives no hits.
QCoro::Task<QList<PlaceHit>> _searchPlaces(QString query, QString session);
// Throws when the geocoder cannot be reached or answers malformed.
QCoro::Task<QList<PlaceHit>> _searchPhoton(QString query);

// Opens the map search in the browser; not awaited.
void openInMaps(const QString& location);

}  // namespace location_picker
