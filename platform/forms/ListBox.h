// The runtime's plain list box: one column, unsorted, standard style, single selection, and an integral height:
// the box shows whole items only, so a height it is given is cut to its border and the items that fit (one at
// least; ItemList.h), and the cut height is its extent.
//
// Click is raised inside the call that changed the selection: the user's choice, a key, or a put of ListIndex,
// Text or Selected; a put of the current ListIndex raises nothing, and neither do AddItem, RemoveItem and Clear.
//
// Kind in a layout file: "Forms.ListBox"; its items as settings ("ListCount", "List(i)", "ItemData(i)").
#pragma once

#include <string>
#include <string_view>

#include "platform/forms/ListControl.h"

namespace fm::forms {

class ListBox final : public ListControl<ListBox> {
 public:
  ListBox();
  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;

  // ---- Members, in the table's order (the list members: ListControl.h) -------------------------------------------
  HRESULT get_Text(BSTR* out);    // the selected item's text
  HRESULT put_Text(BSTR value);   // selects the first item of that text (without case); none: nothing changes
  HRESULT get_Selected(SHORT index, VARIANT_BOOL* out);  // outside the list: 381
  HRESULT put_Selected(SHORT index, VARIANT_BOOL value);  // True selects it, False on the selected one clears
  HRESULT get_SelCount(SHORT* out);
  HRESULT get_Columns(SHORT* out);
  HRESULT get_Style(SHORT* out);
  HRESULT get_MultiSelect(SHORT* out);
  HRESULT get_IntegralHeight(VARIANT_BOOL* out);

  // ---- What the user does (choose, dbl_click, scroll_to: ListControl.h) --------------------------------------------
  // Up and Down move the selection, a character selects the next item that starts with it.
  void key_stroke(const Keystroke& k) override;
  // On a screen (ControlScreen.cpp): the rows; a press chooses the row under it, a drag follows.
  OLE_COLOR DefaultBackColor() const override { return 0x80000005; }
  OLE_COLOR DefaultForeColor() const override { return 0x80000008; }
  void paint(HDC dc, const RECT& bounds, const Look& look);
  void mouse_press(POINT p, SHORT shift);
  void mouse_drag(POINT p);
  std::string text() const;

 private:
  friend class ListControl<ListBox>;
  void select_item(SHORT i);
  void list_cleared() {}
  bool takes_input() const { return true; }
  void fit_height();
};

}  // namespace fm::forms
