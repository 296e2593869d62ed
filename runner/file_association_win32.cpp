// The association on Windows: the registry values of the current user.
#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "file_association.h"

namespace file_association {

namespace {

// Writes data as REG_SZ unless the stored value already equals it.
bool setRegistryStringIfDifferent(const RegistryRow& row) {
  HKEY key = nullptr;
  // Opens the key or creates it with its missing parents. On failure the row is skipped and
  // reported as unchanged, and the remaining rows are still tried.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(row.key.utf16()), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LPCWSTR name = row.name ? reinterpret_cast<LPCWSTR>(row.name->utf16()) : nullptr;
  // The size in bytes includes the terminating NUL, as REG_SZ data should: "abc" takes 8.
  const DWORD bytes = DWORD((row.data.size() + 1) * 2);
  DWORD type = 0;
  DWORD size = 0;
  bool equal = false;
  // The first query asks only for type and size. The data is read only when both fit, so the
  // buffer needs no more than the expected size.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size == bytes) {
    QByteArray stored(int(size), '\0');
    // If this second read fails, equal stays false and the value is written again.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(stored.data()), &size) ==
        ERROR_SUCCESS)
      equal = registryValueEquals(type, stored, row.data);
  }
  if (!equal) RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(row.data.utf16()), bytes);
  RegCloseKey(key);
  return !equal;
}

}  // namespace

bool registerWhenAsked(const QString& executablePath) {
  if (executablePath.isEmpty()) return false;
  const bool changed = writeRows(registryRows(executablePath) + linkRegistryRows(executablePath),
                                 setRegistryStringIfDifferent);
  // Sent once after the last row, so the shell rereads its associations with all values in place;
  // a start that finds everything equal sends nothing.
  if (changed) SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return changed;
}

void registerAtStart(const QString& executablePath) { registerWhenAsked(executablePath); }

}  // namespace file_association
