// What the list controls share over one plain list (a list box, each box of a combo): the indexed gets and puts
// that ignore an index past the list, AddItem numbering a new item by its position, NumericData, and the list
// file read through the control's own members.
#pragma once

#include <optional>
#include <string>

#include "platform/forms/ItemList.h"
#include "uicontrols/ListFile.h"
#include "uicontrols/UIProtocol.h"

namespace fmui {

// An optional argument left out, as the dispatch layer passes one.
inline VARIANT missing_argument() {
  VARIANT v;
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

inline bool past_list(SHORT index, SHORT count) { return index >= count; }

// List(i) as a text VARIANT; past the list an empty one; a negative index is the box's to refuse.
template <class Box>
HRESULT list_text(Box& box, SHORT index, VARIANT* out) {
  VariantInit(out);
  if (past_list(index, box.items().count())) return S_OK;
  BSTR text = nullptr;
  const HRESULT hr = box.get_List(index, &text);
  if (FAILED(hr)) return hr;
  out->vt = VT_BSTR;
  out->bstrVal = text;
  return S_OK;
}
template <class Box>
HRESULT list_item_data(Box& box, SHORT index, VARIANT* out) {
  VariantInit(out);
  if (past_list(index, box.items().count())) return S_OK;
  LONG data = 0;
  const HRESULT hr = box.get_ItemData(index, &data);
  if (FAILED(hr)) return hr;
  *out = Variant(static_cast<std::int32_t>(data)).detach();
  return S_OK;
}

// The value of a List put as text, of an ItemData put as a 32-bit number (rounded half to even; overflow and
// type mismatch refused as the conversion refuses them).
std::optional<std::string> list_text_of(const VARIANT& value);
HRESULT item_data_of(const VARIANT& value, LONG* out);

// Only an Index of exactly the 16-bit type positions the item; the new item's number is where it went.
template <class Box>
HRESULT add_list_item(Box& box, BSTR item, const VARIANT& index) {
  if (index.vt == VT_I2) {
    const HRESULT hr = box.AddItem(item, index);
    if (FAILED(hr)) return hr;
    return box.put_ItemData(index.iVal, index.iVal);
  }
  const VARIANT missing = missing_argument();
  const HRESULT hr = box.AddItem(item, missing);
  if (FAILED(hr)) return hr;
  const SHORT last = static_cast<SHORT>(box.items().count() - 1);
  return box.put_ItemData(last, last);
}

// The selected item's number, 0 without a selection.
template <class Box>
LONG selected_number(Box& box) {
  const fm::forms::ItemList& items = box.items();
  return items.index() >= 0 && items.index() < items.count() ? items.data(items.index()) : 0;
}

// The stored items: "List(i)" and "ItemData(i)" for each; the combo leaves an empty text out.
void write_stored_items(fm::forms::UserPropertyBag& bag, const fm::forms::ItemList& items, bool empty_text_default);
// `count` stored items appended to the box, each number set when it is not 0 (a missing one reads as the
// position when `position_default`); an item that cannot be read is skipped, a full box ends the read.
template <class Box>
void read_stored_items(fm::forms::UserPropertyBag& bag, Box& box, SHORT count, bool position_default) {
  const Variant empty("");
  const VARIANT missing = missing_argument();
  for (SHORT i = 0; i < count; ++i) {
    const std::string n = std::to_string(i) + ")";
    Variant text, data;
    if (FAILED(bag.ReadProperty("List(" + n, &text, &empty)) || text.change_type(VT_BSTR) != S_OK) continue;
    if (FAILED(box.AddItem(text.bstrVal, missing))) break;
    const Variant position(static_cast<std::int32_t>(i));
    const SHORT at = static_cast<SHORT>(box.items().count() - 1);
    if (SUCCEEDED(bag.ReadProperty("ItemData(" + n, &data, position_default ? &position : nullptr)) &&
        data.change_type(VT_I4) == S_OK && data.lVal != 0)
      box.put_ItemData(at, data.lVal);
  }
}

// A list file read through the control's own Clear, AddItem, ItemData and ListIndex.
template <class T>
class OwnListTarget final : public ListTarget {
 public:
  explicit OwnListTarget(T& control) : m_c(control) {}
  void Clear() override {
    Variant r;
    m_c.Clear(&r);
  }
  bool AddItem(const std::string& text) override {
    Variant item(text), r;
    const VARIANT missing = missing_argument();
    return SUCCEEDED(m_c.AddItem(item.bstrVal, missing, &r));
  }
  bool SetItemData(SHORT index, double number) override { return SUCCEEDED(m_c.put_ItemData(index, Variant(number))); }
  SHORT ListCount() override {
    SHORT n = 0;
    m_c.get_ListCount(&n);
    return n;
  }
  void SetListIndex(SHORT index) override { m_c.put_ListIndex(index); }

 private:
  T& m_c;
};

}  // namespace fmui
