// Process snapshots: a copy of the list at the time of the call, walked by index.
#include "platform/services/ProcessSnapshot.h"

#include "platform/services/FileHandles.h"
#include "platform/services/WinError.h"
#include "platform/win/LastError.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr DWORD kErrorNoMoreFiles = 18;

struct Snapshot {
  std::vector<fm::ProcessEntry> entries;
  std::size_t next = 0;
};

struct Snapshots {
  std::mutex mu;
  std::function<std::vector<fm::ProcessEntry>()> source;
  std::map<std::uintptr_t, Snapshot> open;
  std::uintptr_t next = 0x3F000000;  // below the file handles, above the process handles
};

Snapshots& snapshots() {
  static Snapshots* s = new Snapshots;
  return *s;
}

std::vector<fm::ProcessEntry> kernel_list() {
  std::vector<fm::ProcessEntry> list;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = dir.path().filename().string();
    char* end = nullptr;
    const unsigned long pid = std::strtoul(name.c_str(), &end, 10);
    if (name.empty() || *end) continue;
    std::error_code link_ec;
    std::string exe = std::filesystem::read_symlink(dir.path() / "exe", link_ec).filename().string();
    if (link_ec || exe.empty()) std::getline(std::ifstream(dir.path() / "comm"), exe);
    if (!exe.empty()) list.push_back({static_cast<DWORD>(pid), exe});
  }
  return list;
}

std::vector<fm::ProcessEntry> take_list() {
  std::function<std::vector<fm::ProcessEntry>()> source;
  {
    Snapshots& s = snapshots();
    std::lock_guard lk(s.mu);
    source = s.source;
  }
  return source ? source() : kernel_list();
}

BOOL fill(HANDLE handle, PROCESSENTRY32* entry, bool first) {
  if (!entry || entry->dwSize < sizeof(PROCESSENTRY32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Snapshots& s = snapshots();
  std::lock_guard lk(s.mu);
  const auto it = s.open.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == s.open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Snapshot& snap = it->second;
  if (first) snap.next = 0;
  if (snap.next >= snap.entries.size()) {
    SetLastError(kErrorNoMoreFiles);
    return FALSE;
  }
  const fm::ProcessEntry& e = snap.entries[snap.next++];
  const DWORD size = entry->dwSize;
  std::memset(entry, 0, sizeof(PROCESSENTRY32));
  entry->dwSize = size;
  entry->th32ProcessID = e.id;
  entry->cntThreads = 1;
  std::strncpy(entry->szExeFile, e.exe_file.c_str(), kMaxExeFileChars - 1);
  return TRUE;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  Snapshot snap{take_list(), 0};
  Snapshots& s = snapshots();
  std::lock_guard lk(s.mu);
  const std::uintptr_t h = s.next += 4;
  s.open.emplace(h, std::move(snap));
  return reinterpret_cast<HANDLE>(h);
}

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) { return fill(snapshot, entry, true); }
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) { return fill(snapshot, entry, false); }

namespace fm {

void set_process_list_source(std::function<std::vector<ProcessEntry>()> source) {
  Snapshots& s = snapshots();
  std::lock_guard lk(s.mu);
  s.source = std::move(source);
}

bool close_snapshot_handle(HANDLE handle) {
  Snapshots& s = snapshots();
  std::lock_guard lk(s.mu);
  return s.open.erase(reinterpret_cast<std::uintptr_t>(handle)) > 0;
}

}  // namespace fm
