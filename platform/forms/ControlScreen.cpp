// The plain controls on a screen: each one's picture from its state, and what the mouse and the keys of a
// screen do to it beyond what a driver does (Typing.h, the click functions).
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/forms/Choices.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/Intrinsics.h"
#include "platform/forms/ListBox.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Surface.h"
#include "platform/ole/Container.h"
#include "platform/services/MachineRoot.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace fm::forms {

namespace {

RECT whole(const RECT& bounds) { return bounds; }

}  // namespace

// ---- Captions and boxes ------------------------------------------------------------------------------------------

void Label::paint(HDC dc, const RECT& bounds, const Look& look) {
  draw_label(dc, whole(bounds), look, m_caption, m_looks.alignment);
}

void CommandButton::paint(HDC dc, const RECT& bounds, const Look& look) {
  draw_command_button(dc, bounds, look, m_caption, pressed(), m_default != FALSE);
}

// A space clicks the button; the second callback does nothing, so the click comes from the first
// alone. CheckBox does the same.
void CommandButton::key_stroke(const Keystroke& k) {
  run_keystroke(*this, k, [this](SHORT code) { if (code == ' ') click(); }, [](SHORT) {});
}

void CheckBox::paint(HDC dc, const RECT& bounds, const Look& look) {
  draw_check_box(dc, bounds, look, m_caption, m_value, m_looks.alignment);
}

void CheckBox::key_stroke(const Keystroke& k) {
  run_keystroke(*this, k, [this](SHORT code) { if (code == ' ') click(); }, [](SHORT) {});
}

void OptionButton::paint(HDC dc, const RECT& bounds, const Look& look) {
  draw_option_button(dc, bounds, look, m_caption, m_value, m_looks.alignment);
}

void OptionButton::key_stroke(const Keystroke& k) {
  // Holds a reference through the whole stroke, since click and take_focus may set off code that
  // lets go of this button.
  ComPtr<OptionButton> keep(this);
  run_keystroke(*this, k, [this](SHORT code) {
    if (code == ' ') {
      click();
      return;
    }
    // Down and Right go forward, Up and Left back, and other keys give 0 and end here.
    const int step = code == kKeyDown || code == kKeyRight ? 1 : code == kKeyUp || code == kKeyLeft ? -1 : 0;
    if (step == 0) return;
    const std::vector<OptionButton*> buttons = group();
    const auto mine = std::find(buttons.begin(), buttons.end(), this);
    if (mine == buttons.end() || buttons.size() < 2) return;
    // The next one that takes input, round the group.
    std::size_t at = std::size_t(mine - buttons.begin());
    for (std::size_t n = 1; n < buttons.size(); ++n) {
      // For step -1 the product wraps round as an unsigned number, and adding at and the size
      // brings it back into range. With 3 buttons, from the first one backwards: 0 + 3 - 1 is 2,
      // the last. As n stays below the size, this button itself is never reached.
      OptionButton* next = buttons[(at + buttons.size() + std::size_t(step) * n) % buttons.size()];
      if (!next->can_take_focus()) continue;
      // group returns bare pointers, so the chosen button needs its own reference between taking
      // the focus and the click.
      ComPtr<OptionButton> hold(next);
      next->take_focus();
      next->click();
      return;
    }
  }, [](SHORT) {});
}

// The option buttons that share this one's holder, itself included, in the order of the
// container's sites. Empty when there is no site or the container is not an ole::Container. The
// pointers carry no references, so use them at once.
std::vector<OptionButton*> OptionButton::group() {
  std::vector<OptionButton*> out;
  IOleClientSite* site = client_site();
  ComPtr<IOleContainer> holder;
  if (!site || FAILED(site->GetContainer(holder.put()))) return out;
  auto* container = dynamic_cast<ole::Container*>(holder.get());
  ole::Site* mine = container ? container->site_of(unknown()) : nullptr;
  if (!mine) return out;
  // Comparing holders keeps apart the groups of different holders within one container.
  IDispatch* group_holder = mine->extender()->holder();
  for (const ComPtr<ole::Site>& other : container->sites()) {
    auto* b = dynamic_cast<OptionButton*>(other->control());
    if (b && other->extender()->holder() == group_holder) out.push_back(b);
  }
  return out;
}

void Frame::paint(HDC dc, const RECT& bounds, const Look& look) { draw_frame(dc, bounds, look, m_caption); }

namespace {
// A PNG or BMP file as a 32-bit bitmap; null when it reads as neither.
HBITMAP read_picture(const std::string& file) {
  // The bitmap returned belongs to the caller, who deletes it.
  if (file.empty()) return nullptr;
  const std::string host = map_path(file).string();
  if (HBITMAP bmp = gdi::load_bitmap_file(host)) return bmp;
  const std::unique_ptr<gdi::Surface> png = gdi::read_png(host);
  if (!png) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = png->width();
  // A negative height makes the rows run from the top down, so row y starts at y times the width;
  // at 32 bits a pixel the rows need no padding.
  bi.bmiHeader.biHeight = -png->height();
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP out = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!out || !bits) return out;
  auto* px = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < png->height(); ++y)
    for (int x = 0; x < png->width(); ++x) px[std::size_t(y) * std::size_t(png->width()) + std::size_t(x)] = png->get(x, y);
  return out;
}
}  // namespace

void PictureBox::paint(HDC dc, const RECT& bounds, const Look& look) {
  // The file is read again only when its name changes. A failed read is remembered as well, so a
  // missing picture is not looked for at each painting.
  if (m_bitmap_of != m_picture) {
    if (m_bitmap) DeleteObject(m_bitmap);
    m_bitmap = read_picture(m_picture);
    m_bitmap_of = m_picture;
  }
  draw_picture_box(dc, bounds, look, m_border_style, m_bitmap);
}

// ---- Text boxes ----------------------------------------------------------------------------------------------------

EditLook TextBox::edit_look() {
  // Painting and placing the caret both take their layout from here, which keeps a press in line
  // with the letters on the screen.
  EditLook e;
  e.border_style = m_looks.border_style;
  e.appearance = m_looks.appearance;
  e.alignment = m_looks.alignment;
  e.multi_line = m_multi_line != FALSE;
  e.scroll_bars = m_scroll_bars;
  return e;
}

void TextBox::paint(HDC dc, const RECT& bounds, const Look& look) {
  draw_text_box(dc, bounds, look, edit_look(), m_edit.text(), m_edit.sel_start(), m_edit.sel_length(),
                m_edit.caret());
}

namespace {
// Borrows the control window's DC to measure in the control's own font. The caret passed in must
// be the current one, because the line's scroll depends on it.
template <class C>
long position_under(C& c, POINT p, EditLook e, std::string_view text, long caret) {
  HDC dc = GetDC(c.GetHwnd());
  RECT client{};
  GetClientRect(c.GetHwnd(), &client);
  const long at = text_position_at(dc, client, c.look(), e, text, caret, p.x);
  ReleaseDC(c.GetHwnd(), dc);
  return at;
}
}  // namespace

void TextBox::mouse_press(POINT p, SHORT shift) {
  const long at = position_under(*this, p, edit_look(), m_edit.text(), m_edit.caret());
  // With Shift the selection stretches to the pressed place; without it the selection collapses
  // there.
  if (shift & kShiftMask) m_edit.extend_to(at);
  else m_edit.select(at, 0);
  InvalidateControl();
}

void TextBox::mouse_drag(POINT p) {
  const long at = position_under(*this, p, edit_look(), m_edit.text(), m_edit.caret());
  // Moves within the same character change nothing and cause no repaint.
  if (at == m_edit.caret()) return;
  m_edit.extend_to(at);
  InvalidateControl();
}

// ---- Scroll bars ---------------------------------------------------------------------------------------------------

ScrollLook ScrollBar::scroll_look() const {
  return ScrollLook{m_horizontal, m_value, m_min, m_max, m_large};
}

void ScrollBar::paint(HDC dc, const RECT& bounds, const Look& look) {
  draw_scroll_bar(dc, bounds, look, scroll_look());
}

// Sorts the press by its place along the bar. With length 100 and the thumb at 42..58, below 16
// and from 84 on are the arrows, 45 takes the thumb, 20 and 70 are the track on either side.
void ScrollBar::mouse_press(POINT p, SHORT) {
  RECT client{};
  GetClientRect(GetHwnd(), &client);
  const RECT thumb = scroll_thumb(client, scroll_look());
  const int along = m_horizontal ? p.x : p.y;
  const int length = m_horizontal ? client.right : client.bottom;
  const int button = std::min(16, length / 2);
  const int thumb_start = m_horizontal ? thumb.left : thumb.top, thumb_end = m_horizontal ? thumb.right : thumb.bottom;
  // Towards Min is towards the left or top whichever way round Min and Max are.
  const int towards_max = m_max >= m_min ? 1 : -1;
  if (along < button) click_arrow(-towards_max);
  else if (along >= length - button) click_arrow(towards_max);
  else if (thumb_end > thumb_start && along >= thumb_start && along < thumb_end) {
    m_dragging = true;
    m_drag_start = m_value;
    // The distance from the thumb's middle, so that it does not jump when taken: a press at 45 on
    // 42..58 gives -5.
    m_grab = along - (thumb_start + thumb_end) / 2;
  } else {
    click_track(along < thumb_start ? -towards_max : towards_max);
  }
}

void ScrollBar::mouse_drag(POINT p) {
  if (!m_dragging) return;
  RECT client{};
  GetClientRect(GetHwnd(), &client);
  // The thumb follows the pointer from where it was taken.
  if (m_horizontal) p.x -= m_grab;
  else p.y -= m_grab;
  // With m_grab -5 and the pointer at 58, the middle goes to 63; 39 of 52 pixels of travel on a
  // bar from 0 to 100 give 75.
  const SHORT at = static_cast<SHORT>(scroll_position_at(client, scroll_look(), p));
  if (at == m_value) return;
  // Set directly instead of through move_to, so that a drag fires Scroll as it goes and leaves
  // Change to mouse_release.
  m_value = at;
  InvalidateControl();
  FireEvent(2);  // Scroll
}

void ScrollBar::mouse_release(POINT) {
  if (!m_dragging) return;
  m_dragging = false;
  // One Change for the whole drag, from where it began.
  const SHORT end = m_value;
  // The old value is put back so that move_to sees one move over the whole distance.
  m_value = m_drag_start;
  move_to(end);
}

// ---- List boxes ----------------------------------------------------------------------------------------------------

namespace {
// item keeps a reference to items, so the look must not outlive the list it was made from.
ListLook list_look_of(const ItemList& items) {
  ListLook l;
  l.count = items.count();
  l.item = [&items](int i) { return items.text(static_cast<SHORT>(i)); };
  l.index = items.index();
  l.top = items.top_index();
  return l;
}

SHORT row_under(HWND hwnd, HFONT font, const ItemList& items, POINT p, int border) {
  HDC dc = GetDC(hwnd);
  const int rh = row_height(dc, font);
  ReleaseDC(hwnd, dc);
  // Needed because division rounds towards zero: y 1 with border 2 would otherwise count as the
  // top row.
  if (p.y < border) return -1;
  // With top index 3, 13-pixel rows and y 30, 28 / 13 is 2, so the row is 5. The border of 2 is
  // the edge draw_list_box leaves round its rows.
  const int row = items.top_index() + (p.y - border) / rh;
  return items.has(row) ? static_cast<SHORT>(row) : SHORT{-1};
}
}  // namespace

void ListBox::paint(HDC dc, const RECT& bounds, const Look& look) {
  draw_list_box(dc, bounds, look, list_look_of(m_list));
}

void ListBox::mouse_press(POINT p, SHORT) {
  const SHORT row = row_under(GetHwnd(), look().font, m_list, p, 2);
  if (row >= 0) choose(row);
}

void ListBox::mouse_drag(POINT p) { mouse_press(p, 0); }

// ---- Combo boxes and their drop-down list --------------------------------------------------------------------------

namespace {

constexpr const char* kDropDownClass = "FmDropDownList";

// The popup's window procedure: its rows, a click on one chooses it, a click outside closes the list.
LRESULT drop_down_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // Puts the combo passed to CreateWindowEx into the window's user data. Messages before this one,
  // or after close_list has cleared it, find null and get the default handling.
  if (msg == WM_NCCREATE) {
    SetWindowLongPtr(hwnd, GWLP_USERDATA,
                     reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams));
  }
  auto* combo = reinterpret_cast<ComboBox*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!combo) return DefWindowProc(hwnd, msg, w, l);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client{};
      GetClientRect(hwnd, &client);
      Look look = combo->look();
      look.focused = false;
      HBRUSH frame = CreateSolidBrush(0);
      ListLook list = list_look_of(combo->items());
      draw_list_box(dc, client, look, list);
      FrameRect(dc, &client, frame);
      DeleteObject(frame);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      ComPtr<ComboBox> keep(combo);
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      RECT client{};
      GetClientRect(hwnd, &client);
      // The list holds the mouse capture, so presses outside it arrive here too, with coordinates
      // that can be negative.
      const bool inside = p.x >= 0 && p.y >= 0 && p.x < client.right && p.y < client.bottom;
      const SHORT row = inside ? row_under(hwnd, combo->look().font, combo->items(), p, 2) : SHORT{-1};
      // The row is worked out before this, because close_list destroys hwnd; from here on only the
      // combo may be used, which keep holds.
      combo->close_list();
      if (row >= 0) combo->choose(row);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window has taken the mouse, so the list closes. While close_list itself releases
      // the capture, list_window() is already null and this does not run it again.
      if (reinterpret_cast<HWND>(l) != hwnd && combo->list_window() == hwnd) {
        ComPtr<ComboBox> keep(combo);
        combo->close_list();
      }
      return 0;
    case WM_NCDESTROY: SetWindowLongPtr(hwnd, GWLP_USERDATA, 0); break;
    default: break;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

ComboBox::~ComboBox() {
  // The popup may already be gone along with its owner window. Its user data is cleared first, so
  // messages sent while it is destroyed do not reach this object.
  if (m_list_window && IsWindow(m_list_window)) {
    SetWindowLongPtr(m_list_window, GWLP_USERDATA, 0);
    DestroyWindow(m_list_window);
  }
}

void ComboBox::paint(HDC dc, const RECT& bounds, const Look& look) {
  const PictureParts p = draw_combo_box(dc, bounds, look, text(), m_list_window != nullptr);
  (void)p;
}

void ComboBox::mouse_press(POINT p, SHORT) {
  RECT client{};
  GetClientRect(GetHwnd(), &client);
  // The 2-pixel edge and the 16-pixel button as draw_combo_box places them: from x 82 on in a
  // client 100 wide.
  const bool on_button = p.x >= client.right - 2 - 16;
  if (m_list_window) close_list();
  else if (on_button || !has_edit()) open_list();
}

void ComboBox::open_list() {
  if (m_list_window || m_style == kSimpleCombo || !input_allowed() || !GetHwnd()) return;
  ComPtr<ComboBox> keep(this);
  drop_down();
  // Asked again, in case drop_down has changed the answer. The rows are counted only further down,
  // so items added by then are included.
  if (!input_allowed()) return;
  WNDCLASS existing{};
  // The class is registered when the first list opens; later ones find it there.
  if (!::GetClassInfo(nullptr, kDropDownClass, &existing)) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &drop_down_proc;
    wc.lpszClassName = kDropDownClass;
    RegisterClass(&wc);
  }
  RECT box{};
  GetWindowRect(GetHwnd(), &box);
  HDC dc = GetDC(GetHwnd());
  const int rh = row_height(dc, look().font);
  ReleaseDC(GetHwnd(), dc);
  // The 4 is the list's edge, 2 pixels above and below: 5 items of 13 pixels give 69.
  const int height = drop_down_rows(m_list.count()) * rh + 4;
  HWND owner = GetAncestor(GetHwnd(), GA_ROOT);
  m_list_window = CreateWindowEx(0, kDropDownClass, "", WS_POPUP, box.left, box.bottom, box.right - box.left, height,
                                 owner, nullptr, nullptr, this);
  if (!m_list_window) return;
  // Shown without activation, so the keyboard focus stays where it was while the capture below
  // brings the mouse to the list.
  ShowWindow(m_list_window, SW_SHOWNOACTIVATE);
  SetCapture(m_list_window);
  InvalidateControl();
}

void ComboBox::close_list() {
  // m_list_window is cleared before anything else, because releasing the capture and destroying
  // the window send messages back into drop_down_proc. A second call finds null and returns.
  HWND list = std::exchange(m_list_window, nullptr);
  if (!list) return;
  if (GetCapture() == list) ReleaseCapture();
  SetWindowLongPtr(list, GWLP_USERDATA, 0);
  DestroyWindow(list);
  InvalidateControl();
}

}  // namespace fm::forms
