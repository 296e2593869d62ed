#pragma once
// The local form of a cover file: its pixels compressed lightly, with the
// stamp of what it was drawn from, so that a start can tell a cover that is
// still current from one to draw again. Cheap to write and to read, unlike
// PNG; covers exchanged with Drive stay PNG.
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <optional>

#include "sketch_covers/sketch_cover.h"

namespace cover_file {

// The stamp of a cover source: equal for sources that draw the same cover.
QByteArray stampOf(const CoverSource& source);

// The file's bytes; none for an image too large for the form.
std::optional<QByteArray> encode(const QImage& image, const QByteArray& stamp);

struct Read {
  QImage image;
  QByteArray stamp;
};
// None for bytes of another form or damaged ones.
std::optional<Read> decode(const QByteArray& bytes);

// Whether the bytes are of this form (by their header alone).
bool isCoverFile(const QByteArray& bytes);
// The image width its header gives; 0 for bytes of another form.
int widthOf(const QByteArray& bytes);

}  // namespace cover_file
