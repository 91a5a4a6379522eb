// Scroll bars: the "ScrollBar" control (SBS_HORZ, SBS_VERT) and the bars of a window (SB_HORZ, SB_VERT) as range,
// position and enabled arrows. A press on the control tells its parent through WM_HSCROLL or WM_VSCROLL with the
// bar's handle in lParam: an arrow gives SB_LINELEFT or SB_LINERIGHT, the track beside the thumb SB_PAGELEFT or
// SB_PAGERIGHT, a drag of the thumb SB_THUMBTRACK per move and one SB_THUMBPOSITION at the release; every press ends
// with SB_ENDSCROLL. A disabled arrow does nothing; with both disabled the bar takes no press at all.
#pragma once

#include "platform/com/WinTypes.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;

constexpr UINT ESB_ENABLE_BOTH = 0;
constexpr UINT ESB_DISABLE_LTUP = 1;
constexpr UINT ESB_DISABLE_LEFT = 1;
constexpr UINT ESB_DISABLE_UP = 1;
constexpr UINT ESB_DISABLE_RTDN = 2;
constexpr UINT ESB_DISABLE_RIGHT = 2;
constexpr UINT ESB_DISABLE_DOWN = 2;
constexpr UINT ESB_DISABLE_BOTH = 3;

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

// `bar` SB_CTL addresses the control hwnd itself; SB_HORZ and SB_VERT a window's own bars.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // clamped to the range; returns the previous position
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);  // min > max is refused
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows);  // ESB_*: replaces the disabled arrows
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);

namespace fm::win {

struct ScrollBarState {
  int min = 0, max = 100, pos = 0;
  UINT disabled = ESB_ENABLE_BOTH;
  bool tracking = false;
};
ScrollBarState scroll_bar_state(HWND hwnd, int bar);

// Where the control's parts lie along its length: arrows as long as the bar is thick (at most half the length
// each), the thumb as long as an arrow, placed by the position in the range.
struct ScrollBarLayout {
  int length = 0, arrow = 0, thumb_start = 0, thumb_end = 0;
};
ScrollBarLayout scroll_bar_layout(HWND control);

}  // namespace fm::win
