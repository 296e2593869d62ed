/*
 * Loads account pictures over HTTP and keeps the results in one process-wide state. load() answers
 * from the kept pictures or failures when it can and otherwise joins or starts the one fetch for
 * that address; fetchAndKeep() files the outcome before it ends the sharing.
 */
#include "kit/avatar_pictures.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include "base/service_resets.h"
#include "base/shared_task.h"
#include "kit/still_image.h"
#include "platform/http_io.h"

namespace avatar_pictures {

namespace {

struct State {
  QHash<QString, QImage> pictures;
  QSet<QString> failures;
  QHash<QString, SharedTask<std::optional<QImage>>> loading;
  int requests = 0;
};

State& state() {
  static State s;
  return s;
}

// Images larger than this on a side are scaled down once, when decoded.
constexpr int kMaxSide = 256;

QCoro::Task<std::optional<QImage>> fetch(QString address) {
  const QUrl url(address);
  // Counted before sending, so a request that ends in a transport error counts too.
  ++state().requests;
  HttpResponse reply;
  const QByteArray method("GET");
  HttpHeaders headers;
  headers.append({QByteArray("Accept"), QByteArray("image/*")});
  try {
    QCoro::Task<HttpResponse> sending = http_io::send(method, url, headers);
    reply = co_await std::move(sending);
  } catch (const HttpTransportError&) {
    co_return std::nullopt;
  }
  if (reply.status != 200 || reply.body.isEmpty() || reply.body.size() > kMaxBytes) co_return std::nullopt;
  const StillImage::Frame frame =
      StillImage(ImageSource::bytes(reply.body, QStringLiteral("avatar:") + address)).load();
  if (frame.image.isNull()) co_return std::nullopt;
  QImage image = frame.image;
  // The shorter side becomes 256 and the longer one may stay above it, which leaves enough pixels
  // to cover a square: 1024 x 512 becomes 512 x 256.
  if (image.width() > kMaxSide || image.height() > kMaxSide)
    image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  co_return image;
}

// The outcome is stored and the loading entry removed with no suspension in between, so another
// load() finds either the running fetch or its result. Removing the entry without storing first
// would allow a second request.
QCoro::Task<std::optional<QImage>> fetchAndKeep(QString address) {
  const std::optional<QImage> image = co_await fetch(address);
  State& s = state();
  if (image)
    s.pictures.insert(address, *image);
  else
    s.failures.insert(address);
  s.loading.remove(address);
  co_return image;
}

}  // namespace

std::optional<QImage> cached(const QString& address) {
  const auto it = state().pictures.constFind(address);
  if (it == state().pictures.constEnd()) return std::nullopt;
  return *it;
}

bool failed(const QString& address) { return state().failures.contains(address); }

QCoro::Task<std::optional<QImage>> load(QString address) {
  if (std::optional<QImage> image = cached(address)) co_return image;
  if (address.isEmpty() || failed(address)) co_return std::nullopt;
  State& s = state();
  const QUrl url(address);
  if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) {
    // An address that can't be requested is filed as a failure as well, so failed() answers for it
    // from now on and no load is tried again.
    s.failures.insert(address);
    co_return std::nullopt;
  }
  auto it = s.loading.find(address);
  if (it == s.loading.end())
    it = s.loading.insert(address, SharedTask<std::optional<QImage>>(fetchAndKeep(address)));
  // A copy: the entry leaves the map when the fetch ends.
  const SharedTask<std::optional<QImage>> pending = *it;
  co_return co_await pending;
}

int requests() { return state().requests; }

void resetForTests() {
  State& s = state();
  s.pictures.clear();
  s.failures.clear();
  s.requests = 0;
}

}  // namespace avatar_pictures

namespace {
// The initialiser runs for its side effect, joining the reset before main(); nothing reads the
// constant.
[[maybe_unused]] const bool joinedAvatarPicturesResets =
    ServiceResets::join("avatar_pictures", &avatar_pictures::resetForTests);
}  // namespace
