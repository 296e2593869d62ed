// The host window's Windows side: the instance property, the hand-over
// message, and the title bar that follows the system's app theme.
#include <dwmapi.h>
#include <windows.h>

#include "host_window.h"
#include "single_instance_win32.h"

namespace {

const wchar_t* const kWindowProperty = L"com.thornquay.Marrowleaf";
constexpr DWORD kUseImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE

// Dark when the system's AppsUseLightTheme is 0; unchanged when it cannot be read.
void applyTitleBarTheme(HWND window) {
  DWORD light = 1;
  DWORD size = sizeof(light);
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
    return;
  const BOOL dark = light == 0;
  DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

}  // namespace

void HostWindow::showEvent(QShowEvent* event) {
  const HWND window = reinterpret_cast<HWND>(winId());
  SetPropW(window, kWindowProperty, reinterpret_cast<HANDLE>(1));
  applyTitleBarTheme(window);
  QWidget::showEvent(event);
}

bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  const MSG* msg = static_cast<const MSG*>(message);
  if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED) {
    applyTitleBarTheme(msg->hwnd);
  } else if (msg->message == WM_DESTROY) {
    RemovePropW(msg->hwnd, kWindowProperty);
  } else if (msg->message == WM_COPYDATA && msg->lParam) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(msg->lParam);
    if (copy->dwData == single_instance::kHandOverTag) {
      *result = receiveHandOver(single_instance::copyDataOf(*copy));
      return true;
    }
  }
  return QWidget::nativeEvent(eventType, message, result);
}
