// The designer's window: the toolbox along the top and the diagram below, the toolbar settings kept under
// HKCU, the add-in connected and the project's diagram loaded at creation and saved at destruction; the commands
// of the two controls, help, and keys handed to the diagram first.
#include <filesystem>

#include "designer/Designer.h"
#include "designer/DesignerStrings.h"
#include "designer/IdeCalls.h"
#include "platform/registry/Registry.h"
#include "platform/services/Help.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::designer {

namespace {

constexpr const char* kDiagramClass = "GRIDLOOM.GridLoomCtrl.1";
constexpr const char* kToolboxClass = "KITSHELF.KitShelfCtrl.1";
// The call numbers used in this library belong to these two interfaces, so create_parts asks a
// control for exactly this one before it calls anything by number.
constexpr IID kDiagramInterface = guid("{7833F588-C030-11D2-9669-00805F8D3C02}");
constexpr IID kToolboxInterface = guid("{2C39A1C6-8169-11D3-B38F-005004787180}");
constexpr DISPID kToolboxHeight = 7;

struct ToolbarSetting {
  DISPID property;
  const char* value;
};
// OnCommand passes the same pairs of number and value name to toggle_setting. The two places must
// agree, or a toggled setting would not be found again at the next creation.
constexpr ToolbarSetting kToolbarSettings[] = {
    {1, "ToolBarFlatButtons"}, {3, "ToolBarListButtons"}, {5, "ToolBarShowLabels"}, {6, "ToolBarShowToolTips"}};

// The help file when the installation names no folder.
constexpr const char* kDefaultHelpFile = "C:\\fm\\Flowmesh\\Flowmesh.chm";

// The error_code form of file_size reports a missing file without throwing. Missing and empty
// files both give false, which keeps create_parts from loading a diagram that was never saved.
bool file_has_content(const std::string& windows_path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(map_path(windows_path), ec);
  return !ec && size != 0 && size != 0xFFFFFFFFu;
}

}  // namespace

// Gives an empty string when there is no state object or it has no path to give. SysFreeString
// accepts null, so the one call serves each of these cases.
std::string Designer::diagram_file() const {
  BSTR path = nullptr;
  std::string out;
  if (m_state && SUCCEEDED(m_state->get_DiagramFile(&path))) out = bstr_to_utf8(path);
  SysFreeString(path);
  return out;
}

bool Designer::OnCreate() {
  create_parts();
  return true;  // the window stays whatever failed
}

// Builds in three stages with different weight. A failure of the diagram shows a message and ends
// the work, a missing toolbox is passed over in silence, and a failure on the way to the IDE or in
// loading is reported once at the end.
void Designer::create_parts() {
  HWND self = GetHwnd();
  RECT client{};
  GetClientRect(self, &client);

  RECT below = client;
  // In a client area of 800 by 600 the diagram takes rows 50 to 599 and the toolbox strip rows 0
  // to 50, so they share row 50 until WM_SIZE lays them out by the toolbox's real height.
  below.top += 50;
  HRESULT hr = S_OK;
  m_diagram_host = ole::ControlHost::create(self, kDiagramHostId, kDiagramClass, below, &hr);
  if (!m_diagram_host) {
    ShowErrorMessage(kStrCreateWindowFailed);
    return;
  }
  // The handler captures this, so the connection must not outlive the designer; OnDestroy ends it.
  m_diagram_events = connect_events(
      m_diagram_host->control(), [this](DISPID id, DISPPARAMS* params) { OnDiagramEvent(id, params); }, &hr);
  ComPtr<IDispatch> diagram;
  if (!m_diagram_events ||
      FAILED(ComPtr<IUnknown>(m_diagram_host->control()).query(kDiagramInterface, diagram.put_void())) || !diagram) {
    ShowErrorMessage(kStrCreateWindowFailed);
    return;
  }
  // Has to be set before the next line, because diagram_call goes through m_diagram.
  m_diagram = diagram;
  if (FAILED(diagram_call(6, {Variant(m_state_text)}))) {
    ShowErrorMessage(kStrCreateWindowFailed);
    return;
  }

  RECT strip = client;
  strip.bottom = 51;
  m_toolbox_host = ole::ControlHost::create(self, kToolboxHostId, kToolboxClass, strip, &hr);
  if (m_toolbox_host) {
    ComPtr<IDispatch> toolbox;
    if (SUCCEEDED(ComPtr<IUnknown>(m_toolbox_host->control()).query(kToolboxInterface, toolbox.put_void())) && toolbox) {
      m_toolbox = toolbox;
    } else {
      // A toolbox without the expected interface is taken away again, window included. The
      // designer goes on without it, and WM_SIZE then gives the diagram the full height.
      DestroyWindow(m_toolbox_host->window());
      m_toolbox_host = nullptr;
    }
  }
  if (m_toolbox) {
    for (const ToolbarSetting& s : kToolbarSettings) {
      Variant value;
      // The toolbox's present value is read first and serves as the default when the registry
      // holds none. A property that cannot be read is left alone.
      if (FAILED(ide_get(m_toolbox.get(), s.property, &value))) continue;
      if (auto stored = reg::read_dword(HKEY_CURRENT_USER, kSettingsKey, s.value))
        value = Variant::boolean_raw(*stored != 0 ? VARIANT_TRUE : VARIANT_FALSE);
      ide_put(m_toolbox.get(), s.property, value);
    }
    Variant height;
    if (SUCCEEDED(ide_get(m_toolbox.get(), kToolboxHeight, &height))) {
      if (auto stored = reg::read_dword(HKEY_CURRENT_USER, kSettingsKey, "ToolBarHeight"))
        height = Variant(static_cast<std::int32_t>(*stored));
      ide_put(m_toolbox.get(), kToolboxHeight, height);
    }
  }

  // The IDE: its host application, the root, the add-in, the project.
  ComPtr<IDispatch> host, root;
  // From here each step runs only while hr is a success, so the first failure falls through to the
  // message at the end.
  auto services = ComPtr<IOleClientSite>(client_site()).query<IServiceProvider>();
  hr = services ? services->QueryService(SID_IdeHostApplication, IID_IDispatch, host.put_void()) : E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = host ? host.query(CLSID_IdeRoot, root.put_void()) : E_NOINTERFACE;
  ComPtr<IDispatch> addins;
  if (SUCCEEDED(hr)) {
    set_ide_root(root.get());
    hr = ide_object(root.get(), kRootAddins, &addins);
  }
  if (SUCCEEDED(hr)) hr = ide_object(addins.get(), kIdeItem, &m_addin, {Variant("Flowmesh.Connect")});
  if (SUCCEEDED(hr) && !m_project) hr = E_FAIL;
  if (SUCCEEDED(hr) && !IsAddinConnected()) hr = ide_put(m_addin.get(), kAddinConnect, Variant::boolean_raw(VARIANT_TRUE));
  if (SUCCEEDED(hr)) {
    const std::string path = diagram_file();
    // A file without content is no failure: the load is skipped and the diagram stays as it was
    // created.
    if (file_has_content(path)) hr = diagram_call(7, {Variant(path)});
  }
  // m_addin tells how far the chain came. Without it the user is told to reinstall; with it the
  // fault lay in a later step, such as the missing project, the connecting or the load.
  if (FAILED(hr)) ShowErrorMessage(m_addin ? kStrCreateWindowFailed : kStrConnectFailed);
}

// The order matters: events are cut off first so that none arrives during the teardown, then the
// diagram is saved and the toolbox height stored while both controls still live, and the hosts go
// last.
void Designer::OnDestroy() {
  RevokeDragDrop(GetHwnd());
  m_diagram_events.disconnect();
  if (m_diagram) {
    diagram_call(8, {Variant(diagram_file())});
    m_diagram = nullptr;
  }
  if (m_toolbox) {
    Variant height;
    if (SUCCEEDED(ide_get(m_toolbox.get(), kToolboxHeight, &height)))
      reg::write_dword(HKEY_CURRENT_USER, kSettingsKey, "ToolBarHeight", static_cast<DWORD>(height.to_i4().value_or(0)));
    m_toolbox = nullptr;
  }
  m_diagram_host = nullptr;
  m_toolbox_host = nullptr;
}

// True means the message is dealt with and result holds its answer; false leaves it to further
// handling.
bool Designer::OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) {
  switch (msg) {
    case WM_SIZE: {
      const int width = LOWORD(l), height = HIWORD(l);
      Variant h;
      // With a client height of 600 and a toolbox height of 40, the diagram starts at row 40 and
      // is 560 high. Without a toolbox, or when its height cannot be read, top is 0.
      const int top = m_toolbox && SUCCEEDED(ide_get(m_toolbox.get(), kToolboxHeight, &h)) ? h.to_i4().value_or(0) : 0;
      if (m_toolbox_host) MoveWindow(m_toolbox_host->window(), 0, 0, width, top, TRUE);
      if (m_diagram_host) MoveWindow(m_diagram_host->window(), 0, top, width, height - top, TRUE);
      result = 0;
      return true;
    }
    // The drop target follows the window's visibility. The message still returns false, so its
    // usual handling goes on too.
    case WM_SHOWWINDOW:
      if (w) RegisterDropTarget();
      else RevokeDropTarget();
      return false;
    case WM_ACTIVATE:
    case WM_KILLFOCUS:
      result = 0;
      return true;
    case WM_COMMAND: {
      const UINT id = LOWORD(w);
      // Numbers 300 to 700 belong to the toolbox, while 103, 110 and 112 to 121 are the designer's
      // own commands. Any other number is left unhandled.
      if (id >= 300 && id <= 700) {
        OnToolboxCommand(id, reinterpret_cast<HWND>(l));
        result = 0;
        return true;
      }
      if (id == 103 || id == 110 || (id >= 112 && id <= 121)) {
        OnCommand(id);
        result = 0;
        return true;
      }
      return false;
    }
    default: return false;
  }
}

// Writes the diagram to a separate file in the current folder, so "C:\work" gives
// "C:\work\tempdiag.dgm" and the project's own file is not touched. The outcome of that write is
// not looked at; the answer depends on the state object taking the run state.
HRESULT Designer::BeforeRun(BOOL* cancel) {
  if (!cancel) return E_POINTER;
  if (m_diagram) {
    std::string folder = current_directory();
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    diagram_call(8, {Variant(folder + "tempdiag.dgm")});
  }
  return m_state && SUCCEEDED(m_state->put_RunState(99)) ? S_OK : E_FAIL;
}

// ---- Commands --------------------------------------------------------------------------------------------------

void Designer::toggle_setting(DISPID property, const char* value) {
  if (!m_toolbox) return;
  Variant now;
  if (FAILED(ide_get(m_toolbox.get(), property, &now))) return;
  // The toolbox's present look is flipped, not the stored value, so the user sees a change even if
  // the two differ. A value that does not convert counts as off and is switched on.
  const DWORD next = now.to_bool().value_or(false) ? 0 : 1;
  // A toolbox that refuses the new look keeps the stored one as it was.
  if (FAILED(ide_put(m_toolbox.get(), property, Variant::boolean_raw(next ? VARIANT_TRUE : VARIANT_FALSE)))) return;
  reg::write_dword(HKEY_CURRENT_USER, kSettingsKey, value, next);
}

// A stored folder of "D:\Apps" gives "D:\Apps\Flowmesh.chm"; a backslash already at the end is not
// doubled. The folder is read from HKEY_LOCAL_MACHINE, unlike the toolbar settings, which are kept
// for each user.
std::string Designer::HelpFilePath() {
  const std::optional<std::string> folder = reg::read_string(HKEY_LOCAL_MACHINE, kSettingsKey, "Path");
  if (!folder) return kDefaultHelpFile;
  std::string path = *folder;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + "Flowmesh.chm";
}

// The diagram's commands do nothing while there is no diagram; the toolbar and help commands do
// not depend on it.
void Designer::OnCommand(UINT id) {
  switch (id) {
    case 103:
      if (m_diagram) diagram_call(10, {});
      return;
    case 112:
      if (m_diagram) diagram_call(11, {});
      return;
    case 118:
      if (m_diagram) diagram_call(14, {});
      return;
    case 120:
      if (m_diagram) diagram_call(52, {});
      return;
    case 113: toggle_setting(6, "ToolBarShowToolTips"); return;
    case 114: toggle_setting(5, "ToolBarShowLabels"); return;
    case 115: toggle_setting(1, "ToolBarFlatButtons"); return;
    case 116: toggle_setting(3, "ToolBarListButtons"); return;
    case 110: HtmlHelpA(nullptr, HelpFilePath().c_str(), HH_DISPLAY_TOPIC, 0); return;
    case 119: HtmlHelpA(nullptr, HelpFilePath().c_str(), HH_HELP_CONTEXT, 2000); return;
    case 121: HtmlHelpA(nullptr, HelpFilePath().c_str(), HH_HELP_CONTEXT, 1500); return;
    default: return;  // 117 Quick Help
  }
}

// SendMessage returns only after the diagram's window has handled the message, which is how the
// diagram comes first. The answer is false in each case, so the caller carries on with the message
// as well.
bool Designer::ForwardToDiagram(const MSG* msg) {
  if (!msg || !m_diagram) return false;
  Variant handle;
  if (SUCCEEDED(invoke(m_diagram.get(), DISPID_HWND, DISPATCH_PROPERTYGET, {}, &handle)))
    if (auto h = handle.to_i4())
      SendMessage(reinterpret_cast<HWND>(static_cast<std::intptr_t>(*h)), msg->message, msg->wParam, msg->lParam);
  return false;
}

}  // namespace fm::designer
