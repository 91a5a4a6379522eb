// Temporary: an in-memory slice of the registry and machine-root API, used only until platform/registry and
// platform/services exist. Steps aside as soon as the real headers are present.
#pragma once

#if __has_include("platform/registry/Registry.h") && __has_include("platform/services/MachineRoot.h")
#include "platform/registry/Registry.h"
#include "platform/services/MachineRoot.h"
#else
#define FM_REGISTRY_STUB 1
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/WinTypes.h"

using LSTATUS = LONG;
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});

namespace fm {
std::filesystem::path machine_root();
void set_machine_root(const std::filesystem::path& root);
namespace reg {
std::optional<std::string> read_string(HKEY root, std::string_view path, std::string_view name);
LSTATUS write_string(HKEY root, std::string_view path, std::string_view name, std::string_view value);
LSTATUS delete_tree(HKEY root, std::string_view path);
std::vector<std::string> subkeys(HKEY root, std::string_view path);
bool key_exists(HKEY root, std::string_view path);
}  // namespace reg
}  // namespace fm
#endif
