// A whole SAFEARRAY passed to a dispatch member, by reference (VT_BYREF | VT_ARRAY | vt) or by value, which the
// member changes in place. A bare element reference (VT_BYREF | vt) or any other value is DISP_E_TYPEMISMATCH.
#pragma once

#include "platform/com/SafeArray.h"

namespace fm::outside {

HRESULT array_argument(const VARIANT& value, VARTYPE element, SAFEARRAY** out);

}  // namespace fm::outside
