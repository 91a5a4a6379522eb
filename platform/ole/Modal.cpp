#include "platform/ole/Modal.h"

#include <algorithm>

#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::ole {

DialogAnswer run_modal(const DialogRequest& request) {
  const DialogAnswer answer = dialog_respond(request);
  if (answer.after_ms > 0) {
    const bool disable_owner = request.owner && IsWindowEnabled(request.owner);
    if (disable_owner) EnableWindow(request.owner, FALSE);
    run_nested_loop(nullptr, nullptr, clock_now_us() + std::max<std::int64_t>(0, answer.after_ms) * 1000);
    if (disable_owner && IsWindow(request.owner)) EnableWindow(request.owner, TRUE);
  }
  return answer;
}

}  // namespace fm::ole
