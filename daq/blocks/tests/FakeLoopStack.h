// A loop-stack service for tests, registered in place of Nestbay: entries that can be told to end, the quit
// flag, and a YieldBlock that runs the test's script (which may move the clock, put inputs or stop the scan).
#pragma once

#include <functional>
#include <vector>

#include "core/nestbay/LoopStackInterfaces.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/Unknown.h"

namespace fmdaq::testing {

// One loop's entry, with two flags that behave differently: terminate stays set once raised, while
// yield is used up by the first query. Both are public, so the stack and a test can set them
// directly.
class FakeEntry final : public fm::ComObject<ILoopStackEntry> {
 public:
  // The late-bound half of the interface is only stubbed. Code under test has to call the entry
  // through its interface methods, since Invoke returns E_NOTIMPL.
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT ShouldTerminate(LONG* out) override {
    *out = terminate ? TRUE : FALSE;
    return S_OK;
  }
  // Reading the flag also clears it: after one YieldLoop the first call answers TRUE and the
  // second FALSE.
  HRESULT ShouldYield(LONG* out) override {
    *out = std::exchange(yield, false) ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT TerminateLoop() override {
    terminate = true;
    return S_OK;
  }
  HRESULT YieldLoop() override {
    yield = true;
    return S_OK;
  }
  bool terminate = false;
  bool yield = false;
};

// The entries form the stack, with the innermost loop at the back. The public counters and the
// script let a test see how often the service was used and act in the middle of a run.
class FakeLoopStack final : public fm::ComObject<ILoopStackManager2> {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, const IID&, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT Add(ILoopStackEntry** out) override {
    auto e = fm::make_object<FakeEntry>();
    entries.push_back(e);
    ++adds;
    *out = e.get();
    return S_OK;
  }
  // Matches by interface pointer, wherever the entry sits and not only at the back. The erase
  // invalidates the iterator, so the method returns at once. An unknown entry gives E_INVALIDARG
  // and is not counted in removes.
  HRESULT Remove(ILoopStackEntry* entry) override {
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (static_cast<ILoopStackEntry*>(it->get()) == entry) {
        entries.erase(it);
        ++removes;
        return S_OK;
      }
    return E_INVALIDARG;
  }
  // Only marks the last entry; the loop finds out at its next ShouldTerminate. With no entries
  // nothing is marked, and the result is still S_OK.
  HRESULT TerminateInnermostLoop() override {
    if (!entries.empty()) entries.back()->terminate = true;
    return S_OK;
  }
  HRESULT YieldInnermostLoop() override {
    if (!entries.empty()) entries.back()->yield = true;
    return S_OK;
  }
  HRESULT SetApplicationQuit() override {
    quit = true;
    return S_OK;
  }
  HRESULT DidApplicationQuit(LONG* out) override {
    *out = quit ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT ResetApplicationQuit() override {
    quit = false;
    return S_OK;
  }
  // The count goes up before the script runs, so a script that checks yields sees 1 on the first
  // call. The script runs inside the caller's YieldBlock, and an empty one is skipped.
  HRESULT YieldBlock() override {
    ++yields;
    if (on_yield) on_yield();
    return S_OK;
  }

  // Oldest first. The references held here keep each entry alive until Remove erases it or the
  // stack goes.
  std::vector<fm::ComPtr<FakeEntry>> entries;
  std::function<void()> on_yield;
  bool quit = false;
  int yields = 0, adds = 0, removes = 0;

  // The one instance the class object hands out while installed.
  static FakeLoopStack*& current() {
    // A static inside an inline member function is one object for the whole program, so test files
    // that include this header share the same pointer.
    static FakeLoopStack* p = nullptr;
    return p;
  }
};

// Installs a fake for one test, before any block is made.
class FakeLoopStackScope {
 public:
  FakeLoopStackScope() : stack(fm::make_object<FakeLoopStack>()) {
    // Set before the class object is registered, because the factory below captures nothing and
    // dereferences current() on each request.
    FakeLoopStack::current() = stack.get();
    m_cookie = fm::add_class_object(CLSID_LoopStackManager, [](const IID& riid, void** ppv) -> HRESULT {
      return FakeLoopStack::current()->QueryInterface(riid, ppv);
    });
  }
  ~FakeLoopStackScope() {
    // Revoked before the pointer is cleared, so that no later request reaches the factory while
    // current() is null.
    fm::revoke_class_object(m_cookie);
    FakeLoopStack::current() = nullptr;
  }
  // A copy would revoke the same cookie a second time and clear current() while the other scope
  // still needs it.
  FakeLoopStackScope(const FakeLoopStackScope&) = delete;
  FakeLoopStackScope& operator=(const FakeLoopStackScope&) = delete;
  fm::ComPtr<FakeLoopStack> stack;

 private:
  DWORD m_cookie = 0;
};

}  // namespace fmdaq::testing
