// The protocol core every instrument control shares, on the second-generation base: input groups (1 ControlIn,
// 2 the class's value inputs), readiness (run mode, Wired, every group valid, ControlIn arrived when wired, and
// the class's own test), the run (RunBlock; ValidateGroup(0) when cancelled; else ErrorOut(0,"No Errors"),
// DataReady, the scope's ValidateGroup(6), ControlOut), refusals of bad values, persistence and repaints.
//
//   class CLedCtrl final : public fmvi::Instrument<CLedCtrl> {
//    public:
//     static constexpr const char* kCoclass = "CLed";    // its entry in the class table
//     static const fm::DispatchTable& dispatch_table();  // vi_dispatch_table(kCoclass, own + instrument_members<T>())
//     static const fm::EventTable& event_table();        // vi_event_table(kCoclass, instrument_events() + own)
//     static const fm::ctl::ControlClass& control_class();  // vi_control_class(kCoclass)
//     CLedCtrl() : Instrument({DISPID_Value}, 24, 24) {}    // group 2's DISPIDs, initial size in pixels
//     HRESULT put_Value(const VARIANT& v);  // check (Refuse...), store, Redraw(), own event, InputPut(DISPID_Value)
//    protected:
//     void FireDataReady() override;        // FireEvent(kDataReady, value)
//     void ExchangeSettings(fm::ctl::PropExchange& px) override;
//     void Paint(HDC dc, const RECT& bounds) override;
//   };
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "math/base/MathBaseCtrl.h"

namespace fmvi {

// Member DISPIDs of the protocol as the math blocks number them; events 0x10001 ... so that no class's own
// event (numbered from 1, the scope's AllCursorsReady is 3) meets one.
const fmmath::BaseProfile& instrument_profile();

inline constexpr HRESULT kInvalidPropertyValue = CTL_E_INVALIDPROPERTYVALUE;  // 0x800A017C
inline constexpr const char* kInvalidPropertyValueText = "Invalid property value.";
inline constexpr const char* kInvalidIndexText = "Invalid index.";
// The stored settings' version of every instrument (1.0).
inline constexpr WORD kStreamMajor = 1;
inline constexpr WORD kStreamMinor = 0;

class CInstrumentCtrl : public fmmath::CFMBaseMathCtrl {
 public:
  // 1 and 2 the initial size in twips, 7 True (a run-time user interface), the rest as the base answers.
  HRESULT get_FlowmeshInfo(const VARIANT& varIndex, VARIANT* out);

  // Paints done so far (window paints and view draws), for tests of what repaints.
  int paint_count() const { return m_paints; }

 protected:
  // value_inputs: the DISPIDs of group 2. The initial size is in pixels.
  CInstrumentCtrl(std::vector<DISPID> value_inputs, LONG width_px, LONG height_px);

  // ---- Hooks for a class ---------------------------------------------------------------------------------------
  // The class's DataReady, with its value; fired by the run between ErrorOut and ControlOut.
  virtual void FireDataReady() {}
  // A class's own condition to run beyond the protocol's (the slider's Enabled).
  virtual bool ReadyToRun() { return true; }
  // The SourceGroup of the wires that leave the class: 3, the scope's cursor wires 6. A Wire hears only the
  // validity events of its own group (or of 0).
  virtual LONG OutputGroup() const { return 3; }
  // Whether DataReady carries the output group's data. A class whose outputs go on another event (the scope's
  // cursors) releases the paths below on every run with ValidateGroup(output group).
  virtual bool DataReadyFeedsOutputs() const { return true; }
  // The class's stored items, after the version, extent, stock items and designer tag.
  virtual void ExchangeSettings(fm::ctl::PropExchange&) {}
  // Draws the whole picture into bounds.
  virtual void Paint(HDC, const RECT&) {}

  // ---- Operations --------------------------------------------------------------------------------------------
  // Refuses a put: a dispatch exception on a direct call; on a wired block the status instead (StatusCode, the
  // error service, ValidateGroup(output group), ErrorOut, ErrorOccurred, ControlOut) and S_OK. Changes nothing
  // else.
  HRESULT Refuse(HRESULT code, std::string_view text);
  HRESULT RefuseValue() { return Refuse(kInvalidPropertyValue, kInvalidPropertyValueText); }
  HRESULT RefuseIndex() { return Refuse(DISP_E_BADINDEX, kInvalidIndexText); }
  // Repaints at once while the window is visible; a hidden window paints when it is shown; without a window
  // the site is told the view changed.
  void Redraw();

  // ---- The base's hooks, fixed for every instrument ------------------------------------------------------------
  LONG GroupOfDispid(DISPID dispid) final;
  BOOL CanRun() final { return AmbientUserMode() && ReadyToRun(); }
  void ExecuteBlock() final;
  void DoPropExchange(fm::ctl::PropExchange& px) final;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) final;

 private:
  std::vector<DISPID> m_value_inputs;
  LONG m_width_px;
  LONG m_height_px;
  int m_paints = 0;
};

// A class's help context and About text from the class table (defaults for a class it lacks).
LONG class_help_context(const char* coclass);
std::string class_about_text(const char* coclass);

// The base bound to one instrument class T.
template <class T>
class Instrument : public CInstrumentCtrl {
 protected:
  Instrument(std::vector<DISPID> value_inputs, LONG width_px, LONG height_px)
      : CInstrumentCtrl(std::move(value_inputs), width_px, height_px) {
    m_help_context_id = class_help_context(T::kCoclass);
    make_points();
    events_ready();
  }
  const fm::DispatchTable& table() const override { return T::dispatch_table(); }
  const fm::EventTable& events() const override { return T::event_table(); }
  const fm::ctl::ControlClass& klass() const override { return T::control_class(); }
  void* dispatch_self() override { return static_cast<T*>(this); }
  // The About box's two lines from the class table.
  std::string AboutText() const override { return class_about_text(T::kCoclass); }
};

// The protocol's members for T's table (FlowmeshInfo answered by the instrument core).
template <class T>
fm::MemberList instrument_members() {
  fm::MemberList list = fmmath::protocol_members<T>(instrument_profile().numbering);
  using M = fm::Members<T>;
  using B = CInstrumentCtrl;
  for (fm::MemberDecl& m : list)
    if (m.dispid == instrument_profile().numbering.FlowmeshInfo)
      m.get = M::template get<&B::get_FlowmeshInfo, VT_VARIANT, VT_VARIANT>("FlowmeshInfo", m.dispid).get;
  return list;
}

// The seven protocol events in the instruments' numbering.
std::vector<fm::EventDecl> instrument_events();

}  // namespace fmvi
