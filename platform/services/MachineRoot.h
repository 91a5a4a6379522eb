// The machine root: the folder that holds the Windows world the programs expect (drives, registry, install
// folder), and the mapping of Windows names into it. No name is ever handed to a shell.
#pragma once

#include "platform/com/WinTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fm {

// $FLOWMESH_ROOT, by default ~/.local/share/flowmesh; set_machine_root overrides both (tests).
std::filesystem::path machine_root();
// Selects a root; also resets the drive folders and the current directory ("C:\") and drops cached registry state.
void set_machine_root(const std::filesystem::path& root);

// The host folder of a drive: <root>/drive_c for C, <root>/drive_<x> for the others unless configured.
std::filesystem::path drive_folder(char letter);
void set_drive_folder(char letter, const std::filesystem::path& folder);  // an empty folder restores the default

// The current directory in Windows form ("C:\FM\Flowmesh"); starts as "C:\".
std::string current_directory();
// The folder must exist; false otherwise (nothing changes).
bool set_current_directory(std::string_view windows_or_relative_path);

// The absolute Windows form of a name: drive letter upper case, backslashes, "." and ".." resolved (".." stops at
// the drive root, or at the share of a UNC name), relative names against the current directory.
std::string full_windows_path(std::string_view windows_or_relative_path);

// The host path of a Windows or relative name: drive C is <root>/drive_c, UNC names \\server\share are
// <root>/unc/server/share. Existing components are found whatever their case (an exact match first); the rest
// keep the case given. The result never leaves the drive's folder.
std::filesystem::path map_path(std::string_view windows_or_relative_path);

// The Windows name of a host path inside a drive folder ("C:\Kestra\x.ktq"); nullopt outside every drive.
std::optional<std::string> windows_path_of(const std::filesystem::path& host);

}  // namespace fm

// The current directory calls. GetCurrentDirectoryA: the length without terminator when it fits, else the size
// needed with it (the buffer then holds an empty string).
DWORD GetCurrentDirectoryA(DWORD chars, char* buffer);
BOOL SetCurrentDirectoryA(const char* path);
inline DWORD GetCurrentDirectory(DWORD chars, char* buffer) { return GetCurrentDirectoryA(chars, buffer); }
inline BOOL SetCurrentDirectory(const char* path) { return SetCurrentDirectoryA(path); }
