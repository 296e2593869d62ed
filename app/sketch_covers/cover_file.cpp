/*
 * Turns a cover image and its stamp into a compact byte form and back, and computes the stamp from
 * a cover's source. A cover is current when the stamp that decode returns equals stampOf for the
 * present source. The header has fixed offsets, so isCoverFile and widthOf answer without
 * inflating the pixels, and decode checks every size before it copies a row. Nothing is kept
 * between calls, and input that does not fit gives none, false or 0.
 */
#include "sketch_covers/cover_file.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QtEndian>
#include <cstring>

namespace cover_file {
namespace {

// "QCOV", a version byte, then width and height (big-endian 32 bits), the stamp's length byte and the
// stamp, then the pixels (premultiplied ARGB rows without padding) through zlib at its fastest level.
constexpr char kMagic[] = "QCOV";
constexpr int kMagicSize = 4;
constexpr char kVersion = 1;
// 4 + 1 + 4 + 4 + 1 = 14 bytes: the width starts at 5, the height at 9, the stamp's length is at
// 13 and the stamp begins at 14.
constexpr int kFixedHeader = kMagicSize + 1 + 4 + 4 + 1;
constexpr int kMaxSide = 8192;
constexpr int kCompression = 1;

quint32 readU32(const QByteArray& bytes, int at) { return qFromBigEndian<quint32>(bytes.constData() + at); }

void appendU32(QByteArray& bytes, quint32 value) {
  char raw[4];
  qToBigEndian(value, raw);
  bytes.append(raw, 4);
}

}  // namespace

QByteArray stampOf(const CoverSource& source) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  // Each text goes in behind its length, so that "ab", "c" and "a", "bc" give different stamps.
  const auto add = [&hash](const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray length;
    appendU32(length, quint32(utf8.size()));
    hash.addData(length);
    hash.addData(utf8);
  };
  add(source.paper);
  // The leading digit keeps missing settings apart from empty ones.
  add(source.settings ? QStringLiteral("1") + *source.settings : QStringLiteral("0"));
  const QStringList strokes = source.strokes.texts();
  // The count marks where the strokes end, so the typed text cannot pass for one more stroke.
  add(QString::number(strokes.size()));
  for (const QString& stroke : strokes) add(stroke);
  add(source.text);
  return hash.result();
}

std::optional<QByteArray> encode(const QImage& image, const QByteArray& stamp) {
  // The stamp's length has a single byte in the header, hence the limit of 255.
  if (image.isNull() || image.width() > kMaxSide || image.height() > kMaxSide || stamp.size() > 255)
    return std::nullopt;
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
  QByteArray raw(rowBytes * pixels.height(), Qt::Uninitialized);
  for (int y = 0; y < pixels.height(); ++y)
    std::memcpy(raw.data() + y * rowBytes, pixels.constScanLine(y), size_t(rowBytes));
  QByteArray bytes(kMagic, kMagicSize);
  bytes.append(kVersion);
  appendU32(bytes, quint32(pixels.width()));
  appendU32(bytes, quint32(pixels.height()));
  bytes.append(char(stamp.size()));
  bytes.append(stamp);
  bytes.append(qCompress(raw, kCompression));
  return bytes;
}

bool isCoverFile(const QByteArray& bytes) {
  return bytes.size() >= kFixedHeader && bytes.startsWith(QByteArrayView(kMagic, kMagicSize)) &&
         bytes[kMagicSize] == kVersion;
}

// Also 0 for a width above kMaxSide; the height and the pixels are not looked at.
int widthOf(const QByteArray& bytes) {
  if (!isCoverFile(bytes)) return 0;
  const quint32 width = readU32(bytes, kMagicSize + 1);
  return width <= quint32(kMaxSide) ? int(width) : 0;
}

std::optional<Read> decode(const QByteArray& bytes) {
  if (!isCoverFile(bytes)) return std::nullopt;
  const quint32 width = readU32(bytes, kMagicSize + 1);
  const quint32 height = readU32(bytes, kMagicSize + 5);
  if (width == 0 || height == 0 || width > quint32(kMaxSide) || height > quint32(kMaxSide))
    return std::nullopt;
  // Without quint8 a length of 200 would read as -56 where char is signed.
  const int stampSize = quint8(bytes[kFixedHeader - 1]);
  const qsizetype pixelsAt = kFixedHeader + stampSize;
  // qCompress puts the plain length first: a file that claims another size is not inflated at all.
  if (bytes.size() < pixelsAt + 4) return std::nullopt;
  const qsizetype rowBytes = qsizetype(width) * 4;
  // A 100 × 50 cover must claim 20000 bytes. The largest, 8192 × 8192 × 4 = 268435456, still fits
  // 32 bits.
  if (readU32(bytes, int(pixelsAt)) != quint32(rowBytes * height)) return std::nullopt;
  const QByteArray raw = qUncompress(bytes.mid(pixelsAt));
  // qUncompress returns an empty array for damaged data, which this check turns into none.
  if (raw.size() != rowBytes * qsizetype(height)) return std::nullopt;
  QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return std::nullopt;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), raw.constData() + y * rowBytes, size_t(rowBytes));
  return Read{std::move(image), bytes.mid(kFixedHeader, stampSize)};
}

}  // namespace cover_file
