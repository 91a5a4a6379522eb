// Menus: bars and popups built in code or loaded from a module's menu resources, item states by command or by
// position, a window's bar and system menu, and choosing an item through the script source (the messages a menu
// sends while it is open). State only: the display draws the bar.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>
#include <vector>

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
constexpr UINT MF_MOUSESELECT = 0x8000;
constexpr UINT MF_SYSMENU = 0x2000;

constexpr WPARAM MSGF_DIALOGBOX = 0;
constexpr WPARAM MSGF_MENU = 2;

HMENU CreateMenu();       // an empty bar
HMENU CreatePopupMenu();  // an empty popup
BOOL DestroyMenu(HMENU menu);  // with its popups
BOOL IsMenu(HMENU menu);
// id_or_popup is a command id, or the HMENU of a popup with MF_POPUP (the menu then owns the popup).
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id_or_popup, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, const char* text);  // before `position`
BOOL ModifyMenu(HMENU menu, UINT item, UINT flags, UINT_PTR id_or_popup, const char* text);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);  // destroys a popup item's popup
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);  // keeps it
// By command, the search goes into popups depth first. Both return the previous state, or (DWORD)-1 / -1 when
// there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The item's flags (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR ...); for a popup the item count in
// the high byte. (UINT)-1 when missing.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for a bad handle
UINT GetMenuItemID(HMENU menu, int position);  // (UINT)-1 for a popup or a bad position
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, char* buffer, int capacity, UINT flags);  // always terminated

HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);  // the previous bar is not destroyed
BOOL DrawMenuBar(HWND hwnd);          // counted; the display redraws the bar
// The window's copy of the system menu (Restore, Move, Size, Minimize, Maximize, a separator, Close), made at the
// first call; revert TRUE drops the copy and returns NULL.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// A module's menu resource by name (or MAKEINTRESOURCE number); a fresh copy each time. NULL and
// ERROR_RESOURCE_NAME_NOT_FOUND when the module has none of that name.
HMENU LoadMenu(HINSTANCE instance, const char* name);

namespace fm::win {

// One item of a menu resource: a command (id, text, flags), a separator (MF_SEPARATOR) or a popup (children).
struct MenuItemTemplate {
  std::string text;
  UINT id = 0;
  UINT flags = 0;
  std::vector<MenuItemTemplate> children;  // a popup when not empty or flags has MF_POPUP
};
using MenuTemplate = std::vector<MenuItemTemplate>;

// Registers the menu resource `name` of a module (instance NULL: the program's own), replacing one of that name.
void register_menu_resource(HINSTANCE instance, const std::string& name, MenuTemplate items);
HMENU menu_from_template(const MenuTemplate& items, bool popup);

// How many lines the bar takes in a client width: items are laid out left to right, each 6 pixels a character
// (without the '&') plus 12, wrapping when the next does not fit (an item wider than the line takes one alone).
// A window's bar is SM_CYMENU high per line. 0 for a bad or empty menu.
HMENU system_menu_if_made(HWND hwnd);  // NULL until GetSystemMenu made the window's copy

int menu_bar_lines(HMENU menu, int width);
int draw_menu_bar_count(HWND hwnd);  // DrawMenuBar calls since the window was made

// Number of menus alive, for leak checks in tests.
std::size_t live_menus();

void reset_menus();  // tests: forget every menu and resource

}  // namespace fm::win

namespace fm::input {

// Opens the window's bar (or its system menu) on the path to `id` and picks it, as a user does: WM_INITMENU,
// WM_INITMENUPOPUP per popup on the way, WM_MENUSELECT on the item, WM_ENTERIDLE (MSGF_MENU) while it is
// highlighted, then the closing WM_MENUSELECT (0xFFFF, no menu). An enabled command is then posted as WM_COMMAND
// (WM_SYSCOMMAND for the system menu); a grey or disabled item, a popup or a separator closes with nothing.
// Returns whether a command was posted; false also when no item has the id.
bool choose_menu(HWND hwnd, UINT id);
// The same with only the highlight, for a popup of the bar at `position` (WM_MENUSELECT with MF_POPUP).
bool hover_menu_popup(HWND hwnd, int position);

}  // namespace fm::input
