// Temporary in-memory registry (see RegistryStub.h).
#include "platform/com/RegistryStub.h"

#ifdef FM_REGISTRY_STUB
#include <cstdlib>
#include <map>

namespace fm {
namespace {
// Keeps registry keys in one process-wide map from lower-cased path to values, so paths and value
// names match without ASCII case; the root handle is ignored. Writing a value also adds the keys
// above it, which is what lets subkeys and key_exists see them, and deleting a key takes
// everything below it. The same store holds the machine root, and setting that root empties all
// keys.
std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}
struct Store {
  std::map<std::string, std::map<std::string, std::string>> keys;  // lower path -> values
  std::filesystem::path root;
};
Store& store() {
  static Store s;
  return s;
}
}  // namespace

std::filesystem::path machine_root() {
  // A root set by call wins over FLOWMESH_ROOT, which wins over a folder under HOME or, without
  // HOME, under /tmp.
  if (!store().root.empty()) return store().root;
  if (const char* r = std::getenv("FLOWMESH_ROOT")) return r;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/tmp") / ".local/share/flowmesh";
}
void set_machine_root(const std::filesystem::path& root) {
  store().root = root;
  store().keys.clear();
}

namespace reg {
std::optional<std::string> read_string(HKEY, std::string_view path, std::string_view name) {
  auto& k = store().keys;
  const auto it = k.find(lower(path));
  if (it == k.end()) return std::nullopt;
  const auto v = it->second.find(lower(name));
  if (v == it->second.end()) return std::nullopt;
  return v->second;
}
LSTATUS write_string(HKEY, std::string_view path, std::string_view name, std::string_view value) {
  std::string p = lower(path);
  store().keys[p][lower(name)] = std::string(value);
  // Writing to a\b\c also adds a\b and a; a parent that exists keeps its values.
  for (auto pos = p.rfind('\\'); pos != std::string::npos; pos = p.rfind('\\')) {
    p = p.substr(0, pos);
    store().keys[p];
  }
  return ERROR_SUCCESS;
}
LSTATUS delete_tree(HKEY, std::string_view path) {
  const std::string p = lower(path);
  auto& k = store().keys;
  bool found = false;
  for (auto it = k.begin(); it != k.end();) {
    // The added backslash spares siblings: deleting a\b removes a\b\c but not a\bc.
    if (it->first == p || it->first.rfind(p + "\\", 0) == 0) {
      it = k.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}
std::vector<std::string> subkeys(HKEY, std::string_view path) {
  const std::string p = lower(path) + "\\";
  std::vector<std::string> out;
  for (const auto& [key, values] : store().keys)
    if (key.rfind(p, 0) == 0 && key.find('\\', p.size()) == std::string::npos) out.push_back(key.substr(p.size()));
  return out;
}
bool key_exists(HKEY, std::string_view path) { return store().keys.count(lower(path)) > 0; }
}  // namespace reg
}  // namespace fm
#endif
