/*
 * Posts messages to four windows and checks which ones YieldBlock dispatches, which one stops it
 * and what stays in the queue. The windows share one procedure that appends to a global trace, so
 * the order of dispatch can be compared as text. A test can also install a handler that posts more
 * messages or pumps again from inside that procedure. The quit flag is process-wide and makes
 * YieldBlock return at once, so it is reset around each test and between table cases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/nestbay/tests/NestbaySupport.h"
#include "platform/win/User.h"

namespace {

// Both are globals because a window procedure has no access to the fixture. SetUp empties them for
// each test.
std::string g_trace;
std::function<void(HWND, UINT)> g_on_message;

std::string hex(UINT v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// Records every dispatched message as "<window title>:<message>" and never closes anything itself.
LRESULT recording_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // Other messages, such as those sent while a window is created, go to DefWindowProc and stay out
  // of the trace. A recorded close command ends here with 0, so the default handling never
  // destroys the window that later cases need.
  if (msg >= WM_USER || msg == WM_SYSCOMMAND || msg == 0x1044 || msg == 0x1069) {
    char title[64] = {};
    GetWindowText(hwnd, title, sizeof title);
    if (!g_trace.empty()) g_trace += ", ";
    g_trace += std::string(title) + ":" + hex(msg);
    // The handler runs after the message is recorded, so whatever it dispatches itself appears
    // later in the trace.
    if (g_on_message) g_on_message(hwnd, msg);
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

class YieldBlock : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(nestbay::testing::register_nestbay(), S_OK);
    manager = nestbay::testing::new_manager();
    ASSERT_TRUE(manager);
    manager->ResetApplicationQuit();
    g_trace.clear();
    g_on_message = nullptr;
    // The host's main window class registered in lower case: the class test ignores case.
    for (const char* cls : {"thundermain", "OtherClass", "wndclass_desked_gsk", "ThunderRT6Main"}) {
      WNDCLASS wc{};
      wc.lpfnWndProc = recording_proc;
      wc.lpszClassName = cls;
      ASSERT_NE(RegisterClass(&wc), 0);
    }
    host = CreateWindow("thundermain", "host", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    other = CreateWindow("OtherClass", "other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ide = CreateWindow("wndclass_desked_gsk", "ide", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    rt6 = CreateWindow("ThunderRT6Main", "rt6", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host && other && ide && rt6);
  }
  void TearDown() override {
    // The handlers capture locals of the test by reference and must not outlive it.
    g_on_message = nullptr;
    manager->ResetApplicationQuit();
  }

  LONG quit() {
    LONG q = -1;
    manager->DidApplicationQuit(&q);
    return q;
  }
  // What is still queued, as "<message>" texts, without removing anything.
  std::string next_queued() {
    MSG m{};
    // Names just the message that comes next; "none" means that the queue is empty.
    return PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) ? hex(m.message) : "none";
  }

  fm::ComPtr<ILoopStackManager2> manager;
  HWND host = nullptr, other = nullptr, ide = nullptr, rt6 = nullptr;
};

TEST_F(YieldBlock, QuitMessagesStopThePumpAndStayQueued) {
  struct Case {
    const char* what;
    HWND YieldBlock::*window;
    UINT msg;
    WPARAM w;
    LPARAM l;
    const char* trace;  // dispatched before the pump returned
    LONG quit;
    const char* queued;  // left in the queue
  };
  // Rows that stop the pump stand beside near misses that differ in one part. 0x1044 with wParam
  // 51 and lParam 0 stops at the IDE's window, but is dispatched with lParam 1 or when sent to the
  // host. WM_USER is 0x400, so WM_USER + 5 is traced as 0x405.
  const Case cases[] = {
      {"ordinary message", &YieldBlock::other, WM_USER + 5, 0, 0, "other:0x405", 0, "none"},
      {"close command to the host, any lParam", &YieldBlock::host, WM_SYSCOMMAND, SC_CLOSE, 1234, "", 1, "0x112"},
      {"close command to another class", &YieldBlock::other, WM_SYSCOMMAND, SC_CLOSE, 1234, "other:0x112", 0, "none"},
      {"other command to the host", &YieldBlock::host, WM_SYSCOMMAND, SC_MINIMIZE, 0, "host:0x112", 0, "none"},
      {"end of run to the IDE", &YieldBlock::ide, 0x1044, 51, 0, "", 1, "0x1044"},
      {"end of run with another lParam", &YieldBlock::ide, 0x1044, 51, 1, "ide:0x1044", 0, "none"},
      {"end of run to the host", &YieldBlock::host, 0x1044, 51, 0, "host:0x1044", 0, "none"},
      {"runtime close to ThunderRT6Main", &YieldBlock::rt6, 0x1069, 0, 0, "", 1, "0x1069"},
      {"runtime close to ThunderMain", &YieldBlock::host, 0x1069, 0, 0, "", 1, "0x1069"},
      {"runtime close with a wParam", &YieldBlock::host, 0x1069, 1, 0, "host:0x1069", 0, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_trace.clear();
    // A case that ended in a quit leaves the flag at 1, and the next YieldBlock would return
    // before looking at the queue.
    manager->ResetApplicationQuit();
    ASSERT_TRUE(PostMessage(this->*c.window, c.msg, c.w, c.l));
    EXPECT_EQ(manager->YieldBlock(), S_OK);
    EXPECT_EQ(g_trace, c.trace);
    EXPECT_EQ(quit(), c.quit);
    EXPECT_EQ(next_queued(), c.queued);
    MSG drop{};
    // Empties the queue, since a quit message left by this case would stop the next one before its
    // own message.
    while (PeekMessage(&drop, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

TEST_F(YieldBlock, WmQuitSetsTheFlagAndStays) {
  PostMessage(other, WM_USER + 1, 0, 0);
  PostQuitMessage(0);
  // Posted after the quit, yet dispatched before it: PostQuitMessage marks the thread as quitting,
  // and WM_QUIT is produced once no posted messages are left.
  PostMessage(other, WM_USER + 2, 0, 0);
  EXPECT_EQ(manager->YieldBlock(), S_OK);
  // Posted messages come before WM_QUIT; the quit stays for the host's loop.
  EXPECT_EQ(g_trace, "other:0x401, other:0x402");
  EXPECT_EQ(quit(), 1);
  MSG m{};
  // GetMessage returns FALSE for WM_QUIT, which is how the host's own loop would end.
  EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(YieldBlock, MessagesPostedByHandlersAreDispatchedInTheSameCall) {
  // Message 1 posts 2 and message 2 posts 3 to another window. One call dispatches the whole chain
  // because the pump looks at the queue again after each dispatch.
  g_on_message = [&](HWND hwnd, UINT msg) {
    if (msg == WM_USER + 1) PostMessage(hwnd, WM_USER + 2, 0, 0);
    if (msg == WM_USER + 2) PostMessage(host, WM_USER + 3, 0, 0);
  };
  PostMessage(other, WM_USER + 1, 0, 0);
  EXPECT_EQ(manager->YieldBlock(), S_OK);
  EXPECT_EQ(g_trace, "other:0x401, other:0x402, host:0x403");
  EXPECT_EQ(next_queued(), "none");
}

TEST_F(YieldBlock, OnceQuitTheQueueIsLeftAloneUntilReset) {
  manager->SetApplicationQuit();
  PostMessage(other, WM_USER + 7, 0, 0);
  // The flag is tested before the first look at the queue, so 0x407 stays there until the flag is
  // reset.
  EXPECT_EQ(manager->YieldBlock(), S_OK);
  EXPECT_EQ(g_trace, "");
  EXPECT_EQ(next_queued(), "0x407");
  manager->ResetApplicationQuit();
  EXPECT_EQ(manager->YieldBlock(), S_OK);
  EXPECT_EQ(g_trace, "other:0x407");
}

// A handler that starts an inner loop pumps again from inside; the outer pump goes on afterwards.
TEST_F(YieldBlock, ReentrantPump) {
  // When 0x401 is handled, 0x403 is already queued and 0x402 goes behind it. The inner pump
  // dispatches both in that order, then "inner done" is added, and the outer pump finds an empty
  // queue.
  g_on_message = [&](HWND, UINT msg) {
    if (msg == WM_USER + 1) {
      PostMessage(other, WM_USER + 2, 0, 0);
      manager->YieldBlock();
      g_trace += ", inner done";
    }
  };
  PostMessage(other, WM_USER + 1, 0, 0);
  PostMessage(host, WM_USER + 3, 0, 0);
  EXPECT_EQ(manager->YieldBlock(), S_OK);
  EXPECT_EQ(g_trace, "other:0x401, host:0x403, other:0x402, inner done");
  EXPECT_EQ(next_queued(), "none");

  // A quit met by the inner pump ends the outer one too, and stays queued.
  g_trace.clear();
  // The outer pump tests the flag only on entry. It stops here because the inner pump left the
  // close command in the queue, where the outer one meets it next.
  g_on_message = [&](HWND, UINT msg) {
    if (msg == WM_USER + 1) {
      PostMessage(host, WM_SYSCOMMAND, SC_CLOSE, 0);
      manager->YieldBlock();
    }
  };
  PostMessage(other, WM_USER + 1, 0, 0);
  EXPECT_EQ(manager->YieldBlock(), S_OK);
  EXPECT_EQ(g_trace, "other:0x401");
  EXPECT_EQ(quit(), 1);
  EXPECT_EQ(next_queued(), "0x112");
}

}  // namespace
