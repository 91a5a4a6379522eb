// Scroll-bar state by window and bar, and the control's press handling.
#include "platform/win/ScrollBar.h"

#include "platform/win/Input.h"
#include "platform/win/Messages.h"
#include "platform/win/WinState.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Keeps range, position, disabled arrows and drag state per window and bar, and turns mouse input
// on a control into scroll messages for its parent. Setters create an entry on first use;
// scroll_bar_state copies it out or gives the defaults. The layout is worked out from that state
// on each call. The mutex is let go before a message is sent, because the parent's handler may
// well call SetScrollPos, which takes the same non-recursive lock.
struct BarsState {
  std::mutex mu;
  std::map<std::pair<HWND, int>, fm::win::ScrollBarState> bars;
  std::map<HWND, int> drag_offset;  // where in the thumb the drag took it
};

BarsState& bs() {
  static BarsState s;
  return s;
}

// The control always answers for itself whatever bar the caller names, as the original does for SB_CTL.
std::pair<HWND, int> key_of(HWND hwnd, int bar) { return {hwnd, bar == SB_CTL ? SB_CTL : bar}; }

// SB_BOTH lies above SB_CTL and is refused here, so a function that accepts it must handle it
// apart.
bool valid_bar(HWND hwnd, int bar) { return IsWindow(hwnd) && bar >= SB_HORZ && bar <= SB_CTL; }

bool vertical(HWND control) { return (GetWindowLongPtr(control, GWL_STYLE) & SBS_VERT) != 0; }

void redraw(HWND hwnd, int bar) {
  if (bar == SB_CTL) InvalidateRect(hwnd, nullptr, TRUE);
}

// Inverse of the thumb placement in scroll_bar_layout; along is where the thumb's start would lie,
// not the cursor. Adding half the span rounds to the nearest position: with length 200, arrows and
// thumb of 16 and range 0 to 100, the span is 152, so along 93 gives off 77 and (7700 + 76) / 152
// = 51. No room to move or an empty range yields min and avoids dividing by zero.
int pos_at(HWND control, int along) {
  const auto lay = fm::win::scroll_bar_layout(control);
  const auto st = fm::win::scroll_bar_state(control, SB_CTL);
  const int span = lay.length - 2 * lay.arrow - (lay.thumb_end - lay.thumb_start);
  if (span <= 0 || st.max <= st.min) return st.min;
  const long long off = std::clamp(along - lay.arrow, 0, span);
  return st.min + static_cast<int>((off * (st.max - st.min) + span / 2) / span);
}

void notify_parent(HWND control, WORD code, int pos) {
  const HWND parent = GetParent(control);
  if (!parent) return;
  // The position travels in the high word, which keeps its low 16 bits: 70000 arrives as 4464.
  SendMessage(parent, vertical(control) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
              reinterpret_cast<LPARAM>(control));
}

}  // namespace

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw_now) {
  if (!valid_bar(hwnd, bar)) return 0;
  int old = 0;
  {
    std::lock_guard lk(bs().mu);
    auto& st = bs().bars[key_of(hwnd, bar)];
    old = st.pos;
    // Clamped to the range in force now, so a wider range must be set first: 150 under the default
    // 0 to 100 is stored as 100.
    st.pos = std::clamp(pos, st.min, st.max);
  }
  if (redraw_now) redraw(hwnd, bar);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  if (!valid_bar(hwnd, bar)) return 0;
  return fm::win::scroll_bar_state(hwnd, bar).pos;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw_now) {
  if (!valid_bar(hwnd, bar) || min > max) return FALSE;
  {
    std::lock_guard lk(bs().mu);
    auto& st = bs().bars[key_of(hwnd, bar)];
    st.min = min;
    st.max = max;
    // A narrowed range pulls the position in with it: 80 becomes 50 under 0 to 50.
    st.pos = std::clamp(st.pos, min, max);
  }
  if (redraw_now) redraw(hwnd, bar);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  if (!valid_bar(hwnd, bar) || !min || !max) return FALSE;
  const auto st = fm::win::scroll_bar_state(hwnd, bar);
  *min = st.min;
  *max = st.max;
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows) {
  if (!valid_bar(hwnd, bar) && bar != SB_BOTH) return FALSE;
  {
    std::lock_guard lk(bs().mu);
    const int first = bar == SB_BOTH ? SB_HORZ : bar;
    const int last = bar == SB_BOTH ? SB_VERT : bar;
    for (int b = first; b <= last; ++b) bs().bars[key_of(hwnd, b)].disabled = arrows & ESB_DISABLE_BOTH;
  }
  redraw(hwnd, bar);
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL | WS_VSCROLL;
  const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  SetWindowLongPtr(hwnd, GWL_STYLE, static_cast<LONG_PTR>(show ? style | bits : style & ~bits));
  // SWP_FRAMECHANGED makes the new style bits take effect on the frame; the other flags cause the
  // zeros to be ignored.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

namespace fm::win {

ScrollBarState scroll_bar_state(HWND hwnd, int bar) {
  std::lock_guard lk(bs().mu);
  auto it = bs().bars.find(key_of(hwnd, bar));
  return it == bs().bars.end() ? ScrollBarState{} : it->second;
}

ScrollBarLayout scroll_bar_layout(HWND control) {
  RECT r{};
  GetClientRect(control, &r);
  const bool vert = vertical(control);
  ScrollBarLayout lay;
  lay.length = vert ? r.bottom : r.right;
  const int thick = vert ? r.right : r.bottom;
  // A bar 20 long and 16 thick gets arrows of 10, which leaves no track and no thumb.
  lay.arrow = std::min(thick, lay.length / 2);
  const auto st = scroll_bar_state(control, SB_CTL);
  const int track = lay.length - 2 * lay.arrow;
  const int thumb = std::min(lay.arrow, std::max(0, track));
  const int span = track - thumb;
  const long long range = st.max - st.min;
  // Multiplied in 64 bits before dividing: position 50 of 0 to 100 over a span of 152 gives 76.
  const int off = range > 0 ? static_cast<int>((static_cast<long long>(st.pos - st.min) * span) / range) : 0;
  lay.thumb_start = lay.arrow + off;
  lay.thumb_end = lay.thumb_start + thumb;
  return lay;
}

}  // namespace fm::win

namespace fm::win_detail {

// Reports presses and drags but never changes the position itself; the thumb moves when the parent
// answers with SetScrollPos.
LRESULT scroll_bar_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const auto st = fm::win::scroll_bar_state(h, SB_CTL);
      if (st.disabled == ESB_DISABLE_BOTH || !IsWindowEnabled(h)) return 0;
      const auto lay = fm::win::scroll_bar_layout(h);
      const int along = vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l);
      if (along < lay.arrow) {
        if (st.disabled & ESB_DISABLE_LTUP) return 0;
        notify_parent(h, SB_LINELEFT, 0);
      } else if (along >= lay.length - lay.arrow) {
        if (st.disabled & ESB_DISABLE_RTDN) return 0;
        notify_parent(h, SB_LINERIGHT, 0);
      } else if (along < lay.thumb_start) {
        notify_parent(h, SB_PAGELEFT, 0);
      } else if (along >= lay.thumb_end) {
        notify_parent(h, SB_PAGERIGHT, 0);
      } else {
        {
          std::lock_guard lk(bs().mu);
          bs().bars[key_of(h, SB_CTL)].tracking = true;
          bs().drag_offset[h] = along - lay.thumb_start;
        }
        SetCapture(h);
        return 0;
      }
      // Arrow and track presses capture the mouse too, so that their release comes back here and
      // sends SB_ENDSCROLL.
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (GetCapture() != h) return 0;
      bool tracking = false;
      int offset = 0;
      {
        std::lock_guard lk(bs().mu);
        auto& st = bs().bars[key_of(h, SB_CTL)];
        tracking = st.tracking;
        offset = bs().drag_offset[h];
        if (msg == WM_LBUTTONUP) st.tracking = false;
      }
      // Taking off the grip offset turns the cursor into the thumb's start, so the thumb doesn't
      // jump when it is grabbed off its edge.
      const int along = (vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l)) - offset;
      if (tracking) notify_parent(h, msg == WM_MOUSEMOVE ? SB_THUMBTRACK : SB_THUMBPOSITION, pos_at(h, along));
      if (msg == WM_LBUTTONUP) {
        // Capture is given up first, so the parent's SB_ENDSCROLL handler finds it free.
        ReleaseCapture();
        notify_parent(h, SB_ENDSCROLL, 0);
      }
      return 0;
    }
  }
  return DefWindowProc(h, msg, w, l);
}

// After this a read of the handle gives the default state again.
void forget_scroll_bars(HWND h) {
  std::lock_guard lk(bs().mu);
  for (int b : {SB_HORZ, SB_VERT, SB_CTL}) bs().bars.erase({h, b});
  bs().drag_offset.erase(h);
}

void reset_scroll_bars() {
  std::lock_guard lk(bs().mu);
  bs().bars.clear();
  bs().drag_offset.clear();
}

}  // namespace fm::win_detail
