#pragma once
// Pictures scaled for thumbnails with their true colours.
#include <QtCore/QSize>
#include <QtGui/QImage>

namespace picture_scale {

// The picture scaled smoothly to size. A picture with a colour map (1-bit or
// 8-bit palette) is turned to full colour first: Qt's smooth scaling of a
// 1-bit picture keeps one bit a pixel and drops its colour map, which shows
// as black-and-white noise.
QImage scaled(const QImage& picture, QSize size, Qt::AspectRatioMode mode);
// The picture scaled smoothly to width, the same way.
QImage scaledToWidth(const QImage& picture, int width);

}  // namespace picture_scale
