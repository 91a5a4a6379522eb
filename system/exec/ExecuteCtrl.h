// FMExecute: a run starts the program of its command line and, when asked, waits for it and hands on its exit
// code.
#pragma once

#include "platform/ole/PropertyFrame.h"
#include "system/base/SystemBlock.h"

namespace fmsystem {

class CFMExecuteCtrl final : public SystemBlock<CFMExecuteCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_CommandLine = 1, DISPID_Asynchronous, DISPID_Value, DISPID_WaitTime, DISPID_Operate };

  CFMExecuteCtrl();

  HRESULT get_CommandLine(BSTR* out) { *out = fm::alloc_bstr_utf8(m_command_line); return S_OK; }
  HRESULT put_CommandLine(BSTR v) {
    m_command_line = fm::bstr_to_utf8(v);
    return input(DISPID_CommandLine);
  }
  HRESULT get_Asynchronous(VARIANT_BOOL* out) { *out = m_asynchronous ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT put_Asynchronous(VARIANT_BOOL v) {
    m_asynchronous = v != 0;
    return input(DISPID_Asynchronous);
  }
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v) { return output(m_value, v); }
  HRESULT get_WaitTime(LONG* out) { *out = m_wait_time; return S_OK; }
  HRESULT put_WaitTime(LONG v) {
    m_wait_time = v;
    return input(DISPID_WaitTime);
  }
  HRESULT Operate(VARIANT* out) { return operate(m_value, out); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  void initial_values();

  std::string m_command_line;
  BOOL m_asynchronous = FALSE;  // TRUE: the run waits for the program
  fm::Variant m_value;
  LONG m_wait_time = 1;         // seconds; 0 waits without limit
};

// "General": the command line with Browse, waiting and the time to wait.
class CFMExecutePropPage final : public fm::ole::PropertyPage {
 public:
  enum Control : int { IDC_COMMANDLINE = 213, IDC_WAIT = 214, IDC_WAITTIME = 215, IDC_BROWSE = 216 };
  CFMExecutePropPage();
};

}  // namespace fmsystem
