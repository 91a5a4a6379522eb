// Help, recorded rather than shown: HTML Help (reached through our HHCTRL.OCX in the drivers folder, or directly)
// and WinHelp. HTML Help gives a window for a display command when the .chm named before any '>' exists in the
// machine root, NULL otherwise, which is how a program learns to fall back to WinHelp.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_DISPLAY_TOC = 0x0001;
constexpr UINT HH_DISPLAY_INDEX = 0x0002;
constexpr UINT HH_SET_WIN_TYPE = 0x0004;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_INITIALIZE = 0x001C;    // data: a DWORD that receives the cookie
constexpr UINT HH_UNINITIALIZE = 0x001D;  // data: the cookie

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_PARTIALKEY = 0x0105;

// What the HHCTRL.OCX library exports under "HtmlHelpA"; callers load it and call through this type.
using HtmlHelpProc = HWND (*)(HWND owner, const char* file, UINT command, DWORD_PTR data);

HWND HtmlHelpA(HWND owner, const char* file, UINT command, DWORD_PTR data);
BOOL WinHelpA(HWND owner, const char* file, UINT command, ULONG_PTR data);

namespace fm::help {

// Our HTML Help library's file name in the drivers folder, and its build name (tests link it there).
inline constexpr std::string_view kHtmlHelpLibrary = "HHCTRL.OCX";
inline constexpr std::string_view kHtmlHelpBuildName = "libfmhhctrl.so";

struct HelpCall {
  std::string api;  // "HtmlHelpA" or "WinHelpA"
  HWND owner = nullptr;
  std::string file;
  UINT command = 0;
  DWORD_PTR data = 0;
  bool shown = false;  // a window was given (HTML Help) or the call succeeded (WinHelp)
};

// Every call since the reset, and as lines: "HtmlHelpA(<owner hex>, C:\x.chm>Win, 15, 302) -> window".
std::vector<HelpCall> calls();
std::vector<std::string> log();
// Data of a text command (HELP_PARTIALKEY's key) is kept as text.
void reset();

}  // namespace fm::help
