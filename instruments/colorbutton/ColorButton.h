// CColorButton: an owner-drawn push button of a property page that shows and edits one colour beside its
// caption. A press opens the colour dialog at the button; OK stores the colour, repaints the swatch and marks the
// button changed on its page. DDX_ColorButton binds it to a control's OLE_COLOR.
//
//   CColorButton fore;
//   fore.Attach(GetDlgItem(page_window, 207), page);    // the page's owner-drawn button 207
//   DDX_ColorButton(false, fore, fore_color);             // load: shows the control's colour
//   ... the user presses it and picks a colour ...
//   DDX_ColorButton(true, fore, fore_color);              // save: the colour shown
#pragma once

#include "platform/ole/OleInterfaces.h"
#include "platform/win/OwnerDraw.h"
#include "platform/win/Window.h"

namespace fm::ole {
class PropertyPage;
}

namespace fmvi {

class CColorButton {
 public:
  // Posted to the button by the press's selection draw; its handler opens the colour dialog.
  static constexpr UINT kOpenColorDialog = 0x1234;

  CColorButton() = default;
  ~CColorButton() { Detach(); }
  CColorButton(const CColorButton&) = delete;
  CColorButton& operator=(const CColorButton&) = delete;

  // Takes over an existing button window (its procedure is chained); page, when given, is told of a change.
  bool Attach(HWND button, fm::ole::PropertyPage* page = nullptr);
  void Detach();
  HWND hwnd() const { return m_hwnd; }

  COLORREF GetColor() const { return m_color; }
  // Stores the colour and repaints the button.
  void SetColor(COLORREF color);

  // The owner-draw handler: what the button's WM_DRAWITEM comes to.
  void DrawItem(const DRAWITEMSTRUCT& item);

 private:
  static LRESULT window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
  static UINT_PTR place_dialog(HWND box, UINT msg, WPARAM w, LPARAM l);
  LRESULT on_message(UINT msg, WPARAM w, LPARAM l);
  // Draws one action with the button's present state, as the owner-drawn button asks it to.
  void draw(HDC dc, UINT action);
  void draw(UINT action);
  void OpenColorDialog();
  void Repaint();

  HWND m_hwnd = nullptr;
  WNDPROC m_chained = nullptr;
  fm::ole::PropertyPage* m_page = nullptr;
  COLORREF m_color = 0;
  // Set at first and flipped by every selection draw: of a press and its release, only the press opens.
  bool m_open_on_select = true;
  bool m_pressed = false;
  COLORREF m_custom_colors[16] = {};
};

// Data exchange with a control's colour: loading shows value translated to RGB (system colours included), saving
// gives back the colour shown.
void DDX_ColorButton(bool saving, CColorButton& button, OLE_COLOR& value);

}  // namespace fmvi
