// A deliverable's connection to the error service, and the client member every component base holds. The
// connection is one per deliverable (this library is linked statically with hidden symbols), created by the first
// client and destroyed with the last. An absent or unregistered service is no error: reports are skipped.
#pragma once

#include <string_view>

#include "platform/com/Dispatch.h"
#include "platform/services/ErrorService.h"

namespace fm {

class ErrorServiceClient {
 public:
  ErrorServiceClient();
  ~ErrorServiceClient();
  ErrorServiceClient(const ErrorServiceClient&) = delete;
  ErrorServiceClient& operator=(const ErrorServiceClient&) = delete;

  // ReportError(sender, code, text) when the connection has the service; the result is ignored.
  void Report(IDispatch* sender, LONG code, std::string_view text) const;
  // The service itself, for a handler's registration; null when the connection has none.
  ComPtr<IErrorService> service() const;
};

// For tests: this deliverable's use count and whether its connection found the service.
struct ErrorServiceClientState {
  long uses = 0;
  bool service = false;
};
ErrorServiceClientState error_service_client_state();

}  // namespace fm
