// What start-up prepares for the rest of the program: command-line options, fonts and the layout metrics.
#pragma once

#include "browser/state/MemoryBlock.h"
#include "platform/com/WinTypes.h"
#include "platform/gdi/Gdi.h"

#include "platform/win/Window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestraex {

struct StartupState {
  std::string CommandLine;  // what is left of it after the options: the file name
  std::string DriverName;   // -D
  int DeviceNumber = -1;    // -N
  bool AutoMode = false;    // -A

  std::string DefaultUnits = "Volt";
  std::string InitialTitle = "KESTRA";
  LOGFONTA ScreenLogFont{};
  TEXTMETRICA ScreenMetrics{};
  HCURSOR ArrowCursor = nullptr;
  HCURSOR SplitCursor = nullptr;  // "splitver"
  HCURSOR WaitCursor = nullptr;
  HFONT ScreenFont = nullptr;
  HFONT RotatedFont = nullptr;
  HBITMAP GlyphBitmap = nullptr;
  HDC MemoryDc = nullptr;
  int CharWidth = 0;     // the screen font's maximum character width
  int TextHeight = 0;
  int LabelMargin = 0;   // plot left
  int PaneLeft = 0;      // bottom-pane left
  int ReadoutOffset = 0;
  MemoryBlock DiskBuffer;
  WNDPROC SplashBaseProc = nullptr;
  std::function<void(HWND)> OnSplashShown;  // test seam: the splash is up and painted
};

}  // namespace kestraex
