/*
 * Starts a program from a command line and turns the outcome into a value and a status code. The
 * puts of the inputs and Operate go through the base class, which calls ExecuteBlock for a run. A
 * run first clears the last result, then starts the process, waits for it if asked, and reports at
 * the very end. The value is 0 for a program merely started, the exit code after a wait, and -1
 * when the start fails.
 */
#include "system/exec/ExecuteCtrl.h"

#include "platform/forms/CommonDialogs.h"
#include "platform/services/Process.h"
#include "platform/win/LastError.h"
#include "system/blocks/FmSystemClasses.h"

namespace fmsystem {

namespace {
// 0x8007xxxx from the low 16 bits of a system code; 0 stays 0.
LONG status_of(DWORD error) { return error == 0 ? 0 : static_cast<LONG>(0x80070000u | (error & 0xFFFF)); }
}  // namespace

FM_SYSTEM_TABLES(CFMExecuteCtrl, "FMExecute", DISPID_CommandLine,
                 {
                    M::prop<&C::get_CommandLine, &C::put_CommandLine, VT_BSTR>("CommandLine", DISPID_CommandLine),
                    M::prop<&C::get_Asynchronous, &C::put_Asynchronous, VT_BOOL>("Asynchronous",
                                                                                 DISPID_Asynchronous),
                    M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                    M::prop<&C::get_WaitTime, &C::put_WaitTime, VT_I4>("WaitTime", DISPID_WaitTime),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                })

CFMExecuteCtrl::CFMExecuteCtrl() : SystemBlock(4) { initial_values(); }

// Shared by the constructor and OnResetState. The values for the three stored settings must agree
// with the defaults in DoPropExchange, or a reset block would differ from one loaded without
// settings.
void CFMExecuteCtrl::initial_values() {
  m_asynchronous = FALSE;
  m_command_line.clear();
  m_wait_time = 1;
  m_help_context_id = 602;
  m_value = fm::Variant(LONG{0});
}

void CFMExecuteCtrl::OnResetState() {
  // The base resets first, so that the values set here, among them the inherited help context, are
  // the ones that stay.
  CFMBaseMathCtrl::OnResetState();
  initial_values();
}

// Each input has a group of its own. The highest, 4, is the number the constructor hands to
// SystemBlock, so a new group has to change both.
LONG CFMExecuteCtrl::GroupOfDispid(DISPID dispid) {
  switch (dispid) {
    case DISPID_CommandLine: return 2;
    case DISPID_Asynchronous: return 3;
    case DISPID_WaitTime: return 4;
    default: return CFMBaseMathCtrl::GroupOfDispid(dispid);
  }
}

void CFMExecuteCtrl::ExecuteBlock() {
  ClearStatus();
  m_value = fm::Variant(LONG{0});
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcess takes a writable buffer, so it gets a copy and the property stays as it was put.
  std::string command = m_command_line;
  // With no application name given, the program is the first word of the command line, so a path
  // with a blank needs quotes. The null environment and folder make the program inherit the
  // caller's.
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &startup, &process)) {
    m_value = fm::Variant(LONG{-1});
    m_status_code = status_of(GetLastError());
  } else {
    if (m_asynchronous) {
      // The user-interface thread waits here: nothing is repainted and no wire fires meanwhile.
      const DWORD limit = m_wait_time == 0 ? INFINITE : static_cast<DWORD>(m_wait_time) * 1000u;
      const DWORD waited = WaitForSingleObject(process.hProcess, limit);
      if (waited != WAIT_OBJECT_0) {
        // On a time-out this -1 does not last: the exit code query below replaces it with 259,
        // "still active", and the status 0x80070102 tells of the failure. It stays only if that
        // query fails as well.
        m_value = fm::Variant(LONG{-1});
        // The wait sets no system code of its own on a time-out; the time-out is the failure then.
        m_status_code = status_of(waited == WAIT_TIMEOUT ? WAIT_TIMEOUT : GetLastError());
      }
      DWORD code = 0;
      if (GetExitCodeProcess(process.hProcess, &code)) m_value = fm::Variant(static_cast<LONG>(code));
    }
    // Both handles belong to this run and are closed whether or not it waited.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);  // the program runs on
  }
  report();
}

// The names are the keys of saved settings, so renaming one loses the stored value. Value is a
// result and is not stored.
void CFMExecuteCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  exchange_base(px);
  fm::ctl::PX_Bool(px, "Asynchronous", m_asynchronous, FALSE);
  fm::ctl::PX_String(px, "CommandLine", m_command_line, "");
  fm::ctl::PX_Long(px, "WaitTime", m_wait_time, 1);
}

using namespace fm::ole;

// The last argument of each field names the property it edits and must match the dispatch table.
// Browse writes into the command line field, not into the block.
CFMExecutePropPage::CFMExecutePropPage()
    : PropertyPage("General", {
                                  edit(IDC_COMMANDLINE, "Command Line", "CommandLine"),
                                  program_browse(IDC_BROWSE, IDC_COMMANDLINE, "All files (*.*)|*.*||", OFN_FILEMUSTEXIST),
                                  check_box(IDC_WAIT, "Wait for command to finish", "Asynchronous"),
                                  integer_edit(IDC_WAITTIME, "Time to wait", "WaitTime"),
                                  static_text(217, "Secs"),
                              }) {}

}  // namespace fmsystem
