// ComboBox: a combo box as a block, around three constituent combos Combo1(0..2), one for each style, that
// always hold the same items. Only the box of index Style is shown and read. A choice or an edit in the shown
// box is input 2 (its Click or Change); a ListIndex put selects in every box and counts through that Click.
// NumericData is the selected item's ItemData. Items come from AddItem, the settings or a list file (FileName).
#pragma once

#include <array>
#include <string>

#include "platform/forms/ComboBox.h"
#include "platform/ole/Font.h"
#include "uicontrols/ButtonShell.h"
#include "uicontrols/ListFile.h"
#include "uicontrols/UIProtocol.h"

namespace fmui {

class ComboBox final : public Protocol<ComboBox> {
 public:
  static constexpr ProtocolSpec kSpec{2,          0x68030020, 0x6803000F, 0x6803001F, 0x68030021,
                                      0x68030022, 0x68030023, 0x68030000, 0x60030036, 0x60030037,
                                      0x60030038, 8,          1800,       315,        702,
                                      "ComboBox"};
  static constexpr DISPID kChange = 1;
  static constexpr DISPID kClick = 2;
  using Box = fm::forms::ComboBox;

  ComboBox();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  Box& box(int i) { return *m_boxes[static_cast<std::size_t>(i)]; }
  Box& active() { return box(m_style); }

  HRESULT get_Visible(VARIANT_BOOL* out);
  HRESULT put_Visible(VARIANT_BOOL value);
  HRESULT get_TopIndex(SHORT* out) { return active().get_TopIndex(out); }
  HRESULT put_TopIndex(SHORT value);
  HRESULT get_ToolTipText(BSTR* out);
  HRESULT put_ToolTipText(BSTR) { return S_OK; }  // the shown tip comes from the stored setting only
  HRESULT get_text(BSTR* out) { return active().get_Text(out); }
  HRESULT put_text(BSTR value);
  HRESULT get_Style(LONG* out);
  HRESULT put_Style(LONG value);
  HRESULT get_Sorted(VARIANT_BOOL* out) { return active().get_Sorted(out); }
  HRESULT get_selText(BSTR* out) { return active().get_SelText(out); }
  HRESULT put_selText(BSTR value);
  HRESULT get_SelStart(SHORT* out);
  HRESULT put_SelStart(SHORT value);
  HRESULT get_SelLength(SHORT* out);
  HRESULT put_SelLength(SHORT value);
  HRESULT get_NumericData(LONG* out);
  HRESULT get_NewIndex(SHORT* out) { return active().get_NewIndex(out); }
  HRESULT get_Locked(VARIANT_BOOL* out) { return active().get_Locked(out); }
  HRESULT put_Locked(VARIANT_BOOL value);
  HRESULT get_ListIndex(SHORT* out) { return active().get_ListIndex(out); }
  HRESULT put_ListIndex(SHORT value);
  HRESULT get_ListCount(SHORT* out) { return active().get_ListCount(out); }
  HRESULT get_List(SHORT index, VARIANT* out);
  HRESULT put_List(SHORT index, const VARIANT& value);
  HRESULT get_ItemData(SHORT index, VARIANT* out);
  HRESULT put_ItemData(SHORT index, const VARIANT& value);
  HRESULT get_IntegralHeight(VARIANT_BOOL* out) { return active().get_IntegralHeight(out); }
  HRESULT get_ForeColor(LONG* out) { return active().get_ForeColor(out); }
  HRESULT put_ForeColor(LONG value);
  HRESULT get_BackColor(LONG* out) { return active().get_BackColor(out); }
  HRESULT put_BackColor(LONG value);
  // Looks of the three boxes (RightToLeft, CausesValidation; MousePointer, Appearance) read from the shown one.
  template <bool fm::forms::ControlLooks::*F, const char* Name>
  HRESULT get_look_flag(VARIANT_BOOL* out) {
    *out = vbool(active().looks().*F);
    return S_OK;
  }
  template <bool fm::forms::ControlLooks::*F, const char* Name>
  HRESULT put_look_flag(VARIANT_BOOL value) {
    for (int i = 0; i < 3; ++i) box(i).looks().*F = value != 0;
    PropertyChanged(Name);
    return S_OK;
  }
  template <SHORT fm::forms::ControlLooks::*F, const char* Name>
  HRESULT get_look_short(SHORT* out) {
    *out = active().looks().*F;
    return S_OK;
  }
  template <SHORT fm::forms::ControlLooks::*F, const char* Name>
  HRESULT put_look_short(SHORT value) {
    const bool ok = F == &fm::forms::ControlLooks::mouse_pointer ? fm::forms::valid_mouse_pointer(value)
                                                                  : (value == 0 || value == 1);
    if (!ok) return ThrowError(CTL_E_INVALIDPROPERTYVALUE, "Invalid property value");
    for (int i = 0; i < 3; ++i) box(i).looks().*F = value;
    PropertyChanged(Name);
    return S_OK;
  }
  HRESULT get_FontUnderline(VARIANT_BOOL* out);
  HRESULT put_FontUnderline(VARIANT_BOOL value);
  HRESULT get_FontStrikethru(VARIANT_BOOL* out);
  HRESULT put_FontStrikethru(VARIANT_BOOL value);
  HRESULT get_FontSize(float* out);
  HRESULT put_FontSize(float value);
  HRESULT get_FontName(BSTR* out);
  HRESULT put_FontName(BSTR value);
  HRESULT get_FontBold(VARIANT_BOOL* out);
  HRESULT put_FontBold(VARIANT_BOOL value);
  HRESULT get_FontItalic(VARIANT_BOOL* out);
  HRESULT put_FontItalic(VARIANT_BOOL value);
  HRESULT get_Font(IDispatch** out) { return active().get_Font(out); }
  HRESULT put_Font(IDispatch* font);
  HRESULT get_FileName(BSTR* out);
  HRESULT put_FileName(BSTR value);
  HRESULT get_Enabled(VARIANT_BOOL* out) { return active().get_Enabled(out); }
  HRESULT put_Enabled(VARIANT_BOOL value);
  HRESULT AddItem(BSTR item, const VARIANT& index, VARIANT* out);
  HRESULT Clear(VARIANT* out);
  HRESULT Refresh(VARIANT* out);
  HRESULT RemoveItem(SHORT index, VARIANT* out);
  HRESULT ShowPropertyPages(VARIANT_BOOL* out) override;

  void InitProperties() override;
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;
  void Resize() override;

 private:
  void on_box_event(int index, DISPID dispid, DISPPARAMS* params);
  // The same call on boxes 0, 1 and 2, stopping at the first refusal (the first box refuses what all would).
  template <class F>
  HRESULT each(F f) {
    for (int i = 0; i < 3; ++i) {
      const HRESULT hr = f(box(i));
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  fm::ole::FontDesc font();
  HRESULT set_font(const fm::ole::FontDesc& d, const char* name);
  void show_active();
  void load_list_file();

  std::array<ComPtr<Box>, 3> m_boxes;
  int m_style = 0;
  std::string m_file_name;
  std::string m_initial_text;
  LONG m_numeric_data = 0;
};

}  // namespace fmui
