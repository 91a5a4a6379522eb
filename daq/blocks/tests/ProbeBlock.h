// A block for the base's tests, built the way every FmDaq block is. Three input groups: ControlIn (1), Board (2)
// and Input (3). Its run follows the acquisition pattern; `board_call` stands for the board call's result.
#pragma once

#include <functional>

#include "daq/blocks/DVBaseCtrl.h"

namespace fmdaq::testing {

// Supplies a minimal block whose acquisition is a callback, so tests of the base can choose each
// run's status code and count the runs. A put of Input goes through InputPut, while a put of Spare
// only stores its value. ExecuteBlock then takes the status from board_call, lets RunBlock
// handlers cancel, and fires the closing events. The using declarations open base helpers to
// direct calls from tests.
inline constexpr CLSID CLSID_ProbeBlock = fm::guid("{3A0C52E4-96B1-4C0B-9E55-0B7F3A61D201}");
inline constexpr IID IID_DProbe = fm::guid("{3A0C52E4-96B1-4C0B-9E55-0B7F3A61D202}");
inline constexpr IID IID_DProbeEvents = fm::guid("{3A0C52E4-96B1-4C0B-9E55-0B7F3A61D203}");

class ProbeBlock final : public Block<ProbeBlock> {
 public:
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<ProbeBlock>;
    static const fm::DispatchTable table = make_block_dispatch_table(
        IID_DProbe, "Probe",
        {M::prop<&ProbeBlock::get_Input, &ProbeBlock::put_Input, VT_I4>("Input", 1),
         M::prop<&ProbeBlock::get_Spare, &ProbeBlock::put_Spare, VT_I4>("Spare", 2)},
        protocol_members<ProbeBlock>(), DISPID_UNKNOWN);
    return table;
  }
  static const fm::EventTable& event_table() {
    static const fm::EventTable table = [] {
      auto events = protocol_events();
      // The id 6 is repeated as a literal in ExecuteBlock, so the two must change together.
      events.push_back({"DataReady", 6, {}});
      return fm::EventTable(IID_DProbeEvents, "_DProbeEvents", std::move(events));
    }();
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    // The class description keeps pointers to this object and to both tables, so all of them are
    // function statics that outlive every control.
    static const fm::CoclassDesc coclass{CLSID_ProbeBlock, "Probe", &dispatch_table(), &event_table(), nullptr};
    static const fm::ctl::ControlClass c{&coclass, "Probe Control", kMiscStatus, 1, {}};
    return c;
  }

  ProbeBlock() : Block(3) {}

  HRESULT get_Input(LONG* out) { *out = m_input; return S_OK; }
  HRESULT put_Input(LONG v) {
    m_input = v;
    SetModifiedFlag();
    // The argument is Input's dispid, not its group; GroupOfDispid turns 1 into group 3.
    InputPut(1);
    return S_OK;
  }
  HRESULT get_Spare(LONG* out) { *out = m_spare; return S_OK; }
  HRESULT put_Spare(LONG v) {
    m_spare = v;
    SetModifiedFlag();
    return S_OK;
  }

  // When left empty, a run reports status 0; an empty convert falls back to the base's conversion.
  std::function<LONG()> board_call;
  std::function<float(WORD)> convert;
  int runs = 0;
  IDispatch* self() { return self_dispatch(); }
  void set_status(LONG code) { m_status_code = code; }
  void set_cancel(BOOL c) { m_cancel_block = c; }
  using CDVBaseCtrl::BoardCountToVolts;
  using CDVBaseCtrl::FloatsToArray1D;
  using CDVBaseCtrl::FloatsToArray2D;
  using CDVBaseCtrl::LogErrorToFile;
  using CDVBaseCtrl::PutError;
  using CDVBaseCtrl::ReportStatus;
  using CDVBaseCtrl::SamplesToArray1D;
  using CDVBaseCtrl::SamplesToArray2D;

  void DoPropExchange(fm::ctl::PropExchange& px) override {
    CDVBaseCtrl::DoPropExchange(px);
    // The default 7 matches the member's initial value, so a block loaded without a stored Spare
    // equals a new one.
    fm::ctl::PX_Long(px, "Spare", m_spare, 7);
  }

 protected:
  LONG GroupOfDispid(DISPID dispid) override { return dispid == 1 ? 3 : CDVBaseCtrl::GroupOfDispid(dispid); }
  BOOL CanRun() override { return AmbientUserMode(); }
  float CountToFloat(WORD count) override { return convert ? convert(count) : CDVBaseCtrl::CountToFloat(count); }

  void ExecuteBlock() override {
    ++runs;
    m_status_code = board_call ? board_call() : 0;
    // Reset before RunBlock fires, so only a cancel set by a handler of that event counts; one set
    // before the run, or by board_call, is lost.
    m_cancel_block = FALSE;
    FireBlockEvent(EVENT_RunBlock);
    if (m_cancel_block) {
      // A cancelled run ends here, with no DataReady, StatusReady or ControlOut.
      FireBlockEvent(EVENT_ValidateGroup, LONG{0});
      return;
    }
    // A non-fatal code counts as delivered data: it fires DataReady, and ReportStatus still sees
    // the code.
    if (m_status_code != 0 && !IsNonFatal(m_status_code)) FireBlockEvent(EVENT_ValidateGroup, LONG{1});
    else FireBlockEvent(6);
    FireBlockEvent(EVENT_StatusReady);
    ReportStatus(self_dispatch());
    FireBlockEvent(EVENT_ControlOut);
  }

 private:
  LONG m_input = 0;
  LONG m_spare = 7;
};

}  // namespace fmdaq::testing
