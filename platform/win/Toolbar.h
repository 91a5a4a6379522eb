// A flat toolbar control: buttons of one size, each a 16 x 16 picture with its text beside it, wrapped into rows
// that fit the toolbar's width. Push buttons and check buttons; a press sends WM_COMMAND (the id, BN_CLICKED)
// to the parent. Each text doubles as the button's tooltip.
#pragma once

#include <string>

#include "platform/com/WinTypes.h"
#include "platform/win/Messages.h"

inline constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";

namespace fm::win {

enum class ToolbarKind { Push, Check };

struct ToolbarButton {
  UINT id = 0;
  std::string text;
  HBITMAP picture = nullptr;  // 16 x 16, borrowed: the owner keeps it alive
  ToolbarKind kind = ToolbarKind::Push;
  bool checked = false;
};

// A visible child toolbar of `parent`; its texts in `font` (borrowed; nullptr: the system font). Null when the
// window cannot be made.
HWND create_toolbar(HWND parent, UINT id, HFONT font);
BOOL toolbar_add_button(HWND toolbar, const ToolbarButton& button);
BOOL toolbar_set_checked(HWND toolbar, UINT id, bool checked);
bool toolbar_checked(HWND toolbar, UINT id);
int toolbar_button_count(HWND toolbar);
// Every button's size: the widest text decides the width.
SIZE toolbar_button_size(HWND toolbar);
// The rows the buttons take at a width: one when all fit, 0 when not even one fits.
int toolbar_rows(HWND toolbar, int width);
// A button's place at the toolbar's present width; empty when it has no such button or it lies beyond the rows.
RECT toolbar_button_rect(HWND toolbar, UINT id);
std::string toolbar_tooltip(HWND toolbar, UINT id);

}  // namespace fm::win

namespace fm::input {
// A left click in the middle of the button, as a user presses it (delivered when the loop runs).
bool press_toolbar_button(HWND toolbar, UINT id);
}  // namespace fm::input
