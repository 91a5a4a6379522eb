/*
 * Gets a dialog's answer up front, then keeps the dialog up for the time that answer asks, running
 * a nested message loop; with no delay it returns at once.
 */
#include "platform/ole/Modal.h"

#include <algorithm>

#include "platform/win/Clock.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace fm::ole {

DialogAnswer run_modal(const DialogRequest& request) {
  const DialogAnswer answer = dialog_respond(request);
  if (answer.after_ms > 0) {
    // An owner that was already disabled, perhaps by an outer dialog, is left that way afterwards.
    const bool disable_owner = request.owner && IsWindowEnabled(request.owner);
    if (disable_owner) EnableWindow(request.owner, FALSE);
    // With dialogs on a screen, the dialog's window is up meanwhile.
    const DialogWindows windows = dialog_windows();
    HWND shown = windows.open ? windows.open(request) : nullptr;
    // The deadline is in microseconds: 250 ms adds 250000.
    run_nested_loop(nullptr, nullptr, clock_now_us() + std::max<std::int64_t>(0, answer.after_ms) * 1000);
    if (shown && windows.close) windows.close(shown);
    // Messages handled in the loop may have destroyed the owner.
    if (disable_owner && IsWindow(request.owner)) EnableWindow(request.owner, TRUE);
  }
  return answer;
}

}  // namespace fm::ole
