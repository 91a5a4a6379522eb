// The mouse cursor's shape and visibility count, and the caret. State only: the display shows them.
#pragma once

#include "platform/com/WinTypes.h"

#include <string>

// System cursors, as MAKEINTRESOURCE values.
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32512));
inline const char* const IDC_IBEAM = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32513));
inline const char* const IDC_WAIT = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32514));
inline const char* const IDC_CROSS = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32515));
inline const char* const IDC_SIZEWE = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32644));
inline const char* const IDC_SIZENS = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32645));
inline const char* const IDC_SIZEALL = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32646));
inline const char* const IDC_HAND = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(32649));

// A system cursor (instance NULL) or a named one of a module ("splitver"): the same name gives the same handle.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);  // returns the previous one
HCURSOR GetCursor();
int ShowCursor(BOOL show);          // the display count; the cursor shows while it is >= 0

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);  // bitmap NULL: a solid caret
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* pt);
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);

namespace fm::win {

// "arrow", "ibeam", "wait", "cross", "sizewe", "sizens", "sizeall", "hand", a module cursor's name, or "".
std::string cursor_name(HCURSOR cursor);

struct CaretState {
  HWND owner = nullptr;
  int width = 0, height = 0;
  POINT pos{};
  bool visible = false;  // created, shown more often than hidden
};
CaretState caret_state();

void reset_cursor_and_caret();

}  // namespace fm::win
