// Cursor shapes, the cursor's display count, and the caret.
#include "platform/win/Cursor.h"

#include "platform/win/Window.h"

#include <map>
#include <mutex>

namespace {

// Hands out cursor handles by name and records the current cursor, the show count and a single
// caret, drawing nothing itself. LoadCursor fills two maps, one to find a handle again and one by
// which cursor_name turns it back into a label. The caret is created hidden, and its visibility
// follows a hide count that ShowCaret lowers and HideCaret raises. One mutex guards it all.
struct CursorState {
  std::mutex mu;
  std::map<std::string, std::uintptr_t> handles;  // "instance/name" -> handle
  std::map<std::uintptr_t, std::string> names;
  std::uintptr_t next = 0xC0000010;
  HCURSOR current = nullptr;
  int show_count = 0;
  fm::win::CaretState caret;
  int caret_hide = 1;  // a new caret starts hidden
};

// Made on first use and not destroyed at exit, so calls from static destructors still find it.
CursorState& cs() {
  static CursorState* s = new CursorState;
  return *s;
}

const char* system_name(std::uintptr_t id) {
  switch (id) {
    case 32512: return "arrow";
    case 32513: return "ibeam";
    case 32514: return "wait";
    case 32515: return "cross";
    case 32644: return "sizewe";
    case 32645: return "sizens";
    case 32646: return "sizeall";
    case 32649: return "hand";
  }
  return nullptr;
}

}  // namespace

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  const auto id = reinterpret_cast<std::uintptr_t>(name);
  std::string label;
  // A value below 0x10000 is a number carried in the pointer and must not be read as text.
  if (id < 0x10000) {
    const char* sys = system_name(id);
    if (instance == nullptr && sys) label = sys;
    else label = "#" + std::to_string(id);
  } else {
    label = name;
  }
  if (label.empty()) return nullptr;
  // The key keeps equal names of different instances apart: a null instance with 32512 gives
  // "/arrow", instance 4096 with id 101 gives "4096/#101".
  const std::string key =
      (instance && !(id < 0x10000 && system_name(id))) ? std::to_string(reinterpret_cast<std::uintptr_t>(instance)) + "/" + label
                                                       : "/" + label;
  auto& s = cs();
  std::lock_guard lk(s.mu);
  auto it = s.handles.find(key);
  if (it != s.handles.end()) return reinterpret_cast<HCURSOR>(it->second);
  const std::uintptr_t h = s.next++;
  s.handles[key] = h;
  s.names[h] = label;
  return reinterpret_cast<HCURSOR>(h);
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  HCURSOR old = s.current;
  s.current = cursor;
  return old;
}

HCURSOR GetCursor() {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  return s.current;
}

int ShowCursor(BOOL show) {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  // Returns the new count, which has no limits here: from 0, one hide gives -1.
  return show ? ++s.show_count : --s.show_count;
}

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  auto& s = cs();
  std::lock_guard lk(s.mu);
  // Replaces an existing caret, whoever owned it; its position and hide count start afresh.
  s.caret = fm::win::CaretState{hwnd, width, height, POINT{}, false};
  s.caret_hide = 1;
  return TRUE;
}

BOOL DestroyCaret() {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  const bool had = s.caret.owner != nullptr;
  s.caret = fm::win::CaretState{};
  s.caret_hide = 1;
  return had ? TRUE : FALSE;
}

BOOL SetCaretPos(int x, int y) {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  if (!s.caret.owner) return FALSE;
  s.caret.pos = POINT{x, y};
  return TRUE;
}

BOOL GetCaretPos(POINT* pt) {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  if (!pt) return FALSE;
  *pt = s.caret.pos;
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  // A null window means whichever window owns the caret.
  if (!s.caret.owner || (hwnd && hwnd != s.caret.owner)) return FALSE;
  // Stops at 0, so extra shows are not saved up. After a create and one hide the count is 2, and
  // it takes two shows to make the caret visible.
  if (s.caret_hide > 0) --s.caret_hide;
  s.caret.visible = s.caret_hide == 0;
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  if (!s.caret.owner || (hwnd && hwnd != s.caret.owner)) return FALSE;
  ++s.caret_hide;
  s.caret.visible = false;
  return TRUE;
}

namespace fm::win {

std::string cursor_name(HCURSOR cursor) {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  auto it = s.names.find(reinterpret_cast<std::uintptr_t>(cursor));
  return it == s.names.end() ? std::string() : it->second;
}

CaretState caret_state() {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  CaretState c = s.caret;
  // The caret of a window that is gone is reported as none; only the copy is cleared.
  if (c.owner && !IsWindow(c.owner)) c = CaretState{};
  return c;
}

// Loaded handles and their names are kept, so cursors loaded before the reset can still be used.
void reset_cursor_and_caret() {
  auto& s = cs();
  std::lock_guard lk(s.mu);
  s.current = nullptr;
  s.show_count = 0;
  s.caret = CaretState{};
  s.caret_hide = 1;
}

}  // namespace fm::win
