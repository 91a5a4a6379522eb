/*
 * Takes an array only when the VARIANT's tag and the array's own element type both match, and
 * lends out the pointer without copying, so the VARIANT must outlive its use.
 */
#include "outside/ArrayArgument.h"

namespace fm::outside {

HRESULT array_argument(const VARIANT& value, VARTYPE element, SAFEARRAY** out) {
  *out = nullptr;
  SAFEARRAY* psa = nullptr;
  if (value.vt == (VT_BYREF | VT_ARRAY | element)) psa = value.pparray ? *value.pparray : nullptr;
  else if (value.vt == (VT_ARRAY | element)) psa = value.parray;
  else return DISP_E_TYPEMISMATCH;
  VARTYPE vt = VT_EMPTY;
  if (!psa || FAILED(SafeArrayGetVartype(psa, &vt)) || vt != element || !psa->pvData) return DISP_E_TYPEMISMATCH;
  *out = psa;
  return S_OK;
}

}  // namespace fm::outside
