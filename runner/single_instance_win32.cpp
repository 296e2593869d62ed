/*
 * Implements the single instance with a named mutex, a window property and WM_COPYDATA.
 * createMutex comes first, since waitForMutex uses its handle; findInstanceWindow must succeed
 * before activateInstanceWindow and send, which use the window it stored. copyDataOf serves the
 * receiving window and rebuilds the payload that send described.
 */
#include "single_instance_win32.h"

namespace single_instance {

namespace {
const wchar_t* const kMutexName = L"Local\\com.thornquay.Marrowleaf";
// Has to equal the property name that HostWindow sets in showEvent, or no window is ever found.
const wchar_t* const kWindowProperty = L"com.thornquay.Marrowleaf";
}  // namespace

BOOL CALLBACK findInstanceWindow(HWND window, LPARAM found) {
  if (GetPropW(window, kWindowProperty) == nullptr) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

CopyData copyDataOf(const COPYDATASTRUCT& data) {
  CopyData out;
  out.tag = quint64(data.dwData);
  if (data.lpData) out.bytes = QByteArray(static_cast<const char*>(data.lpData), int(data.cbData));
  return out;
}

}  // namespace single_instance

InstancePlatform::Mutex Win32InstancePlatform::createMutex() {
  mutex_ = CreateMutexW(nullptr, TRUE, single_instance::kMutexName);
  if (!mutex_) return Mutex::failed;
  // An existing mutex still yields a valid handle, and only the last error tells the cases apart,
  // so no other call may come between.
  return GetLastError() == ERROR_ALREADY_EXISTS ? Mutex::alreadyExists : Mutex::created;
}

bool Win32InstancePlatform::findInstanceWindow() {
  // Cleared first because the callback writes only on a match; a window from an earlier attempt
  // would otherwise look found.
  window_ = nullptr;
  EnumWindows(single_instance::findInstanceWindow, reinterpret_cast<LPARAM>(&window_));
  return window_ != nullptr;
}

void Win32InstancePlatform::activateInstanceWindow() {
  DWORD process = 0;
  GetWindowThreadProcessId(window_, &process);
  // Passes on the right to take the foreground, so the running instance can also raise itself.
  AllowSetForegroundWindow(process);
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
}

std::optional<qint64> Win32InstancePlatform::send(const single_instance::CopyData& data, int timeoutMs) {
  const QByteArray bytes = data.bytes.value_or(QByteArray());
  COPYDATASTRUCT copy{};
  copy.dwData = ULONG_PTR(data.tag);
  copy.cbData = DWORD(bytes.size());
  // Keeps absent data (null pointer) distinct from empty data. The bytes need to live only until
  // the blocking send below returns.
  copy.lpData = data.bytes ? const_cast<char*>(bytes.constData()) : nullptr;
  DWORD_PTR reply = 0;
  const LRESULT sent = SendMessageTimeoutW(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                           SMTO_ABORTIFHUNG, UINT(timeoutMs), &reply);
  if (sent == 0) return std::nullopt;
  return qint64(reply);
}

InstancePlatform::Wait Win32InstancePlatform::waitForMutex(int ms) {
  switch (WaitForSingleObject(mutex_, DWORD(ms))) {
    case WAIT_OBJECT_0:
      return Wait::acquired;
    // The owner ended without releasing the mutex. As the running instance never releases it, this
    // is how its exit normally shows, and ownership passes to the waiter.
    case WAIT_ABANDONED:
      return Wait::abandoned;
    case WAIT_TIMEOUT:
      return Wait::timedOut;
    default:
      return Wait::failed;
  }
}
