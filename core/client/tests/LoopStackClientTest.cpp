/*
 * Exercises the loop-stack client in three settings: no manager at all, the full Nestbay manager,
 * and a manager with only the first interface. The tests read the client's state, send operations
 * through it and, for the pump, post a message and see whether it is still queued. The client is
 * shared by the whole test program, so each test gives back what it acquired before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/client/LoopEntry.h"
#include "core/client/LoopStackClient.h"
#include "core/nestbay/tests/NestbaySupport.h"
#include "platform/win/User.h"

namespace {

// A manager of the first version only, recording what reaches it.
std::string g_calls;
// It has no ILoopStackManager2, so the client's query for it finds nothing. The late-bound methods
// are stubs, as the client calls through the vtable.
class OldManager final : public fm::ComObject<ILoopStackManager> {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // The comma expression nulls the caller's pointer and then yields E_OUTOFMEMORY, so a valid call
  // fails as a full stack would.
  HRESULT Add(ILoopStackEntry** e) override { return note("Add", e ? (*e = nullptr, E_OUTOFMEMORY) : E_POINTER); }
  HRESULT Remove(ILoopStackEntry*) override { return note("Remove"); }
  HRESULT TerminateInnermostLoop() override { return note("TerminateInnermostLoop"); }
  HRESULT YieldInnermostLoop() override { return note("YieldInnermostLoop"); }
  HRESULT SetApplicationQuit() override { return note("SetApplicationQuit"); }
  // Answers "quit" so that a true result can only have come through this manager, the client's own
  // default being false.
  HRESULT DidApplicationQuit(LONG* q) override {
    *q = 1;
    return note("DidApplicationQuit");
  }
  HRESULT ResetApplicationQuit() override { return note("ResetApplicationQuit"); }

 private:
  // Appends the name to one comma-separated list, so a single comparison checks both the calls and
  // their order.
  HRESULT note(const char* what, HRESULT hr = S_OK) {
    if (!g_calls.empty()) g_calls += ", ";
    g_calls += what;
    return hr;
  }
};

// Peeks without removing, so the check itself does not empty the queue.
bool queued() {
  MSG m{};
  return PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
}

TEST(LoopStackClient, WithoutNestbayNothingQuitsNothingPumps) {
  fm::LoopStackClientRef hold;
  const fm::LoopStackClientState s = fm::loop_stack_client_state();
  EXPECT_EQ(s.uses, 1);
  EXPECT_FALSE(s.manager);
  EXPECT_FALSE(s.manager2);

  // Neither 0 nor 1, so any write by the client would show.
  LONG flag = 5;
  fm::LoopStackDidApplicationQuit(flag);
  EXPECT_EQ(flag, 5);  // left as the caller set it
  EXPECT_FALSE(fm::LoopStackApplicationQuit());
  // The message serves as a probe: it would be gone if YieldBlock had pumped.
  PostMessage(nullptr, WM_USER, 0, 0);
  fm::LoopStackYieldBlock();
  EXPECT_TRUE(queued());
  fm::LoopStackTerminateInnermostLoop();

  fm::LoopEntry entry;
  EXPECT_FALSE(entry.has_entry());
  EXPECT_FALSE(entry.ShouldTerminate());
  EXPECT_FALSE(entry.ShouldYield());
}

TEST(LoopStackClient, CreatedOnFirstAcquireGoneAtLastRelease) {
  ASSERT_EQ(nestbay::testing::register_nestbay(), S_OK);
  EXPECT_EQ(fm::loop_stack_client_state().uses, 0);
  fm::AcquireLoopStackClient();
  fm::AcquireLoopStackClient();
  // The count is 2 but there is one client; the first of the two releases below must leave it
  // alive.
  EXPECT_EQ(fm::loop_stack_client_state().uses, 2);
  EXPECT_TRUE(fm::loop_stack_client_state().manager2);
  EXPECT_TRUE(fm::loop_stack_client_state().manager);
  fm::ReleaseLoopStackClient();
  fm::ReleaseLoopStackClient();
  EXPECT_EQ(fm::loop_stack_client_state().uses, 0);
  EXPECT_FALSE(fm::loop_stack_client_state().manager2);
  fm::ReleaseLoopStackClient();  // one too many does nothing
  EXPECT_EQ(fm::loop_stack_client_state().uses, 0);
}

// Loop entries come and go in nesting order; a Break addresses the inner loop, then the outer one. Each entry is
// released once, by Remove (the sanitizer build catches a second release).
TEST(LoopStackClient, NestedLoopEntries) {
  ASSERT_EQ(nestbay::testing::register_nestbay(), S_OK);
  fm::LoopStackClientRef hold;
  // The quit flag belongs to the process, not to this client, so a value left from earlier is
  // cleared first.
  fm::LoopStackResetApplicationQuit();
  fm::LoopEntry outer;
  ASSERT_TRUE(outer.has_entry());
  {
    fm::LoopEntry inner;
    fm::LoopStackTerminateInnermostLoop();
    fm::LoopStackYieldInnermostLoop();
    // Asked twice on purpose: a terminate request stays set, while the yield request below is used
    // up by the first answer (1, then 0).
    EXPECT_TRUE(inner.ShouldTerminate());
    EXPECT_TRUE(inner.ShouldTerminate());
    EXPECT_TRUE(inner.ShouldYield());
    EXPECT_FALSE(inner.ShouldYield());
    // Both requests went to the inner entry alone, which was the latest on the stack.
    EXPECT_FALSE(outer.ShouldTerminate());
  }
  // The inner entry was removed when its scope closed, so the same call now reaches the outer
  // loop.
  fm::LoopStackTerminateInnermostLoop();
  EXPECT_TRUE(outer.ShouldTerminate());

  PostMessage(nullptr, WM_USER, 0, 0);
  fm::LoopStackYieldBlock();
  EXPECT_FALSE(queued());
  PostQuitMessage(0);
  // Pumping takes the quit message off the queue and raises the quit flag, which stays up until it
  // is reset.
  fm::LoopStackYieldBlock();
  EXPECT_TRUE(fm::LoopStackApplicationQuit());
  fm::LoopStackResetApplicationQuit();
  EXPECT_FALSE(fm::LoopStackApplicationQuit());
}

// With only the first interface the client falls back to it, and YieldBlock does nothing.
TEST(LoopStackClient, FallsBackToTheFirstInterface) {
  g_calls.clear();
  const DWORD cookie = fm::add_class_object(CLSID_LoopStackManager, &fm::create_instance<OldManager>);
  {
    fm::LoopStackClientRef hold;
    // Read inside the hold, while the client exists; the calls below reuse that client instead of
    // each creating its own.
    EXPECT_TRUE(fm::loop_stack_client_state().manager);
    EXPECT_FALSE(fm::loop_stack_client_state().manager2);
    EXPECT_TRUE(fm::LoopStackApplicationQuit());
    fm::LoopStackTerminateInnermostLoop();
    fm::LoopStackYieldInnermostLoop();
    fm::LoopStackResetApplicationQuit();
    PostMessage(nullptr, WM_USER, 0, 0);
    fm::LoopStackYieldBlock();
    EXPECT_TRUE(queued());
    fm::LoopEntry entry;  // Add fails: no entry, no Remove
    EXPECT_FALSE(entry.has_entry());
  }
  fm::revoke_class_object(cookie);
  // YieldBlock is absent because it needs the second interface, and Remove because the failed Add
  // left nothing to give back.
  EXPECT_EQ(g_calls, "DidApplicationQuit, TerminateInnermostLoop, YieldInnermostLoop, ResetApplicationQuit, Add");
}

}  // namespace
