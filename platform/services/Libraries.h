// Libraries loaded by file name: the drivers of the second device family live as shared libraries in the
// drivers folder of the machine root (C:\Windows\System32), found without case and loaded with dlopen.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <string_view>

using FARPROC = void (*)();

// A bare file name only ("VD2S32.DLL"; ".dll" is added to a name without an extension). A name with a folder
// or a drive, a missing file and a file that will not load give NULL with ERROR_MOD_NOT_FOUND (126). Loading the
// same file again returns the same module and counts one more load.
HMODULE LoadLibraryA(const char* file_name);
inline HMODULE LoadLibrary(const char* file_name) { return LoadLibraryA(file_name); }
// Entries of the module itself only (never one of its own dependencies); a missing one gives NULL with
// ERROR_PROC_NOT_FOUND (127), an unknown module NULL with ERROR_INVALID_HANDLE.
FARPROC GetProcAddress(HMODULE module, const char* entry_name);
// Drops one load; the library is unloaded with its last. FALSE with ERROR_INVALID_HANDLE for an unknown module.
BOOL FreeLibrary(HMODULE module);

namespace fm {

// The drivers folder, in Windows form.
inline constexpr std::string_view kDriversFolder = "C:\\Windows\\System32";

// Loads not yet freed, over every module.
int loaded_library_count();
// The file name a module was loaded under, lower-cased ("vd2s32.dll"); empty for an unknown module.
std::string library_file_name(HMODULE module);

// Seams: a library that will not load (by file name, without case), an entry that GetProcAddress does not find.
void fail_library_load_for_test(std::string_view file_name);
void hide_library_entry_for_test(std::string_view file_name, std::string_view entry_name);
void library_seams_reset_for_test();

}  // namespace fm
