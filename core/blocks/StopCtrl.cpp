// The Stop block.
#include "core/blocks/StopCtrl.h"

#include <string_view>

#include "platform/com/Dispatch.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"


namespace fmcore {

namespace {
constexpr LONG kHelpContext = 155;
constexpr UINT kEndRunMessage = 0x1044;  // the development host's request to end the run
constexpr WPARAM kEndRunCommand = 51;
constexpr const char* kHostMainClass = "wndclass_desked_gsk";
constexpr const char* kCaption = "Flowmesh Stop Block";
constexpr const char* kCannotStop =
    "This application has been stopped by a Flowmesh Stop block.  This block cannot stop an application while it is "
    "being debugged inside of this version of the Visual Basic environment.  Please close the application manually "
    "now to emulate the actual program behavior for a stand-alone executable.";

bool class_is(HWND hwnd, std::string_view name) {
  // A window class name has at most 256 characters, which leaves one for the terminator. The
  // zeroed buffer keeps the string terminated even when GetClassName fails.
  char buffer[257] = {};
  GetClassName(hwnd, buffer, sizeof buffer);
  return fm::fold_name(std::string_view(buffer)) == fm::fold_name(name);
}

// Carries results out of the two window enumerations through their LPARAM: find_host sets in_host,
// ask_host_to_end counts in asked.
struct Windows {
  bool in_host = false;
  int asked = 0;
};

// The development host shows these tool windows; a built program has none.
BOOL find_host(HWND hwnd, LPARAM l) {
  auto* w = reinterpret_cast<Windows*>(l);
  // The flag is set but not cleared by later windows, so the order of enumeration does not matter.
  if (class_is(hwnd, "VBBubble") || class_is(hwnd, "VBFloatingPalette")) w->in_host = true;
  return TRUE;
}

BOOL ask_host_to_end(HWND hwnd, LPARAM l) {
  auto* w = reinterpret_cast<Windows*>(l);
  if (class_is(hwnd, kHostMainClass)) {
    // Posted, not sent: the request waits in the queue and this call returns at once, without
    // running the host's handler inside the block's run.
    PostMessage(hwnd, kEndRunMessage, kEndRunCommand, 0);
    ++w->asked;
  }
  return TRUE;
}

}  // namespace

const fm::DispatchTable& StopCtrl::dispatch_table() {
  static const fm::DispatchTable table = block_dispatch_table<StopCtrl>("Stop", {});
  return table;
}

const fm::EventTable& StopCtrl::event_table() {
  static const fm::EventTable table = block_event_table("Stop");
  return table;
}

const fm::ctl::ControlClass& StopCtrl::control_class() {
  static const fm::ctl::ControlClass c = block_control_class("Stop");
  return c;
}

StopCtrl::StopCtrl() : Block(1) { m_help_context_id = kHelpContext; }

// No status of its own and no ErrorOut.
void StopCtrl::ExecuteBlock() {
  RunGuard run(*this);
  if (!run) return;
  m_cancel_block = FALSE;
  // A cancel from a RunBlock handler returns here and leaves the application running.
  if (!FireRunBlock()) return;
  // No ControlOut and no status: the application ends.
  Windows w;
  // Only windows of the calling thread are looked at. The enumeration finishes before the call
  // returns, so the pointer to the local w stays valid throughout.
  EnumThreadWindows(GetCurrentThreadId(), &find_host, reinterpret_cast<LPARAM>(&w));
  if (!w.in_host) {
    // Only queues the quit; the thread's message loop ends later, after this run and its callers
    // have returned.
    PostQuitMessage(0);
    return;
  }
  EnumThreadWindows(GetCurrentThreadId(), &ask_host_to_end, reinterpret_cast<LPARAM>(&w));
  // Reached when a tool window showed the host but no main window of it was found on this thread.
  if (w.asked == 0) MessageBox(nullptr, kCannotStop, kCaption, MB_OK);
}

void StopCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseCtrl::DoPropExchange(px);
}

void StopCtrl::OnResetState() {
  CFMBaseCtrl::OnResetState();
  m_help_context_id = kHelpContext;
}

}  // namespace fmcore
