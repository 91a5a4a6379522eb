// The array blocks and the gathering blocks.
#include "math/blocks/ArrayCtrls.h"

#include <algorithm>

#include "math/blocks/ArrayValues.h"
#include "math/blocks/BlockValues.h"
#include "math/blocks/FmMathClasses.h"
#include "platform/com/Convert.h"

namespace fmmath {

namespace {

// The template parameter gives each block class its own static table, built on the first call and
// returned by reference afterwards. The name is read on that first call alone, so one class must
// not be asked for under two names.
template <class C>
const fm::EventTable& events_of(std::string_view name) {
  static const fm::EventTable table = fmmath_classes().event_table(name, protocol_events());
  return table;
}

// Works like events_of: one static per class C, looked up by name on the first call. Without the
// type parameter the blocks would share a single static and get the class of whichever block asked
// first.
template <class C>
const fm::ctl::ControlClass& class_of(std::string_view name) {
  static const fm::ctl::ControlClass c = fmmath_classes().control_class(name);
  return c;
}

// Scans the pairs in order and returns the group of the first matching dispid. 0 means no match,
// which is why the GroupOfDispid methods test the result and fall back to the base class, and why
// 0 can't serve as a group number in these lists.
LONG group_of(DISPID dispid, std::initializer_list<std::pair<DISPID, LONG>> groups) {
  for (const auto& [d, g] : groups)
    if (d == dispid) return g;
  return 0;
}

// The array a value holds and its element type, when it has at least one dimension.
struct ArrayIn {
  // Borrowed from the value passed to array_in: the value keeps ownership, so this pointer must
  // not be used once that value has been cleared or replaced. Null means there is no usable array.
  SAFEARRAY* psa = nullptr;
  VARTYPE vt = VT_EMPTY;
  UINT dims = 0;
};
// Callers test psa first. For a value without an array, dims stays 0 and vt stays VT_EMPTY; for an
// array without dimensions psa is reset to null, but vt still carries the element type.
ArrayIn array_in(const VARIANT& value) {
  ArrayIn a;
  a.psa = array_of(value);
  if (!a.psa) return a;
  a.dims = SafeArrayGetDim(a.psa);
  a.vt = element_type_of(value);
  if (a.dims == 0) a.psa = nullptr;
  return a;
}

// A one-dimensional copy of row (or, for a one-dimensional input, of the whole) range lower..upper of in,
// indexed from out_lower.
HRESULT copy_range(const ArrayIn& in, LONG row, LONG lower, LONG upper, LONG out_lower, fm::Variant& out) {
  // Both ends are included, hence the + 1: a range 2..4 gives three elements. With upper equal to
  // lower - 1 the count is 0, the loop doesn't run and the result is an empty vector. The callers
  // have to check the range against the bounds of the input first.
  fm::SafeArray result = fm::SafeArray::create_vector(in.vt, static_cast<ULONG>(upper - lower + 1), out_lower);
  if (!result) return E_OUTOFMEMORY;
  for (LONG i = lower; i <= upper; ++i) {
    // A two-dimensional input is addressed as (row, i). For a one-dimensional input the first
    // entry is i itself and the second is not used.
    const LONG from[2] = {in.dims == 1 ? i : row, i};
    // Shifts the index from the input's range to the output's. With lower 2 and out_lower 0,
    // element 2 goes to 0 and element 4 goes to 2.
    const LONG to = out_lower + (i - lower);
    if (HRESULT hr = copy_element(in.psa, in.dims == 1 ? &from[0] : from, result.get(), &to); FAILED(hr)) return hr;
  }
  // The output is assigned after the whole range has been copied, so an error on the way leaves
  // out as the caller passed it.
  out = fm::Variant(std::move(result));
  return S_OK;
}

}  // namespace

// =================================================================================================================
// FMGetElement
// =================================================================================================================

const fm::DispatchTable& CFMGetElementCtrl::dispatch_table() {
  using M = fm::Members<CFMGetElementCtrl>;
  using C = CFMGetElementCtrl;
  // Built on the first call and kept for the life of the program. The block's own members are
  // joined with the protocol members, instantiated for this class, so that both are reached
  // through one table.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMGetElement", fm::join({{
                                    M::prop<&C::get_Array, &C::put_Array, VT_VARIANT>("Array", DISPID_Array),
                                    M::prop<&C::get_ArrayIndex, &C::put_ArrayIndex, VT_I4>("ArrayIndex",
                                                                                           DISPID_ArrayIndex),
                                    M::prop<&C::get_Element, &C::put_Element, VT_VARIANT>("Element", DISPID_Element),
                                    M::prop<&C::get_ArrayNumber, &C::put_ArrayNumber, VT_I4>("ArrayNumber",
                                                                                             DISPID_ArrayNumber),
                                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                                },
                                protocol_members<C>()}));
  return table;
}
const fm::EventTable& CFMGetElementCtrl::event_table() { return events_of<CFMGetElementCtrl>("FMGetElement"); }
const fm::ctl::ControlClass& CFMGetElementCtrl::control_class() { return class_of<CFMGetElementCtrl>("FMGetElement"); }

// Array is what the block works on and goes through PutInput with its dispid. Element is the
// result that run() overwrites, and its put goes through PutValue, without a dispid.
HRESULT CFMGetElementCtrl::put_Array(const VARIANT& v) { return PutInput(m_array, v, DISPID_Array); }

HRESULT CFMGetElementCtrl::put_Element(const VARIANT& v) { return PutValue(m_element, v); }

// The block's own inputs take the groups from 2 upwards; a dispid that isn't listed, such as that
// of the result Element, is left to the base class.
LONG CFMGetElementCtrl::GroupOfDispid(DISPID dispid) {
  if (LONG g = group_of(dispid, {{DISPID_Array, 2}, {DISPID_ArrayIndex, 3}, {DISPID_ArrayNumber, 4}})) return g;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Arrays of more than two dimensions are refused: two indexes would read the wrong elements.
HRESULT CFMGetElementCtrl::run() {
  // Dimensions are counted from 1 in bounds_of. In a two-dimensional array ArrayNumber selects
  // along dimension 1 and ArrayIndex along dimension 2; in a one-dimensional array ArrayIndex runs
  // along dimension 1 and ArrayNumber is ignored.
  const ArrayIn a = array_in(m_array);
  if (!a.psa || a.dims > 2) return TYPE_E_TYPEMISMATCH;
  if (a.dims == 2 && !bounds_of(a.psa, 1).contains(m_array_number)) return TYPE_E_OUTOFBOUNDS;
  if (!bounds_of(a.psa, a.dims).contains(m_array_index)) return TYPE_E_OUTOFBOUNDS;
  // Cleared after the bounds checks, so an index out of range leaves the previous Element in
  // place.
  m_element.clear();
  // With ArrayNumber 1 and ArrayIndex 4, a two-dimensional array is read at (1, 4). A
  // one-dimensional array is read at 4, and the second entry is not used.
  const LONG indexes[2] = {a.dims == 1 ? m_array_index : m_array_number, m_array_index};
  return read_element(a.psa, a.vt, indexes, m_element);
}

void CFMGetElementCtrl::ExecuteBlock() {
  run_reporting([this] { return run(); });
}

// Of the block's own properties the two indexes are exchanged, each with default 0. The array and
// the element read from it are run-time values and are not stored here.
void CFMGetElementCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "ArrayIndex", m_array_index, 0);
  fm::ctl::PX_Long(px, "ArrayNumber", m_array_number, 0);
}

// Drops the array and the last result after the base class has reset its own state. The indexes
// are not touched in this method.
void CFMGetElementCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_array.clear();
  m_element.clear();
}

// =================================================================================================================
// FMSetElement
// =================================================================================================================

const fm::DispatchTable& CFMSetElementCtrl::dispatch_table() {
  using M = fm::Members<CFMSetElementCtrl>;
  using C = CFMSetElementCtrl;
  // ClearArray is registered with a put and no get, so it acts as a command: writing to it empties
  // the array, and there is no value to read back.
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMSetElement",
      fm::join({{
                    M::prop<&C::get_ArrayIndex, &C::put_ArrayIndex, VT_I4>("ArrayIndex", DISPID_ArrayIndex),
                    M::prop<&C::get_Element, &C::put_Element, VT_VARIANT>("Element", DISPID_Element),
                    M::prop<&C::get_Array, &C::put_Array, VT_VARIANT>("Array", DISPID_Array),
                    M::prop<&C::get_GrowArray, &C::put_GrowArray, VT_BOOL>("GrowArray", DISPID_GrowArray),
                    M::put<&C::put_ClearArray, VT_VARIANT>("ClearArray", DISPID_ClearArray),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}
const fm::EventTable& CFMSetElementCtrl::event_table() { return events_of<CFMSetElementCtrl>("FMSetElement"); }
const fm::ctl::ControlClass& CFMSetElementCtrl::control_class() { return class_of<CFMSetElementCtrl>("FMSetElement"); }

// Element and Array are both inputs here, unlike in FMGetElement: run() writes Element into Array,
// and Array is also where the result is read.
HRESULT CFMSetElementCtrl::put_Element(const VARIANT& v) { return PutInput(m_element, v, DISPID_Element); }

HRESULT CFMSetElementCtrl::put_Array(const VARIANT& v) { return PutInput(m_array, v, DISPID_Array); }

// The value put is ignored; the put itself is the request. The status is cleared before it is
// reported, so listeners don't get the error of an earlier run together with the emptied array.
HRESULT CFMSetElementCtrl::put_ClearArray(const VARIANT&) {
  m_array.clear();
  ClearStatus();
  ReportStatus(self_dispatch());
  return S_OK;
}

LONG CFMSetElementCtrl::GroupOfDispid(DISPID dispid) {
  if (LONG g = group_of(dispid, {{DISPID_ArrayIndex, 2}, {DISPID_Element, 3}, {DISPID_Array, 4}, {DISPID_GrowArray, 5}}))
    return g;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Writes Element at ArrayIndex in three stages: make an array if there is none, widen it if the
// index lies outside, then store. The stages share the local description a, which has to be read
// again whenever m_array is replaced.
HRESULT CFMSetElementCtrl::run() {
  // An Element that was not set has no type to create an array from and no value to store.
  if (m_element.vt == VT_EMPTY) return TYPE_E_TYPEMISMATCH;
  ArrayIn a = array_in(m_array);
  if (!a.psa) {
    if (!storable_element(m_element.vt)) return TYPE_E_TYPEMISMATCH;
    // A new array starts at 0 and reaches up to ArrayIndex: index 3 gives the four elements 0..3.
    // This happens whatever GrowArray says. A negative index gives a count of 0, so the array
    // starts empty and the bounds check below decides whether it may grow downwards.
    const LONG count = std::max<LONG>(m_array_index + 1, 0);
    fm::SafeArray fresh = fm::SafeArray::create_vector(m_element.vt, static_cast<ULONG>(count), 0);
    if (!fresh) return E_OUTOFMEMORY;
    m_array = fm::Variant(std::move(fresh));
    // The description was taken while there was no array, so it is read again before its type and
    // bounds are used.
    a = array_in(m_array);
  }
  // Only one dimension is written.
  if (a.dims != 1 || !storable_element(a.vt)) return TYPE_E_TYPEMISMATCH;
  // The array's type wins over the element's. The conversion is done in m_element itself, so after
  // it the Element property holds the converted value, even if the index is refused further down.
  if (a.vt != m_element.vt && FAILED(m_element.change_type(a.vt))) return TYPE_E_TYPEMISMATCH;
  const DimBounds b = bounds_of(a.psa, 1);
  if (!b.contains(m_array_index)) {
    if (!m_grow) return TYPE_E_OUTOFBOUNDS;
    // Grown either way, every stored element keeps its index.
    const LONG lower = std::min(b.lower, m_array_index);
    // For an array 0..2, index 5 gives the range 0..5 and index -2 gives -2..2. For an empty array
    // starting at 0, upper() is -1, so index -2 gives -2..-1.
    const LONG upper = std::max(b.upper(), m_array_index);
    fm::SafeArray grown = fm::SafeArray::create_vector(a.vt, static_cast<ULONG>(upper - lower + 1), lower);
    if (!grown) return E_OUTOFMEMORY;
    // The same index is used for source and target, because the new range contains the old one.
    // m_array is replaced after this loop, so a failed copy leaves the old array intact.
    for (LONG i = b.lower; i <= b.upper(); ++i)
      if (HRESULT hr = copy_element(a.psa, &i, grown.get(), &i); FAILED(hr)) return hr;
    m_array = fm::Variant(std::move(grown));
    // Still describes the array that was just replaced; writing through the old pointer would miss
    // the new array.
    a = array_in(m_array);
  }
  return write_element(a.psa, a.vt, &m_array_index, m_element);
}

void CFMSetElementCtrl::ExecuteBlock() {
  run_reporting([this] { return run(); });
}

// GrowArray defaults to on, so a stored block without that key widens its array instead of
// refusing an index outside it.
void CFMSetElementCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "ArrayIndex", m_array_index, 0);
  fm::ctl::PX_Bool(px, "GrowArray", m_grow, TRUE);
}

void CFMSetElementCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_element.clear();
  m_array.clear();
}

// =================================================================================================================
// FMSubArray
// =================================================================================================================

const fm::DispatchTable& CFMSubArrayCtrl::dispatch_table() {
  using M = fm::Members<CFMSubArrayCtrl>;
  using C = CFMSubArrayCtrl;
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMSubArray",
      fm::join({{
                    M::prop<&C::get_InputArray, &C::put_InputArray, VT_VARIANT>("InputArray", DISPID_InputArray),
                    M::prop<&C::get_StartIndex, &C::put_StartIndex, VT_I4>("StartIndex", DISPID_StartIndex),
                    M::prop<&C::get_EndIndex, &C::put_EndIndex, VT_I4>("EndIndex", DISPID_EndIndex),
                    M::prop<&C::get_ArrayNumber, &C::put_ArrayNumber, VT_I4>("ArrayNumber", DISPID_ArrayNumber),
                    M::prop<&C::get_OutputArray, &C::put_OutputArray, VT_VARIANT>("OutputArray", DISPID_OutputArray),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}
const fm::EventTable& CFMSubArrayCtrl::event_table() { return events_of<CFMSubArrayCtrl>("FMSubArray"); }
const fm::ctl::ControlClass& CFMSubArrayCtrl::control_class() { return class_of<CFMSubArrayCtrl>("FMSubArray"); }

HRESULT CFMSubArrayCtrl::put_InputArray(const VARIANT& v) { return PutInput(m_input, v, DISPID_InputArray); }

HRESULT CFMSubArrayCtrl::put_OutputArray(const VARIANT& v) { return PutValue(m_output, v); }

// The input and the three numbers that select the cut each have their own group; OutputArray is a
// result and falls through to the base class.
LONG CFMSubArrayCtrl::GroupOfDispid(DISPID dispid) {
  if (LONG g = group_of(dispid, {{DISPID_InputArray, 2}, {DISPID_StartIndex, 3}, {DISPID_EndIndex, 4},
                                 {DISPID_ArrayNumber, 5}}))
    return g;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Cuts StartIndex..EndIndex, both included, out of a one-dimensional array or out of row
// ArrayNumber of a two-dimensional one. The output is indexed from 0 whatever the input's lower
// bound is.
HRESULT CFMSubArrayCtrl::run() {
  const ArrayIn a = array_in(m_input);
  if (!a.psa || a.dims > 2) return TYPE_E_TYPEMISMATCH;
  // On a one-dimensional array the array number 0 and 1 both pass.
  if (m_array_number < 0) return E_INVALID_DATA;
  if (a.dims == 1 && m_array_number > 1) return E_INVALID_DATA;
  if (a.dims == 2 && !bounds_of(a.psa, 1).contains(m_array_number)) return E_INVALID_DATA;
  // Checked on the range as requested, before it is clamped: equal indexes are refused here, yet a
  // range may still shrink to one element below.
  if (m_start >= m_end) return E_INVALID_DATA;
  const DimBounds b = bounds_of(a.psa, a.dims);
  // Clamps the range to the array. For bounds 0..4, a request 2..9 becomes 2..4 and the output has
  // indexes 0..2; 4..9 becomes the single element 4; 7..9 becomes 7..4 and is refused. The clamped
  // values are written back to the members behind StartIndex and EndIndex, so a later run starts
  // from them.
  m_start = std::max(m_start, b.lower);
  m_end = std::min(m_end, b.upper());
  // A range wholly beyond one end of the array leaves nothing to cut.
  if (m_start > m_end) return E_INVALID_DATA;
  fm::Variant out;
  if (HRESULT hr = copy_range(a, m_array_number, m_start, m_end, 0, out); FAILED(hr)) return hr;
  // Assigned last, so a refused or failed run leaves the previous output in place.
  m_output = std::move(out);
  return S_OK;
}

void CFMSubArrayCtrl::ExecuteBlock() {
  run_reporting([this] { return run(); });
}

// The defaults 0 and 1 satisfy the rule that StartIndex lies below EndIndex, so a block loaded
// without stored indexes asks for the first two elements of an array that starts at 0.
void CFMSubArrayCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "ArrayNumber", m_array_number, 0);
  fm::ctl::PX_Long(px, "StartIndex", m_start, 0);
  fm::ctl::PX_Long(px, "EndIndex", m_end, 1);
}

void CFMSubArrayCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_input.clear();
  m_output.clear();
}

// =================================================================================================================
// FMUnpack
// =================================================================================================================

const fm::DispatchTable& CFMUnpackCtrl::dispatch_table() {
  using M = fm::Members<CFMUnpackCtrl>;
  using C = CFMUnpackCtrl;
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMUnpack",
      fm::join({{
                    M::prop<&C::get_InputArray, &C::put_InputArray, VT_VARIANT>("InputArray", DISPID_InputArray),
                    M::prop<&C::get_ArrayNumber, &C::put_ArrayNumber, VT_I4>("ArrayNumber", DISPID_ArrayNumber),
                    M::prop<&C::get_OutputArray, &C::put_OutputArray, VT_VARIANT>("OutputArray", DISPID_OutputArray),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}
const fm::EventTable& CFMUnpackCtrl::event_table() { return events_of<CFMUnpackCtrl>("FMUnpack"); }
const fm::ctl::ControlClass& CFMUnpackCtrl::control_class() { return class_of<CFMUnpackCtrl>("FMUnpack"); }

HRESULT CFMUnpackCtrl::put_InputArray(const VARIANT& v) { return PutInput(m_input, v, DISPID_InputArray); }

HRESULT CFMUnpackCtrl::put_OutputArray(const VARIANT& v) { return PutValue(m_output, v); }

LONG CFMUnpackCtrl::GroupOfDispid(DISPID dispid) {
  if (LONG g = group_of(dispid, {{DISPID_InputArray, 2}, {DISPID_ArrayNumber, 3}})) return g;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Takes one whole row out of a two-dimensional array; other dimension counts are refused.
// ArrayNumber is an index within the bounds of dimension 1, not a count from its start.
HRESULT CFMUnpackCtrl::run() {
  const ArrayIn a = array_in(m_input);
  if (!a.psa || a.dims != 2) return TYPE_E_TYPEMISMATCH;
  if (!bounds_of(a.psa, 1).contains(m_array_number)) return E_INVALID_DATA;
  const DimBounds row = bounds_of(a.psa, 2);
  fm::Variant out;
  // Passing row.lower as the output's lower bound keeps the elements at their own indexes: a row
  // 1..3 comes out as 1..3, whereas FMSubArray renumbers from 0.
  if (HRESULT hr = copy_range(a, m_array_number, row.lower, row.upper(), row.lower, out); FAILED(hr)) return hr;
  m_output = std::move(out);
  return S_OK;
}

void CFMUnpackCtrl::ExecuteBlock() {
  run_reporting([this] { return run(); });
}

void CFMUnpackCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "ArrayNumber", m_array_number, 0);
}

void CFMUnpackCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_input.clear();
  m_output.clear();
}

// =================================================================================================================
// FMConcatArray
// =================================================================================================================

const fm::DispatchTable& CFMConcatArrayCtrl::dispatch_table() {
  using M = fm::Members<CFMConcatArrayCtrl>;
  using C = CFMConcatArrayCtrl;
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMConcatArray",
      fm::join({{
                    M::prop<&C::get_InputArray1, &C::put_InputArray1, VT_VARIANT>("InputArray1", DISPID_InputArray1),
                    M::prop<&C::get_InputArray2, &C::put_InputArray2, VT_VARIANT>("InputArray2", DISPID_InputArray2),
                    M::prop<&C::get_OutputArray, &C::put_OutputArray, VT_VARIANT>("OutputArray", DISPID_OutputArray),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}
const fm::EventTable& CFMConcatArrayCtrl::event_table() { return events_of<CFMConcatArrayCtrl>("FMConcatArray"); }
const fm::ctl::ControlClass& CFMConcatArrayCtrl::control_class() {
  return class_of<CFMConcatArrayCtrl>("FMConcatArray");
}

// The two inputs have separate dispids and therefore separate groups, so each can arrive on its
// own.
HRESULT CFMConcatArrayCtrl::put_InputArray1(const VARIANT& v) { return PutInput(m_input1, v, DISPID_InputArray1); }

HRESULT CFMConcatArrayCtrl::put_InputArray2(const VARIANT& v) { return PutInput(m_input2, v, DISPID_InputArray2); }

HRESULT CFMConcatArrayCtrl::put_OutputArray(const VARIANT& v) { return PutValue(m_output, v); }

LONG CFMConcatArrayCtrl::GroupOfDispid(DISPID dispid) {
  if (LONG g = group_of(dispid, {{DISPID_InputArray1, 2}, {DISPID_InputArray2, 3}})) return g;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// Picks the element type of the joined array, with VT_EMPTY meaning the pair can't be joined. The
// outcome depends on the order for types of the same rank: VT_I2 followed by VT_UI2 gives VT_I2,
// the reverse gives VT_UI2. Otherwise the wider type wins from either side: VT_I2 with VT_R4 gives
// VT_R4 both ways.
VARTYPE CFMConcatArrayCtrl::result_type(VARTYPE t1, VARTYPE t2) {
  if (t1 == t2) return t1;
  auto in = [](VARTYPE t, std::initializer_list<VARTYPE> set) { return std::find(set.begin(), set.end(), t) != set.end(); };
  // Strings, booleans and dates join with their own type alone. Here they are stopped as the first
  // type; as the second type they reach the default case.
  if (in(t1, {VT_BSTR, VT_BOOL, VT_DATE})) return VT_EMPTY;
  switch (t2) {
    case VT_R8:
      return t2;
    // The one-byte integers give way to the first array's type. The case where both are the same
    // has already returned above.
    case VT_I1: case VT_UI1:
      return t1;
    case VT_I2: case VT_UI2: case VT_INT: case VT_UINT:
      if (in(t1, {VT_I2, VT_I4, VT_R4, VT_R8, VT_UI2, VT_UI4, VT_INT, VT_UINT})) return t1;
      if (in(t1, {VT_I1, VT_UI1})) return t2;
      return VT_EMPTY;
    case VT_I4: case VT_UI4:
      if (in(t1, {VT_I4, VT_R4, VT_R8, VT_UI4})) return t1;
      if (in(t1, {VT_I2, VT_I1, VT_UI1, VT_UI2, VT_INT, VT_UINT})) return t2;
      return VT_EMPTY;
    case VT_R4:
      if (in(t1, {VT_R4, VT_R8})) return t1;
      if (in(t1, {VT_I2, VT_I4, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_INT, VT_UINT})) return t2;
      return VT_EMPTY;
    default:
      return VT_EMPTY;
  }
}

// An element that does not convert to the result type is refused rather than stored with its bits copied.
HRESULT CFMConcatArrayCtrl::run() {
  const ArrayIn a1 = array_in(m_input1);
  const ArrayIn a2 = array_in(m_input2);
  if (!a1.psa || !a2.psa || a1.dims != 1 || a2.dims != 1) return TYPE_E_TYPEMISMATCH;
  const VARTYPE vt = result_type(a1.vt, a2.vt);
  if (vt == VT_EMPTY) return TYPE_E_TYPEMISMATCH;
  // The lower bounds of the inputs may differ from each other and from 0; they serve for reading,
  // while the result is numbered from 0.
  const DimBounds b1 = bounds_of(a1.psa, 1);
  const DimBounds b2 = bounds_of(a2.psa, 1);
  fm::SafeArray result = fm::SafeArray::create_vector(vt, static_cast<ULONG>(b1.count + b2.count), 0);
  if (!result) return E_OUTOFMEMORY;
  // Runs on across both inputs. With a first array 1..2 and a second 0..2 the result is 0..4, and
  // the second array's element 0 lands at index 2.
  LONG to = 0;
  for (const auto& [a, b] : {std::pair{a1, b1}, std::pair{a2, b2}}) {
    for (LONG i = b.lower; i <= b.upper(); ++i, ++to) {
      // An input that already has the result type is copied element by element; the other input
      // goes through a Variant to be converted. With different types at most one of the two takes
      // the short way.
      if (a.vt == vt) {
        if (HRESULT hr = copy_element(a.psa, &i, result.get(), &to); FAILED(hr)) return hr;
        continue;
      }
      fm::Variant value;
      if (FAILED(read_element(a.psa, a.vt, &i, value)) || FAILED(value.change_type(vt))) return TYPE_E_TYPEMISMATCH;
      if (HRESULT hr = write_element(result.get(), vt, &to, value); FAILED(hr)) return hr;
    }
  }
  m_output = fm::Variant(std::move(result));
  return S_OK;
}

void CFMConcatArrayCtrl::ExecuteBlock() {
  run_reporting([this] { return run(); });
}

// None of the block's own properties is stored: both inputs and the output are arrays that exist
// at run time.
void CFMConcatArrayCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
}

void CFMConcatArrayCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_input1.clear();
  m_input2.clear();
  m_output.clear();
}

// =================================================================================================================
// The gathering blocks
// =================================================================================================================

template <class T>
HRESULT GatheringBlock<T>::put_gathered(fm::Variant& into, const VARIANT& v, DISPID dispid) {
  // A value that can't be copied stops here, before gather() sees it, so the array and the
  // position stay as they were.
  if (HRESULT hr = copy_value(into, v); FAILED(hr)) return hr;
  this->SetModifiedFlag();
  this->ReportPropertyChange(dispid);
  this->m_input_arrived = TRUE;
  // Has to come before gather(), which may set an error status. ExecuteBlock reports that status
  // without recomputing it, so clearing it later would lose the error.
  this->ClearStatus();
  gather();
  // The group is marked valid after gather(), so by then the new value is already in the array.
  // The put succeeds even when gather() has ignored the value.
  this->SetGroupValid(dispid, TRUE);
  return S_OK;
}

template <class T>
HRESULT GatheringBlock<T>::put_Array(const VARIANT& v) {
  // Replaces the gathered array as a whole. The position and the start stay as they are, so the
  // next value is gathered where the block had got to, now in the new array.
  if (HRESULT hr = copy_value(m_array, v); FAILED(hr)) return hr;
  this->SetModifiedFlag();
  return S_OK;
}

template <class T>
HRESULT GatheringBlock<T>::put_ClearArray(const VARIANT&) {
  m_array.clear();
  // Gathering begins again at the start position, not necessarily at 0.
  m_position = m_start;
  this->ClearStatus();
  this->ReportStatus(this->self_dispatch());
  return S_OK;
}

template <class T>
HRESULT GatheringBlock<T>::put_ClearOnOutput(VARIANT_BOOL v) {
  m_clear_on_output = v != 0;
  this->SetModifiedFlag();
  this->ReportPropertyChange(T::DISPID_ClearOnOutput);
  return S_OK;
}

template <class T>
LONG GatheringBlock<T>::GroupOfDispid(DISPID dispid) {
  // The input and position dispids come from the concrete block T, so both gathering blocks share
  // this mapping: the input is group 2 and the position group 3.
  if (LONG g = group_of(dispid, {{T::kInput, 2}, {T::kPosition, 3}})) return g;
  return CFMBaseMathCtrl::GroupOfDispid(dispid);
}

// =================================================================================================================
// FMCollector
// =================================================================================================================

const fm::DispatchTable& CFMCollectorCtrl::dispatch_table() {
  using M = fm::Members<CFMCollectorCtrl>;
  using C = CFMCollectorCtrl;
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMCollector",
      fm::join({{
                    M::prop<&C::get_New, &C::put_New, VT_VARIANT>("New", DISPID_New),
                    M::prop<&C::get_ArrayIndex, &C::put_ArrayIndex, VT_I4>("ArrayIndex", DISPID_ArrayIndex),
                    M::prop<&C::get_Array, &C::put_Array, VT_VARIANT>("Array", DISPID_Array),
                    M::put<&C::put_ClearArray, VT_VARIANT>("ClearArray", DISPID_ClearArray),
                    M::prop<&C::get_ClearOnOutput, &C::put_ClearOnOutput, VT_BOOL>("ClearOnOutput",
                                                                                  DISPID_ClearOnOutput),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}
const fm::EventTable& CFMCollectorCtrl::event_table() { return events_of<CFMCollectorCtrl>("FMCollector"); }
const fm::ctl::ControlClass& CFMCollectorCtrl::control_class() { return class_of<CFMCollectorCtrl>("FMCollector"); }

// Appends New at ArrayIndex; a value that doesn't convert to the array's type, or can't be stored, is ignored.
void CFMCollectorCtrl::gather() {
  // Carries out the clear that ExecuteBlock put off, so the output stays readable until the next
  // value arrives. If ArrayIndex was moved away from the start in between, the old array is kept
  // and the clear stays pending.
  if (m_clear_pending && m_position == m_start && array_of(m_array)) {
    m_array.clear();
    m_clear_pending = false;
  }
  if (SAFEARRAY* psa = array_of(m_array)) {
    const VARTYPE vt = element_type_of(m_array);
    // The array's type was fixed by its first value; later values are converted to it in m_new
    // itself, so New then reads back in the converted type.
    if (!storable_element(vt) || (m_new.vt != vt && FAILED(m_new.change_type(vt)))) return;
    if (m_position < m_start) return;
    // Sizes the array to end exactly at the position. With start 0 and position 3 it becomes 0..3;
    // setting ArrayIndex back to 1 before the next value shrinks it to 0..1 and drops the elements
    // behind.
    const SAFEARRAYBOUND bound{static_cast<ULONG>(m_position - m_start + 1), m_start};
    m_status_code = SafeArrayRedim(psa, &bound);
    if (FAILED(m_status_code)) {
      ReportStatus(self_dispatch());
      return;
    }
  } else {
    if (!storable_element(m_new.vt)) return;
    // Turns the -1 that a missing ArrayIndex key loads into the first index, 0.
    if (m_position < 0) m_position = 0;
    // The first value fixes the lower bound: gathered at position 5, it creates the array 5..5,
    // and later positions below 5 are ignored. ExecuteBlock and ClearArray return to this start.
    m_start = m_position;
    fm::SafeArray fresh = fm::SafeArray::create_vector(m_new.vt, 1, m_position);
    if (!fresh) {
      m_status_code = E_OUTOFMEMORY;
      ReportStatus(self_dispatch());
      return;
    }
    m_array = fm::Variant(std::move(fresh));
  }
  // The position moves on only after a successful write, so a value that couldn't be stored
  // doesn't leave a gap and the next one takes its place.
  if (SUCCEEDED(write_element(array_of(m_array), element_type_of(m_array), &m_position, m_new))) ++m_position;
}

// Hands on what was gathered; the status is the one the last put left.
void CFMCollectorCtrl::ExecuteBlock() {
  // Array can be put with a value that isn't an array; such a value is emptied before the output
  // is announced.
  if (!array_of(m_array)) m_array.clear();
  if (m_clear_on_output) {
    // Marks the array for clearing and rewinds the position, but leaves the elements in place,
    // because readers fetch Array after the status report below.
    m_clear_pending = true;
    m_position = m_start;
  }
  ReportStatus(self_dispatch());
}

void CFMCollectorCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  // New is stored as a double whatever its type. When saving, a value without a numeric form is
  // written as 0.0; when loading, m_new becomes a double, and nothing is gathered from it.
  double value = 0.0;
  if (!px.is_loading()) value = m_new.to_r8().value_or(0.0);
  fm::ctl::PX_Double(px, "New", value, 0.0);
  if (px.is_loading()) m_new = fm::Variant(value);
  fm::ctl::PX_Long(px, "ArrayIndex", m_position, -1);
  fm::ctl::PX_Bool(px, "ClearOnOutput", m_clear_on_output, TRUE);
}

// A missing key loads ArrayIndex -1; a reset starts from 0.
void CFMCollectorCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  // Set after the base class call, so that the 0 replaces whatever position that call left behind.
  m_position = 0;
  m_array.clear();
  m_start = 0;
  m_clear_pending = false;
}

// =================================================================================================================
// FMPack
// =================================================================================================================

const fm::DispatchTable& CFMPackCtrl::dispatch_table() {
  using M = fm::Members<CFMPackCtrl>;
  using C = CFMPackCtrl;
  static const fm::DispatchTable table = fmmath_classes().dispatch_table(
      "FMPack",
      fm::join({{
                    M::prop<&C::get_InputArray, &C::put_InputArray, VT_VARIANT>("InputArray", DISPID_InputArray),
                    M::prop<&C::get_ArrayNumber, &C::put_ArrayNumber, VT_I4>("ArrayNumber", DISPID_ArrayNumber),
                    M::prop<&C::get_Array, &C::put_Array, VT_VARIANT>("Array", DISPID_Array),
                    M::put<&C::put_ClearArray, VT_VARIANT>("ClearArray", DISPID_ClearArray),
                    M::prop<&C::get_ClearOnOutput, &C::put_ClearOnOutput, VT_BOOL>("ClearOnOutput",
                                                                                  DISPID_ClearOnOutput),
                    M::method<&C::Operate, VT_VARIANT>("Operate", DISPID_Operate),
                },
                protocol_members<C>()}));
  return table;
}
const fm::EventTable& CFMPackCtrl::event_table() { return events_of<CFMPackCtrl>("FMPack"); }
const fm::ctl::ControlClass& CFMPackCtrl::control_class() { return class_of<CFMPackCtrl>("FMPack"); }

namespace {

// Whether a value of type from converts to type to at all (tried on a zero or empty value of from).
bool converts(VARTYPE from, VARTYPE to) {
  if (from == to) return true;
  // The test is made on a throwaway value, so neither the row nor the stored array changes. It
  // settles the pair of types; single elements may still fail to convert, and gather() skips
  // those.
  fm::Variant probe;
  if (from == VT_BSTR) probe = fm::Variant("");
  else if (from == VT_DECIMAL) { probe.vt = VT_DECIMAL; }
  else probe.vt = from;
  return SUCCEEDED(probe.change_type(to));
}

}  // namespace

// Writes the row at ArrayNumber, enlarging the array to hold it; empty rows, rows of more than one dimension,
// a negative ArrayNumber and rows whose type doesn't convert are ignored.
void CFMPackCtrl::gather() {
  // Looks through a value passed by reference, so the type tests below see the row itself.
  const VARIANT& row_value = deref(m_input);
  if (row_value.vt == VT_EMPTY || row_value.vt == VT_NULL) return;
  // Comes after the test for empty input, so putting an empty value doesn't wipe an output that
  // may still be read. The position is rewound here too, which lets ArrayNumber show the last
  // position until the next row arrives.
  if (m_clear_pending) {
    m_array.clear();
    m_position = m_start;
    m_clear_pending = false;
  }
  const ArrayIn row = array_in(row_value);
  if (m_position < 0 || row.dims > 1) return;
  if (array_of(row_value) && !row.psa) return;  // an array without dimensions
  const VARTYPE row_vt = row.psa ? row.vt : row_value.vt;
  // A single value counts as a row of one element at index 0.
  const DimBounds rb = row.psa ? bounds_of(row.psa, 1) : DimBounds{0, 1};
  if (rb.count <= 0 || !storable_element(row_vt)) return;

  if (!array_of(m_array)) {
    // Row indexes start at 0 and column indexes take the bounds of the row. With ArrayNumber 2 and
    // a row 1..3 the array gets rows 0..2 and columns 1..3; rows 0 and 1 exist but are not written
    // here.
    fm::SafeArray fresh = fm::SafeArray::create(
        row_vt, {{static_cast<ULONG>(m_position + 1), 0}, {static_cast<ULONG>(rb.count), rb.lower}});
    if (!fresh) {
      m_status_code = E_OUTOFMEMORY;
      ReportStatus(self_dispatch());
      return;
    }
    m_array = fm::Variant(std::move(fresh));
  }
  const ArrayIn a = array_in(m_array);
  // Also covers an array set through put_Array, which need not be two-dimensional or match the
  // row's type.
  if (!a.psa || a.dims != 2 || !converts(row_vt, a.vt)) return;
  const DimBounds rows = bounds_of(a.psa, 1);
  const DimBounds cols = bounds_of(a.psa, 2);
  // For rows 0..1 and columns 0..2, a row 0..3 at position 2 needs rows 0..2 and columns 0..3. A
  // full copy is made because SafeArrayRedim can change only the last dimension, while here the
  // number of rows may grow as well.
  if (m_position > rows.upper() || rb.lower < cols.lower || rb.upper() > cols.upper()) {
    // The enlarged array covers the old elements and the new row, each kept at its (row, index).
    const LONG row_count = std::max(m_position + 1, rows.upper() + 1);
    const LONG lower = std::min(rb.lower, cols.lower);
    const LONG upper = std::max(rb.upper(), cols.upper());
    fm::SafeArray bigger = fm::SafeArray::create(
        a.vt, {{static_cast<ULONG>(row_count), 0}, {static_cast<ULONG>(upper - lower + 1), lower}});
    if (!bigger) {
      m_status_code = E_OUTOFMEMORY;
      ReportStatus(self_dispatch());
      return;
    }
    for (LONG r = rows.lower; r <= rows.upper(); ++r)
      for (LONG j = cols.lower; j <= cols.upper(); ++j) {
        const LONG at[2] = {r, j};
        copy_element(a.psa, at, bigger.get(), at);
      }
    // Replaced after the copying is done, since the loop still reads from the old array.
    m_array = fm::Variant(std::move(bigger));
  }
  // Read again from m_array, because the enlarging above may have replaced the array that a
  // describes.
  SAFEARRAY* target = array_of(m_array);
  const VARTYPE vt = element_type_of(m_array);
  // Writes just the columns the row has; a shorter row leaves the other cells as they were. An
  // element that can't be read or converted is skipped in the same way, without giving up the rest
  // of the row.
  for (LONG j = rb.lower; j <= rb.upper(); ++j) {
    fm::Variant value;
    if (row.psa) {
      if (FAILED(read_element(row.psa, row_vt, &j, value))) continue;
    } else if (FAILED(value.copy_from(row_value))) {
      continue;
    }
    if (value.vt != vt && FAILED(value.change_type(vt))) continue;
    const LONG at[2] = {m_position, j};
    write_element(target, vt, at, value);
  }
  // Moves on even if single elements were skipped, so each accepted put takes up one row.
  ++m_position;
}

// ArrayNumber goes back to the start row at the next InputArray put, not here.
void CFMPackCtrl::ExecuteBlock() {
  if (!array_of(m_array)) m_array.clear();
  // The elements stay until the next usable put, so Array can still be read after the status
  // report.
  if (m_clear_on_output) m_clear_pending = true;
  ReportStatus(self_dispatch());
}

void CFMPackCtrl::DoPropExchange(fm::ctl::PropExchange& px) {
  fm::ctl::ExchangeVersion(px, 1, 1);
  CFMBaseMathCtrl::DoPropExchange(px);
  fm::ctl::PX_Long(px, "ArrayNumber", m_position, 0);
  fm::ctl::PX_Bool(px, "ClearOnOutput", m_clear_on_output, TRUE);
  // The loaded ArrayNumber becomes the row to which gathering returns after a clear. Saving must
  // not change it, since by then the position may have moved on.
  if (px.is_loading()) m_start = m_position;
}

void CFMPackCtrl::OnResetState() {
  CFMBaseMathCtrl::OnResetState();
  m_input.clear();
  m_array.clear();
  m_clear_pending = false;
}

}  // namespace fmmath
