// The Mux, Demux and Alarm blocks.
#include "math/blocks/SelectionCtrls.h"

#include <cmath>

#include "math/blocks/BlockValues.h"
#include "math/blocks/FmMathClasses.h"

namespace fmmath {

namespace {

// Puts the shared protocol events ahead of the block's own, in one list for the event table.
std::vector<fm::EventDecl> with_protocol(std::vector<fm::EventDecl> own) {
  std::vector<fm::EventDecl> all = protocol_events();
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// A value as stored text: a value that has no text form (an array, an object, null) is stored as "".
void exchange_as_text(fm::ctl::PropExchange& px, const char* name, fm::Variant& value) {
  std::string text;
  if (!px.is_loading()) text = value.to_text().value_or("");
  fm::ctl::PX_String(px, name, text, "");
  if (px.is_loading()) value = fm::Variant(text);
}

// A value as a stored double: one that doesn't convert is stored as 0.0; loaded back as a double.
void exchange_as_double(fm::ctl::PropExchange& px, const char* name, fm::Variant& value) {
  double x = 0.0;
  if (!px.is_loading()) x = value.to_r8().value_or(0.0);
  fm::ctl::PX_Double(px, name, x, 0.0);
  if (px.is_loading()) value = fm::Variant(x);
}

}  // namespace

// =================================================================================================================
// FMMux
// =================================================================================================================

const fm::DispatchTable& CFMMuxCtrl::dispatch_table() {
  using M = fm::Members<CFMMuxCtrl>;
  using C = CFMMuxCtrl;
  // Built on the first call and then shared by all instances. The literal ids 1 to 8 must equal
  // DISPID_Input0 + n, because put_input reports changes under that sum.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMMux", fm::join({{
                             M::prop<&C::get_Input<0>, &C::put_Input<0>, VT_VARIANT>("Input0", 1),
                             M::prop<&C::get_Input<1>, &C::put_Input<1>, VT_VARIANT>("Input1", 2),
                             M::prop<&C::get_Input<2>, &C::put_Input<2>, VT_VARIANT>("Input2", 3),
                             M::prop<&C::get_Input<3>, &C::put_Input<3>, VT_VARIANT>("Input3", 4),
                             M::prop<&C::get_Input<4>, &C::put_Input<4>, VT_VARIANT>("Input4", 5),
                             M::prop<&C::get_Input<5>, &C::put_Input<5>, VT_VARIANT>("Input5", 6),
                             M::prop<&C::get_Input<6>, &C::put_Input<6>, VT_VARIANT>("Input6", 7),
                             M::prop<&C::get_Input<7>, &C::put_Input<7>, VT_VARIANT>("Input7", 8),
                             M::prop<&C::get_InputIndex, &C::put_InputIndex, VT_I4>("InputIndex", DISPID_InputIndex),
                             M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                             M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                         },
                         protocol_members<C>()}));
  return table;
}

const fm::EventTable& CFMMuxCtrl::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table("FMMux", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CFMMuxCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FMMux");
  return c;
}

CFMMuxCtrl::CFMMuxCtrl() : UserModeBlock(2) {
  m_help_context_id = 60;
  initial_values();
}

// Shared by the constructor and OnResetState. The inputs and the output become integer 0; m_index
// is left as it is.
void CFMMuxCtrl::initial_values() {
  for (fm::Variant& v : m_inputs) v = fm::Variant(0);
  m_value = fm::Variant(0);
}

// The eight inputs belong to no group: they are taken along by the next run.
HRESULT CFMMuxCtrl::put_input(int n, const VARIANT& v) {
  // A failed copy returns before the control is marked modified or a change is reported.
  if (HRESULT hr = copy_value(m_inputs[static_cast<std::size_t>(n)], v); FAILED(hr)) return hr;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_Input0 + n);
  // Set directly instead of going through input(), as put_InputIndex does.
  m_input_arrived = TRUE;
  return S_OK;
}

// Sets the output directly, without input(). The next run with a valid index and a successful copy
// overwrites it.
HRESULT CFMMuxCtrl::put_Value(const VARIANT& v) { return copy_value(m_value, v); }

// Only the index has a group of its own here; the eight inputs fall through to the base.
LONG CFMMuxCtrl::GroupOfDispid(DISPID dispid) {
  return dispid == DISPID_InputIndex ? 2 : CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Copies the selected input to the output. Index 3 puts out Input3; an index of 8 or -1 gives
// E_INVALID_DATA and leaves the last output standing.
void CFMMuxCtrl::ExecuteBlock() {
  ClearStatus();
  if (m_index >= 0 && m_index <= 7) {
    // The copy goes through a local, so a failed one leaves m_value untouched.
    fm::Variant selected;
    m_status_code = selected.copy_from(m_inputs[static_cast<std::size_t>(m_index)]);
    if (SUCCEEDED(m_status_code)) m_value = std::move(selected);
  } else {
    m_status_code = E_INVALID_DATA;
  }
  // Comes last, when both the status code and m_value are final for this run.
  ReportStatus(self_dispatch());
}

// One body serves saving and loading, so both use the same names in the same order. The output is
// not stored.
void CFMMuxCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // The inputs travel as text, so a number 5 saved here is the string "5" after loading.
  for (int n = 0; n < 8; ++n)
    exchange_as_text(px, ("Input" + std::to_string(n)).c_str(), m_inputs[static_cast<std::size_t>(n)]);
  fm::ctl::PX_Long(px, "InputIndex", m_index, 0);
}

void CFMMuxCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  // Runs after the base, so the zeros set here are what remains after a reset.
  initial_values();
}

// =================================================================================================================
// FMDemux
// =================================================================================================================

const fm::DispatchTable& CFMDemuxCtrl::dispatch_table() {
  using M = fm::Members<CFMDemuxCtrl>;
  using C = CFMDemuxCtrl;
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMDemux", fm::join({{
                               M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                               M::prop<&C::get_OutputIndex, &C::put_OutputIndex, VT_I4>("OutputIndex",
                                                                                        DISPID_OutputIndex),
                               M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                           },
                           protocol_members<C>()}));
  return table;
}

const fm::EventTable& CFMDemuxCtrl::event_table() {
  // The ids run without a gap from DISPID_Output0, 6, to 13, because ExecuteBlock adds the index
  // to the first: index 4 fires id 10, Output4. A new event in between would break that sum.
  static const fm::EventTable table = fmmath_classes().event_table(
      "FMDemux", with_protocol({
                     {"Output0", 6, {VT_VARIANT}}, {"Output1", 7, {VT_VARIANT}}, {"Output2", 8, {VT_VARIANT}},
                     {"Output3", 9, {VT_VARIANT}}, {"Output4", 0xA, {VT_VARIANT}}, {"Output5", 0xB, {VT_VARIANT}},
                     {"Output6", 0xC, {VT_VARIANT}}, {"Output7", 0xD, {VT_VARIANT}},
                 }));
  return table;
}

const fm::ctl::ControlClass& CFMDemuxCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FMDemux");
  return c;
}

// Unlike the Mux's Value, this one is an input, so it takes the input path with its own dispid.
HRESULT CFMDemuxCtrl::put_Value(const VARIANT& v) { return PutInput(m_value, v, DISPID_Value); }

HRESULT CFMDemuxCtrl::Operate() {
  // Holds a reference for the whole run, since an event handler may release the last outside one
  // while ExecuteBlock is still using the members.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return S_OK;
}

// Value and index are separate input groups, 2 and 3.
LONG CFMDemuxCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_Value) return 2;
  if (dispid == DISPID_OutputIndex) return 3;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Output n belongs to the source group 4 + n; the output event comes before the status report.
void CFMDemuxCtrl::ExecuteBlock() {
  ClearStatus();
  if (m_index >= 0 && m_index <= 7) {
    fire_value_event(DISPID_Output0 + m_index, m_value);
    // The chosen output's group is passed as the exception, since its event has just gone out.
    // Index 2 fires Output2 and leaves out group 6 of the groups 4 to 11.
    validate_groups(4, 11, 4 + m_index);
  } else {
    m_status_code = E_INVALID_DATA;
    // With a bad index no output event fires, so all eight groups are validated, with none left
    // out.
    validate_groups(4, 11);
  }
  ReportStatus(self_dispatch());
}

void CFMDemuxCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // Stored as text, so a numeric value is a string after loading.
  exchange_as_text(px, "Value", m_value);
  fm::ctl::PX_Long(px, "OutputIndex", m_index, 0);
}

void CFMDemuxCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  // Set after the base reset, to the same integer 0 the constructor uses.
  m_value = fm::Variant(0);
}

// =================================================================================================================
// FMAlarm
// =================================================================================================================

const fm::DispatchTable& CFMAlarmCtrl::dispatch_table() {
  using M = fm::Members<CFMAlarmCtrl>;
  using C = CFMAlarmCtrl;
  // The template number is the position in m_inputs, which is the dispid less 1; put_input relies
  // on this. The alarm states can only be read and AlarmClear can only be written.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMAlarm",
      fm::join({{
                    M::prop<&C::get_In<0>, &C::put_In<0>, VT_VARIANT>("Value", DISPID_Value),
                    M::prop<&C::get_In<1>, &C::put_In<1>, VT_VARIANT>("VeryHigh", DISPID_VeryHigh),
                    M::prop<&C::get_In<2>, &C::put_In<2>, VT_VARIANT>("High", DISPID_High),
                    M::prop<&C::get_In<3>, &C::put_In<3>, VT_VARIANT>("Low", DISPID_Low),
                    M::prop<&C::get_In<4>, &C::put_In<4>, VT_VARIANT>("VeryLow", DISPID_VeryLow),
                    M::prop<&C::get_AlarmOptions, &C::put_AlarmOptions, VT_I4>("AlarmOptions", DISPID_AlarmOptions),
                    M::put<&C::put_AlarmClear, VT_VARIANT>("AlarmClear", DISPID_AlarmClear),
                    M::get<&C::get_State<VeryLow>, VT_BOOL>("VeryLowAlarmState", DISPID_VeryLowAlarmState),
                    M::get<&C::get_State<Low>, VT_BOOL>("LowAlarmState", DISPID_LowAlarmState),
                    M::get<&C::get_State<VeryHigh>, VT_BOOL>("VeryHighAlarmState", DISPID_VeryHighAlarmState),
                    M::get<&C::get_State<High>, VT_BOOL>("HighAlarmState", DISPID_HighAlarmState),
                    M::get<&C::get_State<Normal>, VT_BOOL>("NormalAlarmState", DISPID_NormalAlarmState),
                    M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}

const fm::EventTable& CFMAlarmCtrl::event_table() {
  // The ids 6 to 10 follow the order of the Level enum, because fire_level adds the level to the
  // first one.
  static const fm::EventTable table = fmmath_classes().event_table(
      "FMAlarm", with_protocol({
                     {"VeryHighAlarm", 6, {VT_VARIANT}},
                     {"HighAlarm", 7, {VT_VARIANT}},
                     {"Normal", 8, {VT_VARIANT}},
                     {"LowAlarm", 9, {VT_VARIANT}},
                     {"VeryLowAlarm", 10, {VT_VARIANT}},
                 }));
  return table;
}

const fm::ctl::ControlClass& CFMAlarmCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FMAlarm");
  return c;
}

// The five inputs start as doubles, the type in which exchange_as_double also loads them.
CFMAlarmCtrl::CFMAlarmCtrl() : UserModeBlock(6) {
  m_help_context_id = 52;
  for (fm::Variant& v : m_inputs) v = fm::Variant(0.0);
}

HRESULT CFMAlarmCtrl::put_input(int n, const VARIANT& v) {
  if (HRESULT hr = copy_value(m_inputs[static_cast<std::size_t>(n)], v); FAILED(hr)) return hr;
  // The value is in place before input() is told of it. Position 0 is Value with dispid 1,
  // position 4 is VeryLow with dispid 5.
  return input(DISPID_Value + n);
}

// Stores the option without going through input(). The flags in m_state carry over, so the new
// option starts from the levels the old one left.
HRESULT CFMAlarmCtrl::put_AlarmOptions(LONG v) {
  m_options = v;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_AlarmOptions);
  return S_OK;
}

// Only under "first transition only" does a clear do anything: the latched flags drop and every level fires.
HRESULT CFMAlarmCtrl::put_AlarmClear(const VARIANT&) {
  if (m_options != fmFireFirstTransitionOnly) return S_OK;
  // The flags drop before the events go out, so a handler that reads the alarm states finds them
  // all false. The next run can then latch and fire the current level again.
  m_state.fill(false);
  for (int level = VeryHigh; level <= VeryLow; ++level) fire_level(level);
  return S_OK;
}

HRESULT CFMAlarmCtrl::Operate() {
  // Keeps the control alive while event handlers run, as in the Demux.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  return S_OK;
}

LONG CFMAlarmCtrl::GroupOfDispid(DISPID dispid) {
  // Dispids 1 to 5 map to groups 2 to 6, one for each input.
  if (dispid >= DISPID_Value && dispid <= DISPID_VeryLow) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Converts the inputs, checks the thresholds, classifies the value and then fires by option.
// m_state holds the levels last announced, which is what the two transition options compare with.
void CFMAlarmCtrl::ExecuteBlock() {
  ClearStatus();
  double x[5];
  bool converted = true;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::optional<double> d = m_inputs[i].to_r8();
    // One failed conversion spoils the run, but the loop goes on so that all of x is set.
    converted = converted && d.has_value();
    x[i] = d.value_or(0.0);
  }
  const double v = x[0], vh = x[1], h = x[2], l = x[3], vl = x[4];
  // The thresholds must not rise from VeryHigh down to VeryLow; equal neighbours pass. VeryHigh 50
  // with High 70 gives E_INVALID_DATA, while a type mismatch takes precedence over the order.
  // Either way the five output groups are validated, no level fires and m_state stays as it was.
  if (!converted || !(vh >= h && h >= l && l >= vl)) {
    validate_groups(4, 8);
    m_status_code = converted ? E_INVALID_DATA : TYPE_E_TYPEMISMATCH;
    ReportStatus(self_dispatch());
    return;
  }
  // In Level order. A value on a threshold belongs to the outer level: with 90, 70, 30 and 10, 70
  // is High, 30 is Low and 50 is Normal. When the four thresholds differ, an ordinary number sets
  // exactly one flag.
  const std::array<bool, 5> now = {v >= vh, v < vh && v >= h, v > l && v < h, v > vl && v <= l, v <= vl};
  std::array<bool, 5> fired{};
  switch (m_options) {
    case fmFireEachUpdate:
      // Assigned before the events, so handlers reading the alarm states see the new ones. All
      // five events fire, whichever level is true.
      m_state = now;
      for (int level = VeryHigh; level <= VeryLow; ++level) fire_level(level);
      break;
    case fmFireEachTransition:
    case fmFireFirstTransitionOnly:
      for (std::size_t level = 0; level < 5; ++level) {
        // "Each transition" reacts to a level being entered or left: moving from 50 to 75 fires
        // HighAlarm, then Normal. "First transition only" reacts to entering a level whose flag is
        // down, and never lowers a flag, so going back to 50 fires nothing until a clear.
        const bool change = m_options == fmFireEachTransition ? m_state[level] != now[level]
                                                             : !m_state[level] && now[level];
        if (!change) continue;
        // Flags are updated one level at a time, so while HighAlarm fires in that move the Normal
        // flag is still up.
        m_state[level] = now[level];
        fired[level] = true;
        fire_level(static_cast<int>(level));
      }
      // Levels that stayed silent get their group validated instead. This needs the fired array,
      // since m_state no longer shows what changed.
      for (std::size_t level = 0; level < 5; ++level)
        if (!fired[level]) FireBlockEvent(Event::ValidateGroup, static_cast<LONG>(4 + level));
      break;
    // Any other option number fires no level and leaves the flags alone; only the status is
    // reported.
    default:
      break;
  }
  ReportStatus(self_dispatch());
}

void CFMAlarmCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // The names must keep the order of m_inputs, since they are paired by index.
  const char* names[5] = {"Value", "VeryHigh", "High", "Low", "VeryLow"};
  for (std::size_t i = 0; i < 5; ++i) exchange_as_double(px, names[i], m_inputs[i]);
  // The default matches the initial value of m_options. The flags in m_state are not stored.
  fm::ctl::PX_Long(px, "AlarmOptions", m_options, fmFireEachTransition);
}

void CFMAlarmCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  // With the flags down, the next valid run under a transition option announces the current level
  // again.
  m_state.fill(false);
}

}  // namespace fmmath
