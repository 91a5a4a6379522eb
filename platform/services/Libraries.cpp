// LoadLibraryA / GetProcAddress / FreeLibrary over dlopen, confined to the drivers folder of the machine root.
#include "platform/services/Libraries.h"

#include "platform/services/MachineRoot.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace {

// Loads shared libraries by bare file name and keeps a record for each open module, keyed by its
// dlopen handle. LoadLibraryA adds a load to the record, GetProcAddress looks entries up through
// it, and FreeLibrary takes a load off and erases the record with the last one. The same mutex
// guards the records and the two test sets, which LoadLibraryA and GetProcAddress consult before
// they reach dlopen or dlsym.
struct Loaded {
  void* dl = nullptr;
  int loads = 0;
  std::string file_name;  // lower case
};

struct Libraries {
  std::mutex mu;
  std::map<HMODULE, Loaded> modules;
  std::set<std::string> failing;                           // lower-case file names
  std::set<std::pair<std::string, std::string>> hidden;    // (lower-case file name, entry)
};

// The object is never deleted, so it outlives static destructors that still call FreeLibrary.
Libraries& libraries() {
  static Libraries* l = new Libraries;  // drivers may be freed from destructors at exit
  return *l;
}

// Changes ASCII letters only, whatever the locale, so that names compare alike everywhere.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool has_folder(std::string_view name) { return name.find_first_of("\\/:") != std::string_view::npos; }

HMODULE module_of(void* dl) { return reinterpret_cast<HMODULE>(dl); }

}  // namespace

HMODULE LoadLibraryA(const char* file_name) {
  std::string name = file_name ? file_name : "";
  if (name.empty() || has_folder(name) || name == "." || name == "..") {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Done before the lookup in failing, so that set must hold the full name: loading vd2s32 is
  // matched as vd2s32.dll.
  if (name.find('.') == std::string::npos) name += ".dll";
  const std::filesystem::path host = fm::map_path(std::string(fm::kDriversFolder) + "\\" + name);
  std::error_code ec;
  auto& l = libraries();
  std::lock_guard lk(l.mu);
  if (l.failing.count(lower(name)) || !std::filesystem::is_regular_file(host, ec)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* dl = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // dlopen counts loads of one file itself; our record mirrors that count.
  Loaded& rec = l.modules[module_of(dl)];
  rec.dl = dl;
  // Each successful dlopen is matched by one count here, and FreeLibrary pairs each count with one
  // dlclose.
  ++rec.loads;
  // Keeps the name of the first load, taken from the file found on disk rather than from the
  // caller's spelling.
  if (rec.file_name.empty()) rec.file_name = lower(host.filename().string());
  return module_of(dl);
}

FARPROC GetProcAddress(HMODULE module, const char* entry_name) {
  auto& l = libraries();
  std::lock_guard lk(l.mu);
  auto it = l.modules.find(module);
  if (it == l.modules.end() || !entry_name) {
    SetLastError(it == l.modules.end() ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (l.hidden.count({it->second.file_name, entry_name})) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* sym = ::dlsym(it->second.dl, entry_name);
  // dlsym also searches the library's dependencies; an entry counts only when the library itself defines it.
  link_map* own = nullptr;
  link_map* found = nullptr;
  Dl_info info{};
  // Compares the link map of the opened library with that of the object holding the symbol. If
  // they differ, the symbol came from a dependency and is reported as not found.
  if (sym && ::dlinfo(it->second.dl, RTLD_DI_LINKMAP, &own) == 0 &&
      ::dladdr1(sym, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) != 0 && found == own) {
    return reinterpret_cast<FARPROC>(sym);
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  auto& l = libraries();
  void* to_close = nullptr;
  {
    std::lock_guard lk(l.mu);
    auto it = l.modules.find(module);
    if (it == l.modules.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    to_close = it->second.dl;
    // The handle was copied out above because erasing the record destroys it.
    if (--it->second.loads == 0) l.modules.erase(it);
  }
  // Outside the lock: the library's destructors may load or free libraries themselves.
  ::dlclose(to_close);
  return TRUE;
}

namespace fm {

int loaded_library_count() {
  auto& l = libraries();
  std::lock_guard lk(l.mu);
  int n = 0;
  // Counts loads, not modules: one library loaded twice and another loaded once give 3.
  for (const auto& [h, rec] : l.modules) n += rec.loads;
  return n;
}

std::string library_file_name(HMODULE module) {
  auto& l = libraries();
  std::lock_guard lk(l.mu);
  auto it = l.modules.find(module);
  return it == l.modules.end() ? std::string() : it->second.file_name;
}

// The test comes before dlopen, so even a library already loaded refuses further loads, while
// modules handed out earlier keep working.
void fail_library_load_for_test(std::string_view file_name) {
  auto& l = libraries();
  std::lock_guard lk(l.mu);
  l.failing.insert(lower(file_name));
}

// The file name is matched without case, the entry name exactly. The pair may be set before the
// library is loaded.
void hide_library_entry_for_test(std::string_view file_name, std::string_view entry_name) {
  auto& l = libraries();
  std::lock_guard lk(l.mu);
  l.hidden.insert({lower(file_name), std::string(entry_name)});
}

void library_seams_reset_for_test() {
  auto& l = libraries();
  std::lock_guard lk(l.mu);
  l.failing.clear();
  l.hidden.clear();
}

}  // namespace fm
