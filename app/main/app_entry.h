#pragma once

class QWidget;
class HostMessenger;

// The one symbol the host program looks up in the application library: it
// hands over its top-level window, into which the application builds its
// views, and its end of the message link (platform/host_messenger.h).
extern "C" __attribute__((visibility("default"))) void qen_app_start(QWidget* window, HostMessenger* host);

using QenAppStartFn = void (*)(QWidget* window, HostMessenger* host);
inline constexpr const char* kAppStartSymbol = "qen_app_start";
