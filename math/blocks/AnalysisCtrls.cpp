// The FFT, Statistics and Histogram blocks.
#include "math/blocks/AnalysisCtrls.h"

#include "math/blocks/BlockValues.h"
#include "math/blocks/FmMathClasses.h"
#include "math/stats/FftTransform.h"

namespace fmmath {

namespace {

// The elements of a one-dimensional array from its lower bound on, with their type; empty for anything else.
struct Elements {
  // Only borrowed: Elements never destroys the array, so the variant it came from must stay
  // unchanged while the elements are read.
  SAFEARRAY* psa = nullptr;
  VARTYPE vt = VT_EMPTY;
  LONG lbound = 0;
  ULONG count = 0;
  // Turns a position counted from zero into an array index: with lower bound 5, position 2 is
  // index 7. Returns null when the index is out of bounds.
  const void* at(ULONG i) const {
    const LONG index = lbound + static_cast<LONG>(i);
    void* p = nullptr;
    return SUCCEEDED(SafeArrayPtrOfIndex(psa, &index, &p)) ? p : nullptr;
  }
};

// A matrix is refused here, because the callers treat the data as a single run of elements.
std::optional<Elements> vector_of(const VARIANT& value) {
  SAFEARRAY* psa = array_of(value);
  if (!psa || SafeArrayGetDim(psa) != 1) return std::nullopt;
  Elements e;
  e.psa = psa;
  e.vt = element_type_of(value);
  LONG ub = 0;
  SafeArrayGetLBound(psa, 1, &e.lbound);
  SafeArrayGetUBound(psa, 1, &ub);
  // Both bounds are inclusive, so 3 to 7 gives 5 elements. An empty array has an upper bound one
  // below the lower, such as 0 and -1, and gives 0.
  e.count = ub >= e.lbound ? static_cast<ULONG>(ub - e.lbound + 1) : 0;
  return e;
}

}  // namespace

// =================================================================================================================
// FFT
// =================================================================================================================

const fm::DispatchTable& CFFTCtrl::dispatch_table() {
  using M = fm::Members<CFFTCtrl>;
  using C = CFFTCtrl;
  // Built once, on the first call. The protocol members common to the blocks are joined to the
  // three members of this one.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FFT", fm::join({{
                           M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                           M::prop<&C::get_Output, &C::put_Output, VT_VARIANT>("Output", DISPID_Output),
                           M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                       },
                       protocol_members<C>()}));
  return table;
}

const fm::EventTable& CFFTCtrl::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table("FFT", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CFFTCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FFT");
  return c;
}

// VariantCopy gives the caller a copy of its own, which stays valid when the block runs again.
HRESULT CFFTCtrl::get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }

// Only a Wired block takes the put as an arrival.
HRESULT CFFTCtrl::put_Value(const VARIANT& value) {
  // If the copy fails, the put ends before the block is marked as modified or an arrival is noted.
  if (HRESULT hr = copy_value(m_value, value); FAILED(hr)) return hr;
  SetModifiedFlag();
  // Comes last because InputPut can run the block at once, and the run reads m_value.
  if (m_wired) InputPut(DISPID_Value);
  return S_OK;
}

HRESULT CFFTCtrl::get_Output(VARIANT* out) { return VariantCopy(out, &m_output); }

HRESULT CFFTCtrl::put_Output(const VARIANT& value) { return PutValue(m_output, value); }

HRESULT CFFTCtrl::Operate(VARIANT* out) {
  // The run fires events, and a handler may release the last outside reference to the block. This
  // reference keeps it alive until m_output has been copied.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  // Runs whether or not the block is Wired. A failed run shows in the status and not in the return
  // value, and the output is then the one from before.
  ExecuteBlock();
  return VariantCopy(out, &m_output);
}

LONG CFFTCtrl::GroupOfDispid(DISPID dispid) {
  return dispid == DISPID_Value ? 2 : CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// One-dimensional R4 or R8 arrays of at least two samples; the spectrum keeps the input's lower bound.
void CFFTCtrl::ExecuteBlock() {
  ClearStatus();
  const std::optional<Elements> e = vector_of(m_value);
  std::vector<float> samples;
  // For another element type samples stays empty. An array of eight VT_I4 thus has 0 samples
  // against a count of 8 and is refused by the size check below.
  if (e && (e->vt == VT_R4 || e->vt == VT_R8)) {
    samples.reserve(e->count);
    // R8 values are narrowed to float, the precision in which the transform works.
    for (ULONG i = 0; i < e->count; ++i) samples.push_back(static_cast<float>(*numeric_element(e->vt, e->at(i))));
  }
  std::vector<float> spectrum;
  // The order matters: e is tested before its count is read, and the transform runs only when all
  // elements were taken over.
  if (!e || samples.size() != e->count || FAILED(fm::math::transformSpectrum(samples, spectrum))) {
    // m_output is not touched, so the last good spectrum can still be read after a failure.
    m_status_code = TYPE_E_TYPEMISMATCH;
  } else {
    // An input indexed 1 to 8 gives a spectrum that also starts at 1. An empty variant means that
    // the array could not be allocated.
    fm::Variant out = float_array(spectrum, e->lbound);
    if (out.is_empty()) m_status_code = E_OUTOFMEMORY;
    else m_output = std::move(out);
  }
  // Reached on success and failure alike, so listeners hear about the run either way.
  ReportStatus(self_dispatch());
}

// Only the version and the base's properties are stored. The samples and the spectrum are not, and
// have to be supplied or computed again after a load.
void CFFTCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
}

// Clears the input together with the result, so that no spectrum remains without its samples.
void CFFTCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_value.clear();
  m_output.clear();
}

bool CFFTCtrl::OnCreate() {
  // Style 3 gives the window the modal dialog frame. It is applied here because the window now
  // exists.
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

// =================================================================================================================
// Statistics
// =================================================================================================================

const fm::DispatchTable& CStatisticsCtrl::dispatch_table() {
  using M = fm::Members<CStatisticsCtrl>;
  using C = CStatisticsCtrl;
  // Operate is declared without a result; callers read the figures from the properties after the
  // run.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "Statistics",
      fm::join({{
                    M::prop<&C::get_Value, &C::put_Value, VT_VARIANT>("Value", DISPID_Value),
                    M::prop<&C::get_Mean, &C::put_Mean, VT_R4>("Mean", DISPID_Mean),
                    M::prop<&C::get_Variance, &C::put_Variance, VT_R4>("Variance", DISPID_Variance),
                    M::prop<&C::get_StdDeviation, &C::put_StdDeviation, VT_R4>("StdDeviation", DISPID_StdDeviation),
                    M::prop<&C::get_AvgDeviation, &C::put_AvgDeviation, VT_R4>("AvgDeviation", DISPID_AvgDeviation),
                    M::prop<&C::get_MinValue, &C::put_MinValue, VT_R4>("MinValue", DISPID_MinValue),
                    M::prop<&C::get_MaxValue, &C::put_MaxValue, VT_R4>("MaxValue", DISPID_MaxValue),
                    M::method<&C::Operate, VT_EMPTY>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}

const fm::EventTable& CStatisticsCtrl::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table("Statistics", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CStatisticsCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("Statistics");
  return c;
}

HRESULT CStatisticsCtrl::get_Value(VARIANT* out) { return VariantCopy(out, &m_value); }

HRESULT CStatisticsCtrl::put_Value(const VARIANT& value) {
  // As in the FFT block, the value is stored before InputPut, which can start a run that reads it.
  if (HRESULT hr = copy_value(m_value, value); FAILED(hr)) return hr;
  SetModifiedFlag();
  if (m_wired) InputPut(DISPID_Value);
  return S_OK;
}

HRESULT CStatisticsCtrl::Operate() {
  // Keeps the block alive while the handlers of its events run, since ExecuteBlock goes on using
  // its members after they return.
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  // Returned for a failed run too; the caller has to look at the status code.
  return S_OK;
}

LONG CStatisticsCtrl::GroupOfDispid(DISPID dispid) {
  return dispid == DISPID_Value ? 2 : CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// A one-dimensional array of numbers or number texts; an empty one is refused like any other unusable input.
void CStatisticsCtrl::ExecuteBlock() {
  ClearStatus();
  const std::optional<Elements> e = vector_of(m_value);
  const bool usable = e && (e->vt == VT_BSTR || numeric_type(e->vt));
  if (!usable) {
    // The run is still reported, but m_results keeps the figures of the last computation.
    m_status_code = TYPE_E_TYPEMISMATCH;
  } else {
    // The reader refers to this local by reference. That holds because it is used only during the
    // computeStatistics call below.
    const Elements elements = *e;
    // Fetches and converts one element at a time, so no second array is needed. An empty optional
    // tells the computation that the element could not be read as a number.
    const fm::math::StatisticsElementReader read = [&elements](std::size_t i) -> std::optional<float> {
      const void* p = elements.at(static_cast<ULONG>(i));
      if (!p) return std::nullopt;
      if (elements.vt == VT_BSTR) {
        const BSTR text = *static_cast<const BSTR*>(p);
        // A null BSTR counts as an empty text. The length comes from the string's own prefix, so a
        // text with an embedded null character is passed on whole.
        return fm::math::parseStatisticsText(std::u16string_view(text ? text : u"", text ? SysStringLen(text) : 0));
      }
      return static_cast<float>(*numeric_element(elements.vt, p));
    };
    // The returned code becomes the status as it is, zero for success, and the figures are written
    // straight to the members that the properties read.
    m_status_code = fm::math::computeStatistics(elements.count, read, m_results);
  }
  ReportStatus(self_dispatch());
}

// The input and the figures are not stored with the block.
void CStatisticsCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
}

void CStatisticsCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_value.clear();
  // Sets the figures back to their initial values, so that none remain from data that is gone.
  m_results = {};
}

bool CStatisticsCtrl::OnCreate() {
  ApplyBorderStyle(GetHwnd(), 3);
  return true;
}

// =================================================================================================================
// Histogram
// =================================================================================================================

const fm::DispatchTable& CFMHistogramCtrl::dispatch_table() {
  using M = fm::Members<CFMHistogramCtrl>;
  using C = CFMHistogramCtrl;
  // The class name "FLHistogram" is also the key for the event table and the control class, so the
  // three have to agree. Clear can only be put, not read.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FLHistogram",
      fm::join({{
                    M::prop<&C::get_InputValues, &C::put_InputValues, VT_VARIANT>("InputValues", DISPID_InputValues),
                    M::prop<&C::get_BinIncrement, &C::put_BinIncrement, VT_VARIANT>("BinIncrement",
                                                                                   DISPID_BinIncrement),
                    M::prop<&C::get_NumberOfBins, &C::put_NumberOfBins, VT_VARIANT>("NumberOfBins",
                                                                                   DISPID_NumberOfBins),
                    M::prop<&C::get_BinMinValue, &C::put_BinMinValue, VT_VARIANT>("BinMinValue", DISPID_BinMinValue),
                    M::prop<&C::get_BinMaxValue, &C::put_BinMaxValue, VT_VARIANT>("BinMaxValue", DISPID_BinMaxValue),
                    M::prop<&C::get_Range, &C::put_Range, VT_I2>("Range", DISPID_Range),
                    M::prop<&C::get_HistogamArray, &C::put_HistogamArray, VT_VARIANT>("HistogamArray",
                                                                                     DISPID_HistogamArray),
                    M::prop<&C::get_DataArray, &C::put_DataArray, VT_VARIANT>("DataArray", DISPID_DataArray),
                    M::prop<&C::get_Normalize, &C::put_Normalize, VT_I2>("Normalize", DISPID_Normalize),
                    M::prop<&C::get_Scale, &C::put_Scale, VT_R8>("Scale", DISPID_Scale),
                    M::prop<&C::get_Outlying, &C::put_Outlying, VT_I2>("Outlying", DISPID_Outlying),
                    M::prop<&C::get_TriggerError, &C::put_TriggerError, VT_BOOL>("TriggerError",
                                                                                DISPID_TriggerError),
                    M::prop<&C::get_Accumulate, &C::put_Accumulate, VT_BOOL>("Accumulate", DISPID_Accumulate),
                    M::put<&C::put_Clear, VT_VARIANT>("Clear", DISPID_Clear),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}

const fm::EventTable& CFMHistogramCtrl::event_table() {
  static const fm::EventTable table = fmmath_classes().event_table("FLHistogram", protocol_events());
  return table;
}

const fm::ctl::ControlClass& CFMHistogramCtrl::control_class() {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class("FLHistogram");
  return c;
}

HRESULT CFMHistogramCtrl::get_InputValues(VARIANT* out) { return VariantCopy(out, &m_input_values); }

// Appends to the data (after emptying it, unless Accumulate) and marks the group valid, Wired or not.
HRESULT CFMHistogramCtrl::put_InputValues(const VARIANT& value) {
  if (HRESULT hr = copy_value(m_input_values, value); FAILED(hr)) return hr;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_InputValues);
  // The arrival is noted and the data collected before SetGroupValid, because a group that becomes
  // valid can start a run, and the run reads m_data.
  m_input_arrived = TRUE;
  // With {1,2} put first and {3} second, the data is {3}; with Accumulate it is {1,2,3}.
  if (!m_accumulate) m_data.clear();
  append(m_input_values);
  SetGroupValid(DISPID_InputValues, TRUE);
  return S_OK;
}

// p points at the raw value of type vt. VARIANT elements are unwrapped and sent through here
// again, texts are converted, and types that numeric_element does not take add nothing.
void CFMHistogramCtrl::append_element(VARTYPE vt, const void* p) {
  if (vt == VT_VARIANT) {
    const VARIANT& v = deref(*static_cast<const VARIANT*>(p));
    // Arrays inside an element and references that are left after deref are skipped. The members
    // of the variant's union share one address, so &v.bVal serves as the value pointer for
    // whatever type v.vt names.
    if (!(v.vt & (VT_ARRAY | VT_BYREF))) append_element(v.vt, &v.bVal);
    return;
  }
  if (vt == VT_BSTR) {
    // A plain VARIANT, not an fm::Variant, because the string still belongs to the array and must
    // not be freed here.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = *static_cast<const BSTR*>(p);
    fm::Variant number;
    // The conversion follows the user's locale, so whether "1,5" means one and a half depends on
    // the system's settings.
    if (SUCCEEDED(VariantChangeType(&number, &text, 0, VT_R8))) m_data.push_back(number.dblVal);
    return;  // text that does not convert is skipped
  }
  if (const std::optional<double> x = numeric_element(vt, p)) m_data.push_back(*x);
}

// Takes a single value or a one-dimensional array. By-reference values that deref does not resolve
// add nothing.
void CFMHistogramCtrl::append(const VARIANT& value) {
  const VARIANT& v = deref(value);
  if (!(v.vt & VT_ARRAY)) {
    if (v.vt == VT_BSTR) append_element(VT_BSTR, &v.bstrVal);
    else if (v.vt & VT_BYREF) return;
    else append_element(v.vt, &v.bVal);
    return;
  }
  const std::optional<Elements> e = vector_of(v);
  if (!e) {
    m_status_code = TYPE_E_TYPEMISMATCH;
    m_status_text = "Type Mismatch";
    return;
  }
  for (ULONG i = 0; i < e->count; ++i)
    if (const void* p = e->at(i)) append_element(e->vt, p);
}

HRESULT CFMHistogramCtrl::get_BinIncrement(VARIANT* out) {
  out->vt = VT_R8;
  out->dblVal = m_settings.binIncrement;
  return S_OK;
}

// A value that does not convert is ignored altogether. Each bin put clears the other.
HRESULT CFMHistogramCtrl::put_BinIncrement(const VARIANT& value) {
  fm::Variant x;
  // Converted into a local first, so a failed conversion leaves the setting as it was. The caller
  // gets S_OK and is not told.
  if (FAILED(VariantChangeType(&x, &value, 0, VT_R8))) return S_OK;
  m_settings.binIncrement = x.dblVal;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_BinIncrement);
  m_input_arrived = TRUE;
  // Cleared before SetGroupValid, so a run started from there does not see the old bin count
  // beside the new increment.
  m_settings.numberOfBins = 0;
  SetGroupValid(DISPID_BinIncrement, TRUE);
  return S_OK;
}

HRESULT CFMHistogramCtrl::get_NumberOfBins(VARIANT* out) {
  out->vt = VT_I4;
  out->lVal = m_settings.numberOfBins;
  return S_OK;
}

HRESULT CFMHistogramCtrl::put_NumberOfBins(const VARIANT& value) {
  fm::Variant x;
  // Conversion to VT_I4 rounds, so 2.6 becomes 3 bins. A number beyond the range of LONG fails to
  // convert and is ignored.
  if (FAILED(VariantChangeType(&x, &value, 0, VT_I4))) return S_OK;
  m_settings.numberOfBins = x.lVal;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_NumberOfBins);
  m_input_arrived = TRUE;
  // The mirror of put_BinIncrement: a zero increment leaves the bin count in charge.
  m_settings.binIncrement = 0.0;
  SetGroupValid(DISPID_NumberOfBins, TRUE);
  return S_OK;
}

HRESULT CFMHistogramCtrl::get_BinMinValue(VARIANT* out) {
  out->vt = VT_R8;
  out->dblVal = m_settings.binMinValue;
  return S_OK;
}

HRESULT CFMHistogramCtrl::put_BinMinValue(const VARIANT& value) {
  fm::Variant x;
  if (FAILED(VariantChangeType(&x, &value, 0, VT_R8))) return S_OK;
  m_settings.binMinValue = x.dblVal;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_BinMinValue);
  // The limits go through InputPut like ordinary inputs. They replace no other setting, unlike the
  // two bin puts.
  InputPut(DISPID_BinMinValue);
  return S_OK;
}

HRESULT CFMHistogramCtrl::get_BinMaxValue(VARIANT* out) {
  out->vt = VT_R8;
  out->dblVal = m_settings.binMaxValue;
  return S_OK;
}

HRESULT CFMHistogramCtrl::put_BinMaxValue(const VARIANT& value) {
  fm::Variant x;
  if (FAILED(VariantChangeType(&x, &value, 0, VT_R8))) return S_OK;
  m_settings.binMaxValue = x.dblVal;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_BinMaxValue);
  InputPut(DISPID_BinMaxValue);
  return S_OK;
}

HRESULT CFMHistogramCtrl::get_HistogamArray(VARIANT* out) { return VariantCopy(out, &m_histogram_array); }

// Stores the given value and notes an arrival, but marks no group valid. The next run that
// produces a histogram overwrites it.
HRESULT CFMHistogramCtrl::put_HistogamArray(const VARIANT& value) {
  if (HRESULT hr = copy_value(m_histogram_array, value); FAILED(hr)) return hr;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_HistogamArray);
  m_input_arrived = TRUE;
  return S_OK;
}

HRESULT CFMHistogramCtrl::get_DataArray(VARIANT* out) { return VariantCopy(out, &m_data_array); }

HRESULT CFMHistogramCtrl::put_DataArray(const VARIANT& value) {
  if (HRESULT hr = copy_value(m_data_array, value); FAILED(hr)) return hr;
  SetModifiedFlag();
  ReportPropertyChange(DISPID_DataArray);
  // As with HistogamArray, only the arrival is noted, and a successful run replaces the value.
  m_input_arrived = TRUE;
  return S_OK;
}

// The value put is ignored; the put itself is the command. The collected data goes, while
// m_histogram_array and m_data_array keep the last results. Status zero is then reported, so
// listeners see events although nothing was computed.
HRESULT CFMHistogramCtrl::put_Clear(const VARIANT&) {
  m_input_values.clear();
  m_data.clear();
  ClearStatus();
  ReportStatus(self_dispatch());
  return S_OK;
}

HRESULT CFMHistogramCtrl::Operate(VARIANT* out) {
  fm::ComPtr<IDispatch> hold(self_dispatch());
  ExecuteBlock();
  // The result is an empty variant; the histogram is read from HistogamArray and the data from
  // DataArray.
  VariantInit(out);
  return S_OK;
}

LONG CFMHistogramCtrl::GroupOfDispid(DISPID dispid) {
  // Input groups are the DISPID plus one, as group 1 is ControlIn's. The range test relies on the
  // input DISPIDs lying together: a member numbered between the two ends would be taken for an
  // input.
  if (dispid >= DISPID_InputValues && dispid <= DISPID_BinMaxValue) return dispid + 1;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Computes and allocates in locals and moves the results into the members only when nothing can
// fail any more. On the failure paths the two arrays therefore still belong to the same earlier
// run.
void CFMHistogramCtrl::ExecuteBlock() {
  ClearStatus();
  fm::math::HistogramResult r = fm::math::computeHistogram(m_data, m_settings);
  if (!r.produced) {
    // No usable bins (0x8007000D) or too many edges (0x8007000E): the results keep their values.
    m_status_code = r.status;
    ReportStatus(self_dispatch());
    return;
  }
  m_status_code = r.status;  // S_OK, or DISP_E_OVERFLOW for values outside a set range
  const ULONG bins = static_cast<ULONG>(r.edges.size());
  // Two rows, both dimensions starting at 0: row 0 holds the edges and row 1 the counts. Three
  // edges give a table of 2 by 3.
  fm::SafeArray table = fm::SafeArray::create(VT_R8, {{2, 0}, {bins, 0}});
  fm::Variant data = double_array(m_data);
  // An empty data variant means a failed allocation only if there was data to copy; with no data
  // it is a normal result.
  if (!table || (data.is_empty() && !m_data.empty())) {
    m_status_code = E_OUTOFMEMORY;
    ReportStatus(self_dispatch());
    return;
  }
  for (ULONG k = 0; k < bins; ++k) {
    *table.at<double>({0, static_cast<LONG>(k)}) = r.edges[k];
    *table.at<double>({1, static_cast<LONG>(k)}) = r.counts[k];
  }
  m_histogram_array = fm::Variant(std::move(table));
  m_data_array = std::move(data);
  // An overflow status still comes with a histogram, so the run takes this report, which fires
  // RunBlock and StatusReady for non-zero codes too.
  report_histogram();
}

// The Histogram's own report: RunBlock whatever the status, StatusReady, ErrorOut, then ErrorOccurred and the
// error service for a non-zero status. A CancelBlock set in RunBlock ends it as the base's report does.
void CFMHistogramCtrl::report_histogram() {
  // Done first, because ErrorOut, ErrorOccurred and the error service all use the text.
  ResolveStatusText();
  // Cleared just before the event, so a CancelBlock put from an earlier run has no effect and only
  // a RunBlock handler can cancel this one.
  m_cancel_block = FALSE;
  FireBlockEvent(Event::RunBlock);
  if (m_cancel_block) {
    // The results were already stored by ExecuteBlock, so a cancel silences the remaining events
    // but does not undo the histogram.
    for (LONG group : profile().cancel_groups) FireBlockEvent(Event::ValidateGroup, group);
    return;
  }
  FireBlockEvent(Event::StatusReady);
  FireBlockEvent(Event::ErrorOut, self_dispatch(), m_status_code, m_status_text);
  if (m_status_code != 0) {
    FireBlockEvent(Event::ErrorOccurred, m_status_code, m_status_text);
    ReportToErrorService();
  }
  // Fired last, after a failure too, so a listener on ControlOut finds the status already
  // announced.
  FireBlockEvent(Event::ControlOut);
}

// The order of the calls is the stream's layout, so a new property has to keep the existing ones
// in place. Settings are stored; input values, collected data and results are not.
void CFMHistogramCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  fm::ctl::PX_Double(px, "BinIncrement", m_settings.binIncrement, 0.0);
  fm::ctl::PX_Long(px, "NumberOfBins", m_settings.numberOfBins, 1);
  fm::ctl::PX_Double(px, "BinMinValue", m_settings.binMinValue, 0.0);
  fm::ctl::PX_Double(px, "BinMaxValue", m_settings.binMaxValue, 0.0);
  fm::ctl::PX_Short(px, "Range", m_settings.range, 0);
  fm::ctl::PX_Short(px, "Normalize", m_settings.normalize, 0);
  fm::ctl::PX_Double(px, "Scale", m_settings.scale, 1.0);
  fm::ctl::PX_Short(px, "Outlying", m_settings.outlying, 0);
  // PX_Bool works on BOOL while the members are bool. The locals carry the present values into a
  // save and bring the loaded ones back below.
  BOOL trigger = m_trigger_error, accumulate = m_accumulate;
  fm::ctl::PX_Bool(px, "TriggerError", trigger, TRUE);
  fm::ctl::PX_Bool(px, "Accumulate", accumulate, FALSE);
  m_trigger_error = trigger != FALSE;
  m_accumulate = accumulate != FALSE;
}

// A reset block starts empty: no input, no results and no collected data.
void CFMHistogramCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_trigger_error = false;
  m_accumulate = false;
  m_input_values.clear();
  m_histogram_array.clear();
  m_data_array.clear();
  // m_data is separate from m_input_values and has to be emptied as well, or a later accumulating
  // put would add to the old numbers.
  m_data.clear();
}

}  // namespace fmmath
