// TAVISPAR.BIN, the parameter block the browser shares with the recorder program, and AUTORCRD.INI beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestraex {

class Browser;

inline constexpr const char* kParameterFileName = "TAVISPAR.BIN";
inline constexpr const char* kAutoRecordFileName = "AUTORCRD.INI";

// The program folder followed by the name.
std::string ProgramFilePath(const Browser& b, const std::string& name);

// Finds the file (the current folder first, then the program folder) and reads its 1024 bytes; the fields are
// taken afterwards by TakeParameterFields. 0, or 1 after message 0 (not found, not openable) or 1 (short).
int LoadParameterFile(Browser& b);
// The fields the browser uses: board, palettes, last extensions, dialog choices, option bytes.
void TakeParameterFields(Browser& b);

// Writes bytes in place at `offset` of the file found at start (and into the image); false after message 0,
// 5, 3 or 4.
bool WriteParameterField(Browser& b, std::size_t offset, std::span<const std::uint8_t> bytes);
// The last extension of a file-dialog kind (0-5), written back when it changed.
void RememberExtension(Browser& b, int kind, const std::string& extension);

// The name in AUTORCRD.INI's first line, relative to the parameter file's folder; nullopt after message 0, 1
// or 4.
std::optional<std::string> ReadAutoRecordName(Browser& b);

}  // namespace kestraex
