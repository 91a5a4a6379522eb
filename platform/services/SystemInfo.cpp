// The system version the programs see.
#include "platform/services/SystemInfo.h"

#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The defaults are the version answered when neither a setting nor the environment gives one.
struct Version {
  int major = 6;
  int minor = 1;
  DWORD platform = VER_PLATFORM_WIN32_NT;
};

// Guards the three values below, which callers on different threads may set and read.
std::mutex g_mu;
bool g_set = false;
Version g_version;
std::string g_windows_folder;

// Runs again on each query while nothing is set, so a changed variable shows at the next call.
Version from_environment() {
  Version v;
  const char* env = std::getenv("FLOWMESH_OS_VERSION");
  int major = 0, minor = 0;
  char line[8] = {};
  if (!env) return v;
  const int items = std::sscanf(env, "%d.%d %7s", &major, &minor, line);
  // Both numbers are needed: "6" yields one item and falls back to 6.1 as a whole.
  if (items < 2 || major < 0 || minor < 0) return v;
  v.major = major;
  v.minor = minor;
  // "4.10 9x" yields three items and the 9x platform; "5.1" yields two and stays NT, as does any
  // other third word.
  v.platform = items == 3 && std::strcmp(line, "9x") == 0 ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
  return v;
}

}  // namespace

namespace fm {

void set_os_version(int major, int minor, DWORD platform_id) {
  std::lock_guard lk(g_mu);
  // With a negative major the stored version is ignored, and the environment decides again.
  g_set = major >= 0;
  g_version = Version{major, minor < 0 ? 0 : minor, platform_id};
}

void os_version_reset_for_test() {
  set_os_version(-1, 0);
  set_windows_folder({});
}

void set_windows_folder(std::string folder) {
  std::lock_guard lk(g_mu);
  g_windows_folder = std::move(folder);
}

std::string windows_folder() {
  std::lock_guard lk(g_mu);
  return g_windows_folder.empty() ? "C:\\WINDOWS" : g_windows_folder;
}

}  // namespace fm

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Version v;
  {
    std::lock_guard lk(g_mu);
    v = g_set ? g_version : from_environment();
  }
  info->dwMajorVersion = static_cast<DWORD>(v.major);
  info->dwMinorVersion = static_cast<DWORD>(v.minor);
  // Only 6.1 and 5.1 have a build number here; other versions answer 0.
  info->dwBuildNumber = v.major == 6 && v.minor == 1 ? 7601 : v.major == 5 && v.minor == 1 ? 2600 : 0;
  info->dwPlatformId = v.platform;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

UINT GetWindowsDirectoryA(char* buffer, UINT chars) {
  const std::string folder = fm::windows_folder();
  // The default folder has 10 characters: chars 11 copies it and returns 10, chars 10 returns 11.
  if (folder.size() + 1 > chars) {
    if (buffer && chars) buffer[0] = '\0';
    return static_cast<UINT>(folder.size() + 1);
  }
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return static_cast<UINT>(folder.size());
}
