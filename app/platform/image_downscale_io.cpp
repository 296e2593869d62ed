/*
 * Returns the given bytes unchanged, whatever they hold, even when empty.
 */
#include "platform/image_downscale_io.h"

namespace image_downscale_io {

QCoro::Task<QByteArray> downscaleImageJpeg(QByteArray bytes) { co_return bytes; }

}  // namespace image_downscale_io
