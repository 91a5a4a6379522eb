// The devlib tests' fixture: the boards of the "ramp" scenario in the test's fresh machine root.
#pragma once

#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class DevlibFixture : public ::testing::Test {
 protected:
  // The test's own machine root and the virtual clock at 0 come from fmtesting; the boards start as "ramp".
  void SetUp() override {
    m_root = fm::machine_root();
    fm::devlib::reset_for_test();
  }
  // A scenario over a built-in one; fails the test on a parse error.
  void scenario(const std::string& text, const char* base = "ramp") {
    const std::string err = fm::devlib::use_scenario_text(text, base);
    ASSERT_EQ(err, "") << text;
  }
  static void advance_to(double s) {
    const auto target = static_cast<std::int64_t>(s * 1e6);
    fm::clock_advance_us(target - fm::clock_now_us());
  }

  std::filesystem::path m_root;
};
