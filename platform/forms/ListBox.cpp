// The plain list box: member and event tables first, then the members, then what the user does.
#include "platform/forms/ListBox.h"

#include "platform/com/ClassRegistry.h"
#include "platform/forms/UserControl.h"

namespace fm::forms {

namespace {

// Gives automation callers a single-selection list box built on ListControl's shared item
// handling. Static tables describe its members and events, and control_class ties them to the
// coclass. Keys and property puts that change the selection go through select_item, which moves
// the index in m_list and raises Click before it returns. Heights go through SetExtent, which
// trims them to whole rows; the base class calls fit_height again when the font, the site or the
// loaded state changes.
constexpr GUID LIBID_FormsList = guid("{E7A5220F-9FB3-4C6E-A085-A34C162CBE57}");
const TypeLibDesc& list_library();

constexpr DWORD kVisibleMisc = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                               OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

// These share one number space with ListDispid, which holds 1 to 7, 12 and 20 to 22. The run from
// 30 makes SelCount 31, Columns 32 and MultiSelect 33; a new member must miss both sets.
enum ListBoxDispid : DISPID { kSelected = 30, kSelCount, kColumns, kMultiSelect, kIntegralHeight = 13 };

}  // namespace

const DispatchTable& ListBox::dispatch_table() {
  using M = Members<ListBox>;
  using S = ctl::Stock<ListBox>;
  static const DispatchTable table(guid("{F8B63310-A0C4-4D7F-B196-B45D273DCF68}"), "IListBox", join({{
      M::prop<&ListBox::get_Text, &ListBox::put_Text, VT_BSTR>("Text", DISPID_TEXT),
      M::get<&ListBox::get_Style, VT_I2>("Style", kListStyle),
      M::prop<&ListBox::get_Selected, &ListBox::put_Selected, VT_BOOL, VT_I2>("Selected", kSelected),
      M::get<&ListBox::get_SelCount, VT_I2>("SelCount", kSelCount),
      M::get<&ListBox::get_Columns, VT_I2>("Columns", kColumns),
      M::get<&ListBox::get_MultiSelect, VT_I2>("MultiSelect", kMultiSelect),
      M::get<&ListBox::get_IntegralHeight, VT_BOOL>("IntegralHeight", kIntegralHeight),
      S::BackColor(), S::ForeColor(), S::Enabled(), S::Font(), S::hWnd(),
  }, list_members()}), DISPID_TEXT);
  return table;
}

const EventTable& ListBox::event_table() {
  std::vector<EventDecl> events{{"Click", DISPID_CLICK, {}},       {"DblClick", DISPID_DBLCLICK, {}},
                                {"GotFocus", kEventGotFocus, {}},  {"LostFocus", kEventLostFocus, {}},
                                {"Scroll", kEventScroll, {}}};
  // Takes the three key events from the shared declarations, so their parameters stay the same as
  // elsewhere, and leaves the other events of that list out.
  for (EventDecl& e : key_and_mouse_events())
    if (e.dispid == DISPID_KEYDOWN || e.dispid == DISPID_KEYPRESS || e.dispid == DISPID_KEYUP) events.push_back(e);
  static const EventTable table(guid("{09C74421-B1D5-4E80-82A7-C56E384ED079}"), "ListBoxEvents", events);
  return table;
}

const ctl::ControlClass& ListBox::control_class() {
  // The library is passed as a function and not called here: list_library fills its own static
  // from control_class().coclass, so a call would re-enter this initialisation.
  static const CoclassDesc coclass{guid("{1AD85532-C2E6-4F91-93B8-D67F495FE18A}"), "ListBox", &dispatch_table(),
                                   &event_table(), &list_library};
  static const ctl::ControlClass k{&coclass, "ListBox", kVisibleMisc, 0, {}};
  return k;
}

ListBox::ListBox() {
  SetInitialSize(81, 30);  // 1215 x 450 twips
  // Trims the starting height at once, so extent() is already a whole-row height before a
  // container sets one.
  fit_height();
}

void ListBox::DoPropExchange(ctl::PropExchange& px) {
  Control::DoPropExchange(px);
  m_list.exchange(px);
}

HRESULT ListBox::SetExtent(DWORD aspect, SIZEL* size) {
  if (!size) return E_POINTER;
  ComPtr<IDispatch> font = GetFont() ? ComPtr<IDispatch>(GetFont()) : AmbientFont();
  // Only the height is fitted, and on a copy, so the caller's SIZEL keeps the size it asked for.
  SIZEL fitted = *size;
  fitted.cy = twips_to_himetric(whole_items_height(himetric_to_twips(size->cy), font.get()));
  return ControlBase::SetExtent(aspect, &fitted);
}

// Sends the current extent back through SetExtent to fit it to the present font. It starts from
// the height already cut, not from the one first asked for.
void ListBox::fit_height() {
  SIZEL size = extent();
  SetExtent(DVASPECT_CONTENT, &size);
}

std::string ListBox::text() const { return m_list.index() >= 0 ? m_list.text(m_list.index()) : std::string(); }

// The caller must have checked i; -1 clears the selection. When the index is already selected,
// moved stays false and there is neither a redraw nor a Click.
void ListBox::select_item(SHORT i) {
  bool moved = false;
  m_list.select(i, &moved);
  if (!moved) return;
  InvalidateControl();
  FireEvent(DISPID_CLICK);
}

// ---- Members ---------------------------------------------------------------------------------------------------

HRESULT ListBox::get_Text(BSTR* out) {
  *out = alloc_bstr_utf8(text());
  return *out ? S_OK : E_OUTOFMEMORY;
}
HRESULT ListBox::put_Text(BSTR value) {
  const std::string wanted = fold_name(bstr_view(value));
  for (SHORT i = 0; i < m_list.count(); ++i) {
    if (fold_name(std::string_view(m_list.text(i))) != wanted) continue;
    // Leaves the loop for good after this call, as a Click handler may have changed the items.
    // With "Red" and "red" in the list, "RED" selects index 0.
    select_item(i);
    return S_OK;
  }
  return S_OK;
}
HRESULT ListBox::get_Selected(SHORT index, VARIANT_BOOL* out) {
  if (!m_list.has(index)) return invalid_array_index();
  *out = index == m_list.index() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT ListBox::put_Selected(SHORT index, VARIANT_BOOL value) {
  if (!m_list.has(index)) return invalid_array_index();
  if (value) select_item(index);
  else if (index == m_list.index()) select_item(-1);
  return S_OK;
}
HRESULT ListBox::get_SelCount(SHORT* out) { *out = m_list.index() >= 0 ? 1 : 0; return S_OK; }
HRESULT ListBox::get_Columns(SHORT* out) { *out = 0; return S_OK; }
HRESULT ListBox::get_Style(SHORT* out) { *out = 0; return S_OK; }
HRESULT ListBox::get_MultiSelect(SHORT* out) { *out = 0; return S_OK; }
HRESULT ListBox::get_IntegralHeight(VARIANT_BOOL* out) { *out = VARIANT_TRUE; return S_OK; }

// ---- The user --------------------------------------------------------------------------------------------------

void ListBox::key_stroke(const Keystroke& k) {
  run_keystroke(
      *this, k,
      [this](SHORT code) {
        // move_by_key also answers true for Up on the first item and Down on the last, so those
        // keys end here without a Click.
        if (move_by_key(code)) return;
        // Home and End need an item to go to: on an empty list count() - 1 would be -1, which
        // means no selection.
        if (code == kKeyHome && !m_list.empty()) select_item(0);
        else if (code == kKeyEnd && !m_list.empty()) select_item(static_cast<SHORT>(m_list.count() - 1));
      },
      [this](SHORT ascii) { select_by_character(ascii); });
}

namespace {
const TypeLibDesc& list_library() {
  static const TypeLibDesc lib{LIBID_FormsList, 1, 0, "FormsList", {ListBox::control_class().coclass}};
  return lib;
}
}  // namespace

}  // namespace fm::forms
