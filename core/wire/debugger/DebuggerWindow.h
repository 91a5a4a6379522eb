// The debugger's window behind a seam: the core decides what happens, the window shows it. Without a factory the
// debugger gets its full window (DebuggerFrame.h); a factory replaces it (tests wrap it).
#pragma once

#include <functional>
#include <memory>

#include "platform/com/WinTypes.h"

namespace fm::wire {

class DiagramDebugger;

class DebuggerWindow {
 public:
  // The window goes when this does (after the display control's host window).
  virtual ~DebuggerWindow() = default;
  virtual HWND handle() const = 0;
  // Where the display control goes, in client coordinates.
  virtual RECT display_area() const = 0;
  // Lays the window out again (ShowPinWindow changed, the pin window moved).
  virtual void layout() {}
  // StateText changed ("Paused" as a stop begins, "Running" as it ends), or MessageText: the status bar.
  virtual void state_changed() {}
  virtual void message_changed() {}
  // The pin window's text may have changed.
  virtual void refresh_pin_window() {}
  // Writes the window and pin window placement to the settings; the first step of the debugger's destruction.
  virtual void save_placement() {}
};

// Makes the window for a debugger being created; nullptr: the debugger has no window (every stop passes).
using DebuggerWindowFactory = std::function<std::unique_ptr<DebuggerWindow>(DiagramDebugger&)>;
// An empty factory restores the full window.
void set_debugger_window_factory(DebuggerWindowFactory factory);
std::unique_ptr<DebuggerWindow> make_debugger_window(DiagramDebugger& debugger);

}  // namespace fm::wire
