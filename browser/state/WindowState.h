// The main window's own state: the loop's flags, the keyboard and mouse flags the window procedure keeps, the
// help binding and what the menu rules remember between refreshes.
#pragma once

#include "platform/com/WinTypes.h"
#include "platform/services/Help.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kestraex {

class Browser;

inline constexpr int kIdleBatchCost = 0x20000;  // one WM_USER batch stops at this much fill work

struct WindowState {
  HINSTANCE Instance = nullptr;
  std::string CommandLine;  // the entry's command line, as given
  HMENU Menu = nullptr;
  HACCEL Accelerators = nullptr;
  HWND TopBar = nullptr;     // scroll bar of the top pane, child id 0
  HWND BottomBar = nullptr;  // scroll bar of the bottom pane, child id 1

  bool Idle = false;         // the background fill has work left
  std::int64_t IdleWork = 0;  // cost of the fill steps in the current batch
  // One background fill step: adds its cost to IdleWork; 0 while columns are left to fill. Empty: nothing to fill.
  std::function<int(Browser&)> FillStep;
  // Stands in for the mouse routines (down, up, double click, move) of the interaction code; a double click's
  // result says whether it was handled. Empty: the interaction code's own.
  std::function<bool(Browser&, UINT msg, WPARAM, LPARAM)> Mouse;

  // The work of a command row once its checks passed, for the rows whose owning code comes in later; its
  // result is the command's. Empty: the row only checks.
  std::function<int(Browser&, int id)> CommandWork;

  bool SplitDrag = false;
  bool MenuOpen = false;
  bool HelpMode = false;
  bool AlwaysOnTop = false;
  bool StartedHidden = false;
  bool LeftDoubleClick = false;
  bool RightDoubleClick = false;
  bool ShiftDown = false;
  bool CtrlDown = false;
  int KeyRepeat = 0;
  bool MenuItemChoosable = false;  // the item last highlighted in an open menu gives a command
  bool NoteShown = false;          // timer 1 runs

  bool Autoscroll = false;
  int AutoscrollDirection = 0;

  // Help: HtmlHelpA from our HHCTRL.OCX while bound; WinHelp once it is not.
  HMODULE HelpLibrary = nullptr;
  HtmlHelpProc HtmlHelp = nullptr;
  DWORD HelpCookie = 0;
  bool HelpWindowTypeSet = false;
  bool HelpShutDown = false;
  std::string HlpPath;    // KESTRAEX.HLP in the program folder
  std::string ChmPath;    // Kestraex.chm in the program folder
  std::string ChmTarget;  // the .chm with ">MyWindow"

  // The screen metrics the layout is computed from (ReadScreenMetrics).
  int FrameWidth = 0, FrameHeight = 0, MenuHeight = 0, ScrollBarHeight = 0, CaptionHeight = 0;
  int ScreenWidth = 0, ScreenHeight = 0;  // usable; the height with the caption

  // The selection-dependent menu states last applied (-1: not yet).
  std::array<int, 4> StripMenuStates{-1, -1, -1, -1};
};

}  // namespace kestraex
