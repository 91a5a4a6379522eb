// Message hooks: the chain runs newest first, sees what the loops take from the queue, and is removed cleanly.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/Hooks.h"
#include "platform/win/LastError.h"
#include "platform/win/Messages.h"

namespace {

// Hook procedures are plain functions, so the trace and the handles they pass on are kept in
// globals.
std::string g_seen;
HHOOK g_first = nullptr, g_second = nullptr;

// Logs the message number and whether the loop removed the message or only looked at it.
LRESULT first_hook(int code, WPARAM w, LPARAM l) {
  g_seen += "first(" + std::to_string(reinterpret_cast<MSG*>(l)->message) + (w == PM_REMOVE ? ",remove) " : ",peek) ");
  return CallNextHookEx(g_first, code, w, l);
}

LRESULT second_hook(int code, WPARAM w, LPARAM l) {
  g_seen += "second ";
  // Without this call the older hook would not run.
  return CallNextHookEx(g_second, code, w, l);
}

TEST(Hooks, ChainNewestFirstOnRetrievedMessages) {
  g_seen.clear();
  EXPECT_EQ(SetWindowsHookEx(WH_GETMESSAGE, &first_hook, nullptr, 0), nullptr);  // no global hooks
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FILTER_PROC);
  g_first = SetWindowsHookEx(WH_GETMESSAGE, &first_hook, nullptr, GetCurrentThreadId());
  g_second = SetWindowsHookEx(WH_GETMESSAGE, &second_hook, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_first && g_second);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 7, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // The first peek leaves the message queued, so both hooks see it twice. WM_USER + 7 is 1024 + 7
  // = 1031.
  EXPECT_EQ(g_seen, "second first(1031,peek) second first(1031,remove) ");
  EXPECT_TRUE(UnhookWindowsHookEx(g_second));
  EXPECT_FALSE(UnhookWindowsHookEx(g_second));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
  g_seen.clear();
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 7, 0, 0);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // Only the older hook is left in the chain.
  EXPECT_EQ(g_seen, "first(1031,remove) ");
  EXPECT_TRUE(UnhookWindowsHookEx(g_first));
  // A hook left installed would also run for later tests on this thread.
  EXPECT_EQ(fm::win::installed_hooks(), 0u);
}

}  // namespace
