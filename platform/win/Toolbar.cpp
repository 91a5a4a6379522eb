// The flat toolbar: its buttons, their rows, the press and the check state, and its painting.
#include "platform/win/Toolbar.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/win/Input.h"
#include "platform/win/OwnerDraw.h"
#include "platform/win/Window.h"

namespace fm::win {

namespace {

// Keeps a record of font, buttons and held press for each toolbar window, found by handle. Nothing
// about the layout is stored: painting, hit tests and queries all derive it from the text widths
// and a width in pixels, so they agree after a resize or a font change. A press is held from
// button down to button up, and the command goes to the parent only if both fall on the same
// button. No lock guards the records.
constexpr int kPicture = 16;
constexpr int kPadding = 6;   // left of the picture and right of the text
constexpr int kGap = 4;       // between picture and text
constexpr int kHeight = 22;

struct ButtonState {
  ToolbarButton button;
  bool pressed = false;
};

struct ToolbarState {
  HFONT font = nullptr;
  std::vector<ButtonState> buttons;
  int pressing = -1;  // the button under a held press
};

std::map<HWND, ToolbarState>& toolbars() {
  static std::map<HWND, ToolbarState> t;
  return t;
}

// The pointer survives other toolbars coming and going, since map nodes don't move, but not this
// one's WM_NCDESTROY.
ToolbarState* find(HWND hwnd) {
  auto it = toolbars().find(hwnd);
  return it == toolbars().end() ? nullptr : &it->second;
}

// The selected font decides the width, so it must be the one paint uses; a null font leaves the
// DC's own in place.
int text_width(HWND hwnd, const ToolbarState& t, const std::string& text) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = t.font ? SelectObject(dc, t.font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size.cx;
}

SIZE button_size(HWND hwnd, const ToolbarState& t) {
  int widest = 0;
  for (const ButtonState& b : t.buttons) widest = std::max(widest, text_width(hwnd, t, b.button.text));
  // A widest text of 50 gives 6 + 16 + 4 + 50 + 6 = 82; with no buttons the width is 32.
  return SIZE{kPadding + kPicture + kGap + widest + kPadding, kHeight};
}

int per_row(HWND hwnd, const ToolbarState& t, int width) {
  const SIZE size = button_size(hwnd, t);
  // Counts whole buttons: at 82 each, a width of 200 holds 2 and a width of 70 holds none.
  return size.cx > 0 ? std::max(0, width / static_cast<int>(size.cx)) : 0;
}

RECT rect_of(HWND hwnd, const ToolbarState& t, std::size_t index) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const int n = per_row(hwnd, t, client.right - client.left);
  if (n == 0) return RECT{};
  const SIZE size = button_size(hwnd, t);
  // With 2 buttons of 82 x 22 per row, index 5 is column 1, row 2, and spans 82, 44 to 164, 66.
  const int col = static_cast<int>(index) % n, row = static_cast<int>(index) / n;
  return RECT{col * size.cx, row * size.cy, (col + 1) * size.cx, (row + 1) * size.cy};
}

int hit(HWND hwnd, const ToolbarState& t, POINT p) {
  for (std::size_t i = 0; i < t.buttons.size(); ++i) {
    const RECT r = rect_of(hwnd, t, i);
    if (PtInRect(&r, p)) return static_cast<int>(i);
  }
  return -1;
}

void paint(HWND hwnd, ToolbarState& t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ old_font = t.font ? SelectObject(dc, t.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  HDC pictures = CreateCompatibleDC(dc);
  for (std::size_t i = 0; i < t.buttons.size(); ++i) {
    const ButtonState& b = t.buttons[i];
    RECT r = rect_of(hwnd, t, i);
    if (IsRectEmpty(&r)) continue;
    const bool down = b.pressed || b.button.checked;
    if (down) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    // A held press moves the content by one pixel; a checked button at rest is sunken but not
    // shifted.
    const int shift = b.pressed ? 1 : 0;
    const int top = r.top + (kHeight - kPicture) / 2 + shift;
    if (b.button.picture) {
      HGDIOBJ old = SelectObject(pictures, b.button.picture);
      BitBlt(dc, r.left + kPadding + shift, top, kPicture, kPicture, pictures, 0, 0, SRCCOPY);
      // The borrowed bitmap must leave this DC, as GDI lets a bitmap be selected into only one DC
      // at a time.
      SelectObject(pictures, old);
    }
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT text{r.left + kPadding + kPicture + kGap + shift, r.top + shift, r.right, r.bottom + shift};
    DrawText(dc, b.button.text.c_str(), static_cast<int>(b.button.text.size()), &text,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  DeleteDC(pictures);
  if (old_font) SelectObject(dc, old_font);
  EndPaint(hwnd, &ps);
}

LRESULT toolbar_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  ToolbarState* t = find(hwnd);
  if (!t) return DefWindowProc(hwnd, msg, w, l);
  switch (msg) {
    case WM_PAINT: paint(hwnd, *t); return 0;
    // Claims the erase as done because paint fills the whole client area; filling it twice would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(w);
      if (l) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SIZE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN: {
      const int i = hit(hwnd, *t, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      if (i < 0) return 0;
      t->pressing = i;
      t->buttons[i].pressed = true;
      // Without capture a release outside the toolbar would not arrive, and the button would stay
      // pressed.
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP: {
      const int i = t->pressing;
      if (i < 0) return 0;
      t->pressing = -1;
      // The index from the press still holds, because buttons are only ever appended.
      t->buttons[i].pressed = false;
      if (GetCapture() == hwnd) ReleaseCapture();
      InvalidateRect(hwnd, nullptr, FALSE);
      // Sliding off the button before the release cancels the press: no toggle and no command.
      if (hit(hwnd, *t, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}) != i) return 0;
      ToolbarButton& b = t->buttons[i].button;
      // Toggled before the message goes out, so a handler that calls toolbar_checked reads the new
      // state.
      if (b.kind == ToolbarKind::Check) b.checked = !b.checked;
      const UINT id = b.id;  // the handler may change or destroy the toolbar
      if (HWND parent = GetParent(hwnd))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    // The record t points to is gone after this; the default handling below needs only the handle.
    case WM_NCDESTROY: toolbars().erase(hwnd); break;
    default: break;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

HINSTANCE toolbar_module() {
  // Its address, unique in the process, serves as the module handle under which the class is
  // registered and looked up.
  static char anchor;
  return reinterpret_cast<HINSTANCE>(&anchor);
}

}  // namespace

HWND create_toolbar(HWND parent, UINT id, HFONT font) {
  WNDCLASS wc{};
  if (!GetClassInfo(toolbar_module(), TOOLBARCLASSNAME, &wc)) {
    wc = WNDCLASS{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &toolbar_proc;
    wc.hInstance = toolbar_module();
    wc.lpszClassName = TOOLBARCLASSNAME;
    if (!RegisterClass(&wc)) return nullptr;
  }
  // Created with no size, so no button fits until the caller gives the toolbar a width.
  HWND hwnd = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), toolbar_module(), nullptr);
  if (!hwnd) return nullptr;
  // Messages sent during creation found no record and went to DefWindowProc; from here on
  // toolbar_proc handles them.
  toolbars()[hwnd].font = font;
  return hwnd;
}

BOOL toolbar_add_button(HWND toolbar, const ToolbarButton& button) {
  ToolbarState* t = find(toolbar);
  if (!t) return FALSE;
  t->buttons.push_back({button, false});
  InvalidateRect(toolbar, nullptr, FALSE);
  return TRUE;
}

BOOL toolbar_set_checked(HWND toolbar, UINT id, bool checked) {
  ToolbarState* t = find(toolbar);
  if (!t) return FALSE;
  // The first match wins if ids repeat. No WM_COMMAND is sent, so the parent's handler can call
  // this without setting itself off.
  for (ButtonState& b : t->buttons)
    if (b.button.id == id) {
      if (b.button.checked != checked) InvalidateRect(toolbar, nullptr, FALSE);
      b.button.checked = checked;
      return TRUE;
    }
  return FALSE;
}

bool toolbar_checked(HWND toolbar, UINT id) {
  const ToolbarState* t = find(toolbar);
  if (!t) return false;
  for (const ButtonState& b : t->buttons)
    if (b.button.id == id) return b.button.checked;
  return false;
}

int toolbar_button_count(HWND toolbar) {
  const ToolbarState* t = find(toolbar);
  return t ? static_cast<int>(t->buttons.size()) : 0;
}

SIZE toolbar_button_size(HWND toolbar) {
  const ToolbarState* t = find(toolbar);
  return t ? button_size(toolbar, *t) : SIZE{};
}

int toolbar_rows(HWND toolbar, int width) {
  const ToolbarState* t = find(toolbar);
  if (!t || t->buttons.empty()) return 0;
  const int n = per_row(toolbar, *t, width);
  if (n == 0) return 0;
  // Rounds up: 5 buttons at 2 per row take 3 rows.
  return (static_cast<int>(t->buttons.size()) + n - 1) / n;
}

RECT toolbar_button_rect(HWND toolbar, UINT id) {
  const ToolbarState* t = find(toolbar);
  if (!t) return RECT{};
  for (std::size_t i = 0; i < t->buttons.size(); ++i)
    if (t->buttons[i].button.id == id) return rect_of(toolbar, *t, i);
  return RECT{};
}

std::string toolbar_tooltip(HWND toolbar, UINT id) {
  const ToolbarState* t = find(toolbar);
  if (!t) return {};
  for (const ButtonState& b : t->buttons)
    if (b.button.id == id) return b.button.text;
  return {};
}

}  // namespace fm::win

namespace fm::input {

bool press_toolbar_button(HWND toolbar, UINT id) {
  const RECT r = fm::win::toolbar_button_rect(toolbar, id);
  // Empty when the id is unknown or the width holds no button; nothing is clicked then.
  if (IsRectEmpty(&r)) return false;
  click(toolbar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return true;
}

}  // namespace fm::input
