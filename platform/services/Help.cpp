// The help recorder.
#include "platform/services/Help.h"

#include "platform/services/Files.h"
#include "platform/services/MachineRoot.h"

#include <cstdio>
#include <mutex>

namespace {

// Records help calls in one process-wide list instead of opening a viewer. HtmlHelpA and WinHelpA
// append to it, calls copies it out, log turns such a copy into text, and reset empties it. The
// mutex guards both the list and the cookie counter, and it is not recursive, so no function may
// call another that locks it while holding it.
struct HelpState {
  std::mutex mu;
  std::vector<fm::help::HelpCall> calls;
  DWORD next_cookie = 1;
};

HelpState& hs() {
  static HelpState s;
  return s;
}

// A stand-in for the help viewer's window: a handle that is never a window of ours, stable per process.
HWND viewer_window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x48480000u)); }

bool display_command(UINT command) {
  return command == HH_DISPLAY_TOPIC || command == HH_DISPLAY_TOC || command == HH_DISPLAY_INDEX ||
         command == HH_HELP_CONTEXT;
}

std::string hex(const void* p) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return buf;
}

}  // namespace

HWND HtmlHelpA(HWND owner, const char* file, UINT command, DWORD_PTR data) {
  const std::string f = file ? file : "";
  HWND result = nullptr;
  if (command == HH_INITIALIZE && data) {
    // Held for this branch only; it must be released before the lock further down is taken.
    std::lock_guard lk(hs().mu);
    *reinterpret_cast<DWORD*>(data) = hs().next_cookie++;
  } else if (display_command(command) && !f.empty()) {
    // Without a '>' find gives npos and the whole name is kept; C:\x.chm>Win is cut to C:\x.chm.
    const std::string chm = f.substr(0, f.find('>'));
    if (fm::file_exists(fm::map_path(chm))) result = viewer_window();
  }
  std::lock_guard lk(hs().mu);
  hs().calls.push_back({"HtmlHelpA", owner, f, command, data, result != nullptr});
  return result;
}

BOOL WinHelpA(HWND owner, const char* file, UINT command, ULONG_PTR data) {
  std::lock_guard lk(hs().mu);
  hs().calls.push_back({"WinHelpA", owner, file ? file : "", command, data, true});
  return TRUE;
}

namespace fm::help {

std::vector<HelpCall> calls() {
  std::lock_guard lk(hs().mu);
  return hs().calls;
}

std::vector<std::string> log() {
  std::vector<std::string> out;
  // calls returns a copy, so the lines are built without holding the lock.
  for (const auto& c : calls()) {
    std::string line = c.api + "(" + hex(c.owner) + ", " + c.file + ", " + std::to_string(c.command) + ", " +
                       std::to_string(c.data) + ")";
    if (c.api == "HtmlHelpA") line += c.shown ? " -> window" : " -> NULL";
    out.push_back(line);
  }
  return out;
}

void reset() {
  std::lock_guard lk(hs().mu);
  hs().calls.clear();
  // Cookies start again at 1, so one handed out before the reset can be handed out again.
  hs().next_cookie = 1;
}

}  // namespace fm::help
