// What Save As and the notes keep between uses: the comment buffers of the output formats and the note file.
#pragma once

#include <string>

namespace kestraex {

inline constexpr int kAsystIntegerType = 4, kAsystRealType = 1030;

struct ExportState {
  std::string CommentBlock1;  // at most 128 bytes, code page 437
  std::string CommentLine2;   // 64 (ASYST) or 96 (spreadsheet) characters and its quotes
  int AsystDataType = kAsystIntegerType;
  bool Easyest = false;
  std::string HardCopyComment;  // the deferred hard copy's, 80 characters
  std::string DadispComment;    // 80 characters
  std::string NotepadName;      // the note file, empty until one was chosen
};

}  // namespace kestraex
