// The deliverable's one client object and the operations over it.
#include "core/client/LoopStackClient.h"

#include <memory>

#include "core/nestbay/LoopStackInterfaces.h"
#include "platform/com/ClassRegistry.h"

namespace fm {

namespace {

struct Client {
  HRESULT ole = E_FAIL;
  // Two views of one manager object. Either stays null if the object lacks that interface, and
  // both stay null when any earlier step fails.
  ComPtr<ILoopStackManager> manager;
  ComPtr<ILoopStackManager2> manager2;

  Client() {
    ole = OleInitialize(nullptr);
    ComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(CLSID_LoopStackManager, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                factory.put_void())) ||
        !factory)
      return;
    ComPtr<IUnknown> instance;
    if (FAILED(factory->CreateInstance(nullptr, IID_IUnknown, instance.put_void())) || !instance) return;
    manager = instance.query<ILoopStackManager>();
    manager2 = instance.query<ILoopStackManager2>();
  }
  ~Client() {
    // Both references go before OLE is shut down; left to the member destructors, they would be
    // released after it.
    manager2 = nullptr;
    manager = nullptr;
    if (ole == S_OK) OleUninitialize();
  }

  // The preferred interface for the seven common methods.
  ILoopStackManager* any() const {
    // ILoopStackManager2 derives from ILoopStackManager, so callers use one pointer type whichever
    // interface was found.
    return manager2 ? static_cast<ILoopStackManager*>(manager2.get()) : manager.get();
  }
};

long g_uses = 0;
std::unique_ptr<Client> g_client;

}  // namespace

namespace detail {
// The pointer is borrowed, with no reference added: a caller must hold an acquisition for as long
// as it uses it.
ILoopStackManager* loop_stack_manager() { return g_client ? g_client->any() : nullptr; }
}  // namespace detail

void AcquireLoopStackClient() {
  if (g_uses++ == 0) g_client = std::make_unique<Client>();
}

void ReleaseLoopStackClient() {
  // An extra release is ignored. If the count fell to -1, the next acquire would see -1 instead of
  // 0 and create no client.
  if (g_uses <= 0) return;
  if (--g_uses == 0) g_client.reset();
}

void LoopStackTerminateInnermostLoop() {
  // The hold makes `g_client` non-null, so it is used below without a check. With no other holder,
  // the client is created and destroyed within this one call.
  LoopStackClientRef hold;
  if (ILoopStackManager* m = g_client->any()) m->TerminateInnermostLoop();
}

void LoopStackYieldInnermostLoop() {
  LoopStackClientRef hold;
  if (ILoopStackManager* m = g_client->any()) m->YieldInnermostLoop();
}

void LoopStackDidApplicationQuit(LONG& flag) {
  LoopStackClientRef hold;
  if (ILoopStackManager* m = g_client->any()) m->DidApplicationQuit(&flag);
}

void LoopStackResetApplicationQuit() {
  LoopStackClientRef hold;
  if (ILoopStackManager* m = g_client->any()) m->ResetApplicationQuit();
}

void LoopStackYieldBlock() {
  LoopStackClientRef hold;
  // A handler run by the pump may release the last block; the held reference keeps the manager until we return.
  if (ILoopStackManager2* m = g_client->manager2.get()) ComPtr<ILoopStackManager2>(m)->YieldBlock();
}

bool LoopStackApplicationQuit() {
  // Must start at 0, because without a manager the call below leaves it untouched and the answer
  // has to be false.
  LONG quit = 0;
  LoopStackDidApplicationQuit(quit);
  return quit != 0;
}

LoopStackClientState loop_stack_client_state() {
  LoopStackClientState s;
  // Takes no hold, so a count of 0 can be observed.
  s.uses = g_uses;
  if (g_client) {
    s.manager = static_cast<bool>(g_client->manager);
    s.manager2 = static_cast<bool>(g_client->manager2);
  }
  return s;
}

}  // namespace fm
