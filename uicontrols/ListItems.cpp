// The conversions of the list controls' indexed puts.
#include "uicontrols/ListItems.h"

namespace fmui {

std::optional<std::string> list_text_of(const VARIANT& value) { return runtime_text(value); }

HRESULT item_data_of(const VARIANT& value, LONG* out) {
  Variant n;
  const HRESULT hr = VariantChangeType(&n, &value, 0, VT_I4);
  if (FAILED(hr)) return hr;
  *out = n.lVal;
  return S_OK;
}

}  // namespace fmui
