// Message hooks: a filter that sees what a thread's loops retrieve. Only per-thread WH_GETMESSAGE hooks exist;
// nothing is shared between processes, so there are no global hooks.
#pragma once

#include <cstddef>

#include "platform/com/WinTypes.h"
#include "platform/win/Messages.h"

struct HHOOK__;
using HHOOK = HHOOK__*;
// code HC_ACTION; w PM_REMOVE or PM_NOREMOVE; l the MSG* retrieved (the hook may change it).
using HOOKPROC = LRESULT (*)(int code, WPARAM w, LPARAM l);

inline constexpr int WH_GETMESSAGE = 3;
inline constexpr int HC_ACTION = 0;

// Installs the hook on `thread` (0: refused, as is any other kind); the newest hook runs first. Every message a
// loop of that thread takes from its queue (posted and input messages) passes it.
HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Calls the hook installed before `hook` on the same thread; 0 at the end of the chain.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM w, LPARAM l);

namespace fm::win {
// Runs the calling thread's hooks on a retrieved message (the queue calls it).
void run_message_hooks(MSG* message, bool removed);
std::size_t installed_hooks();  // tests
void reset_hooks();             // tests: every hook removed
}  // namespace fm::win
