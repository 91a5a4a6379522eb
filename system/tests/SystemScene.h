// The system and dialog blocks' tests: the block scene, and the traces of a successful and a failed report.
#pragma once

#include "math/blocks/tests/MathBlockScene.h"
#include "platform/com/SystemMessages.h"

#include <cctype>
#include <string>

namespace fmsystem::testing {

using fmmath::testing::Scene;

inline constexpr const char* kRun = "RunBlock, ErrorOut(self,0,\"No Errors\"), StatusReady, ControlOut";

// The system's text for a code as the reporter gives it (right-trimmed), or "Unknown error".
inline std::string system_text(HRESULT hr) {
  std::string t = fm::system_message(static_cast<DWORD>(hr)).value_or("Unknown error");
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
  return t;
}

// What a run that ends with this status fires from the reporter on.
inline std::string failed_run(HRESULT hr) {
  const std::string code = std::to_string(hr), text = system_text(hr);
  return "ErrorOut(self," + code + ",\"" + text + "\"), ErrorOccurred(" + code + ",\"" + text +
         "\"), ValidateGroup(1), ControlOut";
}

}  // namespace fmsystem::testing
