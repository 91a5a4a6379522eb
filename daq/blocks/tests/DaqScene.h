// One FmDaq block placed as "Block1" in a fresh headless container, with late-bound access and scripted sinks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/com/SystemMessages.h"
#include "platform/devlib/Devlib.h"
#include "testing/BlockScene.h"

namespace fmdaq::testing {

using fm::testing::ScriptedSink;

// Block T placed as "Block1" in a fresh container; methods must succeed.
template <class T>
class Scene : public fm::testing::BlockScene<T> {
 public:
  using fm::testing::BlockScene<T>::BlockScene;
  // Marks the block wired, as a Wire does, so input puts may run it.
  void wire() { EXPECT_EQ(fm::testing::BlockScene<T>::wire(), S_OK); }
};

inline const std::string kOk = "StatusReady, ErrorOut(self,0,\"No Errors\"), ControlOut";

// What the status report of a board code shows: the marked code and the library's text.
inline std::string board_report(LONG code) {
  char text[128] = {};
  fmGetErrMsg(code, text, sizeof text);
  const std::string marked = std::to_string(code | 0x0F000000);
  return "ErrorOut(self," + marked + ",\"" + text + "\"), ErrorOccurred(" + marked + ",\"" + text + "\")";
}

// The same for a system code (negative): the system's text, or "Unknown error".
inline std::string system_report(LONG code) {
  std::string text = fm::system_message(static_cast<DWORD>(code)).value_or("Unknown error");
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
  const std::string c = std::to_string(code);
  return "ErrorOut(self," + c + ",\"" + text + "\"), ErrorOccurred(" + c + ",\"" + text + "\")";
}

}  // namespace fmdaq::testing
