// Window classes and windows: creation, destruction, the default procedure, placement, styles, text, focus,
// invalidation and painting.
#include "platform/win/Clock.h"
#include "platform/win/Menu.h"
#include "platform/win/WinState.h"

#include <algorithm>
#include <cstring>

using namespace fm::win_detail;

namespace {

// The screen has a fixed size, and GetSystemMetrics reports these same screen, frame, menu and
// scroll bar sizes. Changing one here therefore moves both the layout and what callers are told
// about it.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kCaption = 19;
constexpr int kMenu = 19;
constexpr int kThickFrame = 4;
constexpr int kDlgFrame = 3;
constexpr int kScrollBar = 16;
constexpr int kDefaultX = 32;
constexpr int kDefaultY = 32;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// set_pos adds these two after comparing the client area before and after the change.
// DefWindowProc reads them to decide whether WM_SIZE and WM_MOVE follow.
constexpr UINT kNoClientSize = 0x0800;  // WINDOWPOS flags for WM_WINDOWPOSCHANGED: what did not change
constexpr UINT kNoClientMove = 0x1000;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;

// A handle value with no Window created behind it. Code that accepts it as a parent has to compare
// against it explicitly, because a table lookup would not find it.
HWND const kDesktop = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFF0));

// Folds ASCII letters and leaves other bytes alone, so UTF-8 sequences pass through intact. Class
// keys and registered message names are stored in this form, and lookups must fold their input the
// same way.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equal_nocase(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

// Win32 lets a small integer travel in a string pointer, as MAKEINTATOM does. Null also answers
// true here, so a true result means the pointer must not be read as text.
bool is_atom(const char* name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

// Copies text into a caller's buffer: never more than capacity - 1 bytes, never half a UTF-8 character, always
// terminated. Returns the bytes copied.
int copy_text(const std::string& text, char* buffer, int capacity) {
  // Without room for the terminator nothing can be written at all.
  if (!buffer || capacity <= 0) return 0;
  std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity - 1));
  // text[n] is the first byte left out; if it is a continuation byte, the cut falls inside a
  // character. With the bytes 61 C3 A9 and capacity 3, n starts at 2 and points at A9, steps back
  // to 1 where C3 begins a character, and just the 61 is copied.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// The result is four thicknesses held in a RECT, not a rectangle. A thick-framed, captioned window
// with a menu gives b = 4, so left, right and bottom are 4 and top is 4 + 19 + 19 = 42.
RECT insets_for(DWORD style, DWORD ex, bool menu, bool scroll_bars) {
  int b = 0;
  // One frame kind counts, the thickest first. WS_CAPTION is made of WS_BORDER and WS_DLGFRAME, so
  // it must be compared with the full mask; a plain bit test would take a simple border for a
  // caption.
  if (style & WS_THICKFRAME) b = kThickFrame;
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) b = kDlgFrame;
  else if (style & WS_BORDER) b = 1;
  if (ex & WS_EX_CLIENTEDGE) b += 2;
  if (ex & WS_EX_STATICEDGE) b += 1;
  RECT r{b, b, b, b};
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaption;
  // A child has no menu bar: CreateWindowEx stores its menu argument as the control id.
  if (menu && !(style & WS_CHILD)) r.top += kMenu;
  // Callers that compute a frame for a wanted client size pass scroll_bars as false, as Win32's
  // AdjustWindowRectEx leaves scroll bars out too.
  if (scroll_bars && (style & WS_VSCROLL)) r.right += kScrollBar;
  if (scroll_bars && (style & WS_HSCROLL)) r.bottom += kScrollBar;
  return r;
}

bool empty_rect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that do not overlap would give negative extents, so that case is turned into the zero
// rectangle.
RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (empty_rect(r)) r = RECT{0, 0, 0, 0};
  return r;
}

// An empty operand is ignored. Otherwise a zero rectangle would stretch the union to the origin.
RECT unite(const RECT& a, const RECT& b) {
  if (empty_rect(a)) return b;
  if (empty_rect(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

bool contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The scroll bar class is the one given a procedure here; call_proc sends windows with a null
// procedure to DefWindowProc. The atom is left for the caller, which hands them out under the
// lock.
std::shared_ptr<WindowClass> make_builtin(const char* name) {
  auto c = std::make_shared<WindowClass>();
  c->name = name;
  c->key = lower(name);
  c->style = CS_GLOBALCLASS | CS_DBLCLKS;
  c->builtin = true;
  if (c->key == "scrollbar") c->proc = scroll_bar_proc;
  c->background = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(5 + 1));  // COLOR_WINDOW + 1
  return c;
}

// The built-in classes are added together under the lock, so finding one means the set is there.
// Lookup and registration both call this first, which spares callers an explicit set-up step.
void ensure_builtin_locked() {
  auto& s = state();
  if (std::any_of(s.classes.begin(), s.classes.end(), [](auto& c) { return c->builtin; })) return;
  for (const char* n : {WC_STATIC, WC_EDIT, WC_BUTTON, WC_SCROLLBAR, WC_LISTBOX, WC_COMBOBOX}) {
    auto c = make_builtin(n);
    c->atom = s.next_atom++;
    s.classes.push_back(c);
  }
}

// Local class of this instance first, then a global class, then a built-in one, then any class of that name.
std::shared_ptr<WindowClass> find_class_locked(const char* name, HINSTANCE instance) {
  auto& s = state();
  ensure_builtin_locked();
  // An atom identifies one class directly, so the instance plays no part and the pointer is not
  // read as text.
  if (is_atom(name)) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& c : s.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  const std::string key = lower(name);
  // Only a local class of the instance ends the scan at once. The other kinds are remembered, the
  // first of each winning, because a better match may still come later in the list. A registered
  // global class thus hides a built-in one of the same name.
  std::shared_ptr<WindowClass> global, builtin, any;
  for (auto& c : s.classes) {
    if (c->key != key) continue;
    if (!c->builtin && !(c->style & CS_GLOBALCLASS) && c->instance == instance) return c;
    if (c->builtin) builtin = builtin ? builtin : c;
    else if (c->style & CS_GLOBALCLASS) global = global ? global : c;
    else any = any ? any : c;
  }
  return global ? global : builtin ? builtin : any;
}

// A window's rect is relative to its parent's client area, so the origins are added up
// recursively. A top-level window at (32, 32) with insets of 4 left and 23 top has its origin at
// (36, 55); a borderless child at (10, 10) then gets (46, 65).
RECT screen_client_origin_locked(const Window& w) {
  // Screen position of the window's client area's top-left corner, as a degenerate RECT (left, top).
  LONG x = w.rect.left + w.insets.left, y = w.rect.top + w.insets.top;
  if (w.parent) {
    if (Window* p = find_locked(w.parent)) {
      const RECT o = screen_client_origin_locked(*p);
      x += o.left;
      y += o.top;
    }
  }
  return RECT{x, y, x, y};
}

// Returns handles rather than pointers, so the list can outlast the lock. Windows already being
// destroyed are left out.
std::vector<HWND> children_locked(HWND parent) {
  std::vector<HWND> out;
  for (auto& [id, w] : state().windows)
    if (w->parent == parent && !w->destroying) out.push_back(to_hwnd(id));
  return out;
}

bool is_top_level(const Window& w) { return !(w.style & WS_CHILD); }

// This is the coding of show_state used throughout: 0 is restored, 1 is minimized and 2 is
// maximized.
WPARAM size_kind(const Window& w) {
  return w.show_state == 1 ? SIZE_MINIMIZED : w.show_state == 2 ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// The values are gathered under the lock and sent after it is released, since a handler may call
// back into the window functions. WM_MOVE carries the corner of the client area, not of the frame,
// and a minimized window reports size 0.
void send_size_and_move(HWND h) {
  RECT rc{};
  GetClientRect(h, &rc);
  WPARAM kind = SIZE_RESTORED;
  LPARAM move = 0;
  {
    std::lock_guard lk(state().mu);
    Window* w = find_locked(h);
    if (!w) return;
    kind = size_kind(*w);
    move = MAKELPARAM(w->rect.left + w->insets.left, w->rect.top + w->insets.top);
  }
  SendMessage(h, WM_SIZE, kind, kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(rc.right, rc.bottom));
  SendMessage(h, WM_MOVE, 0, move);
}

// Hidden children are skipped along with their descendants. They are marked when they are shown
// themselves, through set_pos or a style change.
void invalidate_tree_locked(Window& w) {
  invalidate_locked(w, nullptr, true);
  for (HWND c : children_locked(to_hwnd(w.id)))
    if (Window* cw = find_locked(c); cw && (cw->style & WS_VISIBLE)) invalidate_tree_locked(*cw);
}

// Removes a window whose WM_DESTROY and WM_NCDESTROY have been sent.
void remove_window(HWND h) {
  auto& s = state();
  HMENU bar = nullptr;
  {
    std::lock_guard lk(s.mu);
    Window* w = find_locked(h);
    if (!w) return;
    // The handle has to be read before the window is erased, while the menu itself is destroyed
    // after the lock is released.
    if (!(w->style & WS_CHILD)) bar = w->menu;
    // UnregisterClass refuses while this count is above zero, so it must match the increment in
    // CreateWindowEx.
    if (w->cls) --w->cls->windows;
    // Goes through the helper so that the shared count of invalid windows drops too. Erasing a
    // window still marked invalid would leave that count one too high.
    set_invalid_locked(*w, false);
    // Timers and posted messages carry the bare handle, so they are dropped here before they can
    // be delivered to a window that is gone.
    std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == h; });
    auto& q = queue_locked(w->thread);
    std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == h; });
    if (s.focus == h) s.focus = nullptr;
    if (s.active == h) s.active = nullptr;
    if (s.capture == h) s.capture = nullptr;
    // The thread is copied because w dangles after the erase and bump_locked still needs it.
    const DWORD thread = w->thread;
    s.windows.erase(from_hwnd(h));  // w is gone from here on
    bump_locked(thread);
  }
  // The bar, the system menu and the scroll bars' state go with the window.
  if (bar) DestroyMenu(bar);
  GetSystemMenu(h, TRUE);
  forget_scroll_bars(h);
  // Observers hear of this after the window has left the table, so the handle serves them as a key
  // and lookups on it fail.
  notify(h, fm::win::WindowEvent::Destroyed);
}

// A parent gets WM_DESTROY before its children and WM_NCDESTROY after them. With one child the
// order is: parent WM_DESTROY, child WM_DESTROY, child WM_NCDESTROY, parent WM_NCDESTROY. Each
// window leaves the table right after its own WM_NCDESTROY.
void destroy_tree(HWND h) {
  {
    std::lock_guard lk(state().mu);
    Window* w = find_locked(h);
    if (!w) return;
    // Set before the first message, so a DestroyWindow call from a handler returns at once instead
    // of starting a second teardown. Enumerations skip the window from here on.
    w->destroying = true;
  }
  SendMessage(h, WM_DESTROY, 0, 0);
  // The children are collected after WM_DESTROY because its handler may have destroyed or created
  // some. The check at the top covers a child that disappears while an earlier sibling is torn
  // down.
  std::vector<HWND> kids;
  {
    std::lock_guard lk(state().mu);
    for (auto& [id, w] : state().windows)
      if (w->parent == h) kids.push_back(to_hwnd(id));
  }
  for (HWND c : kids) destroy_tree(c);
  SendMessage(h, WM_NCDESTROY, 0, 0);
  remove_window(h);
}

// The placement core of SetWindowPos, MoveWindow and frame changes.
BOOL set_pos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto& s = state();
  // With SWP_NOMOVE or SWP_NOSIZE the current position or size is filled in, so the handler of
  // WM_WINDOWPOSCHANGING sees the effective placement and not the unused arguments.
  WINDOWPOS wp{};
  {
    std::lock_guard lk(s.mu);
    Window* w = find_locked(h);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wp = WINDOWPOS{h, after, (flags & SWP_NOMOVE) ? w->rect.left : x, (flags & SWP_NOMOVE) ? w->rect.top : y,
                   (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : std::max(0, cx),
                   (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : std::max(0, cy), flags};
  }
  // The handler may edit wp, so from here on the code reads wp and no longer the parameters. It
  // may also destroy the window, which is why the window is looked up again below.
  SendMessage(h, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  bool shown = false, hidden = false, moved = false, sized = false;
  {
    std::lock_guard lk(s.mu);
    Window* w = find_locked(h);
    if (!w) return FALSE;
    const RECT old_client = client_rect_locked(*w);
    const RECT old_origin = screen_client_origin_locked(*w);
    // The size is clamped a second time because the handler could have written a negative one.
    w->rect = RECT{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
    // The insets are otherwise kept, so a changed style does not move the client area until a call
    // passes SWP_FRAMECHANGED.
    if (wp.flags & SWP_FRAMECHANGED) w->insets = insets_for(w->style, w->ex_style, w->menu != nullptr, true);
    // The normal rectangle follows the window only while it is restored. Updating it when
    // minimized or maximized would lose the place ShowWindow goes back to.
    if (w->show_state == 0) w->normal_rect = w->rect;
    // A larger z is nearer the front. HWND_BOTTOM gives 0, a real window gives one less than its
    // own z (behind 7 means 6, behind 0 stays 0), and values that name no window, such as
    // HWND_TOP, take the next sequence number.
    if (!(wp.flags & SWP_NOZORDER)) {
      if (wp.hwndInsertAfter == HWND_TOPMOST) w->topmost = true;
      else if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->topmost = false;
      if (wp.hwndInsertAfter == HWND_BOTTOM) w->z = 0;
      else if (Window* other = find_locked(wp.hwndInsertAfter)) w->z = other->z > 0 ? other->z - 1 : 0;
      else w->z = s.next_seq++;
    }
    // Showing and hiding act only on a real change of WS_VISIBLE, so repeating a flag raises no
    // second event.
    if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
      w->style |= WS_VISIBLE;
      shown = true;
    }
    if ((wp.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
      w->style &= ~WS_VISIBLE;
      hidden = true;
    }
    const RECT new_client = client_rect_locked(*w);
    // Client rectangles start at (0, 0), so comparing right and bottom compares width and height.
    // The move test uses the client's screen origin, so a frame change that shifts the client also
    // counts as a move.
    sized = new_client.right != old_client.right || new_client.bottom != old_client.bottom;
    const RECT new_origin = screen_client_origin_locked(*w);
    moved = new_origin.left != old_origin.left || new_origin.top != old_origin.top;
    // A window that has just appeared needs painting in full, visible children included, whatever
    // SWP_NOREDRAW says.
    if (shown) {
      invalidate_tree_locked(*w);
    } else if (sized && !(wp.flags & SWP_NOREDRAW)) {
      // Either class style asks for a full repaint on a change in either direction; width and
      // height are not told apart.
      if (w->cls && (w->cls->style & (CS_HREDRAW | CS_VREDRAW))) {
        invalidate_locked(*w, nullptr, true);
      } else {
        // Only what the growth uncovered needs painting.
        if (new_client.right > old_client.right) {
          // Growing from 100 by 50 to 120 by 60 gives the bands {100, 0, 120, 60} and {0, 50, 120,
          // 60}. invalidate_locked keeps one bounding box, so growth in both directions marks the
          // whole client, while growth in one direction marks just its strip. Shrinking adds
          // nothing.
          const RECT band{old_client.right, 0, new_client.right, new_client.bottom};
          invalidate_locked(*w, &band, true);
        }
        if (new_client.bottom > old_client.bottom) {
          const RECT band{0, old_client.bottom, new_client.right, new_client.bottom};
          invalidate_locked(*w, &band, true);
        }
      }
    }
    // A hidden window cannot stay active. No other window is chosen here.
    if (hidden && s.active == h) s.active = nullptr;
    if (!sized) wp.flags |= kNoClientSize;
    if (!moved) wp.flags |= kNoClientMove;
  }
  if (shown) notify(h, fm::win::WindowEvent::Shown);
  if (hidden) notify(h, fm::win::WindowEvent::Hidden);
  // The client's pixels have the new size before WM_SIZE, so a window that draws while it is sized draws whole.
  if (sized) notify(h, fm::win::WindowEvent::Resized);
  SendMessage(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (moved) notify(h, fm::win::WindowEvent::Moved);
  return TRUE;
}

LRESULT default_text(HWND h, UINT msg, WPARAM w, LPARAM l) {
  auto& s = state();
  std::unique_lock lk(s.mu);
  Window* win = find_locked(h);
  if (!win) return 0;
  switch (msg) {
    case WM_SETTEXT:
      win->text = l ? reinterpret_cast<const char*>(l) : "";
      // notify takes the lock itself and runs observers that may call back in, so the lock is
      // released first.
      lk.unlock();
      notify(h, fm::win::WindowEvent::TextChanged);
      return TRUE;
    // Returns the bytes copied without the terminator, which may be fewer than WM_GETTEXTLENGTH
    // reports if the buffer is short.
    case WM_GETTEXT: return copy_text(win->text, reinterpret_cast<char*>(l), static_cast<int>(w));
    // Counts bytes, not characters, and leaves out the terminator, so a buffer for the full text
    // needs one byte more.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(win->text.size());
  }
  return 0;
}

}  // namespace

namespace fm::win_detail {

// As with the other functions ending in _locked, the caller holds the state's mutex. The pointer
// is good only until that lock is released; after sending a message, look the handle up again.
// Null and unknown handles give null.
Window* find_locked(HWND h) {
  const std::uint32_t id = from_hwnd(h);
  if (id == 0) return nullptr;
  auto it = state().windows.find(id);
  return it == state().windows.end() ? nullptr : it->second.get();
}

// WS_VISIBLE on the window itself is not enough: a hidden ancestor hides it as well. Owners are
// not part of the chain.
bool visible_chain_locked(const Window& w) {
  const Window* cur = &w;
  while (cur) {
    if (!(cur->style & WS_VISIBLE)) return false;
    cur = cur->parent ? find_locked(cur->parent) : nullptr;
  }
  return true;
}

// The origin is (0, 0), so right and bottom are the width and height, which callers rely on. A 640
// by 480 window with a thick frame and caption gives 632 by 453. A minimized window, or one
// smaller than its frame, has an empty client.
RECT client_rect_locked(const Window& w) {
  if (w.show_state == 1) return RECT{0, 0, 0, 0};
  const LONG cw = (w.rect.right - w.rect.left) - w.insets.left - w.insets.right;
  const LONG ch = (w.rect.bottom - w.rect.top) - w.insets.top - w.insets.bottom;
  return RECT{0, 0, std::max<LONG>(0, cw), std::max<LONG>(0, ch)};
}

// Counts transitions, not calls, so marking a window twice adds one. Change the flag through this
// function; writing it directly would put the shared count out of step.
void set_invalid_locked(Window& w, bool invalid) {
  if (w.invalid != invalid) state().invalid_windows += invalid ? 1 : -1;
  w.invalid = invalid;
}

// A null rect means the whole client. The area is clipped first, and if nothing is left the window
// is not marked. One bounding box is kept: {0, 0, 10, 10} and then {90, 90, 100, 100} becomes {0,
// 0, 100, 100}.
void invalidate_locked(Window& w, const RECT* rect, bool erase) {
  const RECT client = client_rect_locked(w);
  const RECT r = rect ? intersect(*rect, client) : client;
  if (empty_rect(r)) return;
  // The old rectangle counts only while the flag is set, so this has to come before the flag is
  // raised.
  w.invalid_rect = w.invalid ? unite(w.invalid_rect, r) : r;
  set_invalid_locked(w, true);
  // A request to erase sticks: a later call with erase false does not withdraw it. BeginPaint or a
  // full validation clears it.
  w.erase = w.erase || erase;
  bump_locked(w.thread);
}

// The procedure is read under the lock and called after its release, so it may call the window
// functions, replace itself or destroy the window. An unknown handle gives 0.
LRESULT call_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lk(state().mu);
    Window* win = find_locked(h);
    if (!win) return 0;
    proc = win->proc;
  }
  return proc ? proc(h, msg, w, l) : DefWindowProc(h, msg, w, l);
}

// The observers are copied before the calls, so one may add or remove observers without disturbing
// the loop. An observer removed during a round can still be called once in that round. Callers
// must not hold the lock.
void notify(HWND h, fm::win::WindowEvent e) {
  std::vector<fm::win::WindowObserver> obs;
  {
    std::lock_guard lk(state().mu);
    for (auto& [cookie, o] : state().observers) obs.push_back(o);
  }
  for (auto& o : obs) o(h, e);
}

// Windows are dropped without messages or events. The invalid count and the class window counts
// are set to zero by hand because clearing the table bypasses remove_window. Built-in classes stay
// and keep their atoms, and the empty provider sends painting back to kNullDC.
void reset_windows_locked() {
  auto& s = state();
  s.windows.clear();
  s.invalid_windows = 0;
  std::erase_if(s.classes, [](auto& c) { return !c->builtin; });
  for (auto& c : s.classes) c->windows = 0;
  ensure_builtin_locked();
  s.focus = s.active = s.capture = nullptr;
  s.dc = fm::win::DcProvider{};
  s.observers.clear();
}

}  // namespace fm::win_detail

// ---- classes

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
  if (!wc || !wc->lpszClassName || is_atom(wc->lpszClassName) || !*wc->lpszClassName || wc->cbWndExtra < 0 ||
      wc->cbClsExtra < 0) {
    SetLastError(87);
    return 0;
  }
  auto& s = state();
  std::lock_guard lk(s.mu);
  ensure_builtin_locked();
  const std::string key = lower(wc->lpszClassName);
  const bool global = (wc->style & CS_GLOBALCLASS) != 0;
  // A built-in name may be taken over. Otherwise a name clashes if either class is global or both
  // belong to the same instance, so two instances can each register a local "Main", but not once
  // one of them is global.
  for (auto& c : s.classes) {
    if (c->key != key || c->builtin) continue;
    if (global || (c->style & CS_GLOBALCLASS) || c->instance == wc->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  // The name keeps its spelling for GetClassName, while the folded key serves the lookups.
  c->name = wc->lpszClassName;
  c->key = key;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->cls_extra = wc->cbClsExtra;
  c->wnd_extra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName && !is_atom(wc->lpszMenuName)) c->menu_name = wc->lpszMenuName;
  c->atom = s.next_atom++;
  s.classes.push_back(c);
  return c->atom;
}

// Forwards to RegisterClassEx with no small icon, so both share one set of checks. Null has to be
// caught here because the fields are read to build the larger structure.
ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc) {
    SetLastError(87);
    return 0;
  }
  WNDCLASSEX ex{sizeof(WNDCLASSEX), wc->style,   wc->lpfnWndProc,   wc->cbClsExtra,   wc->cbWndExtra,
                wc->hInstance,      wc->hIcon,   wc->hCursor,       wc->hbrBackground, wc->lpszMenuName,
                wc->lpszClassName,  nullptr};
  return RegisterClassEx(&ex);
}

BOOL UnregisterClass(const char* class_name, HINSTANCE instance) {
  if (!class_name) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  auto& s = state();
  std::lock_guard lk(s.mu);
  auto c = find_class_locked(class_name, instance);
  if (!c || c->builtin) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count rises in CreateWindowEx and falls in remove_window, so a window still inside its
  // destruction messages also keeps the class registered.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  std::erase(s.classes, c);
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, const char* class_name, WNDCLASS* out) {
  std::lock_guard lk(state().mu);
  auto c = class_name ? find_class_locked(class_name, instance) : nullptr;
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A null out turns the call into a test for existence. The menu and class name fields come back
  // null.
  if (out) {
    *out = WNDCLASS{c->style,  c->proc,   c->cls_extra,  c->wnd_extra, c->instance,
                    c->icon,   c->cursor, c->background, nullptr,      nullptr};
  }
  return TRUE;
}

int GetClassName(HWND hwnd, char* buffer, int capacity) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w || !w->cls) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    // On failure the buffer still ends up as an empty string, so a caller that ignores the result
    // reads valid text.
    if (buffer && capacity > 0) buffer[0] = '\0';
    return 0;
  }
  return copy_text(w->cls->name, buffer, capacity);
}

// Zero is ambiguous: the window may be unknown, the index not handled, or the value itself zero.
// The last error is not set.
ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w || !w->cls) return 0;
  const auto& c = *w->cls;
  switch (index) {
    case GCL_STYLE: return c.style;
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wnd_extra);
  }
  return 0;
}

// ---- creation and destruction

HWND CreateWindowEx(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU hmenu, HINSTANCE instance, void* param) {
  // The window enters the table before the first message, so its procedure can use the handle from
  // WM_NCCREATE on. Messages are sent with the lock released and may destroy the window, hence the
  // repeated IsWindow checks.
  auto& s = state();
  HWND h = nullptr;
  CREATESTRUCT cs{};
  // WS_VISIBLE is held back from the stored style and applied by ShowWindow at the end, so
  // WM_CREATE runs on a hidden window and showing takes its usual path.
  const bool want_visible = (style & WS_VISIBLE) != 0;
  if (!hmenu && !(style & WS_CHILD) && class_name) {
    // A class menu: each window gets its own copy of the resource.
    std::string menu_name;
    {
      std::lock_guard lk(s.mu);
      if (auto cls = find_class_locked(class_name, instance)) menu_name = cls->menu_name;
    }
    // The name is fetched under the lock and the menu loaded without it, which is why the class is
    // looked up again below.
    if (!menu_name.empty()) hmenu = LoadMenu(instance, menu_name.c_str());
  }
  {
    std::lock_guard lk(s.mu);
    // A positive count fails that many creations: 2 refuses the next two. A negative one is not
    // counted down, so creation fails until it is set back to 0.
    if (s.fail_windows != 0) {
      if (s.fail_windows > 0) --s.fail_windows;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    auto cls = class_name ? find_class_locked(class_name, instance) : nullptr;
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* parent_w = parent ? find_locked(parent) : nullptr;
    // The desktop passes as a parent although no window stands behind it, and the new window is
    // then simply top-level without an owner. A WS_CHILD window needs a real parent and is refused
    // below.
    if (parent && parent != kDesktop && !parent_w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if ((style & WS_CHILD) && !parent_w) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    auto w = std::make_shared<Window>();
    w->id = s.next_handle;
    s.next_handle += 2;
    h = to_hwnd(w->id);
    w->cls = cls;
    w->proc = cls->proc;
    w->thread = GetCurrentThreadId();
    // A window that is neither child nor popup gets a caption whether or not it asked for one.
    // This must come before the insets are computed.
    if (!(style & WS_CHILD) && !(style & WS_POPUP)) style |= WS_CLIPSIBLINGS | WS_CAPTION;
    w->style = style & ~WS_VISIBLE;
    // Topmost lives in its own flag, which SetWindowPos changes; GetWindowLongPtr puts the bit
    // back when the extended style is read.
    w->ex_style = ex_style & ~WS_EX_TOPMOST;
    w->topmost = (ex_style & WS_EX_TOPMOST) != 0;
    if (style & WS_CHILD) {
      w->parent = parent;
      // The same argument is the control id for a child and the menu bar for other windows.
      w->child_id = reinterpret_cast<UINT_PTR>(hmenu);
    } else {
      w->menu = hmenu;
      if (parent_w) {
        HWND root = parent;
        // An owner must be top-level, so a child passed as parent is replaced by its root. A box
        // created with a button as parent is owned by the window the button sits in.
        for (Window* p = parent_w; p && p->parent; p = find_locked(p->parent)) root = p->parent;
        w->owner = root;
      }
    }
    w->instance = instance;
    const bool overlapped = !(style & (WS_CHILD | WS_POPUP));
    // CW_USEDEFAULT in x replaces y as well, and in width it replaces height. Popups and children
    // get 0 in place of the default values.
    if (x == CW_USEDEFAULT) {
      x = overlapped ? kDefaultX : 0;
      y = overlapped ? kDefaultY : 0;
    }
    if (width == CW_USEDEFAULT) {
      width = overlapped ? kDefaultWidth : 0;
      height = overlapped ? kDefaultHeight : 0;
    }
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->normal_rect = w->rect;
    w->insets = insets_for(w->style, w->ex_style, w->menu != nullptr, true);
    // The size is fixed by the class at creation. The long-value functions check offsets against
    // it, and the bytes start at zero.
    w->extra.assign(static_cast<std::size_t>(cls->wnd_extra), 0);
    w->z = s.next_seq++;
    ++cls->windows;
    s.windows[w->id] = w;
    // The procedure sees the resolved position and size, and the style with WS_VISIBLE still in it
    // if the caller asked for that.
    cs = CREATESTRUCT{param,  instance, hmenu,    parent,     height, width, y, x, static_cast<LONG>(style),
                      title,  class_name, ex_style};
  }
  // Refusing WM_NCCREATE ends the window with WM_NCDESTROY alone; it never reached WM_CREATE, so
  // WM_DESTROY is not sent.
  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    SendMessage(h, WM_NCDESTROY, 0, 0);
    remove_window(h);
    return nullptr;
  }
  const LRESULT created = SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
  if (!IsWindow(h)) return nullptr;  // destroyed itself during creation
  // A result of -1 from WM_CREATE takes the full destruction path, with WM_DESTROY and any
  // children the handler has already made.
  if (created == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  // The first WM_SIZE and WM_MOVE arrive before the window is shown, so a layout done in WM_SIZE
  // is ready when it appears.
  send_size_and_move(h);
  if (!IsWindow(h)) return nullptr;
  notify(h, fm::win::WindowEvent::Created);
  if (want_visible) ShowWindow(h, SW_SHOW);
  return IsWindow(h) ? h : nullptr;
}

HWND CreateWindow(const char* class_name, const char* title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU hmenu, HINSTANCE instance, void* param) {
  return CreateWindowEx(0, class_name, title, style, x, y, width, height, parent, hmenu, instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
  auto& s = state();
  std::vector<HWND> owned;
  HWND owner = nullptr;
  {
    std::lock_guard lk(s.mu);
    Window* w = find_locked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // A window is destroyed by the thread that created it, as Win32 requires.
    if (w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return FALSE;
    }
    // A handler that calls this for a window already going down gets success and changes nothing.
    if (w->destroying) return TRUE;
    owner = w->owner;
    // Owned windows are top-level and so not reached by destroy_tree. They are collected under the
    // lock and destroyed first, each with its own owned windows.
    for (auto& [id, o] : s.windows)
      if (o->owner == hwnd && !o->destroying) owned.push_back(to_hwnd(id));
  }
  for (HWND o : owned) DestroyWindow(o);

  // The focus leaves the dying window and its children with a WM_KILLFOCUS; capture and activation just go.
  HWND focus = GetFocus();
  if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
  bool was_active = false;
  {
    std::lock_guard lk(s.mu);
    // Climbs from the capturing window to see whether it lies inside the dying one. The walk is
    // written out here because the lock is held and IsChild takes it itself.
    if (s.capture && (s.capture == hwnd || [&] {
          for (Window* c = find_locked(s.capture); c && c->parent; c = find_locked(c->parent))
            if (c->parent == hwnd) return true;
          return false;
        }()))
      s.capture = nullptr;
    // Cleared before the messages go out, so handlers do not find the dying window active. The old
    // answer is kept to decide whether the owner is activated at the end.
    was_active = s.active == hwnd;
    if (was_active) s.active = nullptr;
  }
  destroy_tree(hwnd);
  // Closing an owned window (a dialog, a box) gives the activation back to its owner.
  if (was_active && owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard lk(state().mu);
  return find_locked(hwnd) ? TRUE : FALSE;
}

// Lets a replacement procedure pass a message on to the one SetWindowLongPtr returned; a null
// procedure means the default handling.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  return proc ? proc(hwnd, msg, w, l) : DefWindowProc(hwnd, msg, w, l);
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_NCCREATE: {
      // The title becomes the window's text here, so a procedure that does not pass WM_NCCREATE on
      // starts with no text. An integer in place of a title is ignored.
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
      if (cs && cs->lpszName && !is_atom(cs->lpszName)) {
        std::lock_guard lk(state().mu);
        if (Window* win = find_locked(hwnd)) win->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return default_text(hwnd, msg, w, l);
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // The empty pair is needed because BeginPaint clears the invalid mark. Without it the window
      // would remain due for painting.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = fm::win::class_background(hwnd);
      // Zero tells BeginPaint that nothing was erased, and it passes that on in fErase. With a
      // brush the answer is 1 even if no erase hook is installed.
      if (!brush) return 0;
      RECT rc{};
      GetClientRect(hwnd, &rc);
      std::function<void(HWND, HDC, HBRUSH, const RECT&)> erase;
      {
        std::lock_guard lk(state().mu);
        erase = state().dc.erase_background;
      }
      if (erase) erase(hwnd, reinterpret_cast<HDC>(w), brush, rc);
      return 1;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // Win32 keeps the low four bits of this value for its own use, so they are masked off before
      // comparing.
      switch (w & 0xFFF0) {
        // Goes through WM_CLOSE rather than destroying directly, so the window's procedure can
        // refuse.
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(l);
      if (!wp) return 0;
      // After set_pos, WM_MOVE and WM_SIZE come from here, so a procedure that keeps
      // WM_WINDOWPOSCHANGED to itself receives neither. A missing flag means that part did change.
      if (!(wp->flags & kNoClientMove) || !(wp->flags & kNoClientSize)) {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        WPARAM kind = SIZE_RESTORED;
        LPARAM move = 0;
        {
          std::lock_guard lk(state().mu);
          Window* win = find_locked(hwnd);
          if (!win) return 0;
          kind = size_kind(*win);
          move = MAKELPARAM(win->rect.left + win->insets.left, win->rect.top + win->insets.top);
        }
        if (!(wp->flags & kNoClientMove)) SendMessage(hwnd, WM_MOVE, 0, move);
        if (!(wp->flags & kNoClientSize)) SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(rc.right, rc.bottom));
      }
      return 0;
    }
    case WM_ACTIVATE:
      // Activation moves the focus to the window unless it is already there or on a descendant, so
      // a focused control keeps it. A minimized window does not take the focus.
      if (LOWORD(w) != 0 && !IsIconic(hwnd)) {
        HWND f = GetFocus();
        if (!f || !(f == hwnd || IsChild(hwnd, f))) SetFocus(hwnd);
      }
      return 0;
    case WM_MOUSEACTIVATE: {
      // A child asks its parent first and takes a non-zero answer as final. Parents using this
      // default ask theirs in turn, so the question climbs to the top-level window.
      HWND p = (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      if (p) {
        const LRESULT r = SendMessage(p, WM_MOUSEACTIVATE, w, l);
        if (r) return r;
      }
      return 1;  // MA_ACTIVATE
    }
    case WM_HELP: {
      HWND p = (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      return p ? SendMessage(p, WM_HELP, w, l) : TRUE;
    }
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SETCURSOR: return FALSE;
    case WM_GETFONT: return 0;
  }
  return 0;
}

// ---- lookup and relations

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM l) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lk(state().mu);
    for (auto& [id, w] : state().windows)
      if (w->thread == thread_id && is_top_level(*w) && !w->destroying) list.push_back(to_hwnd(id));
  }
  // An empty list gives FALSE, the same answer as a callback that stopped the enumeration. The
  // handles are a snapshot and the lock is released, so the callback may destroy windows; IsWindow
  // skips those.
  if (list.empty()) return FALSE;
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, l)) return FALSE;
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM l) {
  if (!proc) return FALSE;
  for (HWND h : fm::win::top_level_windows())
    if (IsWindow(h) && !proc(h, l)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM l) {
  if (!proc) return FALSE;
  // The whole list is built before the first callback. Children go on the stack in reverse so that
  // the first is popped first: a child with one grandchild, followed by a sibling, comes out as
  // child, grandchild, sibling.
  std::vector<HWND> all;
  std::vector<HWND> stack = fm::win::child_windows(parent);
  std::reverse(stack.begin(), stack.end());
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    all.push_back(h);
    auto kids = fm::win::child_windows(h);
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  for (HWND h : all)
    if (IsWindow(h) && !proc(h, l)) return FALSE;
  return TRUE;
}

HWND FindWindowEx(HWND parent, HWND child_after, const char* class_name, const char* title) {
  std::lock_guard lk(state().mu);
  // Null and the desktop both mean a search among top-level windows. Just one level is searched,
  // not the descendants.
  const HWND scope = parent == kDesktop ? nullptr : parent;
  // With child_after the search begins behind that window. If it is not among the candidates,
  // nothing is found.
  bool started = child_after == nullptr;
  for (auto& [id, w] : state().windows) {
    if (w->destroying || w->parent != scope || (!scope && !is_top_level(*w))) continue;
    const HWND h = to_hwnd(id);
    if (!started) {
      started = h == child_after;
      continue;
    }
    if (class_name) {
      if (is_atom(class_name) ? w->cls->atom != static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(class_name))
                              : !equal_nocase(w->cls->name, class_name))
        continue;
    }
    // Compares the stored text without sending WM_GETTEXT, so the lock can be held throughout. A
    // null class or title matches whatever is there.
    if (title && !equal_nocase(w->text, title)) continue;
    return h;
  }
  return nullptr;
}

HWND FindWindow(const char* class_name, const char* title) {
  return FindWindowEx(nullptr, nullptr, class_name, title);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  // There is one process in this model: 1 for an existing window, 0 for an unknown one.
  if (process_id) *process_id = w ? 1 : 0;
  return w ? w->thread : 0;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w) return nullptr;
  // For a top-level window this is the owner. GetAncestor with GA_PARENT follows the parent link
  // alone.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w || (parent && !find_locked(parent))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Climbs from the new parent, which also catches a window being made its own parent. A loop in
  // the parent links would keep the other climbing functions from ending.
  for (HWND p = parent; p;) {  // no cycles
    if (p == hwnd) return nullptr;
    Window* pw = find_locked(p);
    p = pw ? pw->parent : nullptr;
  }
  HWND old = w->parent ? w->parent : kDesktop;
  w->parent = parent;
  // The style bit is kept in step with the link because is_top_level and GetParent go by the bit.
  // The rectangle is left as it is and now counts from the new parent's client area.
  if (parent) w->style |= WS_CHILD;
  else w->style &= ~WS_CHILD;
  return old;
}

// A window is not its own child, and owned windows do not count, since just the parent links are
// followed.
BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = find_locked(w->parent);
  }
  return FALSE;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w) return nullptr;
  HWND h = hwnd;
  // GA_ROOT stops at the top-level window, while GA_ROOTOWNER also crosses owner links. For an
  // edit field in a dialog owned by a main window, the first gives the dialog and the second the
  // main window.
  switch (flags) {
    case GA_PARENT: return w->parent ? w->parent : kDesktop;
    case GA_ROOT:
      while (w && w->parent) {
        h = w->parent;
        w = find_locked(h);
      }
      return h;
    case GA_ROOTOWNER:
      while (w && (w->parent || w->owner)) {
        h = w->parent ? w->parent : w->owner;
        w = find_locked(h);
      }
      return h;
  }
  return nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  std::unique_lock lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_CHILD) {
    auto kids = children_locked(hwnd);
    return kids.empty() ? nullptr : kids.front();
  }
  // First, last, next and previous follow the order of the window table; z plays no part.
  std::vector<HWND> sibs;
  if (w->parent) {
    sibs = children_locked(w->parent);
  } else {
    for (auto& [id, o] : state().windows)
      if (is_top_level(*o) && !o->destroying) sibs.push_back(to_hwnd(id));
  }
  auto it = std::find(sibs.begin(), sibs.end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return sibs.empty() ? nullptr : sibs.front();
    case GW_HWNDLAST: return sibs.empty() ? nullptr : sibs.back();
    case GW_HWNDNEXT: return (it != sibs.end() && it + 1 != sibs.end()) ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return (it != sibs.end() && it != sibs.begin()) ? *(it - 1) : nullptr;
  }
  return nullptr;
}

HWND GetDlgItem(HWND parent, int id) {
  std::lock_guard lk(state().mu);
  // Looks at direct children only, and the first match wins if an id is used twice. The test for a
  // null parent keeps top-level windows, whose parent is null, from matching.
  for (auto& [hid, w] : state().windows)
    if (w->parent == parent && parent && !w->destroying && static_cast<int>(w->child_id) == id) return to_hwnd(hid);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  return w && (w->style & WS_CHILD) ? static_cast<int>(w->child_id) : 0;
}

HWND GetDesktopWindow() { return kDesktop; }

// ---- long values

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->child_id);
    // The cast through LONG extends the sign, so a style with WS_POPUP (0x80000000) comes back
    // negative, as from the 32-bit function.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->ex_style | (w->topmost ? WS_EX_TOPMOST : 0)));
    case GWLP_USERDATA: return w->user_data;
  }
  // Other indices are byte offsets into the extra bytes, and the whole value must fit: with 8
  // extra bytes and an 8-byte LONG_PTR only offset 0 is accepted. The sign is tested first because
  // the cast would wrap a negative index.
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v = 0;
  // The offset need not be aligned, so the value is copied rather than read through a pointer.
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  auto& s = state();
  // Styles take a longer path than the other values: the old style is read, WM_STYLECHANGING may
  // edit the new one, and what is left in ss is stored. The window is looked up again after the
  // message.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss{};
    {
      std::lock_guard lk(s.mu);
      Window* w = find_locked(hwnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      ss.styleOld = index == GWL_STYLE ? w->style : w->ex_style;
      ss.styleNew = static_cast<DWORD>(value);
    }
    SendMessage(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    bool shown = false, hidden = false;
    {
      std::lock_guard lk(s.mu);
      Window* w = find_locked(hwnd);
      if (!w) return 0;
      // The client area follows only at the next frame change (SetWindowPos with SWP_FRAMECHANGED).
      if (index == GWL_STYLE) {
        // Compared with the style at this moment, not with ss.styleOld, because the handler may
        // have shown or hidden the window meanwhile.
        shown = !(w->style & WS_VISIBLE) && (ss.styleNew & WS_VISIBLE);
        hidden = (w->style & WS_VISIBLE) && !(ss.styleNew & WS_VISIBLE);
        w->style = ss.styleNew;
        if (shown) invalidate_tree_locked(*w);
      } else {
        w->ex_style = ss.styleNew & ~WS_EX_TOPMOST;
      }
    }
    SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    notify(hwnd, fm::win::WindowEvent::StyleChanged);
    if (shown) notify(hwnd, fm::win::WindowEvent::Shown);
    if (hidden) notify(hwnd, fm::win::WindowEvent::Hidden);
    return static_cast<LONG_PTR>(static_cast<LONG>(ss.styleOld));
  }
  std::lock_guard lk(s.mu);
  Window* w = find_locked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      // The old procedure is returned so that the new one can pass messages on through
      // CallWindowProc.
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(w->owner);
      // A child's owner is left alone; its place in the tree is changed with SetParent.
      if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      old = static_cast<LONG_PTR>(w->child_id);
      w->child_id = static_cast<UINT_PTR>(value);
      return old;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = value;
      return old;
  }
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + index, sizeof old);
  std::memcpy(w->extra.data() + index, &value, sizeof value);
  return old;
}

namespace {

// fn(bytes) on the LONG at `index` of the window's extra bytes, under the lock; 0 with the last error set when the
// window or the LONG is not there.
template <class Fn>
LONG with_extra_long(HWND hwnd, int index, Fn&& fn) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  // The range check relies on index being zero or more, which both callers test before coming
  // here; a negative one would wrap in the cast.
  if (!w || static_cast<std::size_t>(index) + sizeof(LONG) > w->extra.size()) {
    SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return fn(w->extra.data() + index);
}

}  // namespace

LONG GetWindowLong(HWND hwnd, int index) {
  // Offsets go to the 4-byte accessor, so a class with 4 extra bytes can use offset 0 although an
  // 8-byte LONG_PTR would not fit. Negative indices share GetWindowLongPtr, and a pointer-sized
  // value is cut to its low 32 bits.
  if (index >= 0) {
    return with_extra_long(hwnd, index, [](const auto* at) {
      LONG v = 0;
      std::memcpy(&v, at, sizeof v);
      return v;
    });
  }
  return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  if (index >= 0) {
    return with_extra_long(hwnd, index, [value](auto* at) {
      LONG old = 0;
      std::memcpy(&old, at, sizeof old);
      std::memcpy(at, &value, sizeof value);
      return old;
    });
  }
  // Styles are bit masks, so they are widened without a sign: 0x80000000 keeps its upper half
  // zero. Other values keep theirs, so user data of -1 stays -1 when read back at full width.
  const LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE)
                         ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                         : static_cast<LONG_PTR>(value);
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, v));
}

// ---- text

BOOL SetWindowText(HWND hwnd, const char* text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sent as a message so that the window's procedure can react to or refuse the text. Null counts
  // as empty text.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = '\0';
  DWORD thread = 0;
  {
    std::lock_guard lk(state().mu);
    Window* w = find_locked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    thread = w->thread;
    // For a window of another thread the stored text is read directly, so the call does not depend
    // on that thread answering a message. For the caller's own window the procedure is asked and
    // may supply a different text.
    if (thread != GetCurrentThreadId()) return copy_text(w->text, buffer, capacity);
  }
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// ---- placement and show state

BOOL ShowWindow(HWND hwnd, int cmd) {
  auto& s = state();
  bool was = false, top = false;
  int old_state = 0;
  {
    std::lock_guard lk(s.mu);
    Window* w = find_locked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    was = (w->style & WS_VISIBLE) != 0;
    top = is_top_level(*w);
    old_state = w->show_state;
  }
  if (cmd == SW_HIDE) {
    // The result is the earlier visibility, not success. Hiding a hidden window sends nothing.
    if (!was) return FALSE;
    SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
    set_pos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  int new_state = old_state;
  // Children are not activated. The cases below withdraw the activation for the commands that must
  // leave it alone, and a minimized window does not get it either.
  bool activate = top;
  switch (cmd) {
    case SW_SHOWMINIMIZED: new_state = 1; break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: new_state = 1; activate = false; break;
    case SW_SHOWMAXIMIZED: new_state = 2; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT: new_state = 0; break;
    case SW_SHOWNOACTIVATE: new_state = 0; activate = false; break;
    case SW_SHOWNA: activate = false; break;
    case SW_SHOW: break;
    default: return was ? TRUE : FALSE;
  }
  // Sent only if the visibility will change, and before WS_VISIBLE is set by the set_pos call near
  // the end.
  if (!was) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
  if (new_state != old_state) {
    // A maximized window fills the screen (a child: its parent's client area) with its frame outside; a top-level
    // window may change that through WM_GETMINMAXINFO.
    MINMAXINFO mmi{};
    bool child = false;
    {
      std::lock_guard lk(s.mu);
      Window* w = find_locked(hwnd);
      if (!w) return was ? TRUE : FALSE;
      RECT area{0, 0, kScreenWidth, kScreenHeight};
      child = w->parent != nullptr;
      if (child)
        if (Window* p = find_locked(w->parent)) area = client_rect_locked(*p);
      // Without menu and scroll bars the left inset is the bare frame width. With a thick frame of
      // 4 the position is (-4, -4) and the size 1032 by 776, so the frame lies just outside the
      // 1024 by 768 screen.
      const LONG frame = insets_for(w->style, w->ex_style, false, false).left;
      mmi.ptMaxPosition = POINT{area.left - frame, area.top - frame};
      mmi.ptMaxSize = POINT{area.right - area.left + 2 * frame, area.bottom - area.top + 2 * frame};
      mmi.ptMinTrackSize = POINT{112, 27};
      mmi.ptMaxTrackSize = POINT{kScreenWidth + 2 * frame, kScreenHeight + 2 * frame};
    }
    if (new_state == 2 && !child) SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    {
      std::lock_guard lk(s.mu);
      Window* w = find_locked(hwnd);
      if (!w) return was ? TRUE : FALSE;
      // Saved only when leaving the restored state. Going from minimized to maximized keeps the
      // earlier rectangle, so a later restore still finds the normal place.
      if (old_state == 0) w->normal_rect = w->rect;
      w->show_state = new_state;
      // Minimizing leaves rect unchanged; client_rect_locked makes the client empty because of
      // show_state.
      if (new_state == 2) {
        w->rect = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                       mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
      } else if (new_state == 0) {
        w->rect = w->normal_rect;
      }
      invalidate_locked(*w, nullptr, true);
    }
    notify(hwnd, fm::win::WindowEvent::Resized);
    send_size_and_move(hwnd);
  }
  // The window becomes visible after its new state and size are in place.
  if (!was) set_pos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (activate && new_state != 1) SetActiveWindow(hwnd);
  return was ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint = false;
  {
    std::lock_guard lk(state().mu);
    Window* w = find_locked(hwnd);
    if (!w) return FALSE;
    paint = w->invalid && visible_chain_locked(*w);
  }
  // Sends WM_PAINT straight to the procedure, so painting is done when the call returns. Windows
  // with nothing invalid or with a hidden ancestor are skipped.
  if (paint) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return set_pos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  bool top = false;
  {
    std::lock_guard lk(state().mu);
    Window* w = find_locked(hwnd);
    top = w && is_top_level(*w);
  }
  const BOOL ok = set_pos(hwnd, insert_after, x, y, cx, cy, flags);
  // Visibility is checked again because the messages sent by set_pos may have hidden or destroyed
  // the window.
  if (ok && top && !(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && IsWindowVisible(hwnd)) SetActiveWindow(hwnd);
  return ok;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = client_rect_locked(*w);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The stored rectangle of a child counts from its parent's client area, so that origin is added.
  // For a top-level window it is already in screen coordinates.
  LONG ox = 0, oy = 0;
  if (w->parent)
    if (Window* p = find_locked(w->parent)) {
      const RECT o = screen_client_origin_locked(*p);
      ox = o.left;
      oy = o.top;
    }
  *rect = RECT{w->rect.left + ox, w->rect.top + oy, w->rect.right + ox, w->rect.bottom + oy};
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style) {
  if (!rect) return FALSE;
  // Uses the same insets as creation, so the result yields the wanted client size if there are no
  // scroll bars. {0, 0, 100, 100} with thick frame, caption and menu becomes {-4, -42, 104, 104}.
  const RECT in = insets_for(style, ex_style, menu != FALSE, false);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w || !pt) return FALSE;
  const RECT o = screen_client_origin_locked(*w);
  pt->x += o.left;
  pt->y += o.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w || !pt) return FALSE;
  const RECT o = screen_client_origin_locked(*w);
  pt->x -= o.left;
  pt->y -= o.top;
  return TRUE;
}

// A null or unknown window counts as the screen, with origin (0, 0). From a client at (46, 65) to
// one at (36, 55), each point moves by (10, 10). The same offset is returned packed into two
// words, even without points.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  std::lock_guard lk(state().mu);
  LONG fx = 0, fy = 0, tx = 0, ty = 0;
  if (Window* f = find_locked(from)) {
    const RECT o = screen_client_origin_locked(*f);
    fx = o.left;
    fy = o.top;
  }
  if (Window* t = find_locked(to)) {
    const RECT o = screen_client_origin_locked(*t);
    tx = o.left;
    ty = o.top;
  }
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += fx - tx;
    points[i].y += fy - ty;
  }
  return MAKELPARAM(fx - tx, fy - ty);
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  return w && visible_chain_locked(*w) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  return w && w->show_state == 2 ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  return w && w->show_state == 1 ? TRUE : FALSE;
}

BOOL IsTopmost(HWND hwnd) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  return w && w->topmost ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool was_disabled = false, changed = false;
  {
    std::lock_guard lk(state().mu);
    Window* w = find_locked(hwnd);
    if (!w) return FALSE;
    was_disabled = (w->style & WS_DISABLED) != 0;
    // Both sides equal means a real change: disabled and now enabling, or enabled and now
    // disabling.
    changed = was_disabled == (enable != FALSE);
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  if (changed) {
    // The focus leaves the window and its descendants before WM_ENABLE, so a disabled window does
    // not keep receiving keys. The function returns whether the window was disabled before.
    if (!enable) {
      HWND f = GetFocus();
      if (f && (f == hwnd || IsChild(hwnd, f))) SetFocus(nullptr);
    }
    SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---- focus and activation

HWND SetActiveWindow(HWND hwnd) {
  // Activation belongs to top-level windows, so a child stands for its root. Null leaves no window
  // active.
  HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  if (hwnd && !root) return nullptr;
  HWND old = nullptr;
  {
    std::lock_guard lk(state().mu);
    old = state().active;
    if (old == root) return old;
    // Stored before the messages go out. The default WM_ACTIVATE handling calls SetFocus, which
    // would activate the root again if it did not find it active already.
    state().active = root;
  }
  if (old && IsWindow(old)) SendMessage(old, WM_ACTIVATE, 0 /* WA_INACTIVE */, reinterpret_cast<LPARAM>(root));
  if (root) SendMessage(root, WM_ACTIVATE, 1 /* WA_ACTIVE */, reinterpret_cast<LPARAM>(old));
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard lk(state().mu);
  return state().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetFocus(HWND hwnd) {
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hwnd) {
    // Activation comes first because its handlers may move the focus themselves; the old focus is
    // therefore read afterwards.
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root != GetActiveWindow()) SetActiveWindow(root);
  }
  HWND old = nullptr;
  {
    std::lock_guard lk(state().mu);
    old = state().focus;
    if (old == hwnd) return old;
  }
  // During WM_KILLFOCUS the old window still holds the focus in the shared state, and it is told
  // which window comes next.
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  {
    std::lock_guard lk(state().mu);
    // Looked up again because the WM_KILLFOCUS handler may have destroyed the new window. The
    // focus then goes to none rather than to a dead handle.
    state().focus = hwnd && find_locked(hwnd) ? hwnd : nullptr;
  }
  if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard lk(state().mu);
  return state().focus;
}

// ---- invalidation and painting

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::vector<HWND> touched;
  {
    std::lock_guard lk(state().mu);
    if (!hwnd) {
      // Without a window, the calling thread's top-level windows are marked in full and rect is
      // not used. Observers are told once the lock is released.
      for (auto& [id, w] : state().windows)
        if (is_top_level(*w) && w->thread == GetCurrentThreadId()) {
          invalidate_locked(*w, nullptr, erase != FALSE);
          touched.push_back(to_hwnd(id));
        }
    } else {
      Window* w = find_locked(hwnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      invalidate_locked(*w, rect, erase != FALSE);
      touched.push_back(hwnd);
    }
  }
  for (HWND h : touched) notify(h, fm::win::WindowEvent::Invalidated);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!w->invalid) return TRUE;
  RECT& inv = w->invalid_rect;
  if (!rect || contains(*rect, inv)) {
    set_invalid_locked(*w, false);
    w->erase = false;
    inv = RECT{0, 0, 0, 0};
    return TRUE;
  }
  // The invalid area is kept as a bounding box: a validated band across its whole width or height shrinks it.
  const RECT& v = *rect;
  // With {0, 0, 100, 100} invalid, validating {0, 0, 100, 40} leaves {0, 40, 100, 100}. Validating
  // a band in the middle, such as {0, 30, 100, 60}, changes nothing, because the rest is not a
  // single rectangle.
  if (v.left <= inv.left && v.right >= inv.right) {
    if (v.top <= inv.top && v.bottom > inv.top) inv.top = v.bottom;
    else if (v.bottom >= inv.bottom && v.top < inv.bottom) inv.bottom = v.top;
  } else if (v.top <= inv.top && v.bottom >= inv.bottom) {
    if (v.left <= inv.left && v.right > inv.left) inv.left = v.right;
    else if (v.right >= inv.right && v.left < inv.right) inv.right = v.left;
  }
  if (empty_rect(inv)) {
    set_invalid_locked(*w, false);
    w->erase = false;
    inv = RECT{0, 0, 0, 0};
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  std::lock_guard lk(state().mu);
  Window* w = find_locked(hwnd);
  if (!w) return FALSE;
  // Only reports the area; the window stays invalid until BeginPaint or ValidateRect.
  if (rect) *rect = w->invalid ? w->invalid_rect : RECT{0, 0, 0, 0};
  return w->invalid ? TRUE : FALSE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  RECT update{};
  bool erase = false;
  std::function<HDC(HWND, const RECT&)> begin;
  {
    std::lock_guard lk(state().mu);
    Window* w = find_locked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (w->invalid) update = w->invalid_rect;
    erase = w->erase;
    // The window is validated before the hook and WM_ERASEBKGND run, so an invalidation made while
    // painting is kept for the next round instead of being wiped out.
    set_invalid_locked(*w, false);
    w->erase = false;
    w->invalid_rect = RECT{0, 0, 0, 0};
    begin = state().dc.begin_paint;
  }
  HDC hdc = begin ? begin(hwnd, update) : fm::win::kNullDC;
  // kNullDC stands in both when no hook is installed and when the hook returns null.
  if (!hdc) hdc = fm::win::kNullDC;
  BOOL erase_left = FALSE;
  // A zero answer means the background was not erased, and fErase then leaves that to the painter.
  if (erase) erase_left = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  if (ps) {
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    ps->fErase = erase_left;
    ps->rcPaint = update;
  }
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  std::function<void(HWND, HDC)> end;
  {
    std::lock_guard lk(state().mu);
    end = state().dc.end_paint;
  }
  // Just hands the context back to the drawing layer. The area was validated in BeginPaint, so
  // nothing about the window's state changes here.
  if (end && ps) end(hwnd, ps->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  std::function<HDC(HWND, bool)> get;
  {
    std::lock_guard lk(state().mu);
    // A null window is let through to the hook, while an unknown one fails. The flag given to the
    // hook is false here for the client area and true in GetWindowDC.
    if (hwnd && !find_locked(hwnd)) return nullptr;
    get = state().dc.get_dc;
  }
  HDC hdc = get ? get(hwnd, false) : fm::win::kNullDC;
  return hdc ? hdc : fm::win::kNullDC;
}

HDC GetWindowDC(HWND hwnd) {
  std::function<HDC(HWND, bool)> get;
  {
    std::lock_guard lk(state().mu);
    if (hwnd && !find_locked(hwnd)) return nullptr;
    get = state().dc.get_dc;
  }
  HDC hdc = get ? get(hwnd, true) : fm::win::kNullDC;
  return hdc ? hdc : fm::win::kNullDC;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  std::function<int(HWND, HDC)> rel;
  {
    std::lock_guard lk(state().mu);
    rel = state().dc.release_dc;
  }
  // kNullDC stands for having no real context, so there is nothing for the hook to release and
  // success is reported.
  if (hdc == fm::win::kNullDC || !rel) return 1;
  return rel(hwnd, hdc);
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  std::function<void(HWND, int, int, const RECT&)> move;
  RECT area{};
  {
    std::lock_guard lk(state().mu);
    Window* w = find_locked(hwnd);
    if (!w) return FALSE;
    const RECT client = client_rect_locked(*w);
    // The scrolled area is limited to the client and then to clip, so neither the hook nor the
    // bands reach outside it.
    area = scroll ? intersect(*scroll, client) : client;
    if (clip) area = intersect(area, *clip);
    move = state().dc.scroll;
  }
  if (move) move(hwnd, dx, dy, area);
  // The band the scroll uncovered needs painting.
  std::vector<RECT> bands;
  // In an area {0, 0, 100, 50}, dx = 10 uncovers {0, 0, 10, 50} and dy = -20 uncovers {0, 30, 100,
  // 50}. The min and max keep a band inside the area when the distance is larger than the area
  // itself.
  if (dx > 0) bands.push_back(RECT{area.left, area.top, std::min(area.right, area.left + dx), area.bottom});
  if (dx < 0) bands.push_back(RECT{std::max(area.left, area.right + dx), area.top, area.right, area.bottom});
  if (dy > 0) bands.push_back(RECT{area.left, area.top, area.right, std::min(area.bottom, area.top + dy)});
  if (dy < 0) bands.push_back(RECT{area.left, std::max(area.top, area.bottom + dy), area.right, area.bottom});
  for (const RECT& b : bands) InvalidateRect(hwnd, &b, TRUE);
  return TRUE;
}

// ---- messages by name, metrics

UINT RegisterWindowMessage(const char* name) {
  if (!name || !*name) return 0;
  auto& s = state();
  std::lock_guard lk(s.mu);
  const std::string key = lower(name);
  auto it = s.registered_messages.find(key);
  // The same name, in whatever case, gives the same number again, even after the range up to
  // 0xFFFF has run out. New names then get 0.
  if (it != s.registered_messages.end()) return it->second;
  if (s.next_message > 0xFFFF) return 0;
  return s.registered_messages[key] = s.next_message++;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return kScrollBar;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDlgFrame;
    case SM_CYMENU: return kMenu;
    case SM_CXFULLSCREEN: return kScreenWidth;
    // The height left under a caption: 768 - 19 = 749.
    case SM_CYFULLSCREEN: return kScreenHeight - kCaption;
    case SM_MOUSEPRESENT: return 1;
    case SM_CXFRAME:
    case SM_CYFRAME: return kThickFrame;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
  }
  return 0;
}

UINT GetDoubleClickTime() { return 500; }

// ---- hooks for the drawing layer and the display

namespace fm::win {

// Replaces the hooks as a set, so one left empty in the new provider is gone. Painting functions
// copy a hook under the lock and call it afterwards, so a call in progress may still use the old
// one.
void set_dc_provider(DcProvider provider) {
  std::lock_guard lk(state().mu);
  state().dc = std::move(provider);
}

// The cookie is the key for removal, since function objects cannot be compared with each other.
int add_window_observer(WindowObserver observer) {
  std::lock_guard lk(state().mu);
  const int cookie = state().next_cookie++;
  state().observers.emplace_back(cookie, std::move(observer));
  return cookie;
}

void remove_window_observer(int cookie) {
  std::lock_guard lk(state().mu);
  std::erase_if(state().observers, [&](auto& p) { return p.first == cookie; });
}

std::vector<HWND> top_level_windows() {
  std::lock_guard lk(state().mu);
  std::vector<HWND> out;
  for (auto& [id, w] : state().windows)
    if (is_top_level(*w) && !w->destroying) out.push_back(to_hwnd(id));
  return out;
}

std::vector<HWND> child_windows(HWND parent) {
  std::lock_guard lk(state().mu);
  // Null has to be caught here: children_locked would match it against the empty parent of
  // top-level windows and return those.
  return parent ? children_locked(parent) : std::vector<HWND>{};
}

bool is_own_dc_window(HWND hwnd) { return (GetClassLongPtr(hwnd, GCL_STYLE) & CS_OWNDC) != 0; }

HBRUSH class_background(HWND hwnd) {
  return reinterpret_cast<HBRUSH>(GetClassLongPtr(hwnd, GCLP_HBRBACKGROUND));
}

// Sets the counter CreateWindowEx tests: 0 restores normal creation, a positive number fails that
// many, a negative one fails them until reset.
void fail_window_creation(int count) {
  std::lock_guard lk(state().mu);
  state().fail_windows = count;
}

}  // namespace fm::win
