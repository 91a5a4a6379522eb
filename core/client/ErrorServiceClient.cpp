// The deliverable's one connection to the error service.
#include "core/client/ErrorServiceClient.h"

#include <memory>

#include "platform/com/Bstr.h"
#include "platform/com/ClassRegistry.h"
#include "platform/services/ErrorService.h"

namespace fm {

namespace {

// A connection object can exist without a service: each failed step leaves `service` null and the
// constructor simply returns. The lookup is then not tried again until the last client has gone
// and a new first one arrives.
struct ErrorServiceConnection {
  HRESULT ole = E_FAIL;
  ComPtr<IErrorService> service;

  ErrorServiceConnection() {
    ole = OleInitialize(nullptr);
    ComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(CLSID_ErrorService, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                factory.put_void())) ||
        !factory)
      return;
    ComPtr<IUnknown> instance;
    if (FAILED(factory->CreateInstance(nullptr, IID_IUnknown, instance.put_void())) || !instance) return;
    service = instance.query<IErrorService>();
  }
  ~ErrorServiceConnection() {
    // Released here because the member's own destructor runs only after this body, which would be
    // after OLE has been shut down.
    service = nullptr;
    if (ole == S_OK) OleUninitialize();
  }
};

// Counts the living clients; the connection is made on the step from 0 to 1 and dropped on the
// step from 1 to 0.
long g_uses = 0;
std::unique_ptr<ErrorServiceConnection> g_connection;

}  // namespace

ErrorServiceClient::ErrorServiceClient() {
  // The old count is tested: with two clients, the first sees 0 and connects, the second sees 1
  // and shares.
  if (g_uses++ == 0) g_connection = std::make_unique<ErrorServiceConnection>();
}

ErrorServiceClient::~ErrorServiceClient() {
  if (--g_uses == 0) g_connection.reset();
}

void ErrorServiceClient::Report(IDispatch* sender, LONG code, std::string_view text) const {
  if (!g_connection || !g_connection->service) return;
  // Held for the call: a handler may release the last block, and with it this connection.
  ComPtr<IErrorService> service = g_connection->service;
  Bstr message(text);
  service->ReportError(sender, code, message.get());
}

ComPtr<IErrorService> ErrorServiceClient::service() const {
  return g_connection ? g_connection->service : ComPtr<IErrorService>();
}

ErrorServiceClientState error_service_client_state() {
  // Reads the globals without creating a client, so asking for the state does not change the
  // count.
  ErrorServiceClientState s;
  s.uses = g_uses;
  s.service = g_connection && g_connection->service;
  return s;
}

}  // namespace fm
