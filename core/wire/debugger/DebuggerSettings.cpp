/*
 * Loads the diagram debugger's options from the current user's registry hive and writes single
 * options back. Reading starts from the defaults in DebuggerSettings and replaces a field only
 * when a usable value is found, so an absent or partial key is no error. The reader walks down to
 * an existing key, while the writer creates the path if needed; each closes the key it opened.
 */
#include "core/wire/debugger/DebuggerSettings.h"

#include <optional>
#include <string>

#include "platform/registry/Registry.h"

namespace fm::wire {

namespace {

constexpr const char* kKeyPath = "Software\\Brightwell\\Flowmesh";

// The settings key, opened one level at a time; null when any level is missing.
HKEY open_settings_key() {
  HKEY key = HKEY_CURRENT_USER;
  bool owned = false;
  for (const char* level : {"Software", "Brightwell", "Flowmesh"}) {
    HKEY next = nullptr;
    const LSTATUS status = RegOpenKeyExA(key, level, 0, KEY_READ, &next);
    // The parent is closed whether or not the child opened. HKEY_CURRENT_USER is predefined, so
    // `owned` keeps the first pass from closing it.
    if (owned) RegCloseKey(key);
    if (status != ERROR_SUCCESS) return nullptr;
    key = next;
    owned = true;
  }
  return key;
}

// A value of another type or size counts as missing, so the caller's default survives.
std::optional<DWORD> read_dword(HKEY key, const char* name) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return std::nullopt;
  return value;
}

}  // namespace

DebuggerSettings ReadDebuggerSettings() {
  DebuggerSettings s;
  HKEY key = open_settings_key();
  if (!key) return s;
  auto flag = [&](const char* name, bool& out) {
    if (auto v = read_dword(key, name)) out = *v != 0;
  };
  auto number = [&](const char* name, LONG& out) {
    // The cast brings negative positions back: a stored 0xFFFFFFF6 reads as -10.
    if (auto v = read_dword(key, name)) out = static_cast<LONG>(*v);
  };
  flag("DebuggerEnable", s.enable);
  flag("DebuggerSingleStep", s.single_step);
  if (auto v = read_dword(key, "DebuggerAnimateDelay")) s.animate_delay = *v;
  flag("DebuggerYieldDuringAnimateDelay", s.yield_during_animate_delay);
  if (auto v = read_dword(key, "DebuggerPowerUser")) s.power_user = *v == kPowerUserCode;
  if (s.power_user) {
    // In power-user mode a missing DebuggerVBTypes means false; otherwise the default true stays
    // and the stored value is not looked at.
    s.vb_types = false;
    flag("DebuggerVBTypes", s.vb_types);
    flag("DebuggerDetails", s.details);
  }
  flag("DebuggerShowPinValues", s.show_pin_values);
  flag("DebuggerShowPinWindow", s.show_pin_window);
  flag("DebuggerAlwaysOnTop", s.always_on_top);
  number("DebuggerLeft", s.left);
  number("DebuggerTop", s.top);
  number("DebuggerWidth", s.width);
  number("DebuggerHeight", s.height);
  number("DebuggerPinWindowLeft", s.pin_left);
  number("DebuggerPinWindowTop", s.pin_top);
  number("DebuggerPinWindowWidth", s.pin_width);
  number("DebuggerPinWindowHeight", s.pin_height);
  number("DebuggerPinWindowDock", s.pin_dock);
  RegCloseKey(key);
  return s;
}

void WriteDebuggerSetting(std::string_view name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_CURRENT_USER, kKeyPath, &key) != ERROR_SUCCESS) return;
  const std::string n(name);
  RegSetValueExA(key, n.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

}  // namespace fm::wire
