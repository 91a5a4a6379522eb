// Files dropped on a window: a window accepts them (DragAcceptFiles), a drop reaches the nearest accepting window
// as WM_DROPFILES with a handle that names the files and the point, and the handle is freed by DragFinish.
#pragma once

#include <string>
#include <vector>

#include "platform/win/Window.h"

struct HDROP__;
using HDROP = HDROP__*;

// Turns the window's WS_EX_ACCEPTFILES on or off.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. file null: the length of file `index` without its terminator. Else its
// path, cut to cch - 1 characters and terminated; the characters copied. 0 for a bad handle or index.
UINT DragQueryFileA(HDROP drop, UINT index, char* file, UINT cch);
inline UINT DragQueryFile(HDROP drop, UINT index, char* file, UINT cch) { return DragQueryFileA(drop, index, file, cch); }
// The drop's point in the receiving window's client coordinates; TRUE when it lies in the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

namespace fm::input {

// The user drops these files at `point` (client coordinates of `window`): the window itself or its nearest
// ancestor that accepts files gets WM_DROPFILES (posted, with the point in its own client coordinates). False,
// and nothing posted, when no window on the way accepts files or there are none to drop.
bool drop_files(HWND window, POINT point, std::vector<std::string> paths);

// Drop handles not yet finished, for tests.
std::size_t open_drops();

}  // namespace fm::input
