// A development-host program for the debugger's tests: two forms loaded from layout files (a text box, two
// User blocks, two Wires), the Wire and the display control served from this program so that the debugger is
// in reach, a window whose pauses run a script, and one trace of marks, pauses and script steps.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/wire/debugger/DiagramDebugger.h"
#include "outside/GridLoom.h"
#include "platform/com/Variant.h"
#include "platform/forms/Form.h"

namespace dbgtest {

using fm::ComPtr;
using fm::Variant;

class LoadedForm final : public fm::forms::FormClass<LoadedForm> {
 public:
  using FormClass::FormClass;
};

// One DWORD value under HKCU "Software\Brightwell\Flowmesh"; remove_setting deletes it.
void set_setting(const char* name, DWORD value);
void remove_setting(const char* name);
DWORD read_setting(const char* name, DWORD missing = 0xDEADBEEF);

struct DebuggerProgram : ::testing::Test {
  void SetUp() override;
  void TearDown() override;

  // Form1: Text1 ("5"), User1, Wire1 (Text1.Text -> User1.InputX); Form2: User2, Wire2 (User1's StatusReady:Value ->
  // User2.InputX). Form1's load loads Form2 and calls Initialize. extra1/extra2 go inside each form's layout.
  void declare_forms(const std::string& extra1 = {}, const std::string& extra2 = {});
  // Loads Form1 (the stops at Initialize run inside); the deferred start has not run yet.
  void load();
  // Runs the posted messages (the deferred start and what it drives).
  void pump();

  fm::wire::DiagramDebugger* debugger() const { return fm::wire::CurrentDebugger(); }
  HWND debugger_window() const;
  fm::outside::GridLoom* loom() const;
  bool form_enabled(LoadedForm* form) const;

  // Each pause takes the next step of the script, posted so that it runs inside the stop's pump. A pause with
  // no step left runs "run (unscripted)".
  std::deque<std::function<void()>> script;
  void command(int id);  // a toolbar command sent to the debugger window, noted in the trace
  void run() { command(fm::wire::kCmdRun); }
  void step() { command(fm::wire::kCmdStep); }

  // Runs fn from the message loop (in posting order), or after ms on a timer.
  void post(std::function<void()> fn);
  void after_ms(UINT ms, std::function<void()> fn);

  void note(const std::string& line) { trace.push_back(line); }
  std::string joined() const;
  std::vector<std::string> trace;  // "mark Form1.Wire1 274", "pause Wire triggered", "run" ...
  bool trace_loads = false;         // also the display control's other calls
  std::function<void(const std::string& mark)> on_mark;  // after each mark is noted

  LoadedForm* f1 = nullptr;
  LoadedForm* f2 = nullptr;
  HWND probe = nullptr;
  std::vector<DWORD> cookies;
  std::deque<std::function<void()>> posted;
  std::vector<std::pair<UINT_PTR, std::function<void()>>> timed;
  bool make_window = true;  // false: the debugger gets no window
  void on_pause();
};

}  // namespace dbgtest
