// The one runner of the browser's file dialogs: the kind's filter and last extension, the kind's own controls
// (output format, input type, text or spreadsheet), the name checked before the dialog closes, and the file
// opened in the caller's mode. Outputs are created under a temporary name and appear only on Commit.
#pragma once

#include "browser/export/OutputFile.h"
#include "platform/com/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestraex {

class Browser;

// The kinds of file, by their index.
enum FileDialogKind : int {
  kInputFiles = 0,
  kSaveAsFiles = 1,
  kNotepadFiles = 2,
  kStatisticsFiles = 3,
  kFrequencyFiles = 4,
  kConvertedFiles = 5,
};

// The caller's flag word: OpenFile's modes below, the runner's own bits above them.
namespace dialogflag {
inline constexpr std::uint32_t Write = 0x1;
inline constexpr std::uint32_t ReadWrite = 0x2;
inline constexpr std::uint32_t ShareExclusive = 0x10;
inline constexpr std::uint32_t ShareDenyWrite = 0x20;
inline constexpr std::uint32_t ShareDenyNone = 0x40;
inline constexpr std::uint32_t Create = 0x1000;
inline constexpr std::uint32_t Exist = 0x4000;
inline constexpr std::uint32_t HandlePath = 1u << 16;
inline constexpr std::uint32_t SaveDialog = 1u << 18;
inline constexpr std::uint32_t NoFormatControls = 1u << 20;
inline constexpr std::uint32_t TextStream = 1u << 21;
inline constexpr std::uint32_t BinaryStream = 1u << 22;
}  // namespace dialogflag

// Templates and controls of the kinds' extra parts.
inline constexpr int kSaveAsTemplate = 4301, kInputTypeTemplate = 4302, kStatisticsTemplate = 4304;
inline constexpr int kVisibleOnlyBox = 2209, kFirstFormatButton = 2210, kLastFormatButton = 2219, kNoteLine = 2220;
inline constexpr int kInputTypeList = 3601, kTextButton = 4001;

struct OpenFileRecord {
  bool FixedDisk = false;
  std::string FullPath;
};

struct FileDialogOutcome {
  // -1 cancelled or not opened; 0 opened (or, with Exist, found); 1 kind 5 with input type 0.
  int Result = -1;
  std::string Name;  // as chosen, with the default extension
  std::unique_ptr<OutputFile> Output;  // created outputs: the temporary file that becomes Name on Commit
};

// choice: in and out (kind 1: '1'-'9' or ':'; kind 3: 1 spreadsheet, 0 text; kind 5: the input type); may be
// null. The name is the initial name (a pattern with "*" or "?" sets the folder and the default pattern).
FileDialogOutcome RunFileDialog(Browser& b, HWND owner, const std::string& title, std::uint32_t flags, int kind,
                                std::string name, int* choice = nullptr, OpenFileRecord* record = nullptr);

// Registers templates 4301, 4302 and 4304 with the program's module.
void RegisterFileDialogTemplates(HINSTANCE instance);

// Whether a name is the open data file: by name, or as the same file under another name (a link).
bool IsOpenDataFile(const Browser& b, const std::string& name);

}  // namespace kestraex
