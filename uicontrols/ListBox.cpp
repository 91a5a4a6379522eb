// ListBox: the tables, the selection as input, the indexed members, the list file and the stored settings.
#include "uicontrols/ListBox.h"

#include <cmath>
#include <string_view>

#include "uicontrols/FmUICtlsLibrary.h"
#include "uicontrols/ListDialog.h"
#include "uicontrols/ListItems.h"

namespace fmui {

namespace {
// No mask colour, caption or alignment on a list; FontSize is the class's own (single, and it resizes).
constexpr ButtonDispids kButton{0x68030001, 0, 0x68030003, 0x68030009, 0x6803000D, 0, 0x68030013, 0x68030014,
                                0x68030015, 0, 0x68030017, 0x68030018, 0x68030019, 0x6803001B, 0x6803001D,
                                0,          0x6803001E, 0x6803001F, 0, 0x60030032};
}  // namespace

const fm::DispatchTable& ListBox::dispatch_table() {
  using M = fm::Members<ListBox>;
  fm::MemberList forwarded = button_members(kButton);
  std::erase_if(forwarded, [](const fm::MemberDecl& d) { return d.dispid == 0; });
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      "ListBox",
      fm::join({{M::prop<&ListBox::get_TopIndex, &ListBox::put_TopIndex, VT_I2>("TopIndex", 0x68030002),
                 M::prop<&ListBox::get_text, &ListBox::put_text, VT_BSTR>("text", 0x68030004),
                 M::get<&ListBox::get_Style, VT_I2>("Style", 0x68030005),
                 M::get<&ListBox::get_Sorted, VT_BOOL>("Sorted", 0x68030006),
                 M::prop<&ListBox::get_Selected, &ListBox::put_Selected, VT_BOOL, VT_I2>("Selected", 0x68030007),
                 M::get<&ListBox::get_SelCount, VT_I2>("SelCount", 0x68030008),
                 M::get<&ListBox::get_NumericData, VT_I4>("NumericData", 0x6803000A),
                 M::get<&ListBox::get_NewIndex, VT_I2>("NewIndex", 0x6803000B),
                 M::get<&ListBox::get_MultiSelect, VT_I2>("MultiSelect", 0x6803000C),
                 M::prop<&ListBox::get_ListIndex, &ListBox::put_ListIndex, VT_I2>("ListIndex", 0x6803000E),
                 M::get<&ListBox::get_ListCount, VT_I2>("ListCount", 0x6803000F),
                 M::prop<&ListBox::get_List, &ListBox::put_List, VT_VARIANT, VT_I2>("List", 0x68030010),
                 M::prop<&ListBox::get_ItemData, &ListBox::put_ItemData, VT_VARIANT, VT_I2>("ItemData", 0x68030011),
                 M::get<&ListBox::get_IntegralHeight, VT_BOOL>("IntegralHeight", 0x68030012),
                 M::prop<&ListBox::get_FontSizeSingle, &ListBox::put_FontSizeSingle, VT_R4>("FontSize", 0x68030016),
                 M::prop<&ListBox::get_FileName, &ListBox::put_FileName, VT_BSTR>("FileName", 0x6803001A),
                 M::get<&ListBox::get_Columns, VT_I2>("Columns", 0x6803001C),
                 M::method<&ListBox::AddItem, VT_VARIANT, VT_BSTR, VT_VARIANT>("AddItem", 0x60030030).optional_from(1),
                 M::method<&ListBox::Clear, VT_VARIANT>("Clear", 0x60030031),
                 M::method<&ListBox::RemoveItem, VT_VARIANT, VT_I2>("RemoveItem", 0x60030033)},
                forwarded, protocol_members()}),
      0x6803000E);
  return table;
}

const fm::EventTable& ListBox::event_table() {
  std::vector<fm::EventDecl> events{{"Click", kClick, {}}, {"DblClick", 2, {}}};
  for (fm::EventDecl& e : key_and_mouse_events(3)) events.push_back(e);  // the mouse ones are never raised
  events.push_back({"ItemCheck", 9, {VT_BYREF | VT_I2}});
  events.push_back({"Scroll", 10, {}});
  for (fm::EventDecl& e : protocol_events(kSpec.own_events)) events.push_back(e);
  static const fm::EventTable table = fmuictls_classes().event_table("ListBox", events);
  return table;
}

const fm::ctl::ControlClass& ListBox::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("ListBox");
  return k;
}

// Initialize: the protocol state and List1 on a control of 1200 x 480 twips, both cut to whole items.
ListBox::ListBox() {
  InitializeProtocol();
  std::vector<std::pair<DISPID, DISPID>> passed = key_and_mouse_pass_on(3);
  passed.resize(3);  // keys only
  passed.push_back({DISPID_DBLCLICK, 2});
  passed.push_back({fm::forms::kEventScroll, 10});
  make_inner("List1", std::move(passed));
  SetInitialSize(80, 32);
  Resize();
}

// The Click of List1: the user's choice is input 2; one raised inside a ListIndex put is that put's.
void ListBox::OnInnerEvent(DISPID dispid, DISPPARAMS* params) {
  if (dispid != DISPID_CLICK) {
    pass_on(dispid, params);
    return;
  }
  FireEvent(kClick);
  if (!m_index_set_by_code) {
    m_input_arrived = true;
    SetInputValid(2, VARIANT_TRUE);
  }
  m_index_set_by_code = false;
}

// One input for an accepted put, whatever List1 raised; none for a refused one. The flag never outlives the put,
// so the user's next click counts.
HRESULT ListBox::put_ListIndex(SHORT value) {
  m_index_set_by_code = true;
  const HRESULT hr = inner().put_ListIndex(value);
  m_index_set_by_code = false;
  if (FAILED(hr)) return hr;
  m_input_arrived = true;
  SetInputValid(2, VARIANT_TRUE);
  PropertyChanged("ListIndex");
  return S_OK;
}

HRESULT ListBox::put_TopIndex(SHORT value) {
  const HRESULT hr = inner().put_TopIndex(value);
  if (SUCCEEDED(hr)) PropertyChanged("TopIndex");
  return hr;
}

HRESULT ListBox::put_text(BSTR value) {
  const HRESULT hr = inner().put_Text(value);  // a moved selection is a Click, so input
  if (SUCCEEDED(hr)) PropertyChanged("Text");
  return hr;
}

HRESULT ListBox::get_Selected(SHORT index, VARIANT_BOOL* out) {
  *out = VARIANT_FALSE;
  return past_list(index, inner().items().count()) ? S_OK : inner().get_Selected(index, out);
}
HRESULT ListBox::put_Selected(SHORT index, VARIANT_BOOL value) {
  return past_list(index, inner().items().count()) ? S_OK : inner().put_Selected(index, value);
}

HRESULT ListBox::get_NumericData(LONG* out) {
  m_numeric_data = selected_number(inner());
  *out = m_numeric_data;
  return S_OK;
}

HRESULT ListBox::get_List(SHORT index, VARIANT* out) { return list_text(inner(), index, out); }
HRESULT ListBox::put_List(SHORT index, const VARIANT& value) {
  if (!past_list(index, inner().items().count())) {
    const std::optional<std::string> text = list_text_of(value);
    if (!text) return ThrowError(hr_of(0x800A000D), "Type mismatch");
    const HRESULT hr = inner().put_List(index, Variant(*text).bstrVal);
    if (FAILED(hr)) return hr;
  }
  PropertyChanged("List");
  return S_OK;
}
HRESULT ListBox::get_ItemData(SHORT index, VARIANT* out) { return list_item_data(inner(), index, out); }
HRESULT ListBox::put_ItemData(SHORT index, const VARIANT& value) {
  if (past_list(index, inner().items().count())) return S_OK;
  LONG data = 0;
  const HRESULT hr = item_data_of(value, &data);
  if (FAILED(hr)) return ThrowError(hr);
  return inner().put_ItemData(index, data);
}

HRESULT ListBox::get_FontSizeSingle(float* out) {
  *out = font().size;
  return S_OK;
}
HRESULT ListBox::put_FontSizeSingle(float value) {
  if (!(value > 0)) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  fm::ole::FontDesc d = font();
  d.size = value;
  set_font(d);
  PropertyChanged("FontSize");
  Resize();
  return S_OK;
}

HRESULT ListBox::get_FileName(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_file_name);
  return S_OK;
}
HRESULT ListBox::put_FileName(BSTR value) {
  m_file_name = fm::bstr_to_utf8(value);
  load_list_file();
  PropertyChanged("FileName");
  return S_OK;
}
void ListBox::load_list_file() {
  if (m_file_name.empty()) return;
  OwnListTarget<ListBox> target(*this);
  LoadListFile(m_file_name, target);
}

HRESULT ListBox::AddItem(BSTR item, const VARIANT& index, VARIANT* out) {
  VariantInit(out);
  return add_list_item(inner(), item, index);
}
HRESULT ListBox::Clear(VARIANT* out) {
  VariantInit(out);
  return inner().Clear();
}
HRESULT ListBox::RemoveItem(SHORT index, VARIANT* out) {
  VariantInit(out);
  return inner().RemoveItem(index);
}

// The list dialog on List1; an applied change selects the first item (one input, reported, so the container
// saves the edited list).
HRESULT ListBox::ShowPropertyPages(VARIANT_BOOL* out) {
  if (run_list_dialog(inner().self_dispatch(), m_file_name))
    put_ListIndex(inner().items().count() > 0 ? 0 : -1);
  *out = VARIANT_TRUE;
  return S_OK;
}

void ListBox::InitProperties() {
  m_file_name.clear();
  m_numeric_data = 0;
  m_index_set_by_code = false;
  m_designer_tag = Variant("");
}

void ListBox::WriteProperties(fm::forms::UserPropertyBag& bag) {
  fm::forms::ListBox& list = inner();
  const fm::forms::ItemList& items = list.items();
  auto i2 = [](SHORT v) { return Variant(static_cast<std::int16_t>(v)); };
  for (const char* key : {"Appearance", "BackColor", "CausesValidation", "Enabled", "Font", "ForeColor"})
    write_setting(bag, key);
  bag.WriteProperty("ListCount", i2(items.count()));
  write_stored_items(bag, items, false);
  bag.WriteProperty("ListIndex", i2(items.index()));
  write_setting(bag, "MousePointer");
  write_setting(bag, "RightToLeft");
  bag.WriteProperty("Text", Variant(list.text()));
  write_setting(bag, "ToolTipText");
  bag.WriteProperty("FileName", Variant(m_file_name));
  write_setting(bag, "FlowmeshInfo8");
}

// Each step that cannot be read or applied is skipped. Stored items are restored and the file is not read; only
// a control saved without items reads its file.
void ListBox::ReadProperties(fm::forms::UserPropertyBag& bag) {
  fm::forms::ListBox& list = inner();
  read_settings(bag, {"Appearance", "BackColor", "CausesValidation", "Enabled", "Font", "ForeColor"});
  Variant v;
  const Variant empty(""), zero(static_cast<std::int16_t>(0));
  if (SUCCEEDED(bag.ReadProperty("FileName", &v, &empty)) && v.change_type(VT_BSTR) == S_OK)
    m_file_name = fm::bstr_to_utf8(v.bstrVal);
  SHORT count = 0;
  if (SUCCEEDED(bag.ReadProperty("ListCount", &v, &zero)) && v.change_type(VT_I2) == S_OK) count = v.iVal;
  if (count > 0) {
    read_stored_items(bag, list, count, true);
  } else {
    load_list_file();
  }
  if (SUCCEEDED(bag.ReadProperty("ListIndex", &v, &zero)) && v.change_type(VT_I2) == S_OK)
    list.put_ListIndex(v.iVal);  // a restored selection is input like the user's
  read_setting(bag, "MousePointer");
  read_setting(bag, "RightToLeft");
  if (SUCCEEDED(bag.ReadProperty("Text", &v, &empty)) && v.change_type(VT_BSTR) == S_OK) list.put_Text(v.bstrVal);
  read_setting(bag, "ToolTipText");
  list.looks().visible = true;
  read_setting(bag, "FlowmeshInfo8");
}

// List1 fills the control and cuts itself to whole items; the control takes its height.
void ListBox::Resize() {
  Move(inner(), 0, 0, ScaleWidth(), ScaleHeight());
  const float height = fm::forms::himetric_to_twips(inner().extent().cy);
  if (std::fabs(height - ScaleHeight()) >= 1.0f) SetSize(ScaleWidth(), height);
}

}  // namespace fmui
