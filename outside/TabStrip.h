// The tab strip of the list dialog, the text options dialog and the grid's settings dialog: tabs (Caption, Key,
// 1-based Index) from the layout, drawn along the top of the control's window, which lies below the form's
// other controls. A click on another tab fires BeforeClick(Cancel, by reference) and, unless cancelled, selects
// it, repaints and fires Click; a click on the selected tab fires nothing. `SelectedItem` (15) answers the
// selected tab's object.
//
// Stored settings (bag or stream, in this order): "Tabs" (the count), then "Tab1.Caption", "Tab1.Key", ...
#pragma once

#include <string>
#include <vector>

#include "platform/com/Dispatch.h"
#include "platform/ctl/Control.h"
#include "platform/ctl/FontHolder.h"

namespace fm::outside {

class TabStrip;

// One tab. It stays valid after the strip is gone (it then selects nothing).
class Tab final : public fm::DispatchObject<Tab> {
 public:
  static const fm::DispatchTable& dispatch_table();
  Tab(TabStrip* strip, std::string caption, std::string key) : m_strip(strip), m_caption(std::move(caption)), m_key(std::move(key)) {}

  HRESULT get_Caption(BSTR* out);
  HRESULT put_Caption(BSTR value);
  HRESULT get_Key(BSTR* out);
  HRESULT put_Key(BSTR value);
  HRESULT get_Index(SHORT* out);
  HRESULT get_Selected(VARIANT_BOOL* out);
  // True works as a click on the tab (BeforeClick, then Click); False does nothing.
  HRESULT put_Selected(VARIANT_BOOL value);

  const std::string& caption() const { return m_caption; }
  const std::string& key() const { return m_key; }
  void detach() { m_strip = nullptr; }

 private:
  TabStrip* m_strip;
  std::string m_caption, m_key;
};

// The strip's tabs: Count, Item(index from 1, or key) as its default member.
class TabCollection final : public fm::DispatchObject<TabCollection> {
 public:
  static const fm::DispatchTable& dispatch_table();
  explicit TabCollection(TabStrip* strip) : m_strip(strip) {}
  HRESULT get_Count(SHORT* out);
  HRESULT get_Item(const VARIANT& index, IDispatch** out);
  void detach() { m_strip = nullptr; }

 private:
  TabStrip* m_strip;
};

class TabStrip final : public fm::ctl::Control<TabStrip> {
 public:
  static constexpr DISPID kBeforeClick = 1;
  // The tab row's height and each tab's width, in pixels: 12 + 7 per character, at least 48.
  static constexpr int kTabHeight = 20;
  static int tab_width(const std::string& caption);

  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();
  TabStrip();
  ~TabStrip() override;
  void DoPropExchange(fm::ctl::PropExchange& px) override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  bool OnCreate() override;
  bool OnWindowMessage(UINT msg, WPARAM w, LPARAM l, LRESULT& result) override;

  HRESULT get_Tabs(IDispatch** out);
  HRESULT get_SelectedItem(IDispatch** out);

  // Drivers and the tab objects: a click on tab `index` (1-based); out of range does nothing.
  void click_tab(int index);
  // The tab at a point of the control's window (1-based), 0 for none.
  int tab_at(int x, int y) const;
  int tab_count() const { return static_cast<int>(m_tabs.size()); }
  Tab* tab(int index) const;
  int index_of(const Tab* tab) const;
  int selected() const { return m_selected; }

 private:
  void set_tabs(std::vector<std::pair<std::string, std::string>> tabs);

  std::vector<ComPtr<Tab>> m_tabs;
  ComPtr<TabCollection> m_collection;
  int m_selected = 0;
  fm::ctl::FontHolder m_font;
};

}  // namespace fm::outside
