// The engine window's start-up: once every window has loaded and the wiring is bound, the steps that bring the
// program up in one pass (alarm lists, the main menu on the screen, the boards found and bound, the unit's gain
// table, the start values of the engine and of the shared record), in order, each by name so that a failure
// names its step. Nothing here pumps messages, except the message box of an unknown unit.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "monitor/engine/EngineControls.h"
#include "monitor/engine/EngineState.h"
#include "monitor/globals/Globals.h"
#include "platform/com/WinTypes.h"

namespace pulsara {

struct StartupContext {
  EngineState& engine;
  Globals& globals;
  EngineControls& controls;
};

struct StartupStep {
  const char* name;
  void (*run)(StartupContext&);
};

// The steps in the order they run.
std::span<const StartupStep> startup_steps();

struct StartupFailure {
  std::string step;
  SCODE code;
  std::string text;
};
// Runs every step in order; the first that raises ends the start-up and is answered.
std::optional<StartupFailure> run_startup(StartupContext& context);

// ---- The unit number ------------------------------------------------------------------------------------------
// One character per device index 0 to 7, each the code `read` answers (given the answer of the call before, which
// a device the library does not answer leaves as it is). The text holds the codes as single bytes of the ANSI
// code page; a code outside 0 to 255 ends it there, as any character that is no digit ends the number.
std::string unit_number_text(const std::function<INT(INT device, INT previous)>& read);
// The number at the start of the text as the host reads it (blanks skipped, no number giving 0), as a 32-bit
// float; beyond the float range it raises Overflow.
float unit_number_value(std::string_view text);

}  // namespace pulsara
