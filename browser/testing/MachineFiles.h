// Files in the test's machine root, by their Windows names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestraex::testing {

// Writes the bytes (creating folders as needed).
void WriteWindowsFile(std::string_view windowsName, const std::vector<std::uint8_t>& bytes);
void WriteWindowsText(std::string_view windowsName, std::string_view text);
std::vector<std::uint8_t> ReadWindowsFile(std::string_view windowsName);
void AppendWindowsFile(std::string_view windowsName, const std::vector<std::uint8_t>& bytes);
// Copies a program of the build (bin/<program>) to the Windows name; false when the build is not known.
bool InstallBuiltProgram(std::string_view program, std::string_view windowsName);

}  // namespace kestraex::testing
