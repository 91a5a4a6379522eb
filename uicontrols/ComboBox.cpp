// ComboBox: the tables, the shown box's input, the members over the three boxes, the list file and the stored
// settings.
#include "uicontrols/ComboBox.h"

#include <cmath>
#include <string_view>

#include "platform/ole/Font.h"
#include "uicontrols/FmUICtlsLibrary.h"
#include "uicontrols/ListDialog.h"
#include "uicontrols/ListItems.h"

namespace fmui {

namespace {
using M = fm::Members<ComboBox>;
using C = ComboBox;
using L = fm::forms::ControlLooks;
}  // namespace

// Runs one combo block over three boxes, one for each Style, with a single one shown. Most puts go
// to all three through each, so a change of Style brings up a box with the same list, while gets
// read the active box. on_box_event turns the shown box's Change and Click into an event and then
// a valid input, and forwards the other listed events. Saving writes the active box's values, and
// loading gives them to all three. The boxes must exist before show_active or Resize, which index
// them.
const fm::DispatchTable& ComboBox::dispatch_table() {
  fm::MemberDecl font = M::prop<&C::get_Font, &C::put_Font, VT_DISPATCH>("Font", DISPID_FONT);
  // Assigning the font with Set or without it runs the same put.
  font.putref = font.put;
  // The last argument is the id of ListIndex, in the place where the check box passes the id of
  // Value.
  static const fm::DispatchTable table = fmuictls_classes().dispatch_table(
      "ComboBox",
      fm::join({{M::prop<&C::get_Visible, &C::put_Visible, VT_BOOL>("Visible", 0x68030001),
                 M::prop<&C::get_TopIndex, &C::put_TopIndex, VT_I2>("TopIndex", 0x68030002),
                 M::prop<&C::get_ToolTipText, &C::put_ToolTipText, VT_BSTR>("ToolTipText", 0x68030003),
                 M::prop<&C::get_text, &C::put_text, VT_BSTR>("text", 0x68030004),
                 M::prop<&C::get_Style, &C::put_Style, VT_I4>("Style", 0x68030005),
                 M::get<&C::get_Sorted, VT_BOOL>("Sorted", 0x68030006),
                 M::prop<&C::get_selText, &C::put_selText, VT_BSTR>("selText", 0x68030007),
                 M::prop<&C::get_SelStart, &C::put_SelStart, VT_I2>("SelStart", 0x68030008),
                 M::prop<&C::get_SelLength, &C::put_SelLength, VT_I2>("SelLength", 0x68030009),
                 M::get<&C::get_NumericData, VT_I4>("NumericData", 0x6803000B),
                 M::get<&C::get_NewIndex, VT_I2>("NewIndex", 0x6803000C),
                 M::prop<&C::get_Locked, &C::put_Locked, VT_BOOL>("Locked", 0x6803000E),
                 M::prop<&C::get_ListIndex, &C::put_ListIndex, VT_I2>("ListIndex", 0x6803000F),
                 M::get<&C::get_ListCount, VT_I2>("ListCount", 0x68030010),
                 M::prop<&C::get_List, &C::put_List, VT_VARIANT, VT_I2>("List", 0x68030011),
                 M::prop<&C::get_ItemData, &C::put_ItemData, VT_VARIANT, VT_I2>("ItemData", 0x68030012),
                 M::get<&C::get_IntegralHeight, VT_BOOL>("IntegralHeight", 0x68030013),
                 M::prop<&C::get_ForeColor, &C::put_ForeColor, VT_I4>("ForeColor", 0x68030014),
                 M::prop<&C::get_look_flag<&L::right_to_left, names::RightToLeft>,
                         &C::put_look_flag<&L::right_to_left, names::RightToLeft>, VT_BOOL>("RightToLeft", 0x6803000A),
                 M::prop<&C::get_look_short<&L::mouse_pointer, names::MousePointer>,
                         &C::put_look_short<&L::mouse_pointer, names::MousePointer>, VT_I2>("MousePointer",
                                                                                            0x6803000D),
                 M::prop<&C::get_FontUnderline, &C::put_FontUnderline, VT_BOOL>("FontUnderline", 0x68030015),
                 M::prop<&C::get_FontStrikethru, &C::put_FontStrikethru, VT_BOOL>("FontStrikethru", 0x68030016),
                 M::prop<&C::get_FontSize, &C::put_FontSize, VT_R4>("FontSize", 0x68030017),
                 M::prop<&C::get_FontName, &C::put_FontName, VT_BSTR>("FontName", 0x68030018),
                 M::prop<&C::get_FontItalic, &C::put_FontItalic, VT_BOOL>("FontItalic", 0x68030019),
                 M::prop<&C::get_FontBold, &C::put_FontBold, VT_BOOL>("FontBold", 0x6803001A),
                 std::move(font),
                 M::prop<&C::get_FileName, &C::put_FileName, VT_BSTR>("FileName", 0x6803001B),
                 M::prop<&C::get_Enabled, &C::put_Enabled, VT_BOOL>("Enabled", 0x6803001C),
                 M::prop<&C::get_look_flag<&L::causes_validation, names::CausesValidation>,
                         &C::put_look_flag<&L::causes_validation, names::CausesValidation>, VT_BOOL>(
                     "CausesValidation", 0x6803001D),
                 M::prop<&C::get_BackColor, &C::put_BackColor, VT_I4>("BackColor", DISPID_BACKCOLOR),
                 M::prop<&C::get_look_short<&L::appearance, names::Appearance>,
                         &C::put_look_short<&L::appearance, names::Appearance>, VT_I2>("Appearance", 0x6803001E),
                 M::method<&C::AddItem, VT_VARIANT, VT_BSTR, VT_VARIANT>("AddItem", 0x60030031).optional_from(1),
                 M::method<&C::Clear, VT_VARIANT>("Clear", 0x60030032),
                 M::method<&C::Refresh, VT_VARIANT>("Refresh", 0x60030033),
                 M::method<&C::RemoveItem, VT_VARIANT, VT_I2>("RemoveItem", 0x60030034)},
                protocol_members()}),
      0x6803000F);
  return table;
}

const fm::EventTable& ComboBox::event_table() {
  // The key events carry shorts by reference, so a handler can change them.
  constexpr VARTYPE S = VT_BYREF | VT_I2;
  std::vector<fm::EventDecl> events{{"Change", kChange, {}},    {"Click", kClick, {}},
                                    {"DblClick", 3, {}},        {"DropDown", 4, {}},
                                    {"KeyDown", 5, {S, S}},     {"KeyPress", 6, {S}},
                                    {"KeyUp", 7, {S, S}},       {"Scroll", 8, {}}};
  for (fm::EventDecl& e : protocol_events(kSpec.own_events)) events.push_back(e);
  static const fm::EventTable table = fmuictls_classes().event_table("ComboBox", events);
  return table;
}

const fm::ctl::ControlClass& ComboBox::control_class() {
  static const fm::ctl::ControlClass k = fmuictls_classes().control_class("ComboBox");
  return k;
}

// Initialize: the protocol state and the three boxes, each 1800 x 315 twips; box 0 shown.
ComboBox::ComboBox() {
  InitializeProtocol();
  // Each handler keeps its own copy of i, which is how on_box_event knows which box raised the
  // event. It also captures this, so the control must outlive the boxes' events.
  for (int i = 0; i < 3; ++i)
    m_boxes[static_cast<std::size_t>(i)] = make_constituent<Box>(
        "Combo1(" + std::to_string(i) + ")", [this, i](DISPID d, DISPPARAMS* p) { on_box_event(i, d, p); },
        static_cast<SHORT>(i));
  // At 15 twips to the pixel, 120 x 21 is the 1800 x 315 of the boxes.
  SetInitialSize(120, 21);
  show_active();
  Resize();
}

// The shown box's Change and Click are the control's input; key, mouse-free and list events of any box go on.
void ComboBox::on_box_event(int index, DISPID dispid, DISPPARAMS* params) {
  if (dispid == fm::forms::kEventChange || dispid == DISPID_CLICK) {
    // A put that goes to all three boxes can raise Click or Change in each of them. Only the shown
    // box counts, so that one put gives one input and not three.
    if (index != m_style) return;
    // The event goes out before the input is made valid, the reverse of the check box, so a Click
    // handler runs ahead of the block.
    FireEvent(dispid == DISPID_CLICK ? kClick : kChange);
    m_input_arrived = true;
    SetInputValid(2, VARIANT_TRUE);
    return;
  }
  DISPID to = 0;
  // Translates to the ids declared in event_table; the two have to be changed together. An event
  // without a case here is dropped.
  switch (dispid) {
    case DISPID_DBLCLICK: to = 3; break;
    case fm::forms::kEventDropDown: to = 4; break;
    case DISPID_KEYDOWN: to = 5; break;
    case DISPID_KEYPRESS: to = 6; break;
    case DISPID_KEYUP: to = 7; break;
    case fm::forms::kEventScroll: to = 8; break;
    default: return;
  }
  std::vector<Variant> args;
  // The arguments are stored last first, so counting down restores their declared order: for two
  // of them, index 1 is copied before index 0. Null params give none.
  for (UINT i = params ? params->cArgs : 0; i-- > 0;) args.push_back(Variant::copy_of(params->rgvarg[i]));
  fire_event(to, args.data(), args.size(), nullptr);
}

// Has to follow a change of m_style, or the previous box would stay visible while the gets already
// read the new one.
void ComboBox::show_active() {
  for (int i = 0; i < 3; ++i) box(i).looks().visible = i == m_style;
}

HRESULT ComboBox::get_Visible(VARIANT_BOOL* out) {
  *out = vbool(active().looks().visible);
  return S_OK;
}
HRESULT ComboBox::put_Visible(VARIANT_BOOL value) {
  // Only the active box is touched. Setting all three to visible would lay the hidden ones over
  // it.
  active().looks().visible = value != 0;
  PropertyChanged("Visible");
  return S_OK;
}
HRESULT ComboBox::put_TopIndex(SHORT value) {
  const HRESULT hr = each([&](Box& b) { return b.put_TopIndex(value); });
  if (SUCCEEDED(hr)) PropertyChanged("TopIndex");
  return hr;
}
HRESULT ComboBox::get_ToolTipText(BSTR* out) {
  *out = fm::alloc_bstr_utf8("");
  return S_OK;
}
// Box 2 has no edit field.
HRESULT ComboBox::put_text(BSTR value) {
  box(0).put_Text(value);
  box(1).put_Text(value);
  PropertyChanged("Text");
  return S_OK;
}
HRESULT ComboBox::get_Style(LONG* out) {
  *out = m_style;
  return S_OK;
}
// A style outside 0..2 would leave no box to read: refused.
HRESULT ComboBox::put_Style(LONG value) {
  if (value < 0 || value > 2) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  // The style is stored before the two calls below because both depend on it: show_active picks
  // the visible box by it, and Resize decides by it whether the control's height is free or fixed.
  m_style = static_cast<int>(value);
  show_active();
  Resize();
  PropertyChanged("Style");
  return S_OK;
}
HRESULT ComboBox::put_selText(BSTR value) {
  return each([&](Box& b) { return b.put_SelText(value); });
}
HRESULT ComboBox::get_SelStart(SHORT* out) {
  *out = static_cast<SHORT>(active().sel_start());
  return S_OK;
}
HRESULT ComboBox::put_SelStart(SHORT value) {
  const HRESULT hr = each([&](Box& b) { return b.put_SelStart(value); });
  if (SUCCEEDED(hr)) PropertyChanged("SelStart");
  return hr;
}
HRESULT ComboBox::get_SelLength(SHORT* out) {
  *out = static_cast<SHORT>(active().sel_length());
  return S_OK;
}
HRESULT ComboBox::put_SelLength(SHORT value) {
  const HRESULT hr = each([&](Box& b) { return b.put_SelLength(value); });
  if (SUCCEEDED(hr)) PropertyChanged("SelLength");
  return hr;
}
HRESULT ComboBox::get_NumericData(LONG* out) {
  // Worked out from the selection at each get; the member only keeps the latest answer.
  m_numeric_data = selected_number(active());
  *out = m_numeric_data;
  return S_OK;
}
HRESULT ComboBox::put_Locked(VARIANT_BOOL value) {
  const HRESULT hr = each([&](Box& b) { return b.put_Locked(value); });
  if (SUCCEEDED(hr)) PropertyChanged("Locked");
  return hr;
}

// Each box in turn selects when the index is in its list; the shown box's Click is the input, so a run comes
// before the later boxes are set and before the report. An index past the list changes nothing and is reported.
HRESULT ComboBox::put_ListIndex(SHORT value) {
  // The test is made against each box's own list. With 3 items, 2 selects the last one, while 3 is
  // skipped with S_OK and so still ends in the report. A value of -1 is below any count and
  // reaches the box.
  const HRESULT hr = each([&](Box& b) { return value < b.items().count() ? b.put_ListIndex(value) : S_OK; });
  if (FAILED(hr)) return hr;
  PropertyChanged("ListIndex");
  return S_OK;
}

HRESULT ComboBox::get_List(SHORT index, VARIANT* out) { return list_text(active(), index, out); }
HRESULT ComboBox::put_List(SHORT index, const VARIANT& value) {
  // The active box's count decides for all three. An index past it skips the change, yet "List" is
  // still reported and the call succeeds.
  if (!past_list(index, active().items().count())) {
    // A value without a text form is refused before any box is changed, so the three lists stay
    // alike.
    const std::optional<std::string> text = list_text_of(value);
    if (!text) return ThrowError(hr_of(0x800A000D), "Type mismatch");
    const Variant t(*text);
    const HRESULT hr = each([&](Box& b) { return b.put_List(index, t.bstrVal); });
    if (FAILED(hr)) return hr;
  }
  PropertyChanged("List");
  return S_OK;
}
HRESULT ComboBox::get_ItemData(SHORT index, VARIANT* out) { return list_item_data(active(), index, out); }
HRESULT ComboBox::put_ItemData(SHORT index, const VARIANT& value) {
  // Returns success without a change. Unlike put_List, this put reports nothing to the host in
  // either case.
  if (past_list(index, active().items().count())) return S_OK;
  LONG data = 0;
  // Converted once, ahead of the boxes, so a value that cannot be converted leaves all of them as
  // they were.
  const HRESULT hr = item_data_of(value, &data);
  if (FAILED(hr)) return ThrowError(hr);
  return each([&](Box& b) { return b.put_ItemData(index, data); });
}

HRESULT ComboBox::put_ForeColor(LONG value) {
  const Variant v(static_cast<std::int32_t>(value));
  const HRESULT hr = each([&](Box& b) { return b.put_ForeColor(v); });
  if (SUCCEEDED(hr)) PropertyChanged("ForeColor");
  return hr;
}
HRESULT ComboBox::put_BackColor(LONG value) {
  const Variant v(static_cast<std::int32_t>(value));
  const HRESULT hr = each([&](Box& b) { return b.put_BackColor(v); });
  if (SUCCEEDED(hr)) PropertyChanged("BackColor");
  return hr;
}

// Describes the active box's font. The result is a copy that takes effect only through set_font.
fm::ole::FontDesc ComboBox::font() {
  IDispatch* f = nullptr;
  active().get_Font(&f);
  // get_Font hands over one reference and hold adds its own, so the first can be released at once.
  // Releasing it before hold exists could destroy the font while it is still needed.
  ComPtr<IDispatch> hold(f);
  if (f) f->Release();
  return fm::ole::font_desc_of(hold.get());
}
HRESULT ComboBox::set_font(const fm::ole::FontDesc& d, const char* name) {
  // One font object serves all three boxes, and f keeps it alive until the last has been given it.
  const ComPtr<fm::ole::Font> f = fm::ole::Font::create(d);
  each([&](Box& b) { return b.put_Font(f.get()); });
  PropertyChanged(name);
  return S_OK;
}
HRESULT ComboBox::get_FontUnderline(VARIANT_BOOL* out) {
  *out = vbool(font().underline);
  return S_OK;
}
HRESULT ComboBox::put_FontUnderline(VARIANT_BOOL value) {
  // Starting from the current font keeps name, size and the other styles; only one field changes.
  // The puts for the other font properties work in the same way.
  fm::ole::FontDesc d = font();
  d.underline = value != 0;
  return set_font(d, "FontUnderline");
}
HRESULT ComboBox::get_FontStrikethru(VARIANT_BOOL* out) {
  *out = vbool(font().strikethrough);
  return S_OK;
}
HRESULT ComboBox::put_FontStrikethru(VARIANT_BOOL value) {
  fm::ole::FontDesc d = font();
  d.strikethrough = value != 0;
  return set_font(d, "FontStrikethru");
}
HRESULT ComboBox::get_FontSize(float* out) {
  *out = font().size;
  return S_OK;
}
HRESULT ComboBox::put_FontSize(float value) {
  // Written as a negated test so that a NaN is refused too; value <= 0 would be false for it and
  // let it through.
  if (!(value > 0)) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  fm::ole::FontDesc d = font();
  d.size = value;
  set_font(d, "FontSize");
  // A new font size can change the height of the drop-down boxes, so the control is fitted to the
  // active one again.
  Resize();
  return S_OK;
}
HRESULT ComboBox::get_FontName(BSTR* out) {
  *out = fm::alloc_bstr_utf8(font().name);
  return S_OK;
}
HRESULT ComboBox::put_FontName(BSTR value) {
  fm::ole::FontDesc d = font();
  d.name = fm::bstr_to_utf8(value);
  return set_font(d, "FontName");
}
HRESULT ComboBox::get_FontBold(VARIANT_BOOL* out) {
  *out = vbool(font().bold);
  return S_OK;
}
HRESULT ComboBox::put_FontBold(VARIANT_BOOL value) {
  fm::ole::FontDesc d = font();
  d.bold = value != 0;
  return set_font(d, "FontBold");
}
HRESULT ComboBox::get_FontItalic(VARIANT_BOOL* out) {
  *out = vbool(font().italic);
  return S_OK;
}
HRESULT ComboBox::put_FontItalic(VARIANT_BOOL value) {
  fm::ole::FontDesc d = font();
  d.italic = value != 0;
  return set_font(d, "FontItalic");
}
// Each box takes the font; then the own Bold, Italic, Name and Size puts; then "Font".
HRESULT ComboBox::put_Font(IDispatch* font_object) {
  if (!font_object) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
  const fm::ole::FontDesc d = fm::ole::font_desc_of(font_object);
  const HRESULT hr = each([&](Box& b) { return b.put_Font(font_object); });
  if (FAILED(hr)) return hr;
  // These puts rebuild the font from its description and report their own names, so one put of
  // Font sends FontBold, FontItalic, FontName, FontSize and then Font. The size stays a float
  // here: 8.25 remains 8.25, where the button shell would make it 8.
  put_FontBold(vbool(d.bold));
  put_FontItalic(vbool(d.italic));
  const Variant name(d.name);
  put_FontName(name.bstrVal);
  put_FontSize(d.size);
  PropertyChanged("Font");
  return S_OK;
}

HRESULT ComboBox::get_FileName(BSTR* out) {
  *out = fm::alloc_bstr_utf8(m_file_name);
  return S_OK;
}
HRESULT ComboBox::put_FileName(BSTR value) {
  // Stored first because load_list_file reads the member. The name is reported whatever the load
  // did.
  m_file_name = fm::bstr_to_utf8(value);
  load_list_file();
  PropertyChanged("FileName");
  return S_OK;
}
void ComboBox::load_list_file() {
  // An empty name leaves the lists as they are; it does not clear them.
  if (m_file_name.empty()) return;
  // The target is the control and not a single box, so one load fills all three lists.
  OwnListTarget<ComboBox> target(*this);
  LoadListFile(m_file_name, target);
}

// The boxes, then the control itself.
HRESULT ComboBox::put_Enabled(VARIANT_BOOL value) {
  for (int i = 0; i < 3; ++i) box(i).SetEnabled(value != 0);
  SetEnabled(value != 0);
  PropertyChanged("Enabled");
  return S_OK;
}

HRESULT ComboBox::AddItem(BSTR item, const VARIANT& index, VARIANT* out) {
  // Initialised before the boxes are called, so the caller gets a valid empty Variant even when
  // adding fails.
  VariantInit(out);
  return each([&](Box& b) { return add_list_item(b, item, index); });
}
HRESULT ComboBox::Clear(VARIANT* out) {
  VariantInit(out);
  return each([](Box& b) { return b.Clear(); });
}
HRESULT ComboBox::Refresh(VARIANT* out) {
  VariantInit(out);
  // Only the shown box has anything to repaint.
  return active().Refresh();
}
HRESULT ComboBox::RemoveItem(SHORT index, VARIANT* out) {
  VariantInit(out);
  return each([&](Box& b) { return b.RemoveItem(index); });
}

// The list dialog edits the shown box; its list then goes to the other two (cancelled or not), which are left
// without a selection. An applied change selects the first item in every box.
HRESULT ComboBox::ShowPropertyPages(VARIANT_BOOL* out) {
  const bool changed = run_list_dialog(active().self_dispatch(), m_file_name);
  // A reference to the active box's live list, not a copy.
  const fm::forms::ItemList& items = active().items();
  for (int i = 0; i < 3; ++i) {
    // Skipping the active box is essential: clearing it would empty the very list that items
    // refers to, and nothing would be left to copy.
    if (i == m_style) continue;
    Box& b = box(i);
    b.Clear();
    for (SHORT k = 0; k < items.count(); ++k) {
      const Variant text(items.text(k));
      // Without an index the item goes to the end of an unsorted list, so item k lands at position
      // k, where the next line puts its data. A failed add ends the copy for this box, since the
      // positions after it would no longer match.
      if (FAILED(b.AddItem(text.bstrVal, missing_argument()))) break;
      b.put_ItemData(k, items.data(k));
    }
  }
  // Uses the control's own put, so the selection reaches every box and the shown one's Click
  // counts as input. An empty list gets -1, no selection.
  if (changed) put_ListIndex(items.count() > 0 ? 0 : -1);
  *out = VARIANT_TRUE;
  return S_OK;
}

void ComboBox::InitProperties() {
  // Set before show_active and Resize at the end, which both go by it.
  m_style = 0;
  m_file_name.clear();
  m_numeric_data = 0;
  ComPtr<IDispatch> ext = Extender();
  Variant name;
  if (ext) fm::DispatchDriver(ext).get("Name", &name);
  // The host's name for the control is the first text, and it is kept because ReadProperties
  // offers it as the default of "Text".
  m_initial_text = name.to_text().value_or("");
  const Variant text(m_initial_text);
  box(0).put_Text(text.bstrVal);
  box(1).put_Text(text.bstrVal);
  m_designer_tag = Variant("");
  show_active();
  Resize();
}

// The active box's values; every name without a default but "Style", and an empty item text left out.
void ComboBox::WriteProperties(fm::forms::UserPropertyBag& bag) {
  Box& b = active();
  const fm::forms::ControlLooks& l = b.looks();
  const fm::forms::ItemList& items = b.items();
  auto i2 = [](SHORT v) { return Variant(static_cast<std::int16_t>(v)); };
  LONG color = 0;
  bag.WriteProperty("Appearance", i2(l.appearance));
  // Written only when the getter succeeded; otherwise the initial 0 would be stored as if it were
  // the box's colour.
  if (SUCCEEDED(b.get_BackColor(&color))) bag.WriteProperty("BackColor", Variant(static_cast<std::int32_t>(color)));
  bag.WriteProperty("CausesValidation", Variant(l.causes_validation));
  bag.WriteProperty("Enabled", Variant(b.GetEnabled()));
  bag.WriteProperty("Font", Variant(static_cast<IDispatch*>(fm::ole::Font::create(font()).get())));
  if (SUCCEEDED(b.get_ForeColor(&color))) bag.WriteProperty("ForeColor", Variant(static_cast<std::int32_t>(color)));
  // ReadProperties goes by this count to choose between stored items and the list file, so it must
  // agree with the items written next.
  bag.WriteProperty("ListCount", i2(items.count()));
  write_stored_items(bag, items, true);
  bag.WriteProperty("ListIndex", i2(items.index()));
  bag.WriteProperty("Locked", Variant(b.locked()));
  bag.WriteProperty("MousePointer", i2(l.mouse_pointer));
  bag.WriteProperty("RightToLeft", Variant(l.right_to_left));
  bag.WriteProperty("Text", Variant(b.text()));
  Variant tip;
  // The tip comes from the host's extender and not from the box. Without an extender, or without a
  // text form, an empty string is written.
  if (ComPtr<IDispatch> ext = Extender()) fm::DispatchDriver(ext).get("ToolTipText", &tip);
  bag.WriteProperty("ToolTipText", Variant(tip.to_text().value_or("")));
  bag.WriteProperty("Visible", Variant(l.visible));
  const Variant style_default(static_cast<std::int32_t>(0));
  // The default passed here is the same 0 that ReadProperties offers, so a style of 0 comes back
  // as 0 even if the bag leaves the key out.
  bag.WriteProperty("Style", Variant(static_cast<std::int32_t>(m_style)), &style_default);
  bag.WriteProperty("FileName", Variant(m_file_name));
  WriteDesignerTag(bag);
}

// "Style" first; then each box in turn takes its looks, its items (or box 0 reads the file for all three when
// none were saved), its selection and text. Each step that cannot be read or applied is skipped.
void ComboBox::ReadProperties(fm::forms::UserPropertyBag& bag) {
  Variant v;
  const Variant zero(static_cast<std::int32_t>(0)), one(static_cast<std::int32_t>(1)), empty("");
  const Variant yes(true), no(false);
  // Every read goes into the one v, so a value has to be used before the next key is read.
  auto read = [&](std::string_view key, const Variant* d) { return SUCCEEDED(bag.ReadProperty(key, &v, d)); };
  // Comes before the loop because the visibility of each box depends on it. A stored 3 fails the
  // range test and the present style stays.
  if (read("Style", &zero) && v.change_type(VT_I4) == S_OK && v.lVal >= 0 && v.lVal <= 2)
    m_style = static_cast<int>(v.lVal);
  ComPtr<IDispatch> ambient = AmbientFont();
  const Variant ambient_font(ambient.get());
  Variant tip_default("");
  if (ComPtr<IDispatch> ext = Extender()) fm::DispatchDriver(ext).get("ToolTipText", &tip_default);
  // The bag holds one set of values for the three boxes, so each round reads the same keys again.
  for (int i = 0; i < 3; ++i) {
    Box& b = box(i);
    fm::forms::ControlLooks& l = b.looks();
    if (read("Appearance", &one) && v.change_type(VT_I2) == S_OK && (v.iVal == 0 || v.iVal == 1))
      l.appearance = v.iVal;
    if (read("BackColor", nullptr) && v.change_type(VT_I4) == S_OK) b.put_BackColor(v);
    if (read("CausesValidation", &yes) && v.change_type(VT_BOOL) == S_OK) l.causes_validation = v.boolVal != 0;
    if (read("Enabled", &yes) && v.change_type(VT_BOOL) == S_OK) {
      b.SetEnabled(v.boolVal != 0);
      SetEnabled(b.GetEnabled());
    }
    if (read("Font", ambient ? &ambient_font : nullptr) && v.vt == VT_DISPATCH && v.pdispVal) b.put_Font(v.pdispVal);
    if (read("ForeColor", nullptr) && v.change_type(VT_I4) == S_OK) b.put_ForeColor(v);
    // Read ahead of the items, since load_list_file below needs the name.
    if (read("FileName", &empty) && v.change_type(VT_BSTR) == S_OK) m_file_name = fm::bstr_to_utf8(v.bstrVal);
    SHORT count = 0;
    const Variant no_count(static_cast<std::int16_t>(0));
    if (read("ListCount", &no_count) && v.change_type(VT_I2) == S_OK) count = v.iVal;
    // Stored items win over the file. With a count of 3, each box reads its three items in its own
    // round. With 0 or no key, the round of box 0 loads the file for all the boxes and the other
    // rounds add nothing; without the test on i the file would be loaded three times.
    if (count > 0) {
      read_stored_items(bag, b, count, false);
    } else if (i == 0) {
      load_list_file();
    }
    const Variant no_index(static_cast<std::int16_t>(0));
    // Comes after the items, because an index needs a filled list. The default is 0, so a missing
    // key asks for the first item.
    if (read("ListIndex", &no_index) && v.change_type(VT_I2) == S_OK) b.put_ListIndex(v.iVal);
    if (read("Locked", &no) && v.change_type(VT_BOOL) == S_OK) b.put_Locked(v.boolVal);
    if (read("MousePointer", &zero) && v.change_type(VT_I2) == S_OK && fm::forms::valid_mouse_pointer(v.iVal))
      l.mouse_pointer = v.iVal;
    if (read("RightToLeft", &no) && v.change_type(VT_BOOL) == S_OK) l.right_to_left = v.boolVal != 0;
    const Variant initial(m_initial_text);
    // Follows the selection on purpose: selecting an item in a combo box replaces the text of its
    // edit field, so the stored text would be lost in the other order.
    if (i < 2 && read("Text", &initial) && v.change_type(VT_BSTR) == S_OK) b.put_Text(v.bstrVal);
    if (read("ToolTipText", &tip_default) && v.change_type(VT_BSTR) == S_OK)
      l.tool_tip_text = fm::bstr_to_utf8(v.bstrVal);
    // Visibility follows the style alone here, which leaves exactly one box showing.
    l.visible = i == m_style;
  }
  ReadDesignerTag(bag);
  // Runs last, when the style and fonts that settle the heights are in place.
  Resize();
}

// Every box takes the inner width; the simple combo the inner height too, a drop-down box fixes the control's.
void ComboBox::Resize() {
  for (int i = 0; i < 3; ++i) {
    Box& b = box(i);
    // Box 1 fills the inner height, while the others keep their own. extent() is in hundredths of
    // a millimetre and Move takes twips: 556 x 1440 / 2540 gives about 315.
    const float height = i == 1 ? ScaleHeight() : fm::forms::himetric_to_twips(b.extent().cy);
    Move(b, 0, 0, ScaleWidth(), height);
  }
  // The simple combo accepts whatever height the host gave the control, so there is nothing to
  // correct.
  if (m_style == 1) return;
  const float height = fm::forms::himetric_to_twips(active().extent().cy);
  // The tolerance absorbs the rounding between the two units: 315.2 against 315 differs by 0.2 and
  // asks for nothing. If SetSize brings on another Resize, that one finds the heights close enough
  // and stops, where an exact comparison could go round again.
  if (std::fabs(height - ScaleHeight()) >= 1.0f) SetSize(ScaleWidth(), height);
}

}  // namespace fmui
