/*
 * Two loopback servers share this object's public fields: their handlers read the fields on each
 * request, so a value the test sets later counts from the next request on.
 */
#include "fake_places.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

FakePlaces::FakePlaces()
    : maker_([this](const FakeRequest& request) { return answerMaker(request); }),
      geocoder_([this](const FakeRequest& request) {
        // The trailing slash is part of the match, so "/api" gets the 404.
        if (request.path != u"/api/") return FakeResponse::json(404, QStringLiteral("{}"));
        return photon;
      }) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.fill(QColor(0x33, 0x66, 0x99));
  QBuffer buffer(&mapPng);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
}

FakeResponse FakePlaces::answerMaker(const FakeRequest& request) {
  if (request.path == u"/api/places") return places;
  if (request.path == u"/api/staticmap") {
    FakeResponse response;
    response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "image/png"));
    response.body = mapPng;
    return response;
  }
  return FakeResponse::json(404, QStringLiteral("{}"));
}
