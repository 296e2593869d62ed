// The local form of cover files: what is written reads back pixel for pixel
// with its stamp, the stamp follows what the cover is drawn from, and bytes
// of another form or damaged ones read as no cover.
#include "sketch_covers/cover_file.h"

#include <gtest/gtest.h>

#include <QtCore/QtEndian>
#include <QtGui/QPainter>

namespace {

// Checks the byte form a drawn cover is stored in: encode packs an image with a stamp, decode
// gives both back or nothing, and stampOf turns what a cover is drawn from into a value to
// compare. The round trip uses a painted sample with an opaque left half, a clear right half and a
// translucent line, so full, empty and blended alpha all pass through. The damage cases alter
// copies of one good encoding at fixed offsets and therefore depend on the header's layout.
QImage sample(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(0xFBFBF7));
  p.setPen(QPen(QColor(30, 136, 229, 160), 3));
  p.drawLine(0, 0, size.width(), size.height());
  return image;
}

TEST(CoverFile, ACoverReadsBackPixelForPixelWithItsStamp) {
  for (const QSize size : {QSize(1, 1), QSize(300, 390), QSize(451, 587)}) {
    const QImage image = sample(size);
    const QByteArray stamp = cover_file::stampOf(CoverSource{});
    const std::optional<QByteArray> bytes = cover_file::encode(image, stamp);
    ASSERT_TRUE(bytes) << size.width();
    EXPECT_TRUE(cover_file::isCoverFile(*bytes));
    EXPECT_EQ(cover_file::widthOf(*bytes), size.width());
    const std::optional<cover_file::Read> read = cover_file::decode(*bytes);
    ASSERT_TRUE(read) << size.width();
    // QImage equality includes the pixel format, so decode has to return ARGB32_Premultiplied and
    // not merely the same colours.
    EXPECT_TRUE(read->image == image) << size.width();
    EXPECT_EQ(read->stamp, stamp);
  }
  QImage rgb(20, 10, QImage::Format_RGB32);
  rgb.fill(Qt::darkGreen);
  const std::optional<cover_file::Read> other = cover_file::decode(*cover_file::encode(rgb, "s"));
  ASSERT_TRUE(other);
  // A pixel is compared instead of the whole image, because images of different formats are
  // unequal even when their colours agree.
  EXPECT_EQ(other->image.pixel(5, 5), rgb.pixel(5, 5)) << "another pixel format is kept as its colours";
}

TEST(CoverFile, TheStampChangesWithEveryPartOfTheSource) {
  const CoverSource base{QStringLiteral("plain"), QStringLiteral(R"({"bg":"#fff"})"),
                         QStringList{QStringLiteral(R"({"p":[0.1,0.1]})")}, QStringLiteral("text")};
  const QByteArray stamp = cover_file::stampOf(base);
  EXPECT_EQ(cover_file::stampOf(base), stamp) << "the same source, the same stamp";
  struct Case {
    const char* why;
    CoverSource source;
  };
  // Each row departs from base in one field, so a failure names the field the stamp overlooked.
  const Case cases[] = {
      {"paper", {QStringLiteral("lines"), base.settings, base.strokes, base.text}},
      {"settings", {base.paper, QStringLiteral(R"({"bg":"#000"})"), base.strokes, base.text}},
      {"no settings", {base.paper, std::nullopt, base.strokes, base.text}},
      {"strokes", {base.paper, base.settings, QStringList{QStringLiteral(R"({"p":[0.2,0.1]})")}, base.text}},
      {"no strokes", {base.paper, base.settings, QStringList{}, base.text}},
      {"text", {base.paper, base.settings, base.strokes, QStringLiteral("texts")}},
  };
  for (const Case& c : cases) EXPECT_NE(cover_file::stampOf(c.source), stamp) << c.why;
  // Both lists join to "abc", so the stamp must take in where each stroke ends and not just the
  // joined text.
  const CoverSource split{base.paper, base.settings, QStringList{"ab", "c"}, base.text};
  const CoverSource splitElsewhere{base.paper, base.settings, QStringList{"a", "bc"}, base.text};
  EXPECT_NE(cover_file::stampOf(split), cover_file::stampOf(splitElsewhere)) << "strokes split elsewhere";
  const CoverSource empty{QString(), std::nullopt, {}, QString()};
  const CoverSource emptySettings{QString(), QString(), {}, QString()};
  EXPECT_NE(cover_file::stampOf(empty), cover_file::stampOf(emptySettings)) << "absent is not empty";
}

TEST(CoverFile, OtherFormsAndDamagedBytesReadAsNoCover) {
  const QByteArray good = *cover_file::encode(sample({64, 80}), "stamp");
  // Overwrites four bytes of a copy, high byte first, as the header stores its numbers; good
  // itself stays intact for the other rows.
  const auto withU32At = [&good](int at, quint32 value) {
    QByteArray bytes = good;
    qToBigEndian(value, bytes.data() + at);
    return bytes;
  };
  struct Case {
    const char* why;
    QByteArray bytes;
  };
  // Byte 4 is the version, 5 the width and 9 the height; the five-byte stamp starts at 14, which
  // puts the claimed plain size at 14 + 5. A width of 65 on this 64 by 80 image would need 20,800
  // bytes at 4 a pixel, where there are 20,480.
  const Case cases[] = {
      {"empty", QByteArray()},
      {"a PNG", QByteArray("\x89PNG\r\n\x1a\n0000000000000000000000", 30)},
      {"the header alone", good.left(14)},
      {"cut in the pixels", good.left(good.size() - 10)},
      {"another version", QByteArray(good).replace(4, 1, "\x02")},
      {"a width of 0", withU32At(5, 0)},
      {"an enormous height", withU32At(9, 1u << 30)},
      {"another width than the pixels", withU32At(5, 65)},
      {"a claimed plain size of 4 GiB", withU32At(14 + 5, 0xFFFFFFFF)},
      {"scrambled pixels", QByteArray(good).replace(good.size() - 40, 20, QByteArray(20, '\x5A'))},
  };
  for (const Case& c : cases) EXPECT_FALSE(cover_file::decode(c.bytes)) << c.why;
  // Picks the PNG row by its index, so a row added above it would change what is checked here.
  EXPECT_EQ(cover_file::widthOf(cases[1].bytes), 0) << "a PNG is not of this form";
  EXPECT_TRUE(cover_file::decode(good)) << "the undamaged bytes read";
}

}  // namespace
