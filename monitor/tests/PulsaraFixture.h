// The monitor tests' fixture: a fresh shared record, the window classes declared over the built layouts (made
// on first use, loaded only when a test loads them), and the deliverables the layouts place registered in the
// test's root.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "monitor/app/Program.h"
#include "monitor/engine/EngineWindow.h"
#include "monitor/globals/Globals.h"
#include "monitor/windows/WindowSet.h"
#include "platform/com/ClassRegistry.h"
#include "platform/devlib/Devlib.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/LateBound.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/UserControl.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "platform/registry/Registry.h"
#include "platform/services/ErrorService.h"
#include "testing/Deliverables.h"

namespace pulsara::testing {

inline std::filesystem::path built_layouts() {
  const char* build = std::getenv("FLOWMESH_BUILD");
  return std::filesystem::path(build ? build : ".") / "share" / "pulsara";
}

// The diagram's deferred start, dispatched as the program's loop dispatches it: every head runs once (the
// initial values, the plain controls' wires, the controls fed by no block). Returns the messages the start had
// posted.
inline int settle_diagram() {
  int posted = 0;
  MSG m;
  const HWND defer = FindWindow("DeferDiagramInitializationWindow", nullptr);
  while (defer && PeekMessage(&m, defer, 0, 0, PM_REMOVE)) {
    ++posted;
    DispatchMessage(&m);
  }
  return posted;
}

// The measurement unit's outputs written straight to the board, as the control loop would hold them: both LED
// drives (0 to 1) and the gain bits of port A.
inline void hold_drives_and_gains(float drive, BYTE bits) {
  using namespace fm::devlib;
  WORD counts = 0;
  fmFromEngUnits(0, 114, drive, &counts);
  fmAOut(0, 0, 114, counts);
  fmAOut(0, 1, 114, counts);
  fmDConfigPort(0, kFirstPortA, kDigitalOutput);
  fmDOut(0, kFirstPortA, bits);
}

// A click on a command-button block of a loaded window.
inline void click_button(const char* form, const char* button) {
  fm::forms::constituent_as<fm::forms::CommandButton>(fm::forms::form(form)->control(button).get(), "Command1")
      ->click();
}

struct PulsaraTest : ::testing::Test {
  void SetUp() override {
    {
      fm::reg::DeferredWrites batch;
      ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "FmDaq", "FmMathCtrl", "fmVI",
                                                    "FmSystem", "FmUICtls", "FmCommonDialogs", "OutsideCtls",
                                                    "FlGrid", "VerixFile"}),
                S_OK);
    }
    fm::register_error_service();
    reset_globals();
    reset_window_set();
    register_windows(layouts);
  }
  void TearDown() override {
    fm::forms::reset_forms_for_test();
    reset_window_set();
    reset_globals();
  }

  std::filesystem::path layouts = built_layouts();
};

// The program's windows made and loaded as the program does; every test ends the program the way it ends.
struct ProgramTest : PulsaraTest {
  void TearDown() override {
    if (!fm::forms::loaded_forms().empty()) {
      request_program_end();
      run_message_loop();
    }
    PulsaraTest::TearDown();
  }
  // The windows are made here; handlers of their controls must be bound before load().
  void prepare() { prepare_program({layouts}); }
  void load() {
    std::string error;
    ASSERT_TRUE(load_program(error)) << error;
  }
  void start() {
    prepare();
    load();
  }
  // After prepare(): loaded with the engine's start-up writing to a recording, so that the options and switches
  // keep their stored values; then the diagram settled and the runtime errors cleared.
  void load_with_recorded_start_up() {
    engine_window()->set_controls(std::make_unique<RecordingControls>());
    load();
    engine_window()->set_controls(nullptr);
    settle_diagram();
    fm::forms::clear_runtime_errors();
  }
};

}  // namespace pulsara::testing
