#pragma once
// The wallpaper's image picker: the desktop's file dialog.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <optional>

namespace prefs_io {

// Lets the user pick one image file; none when cancelled. Read errors reach
// the caller as IoError.
QCoro::Task<std::optional<QString>> pickImageFromDevice();

}  // namespace prefs_io
