// The instruments' fixture: the math blocks' scene (one control placed as "Block1" in the headless container,
// late-bound calls, scripted sinks) plus what every instrument test needs: marking it wired, the run's trace and
// the refusals.
#pragma once

#include <string>

#include "math/blocks/tests/MathBlockScene.h"
#include "platform/win/Window.h"

namespace fmvi::testing {

using fmmath::testing::floats;
using fmmath::testing::Scene;

// The run of a ready instrument, around its DataReady entry.
inline std::string run_trace(const std::string& data_ready) {
  return "RunBlock, ErrorOut(self,0,\"No Errors\"), " + data_ready + ", ControlOut";
}

// A refusal on a wired instrument.
inline std::string refusal_trace(long code, const std::string& text) {
  const std::string c = std::to_string(code);
  return "ValidateGroup(1), ErrorOut(self," + c + ",\"" + text + "\"), ErrorOccurred(" + c + ",\"" + text +
         "\"), ControlOut";
}
inline constexpr long kInvalidValueCode = static_cast<long>(static_cast<LONG>(0x800A017C));

// The exception a direct call gets: code and description.
struct Refusal {
  HRESULT code = S_OK;
  std::string text;
};
inline Refusal put_refused(fm::DispatchDriver& driver, const char* name, const fm::Variant& value) {
  Refusal r;
  r.code = driver.put(name, value);
  r.text = driver.fault().description;
  return r;
}

// Handles every message waiting in the queue (paints of a window just shown).
inline void pump_messages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

}  // namespace fmvi::testing
