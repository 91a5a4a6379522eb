// Machine root, drive folders, current directory and the mapping of Windows names to host paths.
#include "platform/services/MachineRoot.h"

#include "platform/registry/Registry.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns Windows names into host paths and back, against one shared state of root, drive folders
// and current directory. A name is first parsed into a drive or UNC anchor plus clean components;
// format writes these back as Windows text, while map_unlocked walks them down the host tree and
// matches existing entries without case. The public functions take the mutex and call the
// _unlocked helpers, which expect it to be held already. Since the mutex is not recursive, those
// helpers must not call the public functions.
struct RootState {
  std::mutex mutex;
  fs::path override_root;             // set by set_machine_root
  std::map<char, fs::path> drives;    // configured drive folders, by upper-case letter
  std::string current = "C:\\";
};

RootState& state() {
  static RootState s;
  return s;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Folds ASCII letters only; other bytes must match exactly.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The first of these that is set wins: the override, FLOWMESH_ROOT, then a folder under HOME or
// /tmp. An empty variable counts as unset, and the environment is read again on each call.
fs::path root_unlocked(const RootState& s) {
  if (!s.override_root.empty()) return s.override_root;
  if (const char* env = std::getenv("FLOWMESH_ROOT"); env && *env) return fs::absolute(env);
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "flowmesh";
}

fs::path drive_unlocked(const RootState& s, char letter) {
  letter = upper(letter);
  if (auto it = s.drives.find(letter); it != s.drives.end()) return it->second;
  // An unconfigured drive C becomes the folder drive_c under the root.
  return root_unlocked(s) / (std::string("drive_") + lower(letter));
}

// A Windows name split into its anchor (drive letter, or UNC) and normalised components.
struct WindowsName {
  char drive = 'C';  // 0 for a UNC name
  std::vector<std::string> parts;
};

// Empty components and "." are dropped, so doubled or trailing backslashes do no harm. ".."
// removes the last component but never goes below floor: with floor 0, a\..\..\b leaves just b.
void push_parts(std::vector<std::string>& parts, std::string_view text, std::size_t floor) {
  while (true) {
    auto cut = text.find('\\');
    std::string_view part = text.substr(0, cut);
    if (part == "..") {
      if (parts.size() > floor) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
}

WindowsName parse_unlocked(const RootState& s, std::string_view input) {
  // Cuts at the first NUL, as a C string would end there.
  std::string text(input.substr(0, input.find('\0')));
  for (char& c : text)
    if (c == '/') c = '\\';
  WindowsName name;
  const std::string& cur = s.current;  // always "X:\..."
  auto from_current = [&](WindowsName& n) {
    n.drive = cur[0];
    // Skips the three characters of "X:\" and takes up the components after them.
    push_parts(n.parts, std::string_view(cur).substr(3), 0);
  };
  if (text.size() >= 2 && is_letter(text[0]) && text[1] == ':') {
    name.drive = upper(text[0]);
    std::string_view rest = std::string_view(text).substr(2);
    const bool absolute = !rest.empty() && rest[0] == '\\';
    // There is one current directory, not one for each drive. With C:\Games current, C:x means
    // C:\Games\x but D:x means D:\x.
    if (!absolute && name.drive == cur[0]) from_current(name);
    push_parts(name.parts, rest, 0);
  } else if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
    // \\server\share first; ".." never climbs above them.
    name.drive = 0;
    std::string_view rest = std::string_view(text).substr(2);
    // Collects server and share, skipping empty and dot components. In \\srv\share\..\x the ".."
    // then meets the floor of 2, and the result is \\srv\share\x.
    while (name.parts.size() < 2 && !rest.empty()) {
      auto cut = rest.find('\\');
      std::string_view part = rest.substr(0, cut);
      if (!part.empty() && part != "." && part != "..") name.parts.emplace_back(part);
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    push_parts(name.parts, rest, 2);
  } else if (!text.empty() && text[0] == '\\') {
    name.drive = cur[0];
    push_parts(name.parts, text, 0);
  } else {
    from_current(name);
    push_parts(name.parts, text, 0);
  }
  return name;
}

// A drive without components keeps its backslash, as in "C:\", while longer names end without one.
// The current directory relies on this shape.
std::string format(const WindowsName& n) {
  std::string out;
  if (n.drive) {
    out = std::string(1, n.drive) + ":\\";
  } else {
    out = "\\\\";
  }
  for (std::size_t i = 0; i < n.parts.size(); ++i) {
    if (i) out += '\\';
    out += n.parts[i];
  }
  return out;
}

// Appends one component, finding an existing entry whatever its case (exact first, then the first in name order).
bool append_component(fs::path& host, const std::string& part, bool parent_exists) {
  // Nothing can be searched below a missing folder, so the name is added as the caller spelled it.
  if (!parent_exists) {
    host /= part;
    return false;
  }
  std::error_code ec;
  fs::path exact = host / part;
  // symlink_status does not follow links, so a link whose target is gone still counts as an
  // existing entry.
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) {
    host = std::move(exact);
    return true;
  }
  std::string best;
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // Directory order is not fixed, so the smallest name is taken to keep the answer stable. For
    // readme, with README and Readme both present, README wins.
    if (iequal(entry, part) && (best.empty() || entry < best)) best = entry;
  }
  host /= best.empty() ? part : best;
  return !best.empty();
}

fs::path map_unlocked(const RootState& s, std::string_view input) {
  WindowsName name = parse_unlocked(s, input);
  fs::path host = name.drive ? drive_unlocked(s, name.drive) : root_unlocked(s) / "unc";
  std::error_code ec;
  bool exists = fs::is_directory(host, ec);
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    exists = append_component(host, name.parts[i], exists);
    // A plain file in the middle of the name cannot be searched, so the components after it are
    // added as written.
    if (exists && i + 1 < name.parts.size()) exists = fs::is_directory(host, ec);
  }
  return host;
}

}  // namespace

namespace fm {

fs::path machine_root() {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  return root_unlocked(s);
}

// Also drops the configured drive folders and returns to C:\, so set_drive_folder must be called
// after this to have effect.
void set_machine_root(const fs::path& root) {
  {
    RootState& s = state();
    std::lock_guard lock(s.mutex);
    s.override_root = root.empty() ? fs::path() : fs::absolute(root);
    s.drives.clear();
    s.current = "C:\\";
  }
  // Called after the lock is released, because path mapping from inside this call would otherwise
  // deadlock.
  reg::forget_loaded_hives();
}

fs::path drive_folder(char letter) {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  return drive_unlocked(s, letter);
}

void set_drive_folder(char letter, const fs::path& folder) {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  // An empty folder removes the setting, and the drive falls back to its default place under the
  // root.
  if (folder.empty())
    s.drives.erase(upper(letter));
  else
    s.drives[upper(letter)] = folder;
}

std::string current_directory() {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  return s.current;
}

bool set_current_directory(std::string_view path) {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  WindowsName name = parse_unlocked(s, path);
  if (!name.drive) return false;  // the current directory is always on a drive
  std::error_code ec;
  if (!fs::is_directory(map_unlocked(s, path), ec)) return false;
  // Stores the normalised form, which keeps the "X:\" start that parse_unlocked indexes into.
  // Letter case stays as the caller gave it.
  s.current = format(name);
  return true;
}

// Works on the text alone; the name need not exist.
std::string full_windows_path(std::string_view path) {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  return format(parse_unlocked(s, path));
}

fs::path map_path(std::string_view path) {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  return map_unlocked(s, path);
}

std::optional<std::string> windows_path_of(const fs::path& host) {
  RootState& s = state();
  std::lock_guard lock(s.mutex);
  const fs::path target = fs::absolute(host).lexically_normal();
  // Letters are tried in order, so when one drive folder lies inside another the earlier letter
  // gives the name.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const fs::path drive = drive_unlocked(s, letter).lexically_normal();
    const fs::path rel = target.lexically_relative(drive);
    // A leading ".." means the host path lies outside this drive's folder. The drive folder itself
    // gives "." and ends up as "C:\" or its like.
    if (rel.empty() || *rel.begin() == "..") continue;
    WindowsName name;
    name.drive = letter;
    for (const auto& part : rel)
      if (part != ".") name.parts.push_back(part.string());
    return format(name);
  }
  return std::nullopt;
}

}  // namespace fm

DWORD GetCurrentDirectoryA(DWORD chars, char* buffer) {
  const std::string cur = fm::current_directory();
  // A buffer that is too small gets the size needed with the NUL, while success returns the length
  // without it. For "C:\" that is 4 against 3.
  if (!buffer || chars < cur.size() + 1) {
    if (buffer && chars > 0) buffer[0] = 0;
    return static_cast<DWORD>(cur.size() + 1);
  }
  std::memcpy(buffer, cur.c_str(), cur.size() + 1);
  return static_cast<DWORD>(cur.size());
}

BOOL SetCurrentDirectoryA(const char* path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fm::set_current_directory(path)) return TRUE;
  std::error_code ec;
  const fs::path host = fm::map_path(path);
  // Something does exist here, but it is not a folder or it is a UNC name, which cannot become the
  // current directory.
  if (fs::exists(host, ec))
    SetLastError(ERROR_DIRECTORY);
  else if (!fs::is_directory(host.parent_path(), ec))
    SetLastError(ERROR_PATH_NOT_FOUND);
  else
    SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}
