// What the user controls share of the protocol outside the template: the event declarations, the install path
// and help.
#include "uicontrols/UIProtocol.h"

#include "platform/registry/Registry.h"

namespace fmui {

std::vector<fm::EventDecl> protocol_events(DISPID own, bool error_occurred) {
  constexpr VARTYPE kGroup = VT_BYREF | VT_I4;
  std::vector<fm::EventDecl> events{
      {"RunBlock", own + kRunBlock, {}},
      {"ControlOut", own + kControlOut, {}},
      {"DataReady", own + kDataReady, {}},
      {"InvalidateGroup", own + kInvalidateGroup, {kGroup}},
      {"ErrorOut", own + kErrorOut, {VT_BYREF | VT_DISPATCH, VT_I4, VT_BSTR}},
      {"ValidateGroup", own + kValidateGroup, {kGroup}},
  };
  if (error_occurred) events.push_back({"ErrorOccurred", own + kErrorOccurred, {VT_I4, VT_BSTR}});
  return events;
}

std::vector<fm::EventDecl> key_and_mouse_events(DISPID first) {
  constexpr VARTYPE S = VT_BYREF | VT_I2;
  constexpr VARTYPE F = VT_BYREF | VT_R4;
  return {{"KeyDown", first, {S, S}},           {"KeyPress", first + 1, {S}},
          {"KeyUp", first + 2, {S, S}},         {"MouseDown", first + 3, {S, S, F, F}},
          {"MouseMove", first + 4, {S, S, F, F}}, {"MouseUp", first + 5, {S, S, F, F}}};
}

std::vector<std::pair<DISPID, DISPID>> key_and_mouse_pass_on(DISPID first) {
  return {{DISPID_KEYDOWN, first},       {DISPID_KEYPRESS, first + 1},  {DISPID_KEYUP, first + 2},
          {DISPID_MOUSEDOWN, first + 3}, {DISPID_MOUSEMOVE, first + 4}, {DISPID_MOUSEUP, first + 5}};
}

std::optional<std::string> runtime_text(const VARIANT& value) {
  Variant text;
  if (FAILED(VariantChangeType(&text, &value, VARIANT_LOCALBOOL, VT_BSTR))) return std::nullopt;
  return fm::bstr_to_utf8(text.bstrVal);
}

// Opened for reading only, so a user without write rights still finds it, and read whole, however long.
std::string GetInstallPath() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brightwell\\Flowmesh", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  DWORD size = 0;
  LSTATUS status = RegQueryValueEx(key, "PATH", nullptr, nullptr, nullptr, &size);
  std::string buffer(size, '\0');
  if (status == ERROR_SUCCESS && size > 0)
    status = RegQueryValueEx(key, "PATH", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return {};
  // The size counts the terminating zero when the value has one.
  if (size > buffer.size()) size = static_cast<DWORD>(buffer.size());
  if (size > 0 && buffer[size - 1] == '\0') --size;
  return buffer.substr(0, size);
}

namespace {
HelpProvider g_help = nullptr;
}  // namespace

void set_help_provider(HelpProvider provider) { g_help = provider; }

void open_help(DWORD context) {
  // No owner window; without an install path the file is at the root of the current drive.
  if (g_help) g_help(nullptr, GetInstallPath() + "\\Flowmesh.chm", HH_HELP_CONTEXT, context);
}

}  // namespace fmui
