// A block for the base's tests, built the way every second-generation block is. Three input groups: ControlIn
// (1), Input1 (2) and Input2 (3). The run is the test's script, then the report. Kind 0 uses the math
// deliverable's profile; kind 1 a profile with other DISPIDs, the later event order and the cancel groups 2, 1,
// 999, as the system deliverables number and order theirs.
#pragma once

#include <functional>

#include "core/client/ClassTable.h"
#include "math/base/MathBaseCtrl.h"

namespace fmmath::testing {

template <int Kind>
class TestBlock final : public MathBlock<TestBlock<Kind>> {
  using Base = MathBlock<TestBlock<Kind>>;

 public:
  // Both branches return a reference to an object that lives as long as the program, so the base
  // may go on using it after the constructor.
  static const BaseProfile& test_profile() {
    if constexpr (Kind == 0) {
      return math_profile();
    } else {
      static const BaseProfile p = [] {
        // Starts from the defaults of BaseProfile. Numbers that are not set below, such as the one
        // for ControlIn, keep their default.
        BaseProfile q;
        q.numbering.InvalidProperty = 0x10004;
        q.numbering.CancelBlock = 0x10003;
        q.numbering.ValidateGroup = 6;
        q.numbering.ErrorOccurred = 7;
        q.cancel_groups = {2, 1, 999};
        q.order = ReportOrder::ErrorOutFirst;
        return q;
      }();
      return p;
    }
  }

  static const fmclasses::ClassTable& classes();
  // DISPIDs 1 and 2 are the ones that the setters and GroupOfDispid use, so they have to change
  // together. The protocol members are numbered from the same profile that the constructor hands
  // to the base.
  static const fm::DispatchTable& dispatch_table() {
    using M = fm::Members<TestBlock>;
    static const fm::DispatchTable table = classes().dispatch_table(
        "TestBlock", fm::join({{
                                   M::template prop<&TestBlock::get_Input1, &TestBlock::put_Input1, VT_I4>("Input1", 1),
                                   M::template prop<&TestBlock::get_Input2, &TestBlock::put_Input2, VT_I4>("Input2", 2),
                                   M::template prop<&TestBlock::get_Text, &TestBlock::put_Text, VT_BSTR>("Text", 3),
                               },
                               protocol_members<TestBlock>(test_profile().numbering)}));
    return table;
  }
  static const fm::EventTable& event_table() {
    // Takes the same numbering as the dispatch table. For kind 1 this moves ValidateGroup to 6 and
    // ErrorOccurred to 7.
    static const fm::EventTable table =
        classes().event_table("TestBlock", protocol_events(test_profile().numbering));
    return table;
  }
  static const fm::ctl::ControlClass& control_class() {
    static const fm::ctl::ControlClass c = classes().control_class("TestBlock");
    return c;
  }

  // Three groups: ControlIn and the two inputs. Text has none.
  TestBlock() : Base(3, test_profile()) {}

  HRESULT get_Input1(LONG* out) { *out = m_input1; return S_OK; }
  // The value is stored first, because InputPut can run the block before it returns and the script
  // may read the input.
  HRESULT put_Input1(LONG value) {
    m_input1 = value;
    this->SetModifiedFlag();
    this->ReportPropertyChange(1);
    this->InputPut(1);
    return S_OK;
  }
  HRESULT get_Input2(LONG* out) { *out = m_input2; return S_OK; }
  HRESULT put_Input2(LONG value) {
    m_input2 = value;
    this->SetModifiedFlag();
    this->ReportPropertyChange(2);
    this->InputPut(2);
    return S_OK;
  }
  // The caller receives a newly allocated string and has to free it, as COM requires for an out
  // BSTR.
  HRESULT get_Text(BSTR* out) { *out = fm::alloc_bstr_utf8(m_text); return S_OK; }
  // Only marks the block as modified. Without ReportPropertyChange and InputPut, a Text put
  // neither notifies the container nor starts a run.
  HRESULT put_Text(BSTR value) {
    m_text = fm::bstr_to_utf8(value);
    this->SetModifiedFlag();
    return S_OK;
  }

  // The run's script (it may set the status); comparison: RunBlock first, then ReportComparisonStatus.
  std::function<void(TestBlock&)> work;
  bool comparison = false;
  // Counted on entry to ExecuteBlock, so cancelled and failed runs are included.
  int runs = 0;
  // Meant to be called from the script, since ExecuteBlock clears the status just before it. An
  // empty text leaves the present status text as it is.
  void set_status(LONG code, std::string text = {}) {
    this->m_status_code = code;
    if (!text.empty()) this->m_status_text = std::move(text);
  }
  IDispatch* self() { return this->self_dispatch(); }
  using CFMBaseMathCtrl::ApplyBorderStyle;

  // The same calls load and save, so their order is the layout of the stream: version, base, Text.
  // The two inputs are not stored, and a missing Text becomes empty.
  void DoPropExchange(fm::ctl::PropExchange& px) override {
    fm::ctl::ExchangeVersion(px, 1, 1);
    CFMBaseMathCtrl::DoPropExchange(px);
    fm::ctl::PX_String(px, "Text", m_text, "");
  }

 protected:
  // A group is the DISPID plus one here, because group 1 belongs to ControlIn. The base resolves
  // the remaining DISPIDs.
  LONG GroupOfDispid(DISPID dispid) override {
    if (dispid == 1) return 2;
    if (dispid == 2) return 3;
    return CFMBaseMathCtrl::GroupOfDispid(dispid);
  }
  // Keeps the block from running at design time.
  BOOL CanRun() override { return this->AmbientUserMode(); }
  void ExecuteBlock() override {
    ++runs;
    this->ClearStatus();
    if (comparison) {
      // Cleared before the event, so an old cancel does not count and one set by a RunBlock
      // handler lasts until ReportComparisonStatus.
      this->m_cancel_block = FALSE;
      this->FireBlockEvent(Event::RunBlock);
    }
    // An empty script is allowed; the run then reports status 0.
    if (work) work(*this);
    if (comparison) this->ReportComparisonStatus(this->self_dispatch());
    else this->ReportStatus(this->self_dispatch());
  }

 private:
  LONG m_input1 = 0;
  LONG m_input2 = 0;
  std::string m_text;
};

template <int Kind>
const fmclasses::ClassTable& TestBlock<Kind>::classes() {
  using fmclasses::ControlEntry;
  // The tables are passed as functions and the library as a lambda, not as results.
  // dispatch_table() and event_table() call classes() themselves, and calling them here would
  // enter this static again while it is being initialised. Each kind has its own GUIDs, so the two
  // are separate classes.
  static const fmclasses::ClassTable table(
      "MathBaseTest", (Kind == 0 ? fm::guid("{6B1D9E02-34A2-4A59-8E1A-0C1B2D3E4F50}") : fm::guid("{6B1D9E02-34A2-4A59-8E1A-0C1B2D3E4F51}")),
      1, 1, "MATHBASETESTLib", [] () -> const fm::TypeLibDesc& { return classes().library(); },
      {ControlEntry{.name = "TestBlock",
                    .clsid = (Kind == 0 ? fm::guid("{6B1D9E02-34A2-4A59-8E1A-0C1B2D3E4F52}") : fm::guid("{6B1D9E02-34A2-4A59-8E1A-0C1B2D3E4F53}")),
                    .dispatch = (Kind == 0 ? fm::guid("{6B1D9E02-34A2-4A59-8E1A-0C1B2D3E4F54}") : fm::guid("{6B1D9E02-34A2-4A59-8E1A-0C1B2D3E4F55}")),
                    .events = (Kind == 0 ? fm::guid("{6B1D9E02-34A2-4A59-8E1A-0C1B2D3E4F56}") : fm::guid("{6B1D9E02-34A2-4A59-8E1A-0C1B2D3E4F57}")),
                    .prog_id = "MathBaseTest.TestBlock.1",
                    .user_type_name = "TestBlock Control",
                    .misc_status = 0x20591,
                    .dispatch_table = &TestBlock::dispatch_table,
                    .event_table = &TestBlock::event_table}},
      {});
  return table;
}

}  // namespace fmmath::testing
