#pragma once
// Decoded page and note images by media id, shared by every view that shows
// them. Images are decoded at the size they are shown (never above their own),
// held least recently used first within a budget of bytes, and an image whose
// bytes are missing or do not decode is not read again until a back-off has
// passed.
#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <optional>

#include "base/observable.h"

class SketchImageCache {
 public:
  // Decoded pixels held at most.
  static constexpr qint64 kDefaultBudgetBytes = 192LL * 1024 * 1024;
  // Sizes are rounded up to steps of this many pixels on their longer side,
  // so that small zoom changes reuse one decode.
  static constexpr int kSizeStep = 256;
  // Waits after a failed load before the next read: doubled after each
  // failure, up to the last.
  static constexpr qint64 kFirstRetryMs = 2'000;
  static constexpr qint64 kLastRetryMs = 120'000;

  // The image, at least big enough for `shown` device pixels (its own size
  // when shown is empty or larger); none when its bytes are missing, do not
  // decode, or failed a moment ago. Concurrent loads of one image share one
  // read and decode.
  static QCoro::Task<std::optional<QImage>> load(QString mediaId, QSize shown = {});
  // The held image when it is big enough for `shown`; never starts a load.
  static std::optional<QImage> cached(const QString& mediaId, QSize shown = {});
  // Told after every newly decoded image.
  static Notifier& revision();

  static qint64 bytesHeld();
  static qint64 budgetBytes;
  // The bytes of a media id: the local media store's file (replaceable in tests).
  static std::function<QCoro::Task<std::optional<QByteArray>>(QString)> read;
  static void reset();
};
