// A fixture for the window-manager tests: a fresh window manager on the virtual clock, a traced window class whose
// behaviour a test sets per message, and the trace as text.
#pragma once

#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wintest {

inline std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}

inline std::string joined() {
  std::string out;
  for (const auto& s : trace()) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Handlers by message number; a handler returns its result, or nothing to go on to DefWindowProc.
using Handler = std::function<LRESULT(HWND, WPARAM, LPARAM)>;
inline std::map<UINT, Handler>& handlers() {
  static std::map<UINT, Handler> h;
  return h;
}

inline std::map<UINT, std::string>& traced() {
  static std::map<UINT, std::string> t;
  return t;
}

inline std::string name_of(HWND h) {
  char buf[64] = {};
  GetWindowText(h, buf, sizeof buf);
  return buf[0] ? buf : "?";
}

inline LRESULT CALLBACK_traced(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto t = traced().find(m);
  if (t != traced().end()) trace().push_back(name_of(h) + ":" + t->second);
  auto it = handlers().find(m);
  if (it != handlers().end()) return it->second(h, w, l);
  return DefWindowProc(h, m, w, l);
}

inline constexpr const char* kClass = "TracedWindow";

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fm::win_reset_for_test();
    trace().clear();
    handlers().clear();
    traced() = {{WM_CREATE, "create"},     {WM_DESTROY, "destroy"},   {WM_PAINT, "paint"},
                {WM_TIMER, "timer"},       {WM_USER + 1, "user1"},    {WM_USER + 2, "user2"},
                {WM_SETFOCUS, "setfocus"}, {WM_KILLFOCUS, "killfocus"}, {WM_CLOSE, "close"}};
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = CALLBACK_traced;
    wc.lpszClassName = kClass;
    wc.cbWndExtra = 16;
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override { fm::win_reset_for_test(); }

  // A window named `name` (its title, used by the trace).
  static HWND make(const char* name, DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, int id = 0) {
    return CreateWindowEx(0, kClass, name, style, 0, 0, 200, 100, parent,
                          reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
  }

  static int pump() {
    int n = 0;
    fm::pump_pending(&n);
    return n;
  }
};

}  // namespace wintest
