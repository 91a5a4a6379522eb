// ShellExecuteEx's "open" of a program: the file is started as it is named, with the parameters split into an
// argument vector by the platform's rules (Process.h), never through a shell. Documents are not opened.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_NO_CONSOLE = 0x00008000;

// Codes in hInstApp below 33.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;

struct SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  const char* lpVerb;        // null or "open"
  const char* lpFile;        // the program: an exact file, mapped into the machine root; a blank is part of it
  const char* lpParameters;  // the argument words, quoted by the platform's rules
  const char* lpDirectory;   // null: the caller's current folder
  int nShow;
  HINSTANCE hInstApp;        // above 32 on success, else an SE_ERR_ code
  void* lpIDList;
  const char* lpClass;
  void* hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;  // with SEE_MASK_NOCLOSEPROCESS: the process, for WaitForSingleObject and CloseHandle
};
using SHELLEXECUTEINFO = SHELLEXECUTEINFOA;

// FALSE with the last error and hInstApp set when the program cannot be started or the verb is not "open".
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);
inline BOOL ShellExecuteEx(SHELLEXECUTEINFOA* info) { return ShellExecuteExA(info); }

namespace fm {

// One argument word that split_command_line gives back unchanged (blanks, quotes and backslashes included).
std::string quote_argument(std::string_view word);
// The words as parameters: each quoted, joined by blanks.
std::string quote_arguments(const std::vector<std::string>& words);

// Every ShellExecuteEx since the reset: "open C:\x\p.exe [word] [word] show 1".
std::vector<std::string> shell_execute_log();
void shell_execute_reset();

}  // namespace fm
