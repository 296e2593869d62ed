#pragma once

class QWidget;

// The one symbol the host program looks up in the application library: it
// hands over its top-level window, into which the application builds its views.
extern "C" __attribute__((visibility("default"))) void qen_app_start(QWidget* window);

using QenAppStartFn = void (*)(QWidget* window);
inline constexpr const char* kAppStartSymbol = "qen_app_start";
