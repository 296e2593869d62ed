#pragma once
// Profile pictures on loopback: each name under "/p/" answers the bytes the
// test set for it (a PNG by default), anything else 404; every request kept.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QColor>

#include "fake_http_server.h"

class FakeProfilePictures {
 public:
  FakeProfilePictures();

  // The picture address of a name.
  QString url(const QString& name) const { return server_.base() + QStringLiteral("/p/") + name; }
  const QList<FakeRequest>& requests() const { return server_.requests; }
  // Serves a square PNG of one colour under the name.
  void servePng(const QString& name, const QColor& color, int side = 96);
  // Serves an answer of the test's choosing under the name.
  QHash<QString, FakeResponse> answers;

 private:
  FakeHttpServer server_;
};
