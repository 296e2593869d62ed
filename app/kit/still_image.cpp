/*
 * Decodes the first frame of a file or byte array and keeps successful results in a process-wide
 * cache under the source's key. cached() looks there first and falls back on load().
 */
#include "kit/still_image.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>

namespace {

struct StillCache {
  // Images are inserted at the default cost of 1, so the limit counts images and not their bytes.
  QCache<QString, QImage> images{StillImage::kCacheEntries};
  int decodes = 0;
};

StillCache& cache() {
  static StillCache c;
  return c;
}

}  // namespace

ImageSource ImageSource::file(QString path) { return ImageSource(QStringLiteral("file:") + path, path, {}); }

ImageSource ImageSource::bytes(QByteArray data, QString key) {
  return ImageSource(QStringLiteral("bytes:") + key, {}, std::move(data));
}

StillImage::Frame StillImage::load() const {
  // Declared before the reader, so that it outlives the reader using it.
  QBuffer buffer;
  QImageReader reader;
  if (inner_.path_.isEmpty()) {
    buffer.setData(inner_.data_);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
  } else {
    reader.setFileName(inner_.path_);
  }
  // Applies the orientation stored in the image's metadata.
  reader.setAutoTransform(true);
  QImage first = reader.read();
  if (first.isNull()) return {{}, reader.errorString()};
  return {std::move(first), {}};
}

StillImage::Frame StillImage::cached() const {
  StillCache& c = cache();
  // The copy shares its pixels, so it stays valid after the entry is evicted.
  if (const QImage* hit = c.images.object(inner_.key())) return {*hit, {}};
  Frame frame = load();
  ++c.decodes;
  // Errors are not kept: the next showing tries again.
  if (!frame.image.isNull()) c.images.insert(inner_.key(), new QImage(frame.image));
  return frame;
}

int StillImage::decodes() { return cache().decodes; }

void StillImage::clearCache() { cache().images.clear(); }

// Uses the key alone, as equality does, so equal images hash alike.
size_t qHash(const StillImage& image, size_t seed) {
  return qHashMulti(seed, QStringLiteral("StillImage"), image.inner().key());
}
