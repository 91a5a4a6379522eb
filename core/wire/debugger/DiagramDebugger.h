// The diagram debugger: one per process at most. It marks each wire firing, path change and block run in the
// hosted diagram display, and stops the flow (the forms disabled, messages pumped) at breakpoints or step by
// step until Step, Run or Stop, or until the application quits. Pin values show as texts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/client/BlockProtocol.h"
#include "core/wire/debugger/DebuggerSettings.h"
#include "core/wire/debugger/DebuggerWindow.h"
#include "platform/com/Dispatch.h"

namespace fm::ole {
class ControlHost;
}

namespace fm::wire {

class DebuggerEventSink;

// Commands of the toolbar (and keys): ids as the window sends them.
enum DebuggerCommand : int {
  kCmdStop = 1,
  kCmdBreak = 2,
  kCmdStep = 3,
  kCmdRun = 6,
  kCmdDetails = 7,
  kCmdDataTypes = 8,
  kCmdPinValues = 9,
  kCmdPinWindow = 10,
  kCmdHelp = 11,
};

// The display control: its window id, and the states of marked symbols (a single-step state adds 4096).
inline constexpr int kDisplayControlId = 7891;
inline constexpr const char* kDisplayProgId = "GRIDLOOM.GridLoomCtrl.1";
inline constexpr LONG kMarkTriggered = 274, kMarkInvalidated = 16, kMarkValidated = 17, kMarkNormal = 1,
                      kMarkCleared = 0, kMarkSingleStep = 4096;
inline constexpr LONG kDebuggerHelpContext = 42;

class DiagramDebugger : public std::enable_shared_from_this<DiagramDebugger> {
 public:
  enum class StopResult { Normal, Quit };

  explicit DiagramDebugger(const DebuggerSettings& settings);
  ~DiagramDebugger();
  DiagramDebugger(const DiagramDebugger&) = delete;
  DiagramDebugger& operator=(const DiagramDebugger&) = delete;

  // Creation steps after the flags: the window, the display control in it, the pin-value setting.
  void Create();
  // Destruction steps, in order: placement saved, (the process-wide pointer is cleared by the caller), sinks
  // disconnected, the diagram saved and the control released, the window destroyed.
  void Teardown();

  // ---- Notifications ----
  void DiagramInitialization();
  void LogLine(std::string_view line);
  void PathValidity(std::string name, bool invalidate, bool breakpoint);
  void WireFiring(std::string name, bool breakpoint);
  void BlockTriggered(std::string name, bool breakpoint);
  StopResult Stop(bool force);

  // ---- What the window forwards ----
  void OnCommand(int id);
  // F1, F5, F8; false for another key.
  bool OnKey(UINT vk);
  // The close box: Run, and the window hides.
  void OnClose();

  // ---- The display control ----
  void OnDiagramEvent(DISPID dispid, DISPPARAMS* params);
  void SetBreakpoints(const std::string& name, bool flag);
  void ReadBreakpoints();
  void MakeBlockSinks();
  IDispatch* display() const { return m_display.get(); }

  // ---- State ----
  bool single_step = false;
  bool paused = false;
  DWORD animate_delay = 0;
  bool yield_during_animate_delay = false;
  bool power_user = false;
  bool vb_types = true;
  bool details = false;
  bool show_pin_values = true;
  bool show_pin_window = false;
  bool always_on_top = false;
  std::string pin_name, pin_label;

  const DebuggerSettings& settings() const { return m_settings; }
  HWND window() const;
  const std::string& state_text() const { return m_state_text; }
  const std::string& message_text() const { return m_message_text; }
  // PinLabel, then " = " and PinName's value text when it has one.
  std::string PinWindowText() const;

  struct BlockSinkView {
    std::string name;
    bool breakpoint;
  };
  std::vector<BlockSinkView> block_sinks() const;

 private:
  struct BlockSink;
  void notify(const std::string& name, std::string_view message, LONG state, LONG after, bool breakpoint);
  void set_message(std::string_view text);
  void set_state(std::string_view text);
  void mark(const std::string& name, LONG state);
  void refresh_pin_window();
  void toggle(bool& flag, const char* setting);
  void show_help();
  void stop_command();
  void free_block_sinks();
  bool exists() const;

  DebuggerSettings m_settings;
  std::unique_ptr<DebuggerWindow> m_window;
  fm::ole::ControlHost* m_display_host = nullptr;
  ComPtr<IDispatch> m_display;
  ComPtr<DebuggerEventSink> m_display_sink;
  std::vector<std::shared_ptr<BlockSink>> m_block_sinks;
  std::string m_state_text, m_message_text;
  int m_saved_show = 1;  // SW_SHOWNORMAL
  HWND m_saved_active = nullptr, m_saved_focus = nullptr;
};

// The process-wide debugger, or nullptr.
DiagramDebugger* CurrentDebugger();
// Help (F1, command 11) goes through this; without one it is not shown.
void set_debugger_help_provider(fm::block::HelpProvider provider);
// The diagram file's name from the shared state object; nullopt when it cannot be created or names none.
std::optional<std::string> DiagramFileName();

}  // namespace fm::wire
