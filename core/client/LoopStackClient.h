// A deliverable's client of the loop-stack service. This library is linked statically into each block
// deliverable with hidden symbols, so every deliverable has its own client (reference-counted, created on the
// first acquire, destroyed at the last release); the stack and the quit flag themselves live in Nestbay, once per
// process. Without Nestbay the client has no manager: the quit test answers "not quit", nothing is pumped.
#pragma once

#include "platform/com/WinTypes.h"

namespace fm {

// Every block's constructor acquires once and its destructor releases once.
void AcquireLoopStackClient();
void ReleaseLoopStackClient();

// Each operation holds the client for its own call; with only ILoopStackManager, YieldBlock does nothing.
void LoopStackTerminateInnermostLoop();
void LoopStackYieldInnermostLoop();
// Writes the flag through the manager; with no manager `flag` is left as it was (callers start it at 0).
void LoopStackDidApplicationQuit(LONG& flag);
void LoopStackResetApplicationQuit();
void LoopStackYieldBlock();

// The quit test of every event and loop: false without a manager.
bool LoopStackApplicationQuit();

// One acquisition for a scope.
class LoopStackClientRef {
 public:
  LoopStackClientRef() { AcquireLoopStackClient(); }
  ~LoopStackClientRef() { ReleaseLoopStackClient(); }
  LoopStackClientRef(const LoopStackClientRef&) = delete;
  LoopStackClientRef& operator=(const LoopStackClientRef&) = delete;
};

// For tests: whether this deliverable's client exists and what it found.
struct LoopStackClientState {
  long uses = 0;
  bool manager = false;   // ILoopStackManager
  bool manager2 = false;  // ILoopStackManager2
};
LoopStackClientState loop_stack_client_state();

}  // namespace fm
