// Per-thread message hooks, chained newest first.
#include "platform/win/Hooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win/LastError.h"
#include "platform/win/Messages.h"

namespace {

struct Hook {
  std::uintptr_t id;
  DWORD thread;
  HOOKPROC proc;
};

struct Hooks {
  std::mutex mu;
  std::vector<Hook> list;  // in installation order
  // Ids start at 1 because next_hook reads 0 as "begin with the newest", which is also what a null
  // HHOOK turns into.
  std::uintptr_t next_id = 1;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

HHOOK to_handle(std::uintptr_t id) { return reinterpret_cast<HHOOK>(id); }

// The hook that runs after the one with `id` on its thread (the next older one), or the newest when id is 0.
bool next_hook(DWORD thread, std::uintptr_t after, Hook& out) {
  // The hook is copied out so that callers run its procedure with the lock free; a hook normally
  // calls CallNextHookEx, which locks again.
  std::lock_guard lk(hooks().mu);
  const auto& list = hooks().list;
  auto it = list.rbegin();
  if (after != 0) {
    // The list mixes all threads. With hooks 1 (thread A), 2 (thread B) and 3 (thread A), asking
    // for the one after 3 on A skips 2 and gives 1.
    it = std::find_if(list.rbegin(), list.rend(), [&](const Hook& h) { return h.id == after; });
    if (it == list.rend()) return false;
    ++it;
  }
  for (; it != list.rend(); ++it)
    if (it->thread == thread) {
      out = *it;
      return true;
    }
  return false;
}

}  // namespace

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, DWORD thread) {
  if (kind != WH_GETMESSAGE || !proc || thread == 0) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  std::lock_guard lk(hooks().mu);
  const std::uintptr_t id = hooks().next_id++;
  hooks().list.push_back({id, thread, proc});
  return to_handle(id);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  std::lock_guard lk(hooks().mu);
  const auto id = reinterpret_cast<std::uintptr_t>(hook);
  const std::size_t before = hooks().list.size();
  std::erase_if(hooks().list, [&](const Hook& h) { return h.id == id; });
  if (hooks().list.size() != before) return TRUE;
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM w, LPARAM l) {
  Hook next{};
  // An id that is no longer installed is not found, so a hook that removes itself before calling
  // this ends the chain with 0.
  if (!next_hook(GetCurrentThreadId(), reinterpret_cast<std::uintptr_t>(hook), next)) return 0;
  return next.proc(code, w, l);
}

namespace fm::win {

void run_message_hooks(MSG* message, bool removed) {
  Hook first{};
  // Only the newest hook is called from here; older ones run only if it passes the message on
  // through CallNextHookEx.
  if (!next_hook(GetCurrentThreadId(), 0, first)) return;
  first.proc(HC_ACTION, removed ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(message));
}

void reset_hooks() {
  std::lock_guard lk(hooks().mu);
  // next_id keeps counting, so a handle from before the reset cannot match a later hook.
  hooks().list.clear();
}

std::size_t installed_hooks() {
  std::lock_guard lk(hooks().mu);
  return hooks().list.size();
}

}  // namespace fm::win
