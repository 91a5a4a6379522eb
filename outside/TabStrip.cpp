/*
 * Keeps an ordered list of tabs, draws them in a row and sends both mouse presses and a put of
 * Selected through click_tab, which fires the events. Loading the settings builds the list through
 * set_tabs. Tab and collection objects are reference counted and may outlive the strip, so they
 * hold plain back pointers that the strip clears before it goes. Positions count from 1, with 0
 * for no tab.
 */
#include "outside/TabStrip.h"

#include <algorithm>

#include "outside/OutsideClasses.h"
#include "outside/OutsideErrors.h"
#include "platform/forms/ControlLooks.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace fm::outside {

// ---- Tab ----------------------------------------------------------------------------------------------------------

const fm::DispatchTable& Tab::dispatch_table() {
  using M = fm::Members<Tab>;
  static const fm::DispatchTable table(
      fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F13}"), "ITab",
      {
          M::prop<&Tab::get_Caption, &Tab::put_Caption, VT_BSTR>("Caption", 1),
          M::prop<&Tab::get_Key, &Tab::put_Key, VT_BSTR>("Key", 2),
          M::get<&Tab::get_Index, VT_I2>("Index", 3),
          M::prop<&Tab::get_Selected, &Tab::put_Selected, VT_BOOL>("Selected", 4),
      },
      1);
  return table;
}

HRESULT Tab::get_Caption(BSTR* out) {
  *out = alloc_bstr_utf8(m_caption);
  return S_OK;
}
// The caption's length sets the tab's width, so later tabs can shift and the strip is repainted. A
// detached tab just keeps the new text.
HRESULT Tab::put_Caption(BSTR value) {
  m_caption = bstr_to_utf8(value);
  if (m_strip) m_strip->InvalidateControl();
  return S_OK;
}
HRESULT Tab::get_Key(BSTR* out) {
  *out = alloc_bstr_utf8(m_key);
  return S_OK;
}
HRESULT Tab::put_Key(BSTR value) {
  m_key = bstr_to_utf8(value);
  return S_OK;
}
HRESULT Tab::get_Index(SHORT* out) {
  *out = static_cast<SHORT>(m_strip ? m_strip->index_of(this) : 0);
  return S_OK;
}
HRESULT Tab::get_Selected(VARIANT_BOOL* out) {
  *out = m_strip && m_strip->selected() == m_strip->index_of(this) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
HRESULT Tab::put_Selected(VARIANT_BOOL value) {
  if (value != VARIANT_FALSE && m_strip) m_strip->click_tab(m_strip->index_of(this));
  return S_OK;
}

// ---- TabCollection ------------------------------------------------------------------------------------------------

const fm::DispatchTable& TabCollection::dispatch_table() {
  using M = fm::Members<TabCollection>;
  static const fm::DispatchTable table(fm::guid("{7E3A0C10-5B2D-4F8E-9A61-0D4C8B2E7F14}"), "ITabs",
                                       {
                                           M::get<&TabCollection::get_Count, VT_I2>("Count", 1),
                                           M::get<&TabCollection::get_Item, VT_DISPATCH, VT_VARIANT>("Item", 0),
                                       });
  return table;
}

HRESULT TabCollection::get_Count(SHORT* out) {
  *out = static_cast<SHORT>(m_strip ? m_strip->tab_count() : 0);
  return S_OK;
}

HRESULT TabCollection::get_Item(const VARIANT& index, IDispatch** out) {
  *out = nullptr;
  if (!m_strip) return fm::raise(kInvalidArrayIndex, kInvalidArrayIndexText);
  Tab* found = nullptr;
  // A string is taken as a key and the first exact match wins, so "2" looks for the key 2, not the
  // second tab. Other types are converted to a position; one out of range makes tab() return null
  // and ends in the same error.
  if (index.vt == VT_BSTR) {
    const std::string key = bstr_to_utf8(index.bstrVal);
    for (int i = 1; i <= m_strip->tab_count() && !found; ++i)
      if (m_strip->tab(i)->key() == key) found = m_strip->tab(i);
  } else {
    Variant n;
    if (SUCCEEDED(VariantChangeType(&n, &index, 0, VT_I4))) found = m_strip->tab(n.lVal);
  }
  if (!found) return fm::raise(kInvalidArrayIndex, kInvalidArrayIndexText);
  found->AddRef();
  *out = found;
  return S_OK;
}

// ---- TabStrip -----------------------------------------------------------------------------------------------------

namespace {
using M = fm::Members<TabStrip>;
}

const fm::DispatchTable& TabStrip::dispatch_table() {
  static const fm::DispatchTable table = outside_classes().dispatch_table(
      "TabStrip", {
                      M::get<&TabStrip::get_Tabs, VT_DISPATCH>("Tabs", 2),
                      M::get<&TabStrip::get_SelectedItem, VT_DISPATCH>("SelectedItem", 15),
                  });
  return table;
}

const fm::EventTable& TabStrip::event_table() {
  static const fm::EventTable table = outside_classes().event_table(
      "TabStrip", {{"BeforeClick", kBeforeClick, {VT_BYREF | VT_I2}}, {"Click", DISPID_CLICK, {}}});
  return table;
}

const fm::ctl::ControlClass& TabStrip::control_class() {
  static const fm::ctl::ControlClass k = outside_classes().control_class("TabStrip");
  return k;
}

TabStrip::TabStrip() : m_collection(fm::make_object<TabCollection>(this)) {}

TabStrip::~TabStrip() {
  m_collection->detach();
  for (const ComPtr<Tab>& t : m_tabs) t->detach();
}

// OnDraw and tab_at both step along the row by this width, which keeps the picture and the click
// areas together. Seven ASCII letters give 12 + 49 = 61; five give 47, raised to 48.
int TabStrip::tab_width(const std::string& caption) {
  return std::max(48, 12 + 7 * static_cast<int>(caption.size()));
}

// Old tabs are detached before the list drops them, because a caller may still hold one and could
// otherwise reach a strip it no longer belongs to. The first new tab becomes selected without any
// event.
void TabStrip::set_tabs(std::vector<std::pair<std::string, std::string>> tabs) {
  for (const ComPtr<Tab>& t : m_tabs) t->detach();
  m_tabs.clear();
  for (auto& [caption, key] : tabs) m_tabs.push_back(fm::make_object<Tab>(this, std::move(caption), std::move(key)));
  m_selected = m_tabs.empty() ? 0 : 1;
  InvalidateControl();
}

// The same routine saves and loads, so both branches must exchange the settings in the same order.
// The selection is not stored.
void TabStrip::DoPropExchange(fm::ctl::PropExchange& px) {
  ControlBase::DoPropExchange(px);
  LONG count = static_cast<LONG>(m_tabs.size());
  fm::ctl::PX_Long(px, "Tabs", count, 0);
  if (!px.is_loading()) {
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
      const std::string n = "Tab" + std::to_string(i + 1);
      std::string caption = m_tabs[i]->caption(), key = m_tabs[i]->key();
      fm::ctl::PX_String(px, n + ".Caption", caption, n);
      fm::ctl::PX_String(px, n + ".Key", key, "");
    }
    return;
  }
  // A count the medium cannot hold is a damaged setting: no tabs rather than a huge allocation.
  if (count < 0 || count > 255) count = 0;
  std::vector<std::pair<std::string, std::string>> tabs;
  // A failed status ends the loop, and the tabs gathered until then are still installed.
  for (LONG i = 1; i <= count && SUCCEEDED(px.status()); ++i) {
    const std::string n = "Tab" + std::to_string(i);
    std::string caption, key;
    fm::ctl::PX_String(px, n + ".Caption", caption, n);
    fm::ctl::PX_String(px, n + ".Key", key, "");
    tabs.emplace_back(std::move(caption), std::move(key));
  }
  set_tabs(std::move(tabs));
}

HRESULT TabStrip::get_Tabs(IDispatch** out) {
  m_collection->AddRef();
  *out = m_collection.get();
  return S_OK;
}

// With no tabs m_selected is 0 and tab() gives null, so the caller gets a null object with S_OK.
HRESULT TabStrip::get_SelectedItem(IDispatch** out) {
  *out = nullptr;
  if (Tab* t = tab(m_selected)) {
    t->AddRef();
    *out = t;
  }
  return S_OK;
}

Tab* TabStrip::tab(int index) const {
  return index >= 1 && index <= tab_count() ? m_tabs[static_cast<std::size_t>(index - 1)].get() : nullptr;
}

int TabStrip::index_of(const Tab* t) const {
  for (int i = 1; i <= tab_count(); ++i)
    if (tab(i) == t) return i;
  return 0;
}

// BeforeClick runs while the old tab is still selected, and m_selected changes before Click, so a
// handler reading SelectedItem sees the old tab in the first event and the new one in the second.
void TabStrip::click_tab(int index) {
  if (!tab(index) || index == m_selected) return;
  // The strip stays alive through handlers that drop the last other reference.
  ComPtr<IDispatch> keep(self_dispatch());
  SHORT cancel = 0;
  FireEvent(kBeforeClick, fm::forms::by_ref(&cancel));
  // The handler may have changed the tabs, so the index is checked again before use.
  if (cancel != 0 || !tab(index)) return;
  m_selected = index;
  InvalidateControl();
  FireEvent(DISPID_CLICK);
}

// Starts at the same 2 pixels as OnDraw. With widths 61 and 48 the first tab takes x 2 to 62 and
// the second 63 to 110; the selected tab's wider outline is not counted.
int TabStrip::tab_at(int x, int y) const {
  if (y < 0 || y >= kTabHeight) return 0;
  int left = 2;
  for (int i = 1; i <= tab_count(); ++i) {
    const int w = tab_width(tab(i)->caption());
    if (x >= left && x < left + w) return i;
    left += w;
  }
  return 0;
}

bool TabStrip::OnCreate() {
  // The form's own controls show over the strip.
  SetWindowPos(GetHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

// A press beside the tabs gives index 0, which click_tab ignores, yet the message still counts as
// handled.
bool TabStrip::OnWindowMessage(UINT msg, WPARAM, LPARAM l, LRESULT& result) {
  if (msg != WM_LBUTTONDOWN) return false;
  click_tab(tab_at(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
  result = 0;
  return true;
}

void TabStrip::OnDraw(HDC dc, const RECT& bounds, const RECT&) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  HBRUSH back = CreateSolidBrush(face);
  FillRect(dc, &bounds, back);
  DeleteObject(back);
  HPEN light_pen = CreatePen(PS_SOLID, 1, light);
  HPEN shadow_pen = CreatePen(PS_SOLID, 1, shadow);
  // LineTo leaves out its end point, so each line stops one pixel short of the end passed in. The
  // old pen goes back because a pen must not be deleted while selected into a DC.
  auto edge = [&](int x0, int y0, int x1, int y1, HPEN pen) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
  };
  // The body below the tab row.
  const int top = bounds.top + kTabHeight;
  edge(bounds.left, top, bounds.right - 1, top, light_pen);
  edge(bounds.left, top, bounds.left, bounds.bottom - 1, light_pen);
  edge(bounds.right - 1, top, bounds.right - 1, bounds.bottom - 1, shadow_pen);
  edge(bounds.left, bounds.bottom - 1, bounds.right, bounds.bottom - 1, shadow_pen);
  // The tabs, the selected one raised and open to the body.
  m_font.set(AmbientFont().get());
  HGDIOBJ old_font = SelectObject(dc, m_font.hfont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  int left = bounds.left + 2;
  for (int i = 1; i <= tab_count(); ++i) {
    const std::string& caption = tab(i)->caption();
    const int w = tab_width(caption);
    const bool selected = i == m_selected;
    // With bounds at 0,0 a first tab 61 wide spans 2,2 to 63,20 when plain and 0,0 to 65,21 when
    // selected; the extra row at the bottom covers the body's top line.
    RECT r{left - (selected ? 2 : 0), bounds.top + (selected ? 0 : 2), left + w + (selected ? 2 : 0), top + (selected ? 1 : 0)};
    // The fill wipes out that stretch of the light line, which is why the body is drawn before the
    // tabs.
    if (selected) {
      HBRUSH b = CreateSolidBrush(face);
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    edge(r.left, r.bottom - 1, r.left, r.top, light_pen);
    edge(r.left, r.top, r.right - 1, r.top, light_pen);
    edge(r.right - 1, r.top, r.right - 1, r.bottom - (selected ? 1 : 0), shadow_pen);
    RECT text = r;
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Advances by the plain width even for the selected tab, to stay in step with tab_at.
    left += w;
  }
  SelectObject(dc, old_font);
  DeleteObject(light_pen);
  DeleteObject(shadow_pen);
}

}  // namespace fm::outside
