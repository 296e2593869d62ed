/*
 * Both scalers pass their picture through one conversion first, which leaves pictures that already
 * hold direct colour as they are.
 */
#include "base/picture_scale.h"

namespace {

QImage fullColour(const QImage& picture) {
  // An 8-bit grey picture has no colour table either, but its depth converts it.
  if (picture.colorCount() == 0 && picture.depth() >= 16) return picture;
  return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

}  // namespace

namespace picture_scale {

QImage scaled(const QImage& picture, QSize size, Qt::AspectRatioMode mode) {
  return fullColour(picture).scaled(size, mode, Qt::SmoothTransformation);
}

QImage scaledToWidth(const QImage& picture, int width) {
  return fullColour(picture).scaledToWidth(width, Qt::SmoothTransformation);
}

}  // namespace picture_scale
