// The devlib tests' fixture: a fresh machine root, the virtual clock at 0, and the boards of the "ramp" scenario.
#pragma once

#include "platform/devlib/Devlib.h"
#include "platform/devlib/Simulator.h"
#include "platform/win/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class DevlibFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = std::filesystem::temp_directory_path() /
             ("devlib-test-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter));
    std::filesystem::create_directories(m_root);
    ::setenv("FLOWMESH_ROOT", m_root.c_str(), 1);
    fm::clock_reset_for_test();
    fm::devlib::reset_for_test();
  }
  void TearDown() override {
    fm::devlib::reset_for_test();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  // A scenario over the built-in "ramp"; fails the test on a parse error.
  void scenario(const std::string& text, const char* base = "ramp") {
    const std::string err = fm::devlib::use_scenario_text(text, base);
    ASSERT_EQ(err, "") << text;
  }
  static double seconds(double s) { return s; }
  static void advance_to(double s) {
    const auto target = static_cast<std::int64_t>(s * 1e6);
    fm::clock_advance_us(target - fm::clock_now_us());
  }

  std::filesystem::path m_root;
  static inline int s_counter = 0;
};
