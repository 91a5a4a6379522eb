// The debugger's stored settings: defaults, the power-user code and what the commands write.
#include "core/wire/debugger/DebuggerSettings.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/registry/Registry.h"

namespace {

using fm::wire::DebuggerSettings;
using fm::wire::ReadDebuggerSettings;

// Creates the key if it is missing, even for an empty list, and leaves other values in place, so a
// test that needs a clean start deletes the tree first. A failed ASSERT here leaves only this
// helper, not the calling test.
void set_values(const std::vector<std::pair<const char*, DWORD>>& values) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", &key), ERROR_SUCCESS);
  for (const auto& [name, value] : values)
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// Puts the switches and the delay into one string, so a single comparison covers them and a
// failure shows the whole state at once.
std::string flags(const DebuggerSettings& s) {
  std::string t;
  auto f = [&](const char* name, bool on) { t += std::string(on ? "+" : "-") + name + " "; };
  f("enable", s.enable);
  f("step", s.single_step);
  f("yield", s.yield_during_animate_delay);
  f("power", s.power_user);
  f("vbtypes", s.vb_types);
  f("details", s.details);
  f("pinvalues", s.show_pin_values);
  f("pinwindow", s.show_pin_window);
  f("ontop", s.always_on_top);
  return t + "delay " + std::to_string(s.animate_delay);
}

TEST(DebuggerSettings, DefaultsAndThePowerUserCode) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, DWORD>> values;
    const char* expected;
  };
  // DebuggerEnable is 2 in the second row to show that it need not be exactly 1 to switch the
  // debugger on.
  const Case cases[] = {
      {"no key", {}, "-enable -step -yield -power +vbtypes -details +pinvalues -pinwindow -ontop delay 0"},
      {"all on",
       {{"DebuggerEnable", 2}, {"DebuggerSingleStep", 1}, {"DebuggerAnimateDelay", 500},
        {"DebuggerYieldDuringAnimateDelay", 1}, {"DebuggerShowPinValues", 0}, {"DebuggerShowPinWindow", 1},
        {"DebuggerAlwaysOnTop", 1}},
       "+enable +step +yield -power +vbtypes -details -pinvalues +pinwindow +ontop delay 500"},
      // Only 583 opens the power-user mode; only there are the data types and the details read.
      {"583", {{"DebuggerPowerUser", 583}}, "-enable -step -yield +power -vbtypes -details +pinvalues -pinwindow -ontop delay 0"},
      {"583 with both", {{"DebuggerPowerUser", 583}, {"DebuggerVBTypes", 1}, {"DebuggerDetails", 1}},
       "-enable -step -yield +power +vbtypes +details +pinvalues -pinwindow -ontop delay 0"},
      {"another code", {{"DebuggerPowerUser", 1}, {"DebuggerVBTypes", 0}, {"DebuggerDetails", 1}},
       "-enable -step -yield -power +vbtypes -details +pinvalues -pinwindow -ontop delay 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous row stored; otherwise its values would show up wherever this row
    // expects a default.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Brightwell");
    set_values(c.values);
    // set_values has just created the key, so the "no key" row deletes it again. Without this it
    // would test an empty key instead of a missing one.
    if (c.values.empty()) RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Brightwell");
    EXPECT_EQ(flags(ReadDebuggerSettings()), c.expected);
  }
}

TEST(DebuggerSettings, RectanglesKeepTheirSignAndAWrongTypeKeepsTheDefault) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Brightwell");
  DebuggerSettings s = ReadDebuggerSettings();
  EXPECT_EQ((std::vector<LONG>{s.left, s.top, s.width, s.height, s.pin_left, s.pin_top, s.pin_width, s.pin_height,
                               s.pin_dock}),
            (std::vector<LONG>{42, 42, 540, 420, 0, 0, 120, 18, 0}));
  // -20 is stored as the unsigned 4294967276 and must come back as -20.
  set_values({{"DebuggerLeft", static_cast<DWORD>(-20)}, {"DebuggerPinWindowDock", 2}});
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Brightwell\\Flowmesh", &key), ERROR_SUCCESS);
  // Written directly because set_values stores only REG_DWORD. The length 2 counts the terminating
  // zero. The text "1" has non-zero bytes, so a reader that ignored the type would switch enable
  // on and fail the check below.
  RegSetValueExA(key, "DebuggerEnable", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  RegCloseKey(key);
  s = ReadDebuggerSettings();
  EXPECT_EQ(s.left, -20);
  EXPECT_EQ(s.pin_dock, 2);
  EXPECT_FALSE(s.enable);

  // The default is off and nothing above stored this value, so reading it as on proves that the
  // write reached the key the reader uses.
  fm::wire::WriteDebuggerSetting("DebuggerShowPinWindow", 1);
  EXPECT_TRUE(ReadDebuggerSettings().show_pin_window);
}

}  // namespace
