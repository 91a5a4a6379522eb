// What the plain combo box and list box share: their items and the members over them, and what the user does
// to the list. T gives select_item(i) (the selection moves to a checked index; Click when it moved) and
// list_cleared() (after Clear).
#pragma once

#include <optional>
#include <string>

#include "platform/forms/Intrinsics.h"
#include "platform/forms/ItemList.h"

namespace fm::forms {

constexpr DISPID kEventScroll = 5;

// The list members' DISPIDs.
enum ListDispid : DISPID {
  kListStyle = 1, kListIndex, kListCount, kListList, kListItemData, kListNewIndex, kListTopIndex, kListSorted = 12,
  kListAddItem = 20, kListRemoveItem, kListClear,
};

template <class T>
class ListControl : public Intrinsic<T> {
 public:
  // The height follows the font the box draws with: its own, else the container's.
  void OnLoaded() override { self().fit_height(); }
  void OnResetState() override {
    Intrinsic<T>::OnResetState();
    self().fit_height();
  }
  void OnSetClientSite() override { self().fit_height(); }
  void OnStockPropertyChanged(DISPID dispid) override {
    if (dispid == DISPID_FONT) self().fit_height();
  }
  void OnAmbientChanged(DISPID dispid) override {
    if (dispid == DISPID_AMBIENT_FONT && !this->GetFont()) self().fit_height();
    this->InvalidateControl();
  }
  // Focus coming and going (GotFocus, LostFocus).
  void focus_in() { this->FireEvent(kEventGotFocus); }
  void focus_out() { this->FireEvent(kEventLostFocus); }

  HRESULT get_ListIndex(SHORT* out) { *out = m_list.index(); return S_OK; }
  HRESULT put_ListIndex(SHORT value) {  // -1..ListCount-1, else 380; the same index raises nothing
    if (value < -1 || value >= m_list.count()) return invalid_value();
    self().select_item(value);
    return S_OK;
  }
  HRESULT get_ListCount(SHORT* out) { *out = m_list.count(); return S_OK; }
  HRESULT get_List(SHORT index, BSTR* out) {  // outside the list: 381
    if (!m_list.has(index)) return invalid_array_index();
    *out = alloc_bstr_utf8(m_list.text(index));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT put_List(SHORT index, BSTR value) {
    if (!m_list.has(index)) return invalid_array_index();
    m_list.set_text(index, bstr_to_utf8(value));
    changed();
    return S_OK;
  }
  HRESULT get_ItemData(SHORT index, LONG* out) {
    if (!m_list.has(index)) return invalid_array_index();
    *out = m_list.data(index);
    return S_OK;
  }
  HRESULT put_ItemData(SHORT index, LONG value) {
    if (!m_list.has(index)) return invalid_array_index();
    m_list.set_data(index, value);
    this->SetModifiedFlag();
    return S_OK;
  }
  HRESULT get_NewIndex(SHORT* out) { *out = m_list.new_index(); return S_OK; }
  HRESULT get_TopIndex(SHORT* out) { *out = m_list.top_index(); return S_OK; }
  HRESULT put_TopIndex(SHORT value) { return m_list.set_top(value); }
  HRESULT get_Sorted(VARIANT_BOOL* out) { *out = VARIANT_FALSE; return S_OK; }
  // Index (optional) 0..ListCount, else 5; a full list 6. No Click.
  HRESULT AddItem(BSTR item, const VARIANT& index) {
    std::optional<LONG> at;
    if (!(index.vt == VT_ERROR && index.scode == DISP_E_PARAMNOTFOUND)) {
      Variant i;
      if (FAILED(VariantChangeType(&i, &index, 0, VT_I4))) return raise(CTL_E_TYPEMISMATCH, "Type mismatch");
      at = i.lVal;
    }
    const HRESULT hr = m_list.add(bstr_to_utf8(item), at);
    if (SUCCEEDED(hr)) changed();
    return hr;
  }
  HRESULT RemoveItem(SHORT index) {  // outside the list: 5. No Click.
    const HRESULT hr = m_list.remove(index);
    if (SUCCEEDED(hr)) changed();
    return hr;
  }
  HRESULT Clear() {
    m_list.clear();
    self().list_cleared();
    changed();
    return S_OK;
  }
  HRESULT Refresh() {
    ++m_looks.refreshes;
    this->InvalidateControl();
    return S_OK;
  }

  // The user picks item i (Click when the selection moves); nothing while disabled.
  void choose(SHORT index) {
    if (this->input_allowed() && self().takes_input() && m_list.has(index)) self().select_item(index);
  }
  void dbl_click() {
    if (this->input_allowed()) this->FireEvent(DISPID_DBLCLICK);
  }
  void scroll_to(SHORT top) {  // the list scrolled: TopIndex, then Scroll
    if (this->input_allowed() && SUCCEEDED(m_list.set_top(top))) this->FireEvent(kEventScroll);
  }

  const ItemList& items() const { return m_list; }
  ControlLooks& looks() { return m_looks; }

  // Members of both tables: ListIndex, ListCount, List(i), ItemData(i), NewIndex, TopIndex, Sorted, AddItem,
  // RemoveItem, Clear, Refresh.
  static MemberList list_members() {
    using M = Members<T>;
    using L = ListControl;
    return {
        M::template prop<&L::get_ListIndex, &L::put_ListIndex, VT_I2>("ListIndex", kListIndex),
        M::template get<&L::get_ListCount, VT_I2>("ListCount", kListCount),
        M::template prop<&L::get_List, &L::put_List, VT_BSTR, VT_I2>("List", kListList),
        M::template prop<&L::get_ItemData, &L::put_ItemData, VT_I4, VT_I2>("ItemData", kListItemData),
        M::template get<&L::get_NewIndex, VT_I2>("NewIndex", kListNewIndex),
        M::template prop<&L::get_TopIndex, &L::put_TopIndex, VT_I2>("TopIndex", kListTopIndex),
        M::template get<&L::get_Sorted, VT_BOOL>("Sorted", kListSorted),
        M::template method<&L::AddItem, VT_EMPTY, VT_BSTR, VT_VARIANT>("AddItem", kListAddItem).optional_from(1),
        M::template method<&L::RemoveItem, VT_EMPTY, VT_I2>("RemoveItem", kListRemoveItem),
        M::template method<&L::Clear, VT_EMPTY>("Clear", kListClear),
        M::template method<&L::Refresh, VT_EMPTY>("Refresh", DISPID_REFRESH),
    };
  }

 protected:
  T& self() { return static_cast<T&>(*this); }
  void changed() {
    this->SetModifiedFlag();
    this->InvalidateControl();
  }
  // Up and Down move the selection; true when the key was one of them.
  bool move_by_key(SHORT key_code) {
    const SHORT i = m_list.index();
    if (key_code == kKeyDown) {
      if (i + 1 < m_list.count()) self().select_item(static_cast<SHORT>(i + 1));
      return true;
    }
    if (key_code == kKeyUp) {
      if (i > 0) self().select_item(static_cast<SHORT>(i - 1));
      return true;
    }
    return false;
  }
  // A typed character selects the next item that starts with it.
  void select_by_character(SHORT ascii) {
    if (ascii < 32) return;
    const SHORT found = m_list.find_prefix(text_of_key_ascii(ascii), m_list.index());
    if (found >= 0) self().select_item(found);
  }

  ItemList m_list;
  ControlLooks m_looks;
};

}  // namespace fm::forms
