// The Wire library's four entries, and the entry that lets its loader hear the debug lines.
#include "core/wire/WireCtrl.h"
#include "core/wire/WireDebugHook.h"
#include "core/wire/WireDebugLog.h"

FM_DELIVERABLE(fm::wire::wire_deliverable)

extern "C" [[gnu::visibility("default")]] void WireSetDebugListener(WireDebugLineFn listener, void* context) {
  if (!listener) {
    fm::wire::set_wire_debug_listener({});
    return;
  }
  fm::wire::set_wire_debug_listener([listener, context](const std::string& line) { listener(context, line.c_str()); });
}
