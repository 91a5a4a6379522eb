// FMMux puts out the one of its eight inputs that InputIndex selects; FMDemux sends its value out through the one
// of eight output events that OutputIndex selects and declares the other seven paths valid. FMAlarm classifies a
// value against four thresholds into five levels and fires one event per level by its option.
#pragma once

#include <array>

#include "math/blocks/UserModeBlock.h"

namespace fmmath {

// Writing an input only stores it for the next run, while writing InputIndex goes through input().
// ExecuteBlock then copies the selected input to m_value, which Operate and Value hand out.
class CFMMuxCtrl final : public UserModeBlock<CFMMuxCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The ids 1 to 8 belong to the inputs, so InputIndex can't move below 9.
  enum Dispid : DISPID { DISPID_Input0 = 1, DISPID_InputIndex = 9, DISPID_Value = 0xA, DISPID_Operate = 0xB };

  CFMMuxCtrl();

  // A dispatch entry needs a function of its own for each input, so the input number is a template
  // argument and the work is left to the shared put_input.
  template <int N>
  HRESULT get_Input(VARIANT* out) { return VariantCopy(out, &m_inputs[N]); }
  template <int N>
  HRESULT put_Input(const VARIANT& v) { return put_input(N, v); }
  HRESULT get_InputIndex(LONG* out) { *out = m_index; return S_OK; }
  // Any index is accepted here; ExecuteBlock checks the range and reports a bad one through the
  // status.
  HRESULT put_InputIndex(LONG v) { m_index = v; return input(DISPID_InputIndex); }
  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v);
  // Passes m_value by reference along with the caller's result, so the run's output can be
  // returned from the call.
  HRESULT Operate(VARIANT* out) { return operate(m_value, out); }

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  HRESULT put_input(int n, const VARIANT& v);
  void initial_values();
  std::array<fm::Variant, 8> m_inputs;
  LONG m_index = 0;
  fm::Variant m_value;
};

// The reverse of the Mux: one stored value and an index, with the result leaving as an event. That
// is why there is no output property and Operate returns no value.
class CFMDemuxCtrl final : public UserModeBlock<CFMDemuxCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  enum Dispid : DISPID { DISPID_Value = 1, DISPID_OutputIndex, DISPID_Operate };
  // First of eight consecutive event ids; the output index is added to it.
  static constexpr DISPID DISPID_Output0 = 6;

  CFMDemuxCtrl() : UserModeBlock(3) { m_help_context_id = 55; m_value = fm::Variant(0); }

  HRESULT get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }
  HRESULT put_Value(const VARIANT& v);
  HRESULT get_OutputIndex(LONG* out) { *out = m_index; return S_OK; }
  HRESULT put_OutputIndex(LONG v) { m_index = v; return input(DISPID_OutputIndex); }
  HRESULT Operate();

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  fm::Variant m_value;
  LONG m_index = 0;
};

// Writing a threshold or the value goes through input(); the run compares them and keeps its
// verdict in m_state, from which the state properties are read.
class CFMAlarmCtrl final : public UserModeBlock<CFMAlarmCtrl> {
 public:
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  // The first five ids must stay consecutive and in the order of m_inputs, because put_input and
  // GroupOfDispid calculate with them.
  enum Dispid : DISPID {
    DISPID_Value = 1, DISPID_VeryHigh, DISPID_High, DISPID_Low, DISPID_VeryLow, DISPID_AlarmOptions,
    DISPID_AlarmClear, DISPID_VeryLowAlarmState, DISPID_LowAlarmState, DISPID_VeryHighAlarmState,
    DISPID_HighAlarmState, DISPID_NormalAlarmState, DISPID_Operate,
  };
  // The level events, in level order; each level's output group is 4 + its position.
  static constexpr DISPID DISPID_VeryHighAlarm = 6;
  // The order is shared by m_state, the event ids and the output groups, so a level can't be moved
  // alone. Low is 3: flag 3, event 9, group 7.
  enum Level { VeryHigh, High, Normal, Low, VeryLow };
  // These numbers are what AlarmOptions takes and what is stored with the control, so changing one
  // alters the meaning of saved settings.
  enum Options : LONG { fmFireEachUpdate = 0, fmFireEachTransition = 1, fmFireFirstTransitionOnly = 2 };

  CFMAlarmCtrl();

  template <int N>
  HRESULT get_In(VARIANT* out) { return VariantCopy(out, &m_inputs[N]); }
  template <int N>
  HRESULT put_In(const VARIANT& v) { return put_input(N, v); }
  HRESULT get_AlarmOptions(LONG* out) { *out = m_options; return S_OK; }
  HRESULT put_AlarmOptions(LONG v);
  HRESULT put_AlarmClear(const VARIANT& v);
  // Gives the flag as the last run or clear left it, without evaluating the inputs again. Under
  // fmFireFirstTransitionOnly several levels can be true together, since entered levels stay
  // latched.
  template <int L>
  HRESULT get_State(VARIANT_BOOL* out) { *out = m_state[L] ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
  HRESULT Operate();

 protected:
  LONG GroupOfDispid(DISPID dispid) override;
  void ExecuteBlock() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnResetState() override;

 private:
  HRESULT put_input(int n, const VARIANT& v);
  // The event carries the monitored value, not the threshold; the level is told by the event id
  // alone.
  void fire_level(int level) { fire_value_event(DISPID_VeryHighAlarm + level, m_inputs[0]); }
  std::array<fm::Variant, 5> m_inputs;  // Value, VeryHigh, High, Low, VeryLow
  LONG m_options = fmFireEachTransition;
  std::array<bool, 5> m_state{};        // level order
};

}  // namespace fmmath
