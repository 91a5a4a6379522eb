// The manager's methods, its member table and YieldBlock, the message pump.
#include "core/nestbay/LoopStackManager.h"

#include "core/nestbay/LoopStack.h"
#include "core/nestbay/QuitMessages.h"
#include "platform/com/ClassRegistry.h"

namespace nestbay {

const fm::DispatchTable& LoopStackManager::dispatch_table() {
  using M = fm::Members<LoopStackManager>;
  static const fm::DispatchTable table(
      IID_ILoopStackManager2, "ILoopStackManager2",
      {
          M::method<&LoopStackManager::dispatch_add, VT_DISPATCH>("Add", 1),
          M::method<&LoopStackManager::dispatch_remove, VT_EMPTY, VT_DISPATCH>("Remove", 2),
          M::method<&LoopStackManager::TerminateInnermostLoop, VT_EMPTY>("TerminateInnermostLoop", 3),
          M::method<&LoopStackManager::YieldInnermostLoop, VT_EMPTY>("YieldInnermostLoop", 4),
          M::method<&LoopStackManager::SetApplicationQuit, VT_EMPTY>("SetApplicationQuit", 5),
          M::method<&LoopStackManager::DidApplicationQuit, VT_I4>("DidApplicationQuit", 6),
          M::method<&LoopStackManager::ResetApplicationQuit, VT_EMPTY>("ResetApplicationQuit", 7),
          M::method<&LoopStackManager::YieldBlock, VT_EMPTY>("YieldBlock", 8),
      });
  return table;
}

// An entry no caller could remove would stay the innermost loop for good, so a NULL out parameter pushes nothing;
// an entry that cannot be pushed is released, never handed out off the stack.
HRESULT LoopStackManager::Add(ILoopStackEntry** ppILoopStackEntry) {
  if (!ppILoopStackEntry) return E_POINTER;
  *ppILoopStackEntry = nullptr;
  ILoopStackEntry* entry = nullptr;
  if (FAILED(CoCreateInstance(CLSID_LoopStackEntry, nullptr, CLSCTX_INPROC_SERVER, IID_ILoopStackEntry,
                              reinterpret_cast<void**>(&entry))) ||
      !entry)
    return E_OUTOFMEMORY;
  if (!LoopStack::instance().push(entry)) {
    entry->Release();
    return E_OUTOFMEMORY;
  }
  *ppILoopStackEntry = entry;
  return S_OK;
}

// Only an entry found on the stack is released: a pointer that is not there (removed before, or never added) may
// already be freed and is not touched.
HRESULT LoopStackManager::Remove(ILoopStackEntry* pILoopStackEntry) {
  return dispatch_remove(pILoopStackEntry);
}

HRESULT LoopStackManager::TerminateInnermostLoop() {
  if (ILoopStackEntry* inner = LoopStack::instance().innermost()) inner->TerminateLoop();
  return S_OK;
}

HRESULT LoopStackManager::YieldInnermostLoop() {
  if (ILoopStackEntry* inner = LoopStack::instance().innermost()) inner->YieldLoop();
  return S_OK;
}

HRESULT LoopStackManager::SetApplicationQuit() {
  LoopStack::instance().application_quit = 1;
  return S_OK;
}

HRESULT LoopStackManager::DidApplicationQuit(LONG* pbDidAppQuit) {
  if (!pbDidAppQuit) return E_INVALIDARG;
  *pbDidAppQuit = LoopStack::instance().application_quit;
  return S_OK;
}

HRESULT LoopStackManager::ResetApplicationQuit() {
  LoopStack::instance().application_quit = 0;
  return S_OK;
}

// Runs until the queue is empty, so messages that handlers post meanwhile are dispatched too; a quit message is
// left in the queue for the host's own loop.
HRESULT LoopStackManager::YieldBlock() {
  LoopStack& stack = LoopStack::instance();
  if (stack.application_quit) return S_OK;
  MSG msg{};
  while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (IsQuitMessage(msg)) {
      stack.application_quit = 1;
      return S_OK;
    }
    if (PeekMessage(&msg, nullptr, msg.message, msg.message, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return S_OK;
}

HRESULT LoopStackManager::dispatch_add(IDispatch** entry) {
  ILoopStackEntry* added = nullptr;
  const HRESULT hr = Add(&added);
  if (FAILED(hr)) return hr;
  added->AddRef();
  *entry = added;
  return S_OK;
}

HRESULT LoopStackManager::dispatch_remove(IDispatch* entry) {
  if (!entry) return S_OK;
  if (LoopStack::instance().remove(entry)) entry->Release();
  return S_OK;
}

}  // namespace nestbay
