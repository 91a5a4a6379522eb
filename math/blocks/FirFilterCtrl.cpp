// The FIR filter block.
#include "math/blocks/FirFilterCtrl.h"

#include "math/blocks/BlockValues.h"
#include "math/blocks/FmMathClasses.h"

namespace fmmath {

using fm::math::FirFilter;
using fm::math::FirSettings;

// The names and dispids clients use to reach the block. The class's own members are joined with
// the protocol members that protocol_members supplies for this class.
const fm::DispatchTable& CFIRFilterCtrl::dispatch_table() {
  using M = fm::Members<CFIRFilterCtrl>;
  using C = CFIRFilterCtrl;
  // Built on the first call and kept for the life of the module. The string must equal the .name
  // of the entry in fmmath_classes(), which is CFIRFilter and not the interface name FIRFilter.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "CFIRFilter",
      fm::join({{
                    M::prop<&C::get_FilterType, &C::put_FilterType, VT_I2>("FilterType", DISPID_FilterType),
                    M::prop<&C::get_NumOfCoeff, &C::put_NumOfCoeff, VT_I2>("NumOfCoeff", DISPID_NumOfCoeff),
                    M::prop<&C::get_LowFrequencyCutoff, &C::put_LowFrequencyCutoff, VT_R4>(
                        "LowFrequencyCutoff", DISPID_LowFrequencyCutoff),
                    M::prop<&C::get_HighFrequencyCutoff, &C::put_HighFrequencyCutoff, VT_R4>(
                        "HighFrequencyCutoff", DISPID_HighFrequencyCutoff),
                    M::prop<&C::get_WindowType, &C::put_WindowType, VT_I2>("WindowType", DISPID_WindowType),
                    M::prop<&C::get_ValueIn, &C::put_ValueIn, VT_VARIANT>("ValueIn", DISPID_ValueIn),
                    M::prop<&C::get_ValueOut, &C::put_ValueOut, VT_VARIANT>("ValueOut", DISPID_ValueOut),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                    M::method<&C::FilterDataDispatch, VT_BOOL, VT_I4, VT_VARIANT, VT_VARIANT>("FilterData",
                                                                                          DISPID_FilterData),
                    fm::ctl::Stock<C>::hWnd(),
                },
                protocol_members<C>()}),
      DISPID_FilterType);
  return table;
}

const fm::EventTable& CFIRFilterCtrl::event_table() {
  // The block adds no events of its own; it offers just the protocol's.
  static const fm::EventTable table = fmmath_classes().event_table("CFIRFilter", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CFIRFilterCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("CFIRFilter");
  return c;
}

// Seven input groups: GroupOfDispid hands out 2 for ValueIn and 3 to 7 for the five settings. A
// new setting needs this count raised with it. 504 is also the help context in the block's class
// table entry.
CFIRFilterCtrl::CFIRFilterCtrl() : UserModeBlock(7) { m_help_context_id = 504; }

// ---- Settings --------------------------------------------------------------------------------------------------

HRESULT CFIRFilterCtrl::finish_setting(DISPID dispid, const FirFilter::PutResult& r) {
  // An ignored put ends here: nothing is marked modified, no change is reported and no input
  // counts as arrived.
  if (r.outcome == FirFilter::Put::Ignored) return S_OK;
  if (r.outcome == FirFilter::Put::Stored) SetModifiedFlag();
  // A failed design does not fail the put, which still returns S_OK; the failure is kept in
  // m_status_code. A successful design leaves an earlier status standing.
  if (r.designStatus != S_OK) m_status_code = r.designStatus;
  ReportPropertyChange(dispid);
  // The filter may have changed the low cutoff while taking another value, so that property is
  // reported too; otherwise a property browser would go on showing the old number.
  if (r.lowCutoffReset) ReportPropertyChange(DISPID_LowFrequencyCutoff);
  // Set before SetGroupValid, so that anything this call sets off already sees that an input has
  // arrived.
  m_input_arrived = TRUE;
  if (m_wired) SetGroupValid(dispid, TRUE);
  return S_OK;
}

// The setting getters read straight from m_filter, which holds the only copy of the settings; the
// block has no fields of its own that could drift from it.
HRESULT CFIRFilterCtrl::get_FilterType(SHORT* out) {
  *out = m_filter.settings().filterType;
  return S_OK;
}
HRESULT CFIRFilterCtrl::put_FilterType(SHORT value) {
  // The context is taken afresh for each put, since wiring and user mode can change between two
  // puts. The filter decides what becomes of the value, and finish_setting turns that decision
  // into flags and notifications.
  return finish_setting(DISPID_FilterType, m_filter.putFilterType(value, put_context()));
}
HRESULT CFIRFilterCtrl::get_NumOfCoeff(SHORT* out) {
  *out = m_filter.settings().numOfCoeff;
  return S_OK;
}
HRESULT CFIRFilterCtrl::put_NumOfCoeff(SHORT value) {
  return finish_setting(DISPID_NumOfCoeff, m_filter.putNumOfCoeff(value, put_context()));
}
HRESULT CFIRFilterCtrl::get_LowFrequencyCutoff(float* out) {
  *out = m_filter.settings().lowFrequencyCutoff;
  return S_OK;
}
HRESULT CFIRFilterCtrl::put_LowFrequencyCutoff(float value) {
  return finish_setting(DISPID_LowFrequencyCutoff, m_filter.putLowFrequencyCutoff(value, put_context()));
}
HRESULT CFIRFilterCtrl::get_HighFrequencyCutoff(float* out) {
  *out = m_filter.settings().highFrequencyCutoff;
  return S_OK;
}
HRESULT CFIRFilterCtrl::put_HighFrequencyCutoff(float value) {
  return finish_setting(DISPID_HighFrequencyCutoff, m_filter.putHighFrequencyCutoff(value, put_context()));
}
HRESULT CFIRFilterCtrl::get_WindowType(SHORT* out) {
  *out = m_filter.settings().windowType;
  return S_OK;
}
HRESULT CFIRFilterCtrl::put_WindowType(SHORT value) {
  return finish_setting(DISPID_WindowType, m_filter.putWindowType(value, put_context()));
}

// ---- Samples ---------------------------------------------------------------------------------------------------

HRESULT CFIRFilterCtrl::get_ValueIn(VARIANT* out) { return VariantCopy(out, &m_value_in); }

// The samples are the array's last dimension; of a [channel, sample] array the first channel, read with the
// array's own bounds. Element types other than I2, I4, R4 and R8, and more than two dimensions, give no samples,
// so the next run reports the type mismatch.
HRESULT CFIRFilterCtrl::put_ValueIn(const VARIANT& value) {
  // If the copy fails, the samples and output of the previous put are left as they were.
  if (HRESULT hr = copy_value(m_value_in, value); FAILED(hr)) return hr;
  SAFEARRAY* psa = array_of(m_value_in);
  const UINT dims = psa ? SafeArrayGetDim(psa) : 0;
  // A value that is not an array empties the samples and returns early: this put neither marks the
  // control modified nor calls InputPut.
  if (dims == 0) {
    m_input.clear();
    return S_OK;
  }
  m_input.clear();
  m_output.clear();
  const VARTYPE vt = element_type_of(m_value_in);
  const bool numeric = vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_R8;
  if (numeric && dims <= 2) {
    LONG lb[2] = {0, 0}, ub[2] = {-1, -1};
    for (UINT d = 0; d < dims; ++d) {
      // SafeArray dimensions count from 1, the local arrays from 0, hence d + 1.
      SafeArrayGetLBound(psa, d + 1, &lb[d]);
      SafeArrayGetUBound(psa, d + 1, &ub[d]);
    }
    const UINT last = dims - 1;
    // Bounds are inclusive. An array with bounds [0..1, 0..99] has last = 1 and count = 99 - 0 + 1
    // = 100.
    const LONG count = ub[last] - lb[last] + 1;
    // With two dimensions the first must hold at least one channel, because the loop reads at its
    // lower bound.
    if (count > 0 && (dims == 1 || ub[0] >= lb[0])) {
      m_input.resize(static_cast<std::size_t>(count));
      for (LONG i = 0; i < count; ++i) {
        LONG index[2] = {lb[0], lb[1]};
        // For a [0..1, 0..99] array and i = 5 the index is {0, 5}, the first channel's sixth
        // sample. With one dimension last is 0, so this overwrites the first entry and the second
        // goes unused.
        index[last] = lb[last] + i;
        void* p = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(psa, index, &p))) {
          // One unreadable element discards all samples, so the filter never gets an array whose
          // tail is still the zeros from resize.
          m_input.clear();
          break;
        }
        // VT_I4 and VT_R8 lose precision here: a float holds whole numbers exactly only up to
        // 16777216, so 16777217 becomes 16777216.
        m_input[static_cast<std::size_t>(i)] = static_cast<float>(*numeric_element(vt, p));
      }
    }
  }
  SetModifiedFlag();
  InputPut(DISPID_ValueIn);  // also when not Wired: the base decides whether a run follows
  return S_OK;
}

HRESULT CFIRFilterCtrl::get_ValueOut(VARIANT* out) { return VariantCopy(out, &m_value_out); }

HRESULT CFIRFilterCtrl::put_ValueOut(const VARIANT& value) { return PutValue(m_value_out, value); }

HRESULT CFIRFilterCtrl::Operate(VARIANT* out) {
  // Keeps the block referenced until the method ends, because m_value_out is still read after the
  // run, and the run reports its status through the block's dispatch interface.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Runs on the samples of the last ValueIn. If the run fails, m_value_out is not replaced, so the
  // caller gets the earlier output; the returned HRESULT tells only whether the copy worked.
  ExecuteBlock();
  return VariantCopy(out, &m_value_out);
}

namespace {

// A float array by reference (sized), or a reference to a first float (the caller's word for the size).
float* floats_of(const VARIANT& v, LONG needed) {
  if (v.vt == (VT_BYREF | VT_R4)) return v.pfltVal;
  SAFEARRAY* psa = array_of(v);
  if (!psa) return nullptr;
  VARTYPE vt = VT_EMPTY;
  // The element type must be exactly VT_R4, since the filter reads and writes the caller's memory
  // in place without conversion.
  if (FAILED(SafeArrayGetVartype(psa, &vt)) || vt != VT_R4) return nullptr;
  if (fm::safearray_count(psa) < static_cast<ULONG>(needed)) return nullptr;
  return static_cast<float*>(psa->pvData);
}

}  // namespace

HRESULT CFIRFilterCtrl::FilterDataDispatch(LONG lNumOfPoint, const VARIANT& pfData, const VARIANT& pfFilteredData,
                                           VARIANT_BOOL* out) {
  // A count of zero or less gives null pointers, so the filter is not called and the answer is
  // VARIANT_FALSE. It also keeps a negative count away from the unsigned cast in floats_of.
  const float* in = lNumOfPoint > 0 ? floats_of(pfData, lNumOfPoint) : nullptr;
  float* filtered = lNumOfPoint > 0 ? floats_of(pfFilteredData, lNumOfPoint) : nullptr;
  *out = in && filtered && m_filter.FilterData(lNumOfPoint, in, filtered) ? VARIANT_TRUE : VARIANT_FALSE;
  // Bad arguments show only in the boolean result, not in the HRESULT. This path uses the same
  // m_filter as the block's own run but leaves ValueIn and ValueOut alone.
  return S_OK;
}

// ---- The run ---------------------------------------------------------------------------------------------------

LONG CFIRFilterCtrl::GroupOfDispid(DISPID dispid) {
  if (dispid == DISPID_ValueIn) return 2;
  // Maps dispids 1 to 5 onto groups 3 to 7; LowFrequencyCutoff, for example, is 3 and gets group
  // 5. It relies on the five setting dispids staying consecutive.
  if (dispid >= DISPID_FilterType && dispid <= DISPID_WindowType) return dispid + 2;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

void CFIRFilterCtrl::ExecuteBlock() {
  // Clears the status first, so that a mismatch from an earlier run is not reported again after a
  // good one.
  ClearStatus();
  if (SUCCEEDED(m_filter.filterSamples(m_input, m_output))) {
    m_value_out = float_array(m_output);
    // The filter has succeeded by now, so an empty variant means the result array could not be
    // created. The earlier output is already gone in this case.
    if (m_value_out.is_empty()) m_status_code = E_OUTOFMEMORY;
  } else {
    m_status_code = TYPE_E_TYPEMISMATCH;
  }
  // Comes last on both paths, so whoever reacts to the status finds ValueOut already up to date.
  ReportStatus(self_dispatch());
}

// ---- Persistence, reset, window --------------------------------------------------------------------------------

// The engine's windows store the stream in this order, without names.
void CFIRFilterCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // A working copy serves both directions: saving writes from it, and loading fills it and then
  // hands the complete set to the filter in one step, so no half-loaded settings are ever in
  // force.
  FirSettings s = m_filter.settings();
  fm::ctl::PX_Float(px, "LowCut", s.lowFrequencyCutoff, 0.2f);
  fm::ctl::PX_Float(px, "HighCut", s.highFrequencyCutoff, 0.3f);
  fm::ctl::PX_Short(px, "Coeff", s.numOfCoeff, 5);
  fm::ctl::PX_Short(px, "FilterType", s.filterType, 0);
  fm::ctl::PX_Short(px, "DWin", s.windowType, 0);
  if (px.is_loading()) {
    // No checks, but a stored NumOfCoeff is clamped into 2..64; at design time nothing is designed.
    const HRESULT hr = m_filter.load(s, AmbientUserMode());
    if (FAILED(hr)) m_status_code = hr;
  }
}

// The filter designed from the defaults stays.
void CFIRFilterCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  // Samples and output go together with both variants, so after a reset ValueOut is empty and
  // Operate has nothing to filter until ValueIn is put again.
  m_input.clear();
  m_output.clear();
  m_value_in.clear();
  m_value_out.clear();
}

bool CFIRFilterCtrl::OnCreate() {
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

}  // namespace fmmath
