// ListBox: a list box as a block, around List1. Its value is the selection: a user's choice or a ListIndex put
// is input 2 (a put counts once, whether or not List1 raised Click for it), and DataReady tells the Wires to read
// NumericData, the selected item's ItemData. Items come from AddItem, the settings or a list file (FileName).
#pragma once

#include <string>

#include "platform/forms/ListBox.h"
#include "uicontrols/ButtonShell.h"
#include "uicontrols/ListFile.h"

namespace fmui {

class ListBox final : public ButtonShell<ListBox, fm::forms::ListBox> {
 public:
  static constexpr ProtocolSpec kSpec{2,          0x68030021, 0x6803000E, 0x68030020, 0x68030022,
                                      0x68030023, 0x68030024, 0x68030000, 0x60030035, 0x60030036,
                                      0x60030037, 10,         1200,       450,        706,
                                      "ListBox"};
  static constexpr DISPID kClick = 1;

  ListBox();
  static const fm::DispatchTable& dispatch_table();
  static const fm::EventTable& event_table();
  static const fm::ctl::ControlClass& control_class();

  HRESULT get_TopIndex(SHORT* out) { return inner().get_TopIndex(out); }
  HRESULT put_TopIndex(SHORT value);
  HRESULT get_text(BSTR* out) { return inner().get_Text(out); }
  HRESULT put_text(BSTR value);
  HRESULT get_Style(SHORT* out) { return inner().get_Style(out); }
  HRESULT get_Sorted(VARIANT_BOOL* out) { return inner().get_Sorted(out); }
  HRESULT get_Selected(SHORT index, VARIANT_BOOL* out);
  HRESULT put_Selected(SHORT index, VARIANT_BOOL value);
  HRESULT get_SelCount(SHORT* out) { return inner().get_SelCount(out); }
  HRESULT get_NumericData(LONG* out);
  HRESULT get_NewIndex(SHORT* out) { return inner().get_NewIndex(out); }
  HRESULT get_MultiSelect(SHORT* out) { return inner().get_MultiSelect(out); }
  HRESULT get_ListIndex(SHORT* out) { return inner().get_ListIndex(out); }
  HRESULT put_ListIndex(SHORT value);
  HRESULT get_ListCount(SHORT* out) { return inner().get_ListCount(out); }
  HRESULT get_List(SHORT index, VARIANT* out);
  HRESULT put_List(SHORT index, const VARIANT& value);
  HRESULT get_ItemData(SHORT index, VARIANT* out);
  HRESULT put_ItemData(SHORT index, const VARIANT& value);
  HRESULT get_IntegralHeight(VARIANT_BOOL* out) { return inner().get_IntegralHeight(out); }
  HRESULT get_FontSizeSingle(float* out);
  HRESULT put_FontSizeSingle(float value);
  HRESULT get_FileName(BSTR* out);
  HRESULT put_FileName(BSTR value);
  HRESULT get_Columns(SHORT* out) { return inner().get_Columns(out); }
  HRESULT AddItem(BSTR item, const VARIANT& index, VARIANT* out);
  HRESULT Clear(VARIANT* out);
  HRESULT RemoveItem(SHORT index, VARIANT* out);
  HRESULT ShowPropertyPages(VARIANT_BOOL* out) override;

  void InitProperties() override;
  void ReadProperties(fm::forms::UserPropertyBag& bag) override;
  void WriteProperties(fm::forms::UserPropertyBag& bag) override;
  void Resize() override;

  // Used by the shell.
  void OnInnerEvent(DISPID dispid, DISPPARAMS* params);
  void apply_value(bool) {}

 private:
  void load_list_file();
  std::string m_file_name;
  LONG m_numeric_data = 0;
  bool m_index_set_by_code = false;
};

}  // namespace fmui
