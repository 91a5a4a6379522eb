// FmUninst: loaded by the uninstaller while it removes the board drivers. Undoes what the installation put outside
// its own folder (the driver lines of SYSTEM.INI, the folder and FMDIREC in AUTOEXEC.BAT on 9x, the folder in the
// machine's search path on NT), then deletes its own file. It shows and reports nothing.
#include "platform/registry/Registry.h"
#include "platform/services/CommandLine.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"
#include "platform/services/SystemInfo.h"
#include "platform/services/TextFiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define FM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first place of `needle` in `text`, ASCII letters compared without case.
std::size_t find_no_case(std::string_view text, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lower(text[i + k]) == lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// A switch counts only as a word of its own: at the start of the line or after a blank, so that "-c" inside a
// path ("C:\my-co") is no switch.
std::size_t find_switch(std::string_view line, std::string_view name, std::size_t from = 0) {
  for (std::size_t i = line.find(name, from); i != std::string_view::npos; i = line.find(name, i + 1))
    if (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t') return i;
  return std::string_view::npos;
}

// The install folder named by the command line: the folder of the "-c" path on 9x, of the "-f" path elsewhere.
// nullopt when the switches are missing or out of order, or the path names no folder.
std::optional<std::string> install_folder(std::string_view line, bool nine_x) {
  std::string_view kept;
  if (nine_x) {
    const std::size_t c = find_switch(line, "-c");
    if (c == std::string_view::npos) return std::nullopt;
    kept = line.substr(c + 2);
  } else {
    const std::size_t f = find_switch(line, "-f");
    if (f == std::string_view::npos) return std::nullopt;
    const std::size_t c = find_switch(line, "-c", f + 2);
    if (c == std::string_view::npos) return std::nullopt;
    kept = line.substr(f + 2, c - 1 - (f + 2));  // without the blank before "-c"
  }
  if (!kept.empty() && kept.front() == '"') {
    kept.remove_prefix(1);
    if (const std::size_t close = kept.find('"'); close != std::string_view::npos) kept = kept.substr(0, close);
  }
  const std::size_t slash = kept.rfind('\\');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  return std::string(kept.substr(0, slash));
}

bool is_nine_x() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

std::string windows_folder() {
  std::string folder(GetWindowsDirectoryA(nullptr, 0), '\0');
  const UINT length = GetWindowsDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
  folder.resize(length < folder.size() ? length : 0);
  return folder;
}

// A line as written back: the edit, or nullopt to drop the line.
using LineEdit = std::optional<std::string> (*)(const std::string& line, const std::string& folder);

// Rewrites a start-up file line by line with CR LF breaks. A file that cannot be read is left alone; one that
// needs no change keeps its bytes and time. The new text replaces the old one atomically, so a failed write
// leaves the original.
void rewrite_lines(const std::string& windows_name, const std::string& folder, LineEdit edit) {
  const std::filesystem::path path = fm::map_path(windows_name);
  fm::TextReader reader;
  if (reader.open(path) != ERROR_SUCCESS) return;
  std::string out;
  std::string line;
  bool changed = false;
  while (reader.read_line(line)) {
    const std::optional<std::string> kept = edit(line, folder);
    if (!kept || *kept != line) changed = true;
    if (kept) out += *kept + "\r\n";
  }
  reader.close();
  if (changed) fm::replace_file_atomically(path, out);
}

std::optional<std::string> system_ini_line(const std::string& line, const std::string&) {
  if (find_no_case(line, "\\FMDV32.VXD") != std::string::npos || find_no_case(line, "\\FMDV.386") != std::string::npos)
    return std::nullopt;
  return line;
}

// Cuts the first "<folder>;" out of text; false when there is none.
bool cut_folder(std::string& text, const std::string& folder) {
  const std::size_t at = find_no_case(text, folder + ";");
  if (at == std::string::npos) return false;
  text.erase(at, folder.size() + 1);
  return true;
}

std::optional<std::string> autoexec_line(const std::string& line, const std::string& folder) {
  if (find_no_case(line, "SET FMDIREC=") != std::string::npos) return std::nullopt;
  std::string edited = line;
  cut_folder(edited, folder);
  return edited;
}

// The machine-wide "Path": the first "<folder>;" cut out, the value's type kept. A value that cannot be read whole
// stays as it is.
void clean_machine_path(const std::string& folder) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key, "Path", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::vector<BYTE> data(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueExA(key, "Path", nullptr, &type, data.data(), &got) == ERROR_SUCCESS && got <= size) {
      std::string path(reinterpret_cast<const char*>(data.data()));
      if (cut_folder(path, folder))
        RegSetValueExA(key, "Path", 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1));
    }
  }
  RegCloseKey(key);
}

}  // namespace

FM_EXPORT std::int32_t UninstInitialize(std::int32_t, std::int32_t, std::int32_t) {
  const bool nine_x = is_nine_x();
  const std::optional<std::string> folder = install_folder(GetCommandLineA(), nine_x);
  if (!folder) return 0;
  if (nine_x) {
    const std::string windows = windows_folder();
    const std::string drive = windows.substr(0, windows.find('\\'));
    if (!windows.empty()) {
      rewrite_lines(windows + "\\SYSTEM.INI", *folder, system_ini_line);
      rewrite_lines(drive + "\\AUTOEXEC.BAT", *folder, autoexec_line);
    }
  } else {
    clean_machine_path(*folder);
  }
  DeleteFileA((*folder + "\\fmuninst.dll").c_str());
  return 0;
}

FM_EXPORT std::int32_t UninstUnInitialize(std::int32_t, std::int32_t, std::int32_t) { return 0; }
