/*
 * Builds and runs the block's window: a child dialog with navigation buttons, an address box, a
 * status line and the hosted web view. create makes the dialog, and its WM_INITDIALOG leads to
 * OnInitDialog, which hosts the view, connects the event sink and hands the view to the block.
 * From then on clicks, Enter and dropped files go to the block, which in turn calls the window to
 * show text, resize or recolour. The dialog's user data points to the BrowserWindow from
 * WM_INITDIALOG until WM_DESTROY, and messages outside that span get default handling.
 */
#include "office/flbrowser/BrowserWindow.h"

#include "office/flbrowser/BrowserCtrl.h"
#include "office/flbrowser/BrowserEventSink.h"
#include "office/flbrowser/BrowserLayout.h"
#include "platform/gdi/Gdi.h"
#include "platform/ole/ControlHost.h"
#include "platform/ole/Stream.h"
#include "platform/registry/Registry.h"
#include "platform/win/Dialog.h"
#include "platform/win/DropFiles.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace fmbrowser {

namespace {

constexpr const char* kInstallKey = "SOFTWARE\\Brightwell\\Flowmesh";
constexpr const char* kDefaultInstallPath = "c:\\FM\\Flowmesh";

// Dialog 103: 302 x 154 dialog units, no caption; the web view (201) is hosted at its place once the dialog is up.
const fm::win::DialogTemplate& dialog_103() {
  // Built on first use and then shared by later windows.
  static const fm::win::DialogTemplate t = [] {
    fm::win::DialogTemplate d;
    d.cx = 302;
    d.cy = 154;
    d.style = WS_CHILD | DS_SETFONT;
    d.font = "MS Sans Serif";
    const auto button = [](int id, const char* text, int x) {
      return fm::win::DialogItemTemplate{"Button", text, id, x, 0, 16, 16, WS_TABSTOP | BS_OWNERDRAW};
    };
    d.items = {button(id::Back, "Back", 0),     button(id::Forward, "Forward", 16), button(id::Stop, "Stop", 32),
               button(id::Refresh, "Refresh", 48), button(id::Home, "Home", 64),       button(id::Search, "Search", 80),
               {"Edit", "", id::Address, 97, 0, 164, 16, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
               {"Button", "Go", id::Go, 263, 0, 16, 16, WS_TABSTOP},
               {"Static", "Status", id::Status, 0, 145, 301, 8, 0}};
    return d;
  }();
  return t;
}

// The web view's place in the template (13, 20, 250, 115 dialog units).
RECT view_template_place() {
  RECT r{13, 20, 13 + 250, 20 + 115};
  MapDialogRect(nullptr, &r);
  return r;
}

// Control 201's persisted state as the template carries it (the view's stream form), passed to the view unchanged:
// its extent at the template's place (375 x 187 pixels: 9922 x 4948 in 1/100 mm), Offline and Silent off.
constexpr BYTE kViewState[] = {0xC2, 0x26, 0x00, 0x00, 0x54, 0x13, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

void move(HWND hwnd, const Placement& p) {
  if (hwnd) MoveWindow(hwnd, p.x, p.y, p.width, p.height, TRUE);
}

// ---- The navigation buttons' pictures ---------------------------------------------------------------------------

constexpr int kPicture = 16;

// One button's picture on the button face (the 3D colours mapped), its glyph in the button text's colour and the
// stop sign red.
HBITMAP make_picture(HWND dialog, int button) {
  HDC screen = GetDC(dialog);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's DC, because a fresh memory DC holds a monochrome bitmap and would give
  // a picture without colour.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kPicture, kPicture);
  ReleaseDC(dialog, screen);
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  const RECT all{0, 0, kPicture, kPicture};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  const COLORREF ink = button == id::Stop ? RGB(192, 0, 0) : GetSysColor(COLOR_BTNTEXT);
  HBRUSH brush = CreateSolidBrush(ink);
  HPEN pen = CreatePen(PS_SOLID, 2, ink);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  switch (button) {
    case id::Back: {
      const POINT p[] = {{3, 8}, {11, 2}, {11, 14}};
      Polygon(dc, p, 3);
      break;
    }
    case id::Forward: {
      const POINT p[] = {{13, 8}, {5, 2}, {5, 14}};
      Polygon(dc, p, 3);
      break;
    }
    case id::Stop:
      Rectangle(dc, 3, 3, 13, 13);
      break;
    case id::Refresh: {
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      Arc(dc, 2, 2, 14, 14, 14, 8, 8, 2);
      SelectObject(dc, brush);
      const POINT p[] = {{8, 0}, {11, 3}, {8, 6}};
      Polygon(dc, p, 3);
      break;
    }
    case id::Home: {
      const POINT roof[] = {{1, 8}, {8, 1}, {15, 8}};
      Polygon(dc, roof, 3);
      Rectangle(dc, 4, 8, 12, 15);
      break;
    }
    case id::Search:
      // The hollow brush leaves the lens unfilled, so the button face shows through it.
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      Ellipse(dc, 2, 2, 11, 11);
      MoveToEx(dc, 10, 10, nullptr);
      LineTo(dc, 15, 15);
      break;
    default: break;
  }
  // The old objects go back first, since GDI objects must not be deleted while selected. The
  // bitmap passes to the caller, and the dialog deletes it on WM_DESTROY.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
  SelectObject(dc, old_bitmap);
  DeleteDC(dc);
  return bitmap;
}

// An owner-drawn navigation button: the face, a raised edge (sunk while pressed) and the picture in the middle.
void draw_button(const DRAWITEMSTRUCT& item, HBITMAP picture) {
  RECT r = item.rcItem;
  FillRect(item.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  DrawEdge(item.hDC, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  if (!picture) return;
  HDC src = CreateCompatibleDC(item.hDC);
  HGDIOBJ old = SelectObject(src, picture);
  // A 24 x 26 button puts the picture at (4, 5), and at (5, 6) while pressed, so that it appears
  // to move with the edge.
  const int x = (r.left + r.right - kPicture) / 2 + (pressed ? 1 : 0);
  const int y = (r.top + r.bottom - kPicture) / 2 + (pressed ? 1 : 0);
  BitBlt(item.hDC, x, y, kPicture, kPicture, src, 0, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

// Null before WM_INITDIALOG has stored the pointer and after WM_DESTROY has cleared it.
BrowserWindow* window_of(HWND dialog) {
  return reinterpret_cast<BrowserWindow*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
}

}  // namespace

// Enter in the address box navigates to its text: the one handler of that key, however it arrives.
LRESULT address_box_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // The edit's own procedure, kept in its user data.
  const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // The key-down navigates and the character message for the same press is swallowed, so one press
  // navigates once and the edit does not see Enter as input.
  if ((msg == WM_KEYDOWN || msg == WM_CHAR) && (w == VK_RETURN || w == '\r')) {
    if (msg == WM_KEYDOWN)
      if (BrowserWindow* self = window_of(GetParent(hwnd))) self->NavigateToAddressBox();
    return 0;
  }
  // The edit's own procedure is put back before its last message, which is still passed on below.
  if (msg == WM_NCDESTROY) SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
  return original ? CallWindowProc(original, hwnd, msg, w, l) : DefWindowProc(hwnd, msg, w, l);
}

INT_PTR browser_dialog_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // The creation parameter carries the BrowserWindow. The user data and m_dialog must be set
  // before OnInitDialog, which looks up the dialog's controls. Returning FALSE keeps the dialog
  // manager from moving the focus into the block.
  if (msg == WM_INITDIALOG) {
    auto* self = reinterpret_cast<BrowserWindow*>(l);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, l);
    self->m_dialog = hwnd;
    self->OnInitDialog();
    return FALSE;
  }
  BrowserWindow* self = window_of(hwnd);
  if (!self) return FALSE;
  switch (msg) {
    case WM_SIZE:
      self->m_width = LOWORD(static_cast<std::uintptr_t>(l));
      self->m_height = HIWORD(static_cast<std::uintptr_t>(l));
      // The layout works from the stored size, so the new one is saved first.
      self->Layout();
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(w) == BN_CLICKED) self->OnCommand(LOWORD(w));
      return TRUE;
    case WM_DROPFILES:
      self->OnDropFiles(reinterpret_cast<HANDLE>(w));
      return TRUE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      // Pictures are indexed by the button's distance from id::Back, so the six ids must stay
      // consecutive and in the order that make_picture is called for them.
      const int index = static_cast<int>(item->CtlID) - id::Back;
      if (index < 0 || index >= static_cast<int>(self->m_pictures.size())) return FALSE;
      draw_button(*item, self->m_pictures[static_cast<std::size_t>(index)]);
      return TRUE;
    }
    case WM_ERASEBKGND:
      // Until SetBackColor has made a brush, the dialog erases itself in the default way.
      if (!self->m_back) return FALSE;
      {
        RECT r{};
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(w), &r, self->m_back);
      }
      return TRUE;
    case WM_DESTROY:
      // The sink goes first, while the block and the window are still whole. Clearing the handles
      // afterwards turns later calls such as ShowStatus or Resize into no-ops, and keeps the
      // destructor from destroying a dialog that has already gone with its parent.
      self->m_sink.reset();
      for (HBITMAP& picture : self->m_pictures) {
        if (picture) DeleteObject(picture);
        picture = nullptr;
      }
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      self->m_dialog = nullptr;
      self->m_view = nullptr;
      self->m_status = nullptr;
      return TRUE;
    default:
      return FALSE;
  }
}

// Returns null when the dialog cannot be made. WM_INITDIALOG is handled inside the creation call,
// so the view is already hosted and attached, if it could be, when that call returns.
std::unique_ptr<BrowserWindow> BrowserWindow::create(BrowserCtrl& block, HWND parent, int width, int height) {
  std::unique_ptr<BrowserWindow> window(new BrowserWindow(block));
  window->m_width = width;
  window->m_height = height;
  if (!fm::win::create_dialog_indirect(dialog_103(), parent, &browser_dialog_proc,
                                       reinterpret_cast<LPARAM>(window.get())))
    return nullptr;
  // Shown: the six buttons get their pictures. The dialog fills the control's window without a frame of its own, so
  // its client area is the block's size.
  for (std::size_t i = 0; i < window->m_pictures.size(); ++i)
    window->m_pictures[i] = make_picture(window->m_dialog, id::Back + static_cast<int>(i));
  ShowWindow(window->m_dialog, SW_SHOW);
  MoveWindow(window->m_dialog, 0, 0, width, height, TRUE);
  // Called directly as well, because a move that leaves the size unchanged sends no WM_SIZE.
  window->Layout();
  return window;
}

BrowserWindow::BrowserWindow(BrowserCtrl& block) : m_block(block) {}

BrowserWindow::~BrowserWindow() {
  // This runs the WM_DESTROY branch at once, while the members it clears still exist. The brush is
  // deleted afterwards, when no erase can use it.
  if (m_dialog) DestroyWindow(m_dialog);
  if (m_back) DeleteObject(m_back);
}

// Prepares the controls and hosts the web view. Without a host or its browser interface it returns
// early: the block gets no view, and neither the design page nor file dropping is set up.
void BrowserWindow::OnInitDialog() {
  // The default folder stands when the PATH value cannot be read.
  std::string path = fm::reg::read_string(HKEY_LOCAL_MACHINE, kInstallKey, "PATH").value_or(kDefaultInstallPath);
  m_block.set_install_path(path);
  m_status = GetDlgItem(m_dialog, id::Status);
  if (HWND address = GetDlgItem(m_dialog, id::Address)) {
    // The original procedure must be saved before it is replaced, because address_box_proc passes
    // messages on to whatever the user data holds.
    SetWindowLongPtr(address, GWLP_USERDATA, GetWindowLongPtr(address, GWLP_WNDPROC));
    SetWindowLongPtr(address, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&address_box_proc));
  }
  const fm::ole::ControlHost* host =
      fm::ole::ControlHost::create(m_dialog, id::View, fm::guid_string(fmweb::CLSID_WebView), view_template_place());
  if (!host) return;  // the block then has no web view
  m_view = host->window();
  // The stored state is loaded before the block receives the view, so the block's own settings
  // come after it.
  if (auto persist = fm::ComPtr<IUnknown>(host->control()).query<IPersistStreamInit>()) {
    auto state = fm::ole::MemoryStream::create(std::vector<BYTE>(std::begin(kViewState), std::end(kViewState)));
    persist->Load(state.get());
  }
  auto browser = fm::ComPtr<IUnknown>(host->control()).query<fmweb::IWebBrowser2>();
  if (!browser) return;
  // Connected before the block gets the view, so events from whatever the block then starts can be
  // heard. A view without events is still attached; the sink is then null.
  m_sink = BrowserEventSink::connect(host->control(), m_block);
  m_block.AttachBrowser(browser);
  // In design mode the container reports no user mode, and a fixed page is written instead.
  if (!m_block.AmbientUserMode()) m_block.WriteDesignPage();
  SetDropTarget(m_block.register_as_drop_target());
}

void BrowserWindow::Layout() {
  // Messages can arrive before the controls exist or after they are gone. Without a hosted view
  // nothing is arranged.
  if (!m_view || !m_status) return;
  const BrowserLayout l = layout_browser(m_width, m_height, m_block.show_toolbar(), m_block.show_statusbar());
  for (int c : {id::Back, id::Forward, id::Stop, id::Refresh, id::Home, id::Search, id::Address, id::Go})
    ShowWindow(GetDlgItem(m_dialog, c), l.toolbar_shown ? SW_SHOW : SW_HIDE);
  ShowWindow(m_status, l.status_shown ? SW_SHOW : SW_HIDE);
  auto style = GetWindowLongPtr(m_view, GWL_STYLE);
  auto ex_style = GetWindowLongPtr(m_view, GWL_EXSTYLE);
  // Just the border bit is set or cleared; the view's other style bits are kept.
  style = l.view_edge ? style | static_cast<LONG_PTR>(WS_BORDER) : style & ~static_cast<LONG_PTR>(WS_BORDER);
  ex_style = l.view_edge ? ex_style | static_cast<LONG_PTR>(WS_EX_CLIENTEDGE)
                         : ex_style & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE);
  SetWindowLongPtr(m_view, GWL_STYLE, style);
  SetWindowLongPtr(m_view, GWL_EXSTYLE, ex_style);
  if (l.toolbar_shown && m_width > 300) {
    move(GetDlgItem(m_dialog, id::Go), l.go);
    move(GetDlgItem(m_dialog, id::Address), l.address);
  }
  if (l.status_shown) move(m_status, l.status);
  move(m_view, l.view);
}

// Moving the dialog sends WM_SIZE, which stores the new size and lays out the controls.
void BrowserWindow::Resize(int width, int height) {
  if (m_dialog) MoveWindow(m_dialog, 0, 0, width, height, TRUE);
}

void BrowserWindow::SetDropTarget(bool accept) {
  if (m_dialog) DragAcceptFiles(m_dialog, accept ? TRUE : FALSE);
}

void BrowserWindow::SetBackColor(COLORREF colour) {
  // The old brush is released before it is replaced. The invalidation asks for an erase, so the
  // new colour is painted through WM_ERASEBKGND.
  if (m_back) DeleteObject(m_back);
  m_back = CreateSolidBrush(colour);
  if (m_dialog) InvalidateRect(m_dialog, nullptr, TRUE);
}

void BrowserWindow::ShowAddress(const std::string& url) {
  if (m_dialog) SetDlgItemText(m_dialog, id::Address, url.c_str());
}

void BrowserWindow::ShowStatus(const std::string& text) {
  if (m_status) SetWindowText(m_status, text.c_str());
}

// Sends Enter straight to the address box when that box has the focus, so a host's own handling of
// the key, such as pressing a default button, does not take it. The navigation itself happens in
// address_box_proc. False leaves the message to the host.
bool BrowserWindow::PreTranslateKey(const MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || msg.wParam != VK_RETURN || !m_dialog) return false;
  HWND address = GetDlgItem(m_dialog, id::Address);
  if (!address || GetFocus() != address) return false;
  SendMessage(address, msg.message, msg.wParam, msg.lParam);
  return true;
}

// Passes a toolbar click to the web view and its result to the block. Without a view the six
// navigation buttons do nothing, while Go still hands its text to the block.
void BrowserWindow::OnCommand(int control) {
  fmweb::IWebBrowser2* browser = m_block.browser();
  switch (control) {
    case id::Back: if (browser) m_block.NoteBrowserResult(browser->GoBack()); break;
    case id::Forward: if (browser) m_block.NoteBrowserResult(browser->GoForward()); break;
    case id::Stop: if (browser) m_block.NoteBrowserResult(browser->Stop()); break;
    case id::Refresh: if (browser) m_block.NoteBrowserResult(browser->Refresh()); break;
    case id::Home: if (browser) m_block.NoteBrowserResult(browser->GoHome()); break;
    case id::Search: if (browser) m_block.NoteBrowserResult(browser->GoSearch()); break;
    case id::Go:
      if (m_status) NavigateToAddressBox();
      break;
    default: break;
  }
}

void BrowserWindow::NavigateToAddressBox() {
  // Room for 2083 characters and the terminator; longer text is cut off.
  char text[2084] = {};
  GetDlgItemText(m_dialog, id::Address, text, static_cast<int>(sizeof text));
  m_block.NavigateTo(text);
}

void BrowserWindow::OnDropFiles(HANDLE handle) {
  const auto drop = static_cast<HDROP>(handle);
  // Asks for the length of the first file's path, without the terminator. Further files in the
  // same drop are ignored.
  const UINT length = DragQueryFile(drop, 0, nullptr, 0);
  std::string path(length, '\0');
  // The size passed includes the terminator, which lands on the string's own closing zero.
  if (length) DragQueryFile(drop, 0, path.data(), length + 1);
  // The drop handle is freed before the block is called, since DropFile runs the block at once and
  // the path is already copied.
  DragFinish(drop);
  if (length) m_block.DropFile(path);
}

}  // namespace fmbrowser
