// The diagram debugger's stored settings: DWORD values under HKEY_CURRENT_USER "Software\Brightwell\Flowmesh". A
// missing value (or key) keeps its default.
#pragma once

#include <string_view>

#include "platform/com/WinTypes.h"

namespace fm::wire {

struct DebuggerSettings {
  bool enable = false;
  bool single_step = false;
  DWORD animate_delay = 0;
  bool yield_during_animate_delay = false;
  bool power_user = false;  // only "DebuggerPowerUser" 583
  bool vb_types = true;     // read only in power-user mode
  bool details = false;     // read only in power-user mode
  bool show_pin_values = true;
  bool show_pin_window = false;
  bool always_on_top = false;
  LONG left = 42, top = 42, width = 540, height = 420;
  LONG pin_left = 0, pin_top = 0, pin_width = 120, pin_height = 18;
  LONG pin_dock = 0;  // 0 floating, 1 top, 2 bottom
};

inline constexpr DWORD kPowerUserCode = 583;

// Opens "Software", "Brightwell" and "Flowmesh" in turn and reads every value.
DebuggerSettings ReadDebuggerSettings();
// Creates the key "Software\Brightwell\Flowmesh" and sets one REG_DWORD; failures are ignored.
void WriteDebuggerSetting(std::string_view name, DWORD value);

}  // namespace fm::wire
