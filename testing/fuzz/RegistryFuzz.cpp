// libFuzzer entry: hive files. Any file loads; a change is either written and read back, or refused with the
// file left byte for byte as it was.
#include "platform/registry/Registry.h"
#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Files on a memory file system when there is one: the writes flush, and each run makes several.
std::filesystem::path scratch() {
  std::error_code ec;
  return std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path();
}

std::filesystem::path hive() {
  static const std::filesystem::path root = [] {
    const auto r = scratch() / ("registry-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(r / "registry");
    fm::set_machine_root(r);
    return r;
  }();
  return root / "registry" / fm::reg::kMachineHiveFile;
}

// Every key and value below path, to a bounded depth.
void walk(const std::string& path, int depth) {
  if (depth > 8) return;
  for (const std::string& name : fm::reg::value_names(HKEY_LOCAL_MACHINE, path)) {
    fm::reg::Value v;
    fm::reg::lookup(HKEY_LOCAL_MACHINE, path, name, &v);
  }
  for (const std::string& key : fm::reg::subkeys(HKEY_LOCAL_MACHINE, path))
    walk(path.empty() ? key : path + "\\" + key, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (fm::replace_file_atomically(hive(), text) != ERROR_SUCCESS) return 0;
  fm::reg::forget_loaded_hives();
  walk("", 0);
  const LSTATUS r = fm::reg::write_dword(HKEY_LOCAL_MACHINE, "Fuzz\\Key", "Value", 42);
  if (r == ERROR_SUCCESS) {
    fm::reg::forget_loaded_hives();
    if (fm::reg::read_dword(HKEY_LOCAL_MACHINE, "Fuzz\\Key", "Value") != 42u) std::abort();
  } else if (fm::read_whole_file(hive()) != text) {
    std::abort();  // a refused change leaves the file as it was
  }
  return 0;
}
