// The function generator and Random blocks and their pages.
#include "math/blocks/GeneratorCtrls.h"

#include <cstdio>
#include <cstdlib>

#include "math/blocks/BlockValues.h"
#include "math/blocks/FmMathClasses.h"
#include "platform/win/Clock.h"

namespace fmmath {

// =================================================================================================================
// FMFuncGen
// =================================================================================================================

const fm::DispatchTable& CFMFuncGenCtrl::dispatch_table() {
  using M = fm::Members<CFMFuncGenCtrl>;
  using C = CFMFuncGenCtrl;
  // No default member is passed here, unlike in the Formula block. Value is a VARIANT because a
  // run stores an array of samples in it, and Operate returns the same type.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMFuncGen",
      fm::join({{
                    M::prop<&C::get_Waveform, &C::put_Waveform, VT_I4>("Waveform", DISPID_Waveform),
                    M::prop<&C::get_Frequency, &C::put_Frequency, VT_R8>("Frequency", DISPID_Frequency),
                    M::prop<&C::get_Amplitude, &C::put_Amplitude, VT_R8>("Amplitude", DISPID_Amplitude),
                    M::prop<&C::get_Phase, &C::put_Phase, VT_R8>("Phase", DISPID_Phase),
                    M::prop<&C::get_Time, &C::put_Time, VT_R8>("Time", DISPID_Time),
                    M::prop<&C::get_DampingFactor, &C::put_DampingFactor, VT_R8>("DampingFactor",
                                                                                DISPID_DampingFactor),
                    M::prop<&C::get_Period, &C::put_Period, VT_R8>("Period", DISPID_Period),
                    M::prop<&C::get_ArraySize, &C::put_ArraySize, VT_I4>("ArraySize", DISPID_ArraySize),
                    M::prop<&C::get_SampleRate, &C::put_SampleRate, VT_R8>("SampleRate", DISPID_SampleRate),
                    M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                    M::prop<&C::get_AmplitudeOffset, &C::put_AmplitudeOffset, VT_R8>("AmplitudeOffset",
                                                                                    DISPID_AmplitudeOffset),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}

const fm::EventTable& CFMFuncGenCtrl::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table("FMFuncGen", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CFMFuncGenCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FMFuncGen");
  return c;
}

HRESULT CFMFuncGenCtrl::put_Value(const VARIANT& v) {
  // The copy goes into a temporary first, so when it fails the old value is still whole and the
  // caller gets the error code.
  fm::Variant copy;
  if (HRESULT hr = copy.copy_from(v); FAILED(hr)) return hr;
  m_value = std::move(copy);
  return S_OK;
}

// No group test and no run guard.
HRESULT CFMFuncGenCtrl::Operate(VARIANT* out) {
  // Holds a reference to the block for the length of the call, since a handler run by ExecuteBlock
  // could let go of the last outside one while m_value is still needed.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  // The result is read from m_value after the run, so a failed run hands back the earlier value,
  // or an empty one if the generator asked for it to be cleared. The return code is that of the
  // copy; the run's own status goes out through ReportStatus.
  return VariantCopy(out, &m_value);
}

LONG CFMFuncGenCtrl::GroupOfDispid(DISPID dispid) {
  // The ids from Waveform to SampleRate map to their own number plus one. AmplitudeOffset has a
  // fixed group on the next line, and the remaining ids, Value among them unless it lies in that
  // range, go to the base.
  if (dispid >= DISPID_Waveform && dispid <= DISPID_SampleRate) return dispid + 1;
  if (dispid == DISPID_AmplitudeOffset) return 11;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

void CFMFuncGenCtrl::ExecuteBlock() {
  ClearStatus();
  fm::math::FunctionGenerator::Run run = m_gen.generate();
  // The clearing is separate from success or failure, so it is done before the status is looked
  // at. A run that fails without asking for it leaves the last good samples in place.
  if (run.value_cleared) m_value.clear();
  if (SUCCEEDED(run.status)) {
    fm::Variant out = double_array(run.samples);
    // An empty variant here means that the array could not be made. That is reported as out of
    // memory, and m_value is not overwritten with the empty result.
    if (out.is_empty()) m_status_code = E_OUTOFMEMORY;
    else m_value = std::move(out);
  } else {
    m_status_code = run.status;
  }
  // Reached on success and on failure alike, so a run always ends in a report; the status cleared
  // at the top keeps an earlier error out of it.
  ReportStatus(self_dispatch());
}

void CFMFuncGenCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // The exchange works on a local copy of the settings. When saving, the copy is simply dropped;
  // when loading, the generator takes all of it at once in load, so it does not see a half-read
  // set.
  fm::math::FunctionGenerator::Settings s = m_gen.settings();
  fm::ctl::PX_Double(px, "Frequency", s.frequency, 1.0);
  fm::ctl::PX_Double(px, "Amplitude", s.amplitude, 1.0);
  fm::ctl::PX_Double(px, "Phase", s.phaseDegrees, 0.0);
  fm::ctl::PX_Double(px, "Time", s.time, 0.0);
  fm::ctl::PX_Double(px, "DampingFactor", s.dampingFactor, 1.0);
  fm::ctl::PX_Double(px, "Period", s.period, 1.0);
  // The defaults here stand in for values absent from stored data. They need not match those of a
  // new block: a missing SampleRate loads as 10.0 and a missing ArraySize as 1.
  fm::ctl::PX_Double(px, "SampleRate", s.sampleRate, 10.0);
  fm::ctl::PX_Long(px, "Waveform", s.waveform, 2);
  fm::ctl::PX_Long(px, "ArraySize", s.arraySize, 1);
  fm::ctl::PX_Double(px, "AmplitudeOffset", s.amplitudeOffset, 0.0);
  if (px.is_loading()) m_gen.load(s);
}

// The load defaults first, then the initial values over them: a new block shows 100.0 and 1000.
void CFMFuncGenCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_gen.reset();
  // Value takes no part in the property exchange, so the reset has to empty it by hand.
  m_value.clear();
}

// =================================================================================================================
// FMRandom
// =================================================================================================================

const fm::DispatchTable& CFMRandomCtrl::dispatch_table() {
  using M = fm::Members<CFMRandomCtrl>;
  using C = CFMRandomCtrl;
  // Value is a plain double here, one number per run, where the function generator's is a VARIANT.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMRandom",
      fm::join({{
                    M::prop<&C::get_Value, &C::put_Value, VT_R8>("Value", DISPID_Value),
                    M::method<&C::Operate, VT_R8>("Operate", DISPID_Operate),
                    M::prop<&C::get_MinValue, &C::put_MinValue, VT_R8>("MinValue", DISPID_MinValue),
                    M::prop<&C::get_MaxValue, &C::put_MaxValue, VT_R8>("MaxValue", DISPID_MaxValue),
                    M::prop<&C::get_OutputPrecision, &C::put_OutputPrecision, VT_I4>("OutputPrecision",
                                                                                    DISPID_OutputPrecision),
                    M::prop<&C::get_NumberSequence, &C::put_NumberSequence, VT_I4>("NumberSequence",
                                                                                  DISPID_NumberSequence),
                },
                protocol_members<C>()}));
  return table;
}

const fm::EventTable& CFMRandomCtrl::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table("FMRandom", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CFMRandomCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FMRandom");
  return c;
}

// A new block draws its first Value at once; its seed is the calendar time.
CFMRandomCtrl::CFMRandomCtrl()
    : UserModeBlock(1), m_random(static_cast<std::uint32_t>(fm::clock_unix_seconds())) {
  m_help_context_id = 63;
}

HRESULT CFMRandomCtrl::Operate(double* out) {
  // Keeps the block referenced until the number has been read, as in the function generator's
  // Operate.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  *out = m_random.value();
  // The result is S_OK whatever happened in the run; *out receives the generator's current value.
  return S_OK;
}

void CFMRandomCtrl::ExecuteBlock() {
  ClearStatus();
  m_random.run();
  ReportStatus(self_dispatch());
}

// Settings stored before version 1.1 have no precision and sequence: they load as 4 and 0.
void CFMRandomCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  // Must come first, because the test below depends on the version read here.
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  fm::ctl::PX_Double(px, "MinValue", m_random.minValue, 0.0);
  fm::ctl::PX_Double(px, "MaxValue", m_random.maxValue, 1.0);
  // The version holds the major number in the high word and the minor in the low one, so 1.1 is
  // 0x00010001 and 1.0, at 0x00010000, takes the other branch. Saving always writes both
  // properties, whatever version was loaded before.
  if (!px.is_loading() || px.version() >= 0x00010001) {
    fm::ctl::PX_Long(px, "OutputPrecision", m_random.outputPrecision, 4);
    fm::ctl::PX_Long(px, "NumberSequence", m_random.numberSequence, 0);
  } else {
    m_random.outputPrecision = 4;
    m_random.numberSequence = fm::math::useNewSequence;
  }
}

// The exchange fills the generator's fields directly, so this is where it can act on the loaded
// values. The tick count counts milliseconds since the system started and so varies between loads.
void CFMRandomCtrl::OnLoaded() { m_random.afterLoad(GetTickCount()); }

// =================================================================================================================
// Pages
// =================================================================================================================

using namespace fm::ole;

// The waveform list has no separate values, unlike the precision list on the random page, so an
// entry's place must agree with the number in its text. The load default of 2 is the sine wave.
// Period has no control on this page.
CFMFuncGenPropPage::CFMFuncGenPropPage()
    : PropertyPage("General",
                   {
                       number_edit(IDC_FREQUENCY, "Frequency", "Frequency"),
                       number_edit(IDC_AMPLITUDE, "Amplitude", "Amplitude"),
                       number_edit(IDC_PHASE, "Phase", "Phase"),
                       number_edit(IDC_TIME, "Starting Time", "Time"),
                       number_edit(IDC_SAMPLERATE, "Sample Rate", "SampleRate"),
                       integer_edit(IDC_ARRAYSIZE, "Array Size", "ArraySize"),
                       number_edit(IDC_OFFSET, "Amplitude Offset", "AmplitudeOffset"),
                       number_edit(IDC_DAMPING, "Damping Factor", "DampingFactor"),
                       drop_down(IDC_WAVEFORM, "Waveform:", "Waveform",
                                 {"0 - Constant", "1 - Square wave", "2 - Sine wave", "3 - Sawtooth",
                                  "4 - Random noise", "5 - Damped sine", "6 - Ramp"}),
                   }) {}

// The precision list starts at -1, so places and values differ by one and a second list gives the
// values. The two lists must stay equally long and in the same order; show_example also relies on
// that offset.
CFMRandomPropPage::CFMRandomPropPage()
    : PropertyPage("General",
                   {
                       number_edit(IDC_MIN, "Minimum value", "MinValue"),
                       number_edit(IDC_MAX, "Maximum value", "MaxValue"),
                       drop_down(IDC_PRECISION, "Output Precision", "OutputPrecision",
                                 {"-1 - max precision", " 0 - zero places", " 1 - one place", " 2 - two places",
                                  " 3 - three places", " 4 - four places", " 5 - five places", " 6 - six places"},
                                 {-1, 0, 1, 2, 3, 4, 5, 6}),
                       radio_group(IDC_SEQUENCE, "NumberSequence",
                                   {"Create new random number sequence at each program execution",
                                    "Repeat random number sequence at each program execution"}),
                       edit(IDC_EXAMPLE, "", ""),  // the example line; bound to nothing
                   }) {}

void CFMRandomPropPage::show_example() {
  const double lo = std::strtod(text(IDC_MIN).c_str(), nullptr);
  const double hi = std::strtod(text(IDC_MAX).c_str(), nullptr);
  // Place 0 in the list stands for -1, place 5 for four decimals. With limits 0 and 1 and four
  // decimals the line reads "(Ex: 0.3333)". A negative number of places, as for maximum precision,
  // shows fifteen.
  const int places = selection(IDC_PRECISION) - 1;
  const std::string format = "(Ex: %." + std::to_string(places < 0 ? 15 : places) + "f)";
  // Room for the widest case: about 309 digits, fifteen decimals and the surrounding text come to
  // some 332 characters.
  char line[400];
  std::snprintf(line, sizeof line, format.c_str(), (lo + hi) / 3);
  // The line is enabled just for the write and disabled again after it, so the user cannot edit
  // the example.
  enable(IDC_EXAMPLE, true);
  type(IDC_EXAMPLE, line);
  enable(IDC_EXAMPLE, false);
}

bool CFMRandomPropPage::OnValidate() {
  // The comparison is strict, so equal limits are refused. Text without a number counts as 0: an
  // empty minimum with a maximum of 1 passes, while two empty boxes do not.
  if (std::strtod(text(IDC_MIN).c_str(), nullptr) < std::strtod(text(IDC_MAX).c_str(), nullptr)) return true;
  message_box("The maximum value must be greater than the minimum value");
  return false;
}

}  // namespace fmmath
