// Snapshots of the running processes by executable name: the kernel's process list, or a list a test supplies.
#pragma once

#include "platform/com/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
constexpr std::size_t kMaxExeFileChars = 260;

struct PROCESSENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  std::uintptr_t th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  char szExeFile[kMaxExeFileChars];  // the file name without its folder
};

// TH32CS_SNAPPROCESS: the processes running now, taken once (INVALID_HANDLE_VALUE for other kinds). Closed with
// CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD process_id);
// dwSize must be at least sizeof(PROCESSENTRY32). FALSE with ERROR_NO_MORE_FILES (18) past the end.
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);

namespace fm {

struct ProcessEntry {
  DWORD id = 0;
  std::string exe_file;
};

// Where snapshots come from: by default /proc (each process's executable file name); a source set here answers
// instead (a test's injected list; it is called on the thread that takes the snapshot). Empty restores /proc.
void set_process_list_source(std::function<std::vector<ProcessEntry>()> source);

// CloseHandle's part: true when handle was a snapshot (now closed).
bool close_snapshot_handle(HANDLE handle);

}  // namespace fm
