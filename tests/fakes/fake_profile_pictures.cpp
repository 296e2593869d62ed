/*
 * Each GET under "/p/" is looked up in the answers table as it arrives, so a test may add or
 * replace a picture between two requests.
 */
#include "fake_profile_pictures.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

FakeProfilePictures::FakeProfilePictures()
    : server_([this](const FakeRequest& request) {
        const QString prefix = QStringLiteral("/p/");
        if (request.method == "GET" && request.path.startsWith(prefix)) {
          // The path is already percent-decoded: "/p/a%20b" finds the name "a b".
          const auto it = answers.constFind(request.path.mid(prefix.size()));
          if (it != answers.constEnd()) return *it;
        }
        return FakeResponse::json(404, QStringLiteral("{}"));
      }) {}

void FakeProfilePictures::servePng(const QString& name, const QColor& color, int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(color);
  FakeResponse response;
  QBuffer buffer(&response.body);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "image/png"));
  answers.insert(name, response);
}
