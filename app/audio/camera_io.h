#pragma once
// Taking one photo with the machine's camera: a small dialog with the live
// picture, "Take photo" and "Cancel". The camera sits behind a replaceable
// function so that tests can stand in for it; a machine without a camera
// lets the user pick a picture file instead.
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "audio/audio_tools_io.h"

namespace camera_io {

using Camera = std::function<QCoro::Task<std::optional<audio_tools_io::DeviceFile>>()>;

// The photo as JPEG bytes named "Photo <date time>.jpg", or none when cancelled.
QCoro::Task<std::optional<audio_tools_io::DeviceFile>> takePhoto();
// Whether the machine offers any camera.
bool hasCamera();

void setCamera(Camera camera);
void resetCamera();

}  // namespace camera_io
