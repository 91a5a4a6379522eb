// Starting programs from a Windows-style command line, never through a shell, and waiting for them. The first
// word names the program (quoted, or up to the first white space); a bare name is looked up in PATH only, any
// other name is mapped into the machine root (".exe" is tried when the name has no extension). The child gets
// the caller's environment, the current directory and descriptors 0 to 2 only.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

struct STARTUPINFOA {
  DWORD cb;
  char* lpReserved;
  char* lpDesktop;
  char* lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
using STARTUPINFO = STARTUPINFOA;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;

// Without application_name the program comes from the command line. With it, that exact file is the program (no
// search, no extension tried, a blank is part of the name) and a null command line gives it as the only word.
// Failure: FALSE with the last error (2 no such program, 3 no such folder, 5 not allowed, 193 not a program).
BOOL CreateProcessA(const char* application_name, char* command_line, void* process_attributes,
                    void* thread_attributes, BOOL inherit_handles, DWORD creation_flags, void* environment,
                    const char* current_directory, STARTUPINFOA* startup_info, PROCESS_INFORMATION* info);
inline BOOL CreateProcess(const char* a, char* c, void* pa, void* ta, BOOL i, DWORD f, void* e, const char* d,
                          STARTUPINFOA* s, PROCESS_INFORMATION* p) {
  return CreateProcessA(a, c, pa, ta, i, f, e, d, s, p);
}
// A process or its thread: WAIT_OBJECT_0 once the process ended, WAIT_TIMEOUT after `ms` of clock time (the
// virtual clock runs on while the child runs in real time), WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
// STILL_ACTIVE while it runs; a process ended by a signal gives 128 + the signal's number.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code);
// Ends the process at once (the exit code reads 128 + SIGKILL once it is collected; `code` is not kept).
BOOL TerminateProcess(HANDLE process, UINT code);
// A child that nobody waits for once its last handle is closed is collected when it ends. Closes file handles
// (FileHandles.h) as well.
BOOL CloseHandle(HANDLE handle);

namespace fm {

// The words of a command line by the platform's rules: the program word ends at its closing quote or at the
// first white space (no backslash rules there); in the arguments 2n backslashes before a quote give n and the
// quote toggles quoting, 2n + 1 give n and a literal quote, "" inside quotes is a literal quote.
std::vector<std::string> split_command_line(std::string_view command_line);

// Processes with a handle still open, for tests.
std::size_t live_child_processes();
// Every program started since the reset: "C:\x\p.exe: [word] [word]" (the program's Windows name, its words).
std::vector<std::string> started_processes();
void started_processes_reset();

}  // namespace fm
