// The debugger's full window: layout, toolbar, status bar, pin window, system menu, timer and the Pause key.
#include "core/wire/debugger/DebuggerFrame.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/wire/debugger/DebuggerSettings.h"
#include "core/wire/debugger/DiagramDebugger.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Cursor.h"
#include "platform/win/Hooks.h"
#include "platform/win/Input.h"
#include "platform/win/Menu.h"
#include "platform/win/Messages.h"
#include "platform/win/Timer.h"
#include "platform/win/Toolbar.h"
#include "platform/win/Window.h"

namespace fm::wire {

namespace {

// Runs the debugger's top-level frame, which hosts a toolbar, a pin window and a painted status
// strip and leaves the rest to the display control. The window procedures find the
// FullDebuggerWindow through GWLP_USERDATA and hand messages to on_frame and on_pin, which call
// the DiagramDebugger or change the window's own state. Geometry comes from areas(), and layout()
// applies it after a change of size, dock or pin text. The Pause key takes a detour: a message
// hook sets a process-wide flag, and the next timer tick turns it into a Break command.
constexpr const char* kWindowClass = "FlowmeshDebugWndClass";
constexpr const char* kCaption = "Flowmesh Diagram Debugger";
constexpr const char* kCorralClass = "ToolBarCorral";
constexpr const char* kPinClass = "JustAHarmlessRainCloud";
constexpr UINT kToolbarId = 1;
constexpr int kStateX = 7, kMessageX = 104, kTextTop = 2;
constexpr int kPinTextX = 7, kPinTextY = 2;

HINSTANCE module_instance() {
  static char anchor;
  return reinterpret_cast<HINSTANCE>(&anchor);
}

// The Pause key belongs to this process alone: the filter on the debugger's thread sets the flag, the timer
// takes it.
HHOOK g_pause_hook = nullptr;
bool g_pause_requested = false;

LRESULT pause_filter(int code, WPARAM w, LPARAM l) {
  if (!g_pause_hook) return 0;
  const MSG* m = reinterpret_cast<const MSG*>(l);
  // A message that is only peeked at passes the hook again when it is removed, so only PM_REMOVE
  // counts and one press is not seen twice.
  if (code == HC_ACTION && w == PM_REMOVE && m && m->message == WM_KEYDOWN && m->wParam == VK_PAUSE)
    g_pause_requested = true;
  return CallNextHookEx(g_pause_hook, code, w, l);
}

// One toolbar button. The bitmap number selects a drawing in make_picture, so the two must be
// changed together; rows marked power_user_only are skipped by make_toolbar for other users.
struct ButtonRow {
  int command;
  const char* text;
  int bitmap;
  bool check;
  bool power_user_only;
};
constexpr ButtonRow kButtons[] = {
    {kCmdStop, "Stop", 9, false, false},          {kCmdBreak, "Break", 10, false, false},
    {kCmdStep, "Step", 11, false, false},         {kCmdRun, "Run", 15, false, false},
    {kCmdPinValues, "Pin Values", 18, true, false}, {kCmdPinWindow, "Pin Window", 19, true, false},
    {kCmdDetails, "Details", 16, true, true},     {kCmdDataTypes, "Data Types", 17, true, true},
    {kCmdHelp, "Help", 20, false, false},
};

// Our own 16 x 16 pictures, one per bitmap number.
HBITMAP make_picture(int bitmap) {
  HDC screen = GetDC(nullptr);
  // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap and
  // would give a monochrome picture.
  HBITMAP b = CreateCompatibleBitmap(screen, 16, 16);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!b || !dc) {
    if (dc) DeleteDC(dc);
    if (b) DeleteObject(b);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, b);
  RECT all{0, 0, 16, 16};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  auto fill = [&](RECT r, COLORREF c) {
    HBRUSH brush = CreateSolidBrush(c);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  };
  auto triangle = [&](std::vector<POINT> p, COLORREF c) {
    HBRUSH brush = CreateSolidBrush(c);
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
    Polygon(dc, p.data(), static_cast<int>(p.size()));
    // The old brush and pen go back in first, since GDI objects must not be deleted while selected
    // into a DC.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(brush);
    DeleteObject(pen);
  };
  // A number without a case leaves the plain button face.
  switch (bitmap) {
    case 9: fill({3, 3, 13, 13}, RGB(192, 0, 0)); break;                                   // Stop
    case 10: fill({4, 3, 7, 13}, RGB(0, 0, 128)); fill({9, 3, 12, 13}, RGB(0, 0, 128)); break;  // Break
    case 11: triangle({{4, 3}, {10, 8}, {4, 13}}, RGB(0, 128, 0)); fill({11, 3, 13, 13}, RGB(0, 128, 0)); break;
    case 15: triangle({{4, 2}, {12, 8}, {4, 14}}, RGB(0, 128, 0)); break;                   // Run
    case 16: for (int y = 3; y < 14; y += 3) fill({3, y, 13, y + 1}, RGB(0, 0, 0)); break;  // Details
    case 17: fill({3, 3, 13, 5}, RGB(0, 0, 128)); fill({7, 5, 9, 13}, RGB(0, 0, 128)); break;  // Data Types
    case 18: fill({6, 2, 10, 8}, RGB(192, 0, 0)); fill({7, 8, 9, 14}, RGB(64, 64, 64)); break;  // Pin Values
    // The white area is drawn over the blue one and leaves a small window outline: two rows of
    // blue at the top, one pixel on the other sides.
    case 19: fill({2, 4, 14, 12}, RGB(0, 0, 128)); fill({3, 6, 13, 11}, RGB(255, 255, 255)); break;  // Pin Window
    case 20: fill({6, 3, 10, 5}, RGB(0, 0, 128)); fill({9, 5, 11, 8}, RGB(0, 0, 128));
             fill({7, 8, 9, 10}, RGB(0, 0, 128)); fill({7, 12, 9, 14}, RGB(0, 0, 128)); break;  // Help
    default: break;
  }
  // A bitmap can be selected into only one DC at a time, so it is released here before the caller
  // uses it. The caller owns the result.
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

HFONT arial(int points) {
  // Points at 96 pixels per inch, rounded: 7 points are 9 pixels, 8 points 11.
  const int pixels = (points * 96 + 36) / 72;
  // A negative height asks for the character height; a positive one would be taken as the cell
  // height, which includes internal leading.
  return CreateFont(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0,
                    0, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

// Measures the text as a single line in the given font, or in the DC's default font when font is
// null.
SIZE text_size(HWND hwnd, HFONT font, const std::string& text) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size;
}

// A face with a raised border and one or two texts, for the status bar and the pin window.
void paint_panel(HDC dc, RECT r, HFONT font, std::initializer_list<std::pair<POINT, std::string>> texts) {
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (const auto& [at, text] : texts)
    TextOut(dc, r.left + at.x, r.top + at.y, text.c_str(), static_cast<int>(text.size()));
  if (old) SelectObject(dc, old);
}

class FullDebuggerWindow;
LRESULT frame_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
LRESULT corral_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
LRESULT pin_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);

// Registers a window class once per process. When the name is already known, the other arguments
// are ignored, so a later debugger window reuses the first registration.
bool ensure_class(const char* name, WNDPROC proc, UINT style, HBRUSH background, int extra) {
  WNDCLASS wc{};
  if (GetClassInfo(module_instance(), name, &wc)) return true;
  wc = WNDCLASS{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.hInstance = module_instance();
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  return RegisterClass(&wc) != 0;
}

// A class background may be a system colour index plus one in place of a brush; the one keeps
// index 0 from reading as no brush. There is no brush object to free.
HBRUSH system_brush(int index) { return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(index + 1)); }

// Owns the frame, its child windows, the fonts and the button pictures. It keeps a reference to
// the debugger, which must outlive it, and the windows hold a raw pointer to this object, so that
// pointer has to be cleared before the object goes.
class FullDebuggerWindow final : public DebuggerWindow {
 public:
  explicit FullDebuggerWindow(DiagramDebugger& d) : m_debugger(d) {}
  ~FullDebuggerWindow() override {
    if (IsWindow(m_hwnd)) {
      KillTimer(m_hwnd, kDebuggerTimer);
      remove_pause_filter();
      // With the pointers cleared, messages sent by DestroyWindow go to DefWindowProc and not to
      // an object being destroyed. WM_DESTROY therefore does not reach on_frame, which is why the
      // timer and the hook are released by hand above.
      SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
      if (m_pin) SetWindowLongPtr(m_pin, GWLP_USERDATA, 0);
      // The toolbar goes before the corral, its parent; destroying the corral first would take the
      // toolbar with it.
      for (HWND part : {m_pin, m_toolbar, m_corral})
        if (part && IsWindow(part)) DestroyWindow(part);
      DestroyWindow(m_hwnd);
    }
    // Pictures and fonts are freed only after the windows that use them are gone.
    for (HBITMAP b : m_pictures) DeleteObject(b);
    for (HFONT f : {m_toolbar_font, m_font})
      if (f) DeleteObject(f);
  }

  bool create() {
    if (!ensure_class(kWindowClass, &frame_proc, CS_HREDRAW | CS_VREDRAW, system_brush(COLOR_WINDOW),
                      sizeof(void*)))
      return false;
    const DebuggerSettings& s = m_debugger.settings();
    const RECT r = place_debugger_window(s.left, s.top, s.width, s.height, GetSystemMetrics(SM_CXSCREEN),
                                         GetSystemMetrics(SM_CYSCREEN));
    m_font = arial(8);
    m_toolbar_font = arial(7);
    // Passing this lets frame_proc attach the object at WM_NCCREATE, so the WM_CREATE sent during
    // this call already reaches on_frame and starts the timer and the Pause filter.
    m_hwnd = CreateWindowEx(0, kWindowClass, kCaption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, nullptr, nullptr, module_instance(), this);
    if (!m_hwnd) return false;
    make_pin_window(s);
    make_toolbar();
    add_system_menu_item();
    if (m_debugger.always_on_top)
      SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
  }

  HWND handle() const override { return m_hwnd; }
  RECT display_area() const override { return areas().display; }

  void layout() override {
    const Areas a = areas();
    // The corral sits at the client origin, so the same rectangle serves for it and for the
    // toolbar inside it.
    if (m_corral) MoveWindow(m_corral, 0, 0, a.toolbar.right, a.toolbar.bottom, TRUE);
    if (m_toolbar) MoveWindow(m_toolbar, 0, 0, a.toolbar.right, a.toolbar.bottom, TRUE);
    if (m_pin) {
      if (m_debugger.show_pin_window) {
        const RECT p = a.pin;
        MoveWindow(m_pin, p.left, p.top, p.right - p.left, p.bottom - p.top, TRUE);
      }
      // SW_SHOWNA shows the pin window without activating it.
      ShowWindow(m_pin, m_debugger.show_pin_window ? SW_SHOWNA : SW_HIDE);
    }
    // The display control is not created here; it is looked up by its id, and until it exists this
    // step is skipped.
    if (HWND display = GetDlgItem(m_hwnd, kDisplayControlId))
      MoveWindow(display, a.display.left, a.display.top, a.display.right - a.display.left,
                 a.display.bottom - a.display.top, TRUE);
    invalidate_status();
  }

  void state_changed() override { invalidate_status(); }
  void message_changed() override { invalidate_status(); }

  void refresh_pin_window() override {
    if (!m_pin) return;
    const std::string text = m_debugger.PinWindowText();
    // This runs on each 100 ms tick, so unchanged text must end here or the window would be
    // repainted ten times a second.
    if (text == m_pin_text) return;
    m_pin_text = text;
    if (m_dock == 0 && m_debugger.show_pin_window) layout();  // a floating one grows with its text
    InvalidateRect(m_pin, nullptr, TRUE);
  }

  void save_placement() override {
    RECT r{};
    GetWindowRect(m_hwnd, &r);
    // Negative positions are stored as their unsigned 32-bit pattern, -5 as 4294967291.
    auto write = [](const char* name, LONG v) { WriteDebuggerSetting(name, static_cast<DWORD>(v)); };
    write("DebuggerLeft", r.left);
    write("DebuggerTop", r.top);
    write("DebuggerWidth", r.right - r.left);
    write("DebuggerHeight", r.bottom - r.top);
    // The floating rectangle is saved even while the window is docked, so its place is kept for
    // when it floats again. It is in the frame's client coordinates, unlike the screen coordinates
    // above.
    write("DebuggerPinWindowLeft", m_float.left);
    write("DebuggerPinWindowTop", m_float.top);
    write("DebuggerPinWindowWidth", m_float.right - m_float.left);
    write("DebuggerPinWindowHeight", m_float.bottom - m_float.top);
    write("DebuggerPinWindowDock", m_dock);
  }

  // ---- Messages ----
  LRESULT on_frame(UINT msg, WPARAM w, LPARAM l) {
    // Cases that return are finished; those that break go on to DefWindowProc, which the other
    // system commands and unused keys still need.
    switch (msg) {
      case WM_CREATE:
        install_pause_filter();
        SetTimer(m_hwnd, kDebuggerTimer, kDebuggerTimerMs, nullptr);
        return 0;
      case WM_SIZE: layout(); return 0;
      case WM_PAINT: paint_status(); return 0;
      case WM_COMMAND:
        m_debugger.OnCommand(LOWORD(w));
        // A click or the command itself may have changed a check button or its flag, so the
        // buttons are set from the flags again.
        sync_checks();
        return 0;
      case WM_KEYDOWN:
        if (m_debugger.OnKey(static_cast<UINT>(w))) return 0;
        break;
      // DefWindowProc would destroy the window here; returning 0 leaves that decision to OnClose.
      case WM_CLOSE: m_debugger.OnClose(); return 0;
      case WM_SYSCOMMAND:
        if (LOWORD(w) == kAlwaysOnTopCommand) {
          toggle_always_on_top();
          return 0;
        }
        break;
      case WM_TIMER:
        if (w == kDebuggerTimer) on_tick();
        return 0;
      // Reached when the frame is destroyed by something other than this object's destructor.
      case WM_DESTROY:
        KillTimer(m_hwnd, kDebuggerTimer);
        remove_pause_filter();
        break;
      default: break;
    }
    return DefWindowProc(m_hwnd, msg, w, l);
  }

  LRESULT on_pin(UINT msg, WPARAM w, LPARAM l) {
    const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    switch (msg) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_pin, &ps);
        RECT r{};
        GetClientRect(m_pin, &r);
        paint_panel(dc, r, m_font, {{POINT{kPinTextX, kPinTextY}, m_pin_text}});
        EndPaint(m_pin, &ps);
        return 0;
      }
      // paint_panel fills the whole client area, so erasing first would only cause flicker.
      case WM_ERASEBKGND: return 1;
      case WM_LBUTTONDOWN: {
        RECT r{};
        GetClientRect(m_pin, &r);
        // With a client width of 196 and a grip of 8, a press at x 188 or beyond changes the
        // width; anything to the left moves the window.
        m_drag = p.x >= r.right - kPinGrip ? Drag::Width : Drag::Move;
        if (m_drag == Drag::Width) SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        m_grab = p;
        // Capture keeps the mouse messages coming when the pointer leaves this small window during
        // a drag.
        SetCapture(m_pin);
        return 0;
      }
      case WM_MOUSEMOVE: {
        RECT r{};
        GetClientRect(m_pin, &r);
        if (m_drag == Drag::Width || (m_drag == Drag::None && p.x >= r.right - kPinGrip))
          SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        if (m_drag == Drag::Move) move_pin(p);
        else if (m_drag == Drag::Width) size_pin(p.x);
        return 0;
      }
      case WM_LBUTTONUP:
        // ReleaseCapture sends WM_CAPTURECHANGED at once, which already ends the drag; the
        // assignment below covers the case where the capture was elsewhere.
        if (m_drag != Drag::None && GetCapture() == m_pin) ReleaseCapture();
        m_drag = Drag::None;
        return 0;
      // When another window takes the capture, the button release may never arrive here, so the
      // drag ends now.
      case WM_CAPTURECHANGED: m_drag = Drag::None; return 0;
      default: break;
    }
    return DefWindowProc(m_pin, msg, w, l);
  }

  void attach(HWND hwnd) { m_hwnd = hwnd; }
  int dock() const { return m_dock; }
  HWND toolbar() const { return m_toolbar; }
  HWND pin() const { return m_pin; }

 private:
  enum class Drag { None, Move, Width };
  // All in the frame's client coordinates. The pin rectangle stays empty while the pin window is
  // hidden or could not be made.
  struct Areas {
    RECT toolbar, display, pin, status;
  };

  // Shares out the client area: toolbar first, then the status bar, then the display, from which a
  // docked pin window cuts its band. With a client of 540 x 400 and a toolbar 44 high, the status
  // bar takes 382 to 400 and the display 44 to 382; a pin window 22 high docked at the top takes
  // 44 to 66 and the display starts at 66.
  Areas areas() const {
    RECT c{};
    GetClientRect(m_hwnd, &c);
    Areas a{};
    // The row count depends on the width, so a narrower frame can wrap the buttons and make the
    // toolbar taller.
    const int rows = m_toolbar ? fm::win::toolbar_rows(m_toolbar, c.right) : 0;
    const int bar = rows * (m_toolbar ? fm::win::toolbar_button_size(m_toolbar).cy : 0);
    a.toolbar = RECT{0, 0, c.right, std::min<LONG>(bar, c.bottom)};
    a.status = RECT{0, std::max<LONG>(0, c.bottom - kStatusBarHeight), c.right, c.bottom};
    // The max keeps the display's height from going negative when the frame is too low for toolbar
    // and status bar.
    a.display = RECT{0, a.toolbar.bottom, c.right, std::max(a.toolbar.bottom, a.status.top)};
    const SIZE grown = pin_size();
    if (m_pin && m_debugger.show_pin_window) {
      if (m_dock == 1) {
        a.pin = RECT{0, a.display.top, c.right, std::min<LONG>(a.display.top + grown.cy, a.display.bottom)};
        a.display.top = a.pin.bottom;
      } else if (m_dock == 2) {
        a.pin = RECT{0, std::max<LONG>(a.display.bottom - grown.cy, a.display.top), c.right, a.display.bottom};
        a.display.bottom = a.pin.top;
      } else {
        // A floating pin window lies over the display and takes no room from it.
        a.pin = RECT{m_float.left, m_float.top, m_float.left + grown.cx, m_float.top + grown.cy};
      }
    }
    return a;
  }

  // A floating pin window is as large as its text needs, never below its stored size.
  SIZE pin_size() const {
    const SIZE text = text_size(m_hwnd, m_font, m_pin_text);
    // 14 and 4 are the text offsets 7 and 2 counted on both sides: a text 200 pixels wide needs
    // 214. When docked, only the height is used, as the band spans the frame.
    return SIZE{std::max<LONG>(m_float.right - m_float.left, text.cx + 14),
                std::max<LONG>(m_float.bottom - m_float.top, text.cy + 4)};
  }

  void invalidate_status() {
    const RECT s = areas().status;
    // No erase is asked for, because paint_panel covers the whole strip.
    InvalidateRect(m_hwnd, &s, FALSE);
  }

  void paint_status() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    paint_panel(dc, areas().status, m_font,
                {{POINT{kStateX, kTextTop}, m_debugger.state_text()},
                 {POINT{kMessageX, kTextTop}, m_debugger.message_text()}});
    EndPaint(m_hwnd, &ps);
  }

  void make_pin_window(const DebuggerSettings& s) {
    if (!ensure_class(kPinClass, &pin_proc, 0, system_brush(COLOR_BTNFACE), 0)) return;
    // Created without WS_VISIBLE at a provisional place; layout() moves and shows it.
    m_pin = CreateWindowEx(0, kPinClass, "", WS_CHILD, 32, 32, 196, 22, m_hwnd, nullptr, module_instance(), nullptr);
    if (!m_pin) return;
    // The pointer is set only now, so messages during creation went to DefWindowProc.
    SetWindowLongPtr(m_pin, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_float = RECT{s.pin_left, s.pin_top, s.pin_left + std::max<LONG>(s.pin_width, kPinMinWidth),
                   s.pin_top + std::max<LONG>(s.pin_height, 1)};
    // Any stored value other than 1 or 2 means floating.
    m_dock = s.pin_dock == 1 || s.pin_dock == 2 ? static_cast<int>(s.pin_dock) : 0;
  }

  void make_toolbar() {
    if (!ensure_class(kCorralClass, &corral_proc, 0, system_brush(COLOR_BTNFACE), 0)) return;
    m_corral = CreateWindowEx(0, kCorralClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hwnd, nullptr,
                              module_instance(), nullptr);
    if (!m_corral) return;
    m_toolbar = fm::win::create_toolbar(m_corral, kToolbarId, m_toolbar_font);
    if (!m_toolbar) return;
    for (const ButtonRow& b : kButtons) {
      if (b.power_user_only && !m_debugger.power_user) continue;
      HBITMAP picture = make_picture(b.bitmap);
      // Kept so that the destructor can free it once the toolbar is gone.
      if (picture) m_pictures.push_back(picture);
      fm::win::toolbar_add_button(m_toolbar, {static_cast<UINT>(b.command), b.text, picture,
                                              b.check ? fm::win::ToolbarKind::Check : fm::win::ToolbarKind::Push,
                                              false});
    }
    sync_checks();
  }

  // The check buttons follow the flags ("Data Types" is checked while the host notation is off).
  void sync_checks() {
    if (!m_toolbar) return;
    fm::win::toolbar_set_checked(m_toolbar, kCmdPinValues, m_debugger.show_pin_values);
    fm::win::toolbar_set_checked(m_toolbar, kCmdPinWindow, m_debugger.show_pin_window);
    fm::win::toolbar_set_checked(m_toolbar, kCmdDetails, m_debugger.details);
    fm::win::toolbar_set_checked(m_toolbar, kCmdDataTypes, !m_debugger.vb_types);
  }

  void add_system_menu_item() {
    HMENU menu = GetSystemMenu(m_hwnd, FALSE);
    // The standard system menu has seven entries and this adds two, so a higher count is taken as
    // a menu already extended.
    if (!menu || GetMenuItemCount(menu) >= 8) return;
    InsertMenu(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kAlwaysOnTopCommand, "Always On &Top");
    // Both items are inserted before Close, so the separator ends up between Always On Top and
    // Close.
    InsertMenu(menu, SC_CLOSE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    CheckMenuItem(menu, kAlwaysOnTopCommand, MF_BYCOMMAND | (m_debugger.always_on_top ? MF_CHECKED : MF_UNCHECKED));
  }

  void toggle_always_on_top() {
    // The flag, the window's z-order, the menu's check mark and the stored setting change together
    // here; a new way to switch the flag has to update all four.
    m_debugger.always_on_top = !m_debugger.always_on_top;
    SetWindowPos(m_hwnd, m_debugger.always_on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (HMENU menu = GetSystemMenu(m_hwnd, FALSE))
      CheckMenuItem(menu, kAlwaysOnTopCommand,
                    MF_BYCOMMAND | (m_debugger.always_on_top ? MF_CHECKED : MF_UNCHECKED));
    WriteDebuggerSetting("DebuggerAlwaysOnTop", m_debugger.always_on_top ? 1 : 0);
  }

  void on_tick() {
    refresh_pin_window();
    if (!g_pause_requested) return;
    // Cleared before the command runs, so a press made meanwhile waits for the next tick. Several
    // presses between two ticks give one Break.
    g_pause_requested = false;
    m_debugger.OnCommand(kCmdBreak);
    // SW_RESTORE brings back a minimized window but would also shrink a maximized one, hence the
    // test.
    if (!IsZoomed(m_hwnd)) ShowWindow(m_hwnd, SW_RESTORE);
    ShowWindow(m_hwnd, SW_SHOW);
  }

  void install_pause_filter() {
    if (g_pause_hook) return;
    g_pause_hook = SetWindowsHookEx(WH_GETMESSAGE, &pause_filter, module_instance(), GetCurrentThreadId());
    // The hook is shared by the process: a second window finds it installed, does not own it and
    // so never removes it.
    m_owns_filter = g_pause_hook != nullptr;
  }
  void remove_pause_filter() {
    if (!m_owns_filter) return;
    m_owns_filter = false;
    UnhookWindowsHookEx(g_pause_hook);
    g_pause_hook = nullptr;
  }

  // Dragged to the band below the toolbar or above the status bar it docks there; elsewhere it floats, kept
  // inside the client area below the toolbar.
  void move_pin(POINT at) {
    RECT pr{};
    GetWindowRect(m_pin, &pr);
    // The point is relative to the pin window, so its distance from the grab point is how far the
    // corner moves. Grabbed at (10, 5) and now at (30, 9), a window at screen (300, 200) goes to
    // (320, 204), which is then turned into client coordinates.
    POINT corner{pr.left + at.x - m_grab.x, pr.top + at.y - m_grab.y};
    ScreenToClient(m_hwnd, &corner);
    Areas a = areas();
    const SIZE size = pin_size();
    RECT c{};
    GetClientRect(m_hwnd, &c);
    const LONG top_edge = a.toolbar.bottom, bottom_edge = a.status.top;
    // With the toolbar ending at 44, the status bar starting at 382 and a height of 22, a corner
    // at y 44 or less docks at the top and one at 360 or more at the bottom. On a very low frame
    // where both hold, the top wins.
    if (corner.y <= top_edge) {
      m_dock = 1;
    } else if (corner.y + size.cy >= bottom_edge) {
      m_dock = 2;
    } else {
      m_dock = 0;
      // Only x needs clamping, since the two tests above already bound y.
      const LONG x = std::clamp<LONG>(corner.x, 0, std::max<LONG>(0, c.right - size.cx));
      // The stored size is carried over, not the grown one; otherwise a long text would enlarge
      // the window for good.
      m_float = RECT{x, corner.y, x + (m_float.right - m_float.left), corner.y + (m_float.bottom - m_float.top)};
    }
    layout();
  }

  void size_pin(int x) {
    // The pin window's left edge is x 0, so the pointer's x is the new width. Text that needs more
    // room still widens the window in pin_size().
    const LONG width = std::max<LONG>(kPinMinWidth, x);
    m_float.right = m_float.left + width;
    layout();
  }

  DiagramDebugger& m_debugger;
  HWND m_hwnd = nullptr, m_corral = nullptr, m_toolbar = nullptr, m_pin = nullptr;
  HFONT m_font = nullptr, m_toolbar_font = nullptr;
  std::vector<HBITMAP> m_pictures;
  // The text last fetched from the debugger; both painting and pin_size() use it.
  std::string m_pin_text;
  RECT m_float{};  // the floating pin window's rectangle (its stored size, not grown)
  int m_dock = 0;
  Drag m_drag = Drag::None;
  // Where the button went down, in the pin window's client coordinates; it stays fixed for the
  // whole drag.
  POINT m_grab{};
  bool m_owns_filter = false;
};

// Null before WM_NCCREATE has stored the pointer and after it has been cleared. The cast is
// unchecked, so the handle must belong to a debugger frame or its pin window.
FullDebuggerWindow* frame_of(HWND hwnd) {
  return reinterpret_cast<FullDebuggerWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

LRESULT frame_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  FullDebuggerWindow* f = frame_of(hwnd);
  if (!f) return DefWindowProc(hwnd, msg, w, l);
  if (msg == WM_NCCREATE) f->attach(hwnd);  // CreateWindowEx has not returned the handle yet
  // Later messages find no object, while this one is still handled through f.
  if (msg == WM_NCDESTROY) SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  return f->on_frame(msg, w, l);
}

// The corral passes its toolbar's commands on to the debugger window.
LRESULT corral_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COMMAND) {
    // A control sends WM_COMMAND to its direct parent, which is the corral, so without this step
    // the buttons would not reach on_frame.
    if (HWND parent = GetParent(hwnd)) return SendMessage(parent, WM_COMMAND, w, l);
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

LRESULT pin_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  FullDebuggerWindow* f = frame_of(hwnd);
  return f ? f->on_pin(msg, w, l) : DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

RECT place_debugger_window(LONG left, LONG top, LONG width, LONG height, int screen_width, int screen_height) {
  auto fit = [](LONG& pos, LONG& size, LONG screen, LONG standard) {
    if (size <= 0) size = standard;
    if (pos < 0) pos = 32;
    // On a screen 1920 wide, a stored left of 1800 and width of 800 keep 540 pixels: left becomes
    // 1920 - 64 - 540 = 1316, and the width is then cut to 540, ending at 1856.
    const LONG keep = std::min(size, standard);
    pos = std::max<LONG>(0, std::min<LONG>(pos, screen - 64 - keep));
    // The floor of 1 keeps the size positive on a screen too small for the margin.
    if (screen < pos + size) size = std::max<LONG>(1, screen - 64 - pos);
  };
  fit(left, width, screen_width, 540);
  fit(top, height, screen_height, 420);
  return RECT{left, top, left + width, top + height};
}

std::unique_ptr<DebuggerWindow> make_full_debugger_window(DiagramDebugger& debugger) {
  auto window = std::make_unique<FullDebuggerWindow>(debugger);
  // On failure the unique_ptr destroys the half-made window, and its destructor frees what was
  // already created.
  if (!window->create()) return nullptr;
  // The pin window is still hidden and the corral has no size; this first layout puts them in
  // place.
  window->layout();
  return window;
}

HWND debugger_toolbar(HWND debugger_window) {
  FullDebuggerWindow* f = frame_of(debugger_window);
  return f ? f->toolbar() : nullptr;
}

HWND debugger_pin_window(HWND debugger_window) {
  FullDebuggerWindow* f = frame_of(debugger_window);
  return f ? f->pin() : nullptr;
}

int debugger_pin_dock(HWND debugger_window) {
  FullDebuggerWindow* f = frame_of(debugger_window);
  return f ? f->dock() : 0;
}

// Reads the flag without clearing it, so the next tick still acts on it.
bool debugger_pause_requested() { return g_pause_requested; }

}  // namespace fm::wire
