// The conversions of the list controls' indexed puts.
#include "uicontrols/ListItems.h"

namespace fmui {

std::optional<std::string> list_text_of(const VARIANT& value) { return runtime_text(value); }

HRESULT item_data_of(const VARIANT& value, LONG* out) {
  Variant n;
  const HRESULT hr = VariantChangeType(&n, &value, 0, VT_I4);
  // *out is written only on success, so a refused value leaves the caller's number alone.
  if (FAILED(hr)) return hr;
  *out = n.lVal;
  return S_OK;
}

void write_stored_items(fm::forms::UserPropertyBag& bag, const fm::forms::ItemList& items, bool empty_text_default) {
  const Variant no_text("");
  for (SHORT i = 0; i < items.count(); ++i) {
    const std::string n = std::to_string(i) + ")";
    bag.WriteProperty("List(" + n, Variant(items.text(i)), empty_text_default ? &no_text : nullptr);
    // No default is passed, so a 0 is written too: left out, item 3's 0 would come back as 3 when
    // read_stored_items defaults to the position.
    bag.WriteProperty("ItemData(" + n, Variant(static_cast<std::int32_t>(items.data(i))));
  }
}

}  // namespace fmui
