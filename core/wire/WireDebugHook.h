// The Wire deliverable's exported entry for hearing its debug lines from outside the library: the library keeps
// its own, hidden copy of the listener, so a program that loads it (a test, later the diagram debugger) finds
// this entry by name and hands it a plain callback.
#pragma once

extern "C" {
// Called with every debug line; context is what was given with it.
typedef void (*WireDebugLineFn)(void* context, const char* line);
// WireSetDebugListener(listener, context): a null listener removes the one set.
typedef void (*WireSetDebugListenerFn)(WireDebugLineFn listener, void* context);
}

namespace fm::wire {
inline constexpr const char* kSetDebugListenerEntry = "WireSetDebugListener";
}  // namespace fm::wire
