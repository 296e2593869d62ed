// Images shown as their first frame only (account and collaborator avatars,
// attachment thumbnails): an animated source stands still. Still images over
// equal sources share one entry of the process's still-image cache.
#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QImage>
#include <QString>
#include <optional>

// Where an image comes from: a file, or bytes in memory named by a key that
// equal images share.
class ImageSource {
 public:
  static ImageSource file(QString path);
  static ImageSource bytes(QByteArray data, QString key);
  // "file:" + the path, or "bytes:" + the key.
  const QString& key() const { return key_; }
  bool operator==(const ImageSource& other) const { return key_ == other.key_; }

 private:
  friend class StillImage;
  ImageSource(QString key, QString path, QByteArray data)
      : key_(std::move(key)), path_(std::move(path)), data_(std::move(data)) {}
  QString key_;
  QString path_;
  QByteArray data_;
};

class StillImage {
 public:
  // Entries kept by the cache, newest use last; the oldest goes first.
  static constexpr int kCacheEntries = 64;

  explicit StillImage(ImageSource inner) : inner_(std::move(inner)) {}
  const ImageSource& inner() const { return inner_; }
  bool operator==(const StillImage& other) const { return inner_ == other.inner_; }

  struct Frame {
    QImage image;   // null on an error
    QString error;  // the reader's message, empty on success
  };
  // Decodes the first frame and nothing after it.
  Frame load() const;
  // The first frame through the cache: one decode per source while it stays cached.
  Frame cached() const;
  // Decodes done by cached() since the process started (for tests).
  static int decodes();
  static void clearCache();

 private:
  ImageSource inner_;
};

// Combines the type with the inner source.
size_t qHash(const StillImage& image, size_t seed = 0);
