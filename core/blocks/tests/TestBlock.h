// A block for the base's tests, built the way every FmCore block is: its member table, its handlers, its run.
// Three input groups: ControlIn (1), Input1 (2) and Input2 (3); Output and Threshold belong to no group. The run
// follows the first-generation pattern; `work` is the test's script for its middle.
#pragma once

#include <functional>
#include <string>

#include "core/blocks/FMBaseCtrl.h"

namespace fmcore::testing {

inline constexpr CLSID CLSID_TestBlock = fm::guid("{9922A0FE-7C68-4C91-90B2-2177B7329E07}");

class TestBlock final : public Block<TestBlock> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  // The base is told of three groups, the highest number that GroupOfDispid returns here for an
  // input of this class.
  TestBlock() : Block(3) {
    m_help_context_id = 157;
    m_is_loop = TRUE;
  }

  HRESULT get_Input1(LONG* out) { *out = m_input1; return S_OK; }
  HRESULT put_Input1(LONG value) {
    m_input1 = value;
    SetModifiedFlag();
    // The 1 is Input1's dispid from the member table, which GroupOfDispid turns into group 2. The
    // value is stored first because this call can start a run, and the run adds up m_input1.
    InputPut(1);
    return S_OK;
  }
  HRESULT get_Input2(LONG* out) { *out = m_input2; return S_OK; }
  HRESULT put_Input2(LONG value) {
    m_input2 = value;
    SetModifiedFlag();
    InputPut(2);
    return S_OK;
  }
  HRESULT get_Output(LONG* out) { *out = m_output; return S_OK; }
  HRESULT get_Threshold(LONG* out) { *out = m_threshold; return S_OK; }
  HRESULT put_Threshold(LONG value) {
    m_threshold = value;
    SetModifiedFlag();
    return S_OK;
  }

  // The test's script for the work step (it may set StatusCode and StatusText); the runs counted.
  std::function<void(TestBlock&)> work;
  int runs = 0;
  // With an empty text only the code changes, so m_status_text keeps what ExecuteBlock put there
  // before calling `work`.
  void set_status(LONG code, std::string text = {}) {
    m_status_code = code;
    if (!text.empty()) m_status_text = std::move(text);
  }
  IDispatch* self() { return self_dispatch(); }
  using CFMBaseCtrl::PumpMessages;

  // The version is exchanged first, then the base's items, then Threshold. The default 7 matches
  // m_threshold's initial value, so the two must be changed together.
  void DoPropExchange(fm::ctl::PropExchange& px) override {
    fm::ctl::ExchangeVersion(px, 1, 1);
    CFMBaseCtrl::DoPropExchange(px);
    fm::ctl::PX_Long(px, "Threshold", m_threshold, 7);
  }

 protected:
  LONG GroupOfDispid(DISPID dispid) override {
    if (dispid == 1) return 2;
    if (dispid == 2) return 3;
    return CFMBaseCtrl::GroupOfDispid(dispid);
  }

  // Runs the block once. The sum is stored before `work`, so the script and the StatusReady
  // handlers already see the new Output; ReportStatus comes after StatusReady and before
  // ControlOut.
  void ExecuteBlock() override {
    RunGuard run(*this);
    // A run that the guard turns down leaves before the count, so `runs` holds admitted runs,
    // cancelled ones included.
    if (!run) return;
    ++runs;
    // Cleared before RunBlock fires, since a handler of that event may set it; a flag left from an
    // earlier run would cancel this one.
    m_cancel_block = FALSE;
    m_status_code = 0;
    m_status_text = kNoErrors;
    FireBlockEvent(EVENT_RunBlock);
    // A cancelled run keeps the previous Output, skips `work` and fires no ControlOut.
    if (m_cancel_block) {
      FireBlockEvent(EVENT_ValidateGroup, LONG{0});
      return;
    }
    m_output = m_input1 + m_input2;
    if (work) work(*this);
    FireBlockEvent(EVENT_StatusReady);
    ReportStatus(self_dispatch());
    FireBlockEvent(EVENT_ControlOut);
  }

 private:
  LONG m_input1 = 0;
  LONG m_input2 = 0;
  LONG m_output = 0;
  LONG m_threshold = 7;
};

inline const fm::DispatchTable& TestBlock::dispatch_table() {
  using M = fm::Members<TestBlock>;
  // Built on the first call and shared by all instances. Dispids 1 and 2 must agree with
  // GroupOfDispid and with the InputPut calls.
  static const fm::DispatchTable table = make_block_dispatch_table(
      fm::guid("{E9B9391D-6F85-4597-8426-E3291FE18CAD}"), "TestBlock",
      {
          M::prop<&TestBlock::get_Input1, &TestBlock::put_Input1, VT_I4>("Input1", 1),
          M::prop<&TestBlock::get_Input2, &TestBlock::put_Input2, VT_I4>("Input2", 2),
          M::get<&TestBlock::get_Output, VT_I4>("Output", 3),
          M::prop<&TestBlock::get_Threshold, &TestBlock::put_Threshold, VT_I4>("Threshold", 4),
      },
      protocol_members<TestBlock>(), 1);
  return table;
}

inline const fm::EventTable& TestBlock::event_table() {
  static const fm::EventTable table(fm::guid("{EF8729C5-EFF0-4A49-A05F-707A4FADD5F9}"), "_DTestBlockEvents",
                                    protocol_events());
  return table;
}

inline const fm::ctl::ControlClass& TestBlock::control_class() {
  static const fm::CoclassDesc coclass{CLSID_TestBlock, "TestBlock", &dispatch_table(), &event_table(), nullptr};
  static const fm::ctl::ControlClass c{&coclass, "TestBlock Control", kMiscStatus, 1, {}};
  return c;
}

}  // namespace fmcore::testing
