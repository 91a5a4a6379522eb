// Settings ("INI") files read the way the private-profile calls read them: "[Section]" headers and "Key=Value"
// lines, sections and keys compared without case, the first match winning.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <string_view>

// A file named without a folder is in the Windows folder (C:\Windows); other names are mapped into the machine
// root. The value (blanks around it and one pair of enclosing quotes removed), else the default (NULL: ""), is cut
// to size - 1 characters and terminated; the result is the number of characters copied. A NULL section or key,
// or a size of 0, copies nothing and gives 0.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* default_value, char* out,
                               DWORD size, const char* file_name);
// The value's leading decimal number (blanks, an optional sign, digits; limited to the int range), 0 when it has
// none; the default when the key is missing.
UINT GetPrivateProfileIntA(const char* section, const char* key, INT default_value, const char* file_name);

namespace fm {

// The Windows folder, in Windows form.
inline constexpr std::string_view kWindowsFolder = "C:\\Windows";

// The Windows name a settings file of that name is read from.
std::string profile_file_path(std::string_view file_name);

}  // namespace fm
