// Plays the uninstaller that loads FmUninst: it sets up the machine the library sees (command line, platform,
// Windows folder, start-up files, the machine-wide "Path"), puts the built library where the uninstaller keeps
// it, loads it from there and calls its first entry.
#pragma once

#include "platform/com/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fm::setup {

enum class HostPlatform { NineX, NT, Win32s };  // Win32s: a platform that is neither

class UninstallerHost {
 public:
  std::string command_line = "-fC:\\BOARDS\\setup.isu -cC:\\BOARDS\\fmuninst.dll";
  HostPlatform platform = HostPlatform::NT;
  std::string windows_folder = "C:\\WINDOWS";
  std::string library_path = "C:\\BOARDS\\fmuninst.dll";  // where the uninstaller put the library

  // Files under the machine root, by Windows name, written as given (no line-break changes).
  static void write_file(const std::string& windows_name, const std::string& bytes);
  static std::optional<std::string> read_file(const std::string& windows_name);
  static bool exists(const std::string& windows_name);

  // HKLM "SYSTEM\CurrentControlSet\Control\Session Manager\Environment" "Path".
  static void set_machine_path(const std::string& value, DWORD type);
  struct PathValue {
    std::string text;
    DWORD type = 0;
  };
  static std::optional<PathValue> machine_path();

  // Sets the machine up, loads the library from library_path and calls UninstInitialize(0, 0, 0) (the result),
  // or UninstUnInitialize when `second_entry`. nullopt when the library or its entry cannot be loaded.
  std::optional<std::int32_t> run(bool second_entry = false) const;
};

}  // namespace fm::setup
