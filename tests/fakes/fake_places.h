#pragma once
// The place services on loopback: the maker's place search and static map
// on one server, the public geocoder on another. Each answers what the test
// set for it and keeps every request.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "fake_http_server.h"

class FakePlaces {
 public:
  FakePlaces();

  QString makerBase() const { return maker_.base(); }
  QString geocoderBase() const { return geocoder_.base(); }
  const QList<FakeRequest>& makerRequests() const { return maker_.requests; }
  const QList<FakeRequest>& geocoderRequests() const { return geocoder_.requests; }

  // The answer to "/api/places" (default: ok with no hits).
  FakeResponse places = FakeResponse::json(200, QStringLiteral(R"({"ok":true,"hits":[]})"));
  // The answer to the geocoder's "/api/" (default: no features).
  FakeResponse photon =
      FakeResponse::json(200, QStringLiteral(R"({"type":"FeatureCollection","features":[]})"));
  // The bytes of "/api/staticmap" (default: a 2 x 1 PNG).
  QByteArray mapPng;

 private:
  FakeResponse answerMaker(const FakeRequest& request);

  FakeHttpServer maker_;
  FakeHttpServer geocoder_;
};
