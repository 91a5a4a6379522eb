// The monitor tests' fixture: a fresh shared record, the window classes declared over the built layouts (made
// on first use, loaded only when a test loads them), and the deliverables the layouts place registered in the
// test's root.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "monitor/globals/Globals.h"
#include "monitor/windows/WindowSet.h"
#include "platform/forms/Forms.h"
#include "platform/registry/Registry.h"
#include "platform/services/ErrorService.h"
#include "testing/Deliverables.h"

namespace pulsara::testing {

inline std::filesystem::path built_layouts() {
  const char* build = std::getenv("FLOWMESH_BUILD");
  return std::filesystem::path(build ? build : ".") / "share" / "pulsara";
}

struct PulsaraTest : ::testing::Test {
  void SetUp() override {
    {
      fm::reg::DeferredWrites batch;
      ASSERT_EQ(fm::testing::register_deliverables({"Nestbay", "FmCore", "Wire", "FmDaq", "FmMathCtrl", "fmVI",
                                                    "FmSystem", "FmUICtls", "FmCommonDialogs"}),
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

}  // namespace pulsara::testing
