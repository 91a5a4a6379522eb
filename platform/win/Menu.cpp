// Menus as plain data behind handles, under their own lock (never held while a window procedure runs).
#include "platform/win/Menu.h"

#include "platform/win/Input.h"
#include "platform/win/LastError.h"
#include "platform/win/Messages.h"
#include "platform/win/WinState.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using fm::win_detail::resource_key;

namespace {

// Keeps menus in one process-wide table from number handles to item lists, and nests popups by
// storing a child's handle in the parent's item. Calls on a menu take the table's mutex once and
// work through the helpers named _locked, which expect it held; the mutex is not recursive, so a
// helper must not call a public menu function. A window's bar is stored with the window, under a
// different lock. Choosing an item copies the path to it under the lock, releases the lock and
// then sends messages, since a window procedure may call back into these functions.
constexpr UINT kStateMask = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE;
// add_item_locked and ModifyMenu drop flag bits outside these two masks, so MF_BYPOSITION, which
// only tells how to find an item, is not stored with it.
constexpr UINT kTypeMask = MF_POPUP | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY;

struct Item {
  std::string text;
  UINT id = 0;
  UINT flags = 0;  // state and type bits
  HMENU popup = nullptr;
};

struct MenuObj {
  bool popup = false;
  std::vector<Item> items;
};

// One mutex covers all the maps. Handles come from next, which only counts up and which
// reset_menus leaves alone, so a stale handle finds nothing instead of reaching a newer menu.
struct MenuState {
  std::mutex mu;
  std::map<std::uintptr_t, std::shared_ptr<MenuObj>> menus;
  std::uintptr_t next = 0x4D0001;
  std::map<std::string, fm::win::MenuTemplate> resources;  // by module and name
  std::map<HWND, HMENU> system_menus;
  std::map<HWND, int> draws;
};

MenuState& ms() {
  static MenuState s;
  return s;
}

std::uintptr_t key_of(HMENU m) { return reinterpret_cast<std::uintptr_t>(m); }

// The pointer is good only while the lock is held and the menu stays in the table. A null handle
// gives null, since no menu is stored under key 0.
MenuObj* find_locked(HMENU m) {
  auto it = ms().menus.find(key_of(m));
  return it == ms().menus.end() ? nullptr : it->second.get();
}

HMENU make_locked(bool popup) {
  auto& s = ms();
  auto obj = std::make_shared<MenuObj>();
  obj->popup = popup;
  const std::uintptr_t k = s.next++;
  s.menus[k] = std::move(obj);
  return reinterpret_cast<HMENU>(k);
}

// Takes the menu out of the table before going into its popups, so a popup reached a second time
// is not found and the recursion ends. The local shared_ptr keeps the item list alive for the loop
// after the erase.
void destroy_locked(HMENU m) {
  auto it = ms().menus.find(key_of(m));
  if (it == ms().menus.end()) return;
  auto obj = it->second;
  ms().menus.erase(it);
  for (auto& item : obj->items)
    if (item.popup) destroy_locked(item.popup);
}

struct Found {
  MenuObj* menu = nullptr;
  HMENU handle = nullptr;
  std::size_t index = 0;
};

// By command: this menu first, then each popup in turn (depth first), as the original search goes.
Found find_item_locked(HMENU m, UINT item, UINT flags) {
  MenuObj* obj = find_locked(m);
  if (!obj) return {};
  // By position only this menu counts, and the position may name a popup or a separator, which a
  // search by command does not return.
  if (flags & MF_BYPOSITION) {
    if (item >= obj->items.size()) return {};
    return {obj, m, item};
  }
  for (std::size_t i = 0; i < obj->items.size(); ++i) {
    const Item& it = obj->items[i];
    if (it.popup) {
      // A popup is searched at the point where it stands, so a command inside an earlier popup
      // wins over a later item with the same id in this menu.
      Found f = find_item_locked(it.popup, item, flags);
      if (f.menu) return f;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
      return {obj, m, i};
    }
  }
  return {};
}

// The path from the bar to the item with `id`: the popups opened on the way with their positions.
bool path_to_locked(HMENU m, UINT id, std::vector<std::pair<HMENU, std::size_t>>& path) {
  MenuObj* obj = find_locked(m);
  if (!obj) return false;
  for (std::size_t i = 0; i < obj->items.size(); ++i) {
    const Item& it = obj->items[i];
    // Each position is pushed before it is tried and popped when it leads nowhere, so a failed
    // search leaves path as it came. The third command in a bar's first popup gives (bar, 0),
    // (popup, 2).
    path.emplace_back(m, i);
    if (it.popup ? path_to_locked(it.popup, id, path) : (!(it.flags & MF_SEPARATOR) && it.id == id)) return true;
    path.pop_back();
  }
  return false;
}

HMENU build_locked(const fm::win::MenuTemplate& items, bool popup) {
  HMENU m = make_locked(popup);
  for (const auto& t : items) {
    Item item;
    item.text = t.text;
    item.flags = t.flags;
    if (!t.children.empty() || (t.flags & MF_POPUP)) {
      item.popup = build_locked(t.children, true);
      item.flags |= MF_POPUP;
    } else {
      item.id = t.id;
    }
    find_locked(m)->items.push_back(std::move(item));
  }
  return m;
}

bool add_item_locked(HMENU menu, std::size_t at, UINT flags, UINT_PTR id_or_popup, const char* text) {
  MenuObj* obj = find_locked(menu);
  if (!obj) return false;
  Item item;
  item.flags = flags & (kStateMask | kTypeMask);
  if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(id_or_popup);
    MenuObj* child = find_locked(sub);
    // The handle must name a live menu, and a menu put directly into itself would send the
    // recursive searches round without end.
    if (!child || sub == menu) return false;
    // A menu made by CreateMenu becomes a popup once it hangs under another.
    child->popup = true;
    item.popup = sub;
  } else {
    item.id = static_cast<UINT>(id_or_popup);
  }
  if (text && !(flags & MF_SEPARATOR)) item.text = text;
  // Positions past the end are clamped, which is why AppendMenu can pass the largest size_t to
  // land last; position 9 in a menu of 3 items inserts at 3.
  obj->items.insert(obj->items.begin() + static_cast<std::ptrdiff_t>(std::min(at, obj->items.size())),
                    std::move(item));
  return true;
}

}  // namespace

HMENU CreateMenu() {
  std::lock_guard lk(ms().mu);
  return make_locked(false);
}

HMENU CreatePopupMenu() {
  std::lock_guard lk(ms().mu);
  return make_locked(true);
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lk(ms().mu);
  if (!find_locked(menu)) return FALSE;
  destroy_locked(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lk(ms().mu);
  return find_locked(menu) != nullptr;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id_or_popup, const char* text) {
  std::lock_guard lk(ms().mu);
  return add_item_locked(menu, static_cast<std::size_t>(-1), flags, id_or_popup, text);
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, const char* text) {
  std::lock_guard lk(ms().mu);
  HMENU target = menu;
  std::size_t at = position;
  if (!(flags & MF_BYPOSITION)) {
    const Found f = find_item_locked(menu, position, flags);
    if (!f.menu) return FALSE;
    // The command may sit in a nested popup; the new item then goes into that popup, just before
    // the command, and not into the menu passed in.
    target = f.handle;
    at = f.index;
  }
  return add_item_locked(target, at, flags & ~MF_BYPOSITION, id_or_popup, text);
}

BOOL ModifyMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id_or_popup, const char* text) {
  std::lock_guard lk(ms().mu);
  const Found f = find_item_locked(menu, item, flags);
  if (!f.menu) return FALSE;
  Item& it = f.menu->items[f.index];
  if (it.popup && !(flags & MF_POPUP)) destroy_locked(it.popup);
  it.popup = nullptr;
  it.id = 0;
  // State is replaced along with the type: a checked item modified without MF_CHECKED loses its
  // mark.
  it.flags = flags & (kStateMask | kTypeMask);
  if (flags & MF_POPUP) it.popup = reinterpret_cast<HMENU>(id_or_popup);
  else it.id = static_cast<UINT>(id_or_popup);
  it.text = text && !(flags & MF_SEPARATOR) ? text : "";
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(ms().mu);
  const Found f = find_item_locked(menu, item, flags);
  if (!f.menu) return FALSE;
  const HMENU popup = f.menu->items[f.index].popup;
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  if (popup) destroy_locked(popup);
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(ms().mu);
  const Found f = find_item_locked(menu, item, flags);
  if (!f.menu) return FALSE;
  // The popup stays in the table under its handle, so the caller now has to destroy it or hang it
  // elsewhere.
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(ms().mu);
  const Found f = find_item_locked(menu, item, flags);
  if (!f.menu) return static_cast<DWORD>(-1);
  Item& it = f.menu->items[f.index];
  // Only the check bit changes. For a checked item, MF_UNCHECKED clears the bit and the call
  // returns MF_CHECKED (8); an item that was unchecked returns 0, which stays distinct from the -1
  // of a missing item.
  const DWORD old = it.flags & MF_CHECKED;
  it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(ms().mu);
  const Found f = find_item_locked(menu, item, flags);
  if (!f.menu) return -1;
  Item& it = f.menu->items[f.index];
  const BOOL old = static_cast<BOOL>(it.flags & (MF_GRAYED | MF_DISABLED));
  it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lk(ms().mu);
  const Found f = find_item_locked(menu, item, flags);
  if (!f.menu) return static_cast<UINT>(-1);
  const Item& it = f.menu->items[f.index];
  UINT r = it.flags;
  if (it.popup) {
    const MenuObj* sub = find_locked(it.popup);
    // The count replaces the bits above the low byte, so a popup with 3 items and no other flags
    // gives 0x0310. Test MF_POPUP before reading those bits: for a plain item they hold flags such
    // as MF_SEPARATOR (0x0800).
    r = (r & 0xFF) | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
  }
  return r;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lk(ms().mu);
  const MenuObj* obj = find_locked(menu);
  return obj ? static_cast<int>(obj->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lk(ms().mu);
  const MenuObj* obj = find_locked(menu);
  if (!obj || position < 0 || static_cast<std::size_t>(position) >= obj->items.size()) return static_cast<UINT>(-1);
  const Item& it = obj->items[static_cast<std::size_t>(position)];
  return it.popup ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard lk(ms().mu);
  const MenuObj* obj = find_locked(menu);
  if (!obj || position < 0 || static_cast<std::size_t>(position) >= obj->items.size()) return nullptr;
  return obj->items[static_cast<std::size_t>(position)].popup;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int capacity, UINT flags) {
  std::lock_guard lk(ms().mu);
  const Found f = find_item_locked(menu, item, flags);
  if (!f.menu) return 0;
  const std::string& t = f.menu->items[f.index].text;
  if (!buffer || capacity <= 0) return static_cast<int>(t.size());
  // One byte is kept for the terminator: "Save" with capacity 3 yields "Sa" and returns 2. Without
  // a buffer, the full length has already been returned above.
  const std::size_t n = std::min(t.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, t.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

HMENU GetMenu(HWND hwnd) {
  auto& s = fm::win_detail::state();
  std::lock_guard lk(s.mu);
  const auto* w = fm::win_detail::find_locked(hwnd);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  // IsMenu takes and drops the menu lock before the window lock is taken, so the two are not held
  // together here.
  if (menu && !IsMenu(menu)) return FALSE;
  {
    auto& s = fm::win_detail::state();
    std::lock_guard lk(s.mu);
    auto* w = fm::win_detail::find_locked(hwnd);
    if (!w || (w->style & WS_CHILD)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->menu = menu;
  }
  // The client area shrinks or grows by the bar.
  return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                                                   SWP_FRAMECHANGED);
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  std::lock_guard lk(ms().mu);
  ++ms().draws[hwnd];
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!revert && !IsWindow(hwnd)) return nullptr;
  std::lock_guard lk(ms().mu);
  auto& sys = ms().system_menus;
  auto it = sys.find(hwnd);
  if (revert) {
    if (it != sys.end()) {
      destroy_locked(it->second);
      sys.erase(it);
    }
    return nullptr;
  }
  // The copy may have been destroyed through DestroyMenu while its map entry stayed; in that case
  // a new one is built.
  if (it != sys.end() && find_locked(it->second)) return it->second;
  const fm::win::MenuTemplate standard = {
      {"&Restore", static_cast<UINT>(SC_RESTORE), MF_GRAYED, {}}, {"&Move", static_cast<UINT>(SC_MOVE), 0, {}},
      {"&Size", static_cast<UINT>(SC_SIZE), 0, {}},           {"Mi&nimize", static_cast<UINT>(SC_MINIMIZE), 0, {}},
      {"Ma&ximize", static_cast<UINT>(SC_MAXIMIZE), 0, {}},    {"", 0, MF_SEPARATOR, {}},
      {"&Close\tAlt+F4", static_cast<UINT>(SC_CLOSE), 0, {}}};
  HMENU m = build_locked(standard, true);
  sys[hwnd] = m;
  return m;
}

HMENU LoadMenu(HINSTANCE instance, const char* name) {
  if (!name) return nullptr;
  std::lock_guard lk(ms().mu);
  auto it = ms().resources.find(resource_key(instance, name));
  if (it == ms().resources.end()) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
  }
  return build_locked(it->second, false);
}

namespace fm::win {

void register_menu_resource(HINSTANCE instance, const std::string& name, MenuTemplate items) {
  std::lock_guard lk(ms().mu);
  ms().resources[resource_key(instance, name.c_str())] = std::move(items);
}

HMENU menu_from_template(const MenuTemplate& items, bool popup) {
  std::lock_guard lk(ms().mu);
  return build_locked(items, popup);
}

HMENU system_menu_if_made(HWND hwnd) {
  std::lock_guard lk(ms().mu);
  auto it = ms().system_menus.find(hwnd);
  return it != ms().system_menus.end() && find_locked(it->second) ? it->second : nullptr;
}

int menu_bar_lines(HMENU menu, int width) {
  std::lock_guard lk(ms().mu);
  const MenuObj* obj = find_locked(menu);
  if (!obj || obj->items.empty()) return 0;
  int lines = 1, x = 0;
  for (const auto& it : obj->items) {
    const int chars = static_cast<int>(std::count_if(it.text.begin(), it.text.end(), [](char c) { return c != '&'; }));
    // "&File" counts 4 characters, so it takes 4 * 6 + 12 = 36 pixels; two such items need 72 and
    // fill two lines at width 70.
    const int w = chars * 6 + 12;
    // The first item of a line does not wrap, or an item wider than the bar would leave an empty
    // line before it.
    if (x > 0 && (x + w > width || (it.flags & (MF_MENUBARBREAK | MF_MENUBREAK)))) {
      ++lines;
      x = 0;
    }
    x += w;
  }
  return lines;
}

int draw_menu_bar_count(HWND hwnd) {
  std::lock_guard lk(ms().mu);
  auto it = ms().draws.find(hwnd);
  return it == ms().draws.end() ? 0 : it->second;
}

std::size_t live_menus() {
  std::lock_guard lk(ms().mu);
  return ms().menus.size();
}

void reset_menus() {
  std::lock_guard lk(ms().mu);
  ms().menus.clear();
  ms().resources.clear();
  ms().system_menus.clear();
  ms().draws.clear();
}

}  // namespace fm::win

namespace fm::input {

namespace {

// A copy of what walk_open needs from one item, so that messages can be sent without the lock and
// without pointers into menus that a window procedure may change.
struct Step {
  HMENU menu;
  std::size_t index;
  UINT id;
  UINT flags;
  HMENU popup;
};

// Sends what an open menu sends along `path` and returns the last item's flags.
UINT walk_open(HWND hwnd, HMENU top, const std::vector<Step>& path, bool system) {
  SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(top), 0);
  UINT last = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const Step& st = path[i];
    const UINT sys = system ? MF_SYSMENU : 0;
    if (st.popup) {
      SendMessage(hwnd, WM_MENUSELECT,
                  MAKEWPARAM(static_cast<WORD>(st.index), static_cast<WORD>(st.flags | MF_POPUP | MF_HILITE | sys)),
                  reinterpret_cast<LPARAM>(st.menu));
      SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(st.popup),
                  MAKELPARAM(static_cast<int>(st.index), system ? 1 : 0));
    } else {
      SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(st.id), static_cast<WORD>(st.flags | MF_HILITE | sys)),
                  reinterpret_cast<LPARAM>(st.menu));
    }
    last = st.flags;
  }
  SendMessage(hwnd, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(hwnd));
  return last;
}

std::vector<Step> steps_for(const std::vector<std::pair<HMENU, std::size_t>>& raw) {
  std::vector<Step> out;
  for (const auto& [m, i] : raw) {
    // Call this under the same lock that found or checked the positions, because neither the
    // lookup nor the index is tested here.
    const MenuObj* obj = find_locked(m);
    const Item& it = obj->items[i];
    out.push_back(Step{m, i, it.id, it.flags & ~MF_POPUP, it.popup});
  }
  return out;
}

void close_menu(HWND hwnd) { SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0); }

}  // namespace

bool choose_menu(HWND hwnd, UINT id) {
  const HMENU bar = GetMenu(hwnd);
  std::vector<Step> path;
  bool system = false;
  HMENU top = bar;
  {
    std::lock_guard lk(ms().mu);
    std::vector<std::pair<HMENU, std::size_t>> raw;
    if (bar && path_to_locked(bar, id, raw)) {
      path = steps_for(raw);
    } else {
      // Only a system menu already made by GetSystemMenu is searched. A failed search of the bar
      // has left raw empty, so it can be reused.
      auto it = ms().system_menus.find(hwnd);
      if (it != ms().system_menus.end() && path_to_locked(it->second, id, raw)) {
        path = steps_for(raw);
        system = true;
        top = it->second;
      }
    }
  }
  if (path.empty()) return false;
  const UINT flags = walk_open(hwnd, top, path, system);
  // A handler called on the way may have destroyed the window.
  if (!IsWindow(hwnd)) return false;
  // The open menu takes a Return its window posted meanwhile: it chooses the highlighted item, as here.
  MSG key{};
  // Looked at first without removing it, so that a key other than Return stays in the queue.
  if (PeekMessage(&key, hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && key.wParam == VK_RETURN)
    PeekMessage(&key, hwnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  close_menu(hwnd);
  if (flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) return false;
  // Posted, not sent, so the command is handled from the message loop after the menu has closed.
  return PostMessage(hwnd, system ? WM_SYSCOMMAND : WM_COMMAND, id, 0) != FALSE;
}

bool hover_menu_popup(HWND hwnd, int position) {
  const HMENU bar = GetMenu(hwnd);
  std::vector<Step> path;
  {
    std::lock_guard lk(ms().mu);
    const MenuObj* obj = find_locked(bar);
    if (!obj || position < 0 || static_cast<std::size_t>(position) >= obj->items.size()) return false;
    path = steps_for({{bar, static_cast<std::size_t>(position)}});
  }
  walk_open(hwnd, bar, path, false);
  if (IsWindow(hwnd)) close_menu(hwnd);
  return true;
}

}  // namespace fm::input
