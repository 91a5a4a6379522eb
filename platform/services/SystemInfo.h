// System queries: the version of the system the programs believe they run on (6.1 unless told otherwise).
#pragma once

#include "platform/com/WinTypes.h"

#include <string>

constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};
using OSVERSIONINFO = OSVERSIONINFOA;

// dwOSVersionInfoSize must be at least sizeof(OSVERSIONINFOA), else FALSE with ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExA(OSVERSIONINFOA* info);
inline BOOL GetVersionEx(OSVERSIONINFOA* info) { return GetVersionExA(info); }

// The Windows folder (fm::set_windows_folder; "C:\WINDOWS" by default), without a trailing backslash. The length
// without terminator when it fits in `chars`, else the size needed with it (the buffer then holds "").
UINT GetWindowsDirectoryA(char* buffer, UINT chars);
inline UINT GetWindowsDirectory(char* buffer, UINT chars) { return GetWindowsDirectoryA(buffer, chars); }

namespace fm {

// The version answered: set_os_version, else $FLOWMESH_OS_VERSION ("5.1", or "4.10 9x" for the 9x line), else
// 6.1 on the NT line. A negative major drops the setting.
void set_os_version(int major, int minor, DWORD platform_id = VER_PLATFORM_WIN32_NT);
void os_version_reset_for_test();

// The Windows folder GetWindowsDirectoryA answers; an empty text restores "C:\WINDOWS".
void set_windows_folder(std::string folder);
std::string windows_folder();

}  // namespace fm
