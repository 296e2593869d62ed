#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>

namespace image_downscale_io {

// The bytes to store for an image. Images are kept as given on this platform.
QCoro::Task<QByteArray> downscaleImageJpeg(QByteArray bytes);

}  // namespace image_downscale_io
