/*
 * Answers questions about drives and files for programs that use Windows names. File checks turn
 * the name into a host path with map_path and then ask the host file system, while drive types
 * come only from a table in VolumeState. That state also holds the program folder, under one
 * mutex; the short-name limit is a separate atomic. SearchPathA wraps search_path with the Win32
 * buffer rules.
 */
#include "platform/services/Volumes.h"

#include "platform/services/MachineRoot.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <atomic>
#include <cctype>
#include <sys/stat.h>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct VolumeState {
  std::mutex mutex;
  std::map<char, UINT> types;
  std::string program;
};

// Built at first use, so it is ready even for calls made during static initialization.
VolumeState& state() {
  static VolumeState s;
  return s;
}

bool has_folder(std::string_view name) {
  return name.find_first_of("\\/:") != std::string_view::npos;
}

// The error_code form makes a failed lookup count as "no" instead of throwing; a folder of that
// name does not match.
bool is_regular(std::string_view windows_name) {
  std::error_code ec;
  return fs::is_regular_file(fm::map_path(windows_name), ec);
}

}  // namespace

UINT GetDriveTypeA(const char* root) {
  std::string name = root ? root : fm::current_directory();
  // Must come before the single-slash test below, which would take "\\server\share" for a path on
  // the current drive.
  if (name.size() >= 2 && (name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/'))
    return DRIVE_REMOTE;
  // "\DATA" names no drive, so the current folder's drive answers for it.
  if (name.empty() || name[0] == '\\' || name[0] == '/') name = fm::current_directory();
  if (name.size() < 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0])))
    return DRIVE_NO_ROOT_DIR;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  VolumeState& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.types.find(letter);
  // Existence is not checked: a letter missing from the table reports a fixed disk.
  return it == s.types.end() ? DRIVE_FIXED : it->second;
}

DWORD SearchPathA(const char* path, const char* file, const char* extension, DWORD chars, char* buffer,
                  char** file_part) {
  if (!file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name = file;
  // Only a dot in the last part counts: "C:\a.b\tool" gets the extension, "tool.txt" does not.
  // Without a separator, npos + 1 wraps to 0 and the whole name is searched.
  if (extension && name.find('.', name.find_last_of("\\/:") + 1) == std::string::npos) name += extension;
  std::optional<std::string> found =
      fm::search_path(path ? std::optional<std::string_view>(path) : std::nullopt, name);
  if (!found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // In this case file_part is left unset, as there is no copied name to point into.
  if (!buffer || found->size() + 1 > chars) return static_cast<DWORD>(found->size() + 1);
  std::memcpy(buffer, found->c_str(), found->size() + 1);
  if (file_part) *file_part = buffer + found->find_last_of('\\') + 1;
  return static_cast<DWORD>(found->size());
}

namespace fm {

std::optional<std::string> search_path(std::optional<std::string_view> path, std::string_view file) {
  if (file.empty()) return std::nullopt;
  if (has_folder(file)) {
    if (!is_regular(file)) return std::nullopt;
    return full_windows_path(file);
  }
  std::vector<std::string> folders;
  // An empty path differs from none: it lists no folders and finds nothing, while nullopt selects
  // the default folders.
  if (path) {
    std::string_view rest = *path;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      // Skips empty entries, so "A;;B" gives A and B. An empty folder must not get into the list,
      // because folder.back() below needs a character.
      if (semi != 0) folders.emplace_back(rest.substr(0, semi));
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
  } else {
    folders.push_back(current_directory());
    if (std::string program = program_folder(); !program.empty()) folders.push_back(program);
  }
  for (std::string folder : folders) {
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    const std::string candidate = full_windows_path(folder + std::string(file));
    if (is_regular(candidate)) return candidate;
  }
  return std::nullopt;
}

void set_program_folder(std::string windows_folder) {
  VolumeState& s = state();
  std::lock_guard lock(s.mutex);
  s.program = std::move(windows_folder);
}

std::string program_folder() {
  VolumeState& s = state();
  std::lock_guard lock(s.mutex);
  return s.program;
}

std::optional<std::int64_t> modification_time(std::string_view windows_name) {
  struct stat st {};
  if (::stat(map_path(windows_name).c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtime);
}

void set_drive_type_for_test(char letter, UINT type) {
  VolumeState& s = state();
  std::lock_guard lock(s.mutex);
  s.types[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = type;
}

void reset_volumes_for_test() {
  VolumeState& s = state();
  std::lock_guard lock(s.mutex);
  s.types.clear();
  s.program.clear();
  // Can be called with the mutex held because the setter only stores an atomic and takes no lock.
  set_short_name_limit_for_test(0);
}

}  // namespace fm

namespace {

std::atomic<DWORD> g_short_name_limit{0};

// Zero stands for the default limit, so resetting the limit means storing 0.
DWORD short_name_limit() {
  const DWORD limit = g_short_name_limit.load();
  return limit ? limit : 259;
}

}  // namespace

DWORD GetShortPathNameA(const char* long_path, char* short_path, DWORD chars) {
  if (!long_path || !*long_path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string full = fm::full_windows_path(long_path);
  std::error_code ec;
  const fs::path host = fm::map_path(full);
  if (!fs::exists(host, ec)) {
    // The parent folder decides the code: if it exists only the last part is missing, otherwise
    // the path itself is.
    SetLastError(fs::is_directory(host.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (full.size() > short_name_limit()) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  const auto n = static_cast<DWORD>(full.size());
  // "C:\A.TXT" has 8 characters: chars 8 returns 9 and copies nothing, chars 9 copies it and
  // returns 8.
  if (!short_path || chars <= n) return n + 1;
  std::memcpy(short_path, full.c_str(), full.size() + 1);
  return n;
}

namespace fm {

std::optional<FileIdentity> file_identity(std::string_view windows_name) {
  struct stat st {};
  // stat follows symbolic links, so a link reports the identity of its target.
  if (stat(map_path(windows_name).c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool same_file(std::string_view windows_a, std::string_view windows_b) {
  const auto a = file_identity(windows_a);
  // Two missing names would compare equal as empty optionals, so the first must exist.
  return a && a == file_identity(windows_b);
}

void set_short_name_limit_for_test(DWORD chars) { g_short_name_limit = chars; }

}  // namespace fm
