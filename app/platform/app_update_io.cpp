/*
 * Does no update work: the watch completes at once, and applying throws UnsupportedError.
 */
#include "platform/app_update_io.h"

#include "platform/unsupported_error.h"

namespace app_update_io {

QCoro::Task<> watchForUpdates(QStringList, QString) { co_return; }

void applyUpdate() { throw UnsupportedError("updates are not applied from within the application"); }

}  // namespace app_update_io
