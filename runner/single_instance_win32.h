#pragma once
// The single instance on Windows: the named mutex of the logon, the window
// that carries the instance property, and WM_COPYDATA. Built on Windows only.
#include <windows.h>

#include "single_instance.h"

class Win32InstancePlatform : public InstancePlatform {
 public:
  Mutex createMutex() override;
  bool findInstanceWindow() override;
  void activateInstanceWindow() override;
  std::optional<qint64> send(const single_instance::CopyData& data, int timeoutMs) override;
  Wait waitForMutex(int ms) override;

 private:
  // Kept open for the life of the process, never released.
  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
};

namespace single_instance {
// The enumeration callback: stops at the window that carries the property.
BOOL CALLBACK findInstanceWindow(HWND window, LPARAM found);
// The receiving side of WM_COPYDATA: the payload the structure describes.
CopyData copyDataOf(const COPYDATASTRUCT& data);
}  // namespace single_instance
