// The uninstaller harness: the machine set up through the platform's settings, the library loaded with dlopen.
#include "setup/testing/UninstallerHost.h"

#include "platform/registry/Registry.h"
#include "platform/services/CommandLine.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/SystemInfo.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace fm::setup {

namespace {
constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
}

void UninstallerHost::write_file(const std::string& windows_name, const std::string& bytes) {
  fm::replace_file_atomically(fm::map_path(windows_name), bytes);
}

std::optional<std::string> UninstallerHost::read_file(const std::string& windows_name) {
  return fm::read_whole_file(fm::map_path(windows_name));
}

bool UninstallerHost::exists(const std::string& windows_name) { return fm::file_exists(fm::map_path(windows_name)); }

void UninstallerHost::set_machine_path(const std::string& value, DWORD type) {
  fm::reg::write_string(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", value, type);
}

// Any lookup result other than Found gives nullopt, while a value that exists but is empty gives a
// PathValue with empty text.
std::optional<UninstallerHost::PathValue> UninstallerHost::machine_path() {
  fm::reg::Value v;
  if (fm::reg::lookup(HKEY_LOCAL_MACHINE, kEnvironmentKey, "Path", &v) != fm::reg::Lookup::Found) return std::nullopt;
  return PathValue{std::string(v.data.begin(), v.data.end()), v.type};
}

// The settings come before dlopen, so the library finds them in place from its first instruction.
// They belong to the process, not to this object, and stay set after the return.
std::optional<std::int32_t> UninstallerHost::run(bool second_entry) const {
  fm::set_command_line(command_line);
  switch (platform) {
    case HostPlatform::NineX: fm::set_os_version(4, 10, VER_PLATFORM_WIN32_WINDOWS); break;
    case HostPlatform::NT: fm::set_os_version(5, 0, VER_PLATFORM_WIN32_NT); break;
    // Platform id 0 equals neither of the two constants above.
    case HostPlatform::Win32s: fm::set_os_version(3, 10, 0); break;
  }
  fm::set_windows_folder(windows_folder);
  const std::filesystem::path library = fm::map_path(library_path);
  // A failure to create the folder is not tested by itself: copy_file sets the code anew and fails
  // if the folder is missing.
  std::error_code ec;
  std::filesystem::create_directories(library.parent_path(), ec);
  // Overwriting is needed because a planted file or an earlier copy may already be there.
  std::filesystem::copy_file(FM_UNINST_LIBRARY, library, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return std::nullopt;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::nullopt;
  using Entry = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);
  // If the entry is missing, result stays nullopt, but the handle is still closed.
  auto entry = reinterpret_cast<Entry>(dlsym(handle, second_entry ? "UninstUnInitialize" : "UninstInitialize"));
  std::optional<std::int32_t> result;
  if (entry) result = entry(0, 0, 0);
  // The entry may have deleted the library's file by now; the loaded mapping stays valid until
  // this call.
  dlclose(handle);
  return result;
}

}  // namespace fm::setup
