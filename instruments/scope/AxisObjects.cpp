// CAxis and CLinearScale: member tables, and the notice to the scope on every put.
#include "instruments/scope/AxisObjects.h"

#include "instruments/base/ViClasses.h"
#include "platform/com/TypeInfo.h"

namespace fmvi {
// Implements the objects a client reaches through a scope's axis: the axis hands out its one
// scale, and a put on the scale stores the value and reports the axis number to the owner. The
// owner is held as a plain pointer, so detach() must run before the owner goes away; from then on
// the property calls return E_UNEXPECTED.
HRESULT vi_type_info(const fm::DispatchTable& table, UINT index, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  *info = fm::dispatch_type_info(table, &vi_type_library()).detach();
  return *info ? S_OK : E_OUTOFMEMORY;
}

// ---- CLinearScale -------------------------------------------------------------------------------------------

const fm::DispatchTable& CLinearScale::dispatch_table() {
  using M = fm::Members<CLinearScale>;
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, {
      M::prop<&CLinearScale::get_MinValue, &CLinearScale::put_MinValue, VT_R4>("MinValue", kMinValue),
      M::prop<&CLinearScale::get_MaxValue, &CLinearScale::put_MaxValue, VT_R4>("MaxValue", kMaxValue),
  });
  return table;
}

HRESULT CLinearScale::get_MinValue(float* out) {
  if (!m_owner) return E_UNEXPECTED;
  *out = m_min;
  return S_OK;
}

// Accepts a minimum above or equal to the maximum and notifies even when the value is unchanged;
// y_to_row deals with reversed and empty ranges.
HRESULT CLinearScale::put_MinValue(float value) {
  if (!m_owner) return E_UNEXPECTED;
  m_min = value;
  // Stored first, so an owner that reads the range during the notice sees the new value.
  m_owner->scale_changed(m_axis);
  return S_OK;
}

HRESULT CLinearScale::get_MaxValue(float* out) {
  if (!m_owner) return E_UNEXPECTED;
  *out = m_max;
  return S_OK;
}

HRESULT CLinearScale::put_MaxValue(float value) {
  if (!m_owner) return E_UNEXPECTED;
  m_max = value;
  m_owner->scale_changed(m_axis);
  return S_OK;
}

// ---- CAxis --------------------------------------------------------------------------------------------------

const fm::DispatchTable& CAxis::dispatch_table() {
  using M = fm::Members<CAxis>;
  static const fm::DispatchTable table = vi_dispatch_table(kCoclass, {
      M::get<&CAxis::get_LinearScale, VT_DISPATCH>("LinearScale", kLinearScale),
  });
  return table;
}

CAxis::CAxis(ScaleOwner* owner, int axis) : m_scale(fm::make_object<CLinearScale>(owner, axis)) {}

// The caller receives its own reference and may keep the scale after releasing the axis.
HRESULT CAxis::get_LinearScale(IDispatch** out) {
  if (!m_attached) return E_UNEXPECTED;
  *out = m_scale.get();
  (*out)->AddRef();
  return S_OK;
}

void CAxis::detach() {
  m_attached = false;
  // A client may hold the scale by itself, so it has to be cut off from the owner as well.
  m_scale->detach();
}

}  // namespace fmvi
