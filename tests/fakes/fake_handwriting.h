#pragma once
// A loopback fake of the handwriting-recognition service: POST /request with
// the service's query and a JSON body of one line's ink, answered with
// ["SUCCESS", [[id, candidates, ...]]]. What each line gets back is the
// test's choice.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

#include "fake_http_server.h"

// One request as the service reads it.
struct HandwritingRequest {
  qint64 areaWidth = 0;
  qint64 areaHeight = 0;
  QString language;
  // Per stroke: its x values and y values, in thousandths.
  QList<std::pair<QList<qint64>, QList<qint64>>> ink;
  bool wellFormed = false;  // the body had the shape the service takes
};

class FakeHandwriting {
 public:
  // The reply to one request; by default a success with `candidates`.
  using Answer = std::function<FakeResponse(const HandwritingRequest&)>;

  FakeHandwriting();

  // Points the client at this fake (through the settings store).
  void install() const;
  QString base() const { return server_.base(); }
  // Answers this thread's client in-process, on the application's clock (see FakeHttpServer).
  void answerInProcess() { server_.answerInProcess(); }

  // The candidates of a successful reply to a request.
  static FakeResponse success(const QStringList& candidates);
  static HandwritingRequest read(const FakeRequest& request);

  Answer answer;
  QList<HandwritingRequest> seen;
  const QList<FakeRequest>& requests() const { return server_.requests; }

 private:
  FakeResponse handle(const FakeRequest& request);

  FakeHttpServer server_;
};
