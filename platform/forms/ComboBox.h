// The runtime's plain combo box: a list of items (ItemList.h) with an edit field, in one of three styles fixed
// when it is made: 0 a drop-down combo (edit field and a list that drops down), 1 a simple combo (edit field and
// a list always shown), 2 a drop-down list (no edit field: its text is the selected item's). Unsorted.
//
// Notifications, raised inside the call that caused them:
//   Change  the edit text changed: typed, or put through Text (styles 0 and 1)
//   Click   the selection changed: chosen by the user, by a key, or put through ListIndex; the edit text follows
//           the chosen item without Change. A put of the current ListIndex raises nothing; so do AddItem,
//           RemoveItem and Clear.
// An edit text that is no longer the selected item's leaves nothing selected (ListIndex -1), without Click.
// The drop-down styles take the height of one line of their font plus their edit border; the simple combo keeps
// the height it is given.
//
// Kind in a layout file: "Forms.ComboBox"; its settings "Style", "Text", "Locked", "IntegralHeight" and the
// items ("ListCount", "List(i)", "ItemData(i)").
#pragma once

#include <string>
#include <string_view>

#include "platform/forms/ListControl.h"

namespace fm::forms {

constexpr DISPID kEventDropDown = 4;

class ComboBox final : public ListControl<ComboBox> {
 public:
  enum Style : SHORT { kDropDownCombo = 0, kSimpleCombo = 1, kDropDownList = 2 };
  explicit ComboBox(SHORT style = kDropDownCombo);

  static const DispatchTable& dispatch_table();
  static const EventTable& event_table();
  static const ctl::ControlClass& control_class();
  void DoPropExchange(ctl::PropExchange& px) override;
  HRESULT SetExtent(DWORD aspect, SIZEL* size) override;

  // ---- Members, in the table's order --------------------------------------------------------------------------
  HRESULT get_Text(BSTR* out);
  HRESULT put_Text(BSTR value);  // ignored in style 2
  HRESULT get_Style(SHORT* out);
  HRESULT get_SelStart(LONG* out);
  HRESULT put_SelStart(LONG value);
  HRESULT get_SelLength(LONG* out);
  HRESULT put_SelLength(LONG value);
  HRESULT get_SelText(BSTR* out);
  HRESULT put_SelText(BSTR value);
  HRESULT get_Locked(VARIANT_BOOL* out);
  HRESULT put_Locked(VARIANT_BOOL value);
  HRESULT get_IntegralHeight(VARIANT_BOOL* out);
  // ListIndex, ListCount, List, ItemData, NewIndex, TopIndex, Sorted, AddItem, RemoveItem, Clear, Refresh:
  // ListControl.h.

  // ---- What the user does -------------------------------------------------------------------------------------
  // choose(i), dbl_click(), scroll_to(top): ListControl.h; a locked box takes no choice.
  void drop_down();  // the list is about to drop down (styles 0 and 2)
  // Keys (Typing.h): into the edit field in styles 0 and 1; Up and Down move the selection; in style 2 a
  // character selects the next item that starts with it.
  void key_stroke(const Keystroke& k) override;
  void type(std::string_view keys);

  // ---- On a screen (ControlScreen.cpp) -------------------------------------------------------------------------
  // The button (or a drop-down list's field) opens the list, a popup of up to 8 rows below the box: a click on a
  // row chooses it and closes the list, Esc or a click elsewhere closes it. F4 and Alt+Down open it too.
  OLE_COLOR DefaultBackColor() const override { return 0x80000005; }
  OLE_COLOR DefaultForeColor() const override { return 0x80000008; }
  void paint(HDC dc, const RECT& bounds, const Look& look);
  void mouse_press(POINT p, SHORT shift);
  void open_list();
  void close_list();
  // The popup while the list is open, else null.
  HWND list_window() const { return m_list_window; }
  ~ComboBox() override;

  // ---- The state, for the user controls that wrap it -----------------------------------------------------------
  SHORT style() const { return m_style; }
  bool has_edit() const { return m_style != kDropDownList; }
  std::string text() const;
  bool locked() const { return m_locked; }

  // The edit field as typing acts on it (Typing.h).
  LONG sel_start() const { return m_edit.sel_start(); }
  LONG sel_length() const { return m_edit.sel_length(); }
  void select(LONG start, LONG length) { m_edit.select(start, length); }
  LONG caret() const { return m_edit.caret(); }
  void extend_to(LONG caret) { m_edit.extend_to(caret); }
  void replace_selection(const std::string& text);

 private:
  friend class ListControl<ComboBox>;
  // The selection moves to i (already checked); the edit text follows; Click when it moved.
  void select_item(SHORT i);
  void list_cleared() { m_edit.set(std::string()); }
  bool takes_input() const { return !m_locked; }
  ComPtr<IDispatch> shown_font() const;
  void fit_height();
  // The edit text changed by typing or a put: the selection goes when it is no longer the item's; Change.
  void edit_changed();

  SHORT m_style;
  EditText m_edit;
  BOOL m_locked = FALSE;
  BOOL m_integral_height = TRUE;
  HWND m_list_window = nullptr;
};

}  // namespace fm::forms
