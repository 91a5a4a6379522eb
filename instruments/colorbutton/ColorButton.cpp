// The page colour button: its owner-drawn picture, the press that opens the colour dialog, and its data exchange.
#include "instruments/colorbutton/ColorButton.h"

#include "platform/ctl/Control.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/PropertyFrame.h"
#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fmvi {

namespace {
// Shows a colour on an existing button window by taking over its window procedure, and lets the
// user change it in the common colour dialog. window_proc finds the object through the window's
// user data and on_message handles the message; paints, presses and focus changes all end in
// DrawItem. DrawItem does more than paint: a selection draw can also post the message that opens
// the dialog. The window keeps a raw pointer to the object, which therefore must stay in place
// until Detach or the window's destruction.
constexpr int kCaptionCapacity = 32;  // the caption drawn: up to 31 characters
}

// ---- The window -----------------------------------------------------------------------------------------------

bool CColorButton::Attach(HWND button, fm::ole::PropertyPage* page) {
  // An earlier button gets its own procedure back first, even when the new handle is then refused.
  Detach();
  if (!IsWindow(button)) return false;
  m_hwnd = button;
  m_page = page;
  // The user data goes in before the procedure, so the first message to reach window_proc already
  // finds its object.
  SetWindowLongPtr(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_chained = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CColorButton::window_proc)));
  Repaint();
  return true;
}

void CColorButton::Detach() {
  if (!m_hwnd) return;
  if (IsWindow(m_hwnd)) {
    SetWindowLongPtr(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_chained));
    SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
  }
  m_hwnd = nullptr;
  m_chained = nullptr;
  m_page = nullptr;
}

LRESULT CColorButton::window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<CColorButton*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // on_message clears m_hwnd at WM_NCDESTROY, so a message that comes later falls through to the
  // default procedure.
  if (!self || self->m_hwnd != hwnd) return DefWindowProc(hwnd, msg, w, l);
  return self->on_message(msg, w, l);
}

// The owner-drawn push button's behaviour: paints, presses and focus changes become draws of the item.
LRESULT CColorButton::on_message(UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(m_hwnd, &ps);
      draw(dc, ODA_DRAWENTIRE);
      EndPaint(m_hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A further press while one is held is ignored: its extra selection draw would upset the
      // pairing of press and release that DrawItem counts on.
      if (m_pressed) return 0;
      SetCapture(m_hwnd);
      if (GetFocus() != m_hwnd) SetFocus(m_hwnd);
      m_pressed = true;
      draw(ODA_SELECT);
      return 0;
    case WM_LBUTTONUP: {
      // A release whose press began elsewhere draws nothing and sends no click.
      if (!m_pressed) return 0;
      m_pressed = false;
      ReleaseCapture();
      // Drawn wherever the mouse is let go, so the release still pairs with its press; only the
      // click below depends on the position.
      draw(ODA_SELECT);
      RECT client{};
      GetClientRect(m_hwnd, &client);
      // Under capture the mouse may be left of or above the button, so the coordinates are signed:
      // 0xFFFB means -5.
      const POINT at{static_cast<SHORT>(LOWORD(l)), static_cast<SHORT>(HIWORD(l))};
      if (PtInRect(&client, at)) {
        const int id = GetDlgCtrlID(m_hwnd);
        // The chained procedure never sees these mouse messages, so the parent's click notice has
        // to be sent from here.
        SendMessage(GetParent(m_hwnd), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(m_hwnd));
      }
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      draw(ODA_FOCUS);
      return 0;
    case kOpenColorDialog:
      OpenColorDialog();
      return 0;
    case WM_NCDESTROY: {
      // Both handles are copied out before the members are cleared, as the last call still needs
      // them. Detach then finds nothing to undo.
      const WNDPROC chained = m_chained;
      const HWND hwnd = m_hwnd;
      m_hwnd = nullptr;
      m_chained = nullptr;
      return chained ? CallWindowProc(chained, hwnd, msg, w, l) : DefWindowProc(hwnd, msg, w, l);
    }
    default:
      break;
  }
  return m_chained ? CallWindowProc(m_chained, m_hwnd, msg, w, l) : DefWindowProc(m_hwnd, msg, w, l);
}

// Draws at once, outside WM_PAINT, because a repaint would arrive as ODA_DRAWENTIRE and lose the
// action.
void CColorButton::draw(UINT action) {
  HDC dc = GetDC(m_hwnd);
  draw(dc, action);
  ReleaseDC(m_hwnd, dc);
}

void CColorButton::draw(HDC dc, UINT action) {
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(m_hwnd));
  item.itemAction = action;
  if (m_pressed) item.itemState |= ODS_SELECTED;
  if (GetFocus() == m_hwnd) item.itemState |= ODS_FOCUS;
  if (!IsWindowEnabled(m_hwnd)) item.itemState |= ODS_DISABLED;
  item.hwndItem = m_hwnd;
  item.hDC = dc;
  GetClientRect(m_hwnd, &item.rcItem);
  DrawItem(item);
}

void CColorButton::Repaint() {
  if (!m_hwnd) return;
  // No background erase is asked for, since DrawItem fills the whole rectangle itself.
  InvalidateRect(m_hwnd, nullptr, FALSE);
  UpdateWindow(m_hwnd);
}

// ---- The picture ----------------------------------------------------------------------------------------------

void CColorButton::DrawItem(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT whole = item.rcItem;
  FillRect(dc, &whole, GetSysColorBrush(COLOR_BTNFACE));

  // A square swatch as high as the button at its right; the caption centred in the rest.
  const LONG side = whole.bottom - whole.top;
  // For a button 100 wide and 24 high the swatch spans x 76 to 100 and the caption 0 to 76; the
  // inset below then leaves the swatch 78 to 98.
  RECT swatch{whole.right - side, whole.top, whole.right, whole.bottom};
  const RECT caption{whole.left, whole.top, swatch.left, whole.bottom};

  char text[kCaptionCapacity] = {};
  const int length = item.hwndItem ? GetWindowText(item.hwndItem, text, kCaptionCapacity) : 0;
  if (length > 0) {
    RECT r = caption;
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_colour =
        SetTextColor(dc, GetSysColor((item.itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawTextA(dc, text, length, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
  }

  InflateRect(&swatch, -2, -2);
  HBRUSH fill = CreateSolidBrush(m_color);
  FillRect(dc, &swatch, fill);
  DeleteObject(fill);
  DrawEdge(dc, &swatch, EDGE_SUNKEN, BF_RECT);

  if (item.itemAction & ODA_DRAWENTIRE) DrawEdge(dc, &whole, EDGE_RAISED, BF_RECT);
  // The dialog's message is posted, not sent, so this draw finishes and its device context is
  // released before the modal dialog runs.
  if (item.itemAction & ODA_SELECT) {
    DrawEdge(dc, &whole, BDR_SUNKENOUTER, BF_RECT);
    // Of the two selection draws of a press and its release, the first opens the dialog.
    if (m_open_on_select && item.hwndItem) PostMessage(item.hwndItem, kOpenColorDialog, 0, 0);
    // The press finds true, posts and leaves false; the release finds false, posts nothing and
    // restores true. An odd number of selection draws would move the opening to the release.
    m_open_on_select = !m_open_on_select;
  }
  if ((item.itemAction & ODA_FOCUS) && (item.itemState & ODS_FOCUS)) {
    DrawEdge(dc, &whole, EDGE_RAISED, BF_RECT);
    RECT focus = caption;
    InflateRect(&focus, -2, -2);
    // DrawFocusRect works by XOR, so a second call on the same pixels would erase it; the fill at
    // the top of DrawItem gives it a fresh ground each time.
    DrawFocusRect(dc, &focus);
  }
}

void CColorButton::SetColor(COLORREF color) {
  m_color = color;
  Repaint();
}

// ---- The colour dialog ----------------------------------------------------------------------------------------

void CColorButton::OpenColorDialog() {
  if (!m_hwnd) return;
  CHOOSECOLOR cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = m_hwnd;
  cc.rgbResult = m_color;
  // The array belongs to the object, so the user's custom colours last from one opening to the
  // next.
  cc.lpCustColors = m_custom_colors;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
  // The hook is a static function and gets back to the button through this value.
  cc.lCustData = reinterpret_cast<LPARAM>(this);
  cc.lpfnHook = &CColorButton::place_dialog;
  // On cancel or failure the colour stays and the page is not marked.
  if (!ChooseColor(&cc)) return;
  m_color = cc.rgbResult;
  Repaint();
  if (m_page) m_page->mark_changed(GetDlgCtrlID(m_hwnd));
}

// The dialog opens at the button's left edge below it; it ends at the button's right edge instead when it would
// pass the screen's right edge, and sits above the button when it would pass the bottom.
UINT_PTR CColorButton::place_dialog(HWND box, UINT msg, WPARAM, LPARAM l) {
  if (msg != WM_INITDIALOG) return 0;
  const auto* cc = reinterpret_cast<const CHOOSECOLOR*>(l);
  const auto* self = cc ? reinterpret_cast<const CColorButton*>(cc->lCustData) : nullptr;
  if (!self || !self->m_hwnd) return 0;
  RECT button{}, dialog{};
  GetWindowRect(self->m_hwnd, &button);
  GetWindowRect(box, &dialog);
  const LONG width = dialog.right - dialog.left, height = dialog.bottom - dialog.top;
  LONG x = button.left, y = button.bottom;
  // On a screen 1024 wide, a button from 900 to 980 and a dialog 450 wide reach 1350, so x becomes
  // 980 - 450 = 530.
  if (x + width > GetSystemMetrics(SM_CXSCREEN)) x = button.right - width;
  if (y + height > GetSystemMetrics(SM_CYSCREEN)) y = button.top - height;
  SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// ---- Data exchange --------------------------------------------------------------------------------------------

void DDX_ColorButton(bool saving, CColorButton& button, OLE_COLOR& value) {
  // A system colour was turned into RGB on loading, so saving writes that RGB value and not the
  // system index. Loading goes through SetColor, which does not mark the page changed.
  if (saving) value = button.GetColor();
  else button.SetColor(fm::ctl::TranslateColor(value));
}

}  // namespace fmvi
